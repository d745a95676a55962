#pragma once
// The checks of a dialog's edit fields as the dialogs have always made them
// when they are confirmed: a text that is no number, or a number outside the
// field's bounds, is refused with the standard message and the dialog stays
// open on that field.
#include <optional>
#include <string>
#include <string_view>

namespace vox {

struct FieldRule {
    enum Kind { Real, Integer };
    Kind kind = Real;
    bool bounded = false;
    double low = 0, high = 0;

    static FieldRule AnyReal() { return {Real, false, 0, 0}; }
    static FieldRule AnyInteger() { return {Integer, false, 0, 0}; }
    static FieldRule RealIn(double lo, double hi) { return {Real, true, lo, hi}; }
    static FieldRule IntegerIn(double lo, double hi) { return {Integer, true, lo, hi}; }
};

// Reads `text` by the rule. Returns the value, or nothing with the message to
// show in *message ("请输入一个数字。", "请输入一个整数。", or
// "请输入一个在 LOW 和 HIGH 之间的数字。" / "…整数。").
std::optional<double> CheckField(std::string_view text, const FieldRule& rule, std::string* message);

// A number as an edit field shows it: the shortest text that reads back as
// the same value ("0.5", "1e-06", "590").
std::string FieldText(double value);
std::string FieldText(float value);

} // namespace vox

/*
 * Turns the text of an edit field into a checked number, and a number back into field text. A text
 * is trimmed, parsed as a real or an integer by the rule's kind, then held against the bounds; the
 * first step that fails returns nothing and writes a message if the caller passed a place for it.
 * Both parsers return double, so one bounds test serves both kinds.
 */
#include "core/dialogs/fieldcheck.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace vox {

namespace {

std::string_view Trim(std::string_view s)
{
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::optional<double> ParseReal(std::string_view s)
{
    // strtod alone would also take "inf", "nan" and hexadecimal, so other characters are refused
    // first.
    if (s.empty() || s.find_first_not_of("+-.0123456789eE") != std::string_view::npos)
        return std::nullopt;
    // Made once and kept; a locale with a decimal comma would otherwise stop "0.5" at its point.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string text(s);
    char* end = nullptr;
    const double v = c ? strtod_l(text.c_str(), &end, c) : std::strtod(text.c_str(), &end);
    // "1e" leaves a rest and "1e999" becomes infinite; both are refused.
    if (end != text.c_str() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> ParseInteger(std::string_view s)
{
    // from_chars takes a minus sign but no plus.
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return double(v);
}

std::string BoundText(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

} // namespace

std::optional<double> CheckField(std::string_view text, const FieldRule& rule, std::string* message)
{
    const std::string_view t = Trim(text);
    const bool integer = rule.kind == FieldRule::Integer;
    const std::optional<double> v = integer ? ParseInteger(t) : ParseReal(t);
    if (!v) {
        if (message)
            *message = integer ? "请输入一个整数。" : "请输入一个数字。";
        return std::nullopt;
    }
    // Both bounds are themselves allowed.
    if (rule.bounded && (*v < rule.low || *v > rule.high)) {
        if (message)
            *message = "请输入一个在 " + BoundText(rule.low) + " 和 " + BoundText(rule.high) +
                       (integer ? " 之间的整数。" : " 之间的数字。");
        return std::nullopt;
    }
    return v;
}

std::string FieldText(double value)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string FieldText(float value)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

} // namespace vox

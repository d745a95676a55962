#pragma once
// The control groups of the view's column: "图形切割" (the cutting box's
// bounds and buttons), "移动" and "旋转". Each builds its controls with their
// ids and texts; the buttons that are commands come from the view, which
// routes their clicks and lets the frame enable them by their rules.
#include <QGroupBox>
#include <array>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollBar;

namespace vox::app {

// What a group needs from the form: its command buttons and its units.
struct FormParts {
    std::function<QWidget*(int id, const char* text, QWidget* parent)> commandButton;
    std::function<int(int)> dluX, dluY; // dialog units to pixels
};

// "图形切割": six bound edits, the radio buttons choosing the bound the
// scroll bar moves, the scroll bar with its range ends, "显示切割模型", "切割".
class CutGroup : public QGroupBox {
public:
    // boundChosen(0..5) when a radio button is switched on (x1, x2, y1, y2, z1, z2).
    CutGroup(const FormParts& parts, std::function<void(int)> boundChosen, QWidget* parent);
    QLineEdit* edit(int e) const { return edits_[std::size_t(e)]; } // X1, X2, Y1, Y2, Z1, Z2
    QScrollBar* scrollBar() const { return scroll_; }
    QLabel* lowLabel() const { return low_; }   // 1073: the axis minimum
    QLabel* highLabel() const { return high_; } // 1074: the axis maximum
    // Checks the radio button of bound 0..5 without reporting it.
    void showSelectedBound(int bound);
    // The fields that open and close with the cutting controls (not the command buttons).
    const std::vector<QWidget*>& fields() const { return fields_; }

private:
    std::array<QLineEdit*, 6> edits_{};
    std::array<QRadioButton*, 6> radios_{};
    QScrollBar* scroll_ = nullptr;
    QLabel* low_ = nullptr;
    QLabel* high_ = nullptr;
    bool reporting_ = true;
    bool pressedChecked_ = false; // the button pressed was checked already
    std::vector<QWidget*> fields_;
};

// "移动": near, far, up, down, left and right.
class MoveGroup : public QGroupBox {
public:
    MoveGroup(const FormParts& parts, QWidget* parent);
};

// "旋转": the three angle edits with their up and down buttons, "应用" and "还原".
class RotateGroup : public QGroupBox {
public:
    RotateGroup(const FormParts& parts, QWidget* parent);
    QLineEdit* angleEdit(int axis) const { return edits_[std::size_t(axis)]; }

private:
    std::array<QLineEdit*, 3> edits_{};
};

} // namespace vox::app

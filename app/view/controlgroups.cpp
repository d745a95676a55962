/*
 * Builds three group boxes of controls on grids measured in dialog units, naming the controls
 * created here after their numeric ids. The command buttons come from the factory in FormParts,
 * and their clicks are not connected here. Behaviour of its own is found only in the cutting
 * group, whose radio buttons report the chosen bound through a callback that is silenced while
 * code sets the selection.
 */
#include "app/view/controlgroups.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "core/base/ids.h"

using namespace vox::ids;

namespace vox::app {

// The functions in parts must be set, since calling an empty std::function throws; they are used
// only during construction. boundChosen may be empty, and the handlers keep their own copies of
// it.
CutGroup::CutGroup(const FormParts& parts, std::function<void(int)> boundChosen, QWidget* parent)
    : QGroupBox(QStringLiteral("图形切割"), parent)
{
    setObjectName(QStringLiteral("cutGroup"));
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(parts.dluX(3));
    grid->setVerticalSpacing(parts.dluY(2));

    // Ids and labels run in parallel, and their index is the one edit(e) takes, unchecked, so e
    // must be 0 to 5.
    const int editIds[6] = {form::CutX1, form::CutX2, form::CutY1, form::CutY2, form::CutZ1, form::CutZ2};
    const char* editLabels[6] = {"X1", "X2", "Y1", "Y2", "Z1", "Z2"};
    for (int e = 0; e < 6; ++e) {
        auto* label = new QLabel(QString::fromUtf8(editLabels[e]), this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(editIds[e]));
        edit->setMinimumWidth(parts.dluX(30));
        label->setBuddy(edit);
        // Two bounds share a row, each as label and edit: e = 3 (Y2) puts its label in row 1,
        // column 2 and its edit in column 3.
        grid->addWidget(label, e / 2, (e % 2) * 2);
        grid->addWidget(edit, e / 2, (e % 2) * 2 + 1);
        edits_[std::size_t(e)] = edit;
        fields_.push_back(label);
        fields_.push_back(edit);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // Which bound the scroll bar moves: selectedBound 0..5 in this order.
    auto* radios = new QHBoxLayout;
    radios->setSpacing(parts.dluX(2));
    const int radioIds[6] = {form::BoundX1, form::BoundX2, form::BoundY1, form::BoundY2, form::BoundZ1, form::BoundZ2};
    const char* radioTexts[6] = {"x1", "x2", "y1", "y2", "z1", "z2"};
    for (int r = 0; r < 6; ++r) {
        auto* radio = new QRadioButton(QString::fromUtf8(radioTexts[r]), this);
        radio->setObjectName(QString::number(radioIds[r]));
        // A bound is chosen however its button was checked; a click on the
        // button already checked chooses it again (the scroll bar then shows
        // what was typed into its edit).
        connect(radio, &QRadioButton::toggled, this, [this, boundChosen, r](bool on) {
            // Switching bounds toggles two buttons, one off and one on; testing on reports just
            // the new one.
            if (on && boundChosen && reporting_)
                boundChosen(r);
        });
        // pressed arrives before the click changes the button, so this records the earlier state.
        // An unchecked button stores false and is reported by toggled alone; a checked one stores
        // true, does not toggle, and is reported by clicked alone. Either way a click gives one
        // report.
        connect(radio, &QRadioButton::pressed, this, [this, radio] { pressedChecked_ = radio->isChecked(); });
        connect(radio, &QRadioButton::clicked, this, [this, boundChosen, r] {
            // The exchange clears the flag, so one press accounts for at most one report here.
            if (std::exchange(pressedChecked_, false) && boundChosen && reporting_)
                boundChosen(r);
        });
        radios->addWidget(radio);
        radios_[std::size_t(r)] = radio;
        fields_.push_back(radio);
    }
    // Follows the loop because it needs radios_ filled. The buttons share this group as parent,
    // which makes them exclusive in Qt.
    showSelectedBound(0); // not reported: the view is still being built
    grid->addLayout(radios, 3, 0, 1, 4);

    auto* ends = new QHBoxLayout;
    auto* low = new QLabel(this);
    low->setObjectName(QString::number(form::CutScrollLow));
    auto* high = new QLabel(this);
    high->setObjectName(QString::number(form::CutScrollHigh));
    high->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ends->addWidget(low);
    ends->addStretch(1);
    ends->addWidget(high);
    grid->addLayout(ends, 4, 0, 1, 4);
    fields_.push_back(low);
    fields_.push_back(high);
    low_ = low;
    high_ = high;

    auto* scroll = new QScrollBar(Qt::Horizontal, this);
    scroll->setObjectName(QString::number(form::CutScroll));
    // The scroll bar starts disabled and stays out of fields_, so code that enables fields() as a
    // whole does not touch it.
    scroll->setEnabled(false);
    scroll_ = scroll;
    grid->addWidget(scroll, 5, 0, 1, 4);

    auto* buttons = new QHBoxLayout;
    // The stretch factors share the row 3 to 2, as far as the buttons' minimum widths allow.
    buttons->addWidget(parts.commandButton(form::CutPreview, "显示切割模型", this), 3);
    buttons->addWidget(parts.commandButton(form::Cut, "切割", this), 2);
    grid->addLayout(buttons, 6, 0, 1, 4);
}

void CutGroup::showSelectedBound(int bound)
{
    // toggled runs its handler inside setChecked, so the flag has to be down before that call and
    // up again after it.
    reporting_ = false;
    // Out-of-range bounds go to the nearest end: -1 checks x1 and 7 checks z2.
    radios_[std::size_t(std::clamp(bound, 0, 5))]->setChecked(true);
    reporting_ = true;
}

MoveGroup::MoveGroup(const FormParts& parts, QWidget* parent) : QGroupBox(QStringLiteral("移动"), parent)
{
    setObjectName(QStringLiteral("moveGroup"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(parts.dluX(2));
    // The cell in row 1, column 1 stays empty, so the four arrows surround it.
    struct Place {
        int id;
        const char* text;
        int row, col;
    };
    // Near and far beside up; left, right and down around the middle.
    const Place places[6] = {
        {form::MoveNear, "近", 0, 0}, {form::MoveUp, "↑", 0, 1},   {form::MoveFar, "远", 0, 2},
        {form::MoveLeft, "←", 1, 0}, {form::MoveRight, "→", 1, 2}, {form::MoveDown, "↓", 2, 1},
    };
    for (const Place& p : places) {
        QWidget* b = parts.commandButton(p.id, p.text, this);
        b->setFixedSize(parts.dluX(18), parts.dluY(14));
        // The grid makes the group the button's parent, so the group deletes it and no pointer is
        // kept.
        grid->addWidget(b, p.row, p.col);
    }
}

RotateGroup::RotateGroup(const FormParts& parts, QWidget* parent) : QGroupBox(QStringLiteral("旋转"), parent)
{
    setObjectName(QStringLiteral("rotateGroup"));
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(parts.dluX(2));
    grid->setVerticalSpacing(parts.dluY(2));
    const int editIds[3] = {form::AngleX, form::AngleY, form::AngleZ};
    const char* labels[3] = {"x轴", "y轴", "z轴"};
    const int upIds[3] = {form::AngleXUp, form::AngleYUp, form::AngleZUp};
    const int downIds[3] = {form::AngleXDown, form::AngleYDown, form::AngleZDown};
    // The arrays share the axis index 0, 1, 2 for x, y, z, which is also what angleEdit() expects,
    // without a range check.
    for (int a = 0; a < 3; ++a) {
        auto* label = new QLabel(QString::fromUtf8(labels[a]), this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(editIds[a]));
        edit->setMinimumWidth(parts.dluX(22));
        label->setBuddy(edit);
        edits_[std::size_t(a)] = edit;
        grid->addWidget(label, a, 0);
        grid->addWidget(edit, a, 1);
        for (int d = 0; d < 2; ++d) {
            QWidget* b = parts.commandButton(d == 0 ? upIds[a] : downIds[a], d == 0 ? "▲" : "▼", this);
            b->setFixedSize(parts.dluX(12), parts.dluY(12));
            // Up goes to column 2 and down to column 3: a = 1, d = 1 is the y axis down button in
            // row 1, column 3.
            grid->addWidget(b, a, 2 + d);
        }
    }
    // The buttons have a fixed size, so extra width goes to the edits.
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(parts.commandButton(form::RotateApply, "应用", this));
    buttons->addWidget(parts.commandButton(form::RotateReset, "还原", this));
    grid->addLayout(buttons, 3, 0, 1, 4);
}

} // namespace vox::app

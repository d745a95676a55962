/*
 * Shows a PostMarkModel as a dialog and feeds the user's choices back to it. The constructor only
 * builds and connects the widgets; OnInitDialog has to run before the dialog is shown, since it
 * fills the column lists and loads the values. Columns, paste side and colours go to the model as
 * soon as they are chosen, while the four text fields wait for OnOK. The dialog ends with kOk,
 * kDelete or kClose as its result.
 */
#include "app/dialogs/postmarkdialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/base/ids.h"
#include "core/base/ui.h"

namespace d = vox::ids::postdlg;

namespace {

QString utf8(const char* text) { return QString::fromUtf8(text); }
QString idName(int id) { return QString::number(id); }

QPushButton* makeButton(int id, const char* text, QWidget* parent)
{
    auto* b = new QPushButton(utf8(text), parent);
    b->setObjectName(idName(id));
    // Without this, a focused button in a dialog would take over the Enter key; now it stays with
    // the one made default, "确定".
    b->setAutoDefault(false);
    return b;
}

} // namespace

namespace vox::app {

CrossSymbolPicture::CrossSymbolPicture(QWidget* parent) : QWidget(parent) { setMinimumSize(sizeHint()); }

void CrossSymbolPicture::paintEvent(QPaintEvent*)
{
    // The three bars of the cross, seen slightly from above.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::black);
    const QPointF c(width() / 2.0, height() / 2.0);
    // All measures are in tenths of the shorter side. A 60 by 40 widget gives m = 4, a horizontal
    // bar of 24 by 8 and a margin of 8 above and below the upright one.
    const double m = std::min(width(), height()) / 10.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 0, 0));
    p.drawRect(QRectF(c.x() - 3 * m, c.y() - m, 6 * m, 2 * m));
    p.setBrush(QColor(230, 0, 0));
    p.drawRect(QRectF(c.x() - m, c.y() - 3 * m, 2 * m, 6 * m));
    p.setBrush(QColor(160, 0, 0));
    // The third bar runs from lower left to upper right, as y grows downwards. Drawn last and
    // darker, it covers the middle of the other two and seems to come forward.
    p.drawPolygon(QPolygonF({c + QPointF(-2.2 * m, 2.2 * m), c + QPointF(-0.8 * m, 2.2 * m), c + QPointF(2.2 * m, -0.8 * m),
                             c + QPointF(2.2 * m, -2.2 * m), c + QPointF(0.8 * m, -2.2 * m), c + QPointF(-2.2 * m, 0.8 * m)}));
}

} // namespace vox::app

// The model is kept by reference and has to outlive the dialog.
CPostMarkDlg::CPostMarkDlg(vox::PostMarkModel& model, QWidget* parent) : QDialog(parent), model_(model)
{
    setObjectName(idName(vox::ids::dlg::PostMark));
    setWindowTitle(utf8(vox::kPostMarkCaption));
    chooser_ = vox::app::standardColorChooser(this);

    // Columns and paste side.
    auto* columns = new QGridLayout;
    const int listIds[4] = {d::ColumnX, d::ColumnY, d::ColumnZ, d::ColumnText};
    const char* listTexts[4] = {"x", "y", "z", "text"};
    for (int q = 0; q < 4; ++q) {
        auto* list = new QComboBox(this);
        list->setObjectName(idName(listIds[q]));
        list->setMinimumContentsLength(10);
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // activated is raised by the user's choice only, not by setCurrentIndex. showModel then
        // refreshes all four lists and the ranges, because one column's change may affect what the
        // model reports for the rest.
        connect(list, &QComboBox::activated, this, [this, q](int index) {
            // The loop index is cast to Column, so the order of listIds must match that
            // enumeration.
            model_.OnColumnChanged(vox::PostMarkModel::Column(q), index);
            showModel();
        });
        auto* label = new QLabel(utf8(listTexts[q]), this);
        label->setBuddy(list);
        columns->addWidget(label, q, 0);
        columns->addWidget(list, q, 1);
        lists_[std::size_t(q)] = list;
    }
    front_ = new QRadioButton(utf8("正面"), this);
    back_ = new QRadioButton(utf8("反面"), this);
    front_->setObjectName(idName(d::Front));
    back_->setObjectName(idName(d::Back));
    // The buttons' state, however it was chosen (mouse, keys, accessibility).
    connect(front_, &QRadioButton::toggled, this, [this](bool on) {
        // Choosing one button raises toggled on both; only the one switched on may set the side.
        if (on)
            model_.SetSide(0);
    });
    connect(back_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            model_.SetSide(1);
    });
    auto* side = new QHBoxLayout;
    side->addWidget(new QLabel(utf8("粘贴面"), this));
    side->addWidget(front_);
    side->addWidget(back_);
    side->addStretch(1);
    columns->addLayout(side, 4, 0, 1, 2);

    ranges_ = new QLabel(this);
    ranges_->setObjectName(idName(d::Ranges));
    ranges_->setTextFormat(Qt::PlainText);
    ranges_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ranges_->setFrameShape(QFrame::StyledPanel);
    // Room for six lines of the widest expected text plus a small margin, so the layout stays put
    // when the ranges change.
    ranges_->setMinimumSize(QFontMetrics(ranges_->font()).horizontalAdvance(QStringLiteral("Post x -000000.000--000000.000")) + 12,
                            6 * QFontMetrics(ranges_->font()).lineSpacing() + 8);

    auto* top = new QHBoxLayout;
    top->addLayout(columns);
    top->addWidget(ranges_, 1);

    // Drawing settings.
    auto* settings = new QGridLayout;
    const int fieldIds[4] = {d::SymbolScale, d::TextScale, d::Interval, d::Decimals};
    const char* fieldTexts[4] = {"符号比例", "文字比例", "间隔数", "小数位数"};
    for (int f = 0; f < 4; ++f) {
        auto* e = new QLineEdit(this);
        e->setObjectName(idName(fieldIds[f]));
        auto* label = new QLabel(utf8(fieldTexts[f]), this);
        label->setBuddy(e);
        // Two fields to a row, each a label and an edit: field 3 gets row 1, with its label in
        // column 2 and its edit in column 3.
        settings->addWidget(label, f / 2, (f % 2) * 2);
        settings->addWidget(e, f / 2, (f % 2) * 2 + 1);
        fields_[std::size_t(f)] = e;
    }
    symbolSwatch_ = new vox::app::ColorSwatch(d::SymbolSwatch, this);
    fontSwatch_ = new vox::app::ColorSwatch(d::FontSwatch, this);
    QPushButton* symbolChoose = makeButton(d::SymbolChoose, "选择", this);
    QPushButton* fontChoose = makeButton(d::FontChoose, "选择", this);
    connect(symbolChoose, &QPushButton::clicked, this, &CPostMarkDlg::OnChooseSymbolColor);
    connect(fontChoose, &QPushButton::clicked, this, &CPostMarkDlg::OnChooseFontColor);
    auto* colors = new QGridLayout;
    colors->addWidget(new QLabel(utf8("符号颜色"), this), 0, 0);
    colors->addWidget(symbolSwatch_, 0, 1);
    colors->addWidget(symbolChoose, 0, 2);
    colors->addWidget(new QLabel(utf8("字体颜色"), this), 1, 0);
    colors->addWidget(fontSwatch_, 1, 1);
    colors->addWidget(fontChoose, 1, 2);
    colors->addWidget(new QLabel(utf8("标注符号"), this), 0, 3, 2, 1);
    colors->addWidget(new vox::app::CrossSymbolPicture(this), 0, 4, 2, 1);

    QPushButton* ok = makeButton(d::Ok, "确定", this);
    QPushButton* close = makeButton(d::Close, "关闭", this);
    QPushButton* del = makeButton(d::Delete, "删除", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CPostMarkDlg::OnOK);
    connect(close, &QPushButton::clicked, this, &CPostMarkDlg::reject);
    connect(del, &QPushButton::clicked, this, &CPostMarkDlg::OnDelete);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {ok, close, del})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(settings);
    layout->addLayout(colors);
    layout->addLayout(buttons);
}

void CPostMarkDlg::OnInitDialog()
{
    QStringList entries;
    for (const std::string& e : model_.ColumnEntries())
        entries << QString::fromStdString(e);
    for (QComboBox* list : lists_) {
        // addItems makes the first entry of an empty list current. That is not a choice, so it
        // stays silent until showModel sets the real one.
        const QSignalBlocker block(list);
        list->clear();
        list->addItems(entries);
    }
    // The field texts, side, colours and column choices below are all read from the model, so it
    // has to be opened first.
    model_.Open();
    const int fieldIds[4] = {d::SymbolScale, d::TextScale, d::Interval, d::Decimals};
    for (int f = 0; f < 4; ++f)
        fields_[std::size_t(f)]->setText(QString::fromStdString(model_.FieldText(fieldIds[f])));
    (model_.set.postSide == 0 ? front_ : back_)->setChecked(true);
    symbolSwatch_->setColor(model_.set.postSymbolColor);
    fontSwatch_->setColor(model_.set.postFontColor);
    showModel();
}

// Leaves the text fields alone, so choosing another column does not lose numbers typed but not yet
// confirmed.
void CPostMarkDlg::showModel()
{
    for (int q = 0; q < 4; ++q) {
        const QSignalBlocker block(lists_[std::size_t(q)]);
        lists_[std::size_t(q)]->setCurrentIndex(model_.Choice(vox::PostMarkModel::Column(q)));
    }
    ranges_->setText(QString::fromStdString(model_.rangesText));
    setWindowTitle(QString::fromStdString(model_.caption));
}

void CPostMarkDlg::OnOK()
{
    const int fieldIds[4] = {d::SymbolScale, d::TextScale, d::Interval, d::Decimals};
    for (int f = 0; f < 4; ++f) {
        QLineEdit* edit = fields_[std::size_t(f)];
        std::string message;
        // The fields are handed over one at a time and the first refusal stops the loop with that
        // edit selected. If the third is refused, the model has already taken the first two, but
        // its OnOK has not run and the dialog stays open.
        if (!model_.SetField(fieldIds[f], edit->text().toStdString(), &message)) {
            vox::Ui::message(message);
            edit->setFocus();
            edit->selectAll();
            return;
        }
    }
    model_.SetSide(back_->isChecked() ? 1 : 0);
    // Reached only when all four fields were accepted.
    model_.OnOK();
    done(kOk);
}

void CPostMarkDlg::OnDelete()
{
    // The text fields are not read, so a wrong number in one cannot hold up the deletion.
    model_.OnDelete();
    done(kDelete);
}

void CPostMarkDlg::reject()
{
    // QDialog sends Escape and the close box through reject too, so they end with the same result
    // as "关闭".
    done(kClose);
}

void CPostMarkDlg::OnChooseSymbolColor()
{
    if (!chooser_)
        return;
    if (const auto c = chooser_(model_.set.postSymbolColor)) {
        // Takes effect in the model at once, not at "确定"; an empty result from the chooser changes
        // nothing.
        model_.SetSymbolColor(*c);
        symbolSwatch_->setColor(*c);
    }
}

void CPostMarkDlg::OnChooseFontColor()
{
    if (!chooser_)
        return;
    // The chooser starts from the model's current colour; model and swatch are then set together
    // so that they agree.
    if (const auto c = chooser_(model_.set.postFontColor)) {
        model_.SetFontColor(*c);
        fontSwatch_->setColor(*c);
    }
}

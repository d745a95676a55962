/*
 * Builds the tabbed parameter sheet and moves values between its controls and one model owned by
 * the sheet. The pages hold references to that model: their constructors fill the controls from it
 * and their readBack puts the controls back. OnApply runs readBack on the pages that were shown,
 * stops at the first refused field, and calls the apply step only after every check has passed.
 * Page numbers are shared by the tabs, the shown flags and the model's field calls: 0 is the
 * general page, 1 to 3 are the X, Y and Z axes. The memory page sits behind them at tab 4 and is
 * tracked by a flag of its own.
 */
#include "app/dialogs/displaysheet.h"

#include "app/dialogs/memorypage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/base/ids.h"
#include "core/base/ui.h"

namespace s = vox::ids::sheet;

namespace {

QString utf8(const char* text) { return QString::fromUtf8(text); }
// Object names are the control ids in decimal, so id 1060 gives "1060" and findChild can look a
// control up by its number.
QString idName(int id) { return QString::number(id); }

QLineEdit* makeEdit(int id, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(idName(id));
    // The sample text sets a minimum measured in the edit's own font; a layout may still make the
    // edit wider.
    e->setMinimumWidth(QFontMetrics(e->font()).horizontalAdvance(QStringLiteral("-0000000.000")));
    return e;
}

QCheckBox* makeCheck(int id, const char* text, QWidget* parent)
{
    auto* c = new QCheckBox(utf8(text), parent);
    c->setObjectName(idName(id));
    return c;
}

QPushButton* makeButton(int id, const char* text, QWidget* parent)
{
    auto* b = new QPushButton(utf8(text), parent);
    b->setObjectName(idName(id));
    // Push buttons in a QDialog are auto-default, so one with the focus would take over Enter.
    // With this off, Enter in an edit goes to the button the sheet marks as default.
    b->setAutoDefault(false);
    return b;
}

// Reads the edits of a page into the model in their checking order. Returns
// the edit whose text was refused (its message in *message), or nullptr.
QLineEdit* readFields(vox::DisplaySheetModel& model, int page, const std::vector<std::pair<int, QLineEdit*>>& edits,
                      std::string* message)
{
    // Stops at the first refusal, so the order of the list decides which field is reported. Fields
    // before the refused one have already been handed to the model by then.
    for (const auto& [id, edit] : edits)
        if (!model.SetField(page, id, edit->text().toStdString(), message))
            return edit;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- picture

namespace vox::app {

CoordinateSystemPicture::CoordinateSystemPicture(QWidget* parent) : QWidget(parent)
{
    setObjectName(idName(vox::ids::CoordinateSystemBitmap));
    // The picture has no child layout to give it a minimum size, so its size hint serves as one
    // and the group box cannot squeeze it away.
    setMinimumSize(sizeHint());
}

void CoordinateSystemPicture::paintEvent(QPaintEvent*)
{
    // The picture's axes as the scene shows them at rest: X to the right,
    // Y up, Z towards the viewer, with the frame box behind them.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::black);
    // The origin sits left of and below the centre to leave room for the longer X and Y arms. At
    // 150 by 130 it is (63, 80.6) and a is 46.8, so the X tip lands near x = 126, the Y tip near y
    // = 20 and the Z tip near (24, 109), all inside the picture.
    const QPointF o(width() * 0.42, height() * 0.62);
    const double a = std::min(width(), height()) * 0.36;
    // Widget y grows downwards, so Y up is negative; Z is drawn slanting to the lower left.
    const QPointF ex(a, 0), ey(0, -a), ez(-a * 0.55, a * 0.4);
    // The box.
    p.setPen(QPen(QColor(255, 0, 255), 1));
    // The index of a corner is a bit mask: 1 adds ex, 2 adds ey, 4 adds ez. Corner 5 is therefore
    // o + ex + ez.
    const QPointF c[8] = {o, o + ex, o + ey, o + ex + ey, o + ez, o + ex + ez, o + ey + ez, o + ex + ey + ez};
    // Each edge joins two corners whose indices differ in a single bit, for example 1 and 5, which
    // differ by 4 and so run along Z. Reordering c means rewriting this table.
    const int edges[12][2] = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3}, {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};
    for (const auto& e : edges)
        p.drawLine(c[e[0]], c[e[1]]);
    // The arrows and their letters.
    p.setPen(QPen(Qt::yellow, 2));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    // The factors exceed 1 so that the arrows reach beyond the box edges they run along.
    const struct { QPointF tip; const char* name; } axes[3] = {
        {o + ex * 1.35, "X"}, {o + ey * 1.3, "Y"}, {o + ez * 1.5, "Z"}};
    for (const auto& ax : axes) {
        p.drawLine(o, ax.tip);
        // d is the unit vector along the axis and n is perpendicular to it, so the arrow heads
        // keep their size in pixels however large the picture is. For X, d is (1, 0) and the two
        // barbs end 8 back from the tip and 4 to either side.
        const QPointF d = (ax.tip - o) / std::hypot((ax.tip - o).x(), (ax.tip - o).y());
        const QPointF n(-d.y(), d.x());
        p.drawLine(ax.tip, ax.tip - d * 8 + n * 4);
        p.drawLine(ax.tip, ax.tip - d * 8 - n * 4);
        // drawText takes the left end of the baseline, so the fixed offset roughly centres the
        // letter on a point 6 beyond the tip.
        p.drawText(ax.tip + d * 6 + QPointF(-4, 5), QString::fromLatin1(ax.name));
    }
}

} // namespace vox::app

// ---------------------------------------------------------------- page 103

CShowParaSetSheet1::CShowParaSetSheet1(vox::DisplaySheetModel& model, QWidget* parent)
    : QWidget(parent), model_(model)
{
    setObjectName(idName(vox::ids::dlg::ShowParaGeneral));
    const vox::GeneralPage& g = model_.general;

    auto* coords = new QGroupBox(utf8("绘图坐标系"), this);
    auto* coordsLayout = new QHBoxLayout(coords);
    // The line breaks stack the characters into an upright caption beside the three title edits.
    auto* vertical = new QLabel(utf8("坐\n标\n轴\n标\n注"), coords);
    vertical->setAlignment(Qt::AlignCenter);
    coordsLayout->addWidget(vertical);
    auto* titleGrid = new QGridLayout;
    const int titleIds[3] = {s::TitleX, s::TitleY, s::TitleZ};
    const char* letters[3] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
        titles_[std::size_t(a)] = makeEdit(titleIds[a], coords);
        titles_[std::size_t(a)]->setText(QString::fromStdString(g.titles[std::size_t(a)]));
        auto* letter = new QLabel(utf8(letters[a]), coords);
        letter->setBuddy(titles_[std::size_t(a)]);
        titleGrid->addWidget(letter, a, 0);
        titleGrid->addWidget(titles_[std::size_t(a)], a, 1);
    }
    coordsLayout->addLayout(titleGrid);
    coordsLayout->addWidget(new vox::app::CoordinateSystemPicture(coords), 1);

    auto* grid = new QGridLayout;
    // row advances in the last addWidget of each grid line. A control added to a line must come
    // before that call, or it lands one line too low.
    int row = 0;
    fontScale_ = makeEdit(s::FontScale, this);
    // Number fields get their text from the model by page and id, the same pair readBack later
    // gives to SetField. The titles are already strings and are copied directly.
    fontScale_->setText(QString::fromStdString(model_.FieldText(0, s::FontScale)));
    auto* fontScaleLabel = new QLabel(utf8("字体比例"), this);
    fontScaleLabel->setBuddy(fontScale_);
    grid->addWidget(fontScaleLabel, row, 0);
    grid->addWidget(fontScale_, row++, 1);

    fontSwatch_ = new vox::app::ColorSwatch(s::FontSwatch, this);
    fontSwatch_->setColor(g.fontColor);
    QPushButton* fontChoose = makeButton(s::FontChoose, "选择", this);
    connect(fontChoose, &QPushButton::clicked, this, &CShowParaSetSheet1::OnChooseFont);
    grid->addWidget(new QLabel(utf8("字体颜色"), this), row, 0);
    grid->addWidget(fontSwatch_, row, 1);
    grid->addWidget(fontChoose, row++, 2);

    backSwatch_ = new vox::app::ColorSwatch(s::BackSwatch, this);
    backSwatch_->setColor(g.backgroundColor);
    QPushButton* backChoose = makeButton(s::BackChoose, "选择", this);
    connect(backChoose, &QPushButton::clicked, this, &CShowParaSetSheet1::OnChooseBackground);
    grid->addWidget(new QLabel(utf8("背景颜色"), this), row, 0);
    grid->addWidget(backSwatch_, row, 1);
    grid->addWidget(backChoose, row++, 2);

    const int scaleIds[3] = {s::ScaleX, s::ScaleY, s::ScaleZ};
    const char* scaleTexts[3] = {"X轴比例", "Y轴比例", "Z轴比例"};
    for (int a = 0; a < 3; ++a) {
        QLineEdit* e = makeEdit(scaleIds[a], this);
        e->setText(QString::fromStdString(model_.FieldText(0, scaleIds[a])));
        auto* label = new QLabel(utf8(scaleTexts[a]), this);
        label->setBuddy(e);
        grid->addWidget(label, row, 0);
        grid->addWidget(e, row++, 1);
        scales_[std::size_t(a)] = e;
    }

    pointer_ = makeCheck(s::ShowPointer, "显示方向指针", this);
    frame_ = makeCheck(s::ShowFrame, "显示矩形框", this);
    legend_ = makeCheck(s::ShowLegend, "显示色标值", this);
    pointer_->setChecked(g.showPointer);
    frame_->setChecked(g.showFrame);
    legend_->setChecked(g.showLegendValues);
    auto* switches = new QVBoxLayout;
    for (QCheckBox* c : {pointer_, frame_, legend_})
        switches->addWidget(c);
    switches->addStretch(1);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(idName(s::Transparency));
    // The range has to be set before the value: a new slider ends at 99 and would cut a larger
    // value down to that.
    slider_->setRange(0, vox::kTransparencySteps);
    slider_->setValue(g.slider);
    transparent_ = makeCheck(s::Transparent, "透明色", this);
    transparent_->setChecked(g.transparent);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(slider_, 1);
    sliderRow->addWidget(new QLabel(utf8("透明（100%）"), this));
    sliderRow->addSpacing(12);
    sliderRow->addWidget(transparent_);

    auto* middle = new QHBoxLayout;
    middle->addLayout(grid, 1);
    middle->addSpacing(16);
    middle->addLayout(switches);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(coords);
    layout->addLayout(middle);
    layout->addLayout(sliderRow);
    layout->addStretch(1);
}

void CShowParaSetSheet1::OnChooseFont()
{
    if (!chooser_)
        return;
    // The colour goes into the model as soon as it is chosen, because readBack does not look at
    // the swatches. The document gets it when the apply step next runs. Cancelling the chooser
    // leaves both model and swatch as they were.
    if (const auto c = chooser_(model_.general.fontColor)) {
        model_.general.fontColor = *c;
        fontSwatch_->setColor(*c);
    }
}

void CShowParaSetSheet1::OnChooseBackground()
{
    // Calling an empty std::function would throw, so without a chooser the button does nothing.
    if (!chooser_)
        return;
    if (const auto c = chooser_(model_.general.backgroundColor)) {
        model_.general.backgroundColor = *c;
        backSwatch_->setColor(*c);
    }
}

QLineEdit* CShowParaSetSheet1::readBack(std::string* message)
{
    // The checked numbers go first: on a refusal the titles, switches and slider have not yet been
    // taken into the model.
    if (QLineEdit* refused = readFields(model_, 0, {{s::FontScale, fontScale_}, {s::ScaleX, scales_[0]},
                                                    {s::ScaleY, scales_[1]}, {s::ScaleZ, scales_[2]}}, message))
        return refused;
    const int titleIds[3] = {s::TitleX, s::TitleY, s::TitleZ};
    // The titles are passed without a message buffer and the result is ignored, so a title cannot
    // hold up the sheet.
    for (int a = 0; a < 3; ++a)
        model_.SetField(0, titleIds[a], titles_[std::size_t(a)]->text().toStdString(), nullptr);
    vox::GeneralPage& g = model_.general;
    g.showPointer = pointer_->isChecked();
    g.showFrame = frame_->isChecked();
    g.showLegendValues = legend_->isChecked();
    g.slider = slider_->value();
    g.transparent = transparent_->isChecked();
    return nullptr;
}

// ---------------------------------------------------------------- pages 104 to 106

CShowParaSetAxisPage::CShowParaSetAxisPage(vox::DisplaySheetModel& model, int axis, QWidget* parent)
    : QWidget(parent), model_(model), axis_(axis)
{
    const int pageIds[3] = {vox::ids::dlg::ShowParaXAxis, vox::ids::dlg::ShowParaYAxis, vox::ids::dlg::ShowParaZAxis};
    setObjectName(idName(pageIds[axis]));
    // axis counts from 0 and indexes the id tables and model_.axes, while the model's page number
    // is one higher. The Y page has axis 1 and page 2.
    const int page = axis + 1;
    const vox::AxisPage& p = model_.axes[std::size_t(axis)];

    auto* edgeGroup = new QGroupBox(this);
    auto* edgeLayout = new QVBoxLayout(edgeGroup);
    const int edgeIds[4] = {s::Edge1, s::Edge2, s::Edge3, s::Edge4};
    for (int e = 0; e < 4; ++e) {
        edges_[std::size_t(e)] = makeCheck(edgeIds[e], vox::kSheetEdgeTexts[axis][e], edgeGroup);
        edges_[std::size_t(e)]->setChecked(p.edges[std::size_t(e)]);
        edgeLayout->addWidget(edges_[std::size_t(e)]);
    }

    // Kept for the scene file; the drawing does not use them.
    auto* hidden = new QWidget(this);
    auto* hiddenLayout = new QHBoxLayout(hidden);
    // These two edits are filled from the model but not kept in fields_, so readBack does not send
    // them back and the model keeps the values it had.
    for (const auto& [id, text] : {std::pair{s::TickCount, "刻度数目"}, std::pair{s::LabelInterval, "标注间隔"}}) {
        QLineEdit* e = makeEdit(id, hidden);
        e->setText(QString::fromStdString(model_.FieldText(page, id)));
        hiddenLayout->addWidget(new QLabel(utf8(text), hidden));
        hiddenLayout->addWidget(e);
    }
    hidden->hide();

    first_ = makeCheck(s::ShowFirst, "显示首刻度值", this);
    last_ = makeCheck(s::ShowLast, "显示尾刻度值", this);
    first_->setChecked(p.showFirstLabel);
    last_->setChecked(p.showLastLabel);

    auto* range = new QGridLayout;
    // The order here fixes what each slot of fields_ means, and readBack pairs the slots with the
    // same ids. Change both together.
    const int ids[4] = {s::AxisMin[axis], s::AxisMax[axis], s::AxisStep[axis], s::Decimals[axis]};
    const char* texts[4] = {"最小", "最大", "间隔", "小数位"};
    for (int f = 0; f < 4; ++f) {
        QLineEdit* e = makeEdit(ids[f], this);
        e->setText(QString::fromStdString(model_.FieldText(page, ids[f])));
        auto* label = new QLabel(utf8(texts[f]), this);
        label->setBuddy(e);
        range->addWidget(label, f, 0);
        range->addWidget(e, f, 1);
        fields_[std::size_t(f)] = e;
    }

    auto* labels = new QVBoxLayout;
    labels->addWidget(first_);
    labels->addWidget(last_);
    labels->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(edgeGroup);
    top->addLayout(labels);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(range);
    layout->addWidget(hidden);
    layout->addStretch(1);
}

// Checks the four range fields first, in the order minimum, maximum, step, decimals. The edge and
// label switches follow only when none was refused, so a refusal leaves those switches unchanged
// in the model.
QLineEdit* CShowParaSetAxisPage::readBack(std::string* message)
{
    const int a = axis_;
    if (QLineEdit* refused = readFields(model_, a + 1, {{s::AxisMin[a], fields_[0]}, {s::AxisMax[a], fields_[1]},
                                                        {s::AxisStep[a], fields_[2]}, {s::Decimals[a], fields_[3]}},
                                        message))
        return refused;
    vox::AxisPage& p = model_.axes[std::size_t(a)];
    for (std::size_t e = 0; e < 4; ++e)
        p.edges[e] = edges_[e]->isChecked();
    p.showFirstLabel = first_->isChecked();
    p.showLastLabel = last_->isChecked();
    return nullptr;
}

// ---------------------------------------------------------------- the sheet

CShowParaSetSheet::CShowParaSetSheet(const vox::DisplaySettings& current, ApplyStep apply, QWidget* parent)
    : QDialog(parent), model_(current), apply_(std::move(apply))
{
    setObjectName(idName(vox::ids::str::ShowParaCaption));
    setWindowTitle(utf8(vox::kSheetCaption));

    tabs_ = new QTabWidget(this);
    general_ = new CShowParaSetSheet1(model_, tabs_);
    general_->setColorChooser(vox::app::standardColorChooser(this));
    tabs_->addTab(general_, utf8(vox::kSheetPageTitles[0]));
    for (int a = 0; a < 3; ++a) {
        axes_[std::size_t(a)] = new CShowParaSetAxisPage(model_, a, tabs_);
        tabs_->addTab(axes_[std::size_t(a)], utf8(vox::kSheetPageTitles[a + 1]));
    }
    memory_ = new vox::app::MemoryBudgetPage(tabs_);
    tabs_->addTab(memory_, QStringLiteral("内存设置"));
    // The first addTab already made page 0 current, before the connection below exists, so its
    // flag is set by hand. Without it, pressing "确定" without changing tabs would skip the general
    // page.
    model_.shown[0] = true;
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // The index is -1 when there is no current tab and 4 for the memory page; neither may be
        // used as an index for the page flags.
        if (index >= 0 && index < 4)
            model_.shown[std::size_t(index)] = true;
        if (tabs_->widget(index) == memory_)
            memoryShown_ = true;
    });

    QPushButton* ok = makeButton(s::Ok, "确定", this);
    QPushButton* cancel = makeButton(s::Cancel, "取消", this);
    QPushButton* applyButton = makeButton(s::Apply, "应用(&A)", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CShowParaSetSheet::accept);
    connect(cancel, &QPushButton::clicked, this, &CShowParaSetSheet::reject);
    connect(applyButton, &QPushButton::clicked, this, &CShowParaSetSheet::OnApply);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {ok, cancel, applyButton})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);
}

// Replaces the standard chooser installed by the constructor, for both colour buttons of the
// general page.
void CShowParaSetSheet::setColorChooser(vox::app::ColorChooser chooser)
{
    general_->setColorChooser(std::move(chooser));
}

bool CShowParaSetSheet::OnApply()
{
    for (int page = 0; page < 4; ++page) {
        // A page that was not opened is not read back, so the model keeps the values it was made
        // with. With only the general and Y pages shown, pages 0 and 2 are read and 1 and 3
        // skipped.
        if (!model_.shown[std::size_t(page)])
            continue;
        std::string message;
        QLineEdit* refused =
            page == 0 ? general_->readBack(&message) : axes_[std::size_t(page - 1)]->readBack(&message);
        if (refused) {
            // The sheet stays open on the refused field.
            tabs_->setCurrentIndex(page);
            vox::Ui::message(message);
            refused->setFocus();
            refused->selectAll();
            return false;
        }
    }
    // The budget is the program's, not the scene's: written to the settings
    // (for the next open) when its page was shown.
    if (memoryShown_) {
        std::string message;
        // Read after the scene pages, so a budget is taken only once their fields have passed, and
        // before the apply step, so a refused budget also holds back the scene's changes.
        if (QLineEdit* refused = memory_->readBack(&message)) {
            tabs_->setCurrentWidget(memory_);
            vox::Ui::message(message);
            refused->setFocus();
            refused->selectAll();
            return false;
        }
    }
    if (apply_)
        apply_(model_);
    // Stays true for the life of the sheet. After "应用" and then "取消" the dialog result is a
    // rejection, yet applied() still tells the caller that a write took place.
    applied_ = true;
    return true;
}

void CShowParaSetSheet::accept()
{
    // QDialog::accept is what closes the sheet, so a refused field leaves it open for correction.
    if (OnApply())
        QDialog::accept();
}

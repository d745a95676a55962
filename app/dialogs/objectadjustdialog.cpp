/*
 * Builds the panel that adjusts scene objects and ties its widgets to model_. Selecting a row
 * makes the model load that object, and showFields copies model_.fields into the widgets. Most
 * buttons that apply typed values first call readFields, which copies the widgets back, and then
 * one model method. Handlers pass the model's answer to changed, which asks for a redraw only if
 * something changed. Typed values other than the step therefore wait in the widgets until a button
 * is pressed, and selecting a row before that overwrites them.
 */
#include "app/dialogs/objectadjustdialog.h"

#include "core/objects/fieldobjects.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/ids.h"
#include "core/objects/fieldobjects.h"
#include "core/base/numbers.h"
#include "core/base/ui.h"

namespace d = vox::ids::objdlg;

namespace {

QString utf8(const char* text) { return QString::fromUtf8(text); }

// The id in decimal becomes the object name, so a widget can be found by its number; makeEdit does
// the same.
QPushButton* makeButton(int id, const char* text, QWidget* parent)
{
    auto* b = new QPushButton(utf8(text), parent);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    return b;
}

QLineEdit* makeEdit(int id, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::number(id));
    e->setMinimumWidth(40);
    return e;
}

// %g keeps six significant digits: 1234.5678 is shown as 1234.57, and that shorter text is what
// readFields parses later.
QString number(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return QString::fromLatin1(buf);
}

// Gives back a bare number with no sign of whether the text was one, so the handlers here cannot
// refuse an entry; what bad text becomes is up to ToNumber.
double valueOf(const QLineEdit* e) { return vox::ToNumber(e->text().trimmed().toStdString()); }

} // namespace

namespace vox::app {

ColorBar::ColorBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::number(d::ColorBar));
    setMinimumHeight(18);
}

void ColorBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The background is painted first, so a missing source, a missing scale or a scale without
    // used colours leaves an empty bar.
    p.fillRect(rect(), palette().window());
    const ColorScale* scale = source_ ? source_() : nullptr;
    if (!scale)
        return;
    const int n = scale->UsedCount();
    if (n == 0)
        return;
    // Kept as a fraction so that the bands fill the whole width: 8 colours on 100 pixels get 12.5
    // each.
    const double w = double(width()) / n;
    for (int e = 0; e < n; ++e) {
        const auto& c = scale->colors[std::size_t(e)];
        const QColor colour(c[0], c[1], c[2]);
        // One pixel lower than the widget is high, because the outline drawn by drawRect reaches
        // one pixel past the rectangle. The outline has the band's own colour and closes gaps
        // between bands of fractional width.
        const QRectF r(e * w, 0, w, height() - 1);
        p.fillRect(r, colour);
        p.setPen(colour);
        p.drawRect(r);
    }
}

} // namespace vox::app

// The document is held by reference, here and through the model, and has to outlive the window.
// Any hook may be left empty; the handlers test for it before calling.
CObjectAdjustDlg::CObjectAdjustDlg(vox::CVoxDoc& doc, vox::app::ObjectDialogHooks hooks, QWidget* parent)
    : QWidget(parent), doc_(doc), model_(doc), hooks_(std::move(hooks))
{
    setObjectName(QString::number(vox::ids::dlg::ObjectAdjust));
    setAutoFillBackground(true);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    top->setSpacing(4);

    list_ = new QTableWidget(0, 2, this);
    list_->setObjectName(QString::number(d::List));
    list_->setHorizontalHeaderLabels({utf8("序号"), utf8("类型")});
    list_->setColumnWidth(0, 40);
    list_->setColumnWidth(1, 200);
    list_->verticalHeader()->hide();
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->setMinimumHeight(90);
    // A click, the keyboard or an accessibility tool: any new current row selects.
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] {
        // SelectRow selects the row in the list too, which raises this signal again. The
        // comparison with model_.selected ends that loop, since the model already holds the row by
        // then. A selected row yields two items, one per column, and the first is enough to find
        // it.
        const QList<QTableWidgetItem*> items = list_->selectedItems();
        if (!items.isEmpty() && items.front()->row() != model_.selected)
            SelectRow(items.front()->row());
    });
    // Clicking the row that is already selected changes no selection and raises no signal above.
    // This connection still runs SelectRow for it, which fills the widgets from the model again.
    connect(list_, &QTableWidget::cellClicked, this, [this](int row, int) { SelectRow(row); });
    top->addWidget(list_, 1);

    // Moving.
    auto* moveBox = new QGroupBox(utf8("位置"), this);
    auto* move = new QGridLayout(moveBox);
    struct MoveButton { int id; const char* text; int axis, sign, row, col; };
    // Each entry gives the axis and direction for OnMove, then the button's row and column in the
    // grid. MoveUp, for example, sits in row 0, column 1 and calls OnMove(1, 1); MoveFar goes in
    // the negative direction of axis 2.
    const MoveButton moves[] = {{d::MoveUp, "↑", 1, 1, 0, 1},    {d::MoveLeft, "←", 0, -1, 1, 0},
                                {d::MoveRight, "→", 0, 1, 1, 2}, {d::MoveDown, "↓", 1, -1, 2, 1},
                                {d::MoveFar, "远", 2, -1, 0, 3},  {d::MoveNear, "近", 2, 1, 2, 3}};
    for (const MoveButton& m : moves) {
        auto* b = makeButton(m.id, m.text, moveBox);
        b->setMaximumWidth(36);
        // Axis and sign are captured by value, because the table is a local of the constructor and
        // is gone when the button is clicked.
        connect(b, &QPushButton::clicked, this, [this, axis = m.axis, sign = m.sign] { OnMove(axis, sign); });
        move->addWidget(b, m.row, m.col);
    }
    auto* center = makeButton(d::Center, "中心", moveBox);
    center->setMaximumWidth(44);
    connect(center, &QPushButton::clicked, this, &CObjectAdjustDlg::OnCenter);
    move->addWidget(center, 1, 1);
    step_ = makeEdit(d::Step, moveBox);
    step_->setText(QStringLiteral("1"));
    step_->setAccessibleName(utf8("步长"));
    // textEdited is raised by typing only, not by setText, so the step OnStep writes into the edit
    // does not come back through OnStepChanged.
    connect(step_, &QLineEdit::textEdited, this, &CObjectAdjustDlg::OnStepChanged);
    auto* stepUp = makeButton(d::StepUp, "▲", moveBox);
    auto* stepDown = makeButton(d::StepDown, "▼", moveBox);
    for (QPushButton* b : {stepUp, stepDown})
        b->setMaximumWidth(28);
    connect(stepUp, &QPushButton::clicked, this, [this] { OnStep(true); });
    connect(stepDown, &QPushButton::clicked, this, [this] { OnStep(false); });
    move->addWidget(new QLabel(utf8("步长"), moveBox), 3, 0);
    move->addWidget(step_, 3, 1, 1, 2);
    move->addWidget(stepUp, 3, 3);
    move->addWidget(stepDown, 3, 4);
    // This and the id arrays below are indexed by axis, 0 to 2 for X to Z, like the arrays in
    // model_.fields. An entry out of order would tie an edit to the wrong axis.
    const int posIds[3] = {d::PositionX, d::PositionY, d::PositionZ};
    const char* axes[3] = {"X", "Y", "Z"};
    auto* posRow = new QHBoxLayout;
    for (int a = 0; a < 3; ++a) {
        position_[std::size_t(a)] = makeEdit(posIds[a], moveBox);
        position_[std::size_t(a)]->setAccessibleName(utf8(axes[a]) + utf8("位置"));
        posRow->addWidget(new QLabel(utf8(axes[a]), moveBox));
        posRow->addWidget(position_[std::size_t(a)]);
    }
    auto* moveTo = makeButton(d::MoveTo, "移动", moveBox);
    connect(moveTo, &QPushButton::clicked, this, &CObjectAdjustDlg::OnMoveTo);
    posRow->addWidget(moveTo);
    move->addLayout(posRow, 4, 0, 1, 5);
    top->addWidget(moveBox);

    // Scale and rotation.
    auto* shapeBox = new QGroupBox(utf8("比例和旋转"), this);
    auto* shape = new QGridLayout(shapeBox);
    const int scaleIds[3] = {d::ScaleX, d::ScaleY, d::ScaleZ};
    const int angleIds[3] = {d::AngleX, d::AngleY, d::AngleZ};
    const int upIds[3] = {d::AngleXUp, d::AngleYUp, d::AngleZUp};
    const int downIds[3] = {d::AngleXDown, d::AngleYDown, d::AngleZDown};
    shape->addWidget(new QLabel(utf8("比例"), shapeBox), 1, 0);
    shape->addWidget(new QLabel(utf8("角度"), shapeBox), 2, 0);
    for (int a = 0; a < 3; ++a) {
        shape->addWidget(new QLabel(utf8(axes[a]), shapeBox), 0, 1 + a, Qt::AlignHCenter);
        scale_[std::size_t(a)] = makeEdit(scaleIds[a], shapeBox);
        rotate_[std::size_t(a)] = makeEdit(angleIds[a], shapeBox);
        scale_[std::size_t(a)]->setAccessibleName(utf8(axes[a]) + utf8("比例"));
        rotate_[std::size_t(a)]->setAccessibleName(utf8(axes[a]) + utf8("角度"));
        shape->addWidget(scale_[std::size_t(a)], 1, 1 + a);
        shape->addWidget(rotate_[std::size_t(a)], 2, 1 + a);
        auto* updown = new QHBoxLayout;
        auto* up = makeButton(upIds[a], "▲", shapeBox);
        auto* down = makeButton(downIds[a], "▼", shapeBox);
        for (QPushButton* b : {up, down}) {
            b->setMaximumWidth(26);
            updown->addWidget(b);
        }
        // The axis is captured by value, since the loop variable does not live on until the click.
        connect(up, &QPushButton::clicked, this, [this, a] { OnRotateStep(a, true); });
        connect(down, &QPushButton::clicked, this, [this, a] { OnRotateStep(a, false); });
        shape->addLayout(updown, 3, 1 + a);
    }
    auto* setScale = makeButton(d::SetScale, "设置", shapeBox);
    auto* rotate = makeButton(vox::ids::objdlg::Rotate, "旋转", shapeBox);
    connect(setScale, &QPushButton::clicked, this, &CObjectAdjustDlg::OnSetScale);
    connect(rotate, &QPushButton::clicked, this, &CObjectAdjustDlg::OnRotate);
    shape->addWidget(setScale, 1, 4);
    shape->addWidget(rotate, 2, 4);
    top->addWidget(shapeBox);

    // Look: transparency, texture, colours, overlay, delete.
    auto* lookBox = new QGroupBox(utf8("显示"), this);
    auto* look = new QGridLayout(lookBox);
    transparent_ = new QCheckBox(utf8("透明"), lookBox);
    transparent_->setObjectName(QString::number(d::Transparent));
    // clicked, not toggled: the setChecked in showFields must not count as the user's own click
    // and reach the model.
    connect(transparent_, &QCheckBox::clicked, this, &CObjectAdjustDlg::OnTransparentClicked);
    // The texture box and the slider have no handler of their own; their state reaches the model
    // when a button's handler calls readFields.
    texture_ = new QCheckBox(utf8("贴图"), lookBox);
    texture_->setObjectName(QString::number(d::Texture));
    slider_ = new QSlider(Qt::Horizontal, lookBox);
    slider_->setObjectName(QString::number(d::Transparency));
    // The position is copied unchanged to and from model_.fields.slider, so this range must agree
    // with the one the model works with.
    slider_->setRange(0, 500);
    slider_->setAccessibleName(utf8("透明度"));
    look->addWidget(transparent_, 0, 0);
    look->addWidget(new QLabel(QStringLiteral("0%"), lookBox), 0, 1);
    look->addWidget(slider_, 0, 2, 1, 2);
    look->addWidget(new QLabel(QStringLiteral("100%"), lookBox), 0, 4);
    look->addWidget(texture_, 1, 0);
    auto* loadTexture = makeButton(vox::ids::objdlg::LoadTexture, "载入图形", lookBox);
    auto* update = makeButton(vox::ids::objdlg::Update, "更新", lookBox);
    connect(loadTexture, &QPushButton::clicked, this, &CObjectAdjustDlg::OnLoadTexture);
    connect(update, &QPushButton::clicked, this, &CObjectAdjustDlg::OnUpdate);
    look->addWidget(loadTexture, 1, 1, 1, 2);
    look->addWidget(update, 1, 3, 1, 2);
    colorBar_ = new vox::app::ColorBar(lookBox);
    colorBar_->setSource([this]() -> const vox::ColorScale* {
        const vox::SceneObject* o = model_.Selected();
        return o ? &o->colorScale : nullptr;
    });
    look->addWidget(colorBar_, 2, 0, 1, 5);
    auto* adjust = makeButton(d::AdjustColors, "调整", lookBox);
    auto* overlay = makeButton(d::Overlay, "叠加剖面", lookBox);
    auto* del = makeButton(d::Delete, "删除", lookBox);
    connect(adjust, &QPushButton::clicked, this, &CObjectAdjustDlg::OnAdjustColors);
    connect(overlay, &QPushButton::clicked, this, &CObjectAdjustDlg::OnOverlay);
    connect(del, &QPushButton::clicked, this, &CObjectAdjustDlg::OnDelete);
    look->addWidget(adjust, 3, 0);
    look->addWidget(overlay, 3, 1, 1, 2);
    look->addWidget(del, 3, 3, 1, 2);
    top->addWidget(lookBox);

    // Well head.
    auto* wellBox = new QGroupBox(utf8("井位"), this);
    auto* well = new QGridLayout(wellBox);
    wellName_ = makeEdit(d::WellName, wellBox);
    // The limit counts UTF-16 units, not bytes. readFields turns the name into UTF-8, where 19
    // common Chinese characters take 57 bytes.
    wellName_->setMaxLength(19);
    wellName_->setAccessibleName(utf8("井号"));
    labelSize_ = makeEdit(d::LabelSize, wellBox);
    symbolSize_ = makeEdit(d::SymbolSize, wellBox);
    labelSwatch_ = new vox::app::ColorSwatch(d::LabelSwatch, wellBox);
    symbolSwatch_ = new vox::app::ColorSwatch(d::SymbolSwatch, wellBox);
    // The swatches' mouse events pass through eventFilter first, which is how a click on one opens
    // the colour chooser.
    labelSwatch_->installEventFilter(this);
    symbolSwatch_->installEventFilter(this);
    labelOn_ = new QCheckBox(wellBox);
    labelOn_->setObjectName(QString::number(d::LabelOn));
    symbolOn_ = new QCheckBox(wellBox);
    symbolOn_->setObjectName(QString::number(d::SymbolOn));
    for (QWidget* w : {static_cast<QWidget*>(labelSwatch_), static_cast<QWidget*>(symbolSwatch_)}) {
        w->setMinimumSize(30, 18);
        w->setCursor(Qt::PointingHandCursor);
    }
    auto* apply = makeButton(d::ApplyWell, "应用", wellBox);
    connect(apply, &QPushButton::clicked, this, &CObjectAdjustDlg::OnApplyWell);
    well->addWidget(new QLabel(utf8("井号"), wellBox), 0, 0);
    well->addWidget(wellName_, 0, 1, 1, 3);
    well->addWidget(apply, 0, 4);
    well->addWidget(new QLabel(utf8("字体"), wellBox), 1, 0);
    well->addWidget(labelSize_, 1, 1);
    well->addWidget(labelSwatch_, 1, 2);
    well->addWidget(labelOn_, 1, 3);
    well->addWidget(new QLabel(utf8("符号"), wellBox), 2, 0);
    well->addWidget(symbolSize_, 2, 1);
    well->addWidget(symbolSwatch_, 2, 2);
    well->addWidget(symbolOn_, 2, 3);
    top->addWidget(wellBox);

    // The list comes first because RefreshList may reset model_.selected, on which the colour bar
    // depends; showFields then gives the widgets their first values.
    RefreshList();
    showFields();
}

bool CObjectAdjustDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A click on a colour swatch chooses its colour.
    if (event->type() == QEvent::MouseButtonRelease) {
        // The release of any mouse button counts.
        if (watched == labelSwatch_)
            OnChooseLabelColor();
        else if (watched == symbolSwatch_)
            OnChooseSymbolColor();
    }
    // The base version returns false, so the swatch still receives the event itself.
    return QWidget::eventFilter(watched, event);
}

void CObjectAdjustDlg::RefreshList()
{
    const std::vector<std::string> rows = model_.Rows();
    // Refilling and reselecting would raise itemSelectionChanged and run SelectRow on a
    // half-filled list. Only the list's own signals are held back; the highlight still follows
    // selectRow and clearSelection.
    QSignalBlocker block(list_);
    list_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        // Rows are numbered from 1 for the user but indexed from 0 in the model. The table owns
        // the items and deletes those they replace.
        list_->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        list_->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(rows[std::size_t(r)])));
    }
    // The selection is kept by index, not by object. With two rows left, a selected index of 2
    // becomes -1, meaning none, while 0 or 1 stays and now means whatever object is in that row.
    if (model_.selected >= int(rows.size()))
        model_.selected = -1;
    if (model_.selected >= 0)
        list_->selectRow(model_.selected);
    else
        list_->clearSelection();
}

void CObjectAdjustDlg::SelectRow(int row)
{
    // The model must learn the row before the list does: selectRow raises itemSelectionChanged,
    // whose handler compares the row with model_.selected. When the model ends up with no
    // selection, the list's highlight is left alone.
    model_.Select(row);
    if (model_.selected >= 0)
        list_->selectRow(model_.selected);
    showFields();
}

// Overwrites every widget tied to model_.fields, including text typed but not applied. None of
// these setters runs a handler, because the window listens to clicked and textEdited, which only
// the user raises. The step is not one of the fields and keeps its text.
void CObjectAdjustDlg::showFields()
{
    const vox::ObjectFields& f = model_.fields;
    for (int a = 0; a < 3; ++a) {
        scale_[std::size_t(a)]->setText(number(f.scale[std::size_t(a)]));
        rotate_[std::size_t(a)]->setText(number(f.rotate[std::size_t(a)]));
        position_[std::size_t(a)]->setText(number(f.position[std::size_t(a)]));
    }
    transparent_->setChecked(f.transparent);
    texture_->setChecked(f.textureOn);
    slider_->setValue(f.slider);
    wellName_->setText(QString::fromStdString(f.wellName));
    labelSize_->setText(number(f.labelSize));
    symbolSize_->setText(number(f.symbolSize));
    labelSwatch_->setColor(f.labelColor);
    symbolSwatch_->setColor(f.symbolColor);
    labelOn_->setChecked(f.labelOn);
    symbolOn_->setChecked(f.symbolOn);
    colorBar_->update();
}

// Copies all fields, not just those of the pressed button, so text typed elsewhere in the window
// enters model_.fields as well. Which of them reach the object depends on the model method called
// next.
void CObjectAdjustDlg::readFields()
{
    vox::ObjectFields& f = model_.fields;
    for (int a = 0; a < 3; ++a) {
        f.scale[std::size_t(a)] = valueOf(scale_[std::size_t(a)]);
        f.rotate[std::size_t(a)] = valueOf(rotate_[std::size_t(a)]);
        f.position[std::size_t(a)] = valueOf(position_[std::size_t(a)]);
    }
    f.transparent = transparent_->isChecked();
    f.textureOn = texture_->isChecked();
    f.slider = slider_->value();
    f.wellName = wellName_->text().toStdString();
    f.labelSize = valueOf(labelSize_);
    f.symbolSize = valueOf(symbolSize_);
    f.labelColor = labelSwatch_->color();
    f.symbolColor = symbolSwatch_->color();
    f.labelOn = labelOn_->isChecked();
    f.symbolOn = symbolOn_->isChecked();
}

// Refreshes the position edits alone. Calling showFields after a move would also wipe out a scale
// or an angle being typed.
void CObjectAdjustDlg::showPosition()
{
    model_.ShowPosition();
    for (int a = 0; a < 3; ++a)
        position_[std::size_t(a)]->setText(number(model_.fields.position[std::size_t(a)]));
}

// Every handler that may alter the scene ends here with the model's answer; false means nothing to
// redraw, and so does an empty hook.
void CObjectAdjustDlg::changed(bool didChange)
{
    if (didChange && hooks_.redraw)
        hooks_.redraw();
}

void CObjectAdjustDlg::OnMove(int axis, int sign)
{
    // The fields are not read first: a move goes by the model's own step, and text in the position
    // edits is replaced by the new position once the move succeeds.
    const bool done = model_.Move(axis, sign);
    if (done)
        showPosition();
    changed(done);
}

void CObjectAdjustDlg::OnStepChanged() { model_.SetStep(valueOf(step_)); }

void CObjectAdjustDlg::OnStep(bool up)
{
    // Starts from the text as it stands, puts it straight into stepValue and then shows what the
    // model made of it.
    model_.stepValue = valueOf(step_);
    up ? model_.StepUp() : model_.StepDown();
    step_->setText(number(model_.stepValue));
}

void CObjectAdjustDlg::OnCenter()
{
    const bool done = model_.Center();
    if (done)
        showPosition();
    changed(done);
}

void CObjectAdjustDlg::OnMoveTo()
{
    readFields();
    // The position edits keep the text as typed; only a move by step or to the centre writes them
    // anew.
    changed(model_.MoveTo());
}

void CObjectAdjustDlg::OnSetScale()
{
    readFields();
    changed(model_.SetScale());
}

void CObjectAdjustDlg::OnRotate()
{
    readFields();
    changed(model_.SetRotation());
}

void CObjectAdjustDlg::OnRotateStep(int axis, bool up)
{
    // Read first, so that the step starts from the angles now in the edits, even ones not applied
    // yet.
    readFields();
    const bool done = model_.RotateStep(axis, up);
    // Only the turned axis is written back; the other two edits keep their text.
    if (done)
        rotate_[std::size_t(axis)]->setText(number(model_.fields.rotate[std::size_t(axis)]));
    changed(done);
}

// Tells the model at once but neither reads the other fields nor redraws.
void CObjectAdjustDlg::OnTransparentClicked() { model_.TransparentClicked(); }

void CObjectAdjustDlg::OnUpdate()
{
    readFields();
    // The handler through which a changed slider or texture box can be applied without pressing a
    // button meant for another group.
    changed(model_.Update());
}

void CObjectAdjustDlg::OnLoadTexture()
{
    // The pointer is fetched before the hook runs and used after it, so the hook must not add or
    // delete objects, which may move them in memory.
    vox::SceneObject* o = model_.Selected();
    if (!o || !hooks_.chooseFile)
        return;
    const std::string path = hooks_.chooseFile(kBitmapFilter);
    // Only the path is stored, with no loading and no redraw here. A cancelled choice gives an
    // empty path and keeps the former one.
    if (!path.empty())
        o->texturePath = path;
}

void CObjectAdjustDlg::OnAdjustColors()
{
    vox::SceneObject* o = model_.Selected();
    if (!o || !hooks_.editColors)
        return;
    // The hook edits the object's own scale in place. When it confirms, both the bar and the scene
    // have to be repainted, as neither notices the change by itself.
    if (hooks_.editColors(o->colorScale)) {
        colorBar_->update();
        changed(true);
    }
}

void CObjectAdjustDlg::OnOverlay()
{
    vox::SceneObject* o = model_.Selected();
    // Terrain takes no overlay, so the button does nothing for it.
    if (!o || model_.SelectedIsTerrain() || !hooks_.chooseFile)
        return;
    // A well log's overlay is the path it follows; a surface's a grid of its size.
    const bool well = o->type == vox::kObjectWellLog;
    // The filter text is a temporary that lives until this call returns; the hook may use the
    // pointer during the call but must not keep it.
    const std::string path = hooks_.chooseFile((well ? vox::WellPathFilter() : vox::SurfaceGridFilter()).c_str());
    if (path.empty())
        return;
    // A negative result means failure, with the reason left in the object's messageText. The
    // handler then returns before any repaint.
    if ((well ? vox::AttachWellPath(*o, path) : vox::LoadOverlayRaster(*o, path)) < 0) {
        vox::Ui::message(o->messageText, "错误！");
        return;
    }
    colorBar_->update();
    changed(true);
}

void CObjectAdjustDlg::OnDelete()
{
    // The list and the fields are refreshed whatever the answer, and in this order: RefreshList
    // first drops a selection that lies past the end, then showFields shows the state that
    // remains.
    const bool done = model_.Delete();
    RefreshList();
    showFields();
    changed(done);
}

void CObjectAdjustDlg::OnChooseLabelColor()
{
    if (!hooks_.chooseColor)
        return;
    // Only the swatch changes here. The model gets the colour when a later button calls
    // readFields, as OnApplyWell does; an empty result keeps the old colour.
    if (auto c = hooks_.chooseColor(labelSwatch_->color()))
        labelSwatch_->setColor(*c);
}

void CObjectAdjustDlg::OnChooseSymbolColor()
{
    if (!hooks_.chooseColor)
        return;
    if (auto c = hooks_.chooseColor(symbolSwatch_->color()))
        symbolSwatch_->setColor(*c);
}

void CObjectAdjustDlg::OnApplyWell()
{
    // Brings the name, sizes, swatch colours and both check boxes into the model, where ApplyWell
    // picks them up.
    readFields();
    changed(model_.ApplyWell());
}

/*
 * Builds the main form and turns buttons, mouse, keys and timers into changes of state_, which the
 * renderer and the layer panel read. Camera input goes to navigation functions that return a
 * vox::NavAction, and apply then carries out what the action asks for. A redraw first prepares the
 * renderer's kept data, then schedules the picture, whose draw hook leads back to paintPicture.
 * Event filters keep the picture rectangle and the layer list aligned with the layout. Buttons
 * emit command ids, and commandHandlers pairs such ids with the view's methods.
 */
#include "app/view/voxview.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimerEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <GL/gl.h>
#include <algorithm>
#include <cmath>

#include "app/dialogs/colordialogs.h"
#include "app/dialogs/filedialogs.h"
#include "app/dialogs/griddingdialog.h"
#include "app/view/controlgroups.h"
#include "app/view/layerpanel.h"
#include "app/view/picturewidget.h"
#include "core/model/toolbox.h"
#include "core/formats/gridfile.h"
#include "core/volume/loading.h"
#include "core/volume/cutting.h"
#include "core/dialogs/fieldcheck.h"
#include "core/model/navigation.h"
#include "core/model/voxdoc.h"
#include "core/base/ids.h"
#include "core/base/ui.h"
#include "core/model/slice.h"

using namespace vox::ids;

namespace {

QString idName(int id) { return QString::number(id); }

// Keeps six significant digits, so 33.3333333 is shown as 33.3333, and that shorter text is what
// OnApplyAngles reads back.
QString number(double v) { return QString::asprintf("%g", v); }

// Sees every key press of the application before its receiver does.
class KeyPreview : public QObject {
public:
    KeyPreview(QObject* parent, std::function<bool(QObject*, QEvent*)> filter)
        : QObject(parent), filter_(std::move(filter))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The type test comes first, so the filter receives key presses alone and handleKey may
        // cast the event to QKeyEvent. Returning true keeps the press from its receiver.
        return event->type() == QEvent::KeyPress && filter_(watched, event);
    }

private:
    std::function<bool(QObject*, QEvent*)> filter_;
};

} // namespace

CVoxView::CVoxView(vox::CVoxDoc& doc, QWidget* parent) : QWidget(parent), doc_(doc)
{
    setObjectName(idName(dlg::Form));
    setAcceptDrops(true);
    // Has to come first: the filters, the draw hook and the show calls below use widgets that
    // buildForm creates.
    buildForm();

    picture_->installEventFilter(this);
    layerGroup_->installEventFilter(this);
    layerArea_->installEventFilter(this);
    picture_->setDrawHook([this](int w, int h) { paintPicture(w, h); });
    connect(picture_, &vox::app::PictureWidget::contextCreated, this, [this] { renderer_.ContextChanged(); });
    // Arrow keys reach the view before the control that has the focus.
    keyPreview_ = new KeyPreview(this, [this](QObject* w, QEvent* e) { return handleKey(w, e); });
    qApp->installEventFilter(keyPreview_);

    showAngles();
    showBounds();
    EnableCutControls(false);
}

CVoxView::~CVoxView()
{
    // The filter object is a child and is deleted only in the QObject destructor, after this
    // class's members are gone. Removing it here keeps a late key press from reaching handleKey on
    // a partly destroyed view.
    qApp->removeEventFilter(keyPreview_);
}

// ---------------------------------------------------------------- form

int CVoxView::dluX(int units) const
{
    // A horizontal dialog unit is a quarter of the font's average character width.
    return units * QFontMetrics(font()).averageCharWidth() / 4;
}

// Multiplying before dividing limits the rounding loss: 3 units at a font height of 15 give 45 / 8
// = 5 pixels, whereas 15 / 8 taken first would give 3.
int CVoxView::dluY(int units) const
{
    // A vertical dialog unit is an eighth of the font's height.
    return units * QFontMetrics(font()).height() / 8;
}

QWidget* CVoxView::commandButton(int id, const char* text, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(idName(id));
    b->setAutoDefault(false);
    b->setMinimumHeight(dluY(14));
    b->setEnabled(false); // until the frame says the command exists
    connect(b, &QPushButton::clicked, this, [this, id] { emit controlCommand(id); });
    // Controls are found by id through this map, as showBounds does for the preview button, so an
    // id must belong to one control.
    commandControls_[id] = b;
    return b;
}

void CVoxView::buildForm()
{
    picture_ = new vox::app::PictureWidget(this);
    // A quarter of the nominal size, which leaves the window room to shrink well below the form's
    // starting size.
    picture_->setMinimumSize(dluX(kPictureWidthDlu) / 4, dluY(kPictureHeightDlu) / 4);
    picture_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    column_ = new QWidget(this);
    column_->setObjectName(QStringLiteral("controlColumn"));
    // The column starts at the form's width; the user may widen it (long layer values).
    const int columnWidth = dluX(kFormWidthDlu - kPictureWidthDlu - 3 * kMarginDlu);
    // Three margins are taken off: left of the picture, between picture and column, and right of
    // the column. As the starting width is also the minimum, the splitter can widen the column but
    // not narrow it below this.
    column_->setMinimumWidth(columnWidth);
    auto* columnLayout = new QVBoxLayout(column_);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(dluY(3));
    const vox::app::FormParts parts{[this](int id, const char* text, QWidget* parent) { return commandButton(id, text, parent); },
                                    [this](int u) { return dluX(u); }, [this](int u) { return dluY(u); }};
    cutGroup_ = new vox::app::CutGroup(parts, [this](int bound) { OnBoundChosen(bound); }, column_);
    // The scroll bar is not made by commandButton, so it is entered by hand for the frame to find.
    commandControls_[form::CutScroll] = cutGroup_->scrollBar();
    // Qt emits actionTriggered before value() changes, so the new place is read from
    // sliderPosition(). Nothing is passed on while showingScroller_ is set.
    connect(cutGroup_->scrollBar(), &QScrollBar::actionTriggered, this, [this](int) {
        if (!showingScroller_)
            OnCutScroll(cutGroup_->scrollBar()->sliderPosition());
    });
    for (QWidget* w : cutGroup_->fields())
        w->setEnabled(state_.controlsEnabled);
    columnLayout->addWidget(cutGroup_);
    auto* camera = new QHBoxLayout;
    camera->setSpacing(dluX(3));
    camera->addWidget(new vox::app::MoveGroup(parts, column_));
    rotateGroup_ = new vox::app::RotateGroup(parts, column_);
    camera->addWidget(rotateGroup_, 1);
    columnLayout->addLayout(camera);
    columnLayout->addWidget(buildLayerGroup(), 1);

    // The picture takes whatever room the column leaves.
    auto* layout = new QHBoxLayout(this);
    const int mx = dluX(kMarginDlu), my = dluY(kMarginDlu);
    layout->setContentsMargins(mx, my, mx, my);
    layout->setSpacing(mx);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("formSplitter"));
    splitter_->setHandleWidth(mx);
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(picture_);
    splitter_->addWidget(column_);
    // When the window is resized, the picture absorbs the change and the column keeps the width
    // the user gave it.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    splitter_->setSizes({dluX(kPictureWidthDlu), columnWidth});
    layout->addWidget(splitter_);
}

QByteArray CVoxView::saveColumnState() const
{
    return splitter_->saveState();
}

bool CVoxView::restoreColumnState(const QByteArray& state)
{
    // An empty state leaves the splitter at the sizes buildForm gave it and returns false.
    return !state.isEmpty() && splitter_->restoreState(state);
}

QWidget* CVoxView::buildLayerGroup()
{
    layerGroup_ = new QGroupBox(QStringLiteral("图层设置"), column_);
    layerGroup_->setObjectName(idName(form::LayerGroup));
    auto* box = new QVBoxLayout(layerGroup_);
    box->setContentsMargins(0, 0, 0, dluY(3));
    box->setSpacing(dluY(3));
    // The layout keeps room for the list; the list itself starts at the
    // group's point (20, 20) whatever the title takes (updateLayerReference).
    layerArea_ = new QWidget(layerGroup_);
    layerArea_->setMinimumHeight(dluY(30));
    box->addWidget(layerArea_, 1);

    // The scroll area is a child of the group but not part of its layout; updateLayerReference
    // sets its geometry.
    layerScroll_ = new QScrollArea(layerGroup_);
    layerScroll_->setObjectName(QStringLiteral("layerScroll"));
    layerScroll_->setFrameShape(QFrame::NoFrame);
    // The panel grows with the viewport but not below its minimum size, so the minimum size set in
    // LayerPanel decides when scroll bars appear.
    layerScroll_->setWidgetResizable(true);
    layerScroll_->viewport()->setAutoFillBackground(false);
    layerPanel_ = new vox::app::LayerPanel(doc_, state_);
    layerPanel_->setAutoFillBackground(false);
    // The panel was created without a parent; the scroll area takes ownership here.
    layerScroll_->setWidget(layerPanel_);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(dluX(2), 0, dluX(2), 0);
    buttons->setSpacing(dluX(2));
    buttons->addWidget(commandButton(form::LayerUpdate, "更新显示", layerGroup_));
    buttons->addWidget(commandButton(form::LayerSelectAll, "全部选择", layerGroup_));
    buttons->addWidget(commandButton(form::LayerSelectNone, "取消全部", layerGroup_));
    box->addLayout(buttons);
    updateLayerReference();
    return layerGroup_;
}

// The handlers capture this, so the list must not be used after the view is destroyed.
std::vector<std::pair<int, std::function<void()>>> CVoxView::commandHandlers()
{
    std::vector<std::pair<int, std::function<void()>>> h = {
        {form::LayerUpdate, [this] { OnLayerUpdate(); }},
        {form::LayerSelectAll, [this] { OnLayerSelectAll(); }},
        {form::LayerSelectNone, [this] { OnLayerSelectNone(); }},
        {form::RotateApply, [this] { OnApplyAngles(); }},
        {form::RotateReset, [this] { OnResetCamera(); }},
        {form::CutPreview, [this] { OnCutPreview(); }},
        {form::Cut, [this] { OnCut(); }},
        // The scroll bar is driven by its own signal; this entry only lets the
        // frame enable it by its rule.
        {form::CutScroll, [] {}},
    };
    for (int id : {form::MoveNear, form::MoveFar, form::MoveRight, form::MoveLeft, form::MoveUp, form::MoveDown})
        h.emplace_back(id, [this, id] { OnMoveButton(id); });
    // Relies on the angle ids being consecutive from AngleXUp to AngleZDown. The id is captured by
    // value, which gives each handler its own.
    for (int id = form::AngleXUp; id <= form::AngleZDown; ++id)
        h.emplace_back(id, [this, id] { OnRotateButton(id); });
    return h;
}

// ---------------------------------------------------------------- document flags

void CVoxView::setDocFlagsProvider(std::function<vox::app::DocFlags()> provider)
{
    docFlagsProvider_ = std::move(provider);
}

vox::app::DocFlags CVoxView::docFlags() const
{
    if (docFlagsProvider_)
        return docFlagsProvider_();
    // Without a provider, the flags are derived from the document alone, and those not set here
    // keep their defaults.
    vox::app::DocFlags f;
    f.undoAvailable = doc_.undo.available || doc_.store.region; // a region goes back to the overview
    f.displayMode = doc_.display.displayMode;
    const vox::VolumeSlice* selected = doc_.slices.Selected();
    f.sliceSelected = selected != nullptr;
    f.selectedSliceProcessed = selected && selected->processed;
    f.coherenceShown = doc_.undo.coherenceDone;
    return f;
}

// ---------------------------------------------------------------- geometry and painting

void CVoxView::updatePictureRect()
{
    // In view coordinates, as mouse positions are taken (the picture sits in the form's splitter).
    const QRect r(picture_->mapTo(this, QPoint(0, 0)), picture_->size());
    // Right and bottom lie one past the last pixel: a picture 400 wide at x 10 gives 410, where
    // QRect::right() would give 409.
    state_.pictureRect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CVoxView::updateLayerReference()
{
    // The list's check boxes stand 16 pixels left of the reference cell, at
    // the group's point (20, 20): the scroll area starts 4 pixels in, at y 20,
    // and reaches down to the room the layout keeps for it.
    const int top = kLayerCellOffset, left = kLayerCellOffset - 16;
    const QRect area = layerArea_->geometry();
    // This QRect constructor includes both corners, hence the - 1. In a group 200 wide, x runs
    // from 4 to 195, leaving 4 pixels free on either side.
    layerScroll_->setGeometry(QRect(QPoint(left, top), QPoint(layerGroup_->width() - 1 - left,
                                                               std::max(area.bottom(), top + dluY(30)))));
    const QPoint viewport = layerScroll_->viewport()->mapTo(layerGroup_, QPoint(0, 0));
    // The panel wants its own coordinates. With the viewport at (4, 20) the reference cell becomes
    // (16, 0), so the boxes, 16 pixels further left, start at the panel's edge.
    layerPanel_->setReferenceCell(QPoint(kLayerCellOffset, kLayerCellOffset) - viewport);
}

void CVoxView::paintPicture(int width, int height)
{
    // The viewport is the picture, in device pixels on scaled screens.
    if (state_.drawingSuspended > 0) {
        // The document may be half changed: only its background is shown.
        vox::ClearToBackground(doc_, vox::Viewport{width, height});
        return;
    }
    // Shown data takes precedence: an opened picture is kept but not drawn while there is data.
    if (!state_.dataShown() && !openedPicture_.isNull()) {
        // A picture opened with File Open: at the top-left corner, at its own
        // size but no larger than the frame.
        QPainter painter(picture_);
        // The picture is cropped, not scaled: 3000 × 500 in a frame of 800 × 600 shows its left
        // 800 × 500 pixels, because source and target have the same size.
        const QSize size = openedPicture_.size().boundedTo(picture_->size());
        painter.drawImage(QPoint(0, 0), openedPicture_, QRect(QPoint(0, 0), size));
        return;
    }
    // While the flag is set, timerEvent skips slice playback steps, so the document is not stepped
    // in the middle of a frame.
    state_.drawing = true;
    renderer_.Render(doc_, state_, vox::Viewport{width, height});
    state_.drawing = false;
}

// Draws the scene offscreen at a size independent of the widget, using the picture's context. The
// result is a null image if a dimension is below 1 or the framebuffer cannot be made or bound.
QImage CVoxView::renderFrame(int width, int height)
{
    if (width < 1 || height < 1)
        return {};
    picture_->makeCurrent();
    QImage image;
    {
        // The inner block ends the framebuffer's life before doneCurrent, since its OpenGL objects
        // must be released while the context is current.
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        QOpenGLFramebufferObject fbo(width, height, format);
        if (fbo.isValid() && fbo.bind()) {
            // A new framebuffer has undefined contents, and the clear in paintGL does not run on
            // this path.
            vox::ClearToBackground(doc_, vox::Viewport{width, height});
            state_.drawing = true;
            renderer_.Render(doc_, state_, vox::Viewport{width, height});
            state_.drawing = false;
            glFinish();
            image = fbo.toImage().convertToFormat(QImage::Format_RGB888);
            fbo.release();
        }
    }
    picture_->doneCurrent();
    return image;
}

QImage CVoxView::grabView()
{
    // Drawn offscreen (the picture through its framebuffer), so a window
    // over the view or a minimised frame does not change what is captured.
    return grab().toImage().convertToFormat(QImage::Format_RGB888);
}

void CVoxView::showPicture(const QImage& picture)
{
    // The picture stays until it is replaced or until showLayers or showRestoredScene drops it.
    openedPicture_ = picture;
    picture_->update();
}

namespace {

// The window's indicator for work done with the picture's context current:
// showing a step paints the window, which takes the context away; it is
// made current again after every call.
class InPictureContext : public vox::ProgressReporter {
public:
    // Both arguments are kept by reference or pointer and must outlive the reporter.
    InPictureContext(vox::ProgressReporter& shown, vox::app::PictureWidget* picture) : shown_(shown), picture_(picture) {}
    void Begin(const std::string& caption, int low, int high, int step) override
    {
        shown_.Begin(caption, low, high, step);
        picture_->makeCurrent();
    }
    int Step() override
    {
        const int at = shown_.Step();
        picture_->makeCurrent();
        return at;
    }
    void End() override
    {
        shown_.End();
        picture_->makeCurrent();
    }

private:
    vox::ProgressReporter& shown_;
    vox::app::PictureWidget* picture_;
};

} // namespace

// Does nothing without data, while drawing is suspended because the document may be half changed,
// or when the picture has no context yet or is not visible.
void CVoxView::preparePicture()
{
    // What the next frame keeps (surfaces' arrays, voxel faces) is built now,
    // with its progress in the status bar, not unseen inside the paint.
    if (!state_.dataShown() || state_.drawingSuspended > 0 || !picture_->isValid() || !picture_->isVisible())
        return;
    vox::WaitCursor wait;
    picture_->makeCurrent();
    InPictureContext progress(vox::Ui::progress(), picture_);
    renderer_.volume().Prepare(doc_, state_, progress);
    picture_->doneCurrent();
}

void CVoxView::redraw()
{
    // Preparing comes before update(), which merely schedules a paint, so that the paint finds the
    // kept data ready.
    preparePicture();
    picture_->update();
    layerPanel_->refresh();
    emit redrawRequested();
}

void CVoxView::showAngles()
{
    rotateGroup_->angleEdit(0)->setText(number(state_.angleX));
    rotateGroup_->angleEdit(1)->setText(number(state_.angleY));
    rotateGroup_->angleEdit(2)->setText(number(state_.angleZ));
}

void CVoxView::showBounds()
{
    // The order must match the edit numbers of the cut group: both x bounds, then y, then z.
    const double bounds[6] = {state_.cutX1, state_.cutX2, state_.cutY1, state_.cutY2, state_.cutZ1, state_.cutZ2};
    for (int e = 0; e < 6; ++e)
        cutGroup_->edit(e)->setText(QString::fromStdString(vox::FieldText(bounds[e])));
    cutGroup_->showSelectedBound(state_.selectedBound);
    // at() throws for an unknown id, so the preview button must be registered before the
    // constructor first calls showBounds.
    if (auto* preview = qobject_cast<QPushButton*>(commandControls_.at(form::CutPreview)))
        preview->setText(state_.cuttingPreview ? QStringLiteral("结束切割显示") : QStringLiteral("显示切割模型"));
}

// ---------------------------------------------------------------- start-up

void CVoxView::initialUpdate()
{
    // Pending layouts are applied first, the window's before the view's own because it decides the
    // view's size. Otherwise the positions read below could be out of date.
    if (QLayout* l = window()->layout())
        l->activate();
    if (QLayout* l = layout())
        l->activate();
    updatePictureRect();
    updateLayerReference();
    // The list is rebuilt for whatever is still shown (Ctrl+N keeps the data).
    if (state_.dataShown()) {
        const int n = vox::LayerCount(doc_, state_);
        layerPanel_->setLayers(std::vector<int>(state_.layerStates.begin(), state_.layerStates.begin() + n));
    } else {
        layerPanel_->clear();
    }
}

// ---------------------------------------------------------------- data shown

void CVoxView::showRestoredScene()
{
    openedPicture_ = QImage();
    // The layer states in state_ are used as they stand, whereas showLayers resets them through
    // BuildLayerList. The count must not exceed layerStates, as the range is copied unchecked.
    const int n = vox::LayerCount(doc_, state_);
    layerPanel_->setLayers(std::vector<int>(state_.layerStates.begin(), state_.layerStates.begin() + n));
    showAngles();
    showBounds();
    EnableCutControls(state_.shown == vox::Shown::Grid);
}

// For newly shown data: the layers restart from the document's default state, and the cutting
// controls are enabled for a grid alone.
void CVoxView::showLayers()
{
    openedPicture_ = QImage();
    BuildLayerList();
    EnableCutControls(state_.shown == vox::Shown::Grid);
    if (state_.shown == vox::Shown::Grid)
        ShowBoundOnScroller();
}

void CVoxView::clearLayers()
{
    // Removes the boxes; state_.layerStates keeps its values.
    layerPanel_->clear();
    EnableCutControls(false);
}

// ---------------------------------------------------------------- cutting panel

void CVoxView::BuildLayerList()
{
    const int n = vox::LayerCount(doc_, state_);
    const int start = doc_.display.layersStartChecked ? vox::LayerShown : vox::LayerHidden;
    // The view state and the boxes receive the same start value, so the list agrees with the
    // picture from the beginning.
    std::fill_n(state_.layerStates.begin(), n, start);
    layerPanel_->setLayers(std::vector<int>(std::size_t(n), start));
}

// Clicking a box changes just that box. Here the boxes are copied into state_, which the renderer
// reads, so several layers can be changed for a single redraw.
void CVoxView::OnLayerUpdate()
{
    const int n = std::min(layerPanel_->count(), vox::ViewState::kMaxLayers);
    for (int g = 0; g < n; ++g)
        state_.layerStates[std::size_t(g)] = layerPanel_->box(g)->layerState();
    redraw();
}

void CVoxView::OnLayerSelectAll()
{
    layerPanel_->setAll(vox::LayerShown);
    // The states are written along with the boxes but no redraw is requested, so the picture
    // changes with its next paint.
    std::fill_n(state_.layerStates.begin(), layerPanel_->count(), int(vox::LayerShown));
}

void CVoxView::OnLayerSelectNone()
{
    layerPanel_->setAll(vox::LayerHidden);
    std::fill_n(state_.layerStates.begin(), layerPanel_->count(), int(vox::LayerHidden));
}

// ---------------------------------------------------------------- camera

void CVoxView::apply(const vox::NavAction& a)
{
    // The slice is turned before the redraw at the end, which therefore shows the new tilt.
    // Without a selected slice the request is ignored.
    if (a.rotateSlice) {
        if (vox::VolumeSlice* s = doc_.slices.Selected()) {
            s->RotateBy(a.sliceTilt);
            doc_.slices.Touch();
        }
    }
    if (a.showAngles)
        showAngles();
    if (a.showBounds)
        showBounds();
    // Stopping comes before starting, so an action that asks for both leaves the timer running
    // with the new interval.
    if (a.stopTimer)
        killViewTimer(timer::AutoRotation);
    if (a.startTimer)
        startViewTimer(timer::AutoRotation, a.timerInterval);
    if (a.redraw)
        redraw();
}

// With the cutting preview on, the move is dropped if readCutControls returns false.
void CVoxView::OnMoveButton(int id)
{
    // The box moves from the bounds as typed.
    if (state_.cuttingPreview && !readCutControls())
        return;
    apply(vox::MoveButton(state_, id, doc_));
}

void CVoxView::OnRotateButton(int id)
{
    apply(vox::RotateButton(state_, id));
}

void CVoxView::OnApplyAngles()
{
    double angles[3];
    for (int a = 0; a < 3; ++a) {
        bool ok = false;
        angles[a] = rotateGroup_->angleEdit(a)->text().trimmed().toDouble(&ok);
        if (!ok) {
            // Not a number: back to the box, nothing changes.
            rotateGroup_->angleEdit(a)->setFocus();
            rotateGroup_->angleEdit(a)->selectAll();
            return;
        }
    }
    apply(vox::ApplyAngles(state_, angles[0], angles[1], angles[2]));
}

void CVoxView::OnResetCamera()
{
    apply(vox::ResetCamera(state_));
}

bool CVoxView::handleMouse(QEvent* event)
{
    auto* me = static_cast<QMouseEvent*>(event);
    // The event is relative to the picture; mapping it to the view puts it in the same coordinates
    // as state_.pictureRect.
    const QPoint q = picture_->mapTo(this, me->position().toPoint());
    const vox::ViewPoint p{q.x(), q.y()};
    // A double click counts as a press. Qt sends it in place of the second press, which would
    // otherwise be lost in fast clicking.
    const bool press = event->type() != QEvent::MouseButtonRelease;
    vox::NavAction a;
    if (me->button() == Qt::LeftButton) {
        a = press ? vox::LeftPress(state_, p) : vox::LeftRelease(state_, p);
    } else if (me->button() == Qt::RightButton) {
        const float maxScale = std::max({doc_.display.scaleX, doc_.display.scaleY, doc_.display.scaleZ});
        a = press ? vox::RightPress(state_, p) : vox::RightRelease(state_, p, maxScale);
    } else {
        // Other buttons are left to the picture's normal handling.
        return false;
    }
    apply(a);
    return a.handled;
}

// Runs ahead of the focused control. Returning true consumes the key, so an arrow that navigation
// handles does not also move a cursor or the scroll bar.
bool CVoxView::handleKey(QObject* watched, QEvent* event)
{
    // Only key-downs meant for this window, and not for menu navigation.
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != window() || qobject_cast<QMenuBar*>(w))
        return false;
    // Ctrl+Z is the accelerator of "撤消" even while an edit of the form has
    // the focus (an edit takes the shortcut for its own undo otherwise).
    auto* ke = static_cast<QKeyEvent*>(event);
    // Limited to line edits inside this view and to Ctrl without further modifiers; Ctrl+Shift+Z,
    // for instance, goes on to the code below.
    if (ke->key() == Qt::Key_Z && ke->modifiers() == Qt::ControlModifier && qobject_cast<QLineEdit*>(w) &&
        isAncestorOf(w)) {
        emit controlCommand(cmd::Undo);
        return true;
    }
    vox::NavKey key = vox::NavKey::Other;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Up: key = vox::NavKey::Up; break;
    case Qt::Key_Down: key = vox::NavKey::Down; break;
    case Qt::Key_Left: key = vox::NavKey::Left; break;
    case Qt::Key_Right: key = vox::NavKey::Right; break;
    default: break;
    }
    // Keys other than the arrows are passed on too, as Other, and the result decides whether they
    // are consumed.
    const vox::NavAction a = vox::KeyDown(state_, key);
    apply(a);
    return a.handled;
}

bool CVoxView::eventFilter(QObject* watched, QEvent* event)
{
    // The filter observes geometry changes and lets them continue, but stops mouse events that
    // navigation has handled.
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
        if (watched == picture_)
            updatePictureRect();
        else if (watched == layerGroup_ || watched == layerArea_)
            updateLayerReference();
        // The slicer host is not in the group's layout, so its size has to follow the group here.
        if (watched == layerGroup_ && slicerHost_)
            slicerHost_->setGeometry(layerGroup_->contentsRect());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        if (watched == picture_ && handleMouse(event))
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- slicer

void CVoxView::placeSlicerHost(QWidget* host)
{
    // A previous host is hidden, not deleted. Passing null hides the current one and uncovers the
    // layer list.
    if (slicerHost_ && slicerHost_ != host)
        slicerHost_->hide();
    slicerHost_ = host;
    if (host) {
        // Changing the parent hides a widget, so show() is needed below even if the host was
        // visible before. The group also becomes its owner.
        host->setParent(layerGroup_);
        host->setGeometry(layerGroup_->contentsRect());
        host->raise();
        host->show();
    }
    layerGroup_->update();
}

// ---------------------------------------------------------------- timers

void CVoxView::startViewTimer(int id, int intervalMs)
{
    // Starting a running timer again replaces it.
    killViewTimer(id);
    const int qtId = startTimer(intervalMs);
    // startTimer returns 0 on failure; no entry is made then, and the timer counts as not running.
    if (qtId != 0)
        timers_[id] = qtId;
}

// Stopping a timer that is not running does nothing, so callers need not check first.
void CVoxView::killViewTimer(int id)
{
    auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    killTimer(it->second);
    timers_.erase(it);
}

void CVoxView::timerEvent(QTimerEvent* event)
{
    // Qt reports its own timer id, while timers_ is keyed by the view's ids, so the search goes by
    // value. Timers not started here are passed to the base class.
    const auto it = std::find_if(timers_.begin(), timers_.end(),
                                 [&](const auto& t) { return t.second == event->timerId(); });
    if (it == timers_.end()) {
        QWidget::timerEvent(event);
        return;
    }
    if (it->first == timer::AutoRotation) {
        // The action may stop the timer and erase this entry, so the iterator must not be used
        // after the call.
        apply(vox::AutoRotateTick(state_));
    } else if (it->first == timer::SlicePlayback) {
        // A tick that arrives during rendering is dropped, not queued; playback goes on with the
        // next tick.
        if (!state_.drawing && slicePlaybackStep_)
            slicePlaybackStep_();
    }
}

// ---------------------------------------------------------------- dropped files

void CVoxView::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts any URL while dragging; whether it is a local file is checked on the drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CVoxView::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // The first URL decides: if it is not a local file the drop is ignored, and further URLs are
    // not looked at.
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    emit fileDropped(urls.first().toLocalFile()); // the whole path, however long
    update();
}

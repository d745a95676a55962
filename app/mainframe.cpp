/*
 * Builds the main window around one document and its view, and sends commands from menus, toolbar,
 * keys and form controls through runCommand. The controllers share one context: the document, the
 * view and its state, the dialogs, and callbacks for status text and opened files. updateCommands
 * combines each command's rule with the presence of a handler to set what is enabled. Unsaved work
 * is found by comparing a fingerprint of the scene with savedScene_, which sceneSettled renews
 * after a new scene, an open or a scene save. openedFiles_ tells whether an open really succeeded,
 * since the controllers report success through fileOpened.
 */
#include "app/mainframe.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <string_view>

#include "app/dialogs/aboutdialog.h"
#include "app/commands.h"
#include "app/controllers/editcontroller.h"
#include "app/controllers/filecontroller.h"
#include "app/controllers/inputcontroller.h"
#include "app/controllers/objectcontroller.h"
#include "app/controllers/processcontroller.h"
#include "app/controllers/slicecontroller.h"
#include "app/dialogs/slicerdialogs.h"
#include "app/controllers/viewcontroller.h"
#include "app/helpwindow.h"
#include "app/lockstate.h"
#include "app/recentfiles.h"
#include "app/settings.h"
#include "app/view/voxview.h"
#include "core/base/ids.h"
#include "core/base/strings.h"
#include "core/base/ui.h"
#include "core/formats/filetypes.h"
#include "core/scene/scenefile.h"

using namespace vox::ids;

namespace {

QString resourceText(int id)
{
    return QString::fromUtf8(vox::resourceString(id));
}

} // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QString::number(MainResource));
    setWindowTitle(resourceText(str::AppTitle));
    setWindowIcon(vox::app::programIcon());

    view_ = new CVoxView(doc_, this);
    setCentralWidget(view_);

    // The order matters: createToolBar looks up the actions that createMenus has put into
    // actions_, and throws if one is missing.
    createMenus();
    createToolBar();
    createStatusBar();
    createAccelerators();
    progress_ = std::make_unique<vox::app::QtProgressReporter>(statusBar());

    setCommandHandler(cmd::FileNew, [this] { initialUpdate(); });
    setCommandHandler(cmd::AppExit, [this] { close(); });
    setCommandHandler(cmd::AppAbout, [this] { OnAbout(); });
    setCommandHandler(cmd::Help, [this] { OnHelp(); });
    setCommandHandler(cmd::ViewToolbar, [this] { toolBar_->setVisible(toolBar_->isHidden()); });
    setCommandHandler(cmd::ViewStatusBar, [this] { statusBar()->setVisible(statusBar()->isHidden()); });

    // Handlers are stored by id and a later one replaces an earlier one, so a controller further
    // down takes over any id the view also offers.
    for (auto& [id, handler] : view_->commandHandlers())
        setCommandHandler(id, std::move(handler));
    // The controllers reach the window through these two callbacks. The second one raises
    // openedFiles_, on which runCommand, openFile and openRecentFile rely.
    const vox::app::ControllerContext context{doc_, view_->state(), *view_, dialogs_,
                                              [this](const QString& text) { statusBar()->showMessage(text); },
                                              [this](const QString& path) { fileOpened(path); }};
    fileController_ = std::make_unique<vox::app::FileController>(context);
    inputController_ = std::make_unique<vox::app::InputController>(context);
    viewController_ = std::make_unique<vox::app::ViewController>(context);
    editController_ = std::make_unique<vox::app::EditController>(context);
    processController_ = std::make_unique<vox::app::ProcessController>(context);
    vox::app::SlicerHooks slicerHooks;
    slicerHooks.placeHost = [this](QWidget* host) { view_->placeSlicerHost(host); };
    slicerHooks.startTimer = [this](int id, int ms) { view_->startViewTimer(id, ms); };
    slicerHooks.killTimer = [this](int id) { view_->killViewTimer(id); };
    slicerHooks.enableToolbar = [this](bool on) { toolBar_->setEnabled(on); };
    sliceController_ = std::make_unique<vox::app::SliceController>(context, std::move(slicerHooks));
    // The lambda looks up sliceController_ when it runs, so the destructor has to clear this step
    // before it resets the controller.
    view_->setSlicePlaybackStep([this] { sliceController_->PlaybackStep(); });
    objectController_ = std::make_unique<vox::app::ObjectController>(context, [this] { return view_->controlColumn(); });
    // The elements of a braced list are const. Taking each map by value gives a copy whose
    // functions can be moved out.
    for (vox::app::CommandHandlers handlers : {fileController_->Handlers(), inputController_->Handlers(),
                                               viewController_->Handlers(), editController_->Handlers(),
                                               sliceController_->Handlers(), processController_->Handlers(),
                                               objectController_->Handlers()})
        for (auto& [id, handler] : handlers)
            setCommandHandler(id, std::move(handler));
    // A dropped file does not pass through runCommand, so the question about unsaved changes is
    // asked here.
    connect(view_, &CVoxView::fileDropped, this, [this](const QString& path) {
        if (maySaveChanges())
            openFile(path);
    });
    // Saving the scene makes it the one that is asked about.
    setCommandHandler(cmd::FileSaveAs, [this] { saveSceneAs(); });

    connect(view_, &CVoxView::commandStateChanged, this, &CMainFrame::updateCommands);
    connect(view_, &CVoxView::statusMessage, this, [this](const QString& text) { statusBar()->showMessage(text); });
    connect(view_, &CVoxView::controlCommand, this, &CMainFrame::runCommand);
    updateRecentFiles();
    updateCommands();
    // Takes the fingerprint of the starting scene. With savedScene_ still 0, an untouched window
    // would count as changed and ask on closing.
    sceneSettled();
    // On the application object the filter sees events for all widgets, whichever has the focus.
    // It goes in last, when the actions that commandKeyWins looks up exist.
    qApp->installEventFilter(this);
}

// Takes things down in reverse order of need: the filter first, then the controllers, which were
// given references to the view and the document, then the view. Left to Qt, the view would be
// deleted with the window's other children by the base class, after the member doc_ is already
// gone.
CMainFrame::~CMainFrame()
{
    qApp->removeEventFilter(this);
    fileController_.reset();
    inputController_.reset();
    viewController_.reset();
    editController_.reset();
    processController_.reset();
    objectController_.reset();
    view_->setSlicePlaybackStep({});
    sliceController_.reset();
    // The view refers to the document: it goes first.
    delete view_;
    // updateCommands tests this pointer and returns at once if it is called from here on.
    view_ = nullptr;
}

// Creates the one action of a command and files it under its id. Menu and toolbar share it, so one
// change of state shows in both. It starts disabled until updateCommands finds a handler and a
// rule that allows it.
QAction* CMainFrame::makeAction(int id, const QString& text)
{
    auto* a = new QAction(text, this);
    a->setObjectName(QString::number(id));
    a->setStatusTip(QString::fromStdString(vox::commandStatusText(id)));
    a->setToolTip(QString::fromStdString(vox::commandToolTip(id)));
    a->setEnabled(false);
    if (const char* icon = vox::app::toolbarIcon(id); *icon)
        a->setIcon(QIcon(QString::fromLatin1(icon)));
    connect(a, &QAction::triggered, this, [this, id] { runCommand(id); });
    actions_[id] = a;
    return a;
}

void CMainFrame::createMenus()
{
    for (const vox::app::MenuDef& def : vox::app::mainMenu()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(def.title));
        // The first menu of the table is taken as the file menu, which gets the recent files, so
        // that menu has to stay first.
        if (!fileMenu_)
            fileMenu_ = menu;
        // Keeps separators that stand next to each other or at an end of the menu, which Qt would
        // otherwise hide.
        menu->setSeparatorsCollapsible(false);
        for (const vox::app::MenuItem& item : def.items) {
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            // "text\tshortcut": the shortcut becomes the action's key.
            const QString full = QString::fromUtf8(item.text);
            // For "Open\tCtrl+O" tab is 4: the text is the first 4 characters, "Open", and the key
            // is read from position 5, "Ctrl+O". Without a tab indexOf gives -1 and the whole
            // string is the text.
            const qsizetype tab = full.indexOf(QLatin1Char('\t'));
            QAction* a = makeAction(item.id, tab < 0 ? full : full.left(tab));
            if (tab >= 0)
                a->setShortcut(QKeySequence(full.mid(tab + 1)));
            menu->addAction(a);
        }
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::updateCommands);
    }
    // Another window of the program may have opened files meanwhile.
    connect(fileMenu_, &QMenu::aboutToShow, this, &CMainFrame::updateRecentFiles);
    // updateCommands sets a check mark just on checkable actions. The lookup with at() throws if
    // the menu table lacks one of these ids.
    for (int id : {cmd::ViewToolbar, cmd::ViewStatusBar, cmd::MakeSlices, cmd::SliceRotation, cmd::VolumeRendering})
        actions_.at(id)->setCheckable(true);
}

void CMainFrame::createToolBar()
{
    toolBar_ = new QToolBar(QStringLiteral("工具栏"), this);
    // saveState and restoreState recognise a toolbar by its object name, so a changed name loses
    // the remembered position.
    toolBar_->setObjectName(QString::number(MainResource));
    toolBar_->setIconSize(QSize(16, 15));
    toolBar_->setMovable(true);
    toolBar_->setFloatable(true);
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (int id : vox::app::toolbarButtons()) {
        if (id == 0)
            toolBar_->addSeparator();
        else
            toolBar_->addAction(actions_.at(id));
    }
    addToolBar(Qt::TopToolBarArea, toolBar_);
    // The toolbar can also be shown or hidden without its command, for example by restoreState;
    // this keeps the menu's check mark in step.
    connect(toolBar_, &QToolBar::visibilityChanged, this, &CMainFrame::updateCommands);
}

void CMainFrame::createStatusBar()
{
    QStatusBar* bar = statusBar();
    const QString idle = resourceText(str::Idle);
    bar->showMessage(idle);
    // The message pane falls back to the idle text whenever a message ends.
    connect(bar, &QStatusBar::messageChanged, bar, [bar, idle](const QString& text) {
        // Showing the idle text emits messageChanged again, but with a text that is not empty, so
        // the call does not repeat itself.
        if (text.isEmpty())
            bar->showMessage(idle);
    });
    // The order caps, num, scroll has to match the array in updateIndicators, which addresses the
    // labels by index.
    const int ids[3] = {str::IndicatorCaps, str::IndicatorNum, str::IndicatorScroll};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(resourceText(ids[i]), bar);
        label->setObjectName(QString::number(ids[i]));
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 12);
        label->setEnabled(false);
        bar->addPermanentWidget(label);
        indicators_[i] = label;
    }
    // The lock keys change outside the program too: look at them a few times a second.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, &CMainFrame::updateIndicators);
    poll->start(250);
    // Sets the labels at once instead of leaving them grey until the first timeout, 250 ms later.
    updateIndicators();
}

void CMainFrame::updateIndicators()
{
    const vox::app::LockState s = vox::app::readLockState();
    const bool on[3] = {s.caps, s.num, s.scroll};
    // With an unknown state all three labels stay grey. With known and caps true and the others
    // false, just label 0 is lit.
    for (int i = 0; i < 3; ++i)
        indicators_[i]->setEnabled(s.known && on[i]);
}

// Gives the window its extra keys as separate actions, since the menu action's own shortcut comes
// from the menu text. These actions stay enabled; runCommand checks the rule when the key is
// pressed.
void CMainFrame::createAccelerators()
{
    // Keys of the accelerator table that no menu item shows.
    struct Extra {
        int id;
        QKeySequence key;
    };
    const Extra extras[] = {
        {cmd::EditCopy, QKeySequence(Qt::CTRL | Qt::Key_Insert)},
        {cmd::Help, QKeySequence(Qt::Key_F1)},
        {cmd::FileNew, QKeySequence(Qt::CTRL | Qt::Key_N)},
    };
    for (const Extra& e : extras) {
        auto* a = new QAction(this);
        a->setShortcut(e.key);
        // commandKeyWins finds the extra key by this name, so both places have to use the same
        // pattern.
        a->setObjectName(QStringLiteral("key%1").arg(e.id));
        connect(a, &QAction::triggered, this, [this, id = e.id] { runCommand(id); });
        addAction(a);
    }
    // Ctrl+N is a command of its own without a menu item.
    auto* fileNew = new QAction(this);
    fileNew->setObjectName(QString::number(cmd::FileNew));
    // Entered in actions_ so that action() finds it and updateCommands sets its state. The key
    // itself belongs to the extra action above.
    actions_[cmd::FileNew] = fileNew;
}

QAction* CMainFrame::action(int id) const
{
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// Registers, replaces or, with an empty function, removes the handler of a command, then refreshes
// the actions, because having a handler is half of being enabled.
void CMainFrame::setCommandHandler(int id, std::function<void()> handler)
{
    if (handler)
        handlers_[id] = std::move(handler);
    else
        handlers_.erase(id);
    updateCommands();
}

bool CMainFrame::isImplemented(int id) const
{
    return handlers_.count(id) != 0;
}

void CMainFrame::updateCommands()
{
    // The toolbar is missing until createToolBar has run, and the view once the destructor has
    // deleted it.
    if (!view_ || !toolBar_)
        return;
    const vox::ViewState& state = view_->state();
    const vox::app::DocFlags flags = view_->docFlags();
    for (auto& [id, a] : actions_) {
        vox::app::CommandState s = vox::app::commandRule(id, state, flags);
        // Both are needed: a command whose rule allows it stays grey without a handler.
        a->setEnabled(s.enabled && isImplemented(id));
        // The check marks of the two bars come from the widgets themselves. isHidden is used
        // because isVisible is also false for a bar that is merely inside a window not yet shown.
        if (id == cmd::ViewToolbar)
            s.checked = !toolBar_->isHidden();
        else if (id == cmd::ViewStatusBar)
            s.checked = !statusBar()->isHidden();
        // A checkable action flips its own mark when it is clicked; this puts back the true state
        // if the command did nothing.
        if (a->isCheckable())
            a->setChecked(s.checked);
    }
    for (const auto& [id, control] : view_->commandControls())
        control->setEnabled(vox::app::commandRule(id, state, flags).enabled && isImplemented(id));
}

// The common path of menu items, toolbar buttons, extra keys and the view's controls. The rule is
// tested again here, since a key or a control may ask for a command that is not allowed at the
// moment.
void CMainFrame::runCommand(int id)
{
    updateCommands();
    auto it = handlers_.find(id);
    if (it == handlers_.end() || !vox::app::commandRule(id, view_->state(), view_->docFlags()).enabled)
        return;
    // A changed scene is not replaced without asking.
    if ((id == cmd::FileNew || id == cmd::FileOpen || id == cmd::ReadGridData) && !maySaveChanges())
        return;
    // Copy: the handler may replace itself.
    std::function<void()> handler = it->second;
    // If the counter is 3 before and 4 after, a file was opened and the scene becomes the new
    // reference. After a cancelled dialog it is still 3, and earlier changes remain unsaved.
    const int opened = openedFiles_;
    handler();
    if (id == cmd::FileNew || openedFiles_ != opened)
        sceneSettled(); // a new scene, as it was opened
    // The handler may have changed or replaced the scene, so both controllers are brought in line
    // before the actions are refreshed.
    sliceController_->Sync();
    objectController_->Sync();
    updateCommands();
}

void CMainFrame::initialUpdate()
{
    view_->initialUpdate();
    // Ctrl+N runs the initial update again, but the command-line file is
    // opened only once: a second read (and a Cancel in its dialog) would
    // throw away what is on screen.
    if (initialUpdateDone_)
        return;
    // Set before the file is opened, so that an initial update arriving while a dialog of that
    // open is showing does not start a second read.
    initialUpdateDone_ = true;
    if (commandLineFile_.isEmpty())
        return;
    vox::WaitCursor wait;
    openFile(commandLineFile_);
}

// Does not ask about unsaved changes: callers that may replace a changed scene call maySaveChanges
// first. Whether a scene was opened is judged by the counter, not by the returned value.
int CMainFrame::openFile(const QString& path)
{
    const int opened = openedFiles_;
    const int result = fileController_->OpenFile(path);
    if (openedFiles_ != opened)
        sceneSettled();
    sliceController_->Sync();
    objectController_->Sync();
    updateCommands();
    return result;
}

bool CMainFrame::runWithDrawingSuspended(const std::function<bool()>& dialog)
{
    // Lives until the dialog has returned, which is why the call is made inside this function.
    vox::SuspendDrawing suspended(view_->state());
    return dialog();
}

void CMainFrame::OnAbout()
{
    runWithDrawingSuspended([this] {
        vox::app::AboutDialog dialog(this);
        return dialog.exec() == QDialog::Accepted;
    });
}

void CMainFrame::OnHelp()
{
    // help_ is a QPointer and the window deletes itself on closing, so it reads null afterwards
    // and the next call builds a new window. An open one is just brought to the front.
    if (!help_) {
        const QString page = vox::app::FindManual();
        if (page.isEmpty()) {
            vox::Ui::message("找不到帮助文件Voxmira.chm，请确认该文件是否在当前目录下！");
            return;
        }
        help_ = new vox::app::HelpWindow(page, this);
        help_->setAttribute(Qt::WA_DeleteOnClose);
    }
    help_->show();
    help_->raise();
    help_->activateWindow();
}

// ---------------------------------------------------------------- recent files

void CMainFrame::fileOpened(const QString& path)
{
    // Raised once per successful open; the callers compare values from before and after.
    ++openedFiles_;
    dialogs_.recentFiles().addOpened(path);
    updateRecentFiles();
}

// Rebuilds the recent entries from the stored list. With no files there is no separator either,
// and recentActions_ stays empty; otherwise its first element is the separator.
void CMainFrame::updateRecentFiles()
{
    if (!fileMenu_)
        return;
    for (QAction* a : recentActions_) {
        fileMenu_->removeAction(a);
        // Deletion has to wait: a click on one of these entries can lead through openRecentFile
        // and fileOpened back to here, while that action's own signal is still being handled and
        // its path still in use.
        a->deleteLater();
    }
    recentActions_.clear();
    const QStringList files = dialogs_.recentFiles().files();
    if (files.isEmpty())
        return;
    // Between "退出(&X)" and the empty item the menu has always ended with.
    QAction* before = actions_.at(cmd::FileEmptyItem);
    auto* separator = new QAction(fileMenu_);
    separator->setSeparator(true);
    fileMenu_->insertAction(before, separator);
    recentActions_ << separator;
    // Each entry goes in before the same item, which keeps the order of the list. The names count
    // from 1, so files[0] is "recentFile1".
    for (int i = 0; i < files.size(); ++i) {
        auto* a = new QAction(vox::app::RecentFiles::menuText(i, files[i]), fileMenu_);
        a->setObjectName(QStringLiteral("recentFile%1").arg(i + 1));
        a->setStatusTip(QStringLiteral("打开这个文件"));
        a->setToolTip(files[i]);
        connect(a, &QAction::triggered, this, [this, path = files[i]] { openRecentFile(path); });
        fileMenu_->insertAction(before, a);
        recentActions_ << a;
    }
}

void CMainFrame::openRecentFile(const QString& path)
{
    // A folder of that name fails this test too. It comes before the question about changes, so
    // nobody is asked to save for a file that is gone.
    if (!QFileInfo(path).isFile()) {
        dialogs_.recentFiles().remove(path);
        updateRecentFiles();
        vox::Ui::message("找不到文件“" + path.toStdString() + "”，已将它从最近打开的文件中删除。");
        return;
    }
    if (!maySaveChanges())
        return;
    const int opened = openedFiles_;
    {
        // The block ends the wait cursor before a message box can appear.
        vox::WaitCursor wait;
        openFile(path);
    }
    // An unchanged counter means that nothing was opened. The result of openFile would not do, as
    // 0 stands for an unreadable scene file alone. A path already off the list brings no second
    // message.
    if (openedFiles_ == opened && dialogs_.recentFiles().files().contains(path)) {
        // The reader has said why; the list keeps only files that open.
        dialogs_.recentFiles().remove(path);
        updateRecentFiles();
        vox::Ui::message("打开文件“" + path.toStdString() + "”失败，已将它从最近打开的文件中删除。");
    }
}

// ---------------------------------------------------------------- unsaved work

std::uint64_t CMainFrame::sceneFingerprint() const
{
    // The scene file's bytes without the node values (their changes raise
    // the document's data version) and without the camera.
    vox::CVoxDoc scene;
    // Copies the parts that count as work into an empty document. The grid is left out, so no node
    // values are copied; they enter through dataVersion below.
    scene.colorScale = doc_.colorScale;
    scene.display = doc_.display;
    scene.slices = doc_.slices;
    // The version counter and the playback state are reset, so playing through slices does not
    // count as a change.
    scene.slices.version = 0;
    scene.slices.playback = {};
    scene.annotations = doc_.annotations;
    scene.objects = doc_.objects;
    scene.terrain = doc_.terrain;
    vox::ViewState view = view_->state();
    // The view is a copy, so clearing the camera here leaves the screen alone. Turning, panning or
    // zooming thus causes no question on closing.
    view.angleX = view.angleY = view.angleZ = 0;
    view.panX = view.panY = view.panZ = 0;
    view.viewDistance = 0;
    view.dragStart = view.dragEnd = {};
    const std::vector<std::uint8_t> bytes = vox::SceneFileBytes(scene, view);
    // std::hash promises equal results within one run of the program. That is enough, as
    // savedScene_ is not stored between runs.
    const std::uint64_t h = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The product wraps modulo 2^64, and since the factor is odd, different versions give
    // different products. Version 0 adds nothing. The number of values is shifted by one bit: 8
    // values contribute 16.
    return h ^ (doc_.dataVersion * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(doc_.grid.values.size()) << 1);
}

bool CMainFrame::sceneChanged() const
{
    // Compares contents, not a flag set by edits, so a setting changed and then set back counts as
    // unchanged.
    return sceneFingerprint() != savedScene_;
}

// Returns false on a cancelled or failed save and also after a save of another kind. Saving just a
// picture when asked on closing therefore keeps the window open and the scene marked as changed.
bool CMainFrame::saveSceneAs()
{
    vox::app::SceneSaver& saver = fileController_->saver();
    if (!saver.OnFileSaveAs())
        return false;
    // A picture, a world or meshes keep the work only in part: only a scene file counts.
    if (vox::FileKindOf(QFile::encodeName(saver.savedPath()).toStdString()) != vox::FileKind::Scene)
        return false;
    sceneSettled();
    return true;
}

bool CMainFrame::maySaveChanges()
{
    if (!sceneChanged())
        return true;
    switch (vox::Ui::message("是否保存对当前场景的修改？", {}, vox::MsgButtons::SaveDiscardCancel)) {
    case vox::MsgResult::Save: return saveSceneAs();
    // The reference fingerprint is left as it is: if the open that follows is cancelled, the scene
    // still counts as changed and the question comes again.
    case vox::MsgResult::Discard: return true;
    default: return false;
    }
}

// ---------------------------------------------------------------- window settings

bool CMainFrame::restoreWindowSettings()
{
    const auto settings = vox::app::OpenSettings();
    const QByteArray geometry = settings->value(QStringLiteral("window/geometry")).toByteArray();
    // The geometry decides whether anything is remembered. On false the other settings are not
    // applied and main fills the screen instead.
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        return false;
    restoreState(settings->value(QStringLiteral("window/state")).toByteArray());
    statusBar()->setVisible(settings->value(QStringLiteral("window/statusBar"), true).toBool());
    view_->restoreColumnState(settings->value(QStringLiteral("window/column")).toByteArray());
    updateCommands();
    return true;
}

void CMainFrame::saveWindowSettings() const
{
    const auto settings = vox::app::OpenSettings();
    settings->setValue(QStringLiteral("window/geometry"), saveGeometry());
    settings->setValue(QStringLiteral("window/state"), saveState());
    // isHidden records the user's choice; isVisible would also depend on whether the window itself
    // is showing.
    settings->setValue(QStringLiteral("window/statusBar"), !statusBar()->isHidden());
    settings->setValue(QStringLiteral("window/column"), view_->saveColumnState());
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!maySaveChanges()) {
        event->ignore();
        return;
    }
    // Reached just when the close goes ahead, so a cancelled close writes no settings.
    saveWindowSettings();
    if (help_)
        help_->close();
    QMainWindow::closeEvent(event);
}

// Tells whether a key press belongs to one of five window commands although a widget has the
// focus. Objects that are not widgets and widgets in other windows, such as dialogs, are left
// alone.
bool CMainFrame::commandKeyWins(QObject* focus, QKeyEvent* key) const
{
    auto* widget = qobject_cast<QWidget*>(focus);
    if (!widget || widget->window() != this)
        return false;
    // Open, save, print, copy and undo work whatever control has the focus;
    // an edit keeps its own copy while it has something selected.
    const QKeySequence pressed(key->keyCombination());
    for (int id : {cmd::FileOpen, cmd::FileSaveAs, cmd::FilePrint, cmd::EditCopy, cmd::Undo}) {
        // Gathers the menu shortcut and the extra key, if there is one. For copy this adds
        // Ctrl+Insert, which is found under the name "key" plus the command id.
        QList<QKeySequence> keys = actions_.at(id)->shortcuts();
        if (const auto* extra = findChild<QAction*>(QStringLiteral("key%1").arg(id), Qt::FindDirectChildrenOnly))
            keys += extra->shortcuts();
        if (!keys.contains(pressed))
            continue;
        if (id == cmd::EditCopy)
            if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && edit->hasSelectedText())
                return false;
        return true;
    }
    return false;
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // A focused widget that would take the key for itself is passed by: the
    // key goes on to the command's shortcut.
    if (event->type() == QEvent::ShortcutOverride && commandKeyWins(watched, static_cast<QKeyEvent*>(event))) {
        // Qt sends ShortcutOverride to ask whether the focused widget wants the key as ordinary
        // input. Returning true keeps the widget from seeing the question, and the ignored event
        // lets Qt go on to match shortcuts.
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

QMenu* CMainFrame::createPopupMenu()
{
    // The bars are switched from the "查看(&V)" menu only.
    return nullptr;
}

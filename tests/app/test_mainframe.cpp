// The main window: menu bar, toolbar, command rules and routing, accelerators,
// status bar, about box, help and the Qt message boxes.
#include <QAbstractButton>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <functional>
#include <map>

#include "app/dialogs/aboutdialog.h"
#include "app/commands.h"
#include "app/mainframe.h"
#include "app/qtui.h"
#include "app/view/picturewidget.h"
#include "app/view/voxview.h"
#include "core/base/ids.h"
#include "core/base/recording.h"

using namespace vox::ids;

// Drives a real CMainFrame, or a small part of it, and compares what a user could observe: action
// texts, enabled and checked flags, handler calls, dialog titles and focus behaviour. Qt Test runs
// the private slots in declaration order, so in a full run InstallChineseTranslations() is called
// before the tests that look for Chinese button texts. Tests that need a window build their own,
// so handlers and view state set on one frame do not reach the next. Code that blocks in a modal
// dialog is tested through ModalPresser, which must be armed before the blocking call. QCOMPARE
// and QVERIFY return from the running function on failure, and several tests order their steps
// around that.
class FrameTests : public QObject {
    Q_OBJECT
private slots:
    void qtOwnTextsAreChinese();
    void menuBarMatchesResource();
    void toolbarOrderAndTips();
    // Qt Test pairs a slot with its "_data" slot by name: the "_data" slot fills a table and the
    // other runs once per row.
    void updateRules_data();
    void updateRules();
    void commandsNeedHandlerAndRule();
    void menuOpeningRunsRules();
    void barTogglesFollowVisibility();
    void accelerators_data();
    void accelerators();
    void helpWithoutManualShowsMessage();
    void aboutSuspendsDrawing();
    void statusBarIdleTextAndIndicators();
    void messageBoxButtons_data();
    void messageBoxButtons();
};

namespace {

// Presses a button of the next modal dialog once it is open; records its window.
struct ModalPresser {
    // An instance belongs to one dialog: set inspect, call arm(), then make the call that blocks.
    // The timer lambdas hold this, so the object must live until the dialog has been handled.
    explicit ModalPresser(QString text) : buttonText(std::move(text)) {}
    QString buttonText; // "" closes the window instead
    bool opened = false;
    // Runs while the dialog is still open and before a button is pressed, so it can read state
    // that is gone once the blocking call returns.
    std::function<void(QWidget*)> inspect;
    // Only queues the first poll. The zero timer fires in the next event loop to run, which is the
    // dialog's own loop when the caller goes on to open one.
    void arm()
    {
        QTimer::singleShot(0, [this] { poll(); });
    }
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            // No visible modal window yet, so look again in 10 ms. This repeats until one appears.
            QTimer::singleShot(10, [this] { poll(); });
            return;
        }
        // Lets a test tell a dialog that was answered from a call that returned without showing
        // one.
        opened = true;
        if (inspect)
            inspect(modal);
        // The comparison is on the full button text including the mnemonic, so "是(&Y)" matches and
        // "是" would not.
        for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
            if (!buttonText.isEmpty() && b->text() == buttonText) {
                b->click();
                // The click may end the dialog, so neither the rest of the button list nor the
                // close below may be reached after it.
                return;
            }
        // Reached with an empty buttonText or when no button matches. Closing the window lets the
        // blocked caller continue, and the test then judges the result it got.
        modal->close();
    }
};

// Turns an action into one comparable string: text, tab and shortcut if there is one, then the
// object name, which holds the command id. The open item gives "打开(&O)...\tCtrl+O (57601)", a
// separator gives "-", and an item with neither text nor shortcut gives just " (32801)".
QString describe(QAction* a)
{
    if (a->isSeparator())
        return "-";
    QString s = a->text();
    // PortableText keeps the key names the same on each platform and in each language, so the
    // expected strings can be fixed.
    if (!a->shortcut().isEmpty())
        s += "\t" + a->shortcut().toString(QKeySequence::PortableText);
    return s + " (" + a->objectName() + ")";
}

} // namespace

void FrameTests::menuBarMatchesResource()
{
    CMainFrame frame;
    // One entry per top-level menu, in order: its title, then its items in the form describe()
    // produces. Trailing separators count too, as in the second menu.
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"文件(&F)", {"打开(&O)...\tCtrl+O (57601)", "保存为(&S)\tCtrl+S (57603)", "-",
                      "打印(&P)...\tCtrl+P (57607)", "打印预览(&V) (57609)", "打印设置(&R)... (57606)", "-",
                      "数据输出 (32798)", "-", "退出(&X) (57665)", " (32801)"}},
        {"输入(&D)", {"读入原始数据(&R) (32772)", "读入网格化数据(&G) (32771)", "-"}},
        {"编辑(&E)", {"撤消(&U)\tCtrl+Z (32791)", "-", "剪切(&T)\tCtrl+X (57635)", "复制(&C)\tCtrl+C (57634)",
                      "粘贴(&P)\tCtrl+V (57637)", "-", "点位标注 (32773)", "叠加地形 (32805)"}},
        {"查看(&V)", {"工具栏(&T) (59392)", "状态栏(&S) (59393)", "-", "参数设置(&O) (32775)", "调整色标 (32809)",
                      "体绘制 (32810)"}},
        {"导入图形", {"添加Surfer GRID切片 (32807)", "添加Surfer GRID曲面 (32802)", "添加3D 图元 (32806)",
                      "载入测井数据 (32808)", "调整图元 (32803)"}},
        {"切片(&S)", {"制作切片 (32781)", "切片旋转 (32787)"}},
        {"数据处理", {"参数设置(&P) (32790)", "边缘检测(&O) (32789)", "相    干(&C) (32792)", "滤    波(L) (32797)"}},
        {"帮助(&H)", {"关于 Voxmira(&A)... (57664)", "Voxmira帮助(&F1) (57670)"}},
    };
    const QList<QAction*> menus = frame.menuBar()->actions();
    // Must come before the loop: a different count ends the test here, so menus[m] stays within
    // the list.
    QCOMPARE(menus.size(), int(expected.size()));
    for (size_t m = 0; m < expected.size(); ++m) {
        QMenu* menu = menus[m]->menu();
        // A top-level action without a submenu would give null, which the loop below dereferences.
        QVERIFY(menu);
        QCOMPARE(menus[m]->text(), expected[m].first);
        QStringList items;
        for (QAction* a : menu->actions())
            items << describe(a);
        QCOMPARE(items, expected[m].second);
    }
    // The item with the same id is the command's one action.
    QCOMPARE(frame.action(cmd::FileOpen)->objectName(), QString("57601"));
    // The item without text stays disabled even after it is given a handler, which shows that a
    // handler alone does not enable a command.
    QAction* empty = frame.action(cmd::FileEmptyItem);
    QVERIFY(empty->text().isEmpty());
    frame.setCommandHandler(cmd::FileEmptyItem, [] {});
    QVERIFY(!empty->isEnabled());
}

// Reduces the toolbar to a list of ids in which 0 marks a separator, so one comparison covers
// order, grouping and completeness.
void FrameTests::toolbarOrderAndTips()
{
    CMainFrame frame;
    QList<int> ids;
    for (QAction* a : frame.toolBar()->actions())
        ids << (a->isSeparator() ? 0 : a->objectName().toInt());
    const QList<int> expected = {57601, 57603, 57607, 0, 57635, 57634, 57637, 0, 32772, 32771, 0,
                                 32809, 32775, 32810, 32773, 32805, 0, 32781, 32787, 0,
                                 32790, 32789, 32792, 32797, 32791, 0,
                                 32807, 32802, 32806, 32808, 32803, 0, 57670};
    QCOMPARE(ids, expected);
    QCOMPARE(frame.toolBar()->iconSize(), QSize(16, 15));
    for (QAction* a : frame.toolBar()->actions()) {
        if (a->isSeparator())
            continue;
        // The object name is passed as the failure message, which tells which button lacks its
        // picture or text.
        QVERIFY2(!a->icon().pixmap(16, 15).isNull(), qPrintable(a->objectName()));
        QVERIFY2(!a->toolTip().isEmpty() && !a->statusTip().isEmpty(), qPrintable(a->objectName()));
    }
    // Texts given for the commands: status line, then tool tip.
    const std::map<int, std::pair<QString, QString>> tips = {
        {cmd::ReadGridData, {"载入三维网格化数据", "读入网格化数据"}},
        {cmd::ReadRawData, {"读入原始三维数据", "读入原始数据"}},
        {cmd::AdjustObjects, {"调整图元的位置、大小、比例等", "调整图元"}},
        {cmd::AddGridSurface, {"读入Surfer GRID网格化文件，生成三维起伏地形曲面", "增加曲面"}},
        {cmd::Add3DObject, {"添加三维物体到当前图形中", "增加3D 图元"}},
        {cmd::OverlayTerrain, {"叠加地形数据到当前地层上", "叠加地形"}},
        {cmd::PointAnnotation, {"使用点位标注", "使用点位标注"}},
        {cmd::VolumeRendering, {"用光线投射显示数据体内部（体绘制）", "体绘制"}},
    };
    for (const auto& [id, texts] : tips) {
        QCOMPARE(frame.action(id)->statusTip(), texts.first);
        // QAction falls back to its own text when no tool tip is set, so the exact strings matter:
        // the surface command reads "添加Surfer GRID曲面" in the menu but must show "增加曲面" here.
        QCOMPARE(frame.action(id)->toolTip(), texts.second);
    }
    QCOMPARE(frame.action(cmd::DataOutput)->statusTip(), QString("输出数据"));
}

// Each row names a command id, the flags that are set, and the enabled and checked values the rule
// must return. A letter that is absent means the flag is off.
void FrameTests::updateRules_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("state"); // flags set, see below
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checked");
    // Letters: d dataShown, r rawPointsShown, c controlsEnabled, s sliceMode, t sliceRotationMode,
    // u undoAvailable, i displayMode 1, v displayMode 2, e sliceSelected, p selectedSliceProcessed,
    // h coherenceShown.
    QTest::newRow("open, empty") << 57601 << "" << true << false;
    QTest::newRow("read grid, empty") << 32771 << "" << true << false;
    QTest::newRow("read raw, empty") << 32772 << "" << true << false;
    QTest::newRow("save as, empty") << 57603 << "" << false << false;
    QTest::newRow("save as, shown") << 57603 << "d" << true << false;
    QTest::newRow("copy, empty") << 57634 << "" << false << false;
    QTest::newRow("copy, shown") << 57634 << "d" << true << false;
    QTest::newRow("colour scale, shown") << 32809 << "d" << true << false;
    QTest::newRow("data output, grid") << 32798 << "d" << true << false;
    // "dr" means points are shown instead of a grid. Compared with the row above, it shows that
    // having data is not enough for this command.
    QTest::newRow("data output, points") << 32798 << "dr" << false << false;
    QTest::newRow("undo, none") << 32791 << "d" << false << false;
    QTest::newRow("undo, available") << 32791 << "du" << true << false;
    // In slice mode the volume's undo flag no longer counts. The next row is the counterpart: "p"
    // enables undo there without "u".
    QTest::newRow("undo, slice mode ignores volume") << 32791 << "dus" << false << false;
    QTest::newRow("undo, processed slice") << 32791 << "dsp" << true << false;
    QTest::newRow("annotation, no controls") << 32773 << "d" << false << false;
    // No "d" here: the rule goes by controlsEnabled, not by whether data is shown.
    QTest::newRow("annotation, controls") << 32773 << "c" << true << false;
    QTest::newRow("terrain, isosurfaces") << 32805 << "d" << false << false;
    // Display mode 1 is enough by itself, since the row sets no "d" and still expects the command
    // enabled.
    QTest::newRow("terrain, voxels") << 32805 << "i" << true << false;
    QTest::newRow("volume rendering, empty") << 32810 << "" << false << false;
    QTest::newRow("volume rendering, voxels") << 32810 << "di" << true << false;
    QTest::newRow("volume rendering, on") << 32810 << "dv" << true << true;
    QTest::newRow("volume rendering, points") << 32810 << "dr" << false << false;
    // Enabled and checked are independent: slice mode disables the command, but the check mark
    // still follows display mode 2.
    QTest::newRow("volume rendering, slice mode") << 32810 << "dvs" << false << true;
    QTest::newRow("make slices, no controls") << 32781 << "d" << false << false;
    QTest::newRow("make slices, on") << 32781 << "cs" << true << true;
    QTest::newRow("slice rotation, off") << 32787 << "c" << false << false;
    // Slice mode alone enables this command, while controlsEnabled alone, in the row above, does
    // not.
    QTest::newRow("slice rotation, slice mode") << 32787 << "s" << true << false;
    QTest::newRow("slice rotation, rotating") << 32787 << "st" << true << true;
    QTest::newRow("edges, grid") << 32789 << "d" << true << false;
    QTest::newRow("edges, points") << 32789 << "dr" << false << false;
    QTest::newRow("edges, slice mode no slice") << 32789 << "ds" << false << false;
    // In slice mode the processing commands depend on a selected slice; with "s" but no "e" the
    // row above expects them disabled.
    QTest::newRow("filter, slice selected") << 32797 << "se" << true << false;
    QTest::newRow("coherence, grid") << 32792 << "d" << true << false;
    QTest::newRow("coherence, shown") << 32792 << "dh" << false << false;
    // A selected slice does not help coherence, unlike the filter, which the same mode and
    // selection enable.
    QTest::newRow("coherence, slice mode") << 32792 << "dse" << false << false;
    QTest::newRow("processing parameters") << 32790 << "" << true << false;
    QTest::newRow("objects, empty") << 32803 << "" << true << false;
    // Data, controls and undo are all set, and cut and paste must still be disabled.
    QTest::newRow("cut never") << 57635 << "dcu" << false << false;
    QTest::newRow("paste never") << 57637 << "dcu" << false << false;
}

// Calls commandRule() directly with hand-made state. No frame exists, so handlers have no part in
// the result, unlike in commandsNeedHandlerAndRule().
void FrameTests::updateRules()
{
    QFETCH(int, id);
    QFETCH(QString, state);
    QFETCH(bool, enabled);
    QFETCH(bool, checked);
    vox::ViewState v;
    vox::app::DocFlags d;
    // "d" is tested first, so "r" without "d" still gives Nothing; "dr" gives Points and "d" alone
    // gives Grid.
    v.shown = !state.contains('d') ? vox::Shown::Nothing : state.contains('r') ? vox::Shown::Points : vox::Shown::Grid;
    v.controlsEnabled = state.contains('c');
    v.sliceMode = state.contains('s');
    v.sliceRotationMode = state.contains('t');
    d.undoAvailable = state.contains('u');
    // One field holds the mode, so "i" wins if both letters are given, and neither gives 0.
    d.displayMode = state.contains('i') ? 1 : state.contains('v') ? 2 : 0;
    d.sliceSelected = state.contains('e');
    d.selectedSliceProcessed = state.contains('p');
    d.coherenceShown = state.contains('h');
    const vox::app::CommandState s = vox::app::commandRule(id, v, d);
    QCOMPARE(s.enabled, enabled);
    QCOMPARE(s.checked, checked);
}

// An action is enabled only if it has a handler and its rule agrees. The test changes one of the
// two at a time and also checks when the rules are evaluated again.
void FrameTests::commandsNeedHandlerAndRule()
{
    CMainFrame frame;
    // Every built command has a handler and is enabled.
    for (int id : {cmd::LoadWellLog, cmd::AppAbout, cmd::Help, cmd::AppExit, cmd::ViewToolbar, cmd::ViewStatusBar,
                   cmd::FileOpen, cmd::ReadGridData, cmd::ReadRawData, cmd::DisplayParameters, cmd::FilePrint,
                   cmd::FilePrintPreview, cmd::FilePrintSetup})
        QVERIFY2(frame.action(id)->isEnabled(), qPrintable(QString::number(id)));

    int reads = 0, saves = 0;
    // Replaces the frame's handler, so no file is read. Changing the shown state inside it
    // imitates the effect of a load.
    frame.setCommandHandler(cmd::ReadGridData, [&] {
        ++reads;
        frame.view()->state().shown = vox::Shown::Grid; // a load shows data
    });
    frame.setCommandHandler(cmd::FileSaveAs, [&] { ++saves; });
    QVERIFY(frame.action(cmd::ReadGridData)->isEnabled());
    QVERIFY(!frame.action(cmd::FileSaveAs)->isEnabled()); // empty document

    // No updateCommands() follows: the save action must become enabled merely because a command
    // has run.
    frame.action(cmd::ReadGridData)->trigger();
    QCOMPARE(reads, 1);
    QVERIFY(frame.action(cmd::FileSaveAs)->isEnabled()); // rules ran after the command
    frame.runCommand(cmd::FileSaveAs);
    QCOMPARE(saves, 1);

    frame.view()->state().shown = vox::Shown::Nothing;
    // Writing to state() tells nobody, so the signal is what makes the frame run its rules after a
    // change made outside a command.
    emit frame.view()->commandStateChanged();
    QVERIFY(!frame.action(cmd::FileSaveAs)->isEnabled());
    // The count has to stay at 1, so runCommand() respects the enabled flag just as a click would.
    frame.runCommand(cmd::FileSaveAs); // a disabled command does not run
    QCOMPARE(saves, 1);

    // A null handler takes the command away again, although its rule would still allow it.
    frame.setCommandHandler(cmd::ReadGridData, nullptr);
    QVERIFY(!frame.action(cmd::ReadGridData)->isEnabled());

    // Document flags come from the provider the view is given.
    frame.setCommandHandler(cmd::OverlayTerrain, [] {});
    QVERIFY(!frame.action(cmd::OverlayTerrain)->isEnabled());
    // The provider is a function the view can ask again, so flags are produced when needed instead
    // of being stored. Display mode 1 is what the terrain rule requires.
    frame.view()->setDocFlagsProvider([] {
        vox::app::DocFlags f;
        f.displayMode = 1;
        return f;
    });
    frame.updateCommands();
    QVERIFY(frame.action(cmd::OverlayTerrain)->isEnabled());
}

// Changes the view state silently and checks that opening a menu brings its items up to date.
void FrameTests::menuOpeningRunsRules()
{
    CMainFrame frame;
    frame.setCommandHandler(cmd::MakeSlices, [] {});
    QMenu* slices = nullptr;
    for (QAction* m : frame.menuBar()->actions())
        if (m->text() == "切片(&S)")
            slices = m->menu();
    QVERIFY(slices);
    frame.view()->state().controlsEnabled = true;
    frame.view()->state().sliceMode = true;
    // Still the old value: the two assignments above emit nothing, so no rule has run since.
    QVERIFY(!frame.action(cmd::MakeSlices)->isEnabled());
    // Qt emits this signal just before a menu pops up. Emitting it by hand gives the same effect
    // without opening a popup, which would need input to close.
    emit slices->aboutToShow();
    QVERIFY(frame.action(cmd::MakeSlices)->isEnabled());
    QVERIFY(frame.action(cmd::MakeSlices)->isChecked());
}

void FrameTests::barTogglesFollowVisibility()
{
    CMainFrame frame;
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    for (int id : {cmd::ViewToolbar, cmd::ViewStatusBar}) {
        // The cast gives both branches a common type; a QToolBar pointer and a QStatusBar pointer
        // do not convert to each other.
        QWidget* bar = id == cmd::ViewToolbar ? static_cast<QWidget*>(frame.toolBar()) : frame.statusBar();
        QAction* a = frame.action(id);
        QVERIFY(a->isCheckable());
        QVERIFY(a->isChecked());
        a->trigger();
        // isHidden() reports the bar's own explicit state, whereas isVisible() would also depend
        // on the window around it.
        QVERIFY(bar->isHidden());
        QVERIFY(!a->isChecked());
        a->trigger();
        QVERIFY(!bar->isHidden());
        QVERIFY(a->isChecked());
    }
}

void FrameTests::accelerators_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("id");
    const int ctrl = int(Qt::ControlModifier);
    QTest::newRow("Ctrl+O") << int(Qt::Key_O) << ctrl << cmd::FileOpen;
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << ctrl << cmd::FileSaveAs;
    QTest::newRow("Ctrl+P") << int(Qt::Key_P) << ctrl << cmd::FilePrint;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << cmd::EditCopy;
    // A second key for the same command; the menu text shows only Ctrl+C.
    QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert) << ctrl << cmd::EditCopy;
    QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << cmd::Undo;
    QTest::newRow("F1") << int(Qt::Key_F1) << 0 << cmd::Help;
    // No menu item lists this shortcut, so the key must work without a menu entry to carry it.
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << ctrl << cmd::FileNew;
}

// Sends each key to an edit and then to the picture, and expects the command to run once each time
// wherever the focus is.
void FrameTests::accelerators()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, id);
    CMainFrame frame;
    // Copy and save need shown data, and undo needs the flag supplied below. Without them those
    // actions would be disabled and the keys would do nothing.
    frame.view()->state().shown = vox::Shown::Grid;
    frame.view()->setDocFlagsProvider([] {
        vox::app::DocFlags f;
        f.undoAvailable = true;
        return f;
    });
    // Counts runs per command id. Comparing the whole map also catches a key that triggers another
    // of the counted commands.
    std::map<int, int> runs;
    for (int c : {cmd::FileOpen, cmd::FileSaveAs, cmd::FilePrint, cmd::EditCopy, cmd::Undo, cmd::Help, cmd::FileNew})
        frame.setCommandHandler(c, [&runs, c] { ++runs[c]; });
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // Without a window manager nothing activates the window: do it here.
    QApplication::setActiveWindow(&frame);
    QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &frame; }));
    // Brings the state set above into the actions before the first key is sent.
    frame.updateCommands();

    // The key as the user presses it: to the control that has the focus,
    // once an edit of the control column, once the picture after a click in it.
    auto* edit = frame.view()->findChild<QLineEdit*>(QString::number(form::AngleX));
    QVERIFY(edit);
    // setText() leaves nothing selected, so for Ctrl+C the edit has nothing of its own to copy and
    // the command must run.
    edit->setText(QStringLiteral("37"));
    edit->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), edit, 2000);
    QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(runs, (std::map<int, int>{{id, 1}}));
    // The edit must not have acted on the key as well, for example by undoing its text on Ctrl+Z.
    QCOMPARE(edit->text(), QStringLiteral("37"));

    QWidget* picture = frame.view()->picture();
    // The click moves the focus as a user would, so it also checks that the picture accepts focus
    // by mouse.
    QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(picture), 2000);
    QTest::keyClick(picture, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The same counter continues from the edit's key press, hence 2.
    QCOMPARE(runs, (std::map<int, int>{{id, 2}}));

    // An edit with a selection copies it itself.
    if (id == cmd::EditCopy) {
        // Cleared first so that text left over from earlier cannot satisfy the check at the end.
        QApplication::clipboard()->clear();
        edit->setText(QStringLiteral("37"));
        edit->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), edit, 2000);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Still 2: with text selected the key belongs to the edit and the frame's copy command
        // must not run.
        QCOMPARE(runs, (std::map<int, int>{{id, 2}}));
        QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("37"));
    }
}

void FrameTests::helpWithoutManualShowsMessage()
{
    // The manual is nowhere to be found.
    QTemporaryDir empty;
    // The folder list is set outside any frame, so it outlasts this one and has to be reset by the
    // test.
    vox::app::SetManualFolders({empty.path()});
    // Collects messages instead of showing boxes, so the help command returns without anyone
    // pressing a button.
    vox::RecordingUi ui;
    CMainFrame frame;
    frame.runCommand(cmd::Help);
    // Reset before the checks, because a failing QCOMPARE returns at once and would leave the
    // temporary folder set for later tests.
    vox::app::SetManualFolders({});
    QCOMPARE(ui.texts(), std::vector<std::string>{"找不到帮助文件Voxmira.chm，请确认该文件是否在当前目录下！"});
    QVERIFY(!frame.helpWindow());
}

// Drawing must be suspended while the about box is open and resumed afterwards, with the shown
// data untouched.
void FrameTests::aboutSuspendsDrawing()
{
    CMainFrame frame;
    frame.view()->state().shown = vox::Shown::Grid;
    bool suspendedWhileOpen = false, isAbout = false;
    QString title, text;
    ModalPresser presser("确定");
    // runCommand() does not return until the box is closed, so everything about the open box is
    // copied out here and checked later.
    presser.inspect = [&](QWidget* dialog) {
        suspendedWhileOpen = frame.view()->state().drawingSuspended > 0;
        isAbout = qobject_cast<vox::app::AboutDialog*>(dialog) != nullptr;
        title = dialog->windowTitle();
        if (auto* label = dialog->findChild<QLabel*>("1121"))
            text = label->text();
    };
    presser.arm();
    frame.runCommand(cmd::AppAbout);
    QVERIFY(isAbout);
    QCOMPARE(title, QString("关于 Voxmira"));
    QCOMPARE(text, QString("Voxmira 2.0"));
    QVERIFY(suspendedWhileOpen);
    // Back to exactly 0, so each suspension has been matched by a release.
    QCOMPARE(frame.view()->state().drawingSuspended, 0);
    QVERIFY(frame.view()->state().dataShown());
}

void FrameTests::statusBarIdleTextAndIndicators()
{
    CMainFrame frame;
    QCOMPARE(frame.windowTitle(), QString("Voxmira"));
    QStatusBar* bar = frame.statusBar();
    QCOMPARE(bar->currentMessage(), QString("就绪"));
    bar->showMessage("载入三维网格化数据");
    bar->clearMessage();
    // A plain QStatusBar would be blank after clearMessage(); here the idle text has to come back.
    QCOMPARE(bar->currentMessage(), QString("就绪"));
    QStringList panes;
    for (int id : {str::IndicatorCaps, str::IndicatorNum, str::IndicatorScroll}) {
        // The panes are found by object name, which is the decimal string id.
        auto* label = bar->findChild<QLabel*>(QString::number(id));
        QVERIFY(label);
        panes << label->text();
    }
    QCOMPARE(panes, (QStringList{"大写", "数字", "滚动"}));
}

// Each row gives the button set, the button to press, the caption passed in, and the result and
// window title expected. An empty caption must produce the title "Voxmira".
void FrameTests::messageBoxButtons_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("title");
    using B = vox::MsgButtons;
    using R = vox::MsgResult;
    QTest::newRow("ok") << int(B::Ok) << "确定" << "" << int(R::Ok) << "Voxmira";
    QTest::newRow("yes") << int(B::YesNo) << "是(&Y)" << "查找文件？" << int(R::Yes) << "查找文件？";
    QTest::newRow("no") << int(B::YesNo) << "否(&N)" << "" << int(R::No) << "Voxmira";
    // With an empty press text the presser closes the window, and closing a yes/no box must count
    // as No.
    QTest::newRow("closed yes/no") << int(B::YesNo) << "" << "" << int(R::No) << "Voxmira";
    QTest::newRow("abort") << int(B::AbortRetryIgnore) << "中止(&A)" << "" << int(R::Abort) << "Voxmira";
    QTest::newRow("retry") << int(B::AbortRetryIgnore) << "重试(&R)" << "" << int(R::Retry) << "Voxmira";
    QTest::newRow("ignore") << int(B::AbortRetryIgnore) << "忽略(&I)" << "错误！" << int(R::Ignore) << "错误！";
}

// Runs vox::Ui::message() through a real message box and checks both what the user sees and what
// the caller gets back.
void FrameTests::messageBoxButtons()
{
    QFETCH(int, buttons);
    QFETCH(QString, press);
    QFETCH(QString, caption);
    QFETCH(int, result);
    QFETCH(QString, title);
    vox::NullProgress progress;
    // The static message() call below names no object, so this instance has to exist before it and
    // stay alive until it returns.
    vox::app::QtUi ui(progress);
    QString seenTitle, seenText;
    ModalPresser presser(press);
    presser.inspect = [&](QWidget* w) {
        seenTitle = w->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(w))
            seenText = box->text();
    };
    presser.arm();
    const vox::MsgResult r = vox::Ui::message("文件格式不对！", caption.toStdString(), vox::MsgButtons(buttons));
    // Checked first: if no dialog had opened, the title and text below would just be empty
    // strings.
    QVERIFY(presser.opened);
    QCOMPARE(int(r), result);
    QCOMPARE(seenTitle, title);
    QCOMPARE(seenText, QString("文件格式不对！"));
}

// Supplies main() with a QApplication, which widgets need. The test class lives in a .cpp file, so
// its moc output is included at the end.
QTEST_MAIN(FrameTests)
void FrameTests::qtOwnTextsAreChinese()
{
    QVERIFY(vox::app::InstallChineseTranslations());
    // The toolkit's own file dialog: no English label or button left.
    QFileDialog dialog(nullptr, QStringLiteral("打开"));
    // A native dialog would not expose its labels and buttons as Qt child widgets, and the
    // searches below would miss them.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Needed before collecting: the loops keep visible widgets only, and children of an unshown
    // dialog are not visible.
    dialog.show();
    QStringList texts;
    for (QLabel* l : dialog.findChildren<QLabel*>())
        if (l->isVisible())
            texts << l->text();
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty())
            texts << b->text();
    dialog.close();
    // Without this, an empty list would pass all the "not contained" checks below.
    QVERIFY(!texts.isEmpty());
    // The list is searched for whole strings, which is why "&Open" and "Open" are listed
    // separately.
    for (const char* english : {"Look in:", "File name:", "Files of type:", "&Open", "Open", "Cancel"})
        QVERIFY2(!texts.contains(QString::fromLatin1(english)), english);
    // The positive counterpart: a translated button must be there. On failure the message lists
    // all the texts found.
    QVERIFY2(texts.contains(QStringLiteral("取消")), qPrintable(texts.join('|')));
}

#include "test_mainframe.moc"

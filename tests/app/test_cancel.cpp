// "取消" beside the progress bar: the user stops reading a grid, or building
// its classes and surfaces; the window shows
// afterwards what a user expects (see each test).
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QWindow>
#include <QStatusBar>
#include <QtTest>
#include <cmath>
#include <functional>
#include <tuple>
#include <vector>

#include "app/dialogs/colordialogs.h"
#include "app/dialogs/colorgrid.h"
#include "app/progressreporter.h"
#include "app/view/layerpanel.h"
#include "app/view/picturewidget.h"
#include "core/base/ids.h"
#include "core/base/progress.h"
#include "core/store/zarrstore.h"
#include "tests/app/window_test.h"

using namespace vox::ids;

class CancelTests : public QObject {
    Q_OBJECT
private slots:
    void stoppedReadKeepsWhatWasShown();
    void stoppedSurfacesDropTheNewFile();
    void stoppedColourChangeKeepsThePicture();
    void onlyTheButtonTakesTheMouseWhileWorkRuns();
    void stoppedSaveKeepsTheOldFile();
    void stoppedSceneReadKeepsWhatWasShown();
    void stoppedStepOrUndoLeavesEverythingAsItWas();
    void stoppedStoreRegionKeepsTheLevelShown();
};

namespace {

// A smooth n³ grid (distance from a point off the centre) over 0..100.
QString writeSmoothGrid(const QTemporaryDir& dir, const QString& name, int n)
{
    vox::GridHeader h;
    h.nx = h.ny = h.nz = n;
    h.xMax = h.yMax = h.zMax = 100;
    std::vector<float> values;
    values.reserve(std::size_t(n) * n * n);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                values.push_back(std::sqrt(float((i - n / 3) * (i - n / 3) + (j - n / 2) * (j - n / 2) + k * k)));
    h.valueMin = 0;
    h.valueMax = std::sqrt(3.0) * n;
    return vox::test::writeGridFile(dir.filePath(name), h, values);
}

// The window with its real status-bar indicator in place of the recorded
// one (messages are still recorded), which presses "取消" on the
// first step it shows of the work named `caption`.
struct Fixture : vox::test::Window {
    struct Backend : vox::UiBackend {
        Fixture& f;
        explicit Backend(Fixture& fixture) : f(fixture) {}
        vox::MsgResult message(const std::string& t, const std::string& c, vox::MsgButtons b) override
        {
            return f.ui.message(t, c, b);
        }
        void waitCursor(bool) override {}
        vox::ProgressReporter& progress() override { return f.frame.progress(); }
    } backend{*this};
    int mode = 1; // what the graphics-control dialog chooses
    QString stopDuring;
    bool byEscape = false; // Escape pressed instead of the button
    int pressed = 0;

    Fixture()
    {
        vox::Ui::setBackend(&backend);
        onDialog<CGraphControlDlg>([this](CGraphControlDlg& d) {
            vox::test::click(&d, mode == 0 ? colordlg::Isosurface : colordlg::Voxel);
            vox::test::click(&d, colordlg::Ok);
            return d.result();
        });
        vox::app::QtProgressReporter& bar = frame.progress();
        bar.setStepObserver([this, &bar] {
            QPushButton* button = bar.cancelButton();
            if (pressed || stopDuring.isEmpty() || !button || !bar.shownText().startsWith(stopDuring))
                return;
            ++pressed;
            QVERIFY(button->isVisible());
            QCOMPARE(button->text(), QStringLiteral("取消"));
            if (byEscape) {
                // Seen at the next poll, which lets the window run 100 ms after the last.
                QCoreApplication::postEvent(&frame, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                QThread::msleep(120);
            } else {
                button->click();
            }
        });
    }
    ~Fixture()
    {
        frame.progress().setStepObserver({});
        vox::Ui::setBackend(&ui);
    }

    // What the user sees of the window and its document.
    struct Seen {
        int nx = 0;
        std::vector<float> values;
        vox::Shown shown = vox::Shown::Nothing;
        int layers = 0, meshes = 0, groups = 0;
        bool cutting = false;
        std::vector<bool> commands;
        QString title;
        bool operator==(const Seen&) const = default;
    };
    Seen seen() const
    {
        Seen s{view->document().grid.nx, view->document().grid.values, view->state().shown,
               view->layerPanel()->count(), view->document().MeshCount(), view->document().GroupCount(),
               control(form::Cut)->isEnabled(), {}, frame.windowTitle()};
        for (int id : {cmd::FileOpen, cmd::FileSaveAs, cmd::AdjustColorScale, cmd::DisplayParameters, cmd::ReadGridData})
            s.commands.push_back(frame.action(id)->isEnabled());
        return s;
    }
    // Nothing of the stopped work stays on screen.
    void expectIndicatorGone()
    {
        QVERIFY(!frame.progress().indicator());
        QVERIFY(!frame.progress().cancelButton());
        QVERIFY(!frame.statusBar()->findChild<QPushButton*>(QStringLiteral("progressCancel")));
    }
    // `run` stopped while it shows `stage` (by "取消", or by Escape) leaves
    // `state()` and the picture as they were, with no message and no indicator.
    template <class Run, class State>
    void expectStopKeeps(const char* name, const char* stage, bool escape, Run run, State state)
    {
        const auto before = state();
        QCoreApplication::processEvents();
        const QImage picture = view->picture()->grabFramebuffer();

        stopDuring = QString::fromUtf8(stage);
        byEscape = escape;
        run();
        stopDuring.clear();
        QVERIFY2(pressed == 1, name);
        QVERIFY2(state() == before, name);
        QVERIFY2(ui.messages.empty(), name);
        expectIndicatorGone();
        QCoreApplication::processEvents();
        QVERIFY2(view->picture()->grabFramebuffer() == picture, name);
    }
};

} // namespace

// Stopped while the file is read, nothing changes: the volume shown, its
// layers, the commands and the title stay, and no message appears.
void CancelTests::stoppedReadKeepsWhatWasShown()
{
    Fixture f;
    QVERIFY(f.open(writeSmoothGrid(f.dir, "small.grd", 6)));
    QCOMPARE(f.view->state().shown, vox::Shown::Grid);
    const Fixture::Seen before = f.seen();
    QVERIFY(before.layers > 0);

    f.stopDuring = QStringLiteral("读入数据...");
    f.open(writeSmoothGrid(f.dir, "large.grd", 80)); // two blocks of values and more
    QCOMPARE(f.pressed, 1);
    QVERIFY(f.seen() == before);
    QVERIFY(f.ui.messages.empty());
    f.expectIndicatorGone();
    QVERIFY(f.frame.action(cmd::AdjustColorScale)->isEnabled());
}

// Stopped while the surfaces of a new file are built, the file is dropped as
// the graphics-control dialog's Cancel drops it (the previous volume went
// when the file was read): nothing is drawn, no layers, no cutting, no
// message. The next file opens as usual.
void CancelTests::stoppedSurfacesDropTheNewFile()
{
    Fixture f;
    QVERIFY(f.open(writeSmoothGrid(f.dir, "small.grd", 6)));
    f.mode = 0;
    f.stopDuring = QStringLiteral("正在构造等值面...");
    f.open(writeSmoothGrid(f.dir, "large.grd", 80));
    QCOMPARE(f.pressed, 1);
    const Fixture::Seen after = f.seen();
    QCOMPARE(after.shown, vox::Shown::Nothing);
    QCOMPARE(after.nx, 0);
    QCOMPARE(after.layers, 0);
    QCOMPARE(after.meshes, 0);
    QVERIFY(!after.cutting);
    QVERIFY(f.ui.messages.empty());
    f.expectIndicatorGone();

    f.stopDuring.clear();
    QVERIFY(f.open(writeSmoothGrid(f.dir, "again.grd", 40)));
    QCOMPARE(f.view->state().shown, vox::Shown::Grid);
    QVERIFY(f.view->document().MeshCount() > 0);
    QCOMPARE(f.view->layerPanel()->count(), f.view->document().MeshCount());
}

// Stopped while "调整色标" rebuilds the classes (voxels) or the surfaces, the
// picture stays as it was: the old colours, classes, surfaces and layer boxes.
void CancelTests::stoppedColourChangeKeepsThePicture()
{
    for (int mode : {1, 0}) {
        Fixture f;
        f.mode = mode;
        QVERIFY(f.open(writeSmoothGrid(f.dir, "volume.grd", 64)));
        QCOMPARE(f.view->state().shown, vox::Shown::Grid);
        const Fixture::Seen before = f.seen();
        const vox::ColorScale scale = f.view->document().colorScale;
        const std::vector<vox::ClassIndex> classes = f.view->document().classes.classOfNode.ToVector();
        const std::size_t corners = mode == 0 ? f.view->document().meshes[0].CornerCount() : 0;
        f.onDialog<CColorManageDlg>([](CColorManageDlg& d) {
            // Entry 5 goes: its nodes join the class below.
            d.findChild<vox::app::ColorGridWidget*>("1133")->setFocusedCell(5, 1);
            vox::test::click(&d, colordlg::Delete);
            vox::test::click(&d, 1);
            return d.result();
        });
        f.stopDuring = QString::fromUtf8(mode == 0 ? "正在构造等值面..." : "正在计算...");
        f.frame.runCommand(cmd::AdjustColorScale);
        QCOMPARE(f.pressed, 1);
        QVERIFY(f.seen() == before);
        QVERIFY(f.view->document().colorScale.values == scale.values);
        QVERIFY(f.view->document().colorScale.colors == scale.colors);
        QVERIFY(f.view->document().classes.classOfNode.ToVector() == classes);
        if (mode == 0)
            QCOMPARE(f.view->document().meshes[0].CornerCount(), corners);
        QVERIFY(f.ui.messages.empty());
        f.expectIndicatorGone();
    }
}

// While the work polls, a real click (which reaches the window first, then
// the widget under the pointer) presses "取消"; a click on any other control
// is held back. The poll lets the window run only after 100 ms since the last.
void CancelTests::onlyTheButtonTakesTheMouseWhileWorkRuns()
{
    Fixture f;
    QVERIFY(f.open(writeSmoothGrid(f.dir, "small.grd", 6)));
    vox::app::QtProgressReporter& progress = f.frame.progress();
    QWindow* window = f.frame.windowHandle();
    const auto postClick = [&](QWidget* target) {
        const QPointF at = target->mapTo(&f.frame, target->rect().center());
        const QPointF global = target->mapToGlobal(target->rect().center());
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(window, new QMouseEvent(type, at, at, global, Qt::LeftButton,
                                                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                                Qt::NoModifier));
    };
    const auto poll = [&] {
        QThread::msleep(110);
        return progress.Cancelled();
    };
    auto* other = f.control<QPushButton>(form::MoveRight);
    QVERIFY(other && other->isEnabled());
    QSignalSpy otherClicks(other, &QPushButton::clicked);

    progress.Begin("正在计算...", 0, 10, 1);
    progress.AllowCancel();
    QPushButton* button = progress.cancelButton();
    QVERIFY(button);
    postClick(other);
    QVERIFY(!poll());
    QCOMPARE(otherClicks.count(), 0);
    postClick(button);
    QVERIFY(poll());
    progress.End();
    f.expectIndicatorGone();
    QCoreApplication::processEvents();
    QCOMPARE(otherClicks.count(), 0); // held back, not delivered later
}

// Stopped while a large volume is saved (".vti" and the scene), the old
// file stays byte for byte, nothing else is left beside it and no message
// appears.
void CancelTests::stoppedSaveKeepsTheOldFile()
{
    Fixture f;
    QVERIFY(f.open(writeSmoothGrid(f.dir, "large.grd", 300))); // several blocks of values
    for (const QString& name : {QStringLiteral("old.vti"), QStringLiteral("old.g3d")}) {
        const QString path = f.dir.filePath(name);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old file");
        old.close();
        const QStringList before = QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        f.frame.dialogs().setSaveFileChooser([path](const char*, const QString&) { return vox::app::SaveChoice{path, 0}; });
        f.pressed = 0;
        f.stopDuring = QStringLiteral("写入数据...");
        f.frame.runCommand(cmd::FileSaveAs);
        QCOMPARE(f.pressed, 1);
        QVERIFY(f.ui.messages.empty());
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the old file"));
        old.close();
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        f.expectIndicatorGone();
    }
}

// Stopped while a scene file is read, the volume shown stays.
void CancelTests::stoppedSceneReadKeepsWhatWasShown()
{
    Fixture f;
    QVERIFY(f.open(writeSmoothGrid(f.dir, "large.grd", 150)));
    const QString scene = f.dir.filePath("large.g3d");
    f.frame.dialogs().setSaveFileChooser([scene](const char*, const QString&) { return vox::app::SaveChoice{scene, 0}; });
    f.frame.runCommand(cmd::FileSaveAs);
    QVERIFY(QFile::exists(scene));
    QVERIFY(f.open(writeSmoothGrid(f.dir, "small.grd", 6)));
    const Fixture::Seen before = f.seen();
    f.stopDuring = QStringLiteral("读入数据...");
    f.open(scene);
    QCOMPARE(f.pressed, 1);
    QVERIFY(f.seen() == before);
    QVERIFY(f.ui.messages.empty());
    f.expectIndicatorGone();
}

// Stopped at any stage of a processing step (the kernel, the new classes
// and groups, the new surfaces) or of its undo, by "取消" or Escape: the
// values, the undo copy, the classes, the surfaces, the layers, the commands
// and the picture are exactly what they were, and nothing is said.
void CancelTests::stoppedStepOrUndoLeavesEverythingAsItWas()
{
    const struct {
        const char* name;
        int mode, step;
        const char* stage;
        bool undo, escape;
        int filterWindow = 7;
    } cases[] = {
        {"edge detection, kernel", 1, cmd::EdgeDetection, "计算中...", false, false},
        {"filter, kernel, Escape", 1, cmd::Filter, "计算中...", false, true},
        {"filter of 27, kernel", 1, cmd::Filter, "计算中...", false, false, 27},
        {"coherence, kernel", 1, cmd::Coherence, "计算中...", false, false},
        {"filter, classes", 1, cmd::Filter, "正在计算...", false, false},
        {"edge detection, surfaces", 0, cmd::EdgeDetection, "正在构造等值面...", false, false},
        {"coherence, groups", 0, cmd::Coherence, "正在计算...", false, false},
        {"undo, classes", 1, cmd::Filter, "正在计算...", true, false},
        {"undo, surfaces, Escape", 0, cmd::EdgeDetection, "正在构造等值面...", true, true},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.mode = c.mode;
        f.frame.document().processing.volumeFilterWindow = c.filterWindow;
        QVERIFY2(f.open(writeSmoothGrid(f.dir, "volume.grd", 48)), c.name);
        const vox::CVoxDoc& doc = f.view->document();
        if (c.undo)
            f.frame.runCommand(c.step); // the step to be undone
        const auto state = [&] {
            return std::tuple{f.seen(), doc.undo.values, doc.undo.available, doc.undo.coherenceDone,
                              doc.classes.classOfNode.ToVector(), doc.MeshCount() ? doc.meshes[0].CornerCount() : 0,
                              f.frame.action(cmd::Undo)->isEnabled(), f.frame.action(cmd::Coherence)->isEnabled()};
        };
        const auto run = [&] { f.frame.runCommand(c.undo ? int(cmd::Undo) : c.step); };
        const auto before = state();
        f.expectStopKeeps(c.name, c.stage, c.escape, run, state);

        // Not stopped, the same command changes the volume.
        run();
        QVERIFY2(doc.grid.values != std::get<0>(before).values, c.name);
    }
}

// A store shown at a coarse level: "切割" reads the box's region finer and
// "撤消" reads the overview again. Stopped while either is read or while its
// classes are built, by "取消" or Escape, the level shown stays as it was:
// its values, classes, layers, the picture and the status bar's note.
void CancelTests::stoppedStoreRegionKeepsTheLevelShown()
{
    const struct {
        const char* name;
        const char* stage;
        bool undo, escape;
    } cases[] = {
        {"region, read", "读入切割区域...", false, false},
        {"region, read, Escape", "读入切割区域...", false, true},
        {"region, classes", "正在计算...", false, false},
        {"overview, read", "读入数据...", true, false},
        {"overview, classes, Escape", "正在计算...", true, true},
    };
    for (const auto& c : cases) {
        Fixture f;
        // 80^3 nodes in chunks of 8; a budget that shows level 1 (40^3) at once.
        vox::app::OpenSettings()->setValue(QStringLiteral("memory/budget"), QStringLiteral("400K"));
        const QString store = f.dir.filePath(QStringLiteral("survey.zarr"));
        vox::GridHeader h{80, 80, 80, 0, 79, 0, 79, 0, 79, 0, 7979};
        std::vector<float> values;
        for (int k = 0; k < 80; ++k)
            for (int j = 0; j < 80; ++j)
                for (int i = 0; i < 80; ++i)
                    values.push_back(float(i + 100 * j + k % 7));
        vox::ZarrWriteOptions options;
        options.chunk = 8;
        QVERIFY(vox::WriteZarrStore(QFile::encodeName(store).toStdString(), h, values.data(), options).ok());
        f.open(store);
        const vox::CVoxDoc& doc = f.view->document();
        QVERIFY2(doc.grid.nx == 40 && f.view->state().dataShown(), c.name);
        const int bounds[6] = {form::CutX1, form::CutX2, form::CutY1, form::CutY2, form::CutZ1, form::CutZ2};
        const char* box[6] = {"4", "30", "20", "47", "0", "28"};
        const auto cut = [&] {
            for (int e = 0; e < 6; ++e)
                f.control<QLineEdit>(bounds[e])->setText(QString::fromLatin1(box[e]));
            f.click(form::Cut);
        };
        if (c.undo)
            cut(); // the region to go back from
        const auto state = [&] {
            return std::tuple{f.seen(), doc.store.level, doc.store.region, doc.classes.classOfNode.ToVector(),
                              f.frame.statusBar()->currentMessage(), f.frame.action(cmd::Undo)->isEnabled()};
        };
        const auto run = [&] { c.undo ? f.frame.runCommand(cmd::Undo) : cut(); };
        QVERIFY2(std::get<2>(state()) == c.undo, c.name);
        f.expectStopKeeps(c.name, c.stage, c.escape, run, state);

        // Not stopped, the same command changes what is shown.
        run();
        QVERIFY2(doc.store.region != c.undo && doc.grid.nx == (c.undo ? 40 : 27), c.name);
    }
}

QTEST_MAIN(CancelTests)
#include "test_cancel.moc"

// What the window keeps between runs and how it meets the desktop: recent
// files in the "文件(&F)" menu, the last folder in every file dialog, the
// window's geometry and control column, VTK image data through File Open and
// Save As, and the manual's window.
#include <QInputDialog>
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

#include "app/controllers/saving.h"
#include "app/dialogs/griddingdialog.h"
#include "app/helpwindow.h"
#include "core/demo/demodata.h"
#include "app/recentfiles.h"
#include "core/formats/vtifile.h"
#include "window_test.h"

using namespace vox;
using namespace vox::ids;

class DesktopTests : public QObject {
    Q_OBJECT
private slots:
    void recentFilesInFileMenu();
    void recentFilesSurviveRestartAndGoneFilesAreRemoved();
    void failedOpensAreNotListed();
    void unsavedWorkIsAskedAbout();
    void fileDialogsProposeLastFolder();
    void geometryAndColumnRemembered();
    void vtkImageOpenAndSaveAs();
    void vtkImageWithSeveralArraysAsksWhichOne();
    void filesOfOtherKindsAreNamedWhereTheyOpen();
    void helpWindowContentsAndSearch();
};

namespace {

GridHeader SmallHeader()
{
    GridHeader h;
    h.nx = 3, h.ny = 2, h.nz = 2;
    h.xMin = 0, h.xMax = 2, h.yMin = 0, h.yMax = 1, h.zMin = 0, h.zMax = 1;
    h.valueMin = 0, h.valueMax = 11;
    return h;
}

std::vector<float> SmallValues()
{
    std::vector<float> v(12);
    for (int i = 0; i < 12; ++i)
        v[std::size_t(i)] = float(i);
    return v;
}

// The texts of the "文件(&F)" menu, separators as "-".
QStringList fileMenuTexts(CMainFrame& frame)
{
    QStringList out;
    for (QAction* a : frame.menuBar()->actions().first()->menu()->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

void DesktopTests::recentFilesInFileMenu()
{
    test::Window w;
    w.confirmGridsAsVoxels();
    QStringList paths;
    for (int i = 0; i < 10; ++i) {
        paths << test::writeGridFile(w.dir.filePath(QStringLiteral("g%1.grd").arg(i)), SmallHeader(), SmallValues());
        w.open(paths.last());
    }
    // The first again: it moves to the front and is listed once.
    w.open(paths[2]);
    QStringList want{paths[2]};
    for (int i = 9; i >= 3; --i)
        want << paths[i];
    QCOMPARE(w.frame.dialogs().recentFiles().files(), want);

    const QStringList menu = fileMenuTexts(w.frame);
    const qsizetype exit = menu.indexOf(QStringLiteral("退出(&X)"));
    QVERIFY(exit > 0);
    QCOMPARE(menu.mid(exit + 1, 2), (QStringList{"-", "&1 " + paths[2]}));
    QCOMPARE(menu.at(exit + 9), "&8 " + paths[3]);
    QCOMPARE(menu.last(), QString()); // the empty item stays last
    QCOMPARE(menu.size(), exit + 11);

    // A file that fails to read is not listed.
    w.open(w.dir.filePath(QStringLiteral("missing.grd")));
    QCOMPARE(w.frame.dialogs().recentFiles().files().first(), paths[2]);

    // Long names are shortened in the middle, '&' doubled.
    const QString longName = "/data/" + QString(80, 'a') + "/b&c.grd";
    const QString text = app::RecentFiles::menuText(1, longName);
    QVERIFY(text.startsWith(QStringLiteral("&2 /data/aaa")));
    QVERIFY(text.endsWith(QStringLiteral("/b&&c.grd")));
    QVERIFY(text.contains(QChar(0x2026)));
    QVERIFY(text.size() < 72);
}

void DesktopTests::recentFilesSurviveRestartAndGoneFilesAreRemoved()
{
    QTemporaryDir data;
    const QString settings = data.filePath(QStringLiteral("voxmira.ini"));
    const QString a = test::writeGridFile(data.filePath("a.grd"), SmallHeader(), SmallValues());
    const QString b = test::writeGridFile(data.filePath("b.grd"), SmallHeader(), SmallValues());
    {
        test::Window first(QSize(1200, 800), settings);
        first.confirmGridsAsVoxels();
        first.open(a);
        first.open(b);
        first.frame.close();
    }
    test::Window second(QSize(1200, 800), settings);
    second.confirmGridsAsVoxels();
    QList<QAction*> recent = second.frame.recentFileActions();
    QCOMPARE(recent.size(), 3); // separator and two files
    QCOMPARE(recent[1]->text(), "&1 " + b);
    QCOMPARE(recent[2]->text(), "&2 " + a);

    // Choosing an entry opens it.
    recent[2]->trigger();
    QVERIFY(second.view->state().dataShown());
    QCOMPARE(second.frame.recentFileActions()[1]->text(), "&1 " + a);

    // A file gone meanwhile: a message, and it leaves the list; nothing else changes.
    QFile::remove(b);
    second.ui.messages.clear();
    second.frame.recentFileActions()[2]->trigger();
    QCOMPARE(test::texts(second.ui).size(), 1);
    QVERIFY(test::texts(second.ui).first().contains(b));
    QCOMPARE(second.frame.dialogs().recentFiles().files(), QStringList{a});
    QCOMPARE(second.frame.recentFileActions().size(), 2);
    QVERIFY(second.view->state().dataShown());
}

// Only files that were opened are listed, after a restart too; a listed file
// that no longer opens leaves the list with a message.
void DesktopTests::failedOpensAreNotListed()
{
    QTemporaryDir data;
    const QString settings = data.filePath(QStringLiteral("voxmira.ini"));
    const QString good = test::writeGridFile(data.filePath("good.grd"), SmallHeader(), SmallValues());
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(data.filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? f.fileName() : QString();
    };
    const QStringList bad = {
        write("empty.dat", {}),
        write("aborted.dat", "1 2 3 4\nabc def 1 2\n5 6 7 8\n"), // its bad line is answered 中止
        write("words.txt", "no numbers here\nnor here\n"),
        write("short.grd", QByteArray("DSGD") + QByteArray(20, '\1')),
        write("damaged.g3d", QByteArray(40, '\7')),
        write("notapicture.bmp", "BM not really"),
        write("damaged.vti", "<?xml version=\"1.0\"?><VTKFile type=\"ImageData\"><ImageData"),
    };
    QVERIFY(!bad.contains(QString()));
    {
        test::Window w(QSize(1200, 800), settings);
        w.confirmGridsAsVoxels();
        w.ui.answers.assign(40, MsgResult::Abort); // any question a reader asks: stop
        // A file read as points far enough for the gridding dialog was opened.
        bool gridding = false;
        w.onDialog<CDataOrganizeDlg>([&](CDataOrganizeDlg&) {
            gridding = true;
            return int(QDialog::Rejected);
        });
        QVERIFY(w.open(good));
        for (const QString& path : bad) {
            w.open(path);
            QVERIFY2(!gridding, qPrintable(path));
            QCOMPARE(w.frame.dialogs().recentFiles().files(), QStringList{good});
        }
        QCOMPARE(w.frame.recentFileActions().size(), 2);
        w.frame.close();
    }
    test::Window again(QSize(1200, 800), settings);
    again.confirmGridsAsVoxels();
    QCOMPARE(again.frame.dialogs().recentFiles().files(), QStringList{good});

    // The listed file is damaged meanwhile: the reader says why, and the list loses it.
    QFile::resize(good, 30);
    again.frame.recentFileActions()[1]->trigger();
    const QStringList said = test::texts(again.ui);
    QVERIFY2(said.size() >= 2, qPrintable(said.join('|')));
    QCOMPARE(said.last(), QStringLiteral("打开文件“%1”失败，已将它从最近打开的文件中删除。").arg(good));
    QVERIFY(again.frame.dialogs().recentFiles().files().isEmpty());
    QVERIFY(again.frame.recentFileActions().isEmpty());
}

// Closing the window, "新建" and "打开" over a changed scene ask first;
// "保存" goes through "保存为", and only a scene file counts as saved.
void DesktopTests::unsavedWorkIsAskedAbout()
{
    test::Window w;
    const QString demo = w.dir.filePath("demo");
    QCOMPARE(WriteDemoData(QFile::encodeName(demo).toStdString()), 0);
    w.confirmGridsAsVoxels();
    QVERIFY(w.open(demo + "/demo.grd"));
    const QString question = QStringLiteral("是否保存对当前场景的修改？");
    const auto asked = [&] {
        const QStringList t = test::texts(w.ui);
        w.ui.messages.clear();
        return t.count(question);
    };
    // Opened and only turned: nothing to ask.
    QVERIFY(!w.frame.sceneChanged());
    w.view->state().angleY += 30;
    w.view->state().viewDistance += 1;
    QVERIFY(!w.frame.sceneChanged());

    // Each kind of work makes the scene one to ask about.
    const std::vector<std::pair<const char*, std::function<void()>>> work = {
        {"filter", [&] { w.frame.runCommand(cmd::Filter); }},
        {"undo", [&] { w.frame.runCommand(cmd::Undo); }},
        {"cut", [&] {
             const int ids[6] = {form::CutX1, form::CutX2, form::CutY1, form::CutY2, form::CutZ1, form::CutZ2};
             const char* bounds[6] = {"0", "300", "-390", "-100", "0", "200"};
             for (int e = 0; e < 6; ++e)
                 w.control<QLineEdit>(ids[e])->setText(QString::fromLatin1(bounds[e]));
             w.frame.runCommand(form::Cut);
         }},
        {"surface", [&] {
             w.chosen = demo + "/surface.grd";
             w.frame.runCommand(cmd::AddGridSurface);
         }},
        {"annotation", [&] { w.frame.document().annotations.postOn = !w.frame.document().annotations.postOn; }},
    };
    for (const auto& [name, change] : work) {
        change();
        QVERIFY2(w.frame.sceneChanged(), name);
        // "取消": the window stays, nothing else happens.
        w.ui.answers = {MsgResult::Cancel};
        QVERIFY2(!w.frame.close(), name);
        QCOMPARE(asked(), 1);
        QVERIFY(w.frame.isVisible());
        // "不保存" before "打开": the open-file dialog comes; "取消" before it: not.
        const int before = int(w.filters.size());
        w.chosen.clear();
        w.ui.answers = {MsgResult::Cancel};
        w.frame.runCommand(cmd::FileOpen);
        QCOMPARE(int(w.filters.size()), before);
        w.ui.answers = {MsgResult::Discard};
        w.frame.runCommand(cmd::FileOpen);
        QCOMPARE(int(w.filters.size()), before + 1);
        QCOMPARE(asked(), 2);
        QVERIFY2(w.frame.sceneChanged(), name); // nothing was opened
    }

    // "保存" with a picture chosen keeps the question; a scene file ends it.
    int saves = 0;
    QString saveAs = w.dir.filePath("picture.bmp");
    int saveFilter = 0;
    w.frame.dialogs().setSaveFileChooser([&](const char*, const QString&) {
        ++saves;
        return app::SaveChoice{saveAs, saveFilter};
    });
    w.ui.answers = {MsgResult::Save};
    QVERIFY(!w.frame.close());
    QCOMPARE(saves, 1);
    QVERIFY(QFile::exists(saveAs));
    QVERIFY(w.frame.sceneChanged());
    // A mesh type chosen by its filter, the name without an extension: the
    // meshes are written, the scene is still to be saved.
    saveFilter = int(app::SceneSaver::kSaveExtensions.size());
    saveAs = w.dir.filePath("meshes");
    w.ui.answers = {MsgResult::Save};
    QVERIFY(!w.frame.close());
    QCOMPARE(saves, 2);
    QVERIFY(QFile::exists(saveAs + '.' +
                          QString::fromStdString(app::SceneSaver::kSaveExtensionsMeshes[std::size_t(saveFilter)])));
    QVERIFY(w.frame.sceneChanged());
    QCOMPARE(asked(), 2); // at the picture and at the meshes
    saveFilter = 0;
    saveAs = w.dir.filePath("work"); // the first filter: a scene file
    w.ui.answers = {MsgResult::Save};
    w.frame.runCommand(cmd::FileNew);
    QCOMPARE(saves, 3);
    QVERIFY(QFile::exists(w.dir.filePath("work.g3d")));
    QVERIFY(!w.frame.sceneChanged());
    QCOMPARE(asked(), 1);

    // The saved scene opened again is unchanged; so is a new scene.
    QCOMPARE(w.open(w.dir.filePath("work.g3d")), 1);
    QVERIFY(!w.frame.sceneChanged());
    w.frame.runCommand(cmd::Filter);
    w.ui.answers = {MsgResult::Discard};
    QVERIFY(w.frame.close());
    QCOMPARE(asked(), 1);
}

void DesktopTests::fileDialogsProposeLastFolder()
{
    test::Window w;
    w.confirmGridsAsVoxels();
    // Nothing known yet: the proposals are as the commands make them.
    w.chosen = QString();
    w.frame.runCommand(cmd::FileOpen);
    QCOMPARE(w.proposals.last(), QString());

    QTemporaryDir other;
    w.chosen = test::writeGridFile(other.filePath("x.grd"), SmallHeader(), SmallValues());
    w.frame.runCommand(cmd::FileOpen);
    QVERIFY(w.view->state().dataShown());
    w.chosen = QString();
    w.frame.runCommand(cmd::FileOpen);
    QCOMPARE(w.proposals.last(), other.path() + "/");
    // A name without a folder is proposed in the last folder; one with a folder keeps it.
    QCOMPARE(w.frame.dialogs().recentFiles().proposal("gridded.grd"), other.filePath("gridded.grd"));
    QCOMPARE(w.frame.dialogs().recentFiles().proposal("/tmp/y.grd"), QString("/tmp/y.grd"));

    // A file saved elsewhere makes its folder the last one.
    QTemporaryDir saved;
    QString saveProposal;
    w.frame.dialogs().setSaveFileChooser([&](const char*, const QString& proposed) {
        saveProposal = proposed;
        return app::SaveChoice{saved.filePath("v.vti"), 4};
    });
    w.frame.runCommand(cmd::FileSaveAs);
    QCOMPARE(saveProposal, other.path() + "/");
    w.frame.runCommand(cmd::ReadGridData);
    QCOMPARE(w.proposals.last(), saved.path() + "/");
}

void DesktopTests::geometryAndColumnRemembered()
{
    QTemporaryDir data;
    const QString settings = data.filePath(QStringLiteral("voxmira.ini"));
    int columnWidth = 0;
    QRect geometry;
    {
        test::Window first(QSize(1100, 760), settings);
        auto* splitter = first.view->findChild<QSplitter*>(QStringLiteral("formSplitter"));
        QVERIFY(splitter);
        const QList<int> sizes = splitter->sizes();
        const int wider = sizes[1] + 60;
        splitter->setSizes({sizes[0] + sizes[1] - wider, wider});
        columnWidth = first.view->controlColumn()->width();
        QVERIFY(columnWidth >= wider - 1);
        first.frame.statusBar()->hide();
        geometry = first.frame.geometry();
        first.frame.close();
    }
    test::Window second(QSize(1400, 900), settings);
    QVERIFY(second.frame.restoreWindowSettings());
    QTRY_COMPARE(second.frame.size(), geometry.size());
    QTRY_COMPARE(second.view->controlColumn()->width(), columnWidth);
    QVERIFY(second.frame.statusBar()->isHidden());
    QVERIFY(!second.frame.action(cmd::ViewStatusBar)->isChecked());

    // A first run remembers nothing.
    test::Window fresh;
    QVERIFY(!fresh.frame.restoreWindowSettings());
}

void DesktopTests::vtkImageOpenAndSaveAs()
{
    test::Window w;
    w.confirmGridsAsVoxels();
    QVERIFY(w.filters.isEmpty());
    w.chosen = QString();
    w.frame.runCommand(cmd::FileOpen);
    QVERIFY(w.filters.last().contains(QStringLiteral("VTK图像数据(*.vti)|*.vti|")));

    std::vector<float> values = SmallValues();
    values[4] = kBlankValue;
    const std::string vti = QFile::encodeName(w.dir.filePath("in.vti")).toStdString();
    QCOMPARE(WriteVtiFile(vti, SmallHeader(), values.data()), int(VtiOk));
    w.open(QString::fromStdString(vti));
    QVERIFY(w.view->state().dataShown());
    QCOMPARE(w.frame.document().grid.Header(), SmallHeader());
    QCOMPARE(w.frame.document().grid.values, values);
    QCOMPARE(w.frame.dialogs().recentFiles().files().first(), QString::fromStdString(vti));

    // Save As: the VTK filter chosen and no extension typed: ".vti" is added.
    QString filter;
    w.frame.dialogs().setSaveFileChooser([&](const char* f, const QString&) {
        filter = QString::fromUtf8(f);
        return app::SaveChoice{w.dir.filePath("out"), 4};
    });
    w.frame.runCommand(cmd::FileSaveAs);
    QVERIFY(filter.contains(QStringLiteral("|VTK图像数据(*.vti)|*.vti|")));
    VolumeData back;
    QCOMPARE(ReadVtiData(QFile::encodeName(w.dir.filePath("out.vti")).toStdString(), {}, back).code, int(VtiOk));
    QCOMPARE(back.header, SmallHeader());
    QCOMPARE(back.values, values);

    // A damaged file is refused with its reason and the volume stays.
    QFile bad(w.dir.filePath("bad.vti"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("<VTKFile type=\"PolyData\"></VTKFile>");
    bad.close();
    w.ui.messages.clear();
    w.open(bad.fileName());
    QCOMPARE(test::texts(w.ui).size(), 1);
    QVERIFY(test::texts(w.ui).first().contains(QStringLiteral("PolyData")));
    QVERIFY(w.view->state().dataShown());
    QCOMPARE(w.frame.document().grid.values, values);
}

// A VTK image with several point arrays: File Open lists them (the Scalars
// one proposed), reads the one chosen, and a cancelled choice changes nothing.
void DesktopTests::vtkImageWithSeveralArraysAsksWhichOne()
{
    test::Window w;
    w.confirmGridsAsVoxels();
    QFile file(w.dir.filePath("arrays.vti"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?>\n<VTKFile type=\"ImageData\" version=\"1.0\">\n"
               "<ImageData WholeExtent=\"0 1 0 1 0 1\" Origin=\"0 0 0\" Spacing=\"1 1 1\">\n"
               "<Piece Extent=\"0 1 0 1 0 1\"><PointData Scalars=\"b\">\n"
               "<DataArray Name=\"a\" type=\"Float32\" format=\"ascii\">1 2 3 4 5 6 7 8</DataArray>\n"
               "<DataArray Name=\"b\" type=\"Float32\" format=\"ascii\">10 20 30 40 50 60 70 80</DataArray>\n"
               "</PointData></Piece></ImageData></VTKFile>\n");
    file.close();
    QStringList offered;
    QString proposed;
    QString answer = QStringLiteral("a");
    bool accept = true;
    w.frame.dialogs().onDialog<QInputDialog>([&](QInputDialog& d) {
        offered = d.comboBoxItems();
        proposed = d.textValue();
        d.setTextValue(answer);
        return accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    w.open(file.fileName());
    QCOMPARE(offered, (QStringList{"a", "b"}));
    QCOMPARE(proposed, QStringLiteral("b"));
    QVERIFY(w.view->state().dataShown());
    QCOMPARE(w.frame.document().grid.values, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));

    accept = false;
    answer = QStringLiteral("b");
    w.open(file.fileName());
    QCOMPARE(w.frame.document().grid.values, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    QVERIFY(test::texts(w.ui).isEmpty());
}

// File Open tells a file by its content: a Surfer grid named like a volume
// is named with the menu that opens it, bytes of no known kind are refused
// without being shown, and the volume shown stays in both cases.
void DesktopTests::filesOfOtherKindsAreNamedWhereTheyOpen()
{
    test::Window w;
    w.confirmGridsAsVoxels();
    std::vector<float> values = SmallValues();
    const std::string vti = QFile::encodeName(w.dir.filePath("in.vti")).toStdString();
    QCOMPARE(WriteVtiFile(vti, SmallHeader(), values.data()), int(VtiOk));
    w.open(QString::fromStdString(vti));
    QVERIFY(w.view->state().dataShown());

    QByteArray surfer("DSRB");
    surfer.append(QByteArray(200, '\x01'));
    QByteArray binary("\x7f\x01\x02\xff\xfe\x00\x10GeoStuff");
    binary.append(QByteArray(300, '\0'));
    const struct {
        const char* name;
        QByteArray bytes;
        QString says;
    } cases[] = {
        {"surface.grd", surfer, QStringLiteral("导入图形")},
        {"survey.dat", binary, QStringLiteral("无法识别")},
        {"world.wrl", QByteArray("#VRML V2.0 utf8\n"), QStringLiteral("不能读入")},
    };
    for (const auto& c : cases) {
        QFile f(w.dir.filePath(c.name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        w.ui.messages.clear();
        w.open(f.fileName());
        const QStringList said = test::texts(w.ui);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(QStringLiteral("文件格式不对！")) && said.first().contains(c.says),
                 qPrintable(said.first()));
        QVERIFY2(!said.first().contains(QChar(0xfffd)) && !said.first().contains(QStringLiteral("?")),
                 qPrintable(said.first()));
        QVERIFY(w.view->state().dataShown());
        QCOMPARE(w.frame.document().grid.values, values);
        QVERIFY(!w.frame.dialogs().recentFiles().files().contains(f.fileName()));
    }

    // The point-file command takes text tables only: the same binary file and
    // the Surfer grid are refused before a line of them is read.
    for (const char* name : {"survey.dat", "surface.grd"}) {
        w.ui.messages.clear();
        w.chosen = w.dir.filePath(name);
        w.frame.runCommand(cmd::ReadRawData);
        const QStringList said = test::texts(w.ui);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(QStringLiteral("文件格式不对！")) && !said.first().contains(QChar(0xfffd)),
                 qPrintable(said.first()));
        QVERIFY(w.view->state().dataShown());
        QCOMPARE(w.frame.document().grid.values, values);
    }
}

void DesktopTests::helpWindowContentsAndSearch()
{
    test::Window w;
    app::SetManualFolders({QStringLiteral(VOX_MANUAL_DIR)});
    w.frame.runCommand(cmd::Help);
    app::SetManualFolders({});
    app::HelpWindow* help = w.frame.helpWindow();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QVERIFY(w.ui.messages.empty());
    QCOMPARE(help->windowTitle(), QStringLiteral("Voxmira帮助"));
    QVERIFY(help->browser()->toPlainText().contains(QStringLiteral("Voxmira 使用手册")));

    // The contents list the chapters, with the batch tool's commands under theirs.
    QTreeWidget* contents = help->contents();
    QTreeWidgetItem* top = contents->topLevelItem(0);
    QVERIFY(top);
    QStringList chapters;
    for (int i = 0; i < top->childCount(); ++i)
        chapters << top->child(i)->text(0);
    QVERIFY(chapters.contains(QStringLiteral("鼠标和键盘")));
    QVERIFY(chapters.contains(QStringLiteral("文件格式")));
    const qsizetype cli = chapters.indexOf(QStringLiteral("批处理工具 voxmira-cli"));
    QVERIFY(cli >= 0);
    QStringList commands;
    for (int i = 0; i < top->child(int(cli))->childCount(); ++i)
        commands << top->child(int(cli))->child(i)->text(0);
    for (const char* c : {"demo", "info", "classes", "render", "isosurface", "grid", "slice", "points", "process",
                          "cut", "surfer", "welllog", "post", "scene", "scene-info", "vrml", "export", "import"})
        QVERIFY2(commands.contains(QString::fromLatin1(c)), c);

    // Search: the sections holding every word, the first one shown.
    QVERIFY(help->search(QStringLiteral("NaN")) >= 2);
    QCOMPARE(help->search(QStringLiteral("ValueRange nan")), 1);
    QCOMPARE(help->results()->item(0)->text(), QStringLiteral("VTK 图像数据"));
    QVERIFY(help->browser()->textCursor().hasSelection());
    QCOMPARE(help->search(QStringLiteral("没有这个词xyz")), 0);
    QCOMPARE(help->results()->count(), 1);

    // F1 again shows the same window.
    w.frame.runCommand(cmd::Help);
    QCOMPARE(w.frame.helpWindow(), help);
}

QTEST_MAIN(DesktopTests)
#include "test_desktop.moc"

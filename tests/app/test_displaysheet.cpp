// "参数设置(&O)" and "点位标注" in the window: the sheet's pages and
// controls, OK with a refused field, Apply then Cancel, the colour buttons
// and the picture they change; the annotation command's file step, dialog,
// OK, reuse of the file and "删除".
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>
#include <QtTest>

#include "app/dialogs/colordialogs.h"
#include "app/dialogs/displaysheet.h"
#include "app/dialogs/memorypage.h"
#include "app/settings.h"
#include "core/store/budget.h"
#include "app/dialogs/postmarkdialog.h"
#include "app/view/picturewidget.h"
#include "core/base/ids.h"
#include "tests/app/window_test.h"

using namespace vox::ids;

// Plays the user in real dialogs and checks what the document holds afterwards. A test builds a
// Fixture, hands it a function that is given the dialog in place of the user, and runs the menu
// command; the function edits controls by id, clicks a button and returns the dialog's result. The
// function must be registered before the command runs, because the dialog opens inside the
// command. Checks made while a dialog is open sit in small lambdas called on the spot, since the
// QtTest macros leave the enclosing function with a plain return and the dialog function has to
// return an int.
class DisplaySheetTests : public QObject {
    Q_OBJECT
private slots:
    void pagesHoldEveryControl();
    void okWritesAndRedraws();
    void refusedFieldKeepsTheSheetOpen();
    void applyThenCancelKeepsWhatWasApplied();
    void annotationCommand();
    void memoryBudgetHoldsForTheNextOpen();
};

namespace {

// Each test makes its own window, so shown data and edited settings in the document start afresh
// for it.
struct Fixture : vox::test::Window {
    Fixture() { confirmGridsAsVoxels(); }
    // Opens a small grid through the window and tells whether the view shows it, so callers wrap
    // the call in QVERIFY and stop there if it failed. The x range 0..100, y range -40..0 and z
    // range 0..50 come back in the texts that annotationCommand compares.
    bool load()
    {
        vox::GridHeader h;
        h.nx = 6, h.ny = 4, h.nz = 5;
        h.xMin = 0, h.xMax = 100, h.yMin = -40, h.yMax = 0, h.zMin = 0, h.zMax = 50;
        h.valueMin = 0, h.valueMax = 5;
        std::vector<float> values(std::size_t(h.nx * h.ny * h.nz));
        // 6 × 4 × 5 gives 120 values; n % 6 repeats 0..5, which agrees with valueMin and valueMax
        // above.
        for (std::size_t n = 0; n < values.size(); ++n)
            values[n] = float(n % 6);
        open(vox::test::writeGridFile(dir.filePath("g.grd"), h, values));
        return view->state().dataShown();
    }
    // Runs "参数设置(&O)" with `runner` in place of the user.
    void sheet(std::function<int(CShowParaSetSheet&)> runner)
    {
        // Registered ahead of runCommand, which opens the sheet and returns once the runner is
        // done; the tests read the document straight after it.
        onDialog<CShowParaSetSheet>(std::move(runner));
        frame.runCommand(cmd::DisplayParameters);
    }
    // Grabs a new image at every call, so a caller that waits for a redraw has to call it again
    // and not keep the first result.
    QImage picture() { return view->picture()->grabFramebuffer(); }
};

// A missing control is recorded as a failure but ends this helper alone; the calling test goes on
// to its next line.
void setText(const QWidget* dialog, int id, const QString& text)
{
    auto* edit = vox::test::control<QLineEdit>(dialog, id);
    QVERIFY2(edit, qPrintable(QString::number(id)));
    edit->setText(text);
}

// Index 0 is the general page, 1 to 3 are the X, Y and Z pages and 4 is the memory page;
// QTabWidget gives null for an index outside these.
QWidget* page(CShowParaSetSheet& s, int index) { return s.tabs()->widget(index); }

} // namespace

// Looks at the sheet with no grid loaded and then rejects it, so the texts and numbers compared
// here are the defaults.
void DisplaySheetTests::pagesHoldEveryControl()
{
    Fixture f;
    QVERIFY(f.frame.action(cmd::DisplayParameters)->isEnabled()); // always, even with nothing shown
    bool ran = false;
    f.sheet([&](CShowParaSetSheet& s) {
        ran = true;
        // The first failed check leaves this inner lambda, skips the remaining checks and still
        // reaches the return that closes the sheet.
        [&] {
            QCOMPARE(s.windowTitle(), QStringLiteral("参数设置"));
            QCOMPARE(s.tabs()->count(), 5);
            const char* tabs[5] = {"常规设置", "X轴设置", "Y轴设置", "Z轴设置", "内存设置"};
            for (int i = 0; i < 5; ++i)
                QCOMPARE(s.tabs()->tabText(i), QString::fromUtf8(tabs[i]));
            QWidget* general = page(s, 0);
            for (int id : {sheet::TitleX, sheet::TitleY, sheet::TitleZ, sheet::FontScale, sheet::ScaleX, sheet::ScaleY,
                           sheet::ScaleZ})
                QVERIFY2(vox::test::control<QLineEdit>(general, id), qPrintable(QString::number(id)));
            QCOMPARE(vox::test::control<QLineEdit>(general, sheet::FontScale)->text(), QStringLiteral("0.3"));
            const std::pair<int, const char*> checks[] = {
                {sheet::ShowPointer, "显示方向指针"}, {sheet::ShowFrame, "显示矩形框"},
                {sheet::ShowLegend, "显示色标值"}, {sheet::Transparent, "透明色"}};
            for (const auto& [id, text] : checks)
                QCOMPARE(vox::test::control<QCheckBox>(general, id)->text(), QString::fromUtf8(text));
            auto* slider = vox::test::control<QSlider>(general, sheet::Transparency);
            // The slider runs against the stored transparency: okWritesAndRedraws sets 400 and
            // reads back 0.2, which is (500 - 400) / 500. The 250 expected here is the middle,
            // 0.5.
            QCOMPARE(slider->maximum(), 500);
            QCOMPARE(slider->value(), 250);
            for (int id : {sheet::FontSwatch, sheet::BackSwatch, sheet::FontChoose, sheet::BackChoose})
                QVERIFY(vox::test::control(general, id));
            QVERIFY(vox::test::control(general, CoordinateSystemBitmap));
            // Axis a lives on tab a + 1. The edge boxes, TickCount and ShowFirst use the same ids
            // on all three axis pages, so the lookup must start from the page and not from the
            // sheet, while the range, step and decimals ids differ per axis. The four edge ids
            // must stay consecutive for Edge1 + e to work.
            for (int a = 0; a < 3; ++a) {
                QWidget* p = page(s, a + 1);
                for (int e = 0; e < 4; ++e)
                    QCOMPARE(vox::test::control<QCheckBox>(p, sheet::Edge1 + e)->text(),
                             QString::fromUtf8(vox::kSheetEdgeTexts[a][e]));
                for (int id : {sheet::AxisMin[a], sheet::AxisMax[a], sheet::AxisStep[a], sheet::Decimals[a]})
                    QVERIFY2(vox::test::control<QLineEdit>(p, id)->isVisibleTo(p), qPrintable(QString::number(id)));
                // The tick count field exists but is hidden. isVisibleTo asks whether it would
                // show if the page did; plain isVisible would be false for any control on a tab
                // that is not in front.
                QVERIFY(!vox::test::control<QLineEdit>(p, sheet::TickCount)->isVisibleTo(p));
                QCOMPARE(vox::test::control<QCheckBox>(p, sheet::ShowFirst)->text(), QStringLiteral("显示首刻度值"));
            }
        }();
        return int(QDialog::Rejected);
    });
    // Without this the test would pass with no check made if the command opened no sheet.
    QVERIFY(ran);
}

// Changes fields on two pages and confirms once, then follows the values into the document and on
// to the screen.
void DisplaySheetTests::okWritesAndRedraws()
{
    Fixture f;
    QVERIFY(f.load());
    // Taken before the sheet opens, as the reference for the redraw check at the end.
    const QImage before = f.picture();
    f.sheet([&](CShowParaSetSheet& s) {
        // Takes the place of the colour dialog and must be set before the button is clicked. A
        // filled optional stands for a chosen colour.
        s.setColorChooser([](vox::Rgb) { return std::optional<vox::Rgb>(vox::Rgb{0, 0, 128}); });
        QWidget* general = page(s, 0);
        vox::test::click(general, sheet::BackChoose);
        setText(general, sheet::ScaleY, "2");
        vox::test::control<QSlider>(general, sheet::Transparency)->setValue(400);
        // Brings the X page forward before its fields are edited. The Z page stays unopened, which
        // the rangeSetByUser check on axes[2] depends on.
        s.tabs()->setCurrentIndex(1);
        setText(page(s, 1), sheet::AxisMin[0], "20");
        setText(page(s, 1), sheet::AxisMax[0], "80");
        // More decimals than the document keeps: 15 is typed and 10 is stored, without a message,
        // as the empty message list at the end confirms.
        setText(page(s, 1), sheet::Decimals[0], "15");
        vox::test::click(&s, sheet::Ok);
        return s.result();
    });
    const vox::DisplaySettings& d = f.frame.document().display;
    QCOMPARE(d.backgroundColor, (vox::Rgb{0, 0, 128}));
    QCOMPARE(d.scaleY, 2.0f);
    QCOMPARE(d.transparency, 0.2f);
    QCOMPARE(d.axes[0].axisMin, 20.0);
    QCOMPARE(d.axes[0].decimals, 10);
    QVERIFY(d.axes[0].rangeSetByUser);
    QVERIFY(!d.axes[2].rangeSetByUser); // the Z page was never opened
    // The redraw may come only after events have been processed, so the macro runs the event loop
    // and grabs again until the picture differs or its time is up.
    QTRY_VERIFY(f.picture() != before);
    // A pixel next to the corner, where nothing but the background is expected, must have exactly
    // the chosen colour.
    QCOMPARE(f.picture().pixelColor(2, 2), QColor(0, 0, 128));
    QVERIFY(f.ui.messages.empty());
}

// Walks one open sheet through two refusals and a final OK, showing that a refusal writes nothing
// and that corrected fields are then taken together.
void DisplaySheetTests::refusedFieldKeepsTheSheetOpen()
{
    Fixture f;
    f.sheet([&](CShowParaSetSheet& s) {
        QWidget* general = page(s, 0);
        // Both fields get 0, yet one message is expected: the font scale must be at least 1e-06,
        // while 0 is accepted for the x stretch.
        setText(general, sheet::FontScale, "0");
        setText(general, sheet::ScaleX, "0");
        vox::test::click(&s, sheet::Ok);
        [&] {
            // A dialog that has not been finished has the result 0, the same number as Rejected.
            QCOMPARE(s.result(), int(QDialog::Rejected)); // still open
            QCOMPARE(vox::test::texts(f.ui), QStringList{QStringLiteral("请输入一个在 1e-06 和 9999 之间的数字。")});
            // ScaleX held an acceptable 0 at this click, but the document still has 1, so one
            // refused field holds back the others as well.
            QCOMPARE(f.frame.document().display.scaleX, 1.0f); // nothing written
        }();
        setText(general, sheet::FontScale, "0.5");
        // A refused field on another page brings that page forward.
        s.tabs()->setCurrentIndex(3);
        setText(page(s, 3), sheet::Decimals[2], "2.5");
        // Goes back to the first tab so that a change to tab 3 can come only from the refusal.
        s.tabs()->setCurrentIndex(0);
        vox::test::click(&s, sheet::Ok);
        [&] {
            QCOMPARE(s.result(), int(QDialog::Rejected));
            QCOMPARE(s.tabs()->currentIndex(), 3);
            // Messages pile up in the recording and the font scale message is still first, hence
            // last().
            QCOMPARE(vox::test::texts(f.ui).last(), QStringLiteral("请输入一个整数。"));
        }();
        setText(page(s, 3), sheet::Decimals[2], "3");
        setText(page(s, 3), sheet::AxisMax[2], "10"); // a range of its own, with nothing loaded
        vox::test::click(&s, sheet::Ok);
        return s.result();
    });
    QCOMPARE(f.frame.document().display.fontScale, 0.5f);
    QCOMPARE(f.frame.document().display.scaleX, 0.0f); // 0 is a valid stretch
    QCOMPARE(f.frame.document().display.axes[2].decimals, 3);
}

// Apply writes while the sheet stays open, and Cancel drops just what was typed after it.
void DisplaySheetTests::applyThenCancelKeepsWhatWasApplied()
{
    Fixture f;
    QVERIFY(f.load());
    f.sheet([&](CShowParaSetSheet& s) {
        setText(page(s, 0), sheet::TitleX, QStringLiteral("东"));
        vox::test::click(&s, sheet::Apply);
        // Checked before the sheet closes, so it is Apply that wrote the title. The document holds
        // it as UTF-8 bytes, which is why it is compared with a std::string.
        [&] { QCOMPARE(f.frame.document().display.axes[0].title, std::string("东")); }();
        setText(page(s, 0), sheet::TitleY, QStringLiteral("高程"));
        vox::test::click(&s, sheet::Cancel);
        return s.result();
    });
    QCOMPARE(f.frame.document().display.axes[0].title, std::string("东"));
    // The title typed after Apply is gone and the default "Y" is still there.
    QCOMPARE(f.frame.document().display.axes[1].title, std::string("Y"));
}

// Runs the command three times on one document: the first run sets the annotations, the second is
// closed, the third deletes them. Later runs rely on what the first one stored.
void DisplaySheetTests::annotationCommand()
{
    Fixture f;
    QVERIFY(!f.frame.action(cmd::PointAnnotation)->isEnabled()); // no scene yet
    QVERIFY(f.load());
    QVERIFY(f.frame.action(cmd::PointAnnotation)->isEnabled());
    QFile post(f.dir.filePath("marks.dat"));
    QVERIFY(post.open(QIODevice::WriteOnly));
    post.write("' marks\nx,y,z,name\n10,-5,10,A\n50,-20,25,B\n90,-35,40,C\n");
    // Closed here so that the bytes are on disk before the command reads the file.
    post.close();
    // The answer the file chooser will give; it has to be set before the command runs.
    f.chosen = post.fileName();

    QStringList seen;
    f.onDialog<CPostMarkDlg>([&](CPostMarkDlg& d) {
        auto* x = vox::test::control<QComboBox>(&d, postdlg::ColumnX);
        for (int i = 0; i < x->count(); ++i)
            seen << x->itemText(i);
        seen << vox::test::control<QLabel>(&d, postdlg::Ranges)->text() << d.windowTitle();
        auto* text = vox::test::control<QComboBox>(&d, postdlg::ColumnText);
        // Entry 0 is "None", so the file's four columns are entries 1 to 4 and 4 is "name", the
        // source of the labels A, B and C.
        text->setCurrentIndex(4);
        // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the signal
        // is sent by hand.
        emit text->activated(4);
        vox::test::control<QLineEdit>(&d, postdlg::Interval)->setText("2");
        vox::test::click(&d, postdlg::Ok);
        return d.result();
    });
    f.frame.runCommand(cmd::PointAnnotation);
    QCOMPARE(f.filters, QStringList{QStringLiteral("Post文件(*.dat)|*.dat|Post文件(*.txt)|*.txt|ALL Files(*.*)|*.*||")});
    QCOMPARE(seen.mid(0, 5), (QStringList{"None", "x", "y", "z", "name"}));
    // The first three lines are the ranges of the loaded grid; the Post lines are the extent of
    // the file's points, x from 10, 50, 90 and z from 10, 25, 40. The text has no Post line for y.
    QCOMPARE(seen[5], QStringLiteral("x范围:0.000 to 100.000\ny范围:-40.000 to 0.000\nz范围:0.000 to 50.000\n"
                                     "Post x 10.000--90.000\nPost z 10.000--40.000"));
    QCOMPARE(seen[6], QStringLiteral("标注->当前打开标注文件：") + post.fileName());
    // A reference into the document, so the checks after the second and third runs see the state
    // of that moment.
    const vox::AnnotationSet& a = f.frame.document().annotations;
    // All three points are counted although the interval is 2.
    QCOMPARE(a.postCount, 3);
    QVERIFY(a.postOn);
    QCOMPARE(a.postInterval, 2);
    QCOMPARE(a.postLabels, (std::vector<std::string>{"A", "B", "C"}));

    // The next time the stored file is used without asking; "关闭" changes nothing.
    f.onDialog<CPostMarkDlg>([](CPostMarkDlg& d) {
        vox::test::control<QLineEdit>(&d, postdlg::Interval)->setText("1");
        vox::test::click(&d, postdlg::Close);
        return d.result();
    });
    f.frame.runCommand(cmd::PointAnnotation);
    // Still one entry, so the second run asked for no file. The interval stays 2 because the typed
    // 1 was left behind by closing.
    QCOMPARE(f.filters.size(), 1);
    QCOMPARE(a.postInterval, 2);

    // "删除" asks, then clears the annotations.
    f.onDialog<CPostMarkDlg>([](CPostMarkDlg& d) {
        vox::test::click(&d, postdlg::Delete);
        return d.result();
    });
    // Queued before the command, because the question comes up while the delete button's click is
    // being handled.
    f.ui.answers = {vox::MsgResult::Yes};
    f.frame.runCommand(cmd::PointAnnotation);
    QCOMPARE(vox::test::texts(f.ui).last(), QStringLiteral("是否从视图中删除当前点位数据？"));
    QCOMPARE(a.postCount, 0);
    QVERIFY(a.postPath.empty());
}

// "内存设置": the default shown (half of the available memory), amounts
// outside 64 MB .. the machine's memory refused with the sheet kept open,
// and what "确定" sets holds for the next open: a grid file larger than the
// budget is first offered as a store, one within it is read at once.
void DisplaySheetTests::memoryBudgetHoldsForTheNextOpen()
{
    Fixture f;
    vox::GridHeader h;
    // One z layer more than 64 MiB: 256 × 256 × 256 floats fill 64 MiB exactly and the extra layer
    // adds 0.25 MiB. That puts the file just above the smallest budget the sheet accepts.
    h.nx = 256, h.ny = 256, h.nz = 257; // 64.25 MiB of values
    h.xMax = h.yMax = h.zMax = 100;
    h.valueMax = 1;
    const QString grid = vox::test::writeGridFile(f.dir.filePath("large.grd"), h, std::vector<float>(std::size_t(256 * 256 * 257)));
    QVERIFY(!grid.isEmpty());
    // The file itself is read and dropped in the graphics-control dialog: only the offer matters here.
    f.onDialog<CGraphControlDlg>([](CGraphControlDlg&) { return int(QDialog::Rejected); });
    // Opens the grid and returns the text of the budget offer, or an empty string if none was
    // made. The offer is answered with No; other messages are filtered out.
    const auto offered = [&] {
        f.ui.messages.clear();
        f.ui.answers = {vox::MsgResult::No};
        f.open(grid);
        QStringList texts;
        for (const auto& m : f.ui.messages)
            texts << QString::fromStdString(m.text);
        return texts.filter(QStringLiteral("该文件大于内存预算")).join(QLatin1Char('|'));
    };
    // Sets the budget through the sheet and returns the wrong amounts that were not properly
    // refused, so an empty list means success. Unit 0 is MB and 1 is GB.
    const auto setBudget = [&](const QString& amount, int unit, bool useDefault) {
        QStringList refused;
        f.sheet([&](CShowParaSetSheet& s) {
            s.tabs()->setCurrentIndex(4);
            auto* edit = s.memoryPage()->findChild<QLineEdit*>(QStringLiteral("memoryAmount"));
            auto* units = s.memoryPage()->findChild<QComboBox*>(QStringLiteral("memoryUnit"));
            auto* fallback = s.memoryPage()->findChild<QCheckBox*>(QStringLiteral("memoryDefault"));
            fallback->setChecked(useDefault);
            if (!useDefault) {
                // Refused first, each keeping the sheet open on its field.
                const std::pair<const char*, int> wrong[] = {{"abc", 0}, {"", 0}, {"63", 0}, {"0.05", 1}, {"100000", 1}};
                // Two texts that are no number, 63 MB just under the limit, 0.05 GB which is 51.2
                // MB, and 100000 GB as more than the machine has.
                for (const auto& [text, u] : wrong) {
                    // Cleared for each amount, so that a size of 1 below means this click gave
                    // exactly one message.
                    f.ui.messages.clear();
                    edit->setText(QString::fromLatin1(text));
                    units->setCurrentIndex(u);
                    vox::test::click(&s, sheet::Ok);
                    if (s.result() != QDialog::Accepted && f.ui.messages.size() == 1 &&
                        QString::fromStdString(f.ui.messages[0].text).startsWith(QStringLiteral("内存预算应在 64 MB 和 ")))
                        continue;
                    refused << QString::fromLatin1(text);
                }
                edit->setText(amount);
                units->setCurrentIndex(unit);
            }
            vox::test::click(&s, sheet::Ok);
            return s.result();
        });
        return refused;
    };
    // Opens the settings at each call and so reads what is stored now; a missing key gives an
    // empty string.
    const auto setting = [] { return vox::app::OpenSettings()->value(QStringLiteral("memory/budget")).toString(); };

    // Nothing set: the default, shown in the disabled field.
    vox::app::OpenSettings()->remove(QStringLiteral("memory/budget"));
    f.sheet([&](CShowParaSetSheet& s) {
        auto* fallback = s.memoryPage()->findChild<QCheckBox*>(QStringLiteral("memoryDefault"));
        auto* edit = s.memoryPage()->findChild<QLineEdit*>(QStringLiteral("memoryAmount"));
        auto* units = s.memoryPage()->findChild<QComboBox*>(QStringLiteral("memoryUnit"));
        [&] {
            QVERIFY(fallback->isChecked());
            QVERIFY(fallback->text().startsWith(QStringLiteral("使用默认值：可用内存的一半（")));
            QVERIFY(!edit->isEnabled());
            // Brings the shown amount to MB whichever unit the list has picked, for example 1.5 GB
            // to 1536.
            const double shown = edit->text().toDouble() * (units->currentText() == QStringLiteral("GB") ? 1024 : 1);
            // The shift by 20 turns bytes into MB. An amount in GB rounded to two decimals can be
            // off by 0.005 × 1024 = 5.12 MB, which the tolerance of 6 allows.
            QVERIFY2(std::abs(shown - double(vox::DefaultMemoryBudget() >> 20)) <= 6, qPrintable(edit->text()));
        }();
        return int(QDialog::Rejected);
    });

    // 64 MB is the lower limit itself and must be accepted, right after 63 was refused in the same
    // sheet.
    QCOMPARE(setBudget(QStringLiteral("64"), 0, false), QStringList());
    QCOMPARE(setting(), QStringLiteral("64M"));
    QVERIFY2(offered().contains(QStringLiteral("该文件大于内存预算（64 MB）")), qPrintable(offered()));

    QCOMPARE(setBudget(QStringLiteral("1.5"), 1, false), QStringList());
    // Stored in whole megabytes whatever the unit: 1.5 × 1024 = 1536.
    QCOMPARE(setting(), QStringLiteral("1536M"));
    QCOMPARE(offered(), QString()); // within the budget: read at once

    QCOMPARE(setBudget(QString(), 0, true), QStringList());
    // Going back to the default removes the key and stores no number; a missing key is what the
    // sheet showed as the default above.
    QVERIFY(!vox::app::OpenSettings()->contains(QStringLiteral("memory/budget")));
}

// Supplies main with a QApplication and runs the private slots in the order they are declared. The
// moc file has to be included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(DisplaySheetTests)
#include "test_displaysheet.moc"

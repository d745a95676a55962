// Post files and "点位标注": counting (header, comments, messages), reading
// (labels, decimals, damaged lines, files that grew), the file step and the
// dialog model.
#include <gtest/gtest.h>

#include <fstream>

#include "core/service/shown.h"
#include "core/base/ids.h"
#include "core/base/recording.h"
#include "core/base/textcodec.h"
#include "core/dialogs/postmark.h"
#include "core/formats/postfile.h"
#include "core/model/voxdoc.h"
#include "tests/support/tempdir.h"

using namespace vox;

namespace {

struct Counted {
    AnnotationSet set;
    int result = 0;
};

Counted Count(const std::string& path, int x = 1, int y = 2, int z = 3, int text = 4)
{
    Counted c;
    c.set.postColX = x, c.set.postColY = y, c.set.postColZ = z, c.set.postColText = text;
    c.result = CountPostFile(path, c.set);
    return c;
}

} // namespace

TEST(PostFile, HeaderCommentsAndLineCounts)
{
    struct Case {
        const char* text;
        bool header;
        int columns, lines;
        std::vector<std::string> names;
        float firstX;
    };
    const Case cases[] = {
        // A header above numbers.
        {"x y z name\n1 2 3 A\n4 5 6 B\n", true, 4, 2, {"x", "y", "z", "name"}, 1},
        // Labels that are not numbers do not make the first point a header.
        {"10 20 30 ZK1\n40 50 60 ZK2\n", false, 4, 2, {"Colomn A", "Colomn B", "Colomn C", "Colomn D"}, 10},
        // Comments before the header: the header line is dropped, not the file's first line.
        {"# made by hand\n' second note\n\nx,y,z,label\n7,8,9,P\n", true, 4, 1, {"x", "y", "z", "label"}, 7},
        // Blank lines, one-character lines and "//" comments between data lines count nowhere.
        {"1 2 3 A\n\n5\n// note\n  \n4 5 6 B\r\n", false, 4, 2, {"Colomn A", "Colomn B", "Colomn C", "Colomn D"}, 1},
        // A lone line of words is a header with nothing under it.
        {"east north depth\n", true, 3, 0, {"east", "north", "depth"}, 0},
        // All separators: , | tab # ; (a slash is no separator).
        {"1;2#3|4\t5,6\n", false, 6, 1, {"Colomn A", "Colomn B", "Colomn C", "Colomn D", "Colomn E", "Colomn F"}, 1},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingUi ui;
        Counted got = Count(dir.write("p.dat", c.text), 1, 0, 3, 0);
        ASSERT_EQ(got.result, 0);
        EXPECT_EQ(got.set.postHasHeader, c.header);
        EXPECT_EQ(got.set.postColumns, c.columns);
        EXPECT_EQ(got.set.postLines, c.lines);
        EXPECT_EQ(PostColumnNames(got.set), c.names);
        EXPECT_EQ(LoadPostData(got.set), c.lines);
        if (c.lines > 0) {
            EXPECT_EQ(got.set.postX[0], c.firstX);
        }
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST(PostFile, RefusedFilesLeaveTheSetAlone)
{
    test::TempDir dir;
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {dir.write("empty.dat", "' only a note\n# and another\n\n"), "文件内容为空！"},
        {dir.write("one.dat", "12.5\n13.5\n"), "标注数据缺失:数据少于2列！"},
        {dir.file("missing.dat"), "打开文件出错！"},
    };
    for (const auto& c : cases) {
        RecordingUi ui;
        AnnotationSet set;
        set.postPath = "before.dat";
        set.postLines = 7;
        EXPECT_EQ(CountPostFile(c.path, set), -1);
        EXPECT_EQ(ui.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(set.postPath, "before.dat");
        EXPECT_EQ(set.postLines, 7);
    }
}

TEST(PostFile, LabelsStayWithTheirPoints)
{
    test::TempDir dir;
    // GBK 矿体 (bytes of code page 936), a line without its label, numeric labels.
    const std::string text = "x y z name\n1 1 1 " + EncodeGbk("矿体") + "\n2 2 2\n3 3 3 12.345\n4 4 4 1e-5\n5 5 5 -7\n";
    RecordingUi ui;
    Counted c = Count(dir.write("gbk.dat", text));
    ASSERT_EQ(c.result, 0);
    c.set.postDecimals = 1;
    ASSERT_EQ(LoadPostData(c.set), 5);
    EXPECT_EQ(c.set.postLabels, (std::vector<std::string>{"矿体", "", "12.3", "1e-5", "-7"}));
    EXPECT_EQ(c.set.postX, (std::vector<float>{1, 2, 3, 4, 5}));
    c.set.postDecimals = 0;
    LoadPostData(c.set);
    EXPECT_EQ(c.set.Label(2), "12.");

    // The same names in UTF-8.
    Counted u = Count(dir.write("utf8.dat", "1,2,3,钻孔ZK1\n4,5,6,断层F1\n"));
    ASSERT_EQ(LoadPostData(u.set), 2);
    EXPECT_EQ(u.set.postLabels, (std::vector<std::string>{"钻孔ZK1", "断层F1"}));
}

TEST(PostFile, DamagedLineStopsTheReadWithItsNumber)
{
    test::TempDir dir;
    RecordingUi ui;
    Counted c = Count(dir.write("bad.dat", "1 2 3\n2 3 4\n3 4 5\n4 5 6\nx5 6 7\n6 7 8\n"), 1, 2, 3, 0);
    ASSERT_EQ(c.result, 0);
    EXPECT_EQ(LoadPostData(c.set), -1);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"读文件出错，遇到异常的文件标志!出错行数:4.\nx5 6 7"});
    EXPECT_EQ(c.set.postCount, 0);
    EXPECT_TRUE(c.set.postX.empty());

    // A chosen coordinate missing on a line is as damaged as a letter.
    RecordingUi ui2;
    Counted s = Count(dir.write("short.dat", "1 2 3\n4 5\n"), 1, 2, 3, 0);
    EXPECT_EQ(LoadPostData(s.set), -1);
    EXPECT_EQ(ui2.texts(), std::vector<std::string>{"读文件出错，遇到异常的文件标志!出错行数:1.\n4 5"});
}

TEST(PostFile, ReadStopsAtTheCountedLines)
{
    test::TempDir dir;
    RecordingUi ui;
    const std::string path = dir.write("grow.dat", "1 2 3\n4 5 6\n");
    Counted c = Count(path, 1, 2, 3, 0);
    ASSERT_EQ(c.set.postLines, 2);
    std::ofstream(path, std::ios::app) << "7 8 9\n10 11 12\n";
    EXPECT_EQ(LoadPostData(c.set), 2);
    EXPECT_EQ(c.set.postX.size(), 2u);
}

TEST(PostFile, ACountBeyondTheFileReservesOnlyWhatTheFileHolds)
{
    // A count kept from elsewhere (a stored set, a file that shrank) must not
    // decide the allocation: the file holds two lines, the set claims 2^31 - 1.
    test::TempDir dir;
    RecordingUi ui;
    Counted c = Count(dir.write("small.dat", "1 2 3 A\n4 5 6 B\n"));
    c.set.postLines = 2147483647;
    EXPECT_EQ(LoadPostData(c.set), 2);
    EXPECT_LE(c.set.postX.capacity(), 3u); // the text's lines at most
    EXPECT_EQ(c.set.postLabels, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(ui.messages.empty());
}

TEST(PostFile, PlainDecimals)
{
    for (const char* yes : {"12.345", "-0.5", "+3", ".25", "7."})
        EXPECT_TRUE(IsPlainDecimal(yes)) << yes;
    for (const char* no : {"1e-5", "1-2", "1.2.3", ".", "", "ZK1", "-"})
        EXPECT_FALSE(IsPlainDecimal(no)) << no;
}

TEST(PostFileStep, StoredPathFoundMissingOrEmpty)
{
    test::TempDir dir;
    const std::string chosen = dir.write("new.dat", "a b c d e\n1 2 3 4 5\n");
    int asked = 0;
    auto chooser = [&] {
        ++asked;
        return chosen;
    };

    {   // A stored file that exists is counted again (it has changed), without asking.
        RecordingUi ui;
        AnnotationSet set;
        set.postPath = dir.write("old.dat", "1 2\n");
        set.postColumns = 2;
        dir.write("old.dat", "1 2 3\n4 5 6\n7 8 9\n");
        EXPECT_TRUE(PostFileStep(set, chooser));
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(set.postColumns, 3);
        EXPECT_EQ(set.postLines, 3);
    }
    {   // A stored file that is gone: No ends; Yes asks for another.
        RecordingUi ui;
        ui.answers = {MsgResult::No, MsgResult::Yes};
        AnnotationSet set;
        set.postPath = dir.file("gone.dat");
        EXPECT_FALSE(PostFileStep(set, chooser));
        EXPECT_EQ(asked, 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "找不到粘贴文件\n\n" + dir.file("gone.dat") + "\n\n是否要继续?");
        EXPECT_EQ(ui.messages[0].caption, "查找文件？");
        EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNo);
        EXPECT_TRUE(PostFileStep(set, chooser));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(set.postPath, chosen);
        EXPECT_EQ(set.postColumns, 5);
        EXPECT_EQ(set.postLines, 1);
    }
    {   // No stored path: the file dialog; Cancel ends.
        RecordingUi ui;
        AnnotationSet set;
        EXPECT_FALSE(PostFileStep(set, [] { return std::string(); }));
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST(PostMarkModel, OpenReadsRangesAndOkConfirms)
{
    test::TempDir dir;
    RecordingUi ui;
    AnnotationSet document;
    AnnotationSet working;
    ASSERT_EQ(CountPostFile(dir.write("p.dat", "x,y,z,name\n10,-5,20,A\n30,-15,40,B\n"), working), 0);
    GridHeader box;
    box.xMin = 0, box.xMax = 100, box.yMin = -50, box.yMax = 0, box.zMin = 0, box.zMax = 60;
    PostMarkModel m(working, document, box);
    EXPECT_EQ(m.ColumnEntries(), (std::vector<std::string>{"None", "x", "y", "z", "name"}));
    EXPECT_EQ(m.Open(), 2);
    EXPECT_EQ(m.rangesText, "x范围:0.000 to 100.000\ny范围:-50.000 to 0.000\nz范围:0.000 to 60.000\n"
                            "Post x 10.000--30.000\nPost z 20.000--40.000");
    EXPECT_EQ(m.caption, "标注->当前打开标注文件：" + dir.file("p.dat"));
    m.OnColumnChanged(PostMarkModel::Y, 2);
    EXPECT_NE(m.rangesText.find("\nPost y -15.000---5.000\n"), std::string::npos);
    m.OnColumnChanged(PostMarkModel::Text, 4);

    // Field checks, as the dialog's OK makes them.
    std::string message;
    EXPECT_FALSE(m.SetField(ids::postdlg::SymbolScale, "0", &message));
    EXPECT_EQ(message, "请输入一个在 1e-06 和 99999 之间的数字。");
    EXPECT_FALSE(m.SetField(ids::postdlg::Interval, "1.5", &message));
    EXPECT_EQ(message, "请输入一个整数。");
    EXPECT_FALSE(m.SetField(ids::postdlg::Decimals, "11", &message));
    EXPECT_TRUE(m.SetField(ids::postdlg::Interval, "3", &message));

    m.SetSymbolColor({1, 2, 3});
    EXPECT_EQ(document.postSymbolColor, (Rgb{1, 2, 3})); // at once, even if the dialog is closed
    EXPECT_EQ(m.OnOK(), 2);
    EXPECT_TRUE(m.set.postOn);
    EXPECT_EQ(m.set.postInterval, 3);
    EXPECT_EQ(m.set.postLabels, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(document.postCount, 0); // the copy is the caller's to store
}

TEST(PostMarkModel, FewColumnsNoPointsAndDelete)
{
    test::TempDir dir;
    RecordingUi ui;
    AnnotationSet document;
    AnnotationSet working;
    // Two columns: z has nothing to choose.
    ASSERT_EQ(CountPostFile(dir.write("two.dat", "1 2\n3 4\n"), working), 0);
    PostMarkModel two(working, document, GridHeader{});
    two.Open();
    EXPECT_EQ(two.Choice(PostMarkModel::Z), 0);
    EXPECT_EQ(two.ColumnEntries(), (std::vector<std::string>{"None", "Colomn A", "Colomn B"}));

    // A header without points: OK resets the annotations.
    AnnotationSet empty;
    ASSERT_EQ(CountPostFile(dir.write("head.dat", "x y z\n"), empty), 0);
    PostMarkModel none(empty, document, GridHeader{});
    none.Open();
    EXPECT_EQ(none.OnOK(), 0);
    EXPECT_TRUE(none.set.postPath.empty());
    EXPECT_FALSE(none.set.postOn);

    // "删除": No keeps, Yes resets the document's annotations.
    document.postPath = "kept.dat";
    document.postCount = 4;
    ui.answers = {MsgResult::No, MsgResult::Yes};
    EXPECT_FALSE(two.OnDelete());
    EXPECT_EQ(document.postPath, "kept.dat");
    EXPECT_TRUE(two.OnDelete());
    EXPECT_EQ(ui.messages.back().text, "是否从视图中删除当前点位数据？");
    EXPECT_EQ(ui.messages.back().caption, "警告！");
    EXPECT_TRUE(document.postPath.empty());
    EXPECT_EQ(document.postCount, 0);
}

TEST(PostAnnotations, ClearVolumeResetsThem)
{
    CVoxDoc doc;
    doc.annotations.postPath = "a.dat";
    doc.annotations.postCount = 1;
    doc.annotations.postX = {1};
    doc.display.fontScale = 2;
    doc.ClearVolume();
    EXPECT_TRUE(doc.annotations.postPath.empty());
    EXPECT_EQ(doc.annotations.postCount, 0);
    EXPECT_EQ(doc.annotations.postColZ, 3);
    EXPECT_EQ(doc.display.fontScale, 2.0f);
}

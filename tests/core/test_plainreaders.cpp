// Readers that return plain data: a refused file comes back as a result
// with the program's message and nothing is shown; the adapters the window
// and the batch tool use show exactly that message. And the registry's open
// tells every kind of file by its content.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "core/service/shown.h"
#include "core/base/recording.h"
#include "core/formats/colorfile.h"
#include "core/formats/gridfile.h"
#include "core/formats/pointfile.h"
#include "core/formats/pointtable.h"
#include "core/formats/postfile.h"
#include "core/formats/slicefile.h"
#include "core/scene/scenefile.h"
#include "core/scene/vrml.h"
#include "core/formats/registry.h"
#include "core/formats/vtifile.h"
#include "core/model/annotations.h"
#include "core/service/open.h"
#include "tests/support/tempdir.h"

namespace vox {
namespace {

// Builds a grid file in memory: 4 magic bytes, three 4-byte counts, 64 bytes of ranges, then the
// values, 80 + 4 * values bytes in all. The number of values is passed apart from the counts so
// that a case can make them disagree: 2 x 2 x 2 nodes with 8 values give 112 bytes, with 7 they
// give 108.
std::string GridBytes(const char* magic, int nx, int ny, int nz, std::size_t values)
{
    std::string b(magic, 4);
    for (int c : {nx, ny, nz})
        b.append(reinterpret_cast<const char*>(&c), 4);
    // Four minimum and maximum pairs, each 0 to 1, in the order the GridHeader further down is
    // filled in.
    const double d[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    b.append(reinterpret_cast<const char*>(d), sizeof d);
    // Four zero bytes read as the float 0, so every node holds a value inside the 0 to 1 range.
    b.append(values * 4, '\0');
    return b;
}

// A plain call's refusal: a result with the program's message (`says` in it)
// and nothing shown; then its adapter, run by `show`, shows exactly that message.
template <class Show>
void ExpectRefusedThenShown(RecordingUi& ui, const Result& r, const char* says, Show show)
{
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.cancelled());
    EXPECT_NE(r.message.find(says), std::string::npos) << r.message;
    // The streamed text is evaluated only when the check fails, that is when there is a message;
    // front() is not called on an empty list.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
    show();
    // Has to be an ASSERT, because the next line indexes the first message.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, r.message);
}

TEST(PlainReaders, RefusalsComeBackAsResultsAndAdaptersShowThem)
{
    test::TempDir dir;
    RecordingUi ui;
    using Plain = std::function<Result(const std::string&)>;
    using Shown = std::function<int(const std::string&)>;
    // The readers take different outputs, so each lambda makes its own, drops it and passes on
    // just the result. That gives the table below one signature for the plain calls and one for
    // the adapters.
    const Plain grid = [](const std::string& p) { VolumeData d; return ReadGridData(p, {}, d); };
    const Shown gridShown = [](const std::string& p) { CVoxDoc doc; return ReadGridFile(doc, p, false); };
    const Plain vti = [](const std::string& p) { VolumeData d; return ReadVtiData(p, {}, d); };
    const Shown vtiShown = [](const std::string& p) { CVoxDoc doc; return ReadVtiFile(doc, p); };
    const Plain points = [](const std::string& p) { PointFileInfo i; return PrescanPointData(p, PrescanSource::FileOpen, i); };
    const Shown pointsShown = [](const std::string& p) { PointFileInfo i; return PrescanPointFile(p, PrescanSource::FileOpen, i); };
    const Plain post = [](const std::string& p) { AnnotationSet s; return CountPostData(p, s); };
    const Shown postShown = [](const std::string& p) { AnnotationSet s; return CountPostFile(p, s); };
    const Plain colors = [](const std::string& p) { ColorScale s; int n = 0; return ReadColorData(p, s, n); };
    const Shown colorsShown = [](const std::string& p) { ColorScale s; return ReadColorFile(p, s); };
    // The Post file's points, after a count that takes the file.
    const auto counted = [](const std::string& p) {
        AnnotationSet s;
        EXPECT_TRUE(CountPostData(p, s));
        // The count runs first and fills the set; the two columns are then chosen by hand, since
        // the point read that follows works from this same set.
        s.postColX = 1, s.postColY = 2;
        return s;
    };
    const Plain postPoints = [&](const std::string& p) { AnnotationSet s = counted(p); return ReadPostPoints(s); };
    const Shown postPointsShown = [&](const std::string& p) { AnnotationSet s = counted(p); return LoadPostData(s); };
    const Plain pointRead = [](const std::string& p) {
        PointFileInfo i;
        EXPECT_TRUE(PrescanPointData(p, PrescanSource::Menu, i));
        PointSet points;
        PointReadResult r;
        return ReadPointData(points, i, {}, r); // nobody to ask: the bad line stops it
    };
    const Shown pointReadShown = [](const std::string& p) {
        PointFileInfo i;
        EXPECT_EQ(PrescanPointFile(p, PrescanSource::Menu, i), 0);
        PointSet points;
        PointReadResult r;
        return ReadPointFile(points, i, {}, r); // asked through Ui, answered Abort
    };
    // Each row aims at one cause. "grid magic" has the right size and counts, "grid short" has 7
    // values where 2 x 2 x 2 needs 8, and "grid counts" has the 4 values that 1 x 2 x 2 asks for,
    // so the single node on x is what gets refused. In both bad line cases the expected number is
    // 1, although the line is third in one file and second in the other: one good row of numbers
    // stands before it in each.
    const struct {
        const char* name;
        std::string bytes; // "" with missing: no file at all
        bool missing;
        Plain plain;
        Shown shown;
        const char* says;
    } cases[] = {
        {"grid missing", "", true, grid, gridShown, "打开文件出错！"},
        {"grid magic", GridBytes("ABCD", 2, 2, 2, 8), false, grid, gridShown, "文件格式不对！"},
        {"grid short", GridBytes("DSGD", 2, 2, 2, 7), false, grid, gridShown, "文件格式不对！"},
        {"grid counts", GridBytes("DSGD", 1, 2, 2, 4), false, grid, gridShown, "文件格式不对！"},
        {"vti poly data", "<VTKFile type=\"PolyData\"></VTKFile>", false, vti, vtiShown, "PolyData"},
        {"points empty", "' only a comment\n", false, points, pointsShown, "文件内容为空！"},
        {"points columns", "1 2\n3 4\n", false, points, pointsShown, "数据格式不正确:数据少于4列！"},
        {"post empty", "\n\n", false, post, postShown, "文件内容为空！"},
        {"post columns", "12.5\n", false, post, postShown, "标注数据缺失:数据少于2列！"},
        {"post point", "x y\n1 2\nabc 3\n", false, postPoints, postPointsShown, "出错行数:1.\nabc 3"},
        {"point line", "1 2 3 4\nabc 1 2 3\n", false, pointRead, pointReadShown, "出错行数:1.\nabc 1 2 3"},
        {"colour line", "ColorMap 1 1\noops\n", false, colors, colorsShown, "读文件出错！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the file name and has no extension, so the path gives no hint
        // of the format. For a missing file the path is made but nothing is written there.
        const std::string path = c.missing ? dir.file("missing") : dir.write(c.name, c.bytes);
        // One recorder serves all the cases, and the adapter of the case before has left its
        // message in it; without this the check that the plain call shows nothing would fail.
        ui.messages.clear();
        // The plain call is an argument, so it has finished before the helper looks at the
        // messages; the adapter runs later, when the helper calls the lambda.
        ExpectRefusedThenShown(ui, c.plain(path), c.says, [&] { EXPECT_NE(c.shown(path), 0); });
    }
}

// The writers too: a failure is a result with the program's message, nothing
// shown; the adapters show exactly that message (under its caption).
TEST(PlainReaders, WriterFailuresComeBackAsResultsAndAdaptersShowThem)
{
    test::TempDir dir;
    RecordingUi ui;
    CVoxDoc doc;
    doc.grid.SetHeader(GridHeader{2, 2, 2, 0, 1, 0, 1, 0, 1, 0, 1});
    // Eight values for the 2 x 2 x 2 header above, so the grid is complete and the writers have
    // real data to work on.
    doc.grid.values.assign(8, 0.5f);
    doc.display.displayMode = 1; // voxels: a VRML world to write
    ViewState view;
    VolumeSlice foreign; // of no grid: refused
    ColorScale scale;
    using Plain = std::function<Result(const std::string&)>;
    using Shown = std::function<long long(const std::string&)>;
    // The adapters report failure in different ways, and the check below wants a negative number.
    // WriteVrml and WriteSceneFile return codes of their own, so their lambdas turn a failure into
    // -1; the others pass their return value straight on.
    const struct {
        const char* name;
        Plain plain;
        Shown shown;
        const char* says;
        const char* caption;
    } cases[] = {
        {"clr", [&](const std::string& p) { return WriteClrData(p, scale); },
         [&](const std::string& p) { return WriteClrFile(p, scale); }, "创建文件失败！", ""},
        {"lvl", [&](const std::string& p) { return WriteLvlData(p, scale); },
         [&](const std::string& p) { return WriteLvlFile(p, scale); }, "创建文件失败！", ""},
        {"slice grid", [&](const std::string& p) { return WriteSliceGridData(p, foreign, doc.grid); },
         [&](const std::string& p) { return WriteSliceGrid(p, foreign, doc.grid); }, "写入文件失败！", ""},
        {"slice table", [&](const std::string& p) { return WriteSliceTableData(p, foreign, doc.grid); },
         [&](const std::string& p) { return WriteSliceTable(p, foreign, doc.grid); }, "写入文件出错！", ""},
        {"point table", [&](const std::string& p) { long long n = 0; return WritePointTableData(p, doc.grid, n); },
         [&](const std::string& p) { return WritePointTable(p, doc.grid); }, "无法建立文件", kPointTableCaption},
        {"vrml", [&](const std::string& p) { bool written = true; return WriteVrmlData(p, doc, view, written); },
         [&](const std::string& p) { return WriteVrml(p, doc, view) == VrmlFailed ? -1 : 0; }, "创建文件失败!", ""},
        {"scene", [&](const std::string& p) { return WriteSceneData(p, doc, view); },
         [&](const std::string& p) { return WriteSceneFile(p, doc, view) == SceneOk ? 0 : -1; }, "创建文件失败!", ""},
    };
    // The folders in between are not created, so the output file cannot be created either.
    const std::string path = dir.file("no/such/folder/out");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        ExpectRefusedThenShown(ui, c.plain(path), c.says, [&] { EXPECT_LT(c.shown(path), 0); });
        // Repeated although the helper asserts the same: a failed ASSERT there returns from the
        // helper alone, and the next line would then index an empty list.
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].caption, c.caption);
    }
}

// Progress and cancel belong to the call: two reads on two threads report
// to their own indicators, and stopping one leaves the other alone.
TEST(PlainReaders, TwoReadsOnTwoThreadsKeepTheirOwnProgress)
{
    test::TempDir dir;
    RecordingUi ui;
    struct Counting : ProgressReporter {
        // A stopAfter below zero means the read is not stopped. With 3, Cancelled() is false after
        // two steps and true from the third on.
        int begun = 0, steps = 0, ended = 0, stopAfter = -1;
        void Begin(const std::string&, int, int, int) override { ++begun; }
        int Step() override { return ++steps; }
        void End() override { ++ended; }
        bool Cancelled() override { return stopAfter >= 0 && steps >= stopAfter; }
    };
    // 100 x 100 x 50 nodes make 500000 values, enough for many progress steps: the full read is
    // expected to report 500, one per 1000 nodes on average. The other file has two nodes on each
    // axis, hence its 8 values.
    const std::string a = dir.write("a.grd", GridBytes("DSGD", 100, 100, 50, 500000));
    const std::string b = dir.write("b.vti", std::string("<?xml version=\"1.0\"?><VTKFile type=\"ImageData\">"
                                                         "<ImageData WholeExtent=\"0 1 0 1 0 1\" Origin=\"0 0 0\" "
                                                         "Spacing=\"1 1 1\"><Piece Extent=\"0 1 0 1 0 1\"><PointData>"
                                                         "<DataArray Name=\"v\" type=\"Float32\" format=\"ascii\">"
                                                         "1 2 3 4 5 6 7 8</DataArray></PointData></Piece></ImageData>"
                                                         "</VTKFile>"));
    for (int round = 0; round < 2; ++round) {
        Counting pa, pb;
        // The first round lets both reads finish, which gives the step count of a whole read; the
        // second stops the grid read after three steps while the other one runs to its end.
        pa.stopAfter = round == 1 ? 3 : -1; // the second round stops the grid read
        OpenOptions oa, ob;
        // Just the grid read is marked cancellable; the other gets an indicator but no permission
        // to be stopped.
        oa.progress = &pa, oa.cancellable = true;
        ob.progress = &pb;
        VolumeData da, db;
        Result ra, rb;
        // The threads write the results, the data and the counters through references, so nothing
        // here may look at them before both joins.
        std::thread ta([&] { ra = OpenVolumeFile(a, oa, da); });
        std::thread tb([&] { rb = OpenVolumeFile(b, ob, db); });
        ta.join();
        tb.join();
        EXPECT_TRUE(rb.ok()) << rb.message;
        EXPECT_EQ(db.values.size(), 8u);
        EXPECT_EQ(pb.begun, 1);
        EXPECT_EQ(pb.ended, 1);
        EXPECT_EQ(pa.begun, 1);
        // Holds in the stopped round too: a Begin must be matched by one End however the read
        // finishes.
        EXPECT_EQ(pa.ended, 1);
        if (round == 0) {
            EXPECT_TRUE(ra.ok()) << ra.message;
            EXPECT_EQ(pa.steps, 500);
            EXPECT_EQ(da.values.size(), 500000u);
        } else {
            EXPECT_TRUE(ra.cancelled());
            // A stopped read must not hand over the part it had already read.
            EXPECT_TRUE(da.values.empty());
        }
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST(PlainReaders, OpenTellsFilesByContent)
{
    test::TempDir dir;
    RecordingUi ui;
    std::string surfer7 = "DSRB";
    // The 100 filler bytes after the tag are no real grid; the case needs the file to be told
    // apart, not read.
    surfer7.append(100, '\1');
    std::string surfer6 = "DSBB";
    const short counts[2] = {3, 2};
    surfer6.append(reinterpret_cast<const char*>(counts), 4);
    // Room for 3 x 2 four-byte values after 48 bytes of ranges, 80 bytes in all. The tag is the
    // same DSBB that the "dsbb.grd" case puts before a volume grid, so the tag alone cannot decide
    // between the two.
    surfer6.append(48 + 4 * 6, '\0');
    // Identifying and opening are checked apart, since a file can be given a format and still be
    // refused: "text.bmp" is taken for a bmp, yet the open says it is not recognised. The same six
    // bytes come under three names and give no format, "grid" and "points", which shows the name
    // deciding once the content says nothing. Strings with a zero byte inside are built with an
    // explicit length, as they would otherwise end at that byte.
    const struct {
        const char* name;
        std::string bytes;
        const char* format; // IdentifyFile's id, nullptr: nothing
        const char* says;   // part of OpenVolumeFile's message, nullptr: opens
    } cases[] = {
        {"volume.dat", GridBytes("DSGD", 2, 2, 2, 8), "grid", nullptr}, // the name says nothing
        {"dsbb.grd", GridBytes("DSBB", 2, 2, 2, 8), "grid", nullptr},
        {"surfer7.grd", surfer7, "surfer", "导入图形"},
        {"surfer6.grd", surfer6, "surfer", "导入图形"},
        {"scene.g3d", std::string("\x08\x05\0\0", 4) + std::string(40, '\0'), "scene", "“文件”→“打开”"},
        {"points.txt", "1 2 3 4\n", "points", "散点"},
        {"levels.lvl", "LVL2\n", "levels", "调整色标"},
        {"world.wrl", "#VRML V2.0 utf8\n", "vrml", "不能读入"},
        {"picture.dat", "\x89PNG\r\n\x1a\n....", "png", "显示图片"},
        {"other.vti", "<?xml version=\"1.0\"?><VTKFile type=\"PolyData\"/>", "vti", "PolyData"},
        {"random.bin", std::string("\x01\x02\x03\xff\x00\x10", 6), nullptr, "无法识别"},
        {"damaged.grd", std::string("\x01\x02\x03\xff\x00\x10", 6), "grid", "文件格式不对！"}, // its name's reader
        {"binary.dat", std::string("\x01\x02\x03\xff\x00\x10", 6), "points", "无法识别"}, // the name alone
        {"text.bmp", "BM but not a picture\n", "bmp", "无法识别"},
        {"levels.txt", "1 2 3 4\n", "points", "散点"}, // text under a table's name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.bytes);
        const FormatEntry* e = IdentifyFile(path);
        if (c.format) {
            // Must stop the test on null, because the next line reads the entry's id.
            ASSERT_NE(e, nullptr);
            EXPECT_STREQ(e->id, c.format);
        } else {
            EXPECT_EQ(e, nullptr) << e->id;
        }
        VolumeData data;
        const Result r = OpenVolumeFile(path, {}, data);
        if (!c.says) {
            EXPECT_TRUE(r.ok()) << r.message;
            // The cases that open are both 2 x 2 x 2 grids, so one count fits them.
            EXPECT_EQ(data.values.size(), 8u);
        } else {
            EXPECT_FALSE(r.ok());
            EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        }
    }
    // The list is not cleared between cases, so this one check covers every open above, refused or
    // not.
    EXPECT_TRUE(ui.messages.empty());
}

} // namespace
} // namespace vox

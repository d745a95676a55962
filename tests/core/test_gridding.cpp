// The gridding dialog's model: columns, distinct coordinates, statistics,
// the bound/spacing/line-count coupling, methods and the three buttons; and
// the gridding request that the dialog and the batch tool hand to GridPoints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/service/shown.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/dialogs/gridding_model.h"
#include "core/formats/gridfile.h"
#include "core/service/open.h"
#include "core/formats/pointfile.h"
#include "core/base/recording.h"

using namespace vox;
namespace fs = std::filesystem;

namespace {

class GriddingTest : public ::testing::Test {
protected:
    fs::path dir;
    RecordingUi ui;
    CVoxDoc doc;
    GriddingSettings settings;
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("voxgridding-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Put(const std::string& text, const std::string& name = "points.dat")
    {
        const std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // Pre-scan and the model opened on it.
    DataOrganizeModel Open(const std::string& text)
    {
        PointFileInfo info;
        EXPECT_EQ(PrescanPointFile(Put(text), PrescanSource::Menu, info), 0);
        DataOrganizeModel m(doc, settings, info);
        EXPECT_EQ(m.Open(), 1);
        return m;
    }
};

// Points on a regular lattice: x = 2i (i < 11), y = -3 + j (j < 6), z = 0.5k (k < 4), value v(i, j, k).
std::string Lattice(double (*v)(int, int, int))
{
    std::ostringstream s;
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < 11; ++i)
                s << 2 * i << ' ' << -3 + j << ' ' << 0.5 * k << ' ' << v(i, j, k) << '\n';
    return s.str();
}
double Ramp(int i, int j, int k) { return 1 + i + 10 * j + 100 * k; }

TEST_F(GriddingTest, ColumnListsNameTheColumns)
{
    DataOrganizeModel plain = Open("1 2 3 4 5\n6 7 8 9 10\n");
    EXPECT_EQ(plain.ColumnEntries(),
              (std::vector<std::string>{"Colomn A", "Colomn B", "Colomn C", "Colomn D", "Colomn E"}));
    EXPECT_EQ(plain.column, (std::array<int, 4>{0, 1, 2, 3}));
    DataOrganizeModel named = Open("east north depth\n1 2 3\n4 5 6\n");
    EXPECT_EQ(named.ColumnEntries(), (std::vector<std::string>{"east", "north", "depth"}));
    // Three columns: no value column until one is chosen; values are 0.
    EXPECT_EQ(named.column[3], -1);
    EXPECT_EQ(named.points.value, (std::vector<float>{0, 0}));
}

TEST_F(GriddingTest, LatticeGivesDistinctCountsLineCountsAndSpacings)
{
    DataOrganizeModel m = Open(Lattice(Ramp));
    EXPECT_EQ(m.distinctCount, (std::array<int, 3>{11, 6, 4}));
    EXPECT_EQ(m.lines, (std::array<int, 3>{11, 6, 4}));
    EXPECT_EQ(m.lineEdit, (std::array<int, 3>{11, 6, 4}));
    EXPECT_EQ(m.points.distinctX, 11);
    EXPECT_EQ(m.points.distinctY, 6);
    EXPECT_EQ(m.points.distinctZ, 4);
    EXPECT_TRUE(doc.points.empty()); // the model owns its points
    EXPECT_DOUBLE_EQ(m.spacing[0], 2.0);
    EXPECT_DOUBLE_EQ(m.spacing[1], 1.0);
    EXPECT_DOUBLE_EQ(m.spacing[2], 0.5);
    EXPECT_EQ(m.boundMin, (std::array<float, 3>{0, -3, 0}));
    EXPECT_EQ(m.boundMax, (std::array<float, 3>{20, 2, 1.5}));
    EXPECT_EQ(m.distinct[1], (std::vector<float>{-3, -2, -1, 0, 1, 2}));
    EXPECT_EQ(m.method, 0);
}

TEST_F(GriddingTest, DistinctAnalysisOfAFlatAxisAndOfHugeCoordinates)
{
    // An axis without extent has one distinct coordinate. Coordinates near
    // 1e9 leave no room above them in a float, which must not make empty
    // slots count.
    DataOrganizeModel m = Open("1000000000 5 0 1\n1000000000 5 1 2\n1000001024 5 2 3\n");
    EXPECT_EQ(m.distinctCount, (std::array<int, 3>{2, 1, 3}));
    EXPECT_EQ(m.distinct[0], (std::vector<float>{1e9f, 1000001024.0f}));
    EXPECT_EQ(m.spacing[1], 0.0);
}

TEST_F(GriddingTest, LineCountAndSpacingCouple)
{
    DataOrganizeModel m = Open("0 0 0 1\n10 5 2 2\n4 1 1 3\n");
    // Spacing 3 over 0 ... 10: 4 lines, and the line count rewrites the spacing.
    EXPECT_TRUE(m.OnSpacingChanged(0, 3.0));
    EXPECT_EQ(m.lines[0], 4);
    EXPECT_EQ(m.lineEdit[0], 4);
    EXPECT_DOUBLE_EQ(m.spacing[0], 10.0 / 3);
    // A line count below 2 and a spacing of 0 change nothing.
    EXPECT_FALSE(m.OnLineCountChanged(0, 1));
    EXPECT_EQ(m.lines[0], 4);
    EXPECT_DOUBLE_EQ(m.spacing[0], 10.0 / 3);
    EXPECT_FALSE(m.OnSpacingChanged(0, 0.0));
    EXPECT_EQ(m.lines[0], 4);
    // Line counts use the data range, not the bounds.
    m.boundMax[1] = 100;
    EXPECT_TRUE(m.OnLineCountChanged(1, 6));
    EXPECT_DOUBLE_EQ(m.spacing[1], 1.0);
    // A spacing wider than the range gives one line, which the writer refuses.
    EXPECT_TRUE(m.OnSpacingChanged(2, 5.0));
    EXPECT_EQ(m.lines[2], 1);
    EXPECT_DOUBLE_EQ(m.spacing[2], 5.0);
}

TEST_F(GriddingTest, ColumnChangeResetsOnlyThatAxis)
{
    DataOrganizeModel m = Open(Lattice(Ramp));
    m.OnLineCountChanged(1, 20);
    m.boundMin[1] = -10;
    // z from the value column: 64 distinct values.
    EXPECT_EQ(m.OnColumnChanged(QuantityZ, 3), 1);
    EXPECT_EQ(m.lines[2], m.distinctCount[2]);
    EXPECT_EQ(m.lineEdit[2], m.lines[2]);
    EXPECT_DOUBLE_EQ(m.boundMax[2], 1 + 10 + 50 + 300);
    // y keeps what its edits show.
    EXPECT_EQ(m.lines[1], 20);
    EXPECT_EQ(m.lineEdit[1], 20);
    EXPECT_DOUBLE_EQ(m.boundMin[1], -10);
}

TEST_F(GriddingTest, StatisticsTextAndMethods)
{
    DataOrganizeModel m = Open("0 0 0 1\n10 5 2 2\n5 2.5 1 3\n");
    EXPECT_EQ(m.statistics, "数据最大行数目：3\nx的值范围：0.000--10.000 (点数：3)\ny值范围：0.000--5.000 (点数：3)\n"
                            "z值范围：0.000--2.000 (点数：3)\n颜色值范围：1.000--3.000");
    m.OnLogClicked(QuantityValue, true);
    EXPECT_TRUE(settings.logValue);
    EXPECT_NE(m.statistics.find("颜色值范围：0.000--1.099"), std::string::npos);
    m.OnLogClicked(QuantityX, true);
    EXPECT_TRUE(settings.logX);

    DataOrganizeModel zero = Open("1 1 1 0\n2 2 2 2\n");
    zero.UpdateStatistics();
    EXPECT_NE(zero.statistics.find("\n颜色值范围：取对数时出现错误!!"), std::string::npos);
    // The boxes start as the document's switches.
    EXPECT_TRUE(zero.logOption[3]);
    EXPECT_TRUE(zero.logOption[0]);

    for (int i = 0; i < kGridMethodCount; ++i) {
        m.OnMethodChanged(i);
        EXPECT_EQ(m.description, kMethodDescriptions[i]);
        EXPECT_EQ(m.CanSetParameters(), i == 5);
    }
    // No method: the first description; the button keeps its state.
    m.OnMethodChanged(-1);
    EXPECT_EQ(m.description, "完成规则网格数据的快速插值计算！");
    EXPECT_TRUE(m.setParamsEnabled);
    EXPECT_FALSE(m.CanSetParameters());
    EXPECT_STREQ(kMethodNames[5], "");

    BlockSetModel blocks(settings);
    EXPECT_EQ(blocks.x, 30);
    EXPECT_EQ(blocks.y, 30);
    EXPECT_EQ(blocks.z, 30);
    blocks.y = 12;
    blocks.Store(settings);
    EXPECT_EQ(settings.blockSizeY, 12);
}

TEST_F(GriddingTest, OutputPathIsTheFileNameBeforeItsFirstDot)
{
    EXPECT_EQ(GridOutputPath("/data/survey.v2/points.dat"), "/data/survey.v2/points.GRD");
    EXPECT_EQ(GridOutputPath("./points.dat"), "./points.GRD");
    EXPECT_EQ(GridOutputPath("points.tar.txt"), "points.GRD");
    EXPECT_EQ(GridOutputPath("/tmp/noext"), "/tmp/noext.GRD");
}

// What the document holds before a gridding dialog runs over it.
struct DocumentSnapshot {
    std::vector<float> values, pointX;
    int nx;
    double xMax;
    std::string gridPath;
    std::uint64_t version;
    explicit DocumentSnapshot(const CVoxDoc& d)
        : values(d.grid.values), pointX(d.points.x), nx(d.grid.nx), xMax(d.grid.xMax), gridPath(d.gridPath),
          version(d.dataVersion)
    {
    }
    bool operator==(const DocumentSnapshot&) const = default;
};

void GiveDocumentAVolume(CVoxDoc& d)
{
    d.grid.nx = d.grid.ny = d.grid.nz = 2;
    d.grid.xMax = 7;
    d.grid.values.assign(8, 1.5f);
    d.gridPath = "/elsewhere/old.GRD";
}

TEST_F(GriddingTest, WriteGridButtonLeavesTheDocumentAlone)
{
    GiveDocumentAVolume(doc);
    const DocumentSnapshot before(doc);
    DataOrganizeModel m = Open(Lattice(Ramp));

    // Bounds that exclude every point: the dialog stays open.
    m.boundMin[0] = 100;
    m.boundMax[0] = 200;
    GriddingOutcome o = RunGridding(m);
    EXPECT_EQ(o.status, GriddingStatus::NoPoints);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"读数据文件出错！"});

    // No method selected.
    ui.messages.clear();
    m.boundMin[0] = 0;
    m.boundMax[0] = 20;
    m.OnMethodChanged(-1);
    o = RunGridding(m);
    EXPECT_EQ(o.status, GriddingStatus::NoMethod);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"请选择一种插值方法！"});

    // Global weighting over x 0 ... 8 only: the points beyond are left out.
    ui.messages.clear();
    m.OnMethodChanged(3);
    m.boundMax[0] = 8;
    o = RunGridding(m);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(o.status, GriddingStatus::Written);
    EXPECT_EQ(o.path, (dir / "points.GRD").string());
    EXPECT_EQ(o.points, 5 * 6 * 4);
    EXPECT_EQ(o.header.nx, 11);
    EXPECT_DOUBLE_EQ(o.header.xMax, 8);
    CVoxDoc written;
    ASSERT_EQ(ReadGridFile(written, o.path, false), GridOk);
    EXPECT_EQ(written.grid.Header(), o.header);
    EXPECT_TRUE(DocumentSnapshot(doc) == before);
    // The model keeps its points and data ranges for another try.
    EXPECT_EQ(m.points.Count(), 11 * 6 * 4);
    EXPECT_DOUBLE_EQ(m.dataMax[0], 20);
}

TEST_F(GriddingTest, ALogarithmSwitchedOnAfterTheReadIsAppliedOnWriting)
{
    DataOrganizeModel m = Open("1 0 0 1\n2.718281828 1 1 2\n7.389056 2 2 3\n20.08553692 3 3 4\n");
    m.OnMethodChanged(3);
    m.OnLineCountChanged(0, 7);
    m.OnLogClicked(QuantityX, true);
    m.boundMin[0] = 0; // typed as logarithms
    m.boundMax[0] = 3;
    const GriddingOutcome o = RunGridding(m);
    ASSERT_EQ(o.status, GriddingStatus::Written);
    EXPECT_EQ(o.points, 4);
    EXPECT_EQ(o.header.nx, 7); // the typed line count survives the read
    EXPECT_EQ(m.lines[0], 7);
    EXPECT_NEAR(m.points.x[3], 3.0f, 1e-6);
    CVoxDoc written;
    ASSERT_EQ(ReadGridFile(written, o.path, false), GridOk);
    EXPECT_NEAR(written.grid.values[2 + 7 * (1 + 4 * 1)], 2.0f, 1e-5); // node (1, 1, 1) lies on the second point
}

TEST_F(GriddingTest, AFolderThatTakesNoFileIsReportedForAnotherPath)
{
    DataOrganizeModel m = Open(Lattice(Ramp));
    m.OnMethodChanged(3);
    const std::string nowhere = (dir / "gone" / "points.GRD").string();
    GriddingOutcome o = RunGridding(m, nowhere);
    EXPECT_EQ(o.status, GriddingStatus::CannotWrite);
    EXPECT_EQ(o.path, nowhere);
    EXPECT_TRUE(ui.messages.empty()); // the caller asks where instead
    EXPECT_FALSE(fs::exists(nowhere));
    const std::string chosen = (dir / "chosen.GRD").string();
    o = RunGridding(m, chosen);
    EXPECT_EQ(o.status, GriddingStatus::Written);
    EXPECT_EQ(o.path, chosen);
    EXPECT_TRUE(fs::exists(chosen));
}

TEST_F(GriddingTest, AbortAndCancelLeaveTheDocumentAsItWas)
{
    GiveDocumentAVolume(doc);
    const DocumentSnapshot before(doc);
    PointFileInfo info;
    ASSERT_EQ(PrescanPointFile(Put("1 2 3 4\nbad line\n2 3 4 5\n"), PrescanSource::Menu, info), 0);
    {
        ui.answers = {MsgResult::Abort};
        DataOrganizeModel m(doc, settings, info);
        EXPECT_EQ(m.Open(), -1);
        EXPECT_TRUE(m.points.empty());
    }
    EXPECT_TRUE(DocumentSnapshot(doc) == before);
    {
        ui.answers = {MsgResult::Ignore};
        DataOrganizeModel m(doc, settings, info);
        ASSERT_EQ(m.Open(), 1);
        // A "取对数" switch changed since the read: the file is read again, and
        // an Abort there ends the command with nothing written or changed.
        m.OnLogClicked(QuantityX, true);
        ui.answers = {MsgResult::Abort};
        m.OnMethodChanged(3);
        EXPECT_EQ(RunGridding(m).status, GriddingStatus::NoPoints);
        EXPECT_FALSE(fs::exists(dir / "points.GRD"));
        CancelGridding(m);
        EXPECT_TRUE(m.points.empty());
    }
    EXPECT_TRUE(DocumentSnapshot(doc) == before);
}

TEST_F(GriddingTest, ShowPointsAndCancel)
{
    settings.logValue = true;
    DataOrganizeModel m = Open("0 0 0 1\n1 1 1 2.718281828\n2 2 2 7.389056\n");
    ViewState view;
    EXPECT_GT(ShowRawPoints(m, view), 0);
    EXPECT_TRUE(view.dataShown());
    EXPECT_TRUE(view.rawPointsShown());
    EXPECT_EQ(doc.points.Count(), 3);
    EXPECT_TRUE(m.points.empty());
    EXPECT_NEAR(doc.points.value[1], 1.0f, 1e-6);
    EXPECT_NEAR(doc.points.valueMax, 2.0, 1e-6);
    EXPECT_NEAR(doc.colorScale.values[doc.colorScale.count - 1], 2.0f, 1e-6);
    EXPECT_EQ(doc.colorScale.values[0], 0.0f);
    EXPECT_GT(doc.GroupCount(), 0);

    const DocumentSnapshot shown(doc);
    DataOrganizeModel other = Open("0 0 0 1\n1 1 1 2\n");
    CancelGridding(other);
    EXPECT_TRUE(other.points.empty());
    EXPECT_TRUE(DocumentSnapshot(doc) == shown);
}

// ---- the request

// Points of a request with the given coordinates (values 1, 2, ...).
GriddingRequest Request(const std::vector<std::array<float, 3>>& at, int method = 3)
{
    GriddingRequest r;
    for (std::size_t p = 0; p < at.size(); ++p) {
        r.points.x.push_back(at[p][0]);
        r.points.y.push_back(at[p][1]);
        r.points.z.push_back(at[p][2]);
        r.points.value.push_back(float(p + 1));
    }
    r.lines = {3, 3, 3};
    r.method = method;
    return r;
}

TEST_F(GriddingTest, PointsOnAFloatBoundStayInside)
{
    // 0.1 and 0.7 are no doubles' floats: a bound held in double would leave
    // the points on them out.
    GriddingRequest r = Request({{0.1f, 0, 0}, {0.7f, 1, 1}, {0.70000006f, 1, 1}, {0.4f, 0.5f, 2}});
    r.boundMin = {0.1f, 0, 0};
    r.boundMax = {0.7f, 1, 1};
    const GriddingOutcome o = GridPoints(r, (dir / "a.grd").string());
    ASSERT_EQ(o.status, GriddingStatus::Written);
    EXPECT_EQ(o.points, 2);
    EXPECT_EQ(o.header.xMin, double(0.1f));
    EXPECT_EQ(o.header.xMax, double(0.7f));
    EXPECT_EQ(o.header.valueMin, 1);
    EXPECT_EQ(o.header.valueMax, 2);
}

TEST_F(GriddingTest, ProposalIsTheDialogsAndTheFolderIsCheckedBeforeTheWork)
{
    PointFileInfo info;
    ASSERT_EQ(PrescanPointFile(Put(Lattice(Ramp)), PrescanSource::Menu, info), 0);
    PointSet points;
    PointReadResult read;
    ASSERT_EQ(ReadPointFile(points, info, {}, read), 264);
    GriddingRequest r;
    ASSERT_TRUE(ProposeGridding(std::move(points), read.bucket, r));
    DataOrganizeModel m = Open(Lattice(Ramp));
    EXPECT_EQ(r.lines, m.lines);
    EXPECT_EQ(r.boundMin, m.boundMin);
    EXPECT_EQ(r.boundMax, m.boundMax);
    EXPECT_EQ(r.distinct, m.distinct);

    r.method = 4;
    ui.progressRec.reset();
    EXPECT_EQ(GridPoints(r, (dir / "no" / "such.grd").string()).status, GriddingStatus::CannotWrite);
    EXPECT_EQ(ui.progressRec.begins(), 0); // nothing computed
}

} // namespace

// Grid writers and interpolation kernels, the radial-basis solver and the
// blocks of the blocked method.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/formats/gridfile.h"
#include "core/service/open.h"
#include "core/model/voxdoc.h"
#include "core/gridding/interpolation.h"
#include "core/gridding/radialbasis.h"
#include "core/base/recording.h"

using namespace vox;
namespace fs = std::filesystem;

namespace {

// Parallel arrays with one entry per point, laid out so that their data() pointers go straight to
// the kernels. Job borrows those pointers, so the points must be complete before a job is made and
// must outlive it: a later Add may reallocate the vectors.
struct Points {
    std::vector<float> x, y, z, v;
    // Narrows everything to float. A test that compares with a stored coordinate has to narrow its
    // own number the same way, as float(i + 0.3) does for the lists of distinct coordinates.
    void Add(double px, double py, double pz, double pv)
    {
        x.push_back(float(px));
        y.push_back(float(py));
        z.push_back(float(pz));
        v.push_back(float(pv));
    }
    int size() const { return int(x.size()); }
};

// A job over the points with the given bounds and line counts; the value
// range is the points'.
GriddingJob Job(const Points& p, double x0, double x1, double y0, double y1, double z0, double z1, int nx, int ny,
                int nz)
{
    // Sets neither the distinct coordinates, the block sizes nor logValue; a test that needs them
    // fills them in afterwards.
    GriddingJob j;
    j.pointCount = p.size();
    j.x = p.x.data();
    j.y = p.y.data();
    j.z = p.z.data();
    j.v = p.v.data();
    j.xMin = x0;
    j.xMax = x1;
    j.yMin = y0;
    j.yMax = y1;
    j.zMin = z0;
    j.zMax = z1;
    // Dereferences the iterator straight away, so a job needs at least one point.
    j.valueMin = *std::min_element(p.v.begin(), p.v.end());
    j.valueMax = *std::max_element(p.v.begin(), p.v.end());
    j.nx = nx;
    j.ny = ny;
    j.nz = nz;
    return j;
}

// Gives n * n * n points at whole coordinates 0 to n - 1, with x running fastest. Point (i, j, k)
// therefore has index i + n * (j + n * k), and of two points in one cell the one with the larger
// coordinates comes later.
Points Lattice(int n, double (*f)(double, double, double))
{
    Points p;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                p.Add(i, j, k, f(i, j, k));
    return p;
}

// The corners of a tetrahedron with the values 1, 2, 3 and 4.
Points Tetrahedron()
{
    Points p;
    p.Add(0, 0, 0, 1);
    p.Add(1, 0, 0, 2);
    p.Add(0, 1, 0, 3);
    p.Add(0, 0, 1, 4);
    return p;
}

// The fixed seed repeats the same points on each run with a given standard library. With extent 10
// the values can be negative, since z near 10 subtracts almost 5, so such points do not suit a job
// with logValue.
Points Scattered(int n, unsigned seed, double extent = 10)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, extent);
    Points p;
    for (int i = 0; i < n; ++i) {
        // Separate declarators are evaluated from left to right, so the draws go to x, y and z in
        // that order; as arguments of one call their order would be unspecified.
        const double x = u(rng), y = u(rng), z = u(rng);
        p.Add(x, y, z, std::sin(x / 3) + 0.1 * y - 0.05 * z * z + 2);
    }
    return p;
}

// Gives each test its own directory and its own recorder, as gtest builds a new fixture object per
// test. Most tests go through Grid, which writes a file with WriteGrid and reads it back; the
// others call the kernels directly on arrays.
class InterpolationTest : public ::testing::Test {
protected:
    fs::path dir;
    // Not passed to the code under test, yet its messages and progress are read from here, so it
    // has to exist before the first call. As a member it lives for the whole test.
    RecordingUi ui;
    void SetUp() override
    {
        // The process id and the test name keep test runs in parallel processes out of each
        // other's files.
        dir = fs::temp_directory_path() / ("voxinterp-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        // The thread count is not part of the fixture and would outlast the test, so a count of 1
        // or 4 set by one test must not carry over to the next.
        SetParallelThreads(0);
    }
    std::string Path(const std::string& name) { return (dir / name).string(); }
    // Writes the job with the method and reads the file back.
    CVoxDoc Grid(const GriddingJob& job, int method, const std::string& name = "out.grd")
    {
        // EXPECT rather than ASSERT, because the fatal macros return without a value and this
        // function returns one. After a failure the document is still handed back, possibly
        // without values.
        EXPECT_EQ(WriteGrid(job, method, Path(name)), 1) << "method " << method;
        CVoxDoc doc;
        EXPECT_EQ(ReadGridFile(doc, Path(name), false), GridOk);
        return doc;
    }
    std::string Bytes(const std::string& name)
    {
        // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an
        // empty string, so two missing files would compare equal; the checks in Grid rule that
        // out.
        std::ifstream f(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
};

// A different slope per axis makes mixed-up axes show: (2, 1, 1) gives 8, (1, 2, 1) gives 9 and
// (1, 1, 2) gives 10.
double Plane(double x, double y, double z) { return 1 + x + 2 * y + 3 * z; }

TEST_F(InterpolationTest, BinnedLatticeFillsEveryNodeOfTheReducedGrid)
{
    const Points p = Lattice(5, Plane);
    const CVoxDoc doc = Grid(Job(p, 0, 4, 0, 4, 0, 4, 5, 5, 5), 0);
    // Five lines asked for give four nodes per axis with this method, so 4 * 4 * 4 = 64 values
    // over the unchanged bounds.
    EXPECT_EQ(doc.grid.nx, 4);
    EXPECT_EQ(doc.grid.ny, 4);
    EXPECT_EQ(doc.grid.nz, 4);
    EXPECT_DOUBLE_EQ(doc.grid.xMax, 4);
    ASSERT_EQ(doc.grid.values.size(), 64u);
    // Cells of spacing 4/3: a node holds the last lattice point in its cell:
    // node 0 of an axis gets coordinate 1, node 1 gets 2, node 3 gets 4.
    for (float v : doc.grid.values)
        EXPECT_LE(v, doc.grid.valueMax);
    // Index 1 is node (1, 0, 0). Along x, 2 / (4/3) = 1.5 falls into cell 1; along y and z, 0 and
    // 1 (0.75) share cell 0 and the later 1 stays. The value is 1 + 2 + 2 + 3 = 8.
    EXPECT_FLOAT_EQ(doc.grid.values[1], float(Plane(2, 1, 1)));
    // Index 63, the last node: 4 / (4/3) = 3 on each axis, with the value 1 + 4 + 8 + 12 = 25.
    EXPECT_FLOAT_EQ(doc.grid.values[3 + 4 * (3 + 4 * 3)], float(Plane(4, 4, 4)));
}

TEST_F(InterpolationTest, ConstantValueEverywhereForTheFirstFourMethods)
{
    // With one value throughout, weights divided by their own sum must give that value back
    // whatever the distances. It also makes valueMin equal to valueMax, a value range of zero
    // width.
    Points p = Scattered(40, 3);
    for (float& v : p.v)
        v = 2.5f;
    for (int method = 0; method <= 3; ++method) {
        const CVoxDoc doc = Grid(Job(p, 0, 10, 0, 10, 0, 10, 7, 6, 5), method);
        for (float v : doc.grid.values)
            ASSERT_NEAR(v, 2.5f, 1e-6) << "method " << method;
    }
}

TEST_F(InterpolationTest, ShellAndLocalMethodsWriteTheSameFile)
{
    const Points p = Scattered(30, 5);
    // Only the files matter here; the documents Grid returns are dropped. Comparing bytes covers
    // the header as well as the node values.
    Grid(Job(p, 0, 10, 0, 10, 0, 10, 9, 8, 7), 1, "one.grd");
    Grid(Job(p, 0, 10, 0, 10, 0, 10, 9, 8, 7), 2, "two.grd");
    EXPECT_EQ(Bytes("one.grd"), Bytes("two.grd"));
}

TEST_F(InterpolationTest, ShellFillUsesOnlyNeighboursInsideTheGrid)
{
    // 4 x 3 x 3 nodes: only the shell d = 1 is searched (nx/2 = 2). The node
    // (0, 1, 0) has its x-1 neighbour outside the grid; by element number that
    // would be node (3, 0, 0), the only filled one.
    BinnedGrid g(4, 3, 3, -7.0, 100.0);
    g.Set(3, 0, 0, 42.0f);
    // With no filled node within reach, the result is the fourth constructor argument, -7.
    EXPECT_FLOAT_EQ(g.FillShell(0, 1, 0), -7.0f);
    // A single neighbour gives its own value whatever its distance: (42 / 2) / (1 / 2) = 42.
    EXPECT_FLOAT_EQ(g.FillShell(2, 1, 0), 42.0f);
    // Weights 1/d^2 by node steps: a face neighbour (r^2 = 1) and an edge
    // neighbour (r^2 = 2) of (1, 1, 1).
    g.Set(0, 1, 1, 10.0f);
    g.Set(2, 2, 1, 40.0f);
    // (10 + 20) / 1.5 = 20. The node (3, 0, 0) set earlier is two steps away in x and must not
    // contribute.
    EXPECT_FLOAT_EQ(g.FillShell(1, 1, 1), float((10.0 / 1 + 40.0 / 2) / (1.0 + 0.5)));
    // Too narrow for any shell.
    BinnedGrid narrow(3, 3, 3, -7.0, 100.0);
    narrow.Set(0, 0, 0, 5.0f);
    // Here nx/2 = 1, so not even the filled node right beside this one is looked at.
    EXPECT_FLOAT_EQ(narrow.FillShell(1, 0, 0), -7.0f);
}

TEST_F(InterpolationTest, LinearFillAlongEachAxis)
{
    BinnedGrid g(5, 3, 3, -1.0, 100.0);
    // Two filled nodes on the x line through (1, 1, 1) and two on its y line. An axis counts only
    // with a filled node on either side, and the mean is taken over the axes that count: 21 / 2 =
    // 10.5, not 21 / 3.
    g.Set(0, 1, 1, 10.0f);
    g.Set(4, 1, 1, 30.0f);
    g.Set(1, 0, 1, 4.0f);
    g.Set(1, 2, 1, 8.0f);
    // x: 10 + (1 - 0)(30 - 10)/4 = 15; y: 4 + (1 - 0)(8 - 4)/2 = 6; z: none.
    EXPECT_FLOAT_EQ(g.FillLinear(1, 1, 1), (15.0f + 6.0f) / 2);
    EXPECT_FLOAT_EQ(g.FillLinear(0, 0, 0), -1.0f);
    // A node that is filled itself keeps its value.
    EXPECT_FLOAT_EQ(g.FillLinear(4, 1, 1), 30.0f);
}

TEST_F(InterpolationTest, TooFewLinesAreRefusedWithAMessage)
{
    const Points p = Scattered(10, 1);
    EXPECT_EQ(WriteGrid(Job(p, 0, 10, 0, 10, 0, 10, 2, 5, 5), 0, Path("a.grd")), -1);
    EXPECT_EQ(WriteGrid(Job(p, 0, 10, 0, 10, 0, 10, 5, 5, 1), 3, Path("b.grd")), -1);
    // The texts come in the order of the calls: method 0 asks for three lines per direction and
    // got nx = 2, method 3 asks for two and got nz = 1.
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"网格线数太少：近点插值每个方向至少需要3条网格线！",
                                                     "网格线数太少：每个方向至少需要2条网格线！"}));
    // The refusal has to come before the output is opened, or an empty file would stay behind.
    EXPECT_FALSE(fs::exists(Path("a.grd")));
    EXPECT_FALSE(fs::exists(Path("b.grd")));
}

TEST_F(InterpolationTest, GlobalWeightingOnAPointAndWithLogarithms)
{
    Points p;
    p.Add(0, 0, 0, 1);
    p.Add(2, 2, 2, 4);
    p.Add(1, 0, 2, 9);
    GriddingJob job = Job(p, 0, 2, 0, 2, 0, 2, 3, 3, 3);
    CVoxDoc doc = Grid(job, 3);
    // On a data point the squared distance is 0 and 1/r^2 has no finite value, so the node must
    // take the point's own value. The indices 0, 26 and 19 are the nodes (0, 0, 0), (2, 2, 2) and
    // (1, 0, 2).
    EXPECT_FLOAT_EQ(doc.grid.values[0], 1.0f);
    EXPECT_FLOAT_EQ(doc.grid.values[26], 4.0f);
    EXPECT_FLOAT_EQ(doc.grid.values[1 + 9 * 2], 9.0f);
    // The centre node by the definition.
    double W = 0, S = 0;
    // The squared distances from (1, 1, 1) are 3, 3 and 2, so W = 7/6, S = 37/6 and the node gets
    // 37/7, about 5.286.
    for (int i = 0; i < 3; ++i) {
        const double r2 = std::pow(1 - p.z[i], 2) + std::pow(1 - p.y[i], 2) + std::pow(1 - p.x[i], 2);
        W += 1 / r2;
        S += p.v[i] / r2;
    }
    EXPECT_NEAR(doc.grid.values[13], S / W, 1e-6);

    job.logValue = true;
    doc = Grid(job, 3);
    EXPECT_DOUBLE_EQ(doc.grid.valueMin, 0.0);
    EXPECT_NEAR(doc.grid.valueMax, std::log(9.0), 1e-6); // widened to the float node value
    // The logarithm is taken of the interpolated value, ln(37/7), about 1.665. Weighting the
    // logarithms of the points instead would give about 1.338.
    EXPECT_NEAR(doc.grid.values[13], std::log(S / W), 1e-6);
}

TEST_F(InterpolationTest, ParallelKernelsGiveTheSequentialResultBitForBit)
{
    const Points p = Scattered(500, 9);
    const std::size_t nodes = 13 * 11 * 9;
    std::vector<float> one(nodes), many(nodes);
    SetParallelThreads(1);
    FillGlobalIdw(p.size(), p.x.data(), p.y.data(), p.z.data(), p.v.data(), one.data(), 0, 10, 0, 10, 0, 10, 13, 11, 9);
    SetParallelThreads(3);
    FillGlobalIdw(p.size(), p.x.data(), p.y.data(), p.z.data(), p.v.data(), many.data(), 0, 10, 0, 10, 0, 10, 13, 11, 9);
    EXPECT_EQ(0, std::memcmp(one.data(), many.data(), nodes * sizeof(float)));

    SetParallelThreads(1);
    ASSERT_EQ(FillRadialBasis(200, p.x.data(), p.y.data(), p.z.data(), p.v.data(), one.data(), 0, 10, 0, 10, 0, 10, 13, 11, 9), 1);
    SetParallelThreads(4);
    ASSERT_EQ(FillRadialBasis(200, p.x.data(), p.y.data(), p.z.data(), p.v.data(), many.data(), 0, 10, 0, 10, 0, 10, 13, 11, 9), 1);
    EXPECT_EQ(0, std::memcmp(one.data(), many.data(), nodes * sizeof(float)));

    // The solve of a 300 x 300 system by one thread and by four: the same bits.
    const int m = 300;
    std::vector<double> a(std::size_t(m) * m);
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < m; ++c)
            a[std::size_t(r) * m + c] = std::sqrt(std::pow(p.x[r] - p.x[c], 2) + std::pow(p.y[r] - p.y[c], 2) +
                                                  std::pow(p.z[r] - p.z[c], 2) + 2.5e-7);
    std::vector<double> b = a, rhs1(p.v.begin(), p.v.begin() + m), rhs4 = rhs1;
    SetParallelThreads(1);
    ASSERT_EQ(SolveLinearSystem(a.data(), m, rhs1.data()), 1);
    SetParallelThreads(4);
    ASSERT_EQ(SolveLinearSystem(b.data(), m, rhs4.data()), 1);
    EXPECT_EQ(0, std::memcmp(rhs1.data(), rhs4.data(), rhs1.size() * sizeof(double)));

    // The blocked method, with blocks solved on their nearest points.
    GriddingJob job = Job(p, 0, 10, 0, 10, 0, 10, 13, 11, 9);
    std::vector<float> list;
    for (int i = 0; i <= 40; ++i)
        list.push_back(float(i) / 4);
    for (int ax = 0; ax < 3; ++ax) {
        job.distinct[ax] = &list;
        job.blockSize[ax] = 12;
    }
    SetParallelThreads(1);
    ASSERT_EQ(FillRadialBasisBlocked(job, one.data()), 1);
    SetParallelThreads(4);
    ASSERT_EQ(FillRadialBasisBlocked(job, many.data()), 1);
    EXPECT_EQ(0, std::memcmp(one.data(), many.data(), nodes * sizeof(float)));
}

TEST_F(InterpolationTest, LinearSystemsWithRowInterchangesAcrossPanels)
{
    // A zero on the diagonal forces a row interchange.
    std::vector<double> a = {0, 2, 1, 3, 0, 0, 1, 1, 4};
    std::vector<double> x = {7, 3, 15}; // the solution 1, 2, 3
    ASSERT_EQ(SolveLinearSystem(a.data(), 3, x.data()), 1);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(x[std::size_t(k)], k + 1, 1e-14);
    EXPECT_EQ(ui.progressRec.captions(), std::vector<std::string>{"插值计算..."});

    // Sizes around the panel width: the last panel is whole, partial or one column.
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int n : {31, 32, 33, 150, 257}) {
        const std::size_t size = static_cast<std::size_t>(n);
        std::vector<double> m(size * size), want(size), rhs(size, 0.0);
        for (double& e : m)
            e = u(rng);
        for (double& e : want)
            e = u(rng);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                rhs[std::size_t(r)] += m[std::size_t(r) * n + c] * want[std::size_t(c)];
        ASSERT_EQ(SolveLinearSystem(m.data(), n, rhs.data(), true), 1) << n;
        double worst = 0;
        for (int k = 0; k < n; ++k)
            worst = std::max(worst, std::fabs(rhs[std::size_t(k)] - want[std::size_t(k)]));
        EXPECT_LT(worst, 1e-9) << n;
    }

    std::vector<double> singular = {1, 2, 3, 1, 2, 3, 4, 5, 7}; // two equal rows
    std::vector<double> b = {1, 1, 1};
    EXPECT_EQ(SolveLinearSystem(singular.data(), 3, b.data()), -1);

    // Singular only in a late panel (the last column repeats the first), while
    // the jobs of the later blocks wait for it: refused on any thread count.
    for (int threads : {1, 2, 5}) {
        const int n = 150;
        std::vector<double> m(std::size_t(n) * n), rhs(std::size_t(n), 1.0);
        for (double& e : m)
            e = u(rng);
        for (int r = 0; r < n; ++r)
            m[std::size_t(r) * n + n - 1] = m[std::size_t(r) * n];
        EXPECT_EQ(SolveLinearSystem(m.data(), n, rhs.data(), true, threads), -1) << threads;
    }
}

TEST_F(InterpolationTest, LeastSquaresSolvesASingularConsistentSystem)
{
    // Rank 2: the third row is the sum of the first two.
    std::vector<double> a = {1, 2, 3, 2, 0, 1, 3, 2, 4};
    const std::vector<double> orig = a;
    std::vector<double> b = {6, 3, 9};
    // The return value is the rank, and b is overwritten with the solution.
    EXPECT_EQ(SolveLeastSquares(a, 3, b), 2);
    // A system of rank 2 has many solutions, one being (1, 1, 1), so the test puts the result back
    // into the equations instead of comparing it with a fixed vector.
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(orig[r * 3] * b[0] + orig[r * 3 + 1] * b[1] + orig[r * 3 + 2] * b[2], r == 0 ? 6 : r == 1 ? 3 : 9,
                    1e-9);
}

TEST_F(InterpolationTest, RadialBasisReproducesItsPoints)
{
    // Corners of a tetrahedron, the nodes of a 2 x 2 x 2 grid over them.
    const Points p = Tetrahedron();
    for (int method : {4, 5}) {
        GriddingJob job = Job(p, 0, 1, 0, 1, 0, 1, 2, 2, 2);
        const std::vector<float> list = {0, 1};
        for (auto& d : job.distinct)
            d = &list;
        const CVoxDoc doc = Grid(job, method);
        // With x running fastest in a 2 x 2 x 2 grid, the indices 0, 1, 2 and 4 are the four
        // corners in the order they were added. The other four nodes hold no point and have no
        // known value.
        EXPECT_NEAR(doc.grid.values[0], 1.0f, 1e-4) << method;
        EXPECT_NEAR(doc.grid.values[1], 2.0f, 1e-4) << method;
        EXPECT_NEAR(doc.grid.values[2], 3.0f, 1e-4) << method;
        EXPECT_NEAR(doc.grid.values[4], 4.0f, 1e-4) << method;
    }
    EXPECT_EQ(ui.texts(), std::vector<std::string>{});
}

TEST_F(InterpolationTest, DuplicatePointsAreMergedIntoTheirMean)
{
    Points p;
    p.Add(0, 0, 0, 1);
    p.Add(1, 1, 1, 5);
    p.Add(0, 0, 0, 3);
    p.Add(1, 0, 1, 0);
    MergedPoints m;
    MergeDuplicatePoints(p.size(), p.x.data(), p.y.data(), p.z.data(), p.v.data(), nullptr, m);
    // The first and third points coincide: one entry remains in the place of the first, with the
    // mean (1 + 3) / 2 = 2, and the others keep their order.
    EXPECT_EQ(m.x, (std::vector<float>{0, 1, 1}));
    EXPECT_EQ(m.v, (std::vector<double>{2, 5, 0}));
    // Without the merge the system is singular; with it the node on the
    // doubled point gets the mean.
    const CVoxDoc doc = Grid(Job(p, 0, 1, 0, 1, 0, 1, 2, 2, 2), 4);
    EXPECT_NEAR(doc.grid.values[0], 2.0f, 1e-4);
    EXPECT_NEAR(doc.grid.values[7], 5.0f, 1e-4);
}

TEST_F(InterpolationTest, BlocksAlongAnAxis)
{
    using R = std::vector<std::pair<int, int>>;
    struct Case {
        int distinct, size, effective;
        // First and last index into the distinct coordinates, both included. In the rows below
        // block b runs from b * size - size / 3 to (b + 1) * size with the effective size, clipped
        // to the list. For size 25 the second block goes from 25 - 8 = 17 to 50.
        R blocks;
    };
    // In these rows a count below size + size / 3 becomes the size itself, giving one block.
    // Otherwise, a remainder below size / 3 takes 5 off the size, so 30 becomes 25, with 1 as the
    // lower limit. No coordinates give no blocks.
    const std::vector<Case> cases = {
        {100, 30, 30, {{0, 30}, {20, 60}, {50, 90}, {80, 99}}},
        {36, 30, 36, {{0, 35}}},  // 36 < 30 + 10: one block
        {65, 30, 25, {{0, 25}, {17, 50}, {42, 64}}}, // 65 mod 30 = 5 < 10
        {20, 30, 20, {{0, 19}}},
        {7, 5, 5, {{0, 5}, {4, 6}}},
        {6, 3, 1, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 5}}}, // 3 - 5 < 1: size 1
        {4, 0, 1, {{0, 1}, {1, 2}, {2, 3}, {3, 3}}},
        {0, 30, 1, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EffectiveBlockSize(c.distinct, c.size), c.effective) << c.distinct << "/" << c.size;
        EXPECT_EQ(BlockRanges(c.distinct, c.size), c.blocks) << c.distinct << "/" << c.size;
    }
}

TEST_F(InterpolationTest, OneBlockOverEverythingIsTheWholeSetMethod)
{
    // Lattice points x 0..9, y 0..3, z 0..2 with a grid over x 0..5 only: one
    // block evaluates every node where the whole-set method does.
    Points p;
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 10; ++i)
                p.Add(i, j, k, std::sin(i * 0.7) + j - 0.5 * k);
    GriddingJob job = Job(p, 0, 5, 0, 3, 0, 2, 6, 4, 3);
    std::vector<float> lists[3];
    for (int i = 0; i < 10; ++i)
        lists[0].push_back(float(i));
    lists[1] = {0, 1, 2, 3};
    lists[2] = {0, 1, 2};
    for (int a = 0; a < 3; ++a) {
        job.distinct[a] = &lists[a];
        // Far more than the 10, 4 and 3 distinct coordinates, so each axis has a single block.
        job.blockSize[a] = 50;
    }
    const CVoxDoc whole = Grid(job, 4, "whole.grd");
    const CVoxDoc blocked = Grid(job, 5, "blocked.grd");
    ASSERT_EQ(whole.grid.values.size(), blocked.grid.values.size());
    // Exact equality is meant: one block has to solve the same system from the same points in the
    // same order.
    for (std::size_t n = 0; n < whole.grid.values.size(); ++n)
        EXPECT_EQ(whole.grid.values[n], blocked.grid.values[n]) << "node " << n;
    // On the lattice points themselves the interpolant gives their values.
    EXPECT_NEAR(blocked.grid.values[2 + 6 * (1 + 4 * 1)], std::sin(1.4) + 1 - 0.5, 1e-3);
}

TEST_F(InterpolationTest, SparseBlocksAreSolvedOnTheSixteenPointsNearestTheirCentre)
{
    // Distinct x 0 ... 9 in blocks of 4 (0-4, 3-8, 7-9); one block along y
    // and z. Twenty points lie at x <= 2, three at x = 9 (ties at equal
    // distance go to the earlier point); the middle block holds none.
    Points p;
    // The steps 5, 2 and 3 repeat together only after 30 points, so the twenty are all different
    // and nothing is merged.
    for (int n = 0; n < 20; ++n)
        p.Add((n % 5) * 0.5, (n / 5) % 2, n % 3 * 0.5, 2 + 0.1 * n);
    p.Add(9, 0, 0, 7);
    p.Add(9, 1, 1, 9);
    p.Add(9, 0.5, 1, 8);
    GriddingJob job = Job(p, 0, 9, 0, 1, 0, 1, 10, 3, 3);
    std::vector<float> xs, two = {0, 1};
    for (int i = 0; i < 10; ++i)
        xs.push_back(float(i));
    job.distinct[0] = &xs;
    job.distinct[1] = job.distinct[2] = &two;
    job.blockSize = {4, 30, 30};
    std::vector<float> grid(10 * 3 * 3);
    ASSERT_EQ(FillRadialBasisBlocked(job, grid.data()), 1);

    // The last block alone reaches the nodes at x = 9: there the values are
    // those of the whole-set method over the 16 points nearest (8, 0.5, 0.5).
    std::vector<int> order(std::size_t(p.size()));
    std::iota(order.begin(), order.end(), 0);
    auto d2 = [&](int q) { return std::pow(p.x[q] - 8.0, 2) + std::pow(p.y[q] - 0.5, 2) + std::pow(p.z[q] - 0.5, 2); };
    // The stable sort leaves points at equal distance in index order, which is the tie rule the
    // blocks follow.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return d2(a) < d2(b); });
    order.resize(16);
    // Back to the original order of the points: another order would give the same interpolant
    // mathematically but different rounding.
    std::sort(order.begin(), order.end());
    Points nearest;
    for (int q : order)
        nearest.Add(p.x[q], p.y[q], p.z[q], p.v[q]);
    std::vector<float> whole(grid.size());
    ASSERT_EQ(FillRadialBasis(nearest.size(), nearest.x.data(), nearest.y.data(), nearest.z.data(), nearest.v.data(),
                              whole.data(), 0, 9, 0, 1, 0, 1, 10, 3, 3), 1);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) {
            // Only the plane x = 9 is compared, as the nodes at 7 and 8 also lie in the middle
            // block.
            const std::size_t n = std::size_t(9 + 10 * (j + 3 * k));
            EXPECT_FLOAT_EQ(grid[n], whole[n]) << j << "," << k;
        }
    EXPECT_NEAR(grid[9], 7.0f, 1e-6); // the point at (9, 0, 0)
    // Every node gets a value, none runs away.
    for (float v : grid) {
        // The middle block, without any point of its own, must still deliver usable values for its
        // nodes.
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_LT(std::fabs(v), 100.0f);
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(InterpolationTest, BlocksEvaluateTheGridsOwnNodesOutToItsEnds)
{
    // Distinct coordinates 0.3, 1.3, ... offset from the nodes 0, 1, ...:
    // stepping from the first coordinate would miss the nodes below it and
    // write positions between nodes. Two blocks per axis.
    Points p;
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 8; ++i)
                p.Add(i + 0.3, j + 0.3, k + 0.3, 1 + 0.5 * i - 0.25 * j + 0.1 * k);
    GriddingJob job = Job(p, 0, 9, 0, 4, 0, 4, 10, 5, 5);
    std::vector<float> xs, ys;
    for (int i = 0; i < 8; ++i)
        xs.push_back(float(i + 0.3));
    // The same narrowing as in Add, so that the list entries equal the stored coordinates exactly.
    for (int i = 0; i < 4; ++i)
        ys.push_back(float(i + 0.3));
    job.distinct[0] = &xs;
    job.distinct[1] = job.distinct[2] = &ys;
    job.blockSize = {6, 30, 30}; // x blocks 0-6 and 4-7
    std::vector<float> grid(10 * 5 * 5);
    ASSERT_EQ(FillRadialBasisBlocked(job, grid.data()), 1);
    // Each block alone, as the whole-set method over its points on the grid.
    auto only = [&](double x0, double x1) {
        Points in;
        for (int q = 0; q < p.size(); ++q)
            if (p.x[q] >= float(x0) && p.x[q] <= float(x1))
                in.Add(p.x[q], p.y[q], p.z[q], p.v[q]);
        std::vector<float> g(grid.size());
        EXPECT_EQ(FillRadialBasis(in.size(), in.x.data(), in.y.data(), in.z.data(), in.v.data(), g.data(), 0, 9, 0, 4,
                                  0, 4, 10, 5, 5), 1);
        return g;
    };
    const std::vector<float> first = only(0.3, 6.3), second = only(4.3, 7.3);
    // Nodes x 0 ... 4 belong to the first block (0 ... 2 below its points),
    // 7 ... 9 to the second (8 and 9 beyond its points), 5 and 6 to both.
    for (int k = 0; k < 5; ++k)
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 10; ++i) {
                const std::size_t n = std::size_t(i + 10 * (j + 5 * k));
                // The blocks' points span 0.3 to 6.3 and 4.3 to 7.3. Node 4 lies before the second
                // span and node 7 after the first; only 5 and 6 lie in both and get the plain mean
                // of the two results.
                if (i <= 4)
                    EXPECT_FLOAT_EQ(grid[n], first[n]) << i << "," << j << "," << k;
                else if (i >= 7)
                    EXPECT_FLOAT_EQ(grid[n], second[n]) << i << "," << j << "," << k;
                else
                    EXPECT_NEAR(grid[n], (double(first[n]) + second[n]) / 2, 1e-5) << i << "," << j << "," << k;
            }
}

TEST_F(InterpolationTest, SystemsAreRefusedOnlyWhenMemoryIsShort)
{
    struct Case {
        std::size_t points;
        std::uint64_t available;
        bool fits;
    };
    // The matrix of n x n doubles sets the scale: 5000 points need 200 MB, too much for 100 MB but
    // not for 8 GB, and 20000 points need 3.2 GB.
    for (const Case& c : {Case{5000, 8ull << 30, true}, Case{20000, 8ull << 30, true}, Case{5000, 100ull << 20, false},
                          Case{0, 100ull << 20, true}}) {
        // Cleared for each case so that the message count below belongs to this case alone.
        ui.messages.clear();
        EXPECT_EQ(CheckSystemMemory(c.points, c.available), c.fits) << c.points;
        if (c.fits) {
            EXPECT_TRUE(ui.messages.empty());
        } else {
            ASSERT_EQ(ui.messages.size(), 1u);
            const std::string& text = ui.messages[0].text;
            // Searching backwards from position 0 finds the text only at the very start.
            EXPECT_EQ(text.rfind("内存不足，程序无法继续运行！", 0), 0u) << text;
            EXPECT_NE(text.find("5000个数据点"), std::string::npos) << text;
            EXPECT_NE(text.find(" MB"), std::string::npos) << text;
        }
    }

    // A million points: far more than any memory holds, refused before any work.
    ui.messages.clear();
    Points p;
    // Each position of a 100 x 100 x 100 lattice occurs once, so merging duplicates cannot shrink
    // the system. Its matrix would take 8e12 bytes.
    for (int n = 0; n < 1000000; ++n)
        p.Add(n % 100, n / 100 % 100, n / 10000, 1);
    GriddingJob job = Job(p, 0, 99, 0, 99, 0, 99, 5, 5, 5);
    std::vector<float> list;
    for (int i = 0; i < 100; ++i)
        list.push_back(float(i));
    for (auto& d : job.distinct)
        d = &list;
    // More than the 100 distinct coordinates per axis: the blocked method gets one block with all
    // the points and has to refuse like the whole-set method.
    job.blockSize = {200, 200, 200};
    EXPECT_EQ(WriteGrid(job, 5, Path("blocked.grd")), -1);
    EXPECT_EQ(WriteGrid(job, 4, Path("whole.grd")), -1);
    ASSERT_EQ(ui.messages.size(), 2u);
    for (const auto& m : ui.messages)
        EXPECT_NE(m.text.find("1000000个数据点"), std::string::npos) << m.text;
    EXPECT_FALSE(fs::exists(Path("blocked.grd")));
    EXPECT_FALSE(fs::exists(Path("whole.grd")));
}

TEST_F(InterpolationTest, RadialBasisSolvesInDoublePrecision)
{
    // Points close together make an ill-conditioned system: the grid must
    // match weights found by an independent double-precision solve (QR).
    const Points p = Scattered(300, 17, 2.0);
    // w goes in as the point values and comes out of the solver as the weights, while a may be
    // used up. The result 300 means full rank, so the weights are unique.
    std::vector<double> a(300 * 300), w(p.v.begin(), p.v.end());
    auto phi = [](double r2) { return std::sqrt(r2 + 2.5e-7); };
    auto r2 = [&](int q, double X, double Y, double Z) {
        return std::pow(Z - p.z[q], 2) + std::pow(Y - p.y[q], 2) + std::pow(X - p.x[q], 2);
    };
    for (int r = 0; r < 300; ++r)
        for (int c = 0; c < 300; ++c)
            a[std::size_t(r) * 300 + c] = phi(r2(c, p.x[r], p.y[r], p.z[r]));
    ASSERT_EQ(SolveLeastSquares(a, 300, w), 300);
    std::vector<float> grid(6 * 6 * 6);
    ASSERT_EQ(FillRadialBasis(p.size(), p.x.data(), p.y.data(), p.z.data(), p.v.data(), grid.data(), 0, 2, 0, 2, 0, 2,
                              6, 6, 6), 1);
    double worst = 0;
    for (int k = 0; k < 6; ++k)
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < 6; ++i) {
                double v = 0;
                // Evaluates the sum of weighted kernels at the node itself; 0.4 is the spacing of
                // 6 nodes over 0 to 2.
                for (int q = 0; q < 300; ++q)
                    v += w[std::size_t(q)] * phi(r2(q, 0.4 * i, 0.4 * j, 0.4 * k));
                worst = std::max(worst, std::fabs(v - grid[std::size_t(i + 6 * (j + 6 * k))]));
            }
    EXPECT_LT(worst, 1e-4);
}

TEST_F(InterpolationTest, HeaderRangeCoversEveryNodeWritten)
{
    // Beyond the tetrahedron the interpolant leaves the values' range 1 ... 4.
    const Points p = Tetrahedron();
    for (bool logValue : {false, true}) {
        GriddingJob job = Job(p, -2, 3, -2, 3, -2, 3, 6, 6, 6);
        job.logValue = logValue;
        const CVoxDoc doc = Grid(job, 4);
        const auto [lo, hi] = std::minmax_element(doc.grid.values.begin(), doc.grid.values.end());
        const double vmin = logValue ? std::log(1.0) : 1.0, vmax = logValue ? std::log(4.0) : 4.0;
        // Makes sure the case tests anything: if no node left the range of the values, a header
        // that ignored the nodes would pass too.
        ASSERT_TRUE(*lo < vmin || *hi > vmax) << "the interpolant stays within the values";
        // The header range is the union of the values' range and the nodes' range, in logarithms
        // when logValue is set.
        EXPECT_EQ(doc.grid.valueMin, std::min(vmin, double(*lo))) << logValue;
        EXPECT_EQ(doc.grid.valueMax, std::max(vmax, double(*hi))) << logValue;
    }
}

TEST_F(InterpolationTest, ProgressCaptionsOfEachMethod)
{
    const Points p = Scattered(20, 2);
    GriddingJob job = Job(p, 0, 10, 0, 10, 0, 10, 5, 5, 5);
    std::vector<float> list = {0, 5, 10};
    for (auto& d : job.distinct)
        d = &list;
    // One row per method, indexed by its number, so a new method needs a row of its own here.
    const std::vector<std::vector<std::string>> expected = {
        {"Writting..."},
        {"Writting..."},
        {"Writting..."},
        {"插值计算...", "Writting..."},
        {"插值计算...", "Writting...", "Writting..."},
        {"插值计算...", "Writting..."},
    };
    for (int method = 0; method < kGridMethodCount; ++method) {
        // Drops what the previous method recorded; the captions compared are those of one
        // WriteGrid call.
        ui.progressRec.reset();
        ASSERT_EQ(WriteGrid(job, method, Path("p.grd")), 1);
        EXPECT_EQ(ui.progressRec.captions(), expected[std::size_t(method)]) << method;
        EXPECT_EQ(ui.progressRec.begins(), ui.progressRec.ends()) << method;
    }
    // Global weighting steps once per 100 nodes: 125 nodes, 2 steps.
    ui.progressRec.reset();
    std::vector<float> grid(125);
    FillGlobalIdw(p.size(), p.x.data(), p.y.data(), p.z.data(), p.v.data(), grid.data(), 0, 10, 0, 10, 0, 10, 5, 5, 5);
    EXPECT_EQ(ui.progressRec.steps(), 2);
}

} // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/volume/isosurface.h"
#include "core/volume/classify.h"
#include "core/model/voxdoc.h"
#include "core/base/recording.h"

using namespace vox;

// ---------------------------------------------------------------------------
// Allocation failure on demand: once armed, every allocation of at least
// kLargeAllocation bytes after the first `allowed` ones fails. Disarmed, the
// global allocation functions behave as the standard ones. They are kept out
// of line so that a tool that puts its own in their place (a memory checker)
// replaces both ends; failures then cannot be injected, and the test that
// needs them says so and skips.
// ---------------------------------------------------------------------------

namespace {
constexpr std::size_t kLargeAllocation = 4096;
std::atomic<bool> gArmed{false};
std::atomic<long> gLargeAllowed{0};

struct FailLargeAllocations {
    explicit FailLargeAllocations(long allowed)
    {
        gLargeAllowed = allowed;
        gArmed = true;
    }
    ~FailLargeAllocations() { gArmed = false; }
};

bool CanFailAllocations()
{
    FailLargeAllocations fail(0);
    try {
        std::vector<char> probe(kLargeAllocation);
        return probe.empty();
    } catch (const std::bad_alloc&) {
        return true;
    }
}
} // namespace

[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (gArmed && size >= kLargeAllocation && gLargeAllowed.fetch_sub(1) <= 0)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// The other forms of new and delete pair with these, so that memory from any
// of them can go back through any other (the standard library mixes them).
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

using Edge = std::pair<int, int>; // corners, smaller first
using Polygon = std::vector<Edge>;

Edge MakeEdge(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

// The polygons of one entry of the case table.
std::vector<Polygon> EntryPolygons(const CubeCase& e)
{
    std::vector<Polygon> out(1);
    for (int p = 0; p < e.count; ++p) {
        const int a = e.pairs[std::size_t(p)][0], b = e.pairs[std::size_t(p)][1];
        if (a < 0)
            out.emplace_back();
        else
            out.back().push_back(MakeEdge(a, b));
    }
    out.pop_back(); // every polygon is terminated, so the last one is empty
    return out;
}

// "0-1 0-3 0-4 / 1-2 2-6 2-3" as polygons.
std::vector<Polygon> ParseRow(const std::string& text)
{
    std::vector<Polygon> out(1);
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        if (w == "/")
            out.emplace_back();
        else
            out.back().push_back(MakeEdge(w[0] - '0', w[2] - '0'));
    }
    return out;
}

bool SameUpToRotation(const Polygon& a, const Polygon& b)
{
    if (a.size() != b.size())
        return false;
    Polygon r = b;
    for (std::size_t i = 0; i < r.size(); ++i, std::rotate(r.begin(), r.begin() + 1, r.end()))
        if (r == a)
            return true;
    return false;
}

Polygon Reversed(Polygon p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

// The enclosed corners of case c, as the table chooses them.
unsigned EnclosedSide(int c)
{
    const int outside = std::popcount(unsigned(c));
    if (outside <= 3 || (outside == 4 && !(c & 0x80)))
        return unsigned(c);
    return ~unsigned(c) & 0xffu;
}

// Sign of the dot product between a polygon's right-hand normal (Newell) and
// the direction from its centre to the enclosed corners it touches.
long WindingTowards(const Polygon& p, unsigned side)
{
    const auto mid = [](Edge e, int k) { return kCubeCorners[e.first][k] + kCubeCorners[e.second][k]; };
    long n[3] = {0, 0, 0}, centre[3] = {0, 0, 0};
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Edge a = p[i], b = p[(i + 1) % p.size()];
        n[0] += (mid(a, 1) - mid(b, 1)) * (mid(a, 2) + mid(b, 2));
        n[1] += (mid(a, 2) - mid(b, 2)) * (mid(a, 0) + mid(b, 0));
        n[2] += (mid(a, 0) - mid(b, 0)) * (mid(a, 1) + mid(b, 1));
        for (int k = 0; k < 3; ++k)
            centre[k] += mid(a, k);
    }
    long dot = 0;
    for (const Edge& e : p)
        for (int c : {e.first, e.second})
            if ((side >> c) & 1u)
                for (int k = 0; k < 3; ++k)
                    dot += n[k] * (2 * long(p.size()) * kCubeCorners[c][k] - centre[k]);
    return dot;
}

// ---------------------------------------------------------------------------
// The case table
// ---------------------------------------------------------------------------

struct TableRow {
    int c;
    const char* entry;
    std::set<int> reversed; // polygons (by position in the row) that wind away from their corners
};

// Entries as the program has always had them (pairs a-b, polygons separated
// by a slash). Their windings are mixed: case 1 turns its normal towards the
// enclosed corner, case 128 away from it. The table winds every polygon
// towards its enclosed corners, so a row's polygon must come out as written
// when it winds that way and reversed when it does not.
const TableRow kRows[] = {
    {1, "0-1 0-3 0-4", {}},
    {3, "0-4 1-5 1-2 0-3", {}},
    {5, "0-1 0-3 0-4 / 1-2 2-6 2-3", {}},
    {7, "0-4 2-6 2-3 0-3 / 0-4 2-6 1-5", {1}},
    {15, "0-4 1-5 2-6 3-7", {}},
    {23, "4-5 2-6 0-3 / 2-6 0-3 2-3 / 4-7 4-5 0-3 / 1-5 2-6 4-5", {1}},
    {39, "0-3 2-3 2-6 0-4 / 2-6 0-4 4-5 5-6", {0}},
    {90, "1-0 1-5 1-2 / 3-0 3-7 3-2 / 4-0 4-7 4-5 / 6-2 6-7 6-5", {1, 3}},
    {91, "2-1 2-3 2-6 / 5-1 5-4 5-6 / 7-4 7-3 7-6", {0}},
    {127, "3-7 4-7 6-7", {0}},
    {128, "7-6 7-3 7-4", {0}},
    {254, "0-1 0-3 0-4", {}},
};

TEST(CubeCaseTable, ReproducesTheKnownEntries)
{
    const CubeCaseTable& table = CubeCaseTable::Get();
    for (const TableRow& row : kRows) {
        SCOPED_TRACE("case " + std::to_string(row.c));
        const std::vector<Polygon> want = ParseRow(row.entry);
        std::vector<Polygon> got = EntryPolygons(table[row.c]);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            // The row's check of its own winding, so that the reversal list above is right.
            EXPECT_EQ(WindingTowards(want[i], EnclosedSide(row.c)) < 0, row.reversed.count(int(i)) == 1) << i;
            const Polygon expected = row.reversed.count(int(i)) ? Reversed(want[i]) : want[i];
            const auto match = std::find_if(got.begin(), got.end(),
                                            [&](const Polygon& p) { return SameUpToRotation(p, expected); });
            ASSERT_NE(match, got.end()) << "polygon " << i << " of the row";
            got.erase(match);
        }
    }
}

TEST(CubeCaseTable, EveryEntryCoversItsCutEdgesWithSmallPolygons)
{
    const CubeCaseTable& table = CubeCaseTable::Get();
    EXPECT_EQ(table[0].count, 0);
    EXPECT_EQ(table[255].count, 0);
    int longest = 0;
    for (int c = 1; c < 255; ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        const CubeCase& e = table[c];
        longest = std::max(longest, e.count);
        // Entries c and 255 - c are the same, pair for pair.
        ASSERT_EQ(e.count, table[255 - c].count);
        EXPECT_TRUE(std::equal(e.pairs.begin(), e.pairs.begin() + e.count, table[255 - c].pairs.begin()));

        const unsigned side = EnclosedSide(c);
        std::set<Edge> used;
        for (const Polygon& p : EntryPolygons(e)) {
            EXPECT_TRUE(p.size() == 3 || p.size() == 4);
            EXPECT_GT(WindingTowards(p, side), 0);
            used.insert(p.begin(), p.end());
        }
        // The vertices are exactly the edges with one corner on each side.
        std::set<Edge> cut;
        for (const auto& edge : kCubeEdges)
            if (((side >> edge[0]) & 1u) != ((side >> edge[1]) & 1u))
                cut.insert(MakeEdge(edge[0], edge[1]));
        EXPECT_EQ(used, cut);
        // The first corner of each pair is the enclosed one.
        for (int p = 0; p < e.count; ++p) {
            const int first = e.pairs[std::size_t(p)][0];
            EXPECT_TRUE(first < 0 || ((side >> first) & 1u)) << "pair " << p;
        }
    }
    EXPECT_EQ(longest, 16);
}

// ---------------------------------------------------------------------------
// Volumes
// ---------------------------------------------------------------------------

// A volume with unit spacing from the origin whose classes come from cls(i, j, k)
// and values from val(i, j, k), grouped for isosurfaces.
template <class Cls, class Val>
CVoxDoc MakeVolume(int nx, int ny, int nz, Cls cls, Val val)
{
    CVoxDoc doc;
    doc.grid.nx = nx, doc.grid.ny = ny, doc.grid.nz = nz;
    doc.grid.xMax = nx - 1, doc.grid.yMax = ny - 1, doc.grid.zMax = nz - 1;
    doc.grid.values.resize(doc.NodeCount());
    std::vector<ClassIndex> classes(doc.NodeCount());
    std::size_t n = 0;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i, ++n) {
                classes[n] = cls(i, j, k);
                doc.grid.values[n] = val(i, j, k);
            }
    doc.classes.classOfNode.Assign(classes);
    GroupClasses(doc);
    return doc;
}

template <class Cls>
CVoxDoc MakeVolume(int nx, int ny, int nz, Cls cls)
{
    return MakeVolume(nx, ny, nz, cls, [](int i, int j, int k) { return float(i * i + 2 * j + 3 * k); });
}

using Point = std::array<float, 3>;

// The polygons of a mesh as vertex positions; fails the test on a polygon
// that has not 3 or 4 vertices or a mesh that does not end with a terminator.
std::vector<std::vector<Point>> MeshPolygons(const CVoxDoc& doc, const IsoMesh& m)
{
    std::vector<std::vector<Point>> out;
    const MeshGeometry geometry(doc);
    std::size_t corners = 0;
    m.ForEachPolygon([&](const IsoMesh::Index* c, int n) {
        EXPECT_TRUE(n == 3 || n == 4);
        corners += std::size_t(n);
        auto& p = out.emplace_back();
        for (int q = 0; q < n; ++q) {
            EXPECT_LT(c[q], m.VertexCount());
            Point at{};
            if (c[q] < m.VertexCount()) {
                EXPECT_TRUE(geometry.Vertex(m.edges[c[q]], at.data(), nullptr));
            }
            p.push_back(at);
        }
    });
    EXPECT_EQ(corners, m.indices.size());
    return out;
}

// Every vertex is stored once (no two on one cube edge) and used by a polygon.
void ExpectVerticesStoredOnce(const IsoMesh& m)
{
    const std::set<IsoMesh::Edge> edges(m.edges.begin(), m.edges.end());
    EXPECT_EQ(edges.size(), m.VertexCount()) << "a vertex stored twice";
    std::vector<bool> used(m.VertexCount(), false);
    for (IsoMesh::Index i : m.indices)
        if (i < used.size())
            used[i] = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << "a vertex no polygon uses";
}

// Number of polygon edges not shared by exactly two polygons (0 for a closed surface).
int OpenEdges(const CVoxDoc& doc, const IsoMesh& m)
{
    std::map<std::pair<Point, Point>, int> uses;
    for (const auto& p : MeshPolygons(doc, m))
        for (std::size_t i = 0; i < p.size(); ++i)
            ++uses[std::minmax(p[i], p[(i + 1) % p.size()])];
    int open = 0;
    for (const auto& [edge, n] : uses)
        open += n != 2;
    return open;
}

const IsoMesh* MeshOf(const CVoxDoc& doc, int cls)
{
    for (const IsoMesh& m : doc.meshes)
        if (m.classIndex == cls)
            return &m;
    return nullptr;
}

// The vertex positions of a mesh, without repeats.
std::set<Point> Corners(const CVoxDoc& doc, const IsoMesh& m)
{
    std::set<Point> out;
    for (const auto& p : MeshPolygons(doc, m))
        out.insert(p.begin(), p.end());
    return out;
}

float Extent(const CVoxDoc& doc, const IsoMesh& m, int axis, bool high)
{
    float e = high ? -1e30f : 1e30f;
    for (const Point& p : Corners(doc, m))
        e = high ? std::max(e, p[std::size_t(axis)]) : std::min(e, p[std::size_t(axis)]);
    return e;
}

TEST(Isosurface, SingleNodeGivesAClosedOctahedron)
{
    CVoxDoc doc = MakeVolume(7, 7, 7, [](int i, int j, int k) { return i == 3 && j == 3 && k == 3 ? 4 : 0; });
    ASSERT_EQ(BuildIsosurfaces(doc), 2);
    const IsoMesh* m = MeshOf(doc, 4);
    ASSERT_NE(m, nullptr);
    const auto polygons = MeshPolygons(doc, *m);
    EXPECT_EQ(polygons.size(), 8u);
    for (const auto& p : polygons)
        EXPECT_EQ(p.size(), 3u);
    EXPECT_EQ(OpenEdges(doc, *m), 0);
    const std::set<Point> tips = {{2.5f, 3, 3}, {3.5f, 3, 3}, {3, 2.5f, 3}, {3, 3.5f, 3}, {3, 3, 2.5f}, {3, 3, 3.5f}};
    EXPECT_EQ(Corners(doc, *m), tips);
    EXPECT_EQ(m->VertexCount(), 6u); // each tip once, shared by four triangles
    // The surrounding class holds the grid's outer surface and the same hole.
    EXPECT_EQ(OpenEdges(doc, *MeshOf(doc, 0)), 0);
}

TEST(Isosurface, ClassesAtTheGridFacesAndCutsAreClosed)
{
    struct Case {
        const char* name;
        int (*cls)(int i, int j, int k);
        Point low, high; // extent of class 1's surface
    };
    const Case cases[] = {
        // A slab along the x = 0 face touches five faces of the grid.
        {"slab at a face", [](int i, int, int) { return i <= 1 ? 1 : 0; }, {-0.5f, -0.5f, -0.5f}, {1.5f, 4.5f, 3.5f}},
        // The cutting box removed the nodes with i >= 3 from a block: its surface closes along the cut.
        {"cut block", [](int i, int j, int k) { return i >= 3 ? -100 : (j >= 1 && j <= 3 && k >= 1 ? 1 : 0); },
         {-0.5f, 0.5f, 0.5f}, {2.5f, 3.5f, 3.5f}},
        // Columns of blank nodes count as outside too.
        {"blank nodes", [](int i, int j, int) { return i % 3 == 1 && j % 2 == 1 ? -1 : 1; },
         {-0.5f, -0.5f, -0.5f}, {5.5f, 4.5f, 3.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVoxDoc doc = MakeVolume(6, 5, 4, c.cls);
        BuildIsosurfaces(doc);
        ASSERT_NE(MeshOf(doc, 1), nullptr);
        for (const IsoMesh& m : doc.meshes) {
            EXPECT_GT(m.VertexCount(), 0u);
            EXPECT_EQ(OpenEdges(doc, m), 0) << "class " << m.classIndex;
        }
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(Extent(doc, *MeshOf(doc, 1), a, false), c.low[std::size_t(a)]) << a;
            EXPECT_EQ(Extent(doc, *MeshOf(doc, 1), a, true), c.high[std::size_t(a)]) << a;
        }
    }
}

TEST(Isosurface, NodesTouchingAcrossAFaceDiagonalStaySeparate)
{
    // Nodes (2,2,2) and (3,2,1) are corners 0 and 2 of cell (2,2,2): case 250.
    CVoxDoc doc = MakeVolume(6, 6, 6, [](int i, int j, int k) {
        return (i == 2 && j == 2 && k == 2) || (i == 3 && j == 2 && k == 1) ? 1 : 0;
    });
    EXPECT_EQ(EntryPolygons(CubeCaseTable::Get()[250]).size(), 2u);
    BuildIsosurfaces(doc);
    const IsoMesh* m = MeshOf(doc, 1);
    ASSERT_NE(m, nullptr);
    const auto polygons = MeshPolygons(doc, *m);
    EXPECT_EQ(polygons.size(), 16u); // two octahedra, no tube between them
    for (const auto& p : polygons)
        EXPECT_EQ(p.size(), 3u);
    EXPECT_EQ(Corners(doc, *m).size(), 12u);
    EXPECT_EQ(OpenEdges(doc, *m), 0);
}

TEST(Isosurface, OneMeshPerGroupInGroupOrderWithProgress)
{
    CVoxDoc doc = MakeVolume(5, 5, 5, [](int i, int, int) { return i < 2 ? 3 : 7; });
    // Groups as a caller may hand them over: any order, and a class without colour.
    doc.classes.groups.insert(doc.classes.groups.begin() + 1, ClassGroup{-1, 0, 0, 0, 4, 4, 4});
    std::swap(doc.classes.groups.front(), doc.classes.groups.back());
    RecordingUi ui;
    RecordingProgress own;
    IsoBuildOptions options;
    options.progress = &own;
    ASSERT_EQ(BuildIsosurfaces(doc, options), 2);
    EXPECT_EQ(doc.meshes[0].classIndex, 7);
    EXPECT_EQ(doc.meshes[1].classIndex, 3);
    EXPECT_EQ(doc.GroupCount(), 0);
    EXPECT_EQ(own.captions(), std::vector<std::string>{"正在构造等值面..."});
    EXPECT_EQ(own.steps(), 3);
    EXPECT_EQ(own.ends(), 1);
    // Nothing reaches the window's indicator or its messages.
    EXPECT_EQ(ui.progressRec.begins(), 0);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(Isosurface, WithoutGroupsThereAreNoMeshes)
{
    CVoxDoc doc = MakeVolume(4, 4, 4, [](int i, int, int) { return i % 3; });
    ASSERT_EQ(BuildIsosurfaces(doc), 3);
    // A second build without grouping again: the groups are gone, and so are the meshes.
    EXPECT_EQ(BuildIsosurfaces(doc), 0);
    EXPECT_EQ(doc.MeshCount(), 0);
    EXPECT_EQ(doc.GroupCount(), 0);
    // No volume at all.
    CVoxDoc empty;
    RecordingProgress own;
    IsoBuildOptions options;
    options.progress = &own;
    EXPECT_EQ(BuildIsosurfaces(empty, options), 0);
    EXPECT_EQ(empty.MeshCount(), 0);
    EXPECT_EQ(own.begins(), 1);
    EXPECT_EQ(own.ends(), 1);
}

TEST(Isosurface, NormalsFollowTheGradientUpToTheGridFaces)
{
    // In a linear field every node has the same gradient, also on the grid's
    // faces, where a neighbour is missing (and the next array entry belongs to
    // another row or plane). Spacings differ per axis.
    CVoxDoc doc = MakeVolume(
        5, 4, 6, [](int i, int j, int k) { return (i + j + k) % 2; },
        [](int i, int j, int k) { return float(3 * i - 2 * j + k); });
    doc.grid.xMax = 8, doc.grid.yMax = 1.5, doc.grid.zMax = 10; // spacing 2, 0.5, 2
    GroupClasses(doc);
    BuildIsosurfaces(doc);
    const float g[3] = {3.0f / 2, -2.0f / 0.5f, 1.0f / 2}; // direction of the gradient
    int checked = 0;
    const MeshGeometry geometry(doc);
    for (const IsoMesh& m : doc.meshes)
        for (std::size_t v = 0; v < m.VertexCount(); ++v) {
            float n[3];
            ASSERT_TRUE(geometry.Vertex(m.edges[v], nullptr, n));
            const float s = n[0] / g[0];
            ASSERT_GT(s, 0);
            EXPECT_FLOAT_EQ(n[1], s * g[1]);
            EXPECT_FLOAT_EQ(n[2], s * g[2]);
            ++checked;
        }
    EXPECT_GT(checked, 500);
}

TEST(Isosurface, OutOfMemoryReleasesTheMeshesAndKeepsTheVolume)
{
    const auto make = [] {
        // Planes wide enough that the sweeps' own buffers count as large too.
        return MakeVolume(40, 30, 8, [](int i, int j, int k) { return (i / 3 + j / 4 + k / 5) % 4; });
    };
    if (!CanFailAllocations())
        GTEST_SKIP() << "allocation failures cannot be injected under this allocator";
    CVoxDoc reference = make();
    BuildIsosurfaces(reference);
    // Fail the first large allocation, then the second, and so on (further
    // apart later on): every failure point ends the same way, until the build fits.
    for (long allowed = 0;; allowed = allowed < 8 ? allowed + 1 : allowed * 3 / 2) {
        SCOPED_TRACE(allowed);
        CVoxDoc doc = make();
        RecordingUi ui;
        RecordingProgress own;
        IsoBuildOptions options{allowed % 2 ? 2 : 1};
        options.progress = &own;
        int result;
        {
            FailLargeAllocations fail(allowed);
            result = BuildIsosurfaces(doc, options);
        }
        EXPECT_EQ(doc.GroupCount(), 0);
        EXPECT_EQ(doc.grid.values.size(), 9600u);
        EXPECT_EQ(doc.classes.classOfNode.size(), 9600u);
        EXPECT_EQ(own.ends(), 1);
        EXPECT_TRUE(ui.messages.empty()) << "the build shows nothing; its caller says kIsoOutOfMemory";
        if (result >= 0) {
            EXPECT_GT(allowed, 2);
            EXPECT_TRUE(ui.messages.empty());
            ASSERT_EQ(doc.MeshCount(), reference.MeshCount());
            for (int m = 0; m < doc.MeshCount(); ++m)
            {
                EXPECT_EQ(doc.meshes[std::size_t(m)].edges, reference.meshes[std::size_t(m)].edges);
                EXPECT_EQ(doc.meshes[std::size_t(m)].indices, reference.meshes[std::size_t(m)].indices);
            }
            break;
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(doc.MeshCount(), 0);
        ASSERT_LT(allowed, 1000);
    }
}

// ---------------------------------------------------------------------------
// The build against a plain walk over each class's bounding box
// ---------------------------------------------------------------------------

float Derivative(const CVoxDoc& doc, int x, int y, int z, int axis)
{
    const int n[3] = {doc.grid.nx, doc.grid.ny, doc.grid.nz};
    const int at[3] = {x, y, z};
    const float d[3] = {doc.classes.dx, doc.classes.dy, doc.classes.dz};
    int lo[3] = {x, y, z}, hi[3] = {x, y, z};
    if (n[axis] < 2)
        return 0.0f;
    lo[axis] = std::max(at[axis] - 1, 0);
    hi[axis] = std::min(at[axis] + 1, n[axis] - 1);
    const auto v = [&](const int* p) { return doc.grid.values[std::size_t(p[0] + doc.grid.nx * (p[1] + doc.grid.ny * p[2]))]; };
    const float diff = v(hi) - v(lo);
    return hi[axis] - lo[axis] == 2 ? 2.0f * diff / d[axis] : 2.0f * (2.0f * diff) / d[axis];
}

// A mesh as a plain walk builds it: every polygon with its own corners.
struct WalkedMesh {
    int classIndex = 0;
    std::vector<float> vertices, normals; // x, y, z per polygon corner
    std::vector<std::uint8_t> sides;
};

std::vector<WalkedMesh> PlainWalk(const CVoxDoc& doc)
{
    const CubeCaseTable& table = CubeCaseTable::Get();
    const auto inGrid = [&](int x, int y, int z) {
        return x >= 0 && y >= 0 && z >= 0 && x < doc.grid.nx && y < doc.grid.ny && z < doc.grid.nz;
    };
    std::vector<WalkedMesh> out;
    for (const ClassGroup& g : doc.classes.groups) {
        if (g.classIndex < 0)
            continue;
        WalkedMesh& m = out.emplace_back();
        m.classIndex = g.classIndex;
        for (int z = g.kMin; z <= g.kMax + 1; ++z)
            for (int y = g.jMin - 1; y <= g.jMax; ++y)
                for (int x = g.iMin - 1; x <= g.iMax; ++x) {
                    int node[8][3];
                    unsigned c = 0;
                    for (int k = 0; k < 8; ++k) {
                        for (int a = 0; a < 3; ++a)
                            node[k][a] = (a == 0 ? x : a == 1 ? y : z) + kCubeCorners[std::size_t(k)][std::size_t(a)];
                        const bool inside = inGrid(node[k][0], node[k][1], node[k][2]) &&
                            doc.classes.classOfNode[std::size_t(node[k][0] + doc.grid.nx * (node[k][1] + doc.grid.ny * node[k][2]))] ==
                                g.classIndex;
                        c |= unsigned(!inside) << k;
                    }
                    const CubeCase& e = table[int(c)];
                    int corners = 0;
                    for (int p = 0; p < e.count; ++p) {
                        const int a = e.pairs[std::size_t(p)][0], b = e.pairs[std::size_t(p)][1];
                        if (a < 0) {
                            m.sides.push_back(std::uint8_t(corners));
                            corners = 0;
                            continue;
                        }
                        ++corners;
                        const double origin[3] = {doc.grid.xMin, doc.grid.yMin, doc.grid.zMin};
                        const float spacing[3] = {doc.classes.dx, doc.classes.dy, doc.classes.dz};
                        for (int axis = 0; axis < 3; ++axis) {
                            const float pa = float(origin[axis]) + float(node[a][axis]) * spacing[axis];
                            const float pb = float(origin[axis]) + float(node[b][axis]) * spacing[axis];
                            m.vertices.push_back(0.5f * (pa + pb));
                            const auto grad = [&](const int* q) {
                                return inGrid(q[0], q[1], q[2]) ? Derivative(doc, q[0], q[1], q[2], axis) : 0.0f;
                            };
                            m.normals.push_back(0.5f * (grad(node[a]) + grad(node[b])));
                        }
                    }
                }
    }
    return out;
}

// The positions (or normals) of a mesh's polygon corners, polygon after polygon.
std::vector<float> CornerValues(const CVoxDoc& doc, const IsoMesh& m, bool normals)
{
    FloatArray of(3 * m.VertexCount());
    EXPECT_TRUE(MeshGeometry(doc).Compute(m, normals ? nullptr : of.data(), normals ? of.data() : nullptr));
    std::vector<float> out;
    for (IsoMesh::Index i : m.indices)
        out.insert(out.end(), of.begin() + 3 * std::ptrdiff_t(i), of.begin() + 3 * std::ptrdiff_t(i) + 3);
    return out;
}

bool BitIdentical(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(Isosurface, OneSweepEqualsTheWalkOfEachClass)
{
    std::mt19937 rng(20240611);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int nx = pick(2, 12), ny = pick(2, 12), nz = pick(2, 12);
        // Classes in blocks of random size, with blank and cut nodes among them.
        const int bx = pick(1, 4), by = pick(1, 4), bz = pick(1, 4), classes = pick(1, 6);
        std::vector<int> blockClass(4096);
        for (int& c : blockClass) {
            const int r = pick(0, classes + 1);
            c = r == classes ? -1 : r == classes + 1 ? -100 : r;
        }
        CVoxDoc doc = MakeVolume(
            nx, ny, nz, [&](int i, int j, int k) { return blockClass[std::size_t((i / bx) + 16 * (j / by) + 256 * (k / bz))]; },
            [&](int, int, int) { return std::uniform_real_distribution<float>(-5, 5)(rng); });
        doc.grid.xMin = -1.3, doc.grid.xMax = 7.9, doc.grid.yMin = 100.25, doc.grid.yMax = 99.0, doc.grid.zMin = 0.1, doc.grid.zMax = 12.7;
        GroupClasses(doc);
        if (round % 3 == 1 && doc.GroupCount() > 1) {
            // Boxes that no longer match the classes are walked as they are.
            doc.classes.groups[0].iMax = std::max(doc.classes.groups[0].iMin, doc.classes.groups[0].iMax - 2);
            doc.classes.groups[1].kMin += 1;
        }
        if (round % 5 == 2 && doc.GroupCount() > 0) {
            // Two groups of one class: each gets a mesh of its own.
            ClassGroup twice = doc.classes.groups[0];
            twice.jMin = std::min(twice.jMin + 1, twice.jMax);
            doc.classes.groups.push_back(twice);
        }
        const std::vector<WalkedMesh> want = PlainWalk(doc);
        const std::vector<ClassGroup> groups = doc.classes.groups;
        for (int threads : {1, 2, 3}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            doc.classes.groups = groups;
            ASSERT_EQ(BuildIsosurfaces(doc, IsoBuildOptions{threads}), int(want.size()));
            for (std::size_t m = 0; m < want.size(); ++m) {
                EXPECT_EQ(doc.meshes[m].classIndex, want[m].classIndex);
                const IsoMesh& got = doc.meshes[m];
                EXPECT_TRUE(std::equal(got.sides.begin(), got.sides.end(), want[m].sides.begin(), want[m].sides.end()))
                    << "mesh " << m;
                EXPECT_TRUE(BitIdentical(CornerValues(doc, got, false), want[m].vertices)) << "mesh " << m;
                EXPECT_TRUE(BitIdentical(CornerValues(doc, got, true), want[m].normals)) << "mesh " << m;
                ExpectVerticesStoredOnce(got);
            }
        }
    }
}

TEST(Isosurface, TallVolumesJoinTheirSlabsOnAnyThreadCount)
{
    // Grids tall enough to be cut into many slabs of z: every corner on the
    // first cell plane of a slab takes its vertex from the slab before, also
    // where a class's box starts or ends right at a seam; and a build over
    // the storage of an earlier one gives the same.
    std::mt19937 rng(20270103);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int nx = pick(3, 9), ny = pick(3, 9), nz = pick(33, 90);
        const int bz = pick(1, 3), classes = pick(2, 5);
        std::vector<int> blockClass(9 * 9 * 90);
        for (int& c : blockClass) {
            const int r = pick(0, classes);
            c = r == classes ? -1 : r;
        }
        CVoxDoc doc = MakeVolume(
            nx, ny, nz, [&](int i, int j, int k) { return blockClass[std::size_t(i + 9 * (j + 9 * (k / bz)))]; },
            [&](int, int, int) { return std::uniform_real_distribution<float>(-5, 5)(rng); });
        GroupClasses(doc);
        if (doc.GroupCount() > 1) {
            doc.classes.groups[0].kMin = std::min(doc.classes.groups[0].kMax, 4 * pick(1, 7));
            doc.classes.groups[1].kMax = std::max(doc.classes.groups[1].kMin, 4 * pick(1, 7) - 1);
        }
        const std::vector<WalkedMesh> want = PlainWalk(doc);
        const std::vector<ClassGroup> groups = doc.classes.groups;
        // A build before, of other surfaces, whose storage the next one takes over.
        doc.classes.groups.assign(groups.rbegin(), groups.rend());
        BuildIsosurfaces(doc);
        for (int threads : {1, 2, 3, 7}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            doc.classes.groups = groups;
            ASSERT_EQ(BuildIsosurfaces(doc, IsoBuildOptions{threads}), int(want.size()));
            for (std::size_t m = 0; m < want.size(); ++m) {
                const IsoMesh& got = doc.meshes[m];
                EXPECT_TRUE(std::equal(got.sides.begin(), got.sides.end(), want[m].sides.begin(), want[m].sides.end()))
                    << "mesh " << m;
                EXPECT_TRUE(BitIdentical(CornerValues(doc, got, false), want[m].vertices)) << "mesh " << m;
                ExpectVerticesStoredOnce(got);
            }
        }
    }
}

TEST(Isosurface, ConvexBlobsAreClosed)
{
    // An axis-aligned ellipsoid leaves no cell face with two diagonal corners
    // on one side and the other two on the other, so every surface around it,
    // clipped by the grid or not, must close.
    std::mt19937 rng(77);
    const auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const float c[3] = {real(-2, 14), real(-2, 12), real(-2, 10)};
        const float r[3] = {real(0.8f, 7), real(0.8f, 7), real(0.8f, 7)};
        CVoxDoc doc = MakeVolume(13, 11, 9, [&](int i, int j, int k) {
            const float q = (i - c[0]) * (i - c[0]) / (r[0] * r[0]) + (j - c[1]) * (j - c[1]) / (r[1] * r[1]) +
                            (k - c[2]) * (k - c[2]) / (r[2] * r[2]);
            return q <= 1 ? 2 : 5;
        });
        BuildIsosurfaces(doc);
        for (const IsoMesh& m : doc.meshes)
            EXPECT_EQ(OpenEdges(doc, m), 0) << "class " << m.classIndex;
    }
}

} // namespace

// Which polygons lie wholly inside the solid of two classes: a plane between
// classes 0 and 1 across an 8-node cube. Of its 7 x 7 quadrilaterals those
// whose touched cells all lie inside the grid (the middle 5 x 5) get the
// other class; the caps at the grid faces and anything touching a third
// class get -1, and so does everything between two classes when either
// surface has a slit anywhere.
TEST(Isosurface, PolygonPartnersAreTheInsideOfTwoSealedClassesAlone)
{
    enum Extra { None, ThirdClass, Saddle, Slit };
    const auto plane = [](Extra extra) {
        return [extra](int i, int j, int k) -> ClassIndex {
            if (extra == ThirdClass && i == 4 && j == 3 && k == 3)
                return 2;
            // Class-1 nodes touching across a face diagonal inside class 0
            // (x = 1): both cells beside the face cut each off (no slit).
            if (extra >= Saddle && i == 1 && ((j == 3 && k == 3) || (j == 4 && k == 4)))
                return 1;
            // Three more on the far side: that cell joins them across the
            // face, its neighbour does not, and the surfaces of 0 and 1 both
            // have a slit there.
            if (extra == Slit && i == 2 && ((j == 3 && k == 3) || (j == 4 && k == 4) || (j == 3 && k == 4)))
                return 1;
            return i < 4 ? 0 : 1;
        };
    };
    // elsewhere: the polygons of the two class-1 nodes in class 0 (their
    // cells hold the two classes alone).
    const struct { const char* name; Extra extra; int onPlane, elsewhere; } cases[] = {
        {"plane", None, 25, 0},
        {"a class-2 node beside the plane", ThirdClass, 25 - 16, 0},
        {"a saddle away from the plane", Saddle, 25, 16},
        {"a slit away from the plane", Slit, 0, 0},
    };
    for (const auto& c : cases) {
        CVoxDoc doc = MakeVolume(8, 8, 8, plane(c.extra));
        ASSERT_GT(BuildIsosurfaces(doc), 0) << c.name;
        const SurfaceSeals seals(doc);
        EXPECT_EQ(seals.Sealed(0), c.extra != Slit) << c.name;
        EXPECT_EQ(seals.Sealed(1), c.extra != Slit) << c.name;
        const IsoMesh* zero = MeshOf(doc, 0);
        ASSERT_NE(zero, nullptr);
        const auto partners = PolygonPartners(doc, *zero, seals);
        const auto polygons = MeshPolygons(doc, *zero);
        ASSERT_EQ(partners.size(), polygons.size()) << c.name;
        int onPlane = 0, elsewhere = 0;
        for (std::size_t p = 0; p < polygons.size(); ++p) {
            if (partners[p] < 0)
                continue;
            EXPECT_EQ(partners[p], 1) << c.name;
            if (polygons[p][0][0] != 3.5f) {
                ++elsewhere;
                continue;
            }
            ++onPlane;
            for (const Point& at : polygons[p]) {
                EXPECT_EQ(at[0], 3.5f) << c.name; // on the plane, away from the grid faces
                EXPECT_GE(at[1], 1.0f) << c.name;
                EXPECT_LE(at[1], 6.0f) << c.name;
            }
        }
        EXPECT_EQ(onPlane, c.onPlane) << c.name;
        EXPECT_EQ(elsewhere, c.elsewhere) << c.name;
    }
}

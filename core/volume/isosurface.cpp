#include "core/volume/isosurface.h"

#include "core/base/largepages.h"
#include "core/base/parallel.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "core/model/voxdoc.h"
#include "core/store/volumestore.h"

namespace vox {

// ---------------------------------------------------------------------------
// The case table
// ---------------------------------------------------------------------------

namespace {

// The six cube faces, each as its four corners in cyclic order.
constexpr int kFaces[6][4] = {
    {0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5},
};

bool Joined(int a, int b)
{
    int d = 0;
    for (int k = 0; k < 3; ++k)
        d += std::abs(kCubeCorners[a][k] - kCubeCorners[b][k]);
    return d == 1;
}

bool In(unsigned mask, int corner) { return (mask >> corner) & 1u; }

// The corners of `side` joined to `corner` by cube edges, directly or through other corners of `side`.
unsigned GroupOf(unsigned side, int corner)
{
    unsigned group = 1u << corner;
    for (bool grown = true; grown;) {
        grown = false;
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b)
                if (In(group, a) && In(side, b) && !In(group, b) && Joined(a, b)) {
                    group |= 1u << b;
                    grown = true;
                }
    }
    return group;
}

struct Pair {
    int in, out; // enclosed corner, other corner
    bool operator==(const Pair&) const = default;
};

int LeavingEdges(unsigned group, int corner)
{
    int n = 0;
    for (int b = 0; b < 8; ++b)
        n += Joined(corner, b) && !In(group, b);
    return n;
}

// The edges leaving the group, in cyclic order around it: two leaving edges
// are neighbours when they lie on one face (on every face the group's corners
// form one run, so a face holds either none or two of them). The walk starts
// at the smallest pair and runs so that the right-hand normal points to the group.
std::vector<Pair> Ring(unsigned group)
{
    std::vector<Pair> cut;
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
            if (In(group, a) && !In(group, b) && Joined(a, b))
                cut.push_back({a, b});
    const auto id = [&](Pair p) { return int(std::find(cut.begin(), cut.end(), p) - cut.begin()); };

    std::vector<std::array<int, 2>> next(cut.size(), {-1, -1});
    const auto link = [&](int u, int v) {
        for (int e : {u, v}) {
            const int other = e == u ? v : u;
            (next[e][0] < 0 ? next[e][0] : next[e][1]) = other;
        }
    };
    for (const auto& f : kFaces) {
        int onFace[2], n = 0;
        for (int i = 0; i < 4; ++i) {
            const int a = f[i], b = f[(i + 1) % 4];
            if (In(group, a) != In(group, b) && n < 2)
                onFace[n++] = In(group, a) ? id({a, b}) : id({b, a});
        }
        if (n == 2)
            link(onFace[0], onFace[1]);
    }

    std::vector<Pair> ring{cut[0]};
    for (int prev = 0, cur = next[0][0]; cur != 0 && cur >= 0;) {
        ring.push_back(cut[std::size_t(cur)]);
        const int step = next[cur][0] == prev ? next[cur][1] : next[cur][0];
        prev = cur;
        cur = step;
    }

    // Orientation: Newell's normal of the edge midpoints against the direction to the group.
    const auto mid = [](Pair p, int k) { return kCubeCorners[p.in][k] + kCubeCorners[p.out][k]; }; // doubled
    long n[3] = {0, 0, 0}, centre[3] = {0, 0, 0};
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Pair a = ring[i], b = ring[(i + 1) % ring.size()];
        n[0] += (mid(a, 1) - mid(b, 1)) * (mid(a, 2) + mid(b, 2));
        n[1] += (mid(a, 2) - mid(b, 2)) * (mid(a, 0) + mid(b, 0));
        n[2] += (mid(a, 0) - mid(b, 0)) * (mid(a, 1) + mid(b, 1));
        for (int k = 0; k < 3; ++k)
            centre[k] += mid(a, k);
    }
    long towards = 0; // n . (group's corners - ring centre), scaled by 2 * ring size
    const long count = long(ring.size());
    for (int c = 0; c < 8; ++c)
        if (In(group, c))
            for (int k = 0; k < 3; ++k)
                towards += n[k] * (2 * count * kCubeCorners[c][k] - centre[k]);
    if (towards < 0)
        std::reverse(ring.begin() + 1, ring.end());
    return ring;
}

void Append(CubeCase& e, std::initializer_list<Pair> polygon)
{
    for (const Pair& p : polygon)
        e.pairs[std::size_t(e.count++)] = {std::int8_t(p.in), std::int8_t(p.out)};
    e.pairs[std::size_t(e.count++)] = {-1, -1};
}

void AddPiece(CubeCase& e, unsigned group)
{
    const std::vector<Pair> r = Ring(group);
    const auto at = [&](std::size_t i) { return r[i % r.size()]; };
    switch (r.size()) {
    case 3:
        Append(e, {r[0], r[1], r[2]});
        break;
    case 4:
        Append(e, {r[0], r[1], r[2], r[3]});
        break;
    case 5: {
        // Three corners in an L: the middle corner has a single leaving edge.
        std::size_t v = 0;
        while (LeavingEdges(group, r[v].in) != 1)
            ++v;
        Append(e, {at(v + 1), at(v + 2), at(v + 3), at(v + 4)});
        Append(e, {at(v + 4), at(v), at(v + 1)});
        break;
    }
    case 6: {
        bool star = false;
        for (int c = 0; c < 8; ++c)
            star |= In(group, c) && LeavingEdges(group, c) == 0;
        if (star) {
            // A corner and its three neighbours: a plane hexagon, split between
            // the two vertices on edges along Y, which face each other.
            std::size_t v = 0;
            while (std::abs(r[v].in - r[v].out) != 4)
                ++v;
            Append(e, {at(v), at(v + 1), at(v + 2), at(v + 3)});
            Append(e, {at(v + 3), at(v + 4), at(v + 5), at(v)});
        } else {
            // Four corners in a zig-zag: a skew hexagon, as four triangles.
            std::size_t v = 0, best = r.size();
            for (; v < r.size(); ++v)
                if (LeavingEdges(group, r[v].in) == 1 && (best == r.size() || r[v].in < r[best].in))
                    best = v;
            v = best;
            Append(e, {at(v), at(v + 2), at(v + 4)});
            Append(e, {at(v), at(v + 1), at(v + 2)});
            Append(e, {at(v + 2), at(v + 3), at(v + 4)});
            Append(e, {at(v + 4), at(v + 5), at(v)});
        }
        break;
    }
    default:
        break; // a group has at most four corners, so its ring at most six edges
    }
}

CubeCase BuildCase(unsigned c)
{
    CubeCase e;
    if (c == 0 || c == 255)
        return e;
    const int outside = std::popcount(c);
    unsigned side = c;
    if (outside >= 5 || (outside == 4 && In(c, 7)))
        side = ~c & 0xffu;
    for (unsigned rest = side; rest != 0;) {
        const unsigned group = GroupOf(side, std::countr_zero(rest));
        AddPiece(e, group);
        rest &= ~group;
    }
    return e;
}

} // namespace

CubeCaseTable::CubeCaseTable()
{
    for (unsigned c = 0; c < 256; ++c)
        entries_[c] = BuildCase(c);
}

const CubeCaseTable& CubeCaseTable::Get()
{
    static const CubeCaseTable table;
    return table;
}

// ---------------------------------------------------------------------------
// Building the meshes
// ---------------------------------------------------------------------------
//
// One sweep over the cells, z outermost, then y, then x, serves every class
// present at a cell's corners: each class's polygons go to its own mesh in
// sweep order, which is the order of a walk over that class's bounding box
// alone (a cell with no corner of the class adds nothing to its surface).
//
// A vertex is the midpoint of a cube edge with one end in the class and the
// other end not; the up to four cells around the edge share it. The first of
// them in sweep order that the class's walk covers (the edge's owner)
// computes and numbers it; the later ones find its number in tables of edge
// slots kept per plane, two slots per edge (one for the class of each end).
// So every vertex is stored once, numbered in the order of its first use.
//
// A first sweep counts vertices, corners and polygons, so that every mesh is
// allocated once at its final size; the second writes them. Both may be cut
// into slabs of z handled by several threads: each slab writes its own
// stretch of every mesh. The first plane of cells of a slab uses vertices
// that the previous slab owns; their numbers are filled in once every slab
// is done, each seam on its own thread, from a table of the previous slab's
// last node plane. The slabs depend on the grid alone, and the numbering
// not even on them: the result does not depend on the number of threads.

namespace {

// The node classes a sweep reads: planes first .. first + held - 1 of a
// grid of nx * ny * nz nodes (the whole grid, or a slab of it).
struct Volume {
    int nx = 0, ny = 0, nz = 0;
    const NodeClasses* classes = nullptr;
    int first = 0;
    std::size_t Row() const { return std::size_t(nx) + 2; }          // a plane row with its border
    std::size_t Plane() const { return Row() * (std::size_t(ny) + 2); }
};

// One mesh to build: its class and the cells of its walk (inclusive bounds).
struct Target {
    int classIndex = 0;
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1, z0 = 0, z1 = -1;
    int mesh = 0;         // its place in the document's meshes

    bool Covers(int x, int y, int z) const
    {
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && z >= z0 && z <= z1;
    }
};

// The targets of one sweep: no two of the same class, since the edge slots
// hold one vertex per class.
struct Targets {
    std::vector<Target> list;
    std::vector<int> firstOfClass; // by class, -1 when the class has no target
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1, z0 = 0, z1 = -1; // every cell any target covers
    bool any = false;

    void Add(Target m)
    {
        const int index = int(list.size());
        if (std::size_t(m.classIndex) >= firstOfClass.size())
            firstOfClass.resize(std::size_t(m.classIndex) + 1, -1);
        firstOfClass[std::size_t(m.classIndex)] = index;
        list.push_back(m);
        if (m.x0 > m.x1 || m.y0 > m.y1 || m.z0 > m.z1)
            return;
        if (!any) {
            x0 = m.x0, x1 = m.x1, y0 = m.y0, y1 = m.y1, z0 = m.z0, z1 = m.z1;
            any = true;
        } else {
            x0 = std::min(x0, m.x0), x1 = std::max(x1, m.x1);
            y0 = std::min(y0, m.y0), y1 = std::max(y1, m.y1);
            z0 = std::min(z0, m.z0), z1 = std::max(z1, m.z1);
        }
    }
};

// The classes of one plane of nodes with a border of -1 around it (and all -1
// for a plane outside the grid), so that corners outside the grid need no test.
void FillPlane(const Volume& vol, int z, std::vector<ClassIndex>& plane)
{
    const std::size_t w = vol.Row();
    std::fill(plane.begin(), plane.end(), ClassIndex(-1));
    if (z < 0 || z >= vol.nz)
        return;
    const std::size_t nx = std::size_t(vol.nx);
    vol.classes->Visit([&](const auto* all) {
        const auto* src = all + nx * std::size_t(vol.ny) * std::size_t(z - vol.first);
        for (int y = 0; y < vol.ny; ++y)
            std::copy_n(src + nx * std::size_t(y), nx, plane.data() + w * std::size_t(y + 1) + 1);
    });
}

// Visits the cells with z in [zBegin, zEnd) of the targets' common range, z
// outermost, then y, then x, and calls visit(t, case, x, y, z) for every
// target t whose class is at a corner of the cell and whose walk covers it.
template <class Visit>
void Sweep(const Volume& vol, const Targets& targets, int zBegin, int zEnd, Visit&& visit)
{
    const std::size_t w = vol.Row();
    std::vector<ClassIndex> prev(vol.Plane()), cur(prev.size());
    std::vector<unsigned char> uniform(w);
    const int classLimit = int(targets.firstOfClass.size());
    const int xb = targets.x0, xe = targets.x1;

    FillPlane(vol, zBegin - 1, cur);
    for (int z = zBegin; z < zEnd; ++z) {
        prev.swap(cur);
        FillPlane(vol, z, cur);
        visit.Plane(z);
        for (int y = targets.y0; y <= targets.y1; ++y) {
            // Rows of the cell's corners: A holds 0 and 3, B 1 and 2, C 4 and 7, D 5 and 6.
            const ClassIndex* A = cur.data() + w * std::size_t(y + 1);
            const ClassIndex* C = A + w;
            const ClassIndex* B = prev.data() + w * std::size_t(y + 1);
            const ClassIndex* D = B + w;
            // Columns whose four corners share one class; a cell between two
            // such columns of the same class lies inside it and adds nothing.
            for (int c = xb + 1; c <= xe + 2; ++c)
                uniform[std::size_t(c)] = (A[c] == B[c]) & (A[c] == C[c]) & (A[c] == D[c]);
            for (int x = xb; x <= xe; ++x) {
                const int l = x + 1, r = x + 2;
                if (uniform[std::size_t(l)] & uniform[std::size_t(r)] & (A[l] == A[r]))
                    continue;
                const int corner[8] = {A[l], B[l], B[r], A[r], C[l], D[l], D[r], C[r]};
                for (int k = 0; k < 8; ++k) {
                    const int d = corner[k];
                    if (d < 0 || d >= classLimit)
                        continue;
                    bool seen = false;
                    for (int j = 0; j < k; ++j)
                        seen |= corner[j] == d;
                    if (seen)
                        continue;
                    const int t = targets.firstOfClass[std::size_t(d)];
                    if (t < 0 || !targets.list[std::size_t(t)].Covers(x, y, z))
                        continue;
                    unsigned mask = 0;
                    for (int q = 0; q < 8; ++q)
                        mask |= unsigned(corner[q] != d) << q;
                    visit(t, int(mask), x, y, z);
                }
            }
        }
    }
}

// Where the vertex on each cube edge is kept: the slot table (x or y edges
// of the cell's node plane z or of plane z - 1, or the z edges between the
// two), the edge's lower node as an offset from the cell's node, its lower
// and upper corner, and the other cells around the edge that come before this
// one in sweep order, as offsets from this cell, earliest first.
enum SlotTable { XCur, XPrev, YCur, YPrev, ZEdges, kSlotTables };
struct EdgeSlot {
    int table;
    int ox, oy;
    int low, high;
    int earlier;
    int before[3][3];
};
constexpr EdgeSlot kEdgeSlots[12] = {
    {ZEdges, 0, 0, 1, 0, 3, {{-1, -1, 0}, {0, -1, 0}, {-1, 0, 0}}}, // 0-1
    {XPrev, 0, 0, 1, 2, 3, {{0, -1, -1}, {0, 0, -1}, {0, -1, 0}}},  // 1-2
    {ZEdges, 1, 0, 2, 3, 2, {{0, -1, 0}, {1, -1, 0}, {}}},          // 2-3
    {XCur, 0, 0, 0, 3, 1, {{0, -1, 0}, {}, {}}},                    // 3-0
    {ZEdges, 0, 1, 5, 4, 1, {{-1, 0, 0}, {}, {}}},                  // 4-5
    {XPrev, 0, 1, 5, 6, 2, {{0, 0, -1}, {0, 1, -1}, {}}},           // 5-6
    {ZEdges, 1, 1, 6, 7, 0, {}},                                    // 6-7
    {XCur, 0, 1, 4, 7, 0, {}},                                      // 7-4
    {YCur, 0, 0, 0, 4, 1, {{-1, 0, 0}, {}, {}}},                    // 0-4
    {YPrev, 0, 0, 1, 5, 3, {{-1, 0, -1}, {0, 0, -1}, {-1, 0, 0}}},  // 1-5
    {YPrev, 1, 0, 2, 6, 2, {{0, 0, -1}, {1, 0, -1}, {}}},           // 2-6
    {YCur, 1, 0, 3, 7, 0, {}},                                      // 3-7
};

// The case table's pairs as edge slots: edge * 2 + the end inside the class
// (0 the lower corner, 1 the upper one), -1 where a polygon ends.
struct CaseSlots {
    int count = 0;
    std::array<std::int8_t, 32> code{};
    // What the case adds to a mesh in a cell whose earlier neighbours are all
    // in the walk: corners, polygons, and the vertices the cell owns (those
    // on edges no earlier cell shares), each counted once; of those corners
    // the ones whose vertex a cell of the plane below owns, and of those
    // vertices the ones on the cell's upper node plane (x and y edges).
    int corners = 0, polygons = 0, ownedInside = 0, belowInside = 0, ownedAboveInside = 0;
};

const std::array<CaseSlots, 256>& CaseSlotTable()
{
    static const std::array<CaseSlots, 256> table = [] {
        std::array<CaseSlots, 256> t{};
        const CubeCaseTable& cases = CubeCaseTable::Get();
        for (int c = 0; c < 256; ++c) {
            const CubeCase& e = cases[c];
            t[std::size_t(c)].count = e.count;
            for (int p = 0; p < e.count; ++p) {
                const int a = e.pairs[std::size_t(p)][0], b = e.pairs[std::size_t(p)][1];
                std::int8_t code = -1;
                for (int edge = 0; a >= 0 && edge < 12; ++edge) {
                    const EdgeSlot& s = kEdgeSlots[edge];
                    if ((s.low == a && s.high == b) || (s.low == b && s.high == a))
                        code = std::int8_t(edge * 2 + int((c >> s.low) & 1));
                }
                t[std::size_t(c)].code[std::size_t(p)] = code;
            }
            CaseSlots& cs = t[std::size_t(c)];
            unsigned owned = 0;
            for (int p = 0; p < cs.count; ++p) {
                const int code = cs.code[std::size_t(p)];
                if (code < 0) {
                    ++cs.polygons;
                    continue;
                }
                ++cs.corners;
                const EdgeSlot& e = kEdgeSlots[code >> 1];
                if (e.earlier == 0)
                    owned |= 1u << (code >> 1);
                else if (e.before[0][2] < 0)
                    ++cs.belowInside;
            }
            cs.ownedInside = std::popcount(owned);
            for (unsigned o = owned; o != 0; o &= o - 1) {
                const int table = kEdgeSlots[std::countr_zero(o)].table;
                cs.ownedAboveInside += table == XCur || table == YCur;
            }
        }
        return t;
    }();
    return table;
}

// Where one slab writes one mesh.
struct MeshCursor {
    IsoMesh* mesh = nullptr;
    IsoMesh::Index nextVertex = 0; // number of the next vertex the slab owns
    std::size_t nextCorner = 0;    // place of the next polygon corner
    std::size_t nextPolygon = 0;
};

// A vertex on a node plane between two slabs: its x or y edge slot (axis
// times the slots of a plane, plus the slot). The slot names the class too,
// the class of the edge's end it keeps, and a sweep has one target per class.
using SlotKey = std::size_t;

// A corner whose vertex the previous slab owns.
struct Pending {
    SlotKey key;
    int target;
    std::size_t corner;
};

// A vertex a slab owns on its last node plane.
struct Exported {
    SlotKey key;
    IsoMesh::Index id;
};

// What one slab counts in the first sweep, per target, and over all
// targets its corners that wait for the slab before and its vertices the
// slab after needs.
struct SlabCount {
    std::vector<std::size_t> vertices, corners, polygons;
    std::size_t pending = 0, exported = 0;
};

// What one slab writes in the second sweep. Its waiting corners and its
// vertices on its last node plane go to its own stretches of two arrays
// shared by the slabs, sized by the first sweep.
struct SlabWrite {
    std::vector<MeshCursor> cursor; // per target
    Pending* pending = nullptr;     // corners of its first cell plane
    std::size_t pendingCount = 0, pendingRoom = 0;
    Exported* exported = nullptr;   // vertices on its last node plane
    std::size_t exportedCount = 0, exportedRoom = 0;
};

// The edge slots of one thread, reused from slab to slab.
struct Scratch {
    // On large pages where they are large: a big plane's tables are tens of megabytes a thread.
    std::array<MeshArray<IsoMesh::Index>, kSlotTables> slots;
    explicit Scratch(const Volume& vol)
    {
        for (auto& s : slots)
            s.assign(2 * vol.Plane(), IsoMesh::Index(0));
    }
};

// Walks the cells of one slab for both sweeps: counts (write false) or
// writes the vertices, corners and polygon sizes of every mesh.
template <bool kWrite>
class Walker {
public:
    Walker(const Volume& vol, const Targets& targets, int zBegin, int zEnd, SlabCount* count, SlabWrite* out,
           Scratch* scratch)
        : vol_(vol), targets_(targets), cases_(CaseSlotTable()), zBegin_(zBegin), zEnd_(zEnd), count_(count),
          out_(out), scratch_(scratch), w_(vol.Row())
    {
    }

    void Plane(int z)
    {
        if constexpr (kWrite) {
            auto& s = scratch_->slots;
            std::swap(s[XCur], s[XPrev]);
            std::swap(s[YCur], s[YPrev]);
        }
        z_ = z;
    }

    void operator()(int t, int c, int x, int y, int z)
    {
        const Target& target = targets_.list[std::size_t(t)];
        const CaseSlots& cs = cases_[std::size_t(c)];
        // Away from the walk's lower faces the first earlier cell around
        // every edge is walked too (the cells before it lie at lower x, y or z).
        const bool inside = x > target.x0 && y > target.y0 && z > target.z0;
        if constexpr (!kWrite) {
            // The case's own figures hold there.
            if (inside) {
                count_->corners[std::size_t(t)] += std::size_t(cs.corners);
                count_->polygons[std::size_t(t)] += std::size_t(cs.polygons);
                count_->vertices[std::size_t(t)] += std::size_t(cs.ownedInside);
                if (z == zBegin_)
                    count_->pending += std::size_t(cs.belowInside);
                if (z == zEnd_ - 1)
                    count_->exported += std::size_t(cs.ownedAboveInside);
                return;
            }
        }
        int corners = 0;
        // A piece split into two polygons uses some of its edges twice.
        unsigned seen = 0;
        for (int p = 0; p < cs.count; ++p) {
            const int code = cs.code[std::size_t(p)];
            if (code < 0) {
                if constexpr (kWrite) {
                    MeshCursor& o = out_->cursor[std::size_t(t)];
                    o.mesh->sides[o.nextPolygon++] = std::uint8_t(corners);
                } else {
                    ++count_->polygons[std::size_t(t)];
                }
                corners = 0;
                continue;
            }
            ++corners;
            const EdgeSlot& e = kEdgeSlots[code >> 1];
            // The owner: the first covered cell around the edge; dz 1 stands for this one.
            int ownerDz = 1;
            if (inside)
                ownerDz = e.earlier > 0 ? e.before[0][2] : 1;
            else
                for (int b = 0; b < e.earlier; ++b)
                    if (target.Covers(x + e.before[b][0], y + e.before[b][1], z + e.before[b][2])) {
                        ownerDz = e.before[b][2];
                        break;
                    }
            const bool inPreviousSlab = ownerDz < 0 && z == zBegin_;
            const bool again = (seen >> (code >> 1)) & 1u;
            seen |= 1u << (code >> 1);
            if constexpr (!kWrite) {
                ++count_->corners[std::size_t(t)];
                count_->vertices[std::size_t(t)] += ownerDz == 1 && !again;
                count_->pending += inPreviousSlab;
                count_->exported += ownerDz == 1 && !again && z == zEnd_ - 1 && (e.table == XCur || e.table == YCur);
            } else {
                Write(t, x, y, z, code, e, ownerDz == 1 && !again, inPreviousSlab);
            }
        }
    }

private:
    SlotKey Key(const EdgeSlot& e, std::size_t slot) const
    {
        const std::size_t axis = e.table == XCur || e.table == XPrev ? 0 : 1;
        return axis * 2 * vol_.Plane() + slot;
    }

    void Write(int t, int x, int y, int z, int code, const EdgeSlot& e, bool owned, bool inPreviousSlab)
    {
        MeshCursor& o = out_->cursor[std::size_t(t)];
        const std::size_t slot = 2 * (std::size_t(x + e.ox + 1) + w_ * std::size_t(y + e.oy + 1)) + std::size_t(code & 1);
        IsoMesh::Index& held = scratch_->slots[std::size_t(e.table)][slot];
        IsoMesh::Index id = 0;
        if (owned) {
            id = o.nextVertex++;
            held = id;
            o.mesh->edges[id] = EdgeOf(x, y, e);
            if (z == zEnd_ - 1 && (e.table == XCur || e.table == YCur)) {
                if (out_->exportedCount < out_->exportedRoom)
                    out_->exported[out_->exportedCount] = Exported{Key(e, slot), id};
                ++out_->exportedCount;
            }
        } else if (inPreviousSlab) {
            if (out_->pendingCount < out_->pendingRoom)
                out_->pending[out_->pendingCount] = Pending{Key(e, slot), t, o.nextCorner};
            ++out_->pendingCount;
        } else {
            id = held;
        }
        o.mesh->indices[o.nextCorner++] = id;
    }

    // The cube edge of slot e of cell (x, y, z_): its lower node in the
    // bordered grid and its axis.
    IsoMesh::Edge EdgeOf(int x, int y, const EdgeSlot& e) const
    {
        const auto& lo = kCubeCorners[std::size_t(e.low)];
        const auto& hi = kCubeCorners[std::size_t(e.high)];
        const int ox = std::min(lo[0], hi[0]), oy = std::min(lo[1], hi[1]), oz = std::min(lo[2], hi[2]);
        const int axis = lo[0] != hi[0] ? 0 : lo[1] != hi[1] ? 1 : 2;
        const std::uint64_t node = std::uint64_t(x + ox + 1) +
                                   std::uint64_t(w_) * (std::uint64_t(y + oy + 1) + std::uint64_t(h_) * std::uint64_t(z_ + oz + 1));
        return node * 3 + std::uint64_t(axis);
    }

    const Volume& vol_;
    const Targets& targets_;
    const std::array<CaseSlots, 256>& cases_;
    int zBegin_, zEnd_;
    SlabCount* count_;
    SlabWrite* out_;
    Scratch* scratch_;
    std::size_t w_;
    std::size_t h_ = std::size_t(vol_.ny) + 2;
    int z_ = 0;
};

// The targets of every group with a class, in the groups' order, split into
// sweeps of distinct classes (groups of one class are one sweep each).
std::vector<Targets> MakeSweeps(const CVoxDoc& doc)
{
    std::vector<Targets> sweeps;
    int mesh = 0;
    for (const ClassGroup& g : doc.classes.groups) {
        if (g.classIndex < 0)
            continue;
        Target m;
        m.classIndex = g.classIndex;
        m.mesh = mesh++;
        // Every cell with a corner in the bounding box, clipped to the cells
        // with a corner in the grid (the others add nothing).
        m.x0 = std::max(g.iMin - 1, -1);
        m.x1 = std::min(g.iMax, doc.grid.nx - 1);
        m.y0 = std::max(g.jMin - 1, -1);
        m.y1 = std::min(g.jMax, doc.grid.ny - 1);
        m.z0 = std::max(g.kMin, 0);
        m.z1 = std::min(g.kMax + 1, doc.grid.nz);
        std::size_t s = 0;
        while (s < sweeps.size() && std::size_t(m.classIndex) < sweeps[s].firstOfClass.size() &&
               sweeps[s].firstOfClass[std::size_t(m.classIndex)] >= 0)
            ++s;
        if (s == sweeps.size())
            sweeps.emplace_back();
        sweeps[s].Add(m);
    }
    return sweeps;
}

int ThreadCount(const IsoBuildOptions& options, const Targets& t)
{
    const int planes = t.z1 - t.z0 + 1;
    if (planes <= 1)
        return 1;
    int n = options.threads;
    if (n <= 0) {
        const double cells = double(t.x1 - t.x0 + 1) * double(t.y1 - t.y0 + 1) * double(planes);
        n = cells < 1.0e6 ? 1 : std::min(8, ParallelThreads());
    }
    return std::min(n, planes);
}

// The slabs of a sweep over `planes` cell planes: four planes or more each,
// at most 64 (enough to even out the work of a few dozen threads).
int SlabsFor(int planes)
{
    return std::clamp(planes / 4, 1, 64);
}

// a.resize(n) for an array that is empty but may keep the storage of the
// previous build: storage that fits (and is not more than twice as large) is
// used again, which spares the kernel freeing it and zeroing fresh pages
// for the new array; other storage is released before new is taken.
// releaseOnly: only release storage that will not be used.
template <class T>
void SizeMeshArray(MeshArray<T>& a, std::size_t n, bool releaseOnly)
{
    if (a.capacity() < n || a.capacity() / 2 > n + (std::size_t(1) << 16))
        MeshArray<T>().swap(a);
    if (!releaseOnly)
        a.resize(n); // elements are left unset: the second pass writes every one
}

// Runs job(s, worker) for every slab s in 0 .. slabs - 1 on up to `threads`
// threads, the calling thread included, which calls report(finished slabs)
// after each of its own jobs. False when a job ran out of memory.
template <class Job, class Report>
bool RunSlabs(int slabs, int threads, Job&& job, Report&& report)
{
    try {
        ParallelFor(
            std::size_t(slabs), [&](std::size_t s, std::size_t worker) { job(int(s), worker); },
            [&](std::size_t finished) { report(int(finished)); }, std::size_t(std::max(threads, 1)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Builds the meshes of one sweep's targets; progress(fraction of the sweep
// done) from the calling thread. Throws std::bad_alloc when memory runs out.
template <class Progress>
void BuildSweep(CVoxDoc& doc, const Volume& vol, const Targets& targets, const IsoBuildOptions& options,
                Progress&& progress)
{
    const std::size_t meshes = targets.list.size();
    const int threads = ThreadCount(options, targets);

    // Slab s covers the cell planes [bound[s], bound[s + 1]). Several slabs per
    // thread even out the work and let the progress indicator move; their
    // number follows from the planes alone, so that every thread count
    // does the same work.
    const int planes = std::max(0, targets.z1 - targets.z0 + 1);
    const int slabs = SlabsFor(planes);
    const std::size_t slabCount = std::size_t(slabs);
    std::vector<int> bound(slabCount + 1);
    for (int s = 0; s <= slabs; ++s)
        bound[std::size_t(s)] = targets.z0 + int(std::int64_t(planes) * s / slabs);

    // First pass: what each slab gives each mesh.
    std::vector<SlabCount> count(slabCount);
    for (SlabCount& c : count) {
        c.vertices.assign(meshes, 0);
        c.corners.assign(meshes, 0);
        c.polygons.assign(meshes, 0);
    }
    if (!RunSlabs(slabs, threads, [&](int s, std::size_t) {
            // Counted in the thread's own copy: the slabs' tallies lie side by side,
            // and threads adding to neighbouring ones at every cell would share cache lines.
            SlabCount mine = count[std::size_t(s)];
            Walker<false> walk(vol, targets, bound[std::size_t(s)], bound[std::size_t(s) + 1], &mine, nullptr, nullptr);
            Sweep(vol, targets, bound[std::size_t(s)], bound[std::size_t(s) + 1], walk);
            count[std::size_t(s)] = std::move(mine);
        }, [&](int finished) { progress(0.5 * finished / slabs); })) // the count is half the work
        throw std::bad_alloc();

    // The meshes at their final size, each slab's stretch of each.
    std::vector<SlabWrite> out(slabCount);
    for (SlabWrite& o : out)
        o.cursor.resize(meshes);
    std::vector<std::array<std::size_t, 3>> sizes(meshes, {0, 0, 0}); // vertices, corners, polygons
    for (std::size_t t = 0; t < meshes; ++t) {
        IsoMesh& mesh = doc.meshes[std::size_t(targets.list[t].mesh)];
        auto& [vertices, corners, polygons] = sizes[t];
        for (std::size_t s = 0; s < slabCount; ++s) {
            out[s].cursor[t] = MeshCursor{&mesh, IsoMesh::Index(vertices), corners, polygons};
            vertices += count[s].vertices[t];
            corners += count[s].corners[t];
            polygons += count[s].polygons[t];
        }
        if (vertices > std::numeric_limits<IsoMesh::Index>::max())
            throw std::bad_alloc(); // more vertices than an index can name
    }
    // The waiting corners and the vertices on the seams, each slab's own stretch.
    std::size_t pendingTotal = 0, exportedTotal = 0;
    for (std::size_t s = 0; s < slabCount; ++s) {
        pendingTotal += count[s].pending;
        exportedTotal += count[s].exported;
    }
    MeshArray<Pending> pending(pendingTotal);
    MeshArray<Exported> exported(exportedTotal);
    for (std::size_t s = 0, p = 0, e = 0; s < slabCount; ++s) {
        out[s].pending = pending.data() + p;
        out[s].pendingRoom = count[s].pending;
        out[s].exported = exported.data() + e;
        out[s].exportedRoom = count[s].exported;
        p += count[s].pending;
        e += count[s].exported;
    }
    // Storage of the previous build that does not fit goes first, so that
    // the new storage never comes on top of it.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t t = 0; t < meshes; ++t) {
            IsoMesh& mesh = doc.meshes[std::size_t(targets.list[t].mesh)];
            SizeMeshArray(mesh.edges, sizes[t][0], pass == 0);
            SizeMeshArray(mesh.indices, sizes[t][1], pass == 0);
            SizeMeshArray(mesh.sides, sizes[t][2], pass == 0);
        }
    std::vector<SlabCount>().swap(count);

    // Second pass: each slab into its own stretch of every mesh.
    std::vector<std::unique_ptr<Scratch>> scratch(ParallelWorkers(slabCount, std::size_t(std::max(threads, 1))));
    if (!RunSlabs(slabs, threads, [&](int s, std::size_t worker) {
            if (!scratch[worker])
                scratch[worker] = std::make_unique<Scratch>(vol);
            // The cursors moved in the thread's own copy, for the same reason.
            SlabWrite mine = out[std::size_t(s)];
            Walker<true> walk(vol, targets, bound[std::size_t(s)], bound[std::size_t(s) + 1], nullptr, &mine,
                              scratch[worker].get());
            Sweep(vol, targets, bound[std::size_t(s)], bound[std::size_t(s) + 1], walk);
            out[std::size_t(s)] = std::move(mine);
        }, [&](int finished) { progress(0.5 + 0.5 * finished / slabs); }))
        throw std::bad_alloc();
    for (const SlabWrite& o : out)
        if (o.pendingCount != o.pendingRoom || o.exportedCount != o.exportedRoom)
            throw std::logic_error("isosurfaces: the walks disagree on a slab's seams");

    // The corners that wait for the previous slab's vertex numbers, one seam
    // per job: the previous slab's vertices on its last node plane go into a
    // table of that plane's x and y edge slots (a worker's own, reused), where
    // each waiting corner finds its vertex. Every waiting corner's vertex is
    // there: its owner is the first cell around the edge in sweep order that
    // the walk covers, which lies in the previous slab's last cell plane.
    if (slabs > 1 && !RunSlabs(slabs - 1, threads, [&](int seam, std::size_t worker) {
            if (!scratch[worker])
                scratch[worker] = std::make_unique<Scratch>(vol);
            MeshArray<IsoMesh::Index>& table = scratch[worker]->slots[XCur];
            const std::size_t half = table.size();
            MeshArray<IsoMesh::Index>& tableY = scratch[worker]->slots[YCur];
            const SlabWrite& before = out[std::size_t(seam)];
            const SlabWrite& after = out[std::size_t(seam) + 1];
            for (const Exported& v : std::span(before.exported, before.exportedCount))
                (v.key < half ? table[v.key] : tableY[v.key - half]) = v.id;
            for (const Pending& p : std::span(after.pending, after.pendingCount))
                after.cursor[std::size_t(p.target)].mesh->indices[p.corner] =
                    p.key < half ? table[p.key] : tableY[p.key - half];
        }, [](int) {}))
        throw std::bad_alloc();
    scratch.clear();
    progress(1.0);
}

// A store that can give its values (a memory store over no array cannot).
bool HoldsValues(const VolumeStore& values)
{
    if (values.data())
        return true;
    ZSlab probe;
    return values.header().nz > 0 && values.ReadSlab(0, 1, 0, probe).ok();
}

// Builds the meshes into doc.meshes, which holds the previous build's
// meshes (their storage is used again where it fits). Throws std::bad_alloc
// when memory runs out.
void Build(CVoxDoc& doc, const VolumeStore& values, const IsoBuildOptions& options, ProgressScope& progress)
{
    const std::size_t nodes = doc.NodeCount();
    const GridHeader& h = values.header();
    const bool volume = doc.grid.nx > 0 && doc.grid.ny > 0 && doc.grid.nz > 0 && h.nx == doc.grid.nx &&
                        h.ny == doc.grid.ny && h.nz == doc.grid.nz && values.NodeCount() == nodes &&
                        HoldsValues(values) && doc.classes.classOfNode.size() == nodes;
    const int groups = doc.GroupCount();
    if (!volume) {
        std::vector<IsoMesh>().swap(doc.meshes);
        for (int g = 0; g < groups; ++g)
            progress.Step();
        return;
    }

    Volume vol;
    vol.nx = doc.grid.nx, vol.ny = doc.grid.ny, vol.nz = doc.grid.nz;
    vol.classes = &doc.classes.classOfNode;

    const std::vector<Targets> sweeps = MakeSweeps(doc);
    std::size_t meshes = 0;
    for (const Targets& t : sweeps)
        meshes += t.list.size();
    // One mesh per group of a class, in the groups' order; the previous
    // meshes' arrays emptied, their storage kept for the new ones.
    if (sweeps.size() > 1)
        std::vector<IsoMesh>().swap(doc.meshes); // a later sweep would find its storage held meanwhile
    doc.meshes.resize(meshes);
    doc.meshes.shrink_to_fit();
    for (IsoMesh& m : doc.meshes) {
        m.edges.clear();
        m.indices.clear();
        m.sides.clear();
    }
    for (const Targets& t : sweeps)
        for (const Target& m : t.list)
            doc.meshes[std::size_t(m.mesh)].classIndex = m.classIndex;

    // The indicator takes one step per group, spread over the sweeps.
    int stepped = 0;
    for (std::size_t s = 0; s < sweeps.size(); ++s)
        BuildSweep(doc, vol, sweeps[s], options, [&](double done) {
            const int due = int(double(groups) * (double(s) + done) / double(sweeps.size()));
            for (; stepped < due; ++stepped)
                progress.Step();
            StopIfCancelled(progress, options.cancellable);
        });
    for (; stepped < groups; ++stepped)
        progress.Step();
}

} // namespace

void CountSurfaceCells(const NodeClasses& planes, int firstPlane, int nx, int ny, int nz, int classCount, int zBegin,
                       int zEnd, int threads, SurfaceFigures& figures)
{
    const std::size_t classes = std::size_t(std::max(classCount, 0));
    for (std::vector<std::size_t>* f : {&figures.vertices, &figures.corners, &figures.polygons})
        if (f->size() < classes)
            f->resize(classes, 0);
    zBegin = std::max(zBegin, 0);
    zEnd = std::min(zEnd, nz + 1);
    const std::size_t plane = std::size_t(std::max(nx, 0)) * std::size_t(std::max(ny, 0));
    if (classes == 0 || zBegin >= zEnd || plane == 0)
        return;
    // The node planes the cells' corners lie on, max(0, zBegin - 1) .. min(nz, zEnd) - 1, must be held.
    const std::size_t held = planes.size() / plane;
    if (firstPlane > std::max(0, zBegin - 1) || std::size_t(std::min(nz, zEnd) - firstPlane) > held)
        throw std::invalid_argument("CountSurfaceCells: the node planes of the cells are not held");

    Volume vol;
    vol.nx = nx, vol.ny = ny, vol.nz = nz;
    vol.classes = &planes;
    vol.first = firstPlane;
    // Every class walks the whole grid: a cell without a corner of the class
    // adds nothing, so the figures are those of the walk over its box.
    Targets targets;
    for (std::size_t c = 0; c < classes; ++c) {
        Target t;
        t.classIndex = int(c);
        t.mesh = int(c);
        t.x0 = -1, t.x1 = nx - 1, t.y0 = -1, t.y1 = ny - 1, t.z0 = 0, t.z1 = nz;
        targets.Add(t);
    }
    const int cellPlanes = zEnd - zBegin, slabs = SlabsFor(cellPlanes);
    std::vector<SlabCount> count(static_cast<std::size_t>(slabs));
    for (SlabCount& c : count) {
        c.vertices.assign(classes, 0);
        c.corners.assign(classes, 0);
        c.polygons.assign(classes, 0);
    }
    const auto bound = [&](int s) { return zBegin + int(std::int64_t(cellPlanes) * s / slabs); };
    if (!RunSlabs(slabs, threads > 0 ? threads : ParallelThreads(), [&](int s, std::size_t) {
            SlabCount mine = count[std::size_t(s)];
            Walker<false> walk(vol, targets, bound(s), bound(s + 1), &mine, nullptr, nullptr);
            Sweep(vol, targets, bound(s), bound(s + 1), walk);
            count[std::size_t(s)] = std::move(mine);
        }, [](int) {}))
        throw std::bad_alloc();
    for (const SlabCount& c : count)
        for (std::size_t k = 0; k < classes; ++k) {
            figures.vertices[k] += c.vertices[k];
            figures.corners[k] += c.corners[k];
            figures.polygons[k] += c.polygons[k];
        }
}

// ---------------------------------------------------------------------------
// Vertex positions and normals
// ---------------------------------------------------------------------------

namespace {

// The document's values as a store: none when the array does not fit the grid.
MemoryStore ValuesOf(const CVoxDoc& doc)
{
    const bool whole = doc.grid.values.size() == doc.NodeCount();
    return MemoryStore(doc.grid.Header(), static_cast<const float*>(whole ? doc.grid.values.data() : nullptr));
}

} // namespace

MeshGeometry::MeshGeometry(const CVoxDoc& doc) : MeshGeometry(doc, ValuesOf(doc)) {}

MeshGeometry::MeshGeometry(const CVoxDoc& doc, const VolumeStore& values)
    : nx_(doc.grid.nx), ny_(doc.grid.ny), nz_(doc.grid.nz), dx_(doc.classes.dx), dy_(doc.classes.dy),
      dz_(doc.classes.dz)
{
    const GridHeader& h = values.header();
    if (nx_ <= 0 || ny_ <= 0 || nz_ <= 0 || h.nx != nx_ || h.ny != ny_ || h.nz != nz_ ||
        values.NodeCount() != doc.NodeCount() || !values.data())
        return;
    values_ = values.data();
    w_ = std::uint64_t(nx_) + 2;
    h_ = std::uint64_t(ny_) + 2;
    edges_ = w_ * h_ * (std::uint64_t(nz_) + 2) * 3;
    // Node coordinates for node indices -1 .. n (at index + 1), origin + i *
    // spacing in single precision.
    const auto axis = [](double origin, float spacing, int n) {
        std::vector<float> a(std::size_t(n) + 2);
        const float o = float(origin);
        for (int i = -1; i <= n; ++i)
            a[std::size_t(i + 1)] = o + float(i) * spacing;
        return a;
    };
    at_[0] = axis(doc.grid.xMin, dx_, nx_);
    at_[1] = axis(doc.grid.yMin, dy_, ny_);
    at_[2] = axis(doc.grid.zMin, dz_, nz_);
}

// The value gradient at node (i, j, k); zero outside the grid.
//
// Each component is scaled as 2 * (v[+1] - v[-1]) / spacing. At the grid's
// faces, where one neighbour is missing, it is the one-sided difference
// doubled to the same scale, so that the direction stays right there too.
void MeshGeometry::Gradient(int i, int j, int k, float g[3]) const
{
    g[0] = g[1] = g[2] = 0.0f;
    if (i < 0 || j < 0 || k < 0 || i >= nx_ || j >= ny_ || k >= nz_)
        return;
    const std::size_t sy = std::size_t(nx_), sz = sy * std::size_t(ny_);
    const float* v = values_ + std::size_t(i) + sy * std::size_t(j) + sz * std::size_t(k);
    const int at[3] = {i, j, k}, n[3] = {nx_, ny_, nz_};
    const std::size_t stride[3] = {1, sy, sz};
    const float spacing[3] = {dx_, dy_, dz_};
    for (int a = 0; a < 3; ++a) {
        if (n[a] < 2)
            continue;
        const float hi = at[a] == n[a] - 1 ? *v : v[stride[a]];
        const float lo = at[a] == 0 ? *v : *(v - stride[a]);
        g[a] = at[a] == 0 || at[a] == n[a] - 1 ? 2.0f * (2.0f * (hi - lo)) / spacing[a]
                                               : 2.0f * (hi - lo) / spacing[a];
    }
}

bool MeshGeometry::Vertex(IsoMesh::Edge e, float position[3], float normal[3]) const
{
    const auto outside = [&] {
        for (float* out : {position, normal})
            if (out)
                std::fill_n(out, 3, std::numeric_limits<float>::quiet_NaN());
        return false;
    };
    if (!values_ || e >= edges_)
        return outside();
    const int axis = int(e % 3);
    std::uint64_t node = e / 3;
    int lo[3];
    lo[0] = int(node % w_);
    node /= w_;
    lo[1] = int(node % h_);
    lo[2] = int(node / h_);
    int hi[3] = {lo[0], lo[1], lo[2]};
    ++hi[axis];
    if (hi[axis] > (axis == 0 ? nx_ : axis == 1 ? ny_ : nz_) + 1)
        return outside();
    // The midpoint of the edge and the mean of its ends' gradients (bordered
    // indices, so node index = bordered - 1).
    if (position)
        for (int a = 0; a < 3; ++a)
            position[a] = 0.5f * (at_[a][std::size_t(lo[a])] + at_[a][std::size_t(hi[a])]);
    if (normal) {
        float g0[3], g1[3];
        Gradient(lo[0] - 1, lo[1] - 1, lo[2] - 1, g0);
        Gradient(hi[0] - 1, hi[1] - 1, hi[2] - 1, g1);
        for (int a = 0; a < 3; ++a)
            normal[a] = 0.5f * (g0[a] + g1[a]);
    }
    return true;
}

bool MeshGeometry::Compute(const IsoMesh& mesh, float* positions, float* normals) const
{
    const std::size_t n = mesh.VertexCount();
    constexpr std::size_t kBlock = std::size_t(1) << 16;
    std::vector<unsigned char> bad((n + kBlock - 1) / kBlock, 0);
    ParallelFor(bad.size(), [&](std::size_t b, std::size_t) {
        float p[3], q[3];
        for (std::size_t v = b * kBlock, end = std::min(n, v + kBlock); v < end; ++v) {
            bad[b] |= !Vertex(mesh.edges[v], p, q);
            if (positions)
                std::copy_n(p, 3, positions + 3 * v);
            if (normals)
                std::copy_n(q, 3, normals + 3 * v);
        }
    });
    return std::find(bad.begin(), bad.end(), 1) == bad.end();
}

int BuildIsosurfaces(CVoxDoc& doc) { return BuildIsosurfaces(doc, IsoBuildOptions{}); }

int BuildIsosurfaces(CVoxDoc& doc, const IsoBuildOptions& options)
{
    return BuildIsosurfaces(doc, ValuesOf(doc), options);
}

int BuildIsosurfaces(CVoxDoc& doc, const VolumeStore& values, const IsoBuildOptions& options)
{
    bool outOfMemory = false, cancelled = false;
    {
        NullProgress none;
        ProgressScope progress(options.progress ? *options.progress : none, "正在构造等值面...", 0, doc.GroupCount(), 1);
        if (options.cancellable)
            progress.AllowCancel();
        try {
            Build(doc, values, options, progress);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (const WorkCancelled&) {
            cancelled = true;
        }
        if (outOfMemory || cancelled)
            std::vector<IsoMesh>().swap(doc.meshes);
        std::vector<ClassGroup>().swap(doc.classes.groups);
    }
    if (outOfMemory)
        return -1; // the caller says kIsoOutOfMemory
    if (cancelled)
        return kWorkCancelled;
    return doc.MeshCount();
}

namespace {

// The four corners of each cell face, in order around it: x low, x high,
// y low, y high, z high (offset 0), z low (offset -1).
constexpr int kFaceCorners[6][4] = {{0, 1, 5, 4}, {3, 2, 6, 7}, {0, 1, 2, 3}, {4, 5, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};

// For every case and face: +1 when the face is ambiguous (its inside corners
// diagonal) and the case's polygons join the two inside corners across it,
// -1 when they cut each off, 0 for a face that is not ambiguous. Read from
// the polygons' outline on the face: each outline segment (a polygon edge
// used once in the case) between the cube edges at one face corner cuts
// that corner off.
struct FaceJoins {
    std::array<std::array<std::int8_t, 6>, 256> join{};

    FaceJoins()
    {
        const CubeCaseTable& table = CubeCaseTable::Get();
        const auto edgeKey = [](int a, int b) { return std::min(a, b) * 8 + std::max(a, b); };
        for (int c = 0; c < 256; ++c) {
            // The case's polygon edges as pairs of cube edges, with their uses.
            std::map<std::pair<int, int>, int> uses;
            const CubeCase& e = table[c];
            std::vector<int> poly;
            const auto close = [&] {
                for (std::size_t q = 0; q < poly.size() && poly.size() >= 3; ++q)
                    ++uses[std::minmax(poly[q], poly[(q + 1) % poly.size()])];
                poly.clear();
            };
            for (int p = 0; p < e.count; ++p) {
                const auto& pair = e.pairs[std::size_t(p)];
                if (pair[0] < 0) {
                    close();
                    continue;
                }
                poly.push_back(edgeKey(pair[0], pair[1]));
            }
            close();
            for (int f = 0; f < 6; ++f) {
                const int* k = kFaceCorners[f];
                const auto inside = [&](int q) { return ((c >> k[q]) & 1) == 0; };
                if (inside(0) != inside(2) || inside(1) != inside(3) || inside(0) == inside(1))
                    continue;
                int joins = 0, cuts = 0;
                for (int q = 0; q < 4; ++q) {
                    // The segment cutting corner k[q] off joins its two face edges.
                    const int before = edgeKey(k[q], k[(q + 3) % 4]), after = edgeKey(k[q], k[(q + 1) % 4]);
                    const auto it = uses.find(std::minmax(before, after));
                    if (it == uses.end() || it->second != 1)
                        continue;
                    (inside(q) ? cuts : joins) += 1;
                }
                join[std::size_t(c)][std::size_t(f)] = std::int8_t(joins > cuts ? 1 : -1);
            }
        }
    }
};

} // namespace

SurfaceSeals::SurfaceSeals(const CVoxDoc& doc)
{
    const int n[3] = {doc.grid.nx, doc.grid.ny, doc.grid.nz};
    if (n[0] < 1 || n[1] < 1 || n[2] < 1 || doc.classes.classOfNode.size() != doc.NodeCount())
        return;
    static const FaceJoins faceJoins;
    const std::size_t sy = std::size_t(n[0]), sz = sy * std::size_t(n[1]);
    const NodeClasses& classes = doc.classes.classOfNode;
    int top = -1; // the highest class with a surface; no other is asked about
    for (const IsoMesh& m : doc.meshes)
        top = std::max(top, m.classIndex);
    if (top < 0)
        return;
    const auto classAt = [&](int x, int y, int z) {
        if (x < 0 || y < 0 || z < 0 || x >= n[0] || y >= n[1] || z >= n[2])
            return -1000; // outside the grid: outside every surface
        return int(classes[std::size_t(x) + sy * std::size_t(y) + sz * std::size_t(z)]);
    };
    // The case for class k of the cell named by node (x, y, z).
    const auto caseOf = [&](int x, int y, int z, int k) {
        int c = 0;
        for (int q = 0; q < 8; ++q)
            if (classAt(x + kCubeCorners[std::size_t(q)][0], y + kCubeCorners[std::size_t(q)][1],
                        z + kCubeCorners[std::size_t(q)][2]) != k)
                c |= 1 << q;
        return c;
    };
    // A face ambiguous for k, shared by cell A (its face fa) and cell B (fb):
    // a slit when the two cases resolve it differently.
    const auto slit = [&](int k, const int a[3], int fa, const int b[3], int fb) {
        return faceJoins.join[std::size_t(caseOf(a[0], a[1], a[2], k))][std::size_t(fa)] !=
               faceJoins.join[std::size_t(caseOf(b[0], b[1], b[2], k))][std::size_t(fb)];
    };
    // Per worker, the classes with a slit found so far.
    const std::size_t planes = std::size_t(n[2]);
    std::vector<std::vector<char>> leaky(ParallelWorkers(planes), std::vector<char>(std::size_t(top) + 1, 0));
    ParallelFor(planes, [&](std::size_t plane, std::size_t worker) {
        const int z = int(plane);
        for (int y = 0; y < n[1]; ++y)
            for (int x = 0; x < n[0]; ++x) {
                const std::size_t at = std::size_t(x) + sy * std::size_t(y) + sz * plane;
                // The three faces with this node as their lowest corner: u and
                // v span the face, the other axis runs across it.
                const auto check = [&](std::size_t u, std::size_t v, int across) {
                    // Corners in order around the face: p, q, r, s.
                    const int p = classes[at], q = classes[at + u], r = classes[at + u + v], s = classes[at + v];
                    const bool forP = p == r && q != p && s != p, forQ = q == s && p != q && r != q;
                    if (!forP && !forQ)
                        return;
                    for (int k : {forP ? p : -1, forQ ? q : -1}) {
                        if (k < 0 || k > top)
                            continue;
                        // The cells on either side (named by node, spanning z - 1 .. z).
                        int lo[3] = {x, y, z + 1}, hi[3] = {x, y, z + 1};
                        int flo = 0, fhi = 0;
                        if (across == 0) {
                            lo[0] = x - 1, flo = 1, fhi = 0;
                        } else if (across == 1) {
                            lo[1] = y - 1, flo = 3, fhi = 2;
                        } else {
                            lo[2] = z, flo = 4, fhi = 5;
                        }
                        if (!leaky[worker][std::size_t(k)] && slit(k, lo, flo, hi, fhi))
                            leaky[worker][std::size_t(k)] = 1;
                    }
                };
                if (y + 1 < n[1] && z + 1 < n[2])
                    check(sy, sz, 0);
                if (x + 1 < n[0] && z + 1 < n[2])
                    check(1, sz, 1);
                if (x + 1 < n[0] && y + 1 < n[1])
                    check(1, sy, 2);
            }
    });
    sealed_.assign(std::size_t(top) + 1, true);
    for (const auto& found : leaky)
        for (std::size_t k = 0; k < found.size(); ++k)
            if (found[k])
                sealed_[k] = false;
}

std::vector<ClassIndex> PolygonPartners(const CVoxDoc& doc, const IsoMesh& mesh, const SurfaceSeals& seals)
{
    std::vector<ClassIndex> partner(mesh.PolygonCount(), ClassIndex(-1));
    const int n[3] = {doc.grid.nx, doc.grid.ny, doc.grid.nz};
    if (n[0] < 2 || n[1] < 2 || n[2] < 2 || doc.classes.classOfNode.size() != doc.NodeCount() || partner.empty() ||
        !seals.Sealed(mesh.classIndex))
        return partner;
    const std::uint64_t w = std::uint64_t(n[0]) + 2, h = std::uint64_t(n[1]) + 2;
    const std::uint64_t edgeCount = w * h * (std::uint64_t(n[2]) + 2) * 3;
    const std::size_t sy = std::size_t(n[0]), sz = sy * std::size_t(n[1]);
    const NodeClasses& classes = doc.classes.classOfNode;
    const int own = mesh.classIndex;

    // Every point of a polygon, its edges and corners included, must lie
    // inside the two classes' solids: so the four cells around each corner's
    // cube edge (every cell the polygon touches) must all lie in the grid and
    // hold only the two classes. Per vertex first (the class at the other end
    // of its edge when its four cells qualify, else -1), walking the vertices
    // in the order of the sweep that made them; then per polygon.
    const std::size_t vertices = mesh.VertexCount();
    std::vector<ClassIndex> beyond(vertices, ClassIndex(-1));
    constexpr std::size_t kVertexBlock = std::size_t(1) << 16;
    ParallelFor((vertices + kVertexBlock - 1) / kVertexBlock, [&](std::size_t block, std::size_t) {
        for (std::size_t v = block * kVertexBlock, end = std::min(vertices, v + kVertexBlock); v < end; ++v) {
            const IsoMesh::Edge e = mesh.edges[v];
            if (e >= edgeCount)
                continue;
            const int axis = int(e % 3);
            const std::uint64_t node = e / 3;
            // Node index (bordered - 1) of the edge's lower end.
            const int b[3] = {int(node % w) - 1, int((node / w) % h) - 1, int(node / w / h) - 1};
            int lo[3], hi[3];
            bool inGrid = true;
            for (int a = 0; a < 3; ++a) {
                lo[a] = a == axis ? b[a] : b[a] - 1;
                hi[a] = b[a] + 1;
                inGrid &= lo[a] >= 0 && hi[a] < n[a];
            }
            if (!inGrid)
                continue;
            int other = -1;
            bool pure = true;
            for (int z = lo[2]; z <= hi[2] && pure; ++z)
                for (int y = lo[1]; y <= hi[1] && pure; ++y) {
                    const std::size_t row = sy * std::size_t(y) + sz * std::size_t(z);
                    for (int x = lo[0]; x <= hi[0]; ++x) {
                        const int cls = classes[row + std::size_t(x)];
                        if (cls == own)
                            continue;
                        if (cls < 0 || (other >= 0 && cls != other)) {
                            pure = false;
                            break;
                        }
                        other = cls;
                    }
                }
            if (pure && other >= 0 && seals.Sealed(other))
                beyond[v] = ClassIndex(other);
        }
    });

    // Blocks of polygons, each starting at a known corner.
    constexpr std::size_t kBlock = std::size_t(1) << 16;
    const std::size_t polygons = partner.size();
    std::vector<std::size_t> firstCorner((polygons + kBlock - 1) / kBlock + 1, 0);
    std::size_t corner = 0;
    for (std::size_t p = 0; p < polygons; ++p) {
        if (p % kBlock == 0)
            firstCorner[p / kBlock] = corner;
        corner += mesh.sides[p];
    }
    if (corner != mesh.CornerCount())
        return partner;
    ParallelFor(firstCorner.size() - 1, [&](std::size_t block, std::size_t) {
        const IsoMesh::Index* at = mesh.indices.data() + firstCorner[block];
        for (std::size_t p = block * kBlock, end = std::min(polygons, p + kBlock); p < end; ++p) {
            const int count = mesh.sides[p];
            int other = count >= 3 ? -2 : -1;
            for (int q = 0; q < count && other != -1; ++q) {
                const int b = at[q] < vertices ? int(beyond[at[q]]) : -1;
                other = (other == -2 || other == b) ? b : -1;
            }
            partner[p] = ClassIndex(std::max(other, -1));
            at += count;
        }
    });
    return partner;
}

} // namespace vox

#include "core/volume/isosurface.h"

#include "core/base/parallel.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#endif

#include "core/model/voxdoc.h"
#include "core/base/ui.h"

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
// A first sweep counts the vertices, so that every mesh is allocated once at
// its final size; the second writes them. Both may be cut into slabs of z
// handled by several threads: each slab writes its own stretch of every mesh,
// in z order, so the result does not depend on the number of threads.

namespace {

// Node coordinates along one axis for node indices -1 .. n (stored at index + 1),
// origin + i * spacing in single precision.
std::vector<float> AxisCoordinates(double origin, float spacing, int n)
{
    std::vector<float> a(std::size_t(n) + 2);
    const float o = float(origin);
    for (int i = -1; i <= n; ++i)
        a[std::size_t(i + 1)] = o + float(i) * spacing;
    return a;
}

struct Volume {
    int nx = 0, ny = 0, nz = 0;
    const float* values = nullptr;
    const int* classes = nullptr;
    float dx = 0, dy = 0, dz = 0;
    std::vector<float> ax, ay, az; // node coordinates, index + 1
};

// The value gradients of one plane of nodes, one array per component, with a
// border of zeros around it (and all zeros for a plane outside the grid): a
// corner outside the grid has no gradient.
//
// Each component is scaled as 2 * (v[+1] - v[-1]) / spacing. At the grid's
// faces, where one neighbour is missing, it is the one-sided difference
// doubled to the same scale, so that the direction stays right there too.
class GradientPlane {
public:
    std::vector<float> g[3]; // x, y and z components; rows of nx + 2, ny + 2 rows

    explicit GradientPlane(const Volume& vol)
    {
        for (auto& c : g)
            c.resize((std::size_t(vol.nx) + 2) * (std::size_t(vol.ny) + 2));
    }

    // The gradients of node plane z.
    void Fill(const Volume& vol, int z)
    {
        for (auto& c : g)
            std::fill(c.begin(), c.end(), 0.0f);
        if (z < 0 || z >= vol.nz)
            return;
        const int nx = vol.nx, ny = vol.ny, nz = vol.nz;
        const std::size_t w = std::size_t(nx) + 2, sy = std::size_t(nx), sz = sy * std::size_t(ny);
        const float* plane = vol.values + sz * std::size_t(z);
        for (int y = 0; y < ny; ++y) {
            const float* row = plane + sy * std::size_t(y);
            float* gx = g[0].data() + w * std::size_t(y + 1) + 1;
            float* gy = g[1].data() + w * std::size_t(y + 1) + 1;
            float* gz = g[2].data() + w * std::size_t(y + 1) + 1;
            if (nx >= 2) {
                gx[0] = 2.0f * (2.0f * (row[1] - row[0])) / vol.dx;
                for (int x = 1; x < nx - 1; ++x)
                    gx[x] = 2.0f * (row[x + 1] - row[x - 1]) / vol.dx;
                gx[nx - 1] = 2.0f * (2.0f * (row[nx - 1] - row[nx - 2])) / vol.dx;
            }
            Across(row, sy, y, ny, vol.dy, nx, gy);
            Across(row, sz, z, nz, vol.dz, nx, gz);
        }
    }

private:
    // The derivative along an axis across rows (stride s), for a row at position `at` of n.
    static void Across(const float* row, std::size_t s, int at, int n, float spacing, int count, float* out)
    {
        if (n < 2)
            return;
        const float* hi = at == n - 1 ? row : row + s;
        const float* lo = at == 0 ? row : row - s;
        if (at == 0 || at == n - 1) {
            for (int x = 0; x < count; ++x)
                out[x] = 2.0f * (2.0f * (hi[x] - lo[x])) / spacing;
        } else {
            for (int x = 0; x < count; ++x)
                out[x] = 2.0f * (hi[x] - lo[x]) / spacing;
        }
    }
};

// One mesh to build: its class and the cells of its walk (inclusive bounds).
struct Target {
    int classIndex = 0;
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1, z0 = 0, z1 = -1;
    int nextOfClass = -1; // the next target of the same class, or -1

    bool Covers(int x, int y, int z) const
    {
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && z >= z0 && z <= z1;
    }
};

struct Targets {
    std::vector<Target> list;
    std::vector<int> firstOfClass; // by class, -1 when the class has no target
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1, z0 = 0, z1 = -1; // every cell any target covers
};

// The classes of one plane of nodes with a border of -1 around it (and all -1
// for a plane outside the grid), so that corners outside the grid need no test.
void FillPlane(const Volume& vol, int z, std::vector<int>& plane)
{
    const std::size_t w = std::size_t(vol.nx) + 2;
    std::fill(plane.begin(), plane.end(), -1);
    if (z < 0 || z >= vol.nz)
        return;
    const std::size_t nx = std::size_t(vol.nx);
    const int* src = vol.classes + nx * std::size_t(vol.ny) * std::size_t(z);
    for (int y = 0; y < vol.ny; ++y)
        std::memcpy(plane.data() + w * std::size_t(y + 1) + 1, src + nx * std::size_t(y), nx * sizeof(int));
}

// Visits the cells with z in [zBegin, zEnd) of the targets' common range, z
// outermost, then y, then x, and calls visit(t, case, x, y, z) for every
// target t whose class is at a corner of the cell and whose walk covers it.
template <class Visit>
void Sweep(const Volume& vol, const Targets& targets, int zBegin, int zEnd, Visit&& visit)
{
    const std::size_t w = std::size_t(vol.nx) + 2;
    std::vector<int> prev(w * (std::size_t(vol.ny) + 2)), cur(prev.size());
    std::vector<unsigned char> uniform(w);
    const int classLimit = int(targets.firstOfClass.size());
    const int xb = targets.x0, xe = targets.x1;

    FillPlane(vol, zBegin - 1, cur);
    for (int z = zBegin; z < zEnd; ++z) {
        prev.swap(cur);
        FillPlane(vol, z, cur);
        if constexpr (requires { visit.Plane(z); })
            visit.Plane(z);
        for (int y = targets.y0; y <= targets.y1; ++y) {
            // Rows of the cell's corners: A holds 0 and 3, B 1 and 2, C 4 and 7, D 5 and 6.
            const int* A = cur.data() + w * std::size_t(y + 1);
            const int* C = A + w;
            const int* B = prev.data() + w * std::size_t(y + 1);
            const int* D = B + w;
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
                    for (int t = targets.firstOfClass[std::size_t(d)]; t >= 0; t = targets.list[std::size_t(t)].nextOfClass) {
                        if (!targets.list[std::size_t(t)].Covers(x, y, z))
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
}

// Where one slab writes the vertices of one mesh.
struct Cursor {
    float* v = nullptr;
    float* n = nullptr;
};

// Writes the polygons of the cells it is given, computing each cell's corner
// positions and gradients once for all the classes at its corners.
class Emitter {
public:
    Emitter(const Volume& vol, const CubeCaseTable& table, std::vector<Cursor>& out)
        : vol_(vol), table_(table), out_(out), w_(std::size_t(vol.nx) + 2), prev_(vol), cur_(vol)
    {
    }

    // The sweep moves on to the cells between node planes z - 1 and z.
    void Plane(int z)
    {
        if (z == z_ + 1) {
            std::swap(prev_, cur_);
        } else {
            prev_.Fill(vol_, z - 1);
        }
        cur_.Fill(vol_, z);
        z_ = z;
        x_ = y_ = -2;
    }

    void operator()(int t, int c, int x, int y, int /*z*/)
    {
        if (x != x_ || y != y_)
            Prepare(x, y);
        const CubeCase& e = table_[c];
        Cursor& o = out_[std::size_t(t)];
        float* v = o.v;
        float* n = o.n;
        for (int p = 0; p < e.count; ++p, v += 3, n += 3) {
            const int a = e.pairs[std::size_t(p)][0], b = e.pairs[std::size_t(p)][1];
            if (a < 0) {
                v[0] = v[1] = v[2] = IsoMesh::kTerminator;
                n[0] = n[1] = n[2] = 0.0f;
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                v[k] = 0.5f * (pos_[a][k] + pos_[b][k]);
                n[k] = 0.5f * (grad_[a][k] + grad_[b][k]);
            }
        }
        o.v = v;
        o.n = n;
    }

private:
    void Prepare(int x, int y)
    {
        x_ = x, y_ = y;
        for (int q = 0; q < 8; ++q) {
            const int cx = x + kCubeCorners[q][0], cy = y + kCubeCorners[q][1], dz = kCubeCorners[q][2];
            pos_[q][0] = vol_.ax[std::size_t(cx + 1)];
            pos_[q][1] = vol_.ay[std::size_t(cy + 1)];
            pos_[q][2] = vol_.az[std::size_t(z_ + dz + 1)];
            const GradientPlane& g = dz == 0 ? cur_ : prev_;
            const std::size_t i = std::size_t(cx + 1) + w_ * std::size_t(cy + 1);
            for (int k = 0; k < 3; ++k)
                grad_[q][k] = g.g[k][i];
        }
    }

    const Volume& vol_;
    const CubeCaseTable& table_;
    std::vector<Cursor>& out_;
    std::size_t w_;
    GradientPlane prev_, cur_; // node planes z - 1 and z
    int x_ = -2, y_ = -2, z_ = -3; // the prepared cell (none yet)
    float pos_[8][3] = {}, grad_[8][3] = {};
};

Targets MakeTargets(const CVoxDoc& doc)
{
    Targets t;
    int maxClass = -1;
    for (const ClassGroup& g : doc.classes.groups)
        maxClass = std::max(maxClass, g.classIndex);
    t.firstOfClass.assign(std::size_t(maxClass + 1), -1);
    std::vector<int> lastOfClass(t.firstOfClass.size(), -1);
    bool any = false;
    for (const ClassGroup& g : doc.classes.groups) {
        if (g.classIndex < 0)
            continue;
        Target m;
        m.classIndex = g.classIndex;
        // Every cell with a corner in the bounding box, clipped to the cells
        // with a corner in the grid (the others add nothing).
        m.x0 = std::max(g.iMin - 1, -1);
        m.x1 = std::min(g.iMax, doc.grid.nx - 1);
        m.y0 = std::max(g.jMin - 1, -1);
        m.y1 = std::min(g.jMax, doc.grid.ny - 1);
        m.z0 = std::max(g.kMin, 0);
        m.z1 = std::min(g.kMax + 1, doc.grid.nz);
        const int index = int(t.list.size());
        int& last = lastOfClass[std::size_t(g.classIndex)];
        (last < 0 ? t.firstOfClass[std::size_t(g.classIndex)] : t.list[std::size_t(last)].nextOfClass) = index;
        last = index;
        t.list.push_back(m);
        if (m.x0 > m.x1 || m.y0 > m.y1 || m.z0 > m.z1)
            continue;
        if (!any) {
            t.x0 = m.x0, t.x1 = m.x1, t.y0 = m.y0, t.y1 = m.y1, t.z0 = m.z0, t.z1 = m.z1;
            any = true;
        } else {
            t.x0 = std::min(t.x0, m.x0), t.x1 = std::max(t.x1, m.x1);
            t.y0 = std::min(t.y0, m.y0), t.y1 = std::max(t.y1, m.y1);
            t.z0 = std::min(t.z0, m.z0), t.z1 = std::max(t.z1, m.z1);
        }
    }
    return t;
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

// Runs job(s) for every slab s in 0 .. slabs - 1 on up to `threads` threads,
// the calling thread included, which calls report(finished slabs) after each
// of its own jobs. False when a job ran out of memory.
template <class Job, class Report>
bool RunSlabs(int slabs, int threads, Job&& job, Report&& report)
{
    try {
        ParallelFor(
            std::size_t(slabs), [&](std::size_t s, std::size_t) { job(int(s)); },
            [&](std::size_t finished) { report(int(finished)); }, std::size_t(std::max(threads, 1)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Builds the meshes into doc.meshes; false when memory ran out.
bool Build(CVoxDoc& doc, const IsoBuildOptions& options, ProgressScope& progress)
{
    const std::size_t nodes = doc.NodeCount();
    const bool volume = doc.grid.nx > 0 && doc.grid.ny > 0 && doc.grid.nz > 0 && doc.grid.values.size() == nodes &&
                        doc.classes.classOfNode.size() == nodes;
    if (!volume) {
        for (int g = 0; g < doc.GroupCount(); ++g)
            progress.Step();
        return true;
    }

    Volume vol;
    vol.nx = doc.grid.nx, vol.ny = doc.grid.ny, vol.nz = doc.grid.nz;
    vol.values = doc.grid.values.data();
    vol.classes = doc.classes.classOfNode.data();
    vol.dx = doc.classes.dx, vol.dy = doc.classes.dy, vol.dz = doc.classes.dz;
    vol.ax = AxisCoordinates(doc.grid.xMin, doc.classes.dx, doc.grid.nx);
    vol.ay = AxisCoordinates(doc.grid.yMin, doc.classes.dy, doc.grid.ny);
    vol.az = AxisCoordinates(doc.grid.zMin, doc.classes.dz, doc.grid.nz);

    const Targets targets = MakeTargets(doc);
    const CubeCaseTable& table = CubeCaseTable::Get();
    const std::size_t meshes = targets.list.size();
    const int threads = ThreadCount(options, targets);

    // Slab s covers the cell planes [bound[s], bound[s + 1]). Several slabs per
    // thread even out the work and let the progress indicator move.
    const int planes = std::max(0, targets.z1 - targets.z0 + 1);
    const int slabs = std::max(1, std::min(planes, std::max(16, 8 * threads)));
    std::vector<int> bound(std::size_t(slabs) + 1);
    for (int s = 0; s <= slabs; ++s)
        bound[std::size_t(s)] = targets.z0 + int(std::int64_t(planes) * s / slabs);

    // First pass: how many vertices each slab gives each mesh.
    const std::size_t slabCount = static_cast<std::size_t>(slabs);
    std::vector<std::vector<std::size_t>> count(slabCount, std::vector<std::size_t>(meshes, 0));
    const bool counted = RunSlabs(slabs, threads, [&](int s) {
        std::vector<std::size_t>& c = count[std::size_t(s)];
        Sweep(vol, targets, bound[std::size_t(s)], bound[std::size_t(s) + 1],
              [&](int t, int cs, int, int, int) { c[std::size_t(t)] += std::size_t(table[cs].count); });
    }, [](int) {});
    if (!counted)
        return false;

    // The meshes at their final size, one per group of a class, in the groups' order.
    doc.meshes.resize(meshes);
    std::vector<std::vector<Cursor>> cursor(slabCount, std::vector<Cursor>(meshes));
    for (std::size_t t = 0; t < meshes; ++t) {
        IsoMesh& mesh = doc.meshes[t];
        mesh.classIndex = targets.list[t].classIndex;
        std::size_t total = 0;
        for (const auto& c : count)
            total += c[t];
        mesh.vertices.resize(3 * total);
        mesh.normals.resize(3 * total);
        std::size_t at = 0;
        for (int s = 0; s < slabs; ++s) {
            cursor[std::size_t(s)][t] = {mesh.vertices.data() + 3 * at, mesh.normals.data() + 3 * at};
            at += count[std::size_t(s)][t];
        }
    }

    // Second pass: the vertices, each slab into its own stretch of every mesh.
    // The indicator takes one step per group, spread over the slabs.
    const int groups = doc.GroupCount();
    int stepped = 0;
    const auto stepTo = [&](int due) {
        for (; stepped < due; ++stepped)
            progress.Step();
    };
    const bool filled = RunSlabs(slabs, threads, [&](int s) {
        Emitter emit(vol, table, cursor[std::size_t(s)]);
        Sweep(vol, targets, bound[std::size_t(s)], bound[std::size_t(s) + 1], emit);
    }, [&](int finished) { stepTo(int(std::int64_t(groups) * finished / slabs)); });
    if (!filled)
        return false;
    stepTo(groups);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Storage of the mesh arrays
// ---------------------------------------------------------------------------

namespace {
constexpr std::size_t kLargePage = std::size_t(2) << 20;
constexpr std::size_t kLargeArray = 4 * kLargePage;
} // namespace

void* AllocateMeshArray(std::size_t bytes)
{
    if (bytes < kLargeArray)
        return ::operator new(bytes);
    void* p = ::operator new(bytes, std::align_val_t(kLargePage));
#ifdef MADV_HUGEPAGE
    // Only a hint: the kernel may decline, and nothing changes but the speed.
    madvise(p, bytes & ~(kLargePage - 1), MADV_HUGEPAGE);
#endif
    return p;
}

void FreeMeshArray(void* p, std::size_t bytes) noexcept
{
    if (bytes < kLargeArray)
        ::operator delete(p, bytes);
    else
        ::operator delete(p, bytes, std::align_val_t(kLargePage));
}

int BuildIsosurfaces(CVoxDoc& doc) { return BuildIsosurfaces(doc, IsoBuildOptions{}); }

int BuildIsosurfaces(CVoxDoc& doc, const IsoBuildOptions& options)
{
    bool outOfMemory = false;
    {
        ProgressScope progress(Ui::progress(), "正在构造等值面...", 0, doc.GroupCount(), 1);
        std::vector<IsoMesh>().swap(doc.meshes);
        try {
            outOfMemory = !Build(doc, options, progress);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        if (outOfMemory)
            std::vector<IsoMesh>().swap(doc.meshes);
        std::vector<ClassGroup>().swap(doc.classes.groups);
    }
    if (outOfMemory) {
        Ui::message("内存不足！");
        return -1;
    }
    return doc.MeshCount();
}

} // namespace vox

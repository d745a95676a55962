/*
 * Casts rays through a voxel volume on the CPU and blends the resulting picture over the current
 * OpenGL frame. VolumeRayCaster::Draw packs the document's values into bricks, which it keeps
 * between frames, and builds a fresh transfer function from the layer states. It then inverts the
 * current matrices, reads back the depth drawn so far and hands all this to CastRays, which
 * touches no GL state. CastRays first sorts the bricks by what they can show, then marches the
 * rays tile by tile in parallel. Draw must run after the geometry the volume has to meet, since
 * the depth buffer is where that geometry ends the rays.
 */
#include "render/raycast.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/blank.h"
#include "core/base/largepages.h"
#include "core/base/parallel.h"
#include "render/frame.h"

namespace vox {

namespace {

// What is still to come can add at most 0.005 to a channel, a little over one step of 255.
constexpr float kOpaqueEnough = 0.995f; // a ray this opaque shows nothing behind it

// The inverse of a column-major 4 x 4 matrix (Gauss-Jordan with partial pivoting);
// false when it is singular.
bool Invert(const std::array<double, 16>& m, std::array<double, 16>& inv)
{
    // The left half starts as m and the right half as the identity. Row operations that turn the
    // left half into the identity turn the right half into the inverse.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // m is column-major, so row r, column c sits at c * 4 + r; a is indexed by row first.
            a[r][c] = m[c * 4 + r];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        // Takes the row with the largest entry in column c as the pivot, which keeps the division
        // below from magnifying rounding errors.
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        // No usable pivot is left in this column. inv has not been written yet, so the caller's
        // array is unchanged on failure.
        if (std::fabs(a[p][c]) < 1e-300)
            return false;
        if (p != c)
            for (int k = 0; k < 8; ++k)
                std::swap(a[p][k], a[c][k]);
        // d is a copy because the loop overwrites a[c][c] at k == c; f below is copied for the
        // same reason.
        const double d = a[c][c];
        for (int k = 0; k < 8; ++k)
            a[c][k] /= d;
        // Clears the column above the pivot as well as below it, so no back substitution is needed
        // afterwards.
        for (int r = 0; r < 4; ++r)
            if (r != c && a[r][c] != 0) {
                const double f = a[r][c];
                for (int k = 0; k < 8; ++k)
                    a[r][k] -= f * a[c][k];
            }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inv[c * 4 + r] = a[r][c + 4];
    return true;
}

struct Vec3 {
    double x, y, z;
};

// Applies the column-major matrix to (x, y, z, 1) and divides by the resulting w. Under a
// perspective projection w differs from point to point, so the division cannot be dropped.
Vec3 Unproject(const std::array<double, 16>& m, double x, double y, double z)
{
    const double px = m[0] * x + m[4] * y + m[8] * z + m[12];
    const double py = m[1] * x + m[5] * y + m[9] * z + m[13];
    const double pz = m[2] * x + m[6] * y + m[10] * z + m[14];
    const double pw = m[3] * x + m[7] * y + m[11] * z + m[15];
    return {px / pw, py / pw, pz / pw};
}

// The part [t0, t1] of [0, 1] in which o + t d lies inside [-1, 1]^3; false when none.
bool ClipToBox(const Vec3& o, const Vec3& d, double& t0, double& t1)
{
    // Starts from the whole segment and cuts it by the pair of planes of one axis after another.
    // With o.x = -3 and d.x = 4 the x planes are met at t = 0.5 and t = 1, so t0 rises to 0.5.
    t0 = 0;
    t1 = 1;
    const double os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
    for (int a = 0; a < 3; ++a) {
        // A ray parallel to this pair of planes never crosses them: it lies between them for its
        // whole length or misses the box. Dividing by ds[a] would give infinity or NaN here.
        if (std::fabs(ds[a]) < 1e-300) {
            if (os[a] < -1 || os[a] > 1)
                return false;
            continue;
        }
        double ta = (-1 - os[a]) / ds[a], tb = (1 - os[a]) / ds[a];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    // The strict comparison also rejects a ray that merely touches an edge or corner, so callers
    // get a part of positive length.
    return t0 < t1;
}

// Class lookup over the value range in even bins: a bin inside one class
// holds it, a bin across a boundary holds -2 and is decided exactly.
struct ClassTable {
    static constexpr int kBins = 1 << 14;
    std::vector<std::int16_t> bins;
    double lo = 0, scale = 0;

    explicit ClassTable(const TransferFunction& tf)
    {
        lo = tf.valueMin;
        const double span = tf.valueMax - tf.valueMin;
        // A flat, reversed or non-finite range leaves bins empty, and operator() then sends each
        // lookup to ClassOf.
        if (!(span > 0) || !std::isfinite(span))
            return;
        scale = kBins / span;
        bins.resize(kBins);
        for (int b = 0; b < kBins; ++b) {
            // Bin b covers the values from a up to z. For a range of 0 to 16384 the scale is 1, so
            // a class boundary at 100.5 marks bin 100 with -2 and leaves bin 101 decided.
            const double a = lo + b / scale, z = lo + (b + 1) / scale;
            const int ca = tf.ClassOf(float(a)), cz = tf.ClassOf(float(z));
            // Both ends in one class and no boundary in (a, z] (the bounds are ascending).
            const bool same = ca == cz && std::upper_bound(tf.bounds.begin(), tf.bounds.end(), float(a)) ==
                                              std::upper_bound(tf.bounds.begin(), tf.bounds.end(), float(z));
            bins[std::size_t(b)] = std::int16_t(same ? ca : -2);
        }
    }
    int operator()(const TransferFunction& tf, float v) const
    {
        if (!bins.empty()) {
            const double at = (double(v) - lo) * scale;
            // NaN fails both comparisons, and a value equal to valueMax gives kBins; both fall
            // through to ClassOf, as do values outside the range.
            if (at >= 0 && at < kBins) {
                const int c = bins[std::size_t(at)];
                if (c != -2)
                    return c;
            }
        }
        return tf.ClassOf(v);
    }
};

} // namespace

namespace {

// The bricks of r (sized already) from the values, a node being transparent
// when it is blank or, with classes, of a class below 0.
template <class Class>
void FillBricks(BrickedVolume& r, const float* values, const Class* classes)
{
    constexpr int b = BrickedVolume::kBrick, kSide = BrickedVolume::kSide;
    const int nx = r.nx, ny = r.ny, nz = r.nz;
    const std::size_t sxy = std::size_t(nx) * std::size_t(ny);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One task fills one layer of bricks along z. Tasks write to separate elements, and the flags
    // are whole bytes, so no locking is needed.
    ParallelFor(std::size_t(r.bz), [&](std::size_t kb, std::size_t) {
        for (int jb = 0; jb < r.by; ++jb)
            for (int ib = 0; ib < r.bx; ++ib) {
                const std::size_t at = std::size_t(ib) + std::size_t(r.bx) * (std::size_t(jb) + std::size_t(r.by) * kb);
                float* dst = r.values.data() + at * BrickedVolume::kBrickValues;
                // The range starts inverted and stays so if the brick has no visible node;
                // CastRays recognises an empty brick by that.
                float lo = std::numeric_limits<float>::infinity(), hi = -lo;
                bool transparent = false;
                for (int lk = 0; lk < kSide; ++lk)
                    for (int lj = 0; lj < kSide; ++lj)
                        for (int li = 0; li < kSide; ++li) {
                            // Bricks advance by kBrick nodes but hold kSide, so brick 1 on x holds
                            // nodes 8 to 16 and node 16 is stored again as the first of brick 2.
                            const int i = ib * b + li, j = jb * b + lj, k = int(kb) * b + lk;
                            float v = nan;
                            if (i < nx && j < ny && k < nz) {
                                const std::size_t m = std::size_t(k) * sxy + std::size_t(j) * std::size_t(nx) + std::size_t(i);
                                v = values[m];
                                if (IsBlank(v) || (classes && classes[m] < 0))
                                    v = nan;
                            }
                            dst[li + kSide * (lj + kSide * lk)] = v;
                            if (v == v) {
                                lo = std::min(lo, v);
                                hi = std::max(hi, v);
                            } else if (i < nx && j < ny && k < nz) {
                                // Padding beyond the grid is NaN too but does not count here.
                                // Samples stay in cells up to nx - 2 and so do not read it, and
                                // counting it would cost border bricks their single-class
                                // shortcut.
                                transparent = true;
                            }
                        }
                r.min[at] = lo;
                r.max[at] = hi;
                r.holdsTransparent[at] = transparent;
            }
    });
}

} // namespace

BrickedVolume BrickedVolume::Of(const float* values, int nx, int ny, int nz, const NodeClasses* classes)
{
    BrickedVolume r;
    r.nx = nx, r.ny = ny, r.nz = nz;
    // Returns with values empty, which CastRays and VolumeRayCaster::Draw test for: fewer than two
    // nodes on an axis make no cell to interpolate in.
    if (nx < 2 || ny < 2 || nz < 2 || !values)
        return r;
    const int b = kBrick;
    // Rounds up the cells divided by kBrick: 9 nodes are 8 cells and one brick, 10 nodes are 9
    // cells and two bricks.
    r.bx = (nx - 2) / b + 1; // bricks of cells: nx - 1 cells on x
    r.by = (ny - 2) / b + 1;
    r.bz = (nz - 2) / b + 1;
    const std::size_t count = std::size_t(r.bx) * std::size_t(r.by) * std::size_t(r.bz);
    ResizeOnLargePages(r.values, count * kBrickValues);
    r.min.assign(count, std::numeric_limits<float>::infinity());
    r.max.assign(count, -std::numeric_limits<float>::infinity());
    r.holdsTransparent.assign(count, 0);
    const std::size_t n = std::size_t(nx) * std::size_t(ny) * std::size_t(nz);
    // Classes of another length cannot be matched to nodes, so they are ignored and blank values
    // alone decide transparency. Visit passes the class array in its stored type, hence the
    // template.
    if (classes && classes->size() == n)
        classes->Visit([&](const auto* c) { FillBricks(r, values, c); });
    else
        FillBricks(r, values, static_cast<const NodeClasses::Narrow*>(nullptr));
    return r;
}

int TransferFunction::ClassOf(float v) const
{
    // The NaN test comes first because NaN would fail both range comparisons below and reach the
    // search.
    if (!(v == v) || IsNoValue(v))
        return -1;
    if (double(v) < valueMin)
        return 0;
    if (double(v) > valueMax)
        return -1;
    // Finds the last boundary not above v. With bounds 0, 10, 20 a value of 10 gives class 1 and
    // 25 gives class 2, the last class being open up to valueMax. A value below the first boundary
    // gives -1.
    return int(std::upper_bound(bounds.begin(), bounds.end(), v) - bounds.begin()) - 1;
}

TransferFunction MakeTransferFunction(const CVoxDoc& doc, const ViewState& view)
{
    TransferFunction tf;
    const int count = doc.colorScale.UsedCount();
    tf.bounds.assign(doc.colorScale.values.begin(), doc.colorScale.values.begin() + count);
    if (!std::is_sorted(tf.bounds.begin(), tf.bounds.end()))
        std::sort(tf.bounds.begin(), tf.bounds.end());
    tf.valueMin = doc.grid.valueMin;
    tf.valueMax = doc.grid.valueMax;
    tf.rgba.resize(std::size_t(count));
    const float global = std::clamp(doc.display.volumeOpacity, 0.0f, 1.0f);
    for (int c = 0; c < count; ++c) {
        // A class with no group entry gets -1 and keeps alpha 0, so it is not drawn.
        const int g = c < int(doc.classes.groupOfClass.size()) ? doc.classes.groupOfClass[std::size_t(c)] : -1;
        float alpha = 0;
        if (g >= 0 && g < ViewState::kMaxLayers) {
            const int s = view.layerStates[std::size_t(g)];
            // With the document's transparency switched off, a transparent layer is drawn like a
            // shown one.
            if (s == LayerShown || (s == LayerTransparent && !doc.display.transparent))
                alpha = 1;
            else if (s == LayerTransparent)
                alpha = std::clamp(doc.display.transparency, 0.0f, 1.0f);
        }
        const auto& rgb = doc.colorScale.colors[std::size_t(c)];
        // The document's transparency works as an opacity: 0.5 with a global opacity of 0.4 gives
        // 0.2 per node spacing.
        tf.rgba[std::size_t(c)] = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, alpha * global};
    }
    return tf;
}

void CastRays(const RayCastInput& in, std::vector<float>& out)
{
    const int s = std::max(1, in.stride);
    const int pw = in.partWidth > 0 ? in.partWidth : in.width, ph = in.partHeight > 0 ? in.partHeight : in.height;
    // Rounds up so that a partial block at the edge still gets a ray: 5 pixels at stride 2 give 3.
    // Draw repeats this formula to size its bytes, so the two must agree.
    const int ow = (pw + s - 1) / s, oh = (ph + s - 1) / s;
    // Clearing first means that early returns and rays that miss the box leave fully transparent
    // pixels.
    out.assign(std::size_t(ow) * std::size_t(oh) * 4, 0.0f);
    const BrickedVolume* vol = in.volume;
    if (!vol || vol->nx < 2 || vol->ny < 2 || vol->nz < 2 || vol->values.empty() || ow <= 0 || oh <= 0)
        return;
    const TransferFunction& tf = in.transfer;
    const int classes = int(tf.rgba.size());
    // Per class: premultiplied colour and opacity of one sample, the step being s node spacings.
    std::vector<std::array<float, 4>> sample;
    sample.resize(std::size_t(classes));
    bool anyVisible = false;
    for (int c = 0; c < classes; ++c) {
        const auto& q = tf.rgba[std::size_t(c)];
        // Light passing s spacings is dimmed s times, so opacity 0.5 at stride 2 becomes 1 - 0.5 *
        // 0.5 = 0.75. This keeps the density about the same when samples are further apart.
        const float a = 1.0f - std::pow(1.0f - std::clamp(q[3], 0.0f, 1.0f), float(s));
        sample[std::size_t(c)] = {q[0] * a, q[1] * a, q[2] * a, a};
        anyVisible |= a > 0;
    }
    if (!anyVisible)
        return;
    const ClassTable table(tf);

    // Bricks that some sample can show: a visible class within their range.
    std::vector<int> visibleBefore(std::size_t(classes) + 1, 0); // visible classes below c
    // Running counts let the brick loop test a range of classes with one subtraction. Visibility
    // 1, 0, 1 gives 0, 1, 1, 2, so classes 1 to 1 hold 1 - 1 = 0 visible ones and classes 1 to 2
    // hold 2 - 1 = 1.
    for (int c = 0; c < classes; ++c)
        visibleBefore[std::size_t(c) + 1] = visibleBefore[std::size_t(c)] + (sample[std::size_t(c)][3] > 0);
    // Per brick: kNothing when no sample in it can show, the class of every
    // sample when its whole range lies in one class and no node is
    // transparent, kMixed otherwise (each sample is interpolated).
    constexpr std::int16_t kNothing = -2, kMixed = -1;
    std::vector<std::int16_t> brickClass(vol->min.size());
    // Trilinear interpolation cannot leave the range of its corners, so a brick's minimum and
    // maximum bound every sample taken in it.
    for (std::size_t m = 0; m < brickClass.size(); ++m) {
        const float lo = vol->min[m], hi = vol->max[m];
        if (!in.leap) {
            brickClass[m] = kMixed;
            continue;
        }
        // An inverted range means no visible node, and values above valueMax have no class.
        if (!(lo <= hi) || double(lo) > tf.valueMax) {
            brickClass[m] = kNothing;
            continue;
        }
        const int ca = std::max(0, tf.ClassOf(lo));
        // When the range reaches past valueMax, samples may still fall in any class from ca up to
        // the last, so the range is widened to that one.
        const int cb = double(hi) > tf.valueMax ? classes - 1 : std::max(0, tf.ClassOf(hi));
        if (!(ca <= cb && cb < classes && visibleBefore[std::size_t(cb) + 1] - visibleBefore[std::size_t(ca)] > 0))
            brickClass[m] = kNothing;
        else if (ca == cb && double(hi) <= tf.valueMax && !vol->holdsTransparent[m])
            brickClass[m] = std::int16_t(ca);
        else
            brickClass[m] = kMixed;
    }
    const int nx = vol->nx, ny = vol->ny, nz = vol->nz;
    const int bxs = vol->bx, bys = vol->by;
    constexpr int B = BrickedVolume::kBrick, S = BrickedVolume::kSide;
    // The step follows the finest axis: a grid of 101 x 101 x 51 nodes has spacings of 0.02, 0.02
    // and 0.04, so the step is 0.02, or 0.04 at stride 2.
    const double spacing = std::min({2.0 / (nx - 1), 2.0 / (ny - 1), 2.0 / (nz - 1)}) * s;
    const float* bricks = vol->values.data();
    // Turns box coordinates into node indices: (x + 1) * ux maps -1 to 0 and 1 to nx - 1.
    const double ux = 0.5 * (nx - 1), uy = 0.5 * (ny - 1), uz = 0.5 * (nz - 1);
    const float limX = float(nx - 1), limY = float(ny - 1), limZ = float(nz - 1);

    // Tiles of pixels, so that the rays one thread casts one after another
    // read neighbouring bricks.
    constexpr int kTile = 16;
    const int tilesX = (ow + kTile - 1) / kTile, tilesY = (oh + kTile - 1) / kTile;
    // Tiles share no output pixels and nothing else they write is shared, so the order in which
    // threads take them does not change the picture.
    ParallelFor(std::size_t(tilesX) * std::size_t(tilesY), [&](std::size_t tile, std::size_t) {
      const int tx = int(tile % std::size_t(tilesX)), ty = int(tile / std::size_t(tilesX));
      for (int row = ty * kTile; row < std::min(oh, (ty + 1) * kTile); ++row) {
        float* dst = out.data() + std::size_t(row) * std::size_t(ow) * 4;
        // Aims at the middle of the block of s pixels. The last block may be cut short: with 5
        // rows at stride 2, row 2 would aim at pixel 5 and is held at 4.
        const int py = std::min(row * s + s / 2, ph - 1);
        // The part's offset is added before scaling by the whole picture's height, so casting a
        // part yields the same rays as casting the whole. The 0.5 goes through the pixel's centre.
        const double cy = 2.0 * (in.bottom + py + 0.5) / in.height - 1.0;
        for (int col = tx * kTile; col < std::min(ow, (tx + 1) * kTile); ++col) {
            const int px = std::min(col * s + s / 2, pw - 1);
            const double cx = 2.0 * (in.left + px + 0.5) / in.width - 1.0;
            double zFar = 1.0;
            // Window depth 0..1 becomes clip depth -1..1. The ray's end point then lies on the
            // surface already drawn, so t = 1 is where the volume must stop.
            if (in.depth)
                zFar = 2.0 * double(in.depth[std::size_t(py) * std::size_t(pw) + std::size_t(px)]) - 1.0;
            const Vec3 o = Unproject(in.clipToObject, cx, cy, -1.0);
            const Vec3 f = Unproject(in.clipToObject, cx, cy, zFar);
            const Vec3 d{f.x - o.x, f.y - o.y, f.z - o.z};
            double t0, t1;
            if (!ClipToBox(o, d, t0, t1))
                continue;
            const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (!(len > 0))
                continue;
            // t runs from 0 to 1 over the ray's length in object space, so dividing by len keeps
            // the sample distance equal for long and short rays.
            const double dt = spacing / len;
            // Samples sit in the middle of their steps, half a step inside the entry point.
            const double first = t0 + 0.5 * dt;
            // The ray in node-index units: u = u0 + m * du for sample m.
            const double u0[3] = {(o.x + first * d.x + 1) * ux, (o.y + first * d.y + 1) * uy, (o.z + first * d.z + 1) * uz};
            const double du[3] = {dt * d.x * ux, dt * d.y * uy, dt * d.z * uz};
            // Counts the samples before t1: a remaining length of 2.5 steps gives 3, at 0, 1 and 2
            // steps. A part shorter than half a step gives none.
            const long samples = long(std::ceil((t1 - first) / dt));
            float r = 0, g = 0, b = 0, a = 0;
            for (long m = 0; m < samples; ++m) {
                // Computed from m rather than added up, so rounding does not build up and a leap
                // lands on the same positions as single steps. The clamp takes up rounding at the
                // box faces.
                const float fu = std::clamp(float(u0[0] + double(m) * du[0]), 0.0f, limX);
                const float fv = std::clamp(float(u0[1] + double(m) * du[1]), 0.0f, limY);
                const float fw = std::clamp(float(u0[2] + double(m) * du[2]), 0.0f, limZ);
                // A sample on the last node belongs to the last cell with a fraction of 1, so the
                // corner at i + 1 still exists.
                const int i = std::min(int(fu), nx - 2), j = std::min(int(fv), ny - 2), k = std::min(int(fw), nz - 2);
                const int bi = i / B, bj = j / B, bk = k / B;
                const std::size_t brick = std::size_t(bi) + std::size_t(bxs) * (std::size_t(bj) + std::size_t(bys) * std::size_t(bk));
                const int known = brickClass[brick];
                if (known == kNothing) {
                    // On to the first sample beyond the brick (the samples stay where they were).
                    const int bIdx[3] = {bi, bj, bk};
                    const float at[3] = {fu, fv, fw};
                    double leave = std::numeric_limits<double>::infinity();
                    for (int ax = 0; ax < 3; ++ax) {
                        // Number of steps to the brick's far face on this axis; the smallest over
                        // the axes is where the ray leaves. At index 6.5 in brick 0 with 0.5 per
                        // step it is (8 - 6.5) / 0.5 = 3.
                        if (du[ax] > 0)
                            leave = std::min(leave, (double((bIdx[ax] + 1) * B) - at[ax]) / du[ax]);
                        else if (du[ax] < 0)
                            leave = std::min(leave, (double(bIdx[ax] * B) - at[ax]) / du[ax]);
                    }
                    // The ray does not move on any axis, or so slowly that it stays in this empty
                    // brick; stopping here also avoids converting infinity to an integer.
                    if (!(leave < 1e15))
                        break;
                    // Going down an axis from exactly on the brick's lower face gives leave = 0
                    // and would step m back by one, repeating the sample without end. The maximum
                    // guarantees progress.
                    m = std::max(m, m + long(std::ceil(leave)) - 1); // the loop adds the last step
                    continue;
                }
                // In a single-class brick the class is known without reading values, so
                // interpolation is skipped.
                int c = known;
                if (c == kMixed) {
                const float fx = fu - float(i), fy = fv - float(j), fz = fw - float(k);
                // Finds the cell's lowest corner within its brick. Neighbours are 1 apart on x, S
                // on y and S * S on z, and the shared last layer keeps all eight corners in this
                // brick.
                const float* p = bricks + brick * BrickedVolume::kBrickValues +
                                 std::size_t((i - bi * B) + S * ((j - bj * B) + S * (k - bk * B)));
                const float c00 = p[0] + fx * (p[1] - p[0]);
                const float c10 = p[S] + fx * (p[S + 1] - p[S]);
                const float c01 = p[S * S] + fx * (p[S * S + 1] - p[S * S]);
                const float c11 = p[S * S + S] + fx * (p[S * S + S + 1] - p[S * S + S]);
                const float c0 = c00 + fy * (c10 - c00), c1 = c01 + fy * (c11 - c01);
                const float v = c0 + fz * (c1 - c0); // NaN when any corner is transparent
                if (!(v == v))
                    continue;
                c = table(tf, v);
                if (c < 0 || c >= classes)
                    continue;
                }
                const auto& q = sample[std::size_t(c)];
                // Front to back, a sample counts by what the ones before it let through: two
                // samples of opacity 0.5 give 0.5 and then 0.5 + 0.5 * 0.5 = 0.75. The colours in
                // q are already multiplied by their opacity.
                const float keep = 1.0f - a;
                r += keep * q[0];
                g += keep * q[1];
                b += keep * q[2];
                a += keep * q[3];
                if (a >= kOpaqueEnough)
                    break;
            }
            dst[col * 4 + 0] = r;
            dst[col * 4 + 1] = g;
            dst[col * 4 + 2] = b;
            dst[col * 4 + 3] = a;
        }
      }
    });
}

void VolumeRayCaster::Draw(const CVoxDoc& doc, const ViewState& view)
{
    const VolumeGrid& grid = doc.grid;
    const std::size_t n = grid.NodeCount();
    if (grid.nx < 2 || grid.ny < 2 || grid.nz < 2 || grid.values.size() != n)
        return;
    const bool classified = doc.classes.classOfNode.size() == n;
    // The key holds addresses and a version, not contents. Values or classes changed in place are
    // picked up only if dataVersion changes too or Invalidate is called. Layer states are not part
    // of it, since they affect the transfer function alone.
    const Key key{doc.dataVersion, grid.values.data(), classified ? static_cast<const void*>(&doc.classes.classOfNode) : nullptr, n};
    if (!(key == key_) || bricks_.values.empty()) {
        bricks_ = BrickedVolume::Of(grid.values.data(), grid.nx, grid.ny, grid.nz, classified ? &doc.classes.classOfNode : nullptr);
        key_ = key;
    }

    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    const int w = vp[2], h = vp[3];
    if (w <= 0 || h <= 0)
        return;

    RayCastInput in;
    in.volume = &bricks_;
    in.transfer = MakeTransferFunction(doc, view);
    const std::array<double, 16> toClip = CurrentObjectToClip();
    if (!Invert(toClip, in.clipToObject))
        return;
    in.width = w;
    in.height = h;
    // Only the pixels the box covers: its corners' bounding rectangle (the
    // whole picture when a corner lies behind the eye).
    int x0 = 0, y0 = 0, x1 = w, y1 = h;
    {
        double lx = 1e300, ly = 1e300, hx = -1e300, hy = -1e300;
        bool behind = false;
        for (int c = 0; c < 8; ++c) {
            const double p[3] = {c & 1 ? 1.0 : -1.0, c & 2 ? 1.0 : -1.0, c & 4 ? 1.0 : -1.0};
            double q[4];
            for (int r = 0; r < 4; ++r)
                q[r] = toClip[std::size_t(r)] * p[0] + toClip[std::size_t(4 + r)] * p[1] + toClip[std::size_t(8 + r)] * p[2] +
                       toClip[std::size_t(12 + r)];
            // A corner at or behind the eye has no meaningful position after division by w, so the
            // rectangle is given up and the whole viewport is cast.
            if (!(q[3] > 1e-9)) {
                behind = true;
                break;
            }
            const double wx = (q[0] / q[3] + 1) * 0.5 * w, wy = (q[1] / q[3] + 1) * 0.5 * h;
            lx = std::min(lx, wx), hx = std::max(hx, wx), ly = std::min(ly, wy), hy = std::max(hy, wy);
        }
        if (!behind) {
            // One pixel of margin on each side absorbs rounding, and the clamp keeps the rectangle
            // inside the viewport.
            x0 = int(std::clamp(std::floor(lx) - 1, 0.0, double(w)));
            x1 = int(std::clamp(std::ceil(hx) + 1, 0.0, double(w)));
            y0 = int(std::clamp(std::floor(ly) - 1, 0.0, double(h)));
            y1 = int(std::clamp(std::ceil(hy) + 1, 0.0, double(h)));
        }
    }
    if (x1 <= x0 || y1 <= y0)
        return;
    in.left = x0;
    in.bottom = y0;
    in.partWidth = x1 - x0;
    in.partHeight = y1 - y0;
    depth_.resize(std::size_t(in.partWidth) * std::size_t(in.partHeight));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // x0 and y0 count from the viewport's corner while glReadPixels counts from the window's,
    // hence the added origin. Rows come bottom first, the order CastRays expects.
    glReadPixels(vp[0] + x0, vp[1] + y0, in.partWidth, in.partHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth_.data());
    in.depth = depth_.data();
    in.stride = view.autoRotation != 0 ? 2 : 1; // coarser while the picture turns by itself
    CastRays(in, picture_);

    const int s = in.stride;
    const int ow = (in.partWidth + s - 1) / s, oh = (in.partHeight + s - 1) / s;
    bytes_.resize(std::size_t(ow) * std::size_t(oh) * 4);
    const std::size_t rowValues = std::size_t(ow) * 4;
    ParallelFor(std::size_t(oh), [&](std::size_t row, std::size_t) {
        // Adding 0.5 rounds to the nearest step instead of cutting off: 0.5 becomes 128.
        for (std::size_t m = row * rowValues; m < (row + 1) * rowValues; ++m)
            bytes_[m] = std::uint8_t(std::clamp(picture_[m], 0.0f, 1.0f) * 255.0f + 0.5f);
    });

    // Covers the enables, blend function, pixel zoom and raster position changed below. The matrix
    // mode and pixel store settings are not in these groups.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    // Depth was settled when the rays were cut short, and the picture is one flat rectangle whose
    // own depth means nothing to the scene.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glEnable(GL_BLEND);
    // The colours are premultiplied, so the source factor is one; GL_SRC_ALPHA would apply the
    // opacity twice.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // With both matrices at identity this is a clip position: pixel 0 maps to -1. x0 and y0 lie
    // within the viewport, so the raster position stays valid; an invalid one would make
    // glDrawPixels draw nothing.
    glRasterPos2f(float(-1.0 + 2.0 * x0 / w), float(-1.0 + 2.0 * y0 / h));
    // Enlarges one ray's result to the s x s pixels it stands for.
    glPixelZoom(float(s), float(s));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(ow, oh, GL_RGBA, GL_UNSIGNED_BYTE, bytes_.data());
    glPixelZoom(1.0f, 1.0f);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // glPopAttrib does not restore the matrix mode here, so model-view is selected again
    // explicitly.
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

} // namespace vox

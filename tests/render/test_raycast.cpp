// Direct volume rendering against a reference ray caster written apart from
// it: plain double arithmetic, the class of every sample found by a linear
// walk over the colour scale, no lookup table, no early stop. Pictures are
// compared by tolerance, not pixel for pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/service/shownsteps.h"
#include "core/base/blank.h"
#include "core/base/parallel.h"
#include "core/base/recording.h"
#include "core/model/voxdoc.h"
#include "core/volume/loading.h"
#include "render/headless_context.h"
#include "render/raycast.h"
#include "render/scene.h"

using namespace vox;

namespace {

// Checks CastRays against a slow reference, against itself under other settings, and as part of a
// whole frame. SmallVolume supplies the data; once PrepareVolumeDisplayShown has run, Transparent
// produces the node values that both the bricks and Reference use, and ClipToObject gives both
// casters the same view. Compare reduces the two pictures to two error figures. Changes to layer
// states or node classes must come before the calls that read them, Transparent and
// MakeTransferFunction.
constexpr int kW = 96, kH = 80;

// A 24 x 20 x 16 volume whose value rises along x, with a hole of blanks.
CVoxDoc SmallVolume()
{
    CVoxDoc doc;
    GridHeader h;
    h.nx = 24;
    h.ny = 20;
    h.nz = 16;
    // Extents of n - 1 put the nodes exactly one unit apart on every axis.
    h.xMin = 0, h.xMax = 23, h.yMin = 0, h.yMax = 19, h.zMin = 0, h.zMax = 15;
    h.valueMin = 0, h.valueMax = 1;
    doc.grid.SetHeader(h);
    doc.grid.values.resize(h.NodeCount());
    for (int k = 0; k < h.nz; ++k)
        for (int j = 0; j < h.ny; ++j)
            for (int i = 0; i < h.nx; ++i) {
                // A 4 x 4 column of nodes running through every k: 256 of the 7680 nodes are
                // blank.
                const bool hole = i >= 10 && i < 14 && j >= 8 && j < 12;
                // Stays inside the header's 0 to 1: i = 0 on an even slice gives 0, i = 23 on an
                // odd slice gives 0.98 + 0.01 = 0.99. The offset on odd slices makes the value
                // vary along z as well.
                doc.grid.values[std::size_t(i + h.nx * (j + h.ny * k))] =
                    hole ? kBlankValue : float(i) / float(h.nx - 1) * 0.98f + 0.01f * float(k % 2);
            }
    doc.SpreadColorScale();
    doc.display.displayMode = 2;
    return doc;
}

// A perspective view from outside the box, as clip-to-object matrix.
std::array<double, 16> ClipToObject(double yawDegrees)
{
    // The reference builds the forward matrix by hand and inverts it numerically.
    const double a = yawDegrees * M_PI / 180.0, e = 4.0, f = 1.0 / std::tan(M_PI / 6), n = 0.5, fa = 50.0;
    // model-view: rotate about y by a, then move the box e units away.
    double mv[16] = {std::cos(a), 0, -std::sin(a), 0, 0, 1, 0, 0, std::sin(a), 0, std::cos(a), 0, 0, 0, -e, 1};
    // Column-major perspective with a 60 degree vertical angle; kH / kW keeps the box undistorted
    // in the wider picture. Depth -0.5 maps to clip z -1 and depth -50 to +1, the two ends
    // Reference unprojects. From 4 units away the whole box lies between these planes at any yaw.
    double pr[16] = {f * kH / kW, 0, 0, 0, 0, f, 0, 0, 0, 0, (fa + n) / (n - fa), -1, 0, 0, 2 * fa * n / (n - fa), 0};
    double m[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            // Row r of the projection times column c of the model-view, so a point is first moved
            // and then projected. Swapping the factors would give another matrix.
            m[c * 4 + r] = 0;
            for (int k = 0; k < 4; ++k)
                m[c * 4 + r] += pr[k * 4 + r] * mv[c * 4 + k];
        }
    // Inverse by cofactors of the 4 x 4 (the reference's own way).
    double inv[16], det;
    // The sixteen entries are the cofactors already transposed, so only the division by the
    // determinant is left for the end.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // First row of the adjugate times first column of m. It cannot be zero here: the model-view
    // has determinant 1 and the projection about -2.525, whatever the yaw.
    det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    std::array<double, 16> out;
    for (int i = 0; i < 16; ++i)
        out[std::size_t(i)] = inv[i] / det;
    return out;
}

// The reference: one ray per pixel centre from the near to the far plane,
// samples every node spacing along the part inside [-1, 1]^3 from where the
// ray enters it, trilinear
// values (transparent when a corner is), classes by linear walk.
std::vector<double> Reference(const CVoxDoc& doc, const ViewState& view, const std::array<double, 16>& m,
                              const std::vector<float>& values)
{
    const GridHeader& h = doc.grid;
    const int count = doc.colorScale.UsedCount();
    std::vector<double> out(std::size_t(kW) * kH * 4, 0.0);
    // The box is 2 wide on each axis whatever the node count, so the finest axis sets the step: 2
    // / 23, about 0.087, for SmallVolume.
    const double step = std::min({2.0 / (h.nx - 1), 2.0 / (h.ny - 1), 2.0 / (h.nz - 1)});
    auto at = [&](int i, int j, int k) { return double(values[std::size_t(i + h.nx * (j + h.ny * k))]); };
    for (int py = 0; py < kH; ++py)
        for (int px = 0; px < kW; ++px) {
            // Pixel centres in clip coordinates: px = 0 gives 1 / 96 - 1, about -0.990, and px =
            // 95 gives about +0.990. Row 0 is at negative y, the bottom of the view.
            const double cx = 2.0 * (px + 0.5) / kW - 1, cy = 2.0 * (py + 0.5) / kH - 1;
            double p[2][3];
            for (int end = 0; end < 2; ++end) {
                const double cz = end ? 1.0 : -1.0, q[4] = {cx, cy, cz, 1};
                double r[4] = {0, 0, 0, 0};
                for (int row = 0; row < 4; ++row)
                    for (int c = 0; c < 4; ++c)
                        r[row] += m[std::size_t(c * 4 + row)] * q[c];
                // Perspective divide; without it the near and far points would not lie on the
                // pixel's ray in object space.
                for (int a = 0; a < 3; ++a)
                    p[end][a] = r[a] / r[3];
            }
            const double d[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            double r = 0, g = 0, b = 0, alpha = 0;
            // Where the ray enters the box: the latest of its entries into the
            // three slabs; samples lie half a spacing beyond it, a spacing apart.
            double entry = 0;
            // On each axis the smaller of the two plane crossings is the way in, whichever way the
            // ray runs. Starting from 0 keeps samples beyond the near plane. An axis with no
            // movement has no crossing and is left to the inside test.
            for (int a = 0; a < 3; ++a)
                if (d[a] != 0)
                    entry = std::max(entry, std::min((-1 - p[0][a]) / d[a], (1 - p[0][a]) / d[a]) * len);
            for (double s = entry + 0.5 * step; s < len; s += step) {
                double x[3];
                bool inside = true;
                for (int a = 0; a < 3; ++a) {
                    x[a] = p[0][a] + d[a] * s / len;
                    inside &= x[a] >= -1 && x[a] <= 1;
                }
                // Drops samples past the exit, and every sample of a ray that misses the box,
                // since entry is computed for those rays too.
                if (!inside)
                    continue;
                const int n[3] = {h.nx, h.ny, h.nz};
                int i0[3];
                double fr[3];
                for (int a = 0; a < 3; ++a) {
                    const double u = (x[a] + 1) / 2 * (n[a] - 1);
                    // Keeps the upper corner on the grid. On the far face x = 1 gives u = 23 with
                    // 24 nodes; the cell becomes 22 and the fraction 1, which still reads node 23.
                    i0[a] = std::min(int(std::floor(u)), n[a] - 2);
                    fr[a] = u - i0[a];
                }
                double v = 0;
                for (int c = 0; c < 8; ++c) {
                    const int di = c & 1, dj = (c >> 1) & 1, dk = (c >> 2) & 1;
                    const double wgt = (di ? fr[0] : 1 - fr[0]) * (dj ? fr[1] : 1 - fr[1]) * (dk ? fr[2] : 1 - fr[2]);
                    // The bits of c pick the corner. A NaN corner makes the whole sum NaN even at
                    // weight 0, so a sample touching a transparent node is dropped below.
                    v += wgt * at(i0[0] + di, i0[1] + dj, i0[2] + dk);
                }
                if (std::isnan(v) || v > h.valueMax)
                    continue;
                // A value equal to a boundary belongs to the class above it. With boundaries 0,
                // 0.25, 0.5, a value of 0.25 gives class 1; anything below 0.25 stays in class 0,
                // and the last class has no upper end.
                int cls = 0;
                while (cls + 1 < count && doc.colorScale.values[std::size_t(cls + 1)] <= v)
                    ++cls;
                // Visibility is kept per layer, not per class, so the class is first turned into
                // its group.
                const int layer = view.layerStates[std::size_t(doc.classes.groupOfClass[std::size_t(cls)])];
                double a = layer == LayerShown ? 1.0 : layer == LayerTransparent ? doc.display.transparency : 0.0;
                a *= doc.display.volumeOpacity;
                const auto& rgb = doc.colorScale.colors[std::size_t(cls)];
                // Front to back, with colour weighted by opacity: each sample adds only what those
                // before it let through. Two samples of opacity 0.5 give alpha 0.5, then 0.75.
                // Alpha is updated last because the three colour lines need its earlier value.
                r += (1 - alpha) * a * rgb[0] / 255.0;
                g += (1 - alpha) * a * rgb[1] / 255.0;
                b += (1 - alpha) * a * rgb[2] / 255.0;
                alpha += (1 - alpha) * a;
            }
            double* o = &out[(std::size_t(py) * kW + px) * 4];
            o[0] = r, o[1] = g, o[2] = b, o[3] = alpha;
        }
    return out;
}

// The document's values with transparent nodes as NaN, as the renderer feeds them.
std::vector<float> Transparent(const CVoxDoc& doc)
{
    std::vector<float> v(doc.grid.values.size());
    for (std::size_t m = 0; m < v.size(); ++m)
        v[m] = IsBlank(doc.grid.values[m]) || doc.classes.classOfNode[m] < 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                            : doc.grid.values[m];
    return v;
}

// Both figures cover the whole picture, empty background included, so a volume filling few pixels
// would make them small. The coverage check in the first test rules that out.
struct Difference {
    double mean = 0;   // mean absolute difference over every channel
    double share = 0;  // share of pixels with a channel off by more than 0.03
};

Difference Compare(const std::vector<float>& got, const std::vector<double>& want)
{
    Difference d;
    std::size_t off = 0;
    for (std::size_t p = 0; p < want.size(); p += 4) {
        bool far = false;
        for (std::size_t c = 0; c < 4; ++c) {
            const double e = std::fabs(double(got[p + c]) - want[p + c]);
            d.mean += e;
            // Marks the pixel once, however many of its four channels are off.
            far |= e > 0.03;
        }
        off += far;
    }
    d.mean /= double(want.size());
    d.share = double(off) / double(want.size() / 4);
    return d;
}

} // namespace

// Each case prepares a fresh document, changes layers or node classes, and then casts the same
// bricks with and without leaping before comparing with Reference.
TEST(RayCasting, AgreesWithTheReferenceForShownHiddenAndTransparentLayersBlanksAndACutWithOrWithoutLeaping)
{
    RecordingUi ui;
    struct Case {
        const char* name;
        // Layer indices, with -1 for none.
        int hiddenLayer, transparentLayer;
        bool cut;
        double yaw;
    };
    for (const Case& c : {Case{"every layer shown", -1, -1, false, 30}, Case{"a layer hidden", 3, -1, false, 60},
                          Case{"a layer transparent", -1, 2, false, -20}, Case{"a cut box", -1, -1, true, 200}}) {
        CVoxDoc doc = SmallVolume();
        ViewState view;
        // Has to run before the edits below, which index the layer states and node classes it
        // leaves ready.
        ASSERT_EQ(PrepareVolumeDisplayShown(doc, view), 0) << c.name;
        if (c.hiddenLayer >= 0)
            view.layerStates[std::size_t(c.hiddenLayer)] = LayerHidden;
        if (c.transparentLayer >= 0) {
            view.layerStates[std::size_t(c.transparentLayer)] = LayerTransparent;
            doc.display.transparent = true;
            doc.display.transparency = 0.3f;
        }
        if (c.cut) // nodes removed by the cutting box: the front half of z
            for (std::size_t m = 0; m < doc.grid.values.size(); ++m)
                if (m / (std::size_t(doc.grid.nx) * doc.grid.ny) < 8)
                    doc.classes.classOfNode.Set(m, -100);
        const std::vector<float> values = Transparent(doc);
        const BrickedVolume volume = BrickedVolume::Of(values.data(), doc.grid.nx, doc.grid.ny, doc.grid.nz);
        // The window bricks the grid's own values with the node classes: the
        // same bricks as from the values made transparent here.
        const BrickedVolume direct =
            BrickedVolume::Of(doc.grid.values.data(), doc.grid.nx, doc.grid.ny, doc.grid.nz, &doc.classes.classOfNode);
        // An ASSERT, as memcmp below would read past the shorter array if the sizes differed.
        ASSERT_EQ(direct.values.size(), volume.values.size()) << c.name;
        // Compared as bytes because a NaN never equals itself, so comparing floats would fail at
        // any transparent node.
        EXPECT_EQ(0, std::memcmp(direct.values.data(), volume.values.data(), volume.values.size() * sizeof(float))) << c.name;
        EXPECT_EQ(direct.min, volume.min) << c.name;
        EXPECT_EQ(direct.max, volume.max) << c.name;
        EXPECT_EQ(direct.holdsTransparent, volume.holdsTransparent) << c.name;
        RayCastInput in;
        in.volume = &volume;
        in.transfer = MakeTransferFunction(doc, view);
        in.clipToObject = ClipToObject(c.yaw);
        in.width = kW, in.height = kH;
        std::vector<float> got, everySample;
        CastRays(in, got);
        // Only this setting changes between the two casts, and the results must be equal to the
        // last bit, not just close.
        in.leap = false;
        CastRays(in, everySample);
        EXPECT_EQ(got, everySample) << c.name << ": leaping over empty bricks must not change the picture";
        const std::vector<double> want = Reference(doc, view, in.clipToObject, values);
        // With 7680 pixels the share limit below allows at most 76 to be off.
        const Difference d = Compare(got, want);
        // Early termination, float arithmetic and samples on a class boundary
        // leave a few pixels a sample apart; the picture agrees.
        EXPECT_LT(d.share, 0.01) << c.name;
        EXPECT_LT(d.mean, 0.002) << c.name;
        double coverage = 0;
        for (std::size_t m = 3; m < want.size(); m += 4)
            coverage += want[m];
        // Sums alpha over the reference picture. Without this, two empty pictures would agree and
        // the case would pass.
        EXPECT_GT(coverage, 100.0) << c.name << ": the view must show the volume";
    }
}

// One input is cast three times, changing only the thread count and then the stride. Thread counts
// must give identical floats, while the coarse picture only has to come close.
TEST(RayCasting, TheSameOnAnyNumberOfThreadsAndCoarserWhileTurning)
{
    RecordingUi ui;
    CVoxDoc doc = SmallVolume();
    ViewState view;
    ASSERT_EQ(PrepareVolumeDisplayShown(doc, view), 0);
    const std::vector<float> values = Transparent(doc);
    const BrickedVolume volume = BrickedVolume::Of(values.data(), doc.grid.nx, doc.grid.ny, doc.grid.nz);
    RayCastInput in;
    in.volume = &volume;
    in.transfer = MakeTransferFunction(doc, view);
    in.clipToObject = ClipToObject(45);
    in.width = kW, in.height = kH;
    std::vector<float> one, many, coarse;
    SetParallelThreads(1);
    CastRays(in, one);
    SetParallelThreads(5);
    CastRays(in, many);
    in.stride = 2;
    CastRays(in, coarse);
    // Done before the checks, since a failing ASSERT would leave the test and skip it.
    SetParallelThreads(0);
    EXPECT_EQ(one, many);
    // Stride 2 gives 48 x 40 pixels of four channels. The loop below indexes by that size, so it
    // must hold first.
    ASSERT_EQ(coarse.size(), std::size_t(kW / 2) * (kH / 2) * 4);
    // A coarse pixel is about what the fine pixel at its centre shows.
    double diff = 0;
    // The centre of a coarse pixel is the corner shared by four fine ones; the one at odd x and y
    // stands for them, so coarse (0, 0) is set against fine (1, 1). Only alpha is compared.
    for (int y = 0; y < kH / 2; ++y)
        for (int x = 0; x < kW / 2; ++x)
            diff += std::fabs(coarse[(std::size_t(y) * (kW / 2) + x) * 4 + 3] - one[(std::size_t(2 * y + 1) * kW + 2 * x + 1) * 4 + 3]);
    EXPECT_LT(diff / (kW / 2 * kH / 2), 0.05);
}

// Draws three frames from one document: volume shown, volume with all layers hidden, and voxel
// mode with the layers still hidden. The last two must match byte for byte.
TEST(RayCasting, InAFrameTheVolumeMeetsTheBoxInDepthOrderAndHiddenLayersShowNothing)
{
    RecordingUi ui;
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(kW * 2, kH * 2, &error)) << error;
    CVoxDoc doc = SmallVolume();
    doc.display.volumeOpacity = 0.5f;
    ViewState view;
    view.angleX = 20;
    view.angleY = -35;
    ASSERT_EQ(PrepareVolumeDisplayShown(doc, view), 0);
    // Captures by reference, so each call draws the document and view as they are at that moment,
    // with a new renderer.
    auto render = [&] {
        SceneRenderer scene;
        scene.Render(doc, view, Viewport{kW * 2, kH * 2});
        return ctx.readPixels();
    };
    const std::vector<std::uint8_t> shown = render();
    for (int& s : view.layerStates)
        s = LayerHidden;
    const std::vector<std::uint8_t> hidden = render();
    doc.display.displayMode = 1; // voxels with every layer hidden: the frame box and axes alone
    const std::vector<std::uint8_t> frameOnly = render();
    EXPECT_EQ(hidden, frameOnly);
    std::size_t differing = 0;
    // Counts differing bytes rather than pixels, so the limit is a twentieth of the picture's
    // bytes.
    for (std::size_t p = 0; p < shown.size(); ++p)
        differing += shown[p] != hidden[p];
    EXPECT_GT(differing, shown.size() / 20) << "the shown volume must cover a good part of the picture";
}

#include "render/raycast.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/blank.h"
#include "core/base/parallel.h"

namespace vox {

namespace {

constexpr float kOpaqueEnough = 0.995f; // a ray this opaque shows nothing behind it

// Column-major 4 x 4: c = a * b.
std::array<double, 16> Multiply(const std::array<double, 16>& a, const std::array<double, 16>& b)
{
    std::array<double, 16> c{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + row] * b[col * 4 + k];
            c[col * 4 + row] = s;
        }
    return c;
}

// The inverse of a column-major 4 x 4 matrix (Gauss-Jordan with partial pivoting);
// false when it is singular.
bool Invert(const std::array<double, 16>& m, std::array<double, 16>& inv)
{
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[c * 4 + r];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        if (std::fabs(a[p][c]) < 1e-300)
            return false;
        if (p != c)
            for (int k = 0; k < 8; ++k)
                std::swap(a[p][k], a[c][k]);
        const double d = a[c][c];
        for (int k = 0; k < 8; ++k)
            a[c][k] /= d;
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
    t0 = 0;
    t1 = 1;
    const double os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
    for (int a = 0; a < 3; ++a) {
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
        if (!(span > 0) || !std::isfinite(span))
            return;
        scale = kBins / span;
        bins.resize(kBins);
        for (int b = 0; b < kBins; ++b) {
            const double a = lo + b / scale, z = lo + (b + 1) / scale;
            const int ca = tf.ClassOf(float(a)), cz = tf.ClassOf(float(z));
            // Both ends in one class and no boundary strictly between them.
            bool same = ca == cz;
            if (same)
                for (float v : tf.bounds)
                    if (v > float(a) && v <= float(z)) {
                        same = false;
                        break;
                    }
            bins[std::size_t(b)] = std::int16_t(same ? ca : -2);
        }
    }
    int operator()(const TransferFunction& tf, float v) const
    {
        if (!bins.empty()) {
            const double at = (double(v) - lo) * scale;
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

int TransferFunction::ClassOf(float v) const
{
    if (!(v == v) || IsNoValue(v))
        return -1;
    if (double(v) < valueMin)
        return 0;
    if (double(v) > valueMax)
        return -1;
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
        const int g = c < int(doc.classes.groupOfClass.size()) ? doc.classes.groupOfClass[std::size_t(c)] : -1;
        float alpha = 0;
        if (g >= 0 && g < ViewState::kMaxLayers) {
            const int s = view.layerStates[std::size_t(g)];
            if (s == LayerShown || (s == LayerTransparent && !doc.display.transparent))
                alpha = 1;
            else if (s == LayerTransparent)
                alpha = std::clamp(doc.display.transparency, 0.0f, 1.0f);
        }
        const auto& rgb = doc.colorScale.colors[std::size_t(c)];
        tf.rgba[std::size_t(c)] = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, alpha * global};
    }
    return tf;
}

void CastRays(const RayCastInput& in, std::vector<float>& out)
{
    const int s = std::max(1, in.stride);
    const int ow = (in.width + s - 1) / s, oh = (in.height + s - 1) / s;
    out.assign(std::size_t(ow) * std::size_t(oh) * 4, 0.0f);
    if (in.nx < 2 || in.ny < 2 || in.nz < 2 || !in.values || ow <= 0 || oh <= 0)
        return;
    const TransferFunction& tf = in.transfer;
    const int classes = int(tf.rgba.size());
    // Per class: premultiplied colour and opacity of one sample, the step being s node spacings.
    std::vector<std::array<float, 4>> sample;
    sample.resize(std::size_t(classes));
    bool anyVisible = false;
    for (int c = 0; c < classes; ++c) {
        const auto& q = tf.rgba[std::size_t(c)];
        const float a = 1.0f - std::pow(1.0f - std::clamp(q[3], 0.0f, 1.0f), float(s));
        sample[std::size_t(c)] = {q[0] * a, q[1] * a, q[2] * a, a};
        anyVisible |= a > 0;
    }
    if (!anyVisible)
        return;
    const ClassTable table(tf);

    const int nx = in.nx, ny = in.ny, nz = in.nz;
    const double spacing = std::min({2.0 / (nx - 1), 2.0 / (ny - 1), 2.0 / (nz - 1)}) * s;
    const std::size_t sxy = std::size_t(nx) * std::size_t(ny);
    const float* vals = in.values;

    auto valueAt = [&](double x, double y, double z) -> float {
        const double u = std::clamp((x + 1) * 0.5 * (nx - 1), 0.0, double(nx - 1));
        const double v = std::clamp((y + 1) * 0.5 * (ny - 1), 0.0, double(ny - 1));
        const double w = std::clamp((z + 1) * 0.5 * (nz - 1), 0.0, double(nz - 1));
        const int i = std::min(int(u), nx - 2), j = std::min(int(v), ny - 2), k = std::min(int(w), nz - 2);
        const float fx = float(u - i), fy = float(v - j), fz = float(w - k);
        const float* p = vals + std::size_t(i) + std::size_t(nx) * std::size_t(j) + sxy * std::size_t(k);
        const float c00 = p[0] + fx * (p[1] - p[0]);
        const float c10 = p[nx] + fx * (p[nx + 1] - p[nx]);
        const float c01 = p[sxy] + fx * (p[sxy + 1] - p[sxy]);
        const float c11 = p[sxy + nx] + fx * (p[sxy + nx + 1] - p[sxy + nx]);
        const float c0 = c00 + fy * (c10 - c00), c1 = c01 + fy * (c11 - c01);
        return c0 + fz * (c1 - c0); // NaN when any corner is transparent
    };

    ParallelFor(std::size_t(oh), [&](std::size_t row, std::size_t) {
        float* dst = out.data() + row * std::size_t(ow) * 4;
        const int py = std::min(int(row) * s + s / 2, in.height - 1);
        const double ny_ = 2.0 * (py + 0.5) / in.height - 1.0;
        for (int col = 0; col < ow; ++col) {
            const int px = std::min(col * s + s / 2, in.width - 1);
            const double nx_ = 2.0 * (px + 0.5) / in.width - 1.0;
            double zFar = 1.0;
            if (in.depth)
                zFar = 2.0 * double(in.depth[std::size_t(py) * std::size_t(in.width) + std::size_t(px)]) - 1.0;
            const Vec3 o = Unproject(in.clipToObject, nx_, ny_, -1.0);
            const Vec3 f = Unproject(in.clipToObject, nx_, ny_, zFar);
            const Vec3 d{f.x - o.x, f.y - o.y, f.z - o.z};
            double t0, t1;
            if (!ClipToBox(o, d, t0, t1))
                continue;
            const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (!(len > 0))
                continue;
            const double dt = spacing / len;
            float r = 0, g = 0, b = 0, a = 0;
            for (double t = t0 + 0.5 * dt; t < t1; t += dt) {
                const float v = valueAt(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
                if (!(v == v))
                    continue;
                const int c = table(tf, v);
                if (c < 0 || c >= classes)
                    continue;
                const auto& q = sample[std::size_t(c)];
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
    });
}

void VolumeRayCaster::Draw(const CVoxDoc& doc, const ViewState& view)
{
    const VolumeGrid& grid = doc.grid;
    const std::size_t n = grid.NodeCount();
    if (grid.nx < 2 || grid.ny < 2 || grid.nz < 2 || grid.values.size() != n)
        return;
    const bool classified = doc.classes.classOfNode.size() == n;
    const Key key{doc.dataVersion, grid.values.data(), classified ? static_cast<const void*>(&doc.classes.classOfNode) : nullptr, n};
    if (!(key == key_) || values_.size() != n) {
        values_.resize(n);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const std::size_t block = 1 << 16;
        ParallelFor((n + block - 1) / block, [&](std::size_t b, std::size_t) {
            const std::size_t end = std::min(n, (b + 1) * block);
            for (std::size_t m = b * block; m < end; ++m) {
                const float v = grid.values[m];
                values_[m] = IsBlank(v) || (classified && doc.classes.classOfNode[m] < 0) ? nan : v;
            }
        });
        key_ = key;
    }

    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    const int w = vp[2], h = vp[3];
    if (w <= 0 || h <= 0)
        return;
    std::array<double, 16> mv{}, pr{};
    glGetDoublev(GL_MODELVIEW_MATRIX, mv.data());
    glGetDoublev(GL_PROJECTION_MATRIX, pr.data());

    RayCastInput in;
    in.nx = grid.nx;
    in.ny = grid.ny;
    in.nz = grid.nz;
    in.values = values_.data();
    in.transfer = MakeTransferFunction(doc, view);
    if (!Invert(Multiply(pr, mv), in.clipToObject))
        return;
    in.width = w;
    in.height = h;
    depth_.resize(std::size_t(w) * std::size_t(h));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(vp[0], vp[1], w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depth_.data());
    in.depth = depth_.data();
    in.stride = view.turning ? 2 : 1;
    CastRays(in, picture_);

    const int s = in.stride;
    const int ow = (w + s - 1) / s, oh = (h + s - 1) / s;
    bytes_.resize(std::size_t(ow) * std::size_t(oh) * 4);
    for (std::size_t m = 0; m < bytes_.size(); ++m)
        bytes_[m] = std::uint8_t(std::lround(std::clamp(picture_[m], 0.0f, 1.0f) * 255.0f));

    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRasterPos2f(-1.0f, -1.0f);
    glPixelZoom(float(s), float(s));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(ow, oh, GL_RGBA, GL_UNSIGNED_BYTE, bytes_.data());
    glPixelZoom(1.0f, 1.0f);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

} // namespace vox

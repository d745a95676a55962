// The 3D solid: one box per node with a value, coloured by it; by default
// drawn from arrays kept on the graphics side, which leave out the faces
// inside an opaque solid.
#include "render/objectdrawers.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/model/colorscale.h"
#include "render/kept_arrays.h"
#include "render/objectdraw.h"
#include "render/volume.h"

namespace vox {

using namespace objectdraw;

namespace {

// A solid's box at node (i, j, k) in the object's own normalised box: each
// axis from the node's value less half a step to it plus half a step; an
// axis with one node spans the box.
void SolidBox(const SceneObject& o, int i, int j, int k, float x[2], float y[2], float z[2])
{
    auto bounds = [](int idx, int count, double lo, double d, double hi, float out[2]) {
        if (count < 2 || hi == lo) {
            out[0] = -1.0f, out[1] = 1.0f;
            return;
        }
        const double c = lo + idx * d;
        out[0] = float(Norm(c - d / 2, lo, hi));
        out[1] = float(Norm(c + d / 2, lo, hi));
        if (out[0] > out[1])
            std::swap(out[0], out[1]);
    };
    bounds(i, o.countX, o.xMin, o.dx, o.xMax, x);
    bounds(j, o.countY, o.yMin, o.dy, o.yMax, y);
    bounds(k, o.countZ, o.zMin, o.dz, o.zMax, z);
}

std::size_t SolidNode(const SceneObject& o, int i, int j, int k)
{
    return std::size_t(i) + std::size_t(o.countX) * (std::size_t(j) + std::size_t(o.countY) * std::size_t(k));
}

} // namespace

void DrawSolid(const SceneObject& o)
{
    const std::size_t nodes = std::size_t(o.countX) * std::size_t(o.countY) * std::size_t(o.countZ);
    if (nodes == 0 || o.nodeValues.size() < nodes)
        return;
    for (int k = 0; k < o.countZ; ++k)
        for (int j = 0; j < o.countY; ++j)
            for (int i = 0; i < o.countX; ++i) {
                const double v = o.nodeValues[SolidNode(o, i, j, k)];
                if (SceneObject::IsBlankValue(v))
                    continue;
                float x[2], y[2], z[2], rgb[3];
                SolidBox(o, i, j, k, x, y, z);
                o.ValueColor(v, rgb);
                DrawCube(x[0], x[1], y[0], y[1], z[0], z[1], rgb[0], rgb[1], rgb[2], float(o.alpha));
            }
}

namespace {

// A solid kept on the graphics side: the faces of its boxes as
// quadrilaterals in the order DrawCube issues them, replayed with one
// glDrawArrays call, which rasterises them as the immediate calls do. An
// opaque solid leaves out the faces that lie inside it: a face whose 3 x 3
// boxes around it on both of its sides are all drawn and abut is covered
// everywhere by a strictly nearer face while the eye is outside the solid,
// so leaving it out cannot change a pixel. Such arrays are drawn only while
// the solid's whole box lies beyond the near plane; otherwise the solid goes
// box by box.
struct KeptSolid : KeptObject {
    // What the arrays were built from.
    int counts[3] = {0, 0, 0};
    double extents[9] = {};
    double alpha = 1;
    bool transparent = false;
    std::vector<double> values;
    ColorScale scale;
    Rgb base{};

    KeptArray positions, normals, colors;
    GLsizei vertices = 0;
    bool culled = false;      // inner faces left out
    bool tooLarge = false;    // all its faces would not be kept: drawn box by box
    bool any = false;
    float lastNormal[3] = {1, 0, 0}, lastColor[4] = {1, 1, 1, 1};

    static void Extents(const SceneObject& o, double out[9])
    {
        const double e[9] = {o.xMin, o.xMax, o.dx, o.yMin, o.yMax, o.dy, o.zMin, o.zMax, o.dz};
        std::copy(e, e + 9, out);
    }
    static bool SameScale(const ColorScale& a, const ColorScale& b)
    {
        const int n = a.UsedCount();
        return n == b.UsedCount() && a.rangeMin == b.rangeMin && a.rangeMax == b.rangeMax &&
               std::equal(a.values.begin(), a.values.begin() + n, b.values.begin()) &&
               std::equal(a.colors.begin(), a.colors.begin() + n, b.colors.begin());
    }
    bool Matches(const SceneObject& o) const
    {
        double e[9];
        Extents(o, e);
        return counts[0] == o.countX && counts[1] == o.countY && counts[2] == o.countZ && std::equal(e, e + 9, extents) &&
               alpha == o.alpha && transparent == o.transparent && base.r == o.baseColor.r && base.g == o.baseColor.g &&
               base.b == o.baseColor.b && values == o.nodeValues && SameScale(scale, o.colorScale);
    }

    explicit KeptSolid(const SceneObject& o)
        : counts{o.countX, o.countY, o.countZ}, alpha(o.alpha), transparent(o.transparent), values(o.nodeValues),
          scale(o.colorScale), base(o.baseColor)
    {
        Extents(o, extents);
        const int nx = o.countX, ny = o.countY, nz = o.countZ;
        const std::size_t nodes = std::size_t(nx) * std::size_t(ny) * std::size_t(nz);
        if (nx <= 0 || ny <= 0 || nz <= 0 || o.nodeValues.size() < nodes)
            return;
        // Inner faces go only where the boxes of neighbouring nodes abut or overlap.
        const auto abut = [](int count, double lo, double d, double hi) {
            return count < 2 || (hi != lo && std::abs(d) >= std::abs(hi - lo) / (count - 1) * (1 - 1e-9));
        };
        culled = !o.transparent && abut(nx, o.xMin, o.dx, o.xMax) && abut(ny, o.yMin, o.dy, o.yMax) &&
                 abut(nz, o.zMin, o.dz, o.zMax);
        std::vector<std::uint8_t> drawn(nodes);
        std::size_t boxes = 0;
        for (std::size_t n = 0; n < nodes; ++n)
            boxes += drawn[n] = !SceneObject::IsBlankValue(o.nodeValues[n]);
        // Every face of a large blended solid would take about 1 KB a box.
        constexpr std::size_t kMaxUnculledBoxes = 1u << 16;
        if (!culled && boxes > kMaxUnculledBoxes) {
            tooLarge = true;
            return;
        }
        const auto block = [&](int i, int j, int k, int axis) {
            for (int a = -1; a <= 1; ++a)
                for (int b = -1; b <= 1; ++b) {
                    int ii = i, jj = j, kk = k;
                    if (axis == 0) { jj += a; kk += b; }
                    else if (axis == 1) { ii += a; kk += b; }
                    else { ii += a; jj += b; }
                    if (ii < 0 || jj < 0 || kk < 0 || ii >= nx || jj >= ny || kk >= nz || !drawn[SolidNode(o, ii, jj, kk)])
                        return false;
                }
            return true;
        };
        // Which face of the box is on the lower side of an axis: the boxes
        // run the other way when the step is negative.
        const bool up[3] = {o.dx * (o.xMax - o.xMin) >= 0, o.dy * (o.yMax - o.yMin) >= 0, o.dz * (o.zMax - o.zMin) >= 0};
        enum { FaceZ2 = 0, FaceZ1, FaceY2, FaceY1, FaceX1, FaceX2 };
        std::vector<float> p, nv, c;
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    const std::size_t n = SolidNode(o, i, j, k);
                    if (!drawn[n])
                        continue;
                    unsigned faces = 0x3f;
                    if (culled) {
                        const auto side = [&](int axis, int lowFace, int highFace, int di, int dj, int dk) {
                            if (!block(i, j, k, axis))
                                return;
                            const bool below = block(i - di, j - dj, k - dk, axis), above = block(i + di, j + dj, k + dk, axis);
                            if (below)
                                faces &= ~(1u << (up[axis] ? lowFace : highFace));
                            if (above)
                                faces &= ~(1u << (up[axis] ? highFace : lowFace));
                        };
                        side(0, FaceX1, FaceX2, 1, 0, 0);
                        side(1, FaceY1, FaceY2, 0, 1, 0);
                        side(2, FaceZ1, FaceZ2, 0, 0, 1);
                    }
                    float x[2], y[2], z[2], rgb[3];
                    SolidBox(o, i, j, k, x, y, z);
                    o.ValueColor(o.nodeValues[n], rgb);
                    // What the last box drawn box by box leaves current.
                    CubeLastColor(rgb[0], rgb[1], rgb[2], float(o.alpha), lastColor);
                    any = true;
                    if (faces != 0)
                        AppendCubeFaces(p, nv, c, x[0], x[1], y[0], y[1], z[0], z[1], rgb[0], rgb[1], rgb[2],
                                        float(o.alpha), faces);
                }
        vertices = GLsizei(p.size() / 3);
        positions.Store(GL_ARRAY_BUFFER, p.data(), p.size() * sizeof(float));
        normals.Store(GL_ARRAY_BUFFER, nv.data(), nv.size() * sizeof(float));
        colors.Store(GL_ARRAY_BUFFER, c.data(), c.size() * sizeof(float));
    }

    // Draws the kept faces; false when the solid must be drawn box by box.
    bool Draw() const
    {
        if (tooLarge)
            return false;
        if (culled && !BoxBeyondNearPlane({-1, -1, -1, 1, 1, 1}))
            return false;
        if (vertices > 0) {
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_NORMAL_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, positions.Bind());
            glNormalPointer(GL_FLOAT, 0, normals.Bind());
            glColorPointer(4, GL_FLOAT, 0, colors.Bind());
            colors.Unbind();
            glDrawArrays(GL_QUADS, 0, vertices);
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_NORMAL_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
        }
        if (any) {
            glNormal3fv(lastNormal);
            glColor4fv(lastColor);
        }
        return true;
    }

    void Forget() override
    {
        for (KeptArray* a : {&positions, &normals, &colors})
            a->Forget();
    }
};

// Draws a solid from kept arrays; false when it must go box by box.
bool DrawKeptSolid(const SceneObject& o, ObjectDrawCall& call)
{
    std::unique_ptr<KeptObject>& kept = call.Kept();
    auto* solid = dynamic_cast<KeptSolid*>(kept.get());
    if (!solid || !solid->Matches(o)) {
        auto fresh = std::make_unique<KeptSolid>(o);
        solid = fresh.get();
        kept = std::move(fresh);
    }
    if (!solid->Draw())
        return false;
    call.keptQuads += std::size_t(solid->vertices) / 4;
    return true;
}

} // namespace

void DrawSolidObject(const SceneObject& o, ObjectDrawCall& call)
{
    if (call.immediate || !DrawKeptSolid(o, call))
        DrawSolid(o);
}

} // namespace vox

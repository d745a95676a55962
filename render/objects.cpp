#include "render/objects.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/filebytes.h"
#include "core/formats/texture.h"
#include "core/objects/objectlist.h"
#include "render/kept_arrays.h"
#include "render/text3d.h"
#include "render/volume.h"

namespace vox {

namespace {

// 2*(p - lo)/(hi - lo) - 1; 0 on an axis without extent.
double Norm(double p, double lo, double hi) { return hi != lo ? 2.0 * (p - lo) / (hi - lo) - 1.0 : 0.0; }

struct Vec {
    double x, y, z;
};

// The normal of triangle P Q R: (P - Q) x (Q - R), normalised, its Y negated.
Vec TriangleNormal(const Vec& p, const Vec& q, const Vec& r)
{
    const Vec a{p.x - q.x, p.y - q.y, p.z - q.z}, b{q.x - r.x, q.y - r.y, q.z - r.z};
    Vec n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len > 0)
        n = {n.x / len, n.y / len, n.z / len};
    return {n.x, -n.y, n.z};
}

struct Corner {
    Vec p;
    float rgb[3];
    double s, t; // texture coordinates
};

void Emit(const Corner& c, double alpha)
{
    glColor4f(c.rgb[0], c.rgb[1], c.rgb[2], float(alpha));
    glTexCoord2d(c.s, c.t);
    glVertex3d(c.p.x, c.p.y, c.p.z);
}

// A cell A B C D: two triangles A B C and C D A untextured, one quad with the
// normal of A B C textured.
void EmitCell(const Corner (&c)[4], double alpha, bool textured)
{
    if (textured) {
        const Vec n = TriangleNormal(c[0].p, c[1].p, c[2].p);
        glBegin(GL_QUADS);
        glNormal3d(n.x, n.y, n.z);
        for (const Corner& k : c)
            Emit(k, alpha);
        glEnd();
        return;
    }
    glBegin(GL_TRIANGLES);
    const Vec n1 = TriangleNormal(c[0].p, c[1].p, c[2].p);
    glNormal3d(n1.x, n1.y, n1.z);
    Emit(c[0], alpha), Emit(c[1], alpha), Emit(c[2], alpha);
    const Vec n2 = TriangleNormal(c[2].p, c[3].p, c[0].p);
    glNormal3d(n2.x, n2.y, n2.z);
    Emit(c[2], alpha), Emit(c[3], alpha), Emit(c[0], alpha);
    glEnd();
}

// Texture coordinate of node i of n (node-registered: the last node at 1).
double TexCoord(int i, int n) { return n > 1 ? double(i) / double(n - 1) : 0.0; }

Vec Orient(int orientation, double x, double y, double h)
{
    switch (orientation) {
    case 0: return {h, y, x};
    case 2: return {x, y, h};
    default: return {x, h, y};
    }
}

const int kCellCorner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}; // A B C D as (di, dj)

} // namespace

void ObjectColor(const SceneObject& o, double v, float rgb[3])
{
    o.ValueColor(v, rgb);
}

void DrawSurface(const SceneObject& o, bool textured)
{
    if (o.nCol < 2 || o.nRow < 2 || o.nodeValues.size() < std::size_t(o.nCol) * std::size_t(o.nRow))
        return;
    const bool overlay = o.overlayValues.size() == o.nodeValues.size();
    glShadeModel(GL_SMOOTH);
    for (int j = 0; j + 1 < o.nRow; ++j)
        for (int i = 0; i + 1 < o.nCol; ++i) {
            Corner c[4];
            bool skip = false;
            for (int q = 0; q < 4 && !skip; ++q) {
                const int ci = i + kCellCorner[q][0], cj = j + kCellCorner[q][1];
                const std::size_t n = std::size_t(ci) + std::size_t(o.nCol) * std::size_t(cj);
                const double h = o.nodeValues[n];
                if (SceneObject::IsBlankValue(h) || (overlay && SceneObject::IsBlankValue(o.overlayValues[n]))) {
                    skip = true;
                    break;
                }
                const double x = Norm(o.xMin + ci * o.dx, o.xMin, o.xMax);
                const double y = Norm(o.yMin + cj * o.dy, o.yMin, o.yMax);
                const double hh = Norm(h, o.zMin, o.zMax);
                ObjectColor(o, overlay ? o.overlayValues[n] : h, c[q].rgb);
                const float bright = float((hh + 3.0) / 4.0);
                for (float& k : c[q].rgb)
                    k *= bright;
                c[q].p = Orient(o.orientation, x, y, hh);
                c[q].s = TexCoord(ci, o.nCol), c[q].t = TexCoord(cj, o.nRow);
            }
            if (!skip)
                EmitCell(c, o.alpha, textured);
        }
}

void DrawGridSlice(const SceneObject& o, bool textured)
{
    if (o.nCol < 2 || o.nRow < 2 || o.nodeValues.size() < std::size_t(o.nCol) * std::size_t(o.nRow))
        return;
    static const Vec normals[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Vec& normal = normals[std::clamp(o.orientation, 0, 2)];
    glShadeModel(GL_SMOOTH);
    glBegin(GL_QUADS);
    glNormal3d(normal.x, normal.y, normal.z);
    for (int j = 0; j + 1 < o.nRow; ++j)
        for (int i = 0; i + 1 < o.nCol; ++i) {
            Corner c[4];
            bool skip = false;
            for (int q = 0; q < 4; ++q) {
                const int ci = i + kCellCorner[q][0], cj = j + kCellCorner[q][1];
                const double v = o.nodeValues[std::size_t(ci) + std::size_t(o.nCol) * std::size_t(cj)];
                if (SceneObject::IsBlankValue(v)) {
                    skip = true;
                    break;
                }
                const double x = Norm(o.xMin + ci * o.dx, o.xMin, o.xMax);
                const double y = Norm(o.yMin + cj * o.dy, o.yMin, o.yMax);
                ObjectColor(o, v, c[q].rgb);
                c[q].p = Orient(o.orientation, x, y, 0.0);
                c[q].s = TexCoord(ci, o.nCol), c[q].t = TexCoord(cj, o.nRow);
            }
            if (skip)
                continue;
            for (const Corner& k : c)
                Emit(k, o.alpha);
        }
    glEnd();
    (void)textured; // texture coordinates are always given
}

void DrawTerrain(const SceneObject& o, bool textured)
{
    const std::size_t nodes = std::size_t(o.nCol) * std::size_t(o.nRow);
    if (o.nCol < 2 || o.nRow < 2 || o.countY < 2 || o.nodeValues.size() < nodes || o.overlayValues.size() < nodes)
        return;
    // The volume's top before the raise, plus one Y spacing.
    const double top = o.sceneYMax - o.zMax;
    const double off = top + (top - (o.sceneYMin - o.zMin)) / (o.countY - 1);
    glShadeModel(GL_SMOOTH);
    for (int k = 0; k + 1 < o.nRow; ++k)
        for (int i = 0; i + 1 < o.nCol; ++i) {
            Corner c[4];
            bool skip = false;
            for (int q = 0; q < 4; ++q) {
                const int ci = i + kCellCorner[q][0], ck = k + kCellCorner[q][1];
                const std::size_t n = std::size_t(ci) + std::size_t(o.nCol) * std::size_t(ck);
                if (SceneObject::IsBlankValue(o.nodeValues[n])) {
                    skip = true;
                    break;
                }
                const double x = Norm(o.sceneXMin + ci * o.dx, o.sceneXMin, o.sceneXMax);
                const double z = Norm(o.sceneZMin + ck * o.dz, o.sceneZMin, o.sceneZMax);
                const double h = Norm(off + o.nodeValues[n], o.sceneYMin, o.sceneYMax);
                ObjectColor(o, o.overlayValues[n], c[q].rgb);
                c[q].p = {x, h, z};
                c[q].s = TexCoord(ci, o.nCol), c[q].t = TexCoord(ck, o.nRow);
            }
            if (!skip)
                EmitCell(c, o.alpha, textured);
        }
}

void DrawTriSurface(const SceneObject& o)
{
    const std::size_t n = o.nodeValues.size() / 3;
    if (n == 0 || o.triangles.size() < 3)
        return;
    const bool property = o.overlayValues.size() == n;
    const float own[3] = {o.baseColor.r / 255.0f, o.baseColor.g / 255.0f, o.baseColor.b / 255.0f};
    glShadeModel(GL_SMOOTH);
    glBegin(GL_TRIANGLES);
    for (std::size_t t = 0; t + 2 < o.triangles.size(); t += 3) {
        Corner c[3];
        bool skip = false;
        for (int q = 0; q < 3 && !skip; ++q) {
            const std::uint32_t v = o.triangles[t + std::size_t(q)];
            // A vertex without the property: the triangle is not drawn.
            skip = v >= n || (property && SceneObject::IsBlankValue(o.overlayValues[v]));
            if (skip)
                break;
            const double x = Norm(o.nodeValues[3 * v], o.xMin, o.xMax);
            const double y = Norm(o.nodeValues[3 * v + 1], o.yMin, o.yMax);
            const double h = Norm(o.nodeValues[3 * v + 2], o.zMin, o.zMax);
            c[q].p = Orient(o.orientation, x, y, h);
            if (property)
                ObjectColor(o, o.overlayValues[v], c[q].rgb);
            else
                std::copy(own, own + 3, c[q].rgb);
            c[q].s = c[q].t = 0;
        }
        if (skip)
            continue;
        const Vec nrm = TriangleNormal(c[0].p, c[1].p, c[2].p);
        glNormal3d(nrm.x, nrm.y, nrm.z);
        for (const Corner& k : c)
            Emit(k, o.alpha);
    }
    glEnd();
}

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
                ObjectColor(o, v, rgb);
                DrawCube(x[0], x[1], y[0], y[1], z[0], z[1], rgb[0], rgb[1], rgb[2], float(o.alpha));
            }
}

// A solid kept on the graphics side: the faces of its boxes as
// quadrilaterals in the order DrawCube issues them, replayed with one
// glDrawArrays call, which rasterises them as the immediate calls do. An
// opaque solid leaves out the faces that lie inside it: a face whose 3 x 3
// boxes around it on both of its sides are all drawn and abut is covered
// everywhere by a strictly nearer face while the eye is outside the solid,
// so leaving it out cannot change a pixel. Such arrays are drawn only while
// the solid's whole box lies beyond the near plane; otherwise the solid goes
// box by box.
struct ObjectRenderer::KeptSolid {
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
                    ObjectColor(o, o.nodeValues[n], rgb);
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

    void Forget()
    {
        for (KeptArray* a : {&positions, &normals, &colors})
            a->Forget();
    }
};

bool ObjectRenderer::DrawKeptSolid(const SceneObject& o)
{
    auto& kept = solids_[&o];
    if (!kept || !kept->Matches(o))
        kept = std::make_unique<KeptSolid>(o);
    drawnSolids_.push_back(&o);
    if (!kept->Draw())
        return false;
    solidQuadsSent_ += std::size_t(kept->vertices) / 4;
    return true;
}

void DrawWellLog(const SceneObject& o)
{
    const int n = std::min<int>(o.countY, int(std::min(o.nodeValues.size(), o.overlayValues.size())));
    if (n <= 0)
        return;
    const double span = o.sceneYMax - o.sceneYMin;
    const double w = span != 0 ? (o.yMax - o.yMin) * 0.2 / span : 0.1;
    double e = 0, f = 0, headDepth = o.nodeValues[0];
    if (o.hasHead) {
        e = Norm(o.headX, o.sceneXMin, o.sceneXMax);
        f = Norm(o.headY, o.sceneZMin, o.sceneZMax);
        headDepth = o.headZ;
    }
    const double h = Norm(headDepth, o.sceneYMin, o.sceneYMax);
    const double s = o.symbolSize * 0.15;
    if (o.symbolOn) {
        const float r = o.symbolColor.r / 255.0f, g = o.symbolColor.g / 255.0f, b = o.symbolColor.b / 255.0f;
        DrawCube(float(e - 3 * s), float(e + 3 * s), float(h - s), float(h + s), float(f - s), float(f + s), r, g, b,
                 float(o.alpha));
        DrawCube(float(e - s), float(e + s), float(h - s), float(h + s), float(f - 3 * s), float(f + 3 * s), r, g, b,
                 float(o.alpha));
    }
    if (o.labelOn) {
        const float z = float(o.symbolOn ? f - 3 * s : f);
        DrawText3D(float(e - w + w / 8), float(h + s * 0.1), z, o.WellName(), float(o.labelSize * 0.8), -90.0f, 0.0f,
                   0.0f, o.labelColor.r / 255.0f, o.labelColor.g / 255.0f, o.labelColor.b / 255.0f);
    }
    // A deviated well: each piece of the column stands at its own sample's place.
    const bool path = o.wellPath.size() >= 2 * std::size_t(n);
    for (int i = 0; i + 1 < n; ++i) {
        const double v = o.overlayValues[std::size_t(i)];
        if (SceneObject::IsBlankValue(v))
            continue; // a gap in the log (a NULL value)
        const double y0 = Norm(o.nodeValues[std::size_t(i)], o.sceneYMin, o.sceneYMax);
        const double y1 = Norm(o.nodeValues[std::size_t(i) + 1], o.sceneYMin, o.sceneYMax);
        double ce = e, cf = f;
        if (path) {
            ce = Norm(o.wellPath[2 * std::size_t(i)], o.sceneXMin, o.sceneXMax);
            cf = Norm(o.wellPath[2 * std::size_t(i) + 1], o.sceneZMin, o.sceneZMax);
        }
        float rgb[3];
        ObjectColor(o, v, rgb);
        DrawCube(float(ce - w), float(ce + w), float(std::min(y0, y1)), float(std::max(y0, y1)), float(cf - w),
                 float(cf + w), rgb[0], rgb[1], rgb[2], float(o.alpha));
    }
}

ObjectRenderer::ObjectRenderer() = default;
ObjectRenderer::~ObjectRenderer() = default;

void ObjectRenderer::Invalidate()
{
    textures_.clear();
    for (auto& [object, kept] : solids_)
        kept->Forget();
    solids_.clear();
}

void ObjectRenderer::Release()
{
    for (auto& [path, t] : textures_)
        if (t.ok)
            glDeleteTextures(3, t.names.data());
    textures_.clear();
    solids_.clear();
}

bool ObjectRenderer::BindTexture(const SceneObject& o)
{
    if (!o.textureOn || o.texturePath.empty())
        return false;
    auto it = textures_.find(o.texturePath);
    if (it == textures_.end()) {
        Textures t;
        std::string bytes;
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgb;
        if (ReadFileBytes(o.texturePath, bytes) == 0 &&
            DecodeBmp({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, width, height, rgb) &&
            width > 0 && height > 0) {
            glGenTextures(3, t.names.data());
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            for (int choice = 0; choice < 3; ++choice) {
                glBindTexture(GL_TEXTURE_2D, t.names[std::size_t(choice)]);
                const GLint filter = choice == 0 ? GL_NEAREST : GL_LINEAR;
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
                if (choice < 2) {
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                    glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
                } else {
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
                    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
                }
            }
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            t.ok = true;
        }
        it = textures_.emplace(o.texturePath, t).first;
    }
    if (!it->second.ok)
        return false;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, it->second.names[std::size_t(std::clamp(o.textureChoice, 0, 2))]);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    return true;
}

void ObjectRenderer::Draw(const SceneObject& o)
{
    glPushMatrix();
    glTranslated(o.translateX, o.translateY, o.translateZ);
    glScaled(o.scaleX, o.scaleY, o.scaleZ);
    glRotated(o.rotateX, 1, 0, 0);
    glRotated(o.rotateY, 0, 1, 0);
    glRotated(o.rotateZ, 0, 0, 1);
    if (o.transparent) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glEnable(GL_DEPTH_TEST);
    switch (o.type) {
    case kObjectGridSlice:
    case kObjectSurface:
    case kObjectTerrain: {
        const bool textured = BindTexture(o);
        if (o.type == kObjectGridSlice)
            DrawGridSlice(o, textured);
        else if (o.type == kObjectSurface)
            DrawSurface(o, textured);
        else
            DrawTerrain(o, textured);
        if (textured) {
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
        }
        break;
    }
    case kObjectSolid:
        if (immediate_ || !DrawKeptSolid(o))
            DrawSolid(o);
        break;
    case kObjectWellLog: DrawWellLog(o); break;
    case kObjectTriSurface: DrawTriSurface(o); break;
    default: break;
    }
    glDisable(GL_BLEND);
    glPopMatrix();
}

void ObjectRenderer::Draw(const CVoxDoc& doc)
{
    const auto order = ObjectDrawOrder(doc);
    solidQuadsSent_ = 0;
    drawnSolids_.clear();
    if (!order.empty()) {
        glPushMatrix();
        for (const SceneObject* o : order)
            Draw(*o);
        glPopMatrix();
    }
    // Solids no longer drawn give their arrays back.
    for (auto it = solids_.begin(); it != solids_.end();)
        it = std::find(drawnSolids_.begin(), drawnSolids_.end(), it->first) == drawnSolids_.end() ? solids_.erase(it)
                                                                                                   : std::next(it);
}

} // namespace vox

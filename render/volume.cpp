#include "render/volume.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "core/doc/classify.h"

namespace vox {

namespace {

// The faces of a cube in drawing order: shade divisor, normal, four corners
// as indices into (x1|x2, y1|y2, z1|z2) bits: bit 0 x2, bit 1 y2, bit 2 z2.
struct Face {
    float shade;
    float nx, ny, nz;
    int corner[4];
};
enum FaceId { FaceZ2, FaceZ1, FaceY2, FaceY1, FaceX1, FaceX2 };
constexpr int C(int x, int y, int z) { return x | (y << 1) | (z << 2); }
const Face kFaces[6] = {
    {1.0f, 0, 0, 1, {C(0, 0, 1), C(0, 1, 1), C(1, 1, 1), C(1, 0, 1)}},
    {1.1f, 0, 0, -1, {C(0, 0, 0), C(0, 1, 0), C(1, 1, 0), C(1, 0, 0)}},
    {1.2f, 0, 1, 0, {C(0, 1, 1), C(0, 1, 0), C(1, 1, 0), C(1, 1, 1)}},
    {1.3f, 0, -1, 0, {C(0, 0, 1), C(0, 0, 0), C(1, 0, 0), C(1, 0, 1)}},
    {1.4f, -1, 0, 0, {C(0, 0, 1), C(0, 1, 1), C(0, 1, 0), C(0, 0, 0)}},
    {1.3f, 1, 0, 0, {C(1, 0, 1), C(1, 1, 1), C(1, 1, 0), C(1, 0, 0)}},
};

// Issues the faces of a cube whose bit is set in `faces`, inside an open glBegin(GL_QUADS).
inline void CubeFaces(const float x[2], const float y[2], const float z[2], float r, float g, float b, float a,
                      unsigned faces)
{
    for (int f = 0; f < 6; ++f) {
        if (!(faces & (1u << f)))
            continue;
        const Face& face = kFaces[f];
        glNormal3f(face.nx, face.ny, face.nz);
        glColor4f(r / face.shade, g / face.shade, b / face.shade, a);
        for (int c : face.corner)
            glVertex3f(x[c & 1], y[(c >> 1) & 1], z[(c >> 2) & 1]);
    }
}

float Byte(std::uint8_t v) { return v / 255.0f; }

// Vertical position of node row j in normalised coordinates (no terrain overlay:
// the terrain's lowest and highest heights and the column's height are 0).
double NodeY(const FrameGrid& g, int j)
{
    const double a = 0, b = 0, h = 0;
    const double y = (g.yMin - a) + j * ((g.yMax - b) - (g.yMin - a)) / (g.ny - 1) + h;
    return 2.0 * (y - g.yMin) / (g.yMax - g.yMin) - 1.0;
}

} // namespace

void DrawCube(float x1, float x2, float y1, float y2, float z1, float z2, float r, float g, float b, float a)
{
    const float x[2] = {x1, x2}, y[2] = {y1, y2}, z[2] = {z1, z2};
    glBegin(GL_QUADS);
    CubeFaces(x, y, z, r, g, b, a, 0x3f);
    glEnd();
}

VolumeRenderer::~VolumeRenderer()
{
    // The list belongs to a context that may already be gone; it goes with it.
}

void VolumeRenderer::Invalidate()
{
    haveList_ = false;
    list_ = 0;
}

VolumeRenderer::Key VolumeRenderer::MakeKey(const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid,
                                            bool shell) const
{
    Key k;
    k.dataVersion = doc.dataVersion;
    k.mode = doc.displayMode;
    k.shell = shell;
    k.transparent = doc.transparent;
    k.rawPoints = view.rawPointsShown;
    k.transparency = doc.transparency;
    k.layerCount = (view.rawPointsShown || doc.displayMode == 1) ? doc.groupCount() : doc.meshCount();
    k.layerCount = std::clamp(k.layerCount, 0, ViewState::kMaxLayers);
    k.layerStates.assign(view.layerStates.begin(), view.layerStates.begin() + k.layerCount);
    k.colorCount = doc.colorScale.UsedCount();
    k.colors.resize(std::size_t(k.colorCount) * 3);
    for (int e = 0; e < k.colorCount; ++e)
        for (int c = 0; c < 3; ++c)
            k.colors[std::size_t(e) * 3 + c] = doc.colorScale.colors[e][c];
    k.extents = {grid.xMin, grid.xMax, grid.yMin, grid.yMax, grid.zMin, grid.zMax};
    k.counts = {grid.nx, grid.ny, grid.nz};
    return k;
}

void VolumeRenderer::Draw(CVoxDoc& doc, const ViewState& view, const FrameGrid& grid)
{
    if (view.sliceMode)
        return;
    if (grid.nx < 2 || grid.ny < 2 || grid.nz < 2) {
        if (!view.rawPointsShown)
            return;
    }

    if (view.cuttingPreview) {
        const float cx1 = float(grid.NormX(view.cutX1)), cx2 = float(grid.NormX(view.cutX2));
        const float cy1 = float(grid.NormY(view.cutY1)), cy2 = float(grid.NormY(view.cutY2));
        const float cz1 = float(grid.NormZ(view.cutZ1)), cz2 = float(grid.NormZ(view.cutZ2));
        DrawCube(cx1, cx2, cy1, cy2, cz1, cz2, 0.5f, 0.0f, 1.0f, doc.transparency);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_DEPTH_TEST);
        DrawCube(-1, 1, -1, 1, -1, 1, 0.5f, 0.5f, 0.5f, 0.8f);
        glDisable(GL_BLEND);
        return;
    }

    bool shell = false;
    if (!view.rawPointsShown && doc.displayMode == 1) {
        if (doc.wholeVolumeDrawable && doc.transparent)
            doc.wholeVolumeDrawable = false;
        if (doc.wholeVolumeDrawable) {
            const int layers = std::min(doc.groupCount(), ViewState::kMaxLayers);
            for (int g = 0; g < layers; ++g)
                if (view.layerStates[g] == LayerHidden) {
                    doc.wholeVolumeDrawable = false; // and stays so for the rest of the run
                    break;
                }
        }
        shell = doc.wholeVolumeDrawable;
    }

    auto issue = [&](bool cull) {
        if (view.rawPointsShown)
            DrawPoints(doc, view, grid);
        else if (doc.displayMode == 0)
            DrawMeshes(doc, view, grid);
        else if (shell)
            DrawShell(doc, grid);
        else
            DrawNodes(doc, view, grid, cull);
    };

    if (immediate_) {
        issue(false);
        return;
    }
    Key key = MakeKey(doc, view, grid, shell);
    if (!haveList_ || !(key == key_) || !glIsList(list_)) {
        if (!haveList_ || !glIsList(list_))
            list_ = glGenLists(1);
        if (list_ == 0) { // no list to be had: draw directly
            issue(false);
            return;
        }
        glNewList(list_, GL_COMPILE);
        issue(true);
        glEndList();
        haveList_ = true;
        key_ = std::move(key);
    }
    glCallList(list_);
}

void VolumeRenderer::DrawNodes(const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid, bool cull)
{
    const int nx = grid.nx, ny = grid.ny, nz = grid.nz;
    if (doc.classOfNode.size() != std::size_t(nx) * ny * nz)
        return;
    const int count = doc.colorScale.UsedCount();
    const float sx = 2.0f / float(nx - 1), sy = 2.0f / float(ny - 1), sz = 2.0f / float(nz - 1);
    const int* cls = doc.classOfNode.data();
    const int groupCount = int(doc.groupOfClass.size());

    // 0 not drawn, 1 drawn opaque, 2 drawn blended.
    auto drawState = [&](std::size_t n) -> int {
        const int c = cls[n];
        if (c < 0 || c >= count || c >= groupCount)
            return 0;
        const int g = doc.groupOfClass[std::size_t(c)];
        if (g < 0 || g >= count || g >= ViewState::kMaxLayers)
            return 0;
        const int s = view.layerStates[std::size_t(g)];
        if (s < 1)
            return 0;
        return s == LayerTransparent && doc.transparent ? 2 : 1;
    };

    std::vector<float> ys(static_cast<std::size_t>(ny));
    for (int j = 0; j < ny; ++j)
        ys[std::size_t(j)] = float(NodeY(grid, j));

    int blend = -1; // the blending state last set
    bool open = false;
    std::size_t n = 0;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i, ++n) {
                const int state = drawState(n);
                if (state == 0)
                    continue;
                unsigned faces = 0x3f;
                if (cull && state == 1) {
                    // A face against an opaque drawn neighbour stays hidden behind it.
                    const std::size_t sxy = std::size_t(nx) * ny;
                    if (i > 0 && drawState(n - 1) == 1) faces &= ~(1u << FaceX1);
                    if (i + 1 < nx && drawState(n + 1) == 1) faces &= ~(1u << FaceX2);
                    if (j > 0 && drawState(n - nx) == 1) faces &= ~(1u << FaceY1);
                    if (j + 1 < ny && drawState(n + nx) == 1) faces &= ~(1u << FaceY2);
                    if (k > 0 && drawState(n - sxy) == 1) faces &= ~(1u << FaceZ1);
                    if (k + 1 < nz && drawState(n + sxy) == 1) faces &= ~(1u << FaceZ2);
                    if (faces == 0)
                        continue;
                }
                const int want = state == 2 ? 1 : 0;
                if (want != blend || !cull) {
                    // Blending can only change between primitives.
                    if (open) {
                        glEnd();
                        open = false;
                    }
                    if (want) {
                        glEnable(GL_BLEND);
                        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                        glEnable(GL_DEPTH_TEST);
                    } else {
                        glDisable(GL_BLEND);
                        glEnable(GL_DEPTH_TEST);
                    }
                    blend = want;
                }
                const float cx = -1.0f + float(i) * sx, cy = ys[std::size_t(j)], cz = -1.0f + float(k) * sz;
                const float x[2] = {cx - sx / 2, cx + sx / 2}, y[2] = {cy - sy / 2, cy + sy / 2},
                            z[2] = {cz - sz / 2, cz + sz / 2};
                const auto& col = doc.colorScale.colors[std::size_t(cls[n])];
                if (!open) {
                    glBegin(GL_QUADS);
                    open = true;
                }
                CubeFaces(x, y, z, Byte(col[0]), Byte(col[1]), Byte(col[2]), doc.transparency, faces);
                if (!cull) {
                    glEnd();
                    open = false;
                }
            }
    if (open)
        glEnd();
}

void VolumeRenderer::DrawShell(const CVoxDoc& doc, const FrameGrid& grid)
{
    const int nx = grid.nx, ny = grid.ny, nz = grid.nz;
    if (doc.classOfNode.size() != std::size_t(nx) * ny * nz)
        return;
    const int count = doc.colorScale.UsedCount();
    const float sx = 2.0f / float(nx - 1), sz = 2.0f / float(nz - 1);
    auto node = [&](int i, int j, int k) { return std::size_t(i) + std::size_t(nx) * (std::size_t(j) + std::size_t(ny) * k); };
    auto color = [&](std::size_t n) {
        const int c = std::clamp(doc.classOfNode[n], 0, std::max(count - 1, 0));
        const auto& col = doc.colorScale.colors[std::size_t(c)];
        glColor3f(Byte(col[0]), Byte(col[1]), Byte(col[2]));
    };
    auto X = [&](int i) { return -1.0f + float(i) * sx; };
    auto Z = [&](int k) { return -1.0f + float(k) * sz; };
    std::vector<float> ys(static_cast<std::size_t>(ny));
    for (int j = 0; j < ny; ++j)
        ys[std::size_t(j)] = float(NodeY(grid, j));
    auto Y = [&](int j) { return ys[std::size_t(j)]; };

    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    // x = -1 and x = +1: cells over (j, k).
    for (int side = 0; side < 2; ++side) {
        const int i = side ? nx - 1 : 0;
        const float x = side ? 1.0f : -1.0f;
        glNormal3f(side ? 1.0f : -1.0f, 0, 0);
        for (int k = 0; k + 1 < nz; ++k)
            for (int j = 0; j + 1 < ny; ++j) {
                color(node(i, j, k));
                glVertex3f(x, Y(j), Z(k));
                glVertex3f(x, Y(j + 1), Z(k));
                glVertex3f(x, Y(j + 1), Z(k + 1));
                glVertex3f(x, Y(j), Z(k + 1));
            }
    }
    // z = -1 and z = +1: cells over (i, j).
    for (int side = 0; side < 2; ++side) {
        const int k = side ? nz - 1 : 0;
        const float z = side ? 1.0f : -1.0f;
        glNormal3f(0, 0, side ? 1.0f : -1.0f);
        for (int j = 0; j + 1 < ny; ++j)
            for (int i = 0; i + 1 < nx; ++i) {
                color(node(i, j, k));
                glVertex3f(X(i), Y(j), z);
                glVertex3f(X(i + 1), Y(j), z);
                glVertex3f(X(i + 1), Y(j + 1), z);
                glVertex3f(X(i), Y(j + 1), z);
            }
    }
    // y = -1 and y = +1: cells over (i, k); normals from the corner points so
    // that a surface that is not flat shades by its slope.
    for (int side = 0; side < 2; ++side) {
        const int j = side ? ny - 1 : 0;
        const float y = Y(j);
        for (int k = 0; k + 1 < nz; ++k)
            for (int i = 0; i + 1 < nx; ++i) {
                const float p0[3] = {X(i), y, Z(k)}, p1[3] = {X(i + 1), y, Z(k)}, p2[3] = {X(i + 1), y, Z(k + 1)};
                const float u[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
                const float v[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
                float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
                const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                if (len > 0)
                    for (float& c : n)
                        c /= len;
                if (side)
                    n[1] = -n[1];
                glNormal3f(n[0], n[1], n[2]);
                color(node(i, j, k));
                glVertex3f(p0[0], p0[1], p0[2]);
                glVertex3f(p1[0], p1[1], p1[2]);
                glVertex3f(p2[0], p2[1], p2[2]);
                glVertex3f(X(i), y, Z(k + 1));
            }
    }
    glEnd();
}

void VolumeRenderer::DrawPoints(const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid)
{
    const int count = doc.colorScale.UsedCount();
    const ClassMapper classOf(doc.colorScale, doc.valueMin, doc.valueMax);
    const int points = std::min<int>(doc.pointCount, int(std::min({doc.pointX.size(), doc.pointY.size(),
                                                                    doc.pointZ.size(), doc.values.size()})));
    const float hx = 1.0f / float(std::max(doc.distinctX, 1)), hy = 1.0f / float(std::max(doc.distinctY, 1)),
                hz = 1.0f / float(std::max(doc.distinctZ, 1));
    for (int p = 0; p < points; ++p) {
        const int c = classOf(doc.values[std::size_t(p)]);
        if (c < 0 || c >= count || c >= int(doc.groupOfClass.size()))
            continue;
        const int g = doc.groupOfClass[std::size_t(c)];
        if (g < 0 || g >= doc.groupCount() || g >= ViewState::kMaxLayers || view.layerStates[std::size_t(g)] < 1)
            continue;
        if (view.layerStates[std::size_t(g)] == LayerTransparent)
            BlendOn(doc);
        else
            BlendOff();
        const float x = float(grid.NormX(doc.pointX[std::size_t(p)]));
        const float y = float(grid.NormY(doc.pointY[std::size_t(p)]));
        const float z = float(grid.NormZ(doc.pointZ[std::size_t(p)]));
        const auto& col = doc.colorScale.colors[std::size_t(c)];
        DrawCube(x - hx, x + hx, y - hy, y + hy, z - hz, z + hz, Byte(col[0]), Byte(col[1]), Byte(col[2]),
                 doc.transparency);
    }
}

void VolumeRenderer::DrawMeshes(const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid)
{
    const int count = doc.colorScale.UsedCount();
    const int meshes = std::min(doc.meshCount(), ViewState::kMaxLayers);
    for (int m = 0; m < meshes; ++m) {
        const int state = view.layerStates[std::size_t(m)];
        if (state == LayerHidden)
            continue;
        if (state == LayerTransparent)
            BlendOn(doc);
        else
            BlendOff();
        const IsoMesh& mesh = doc.meshes[std::size_t(m)];
        const int c = std::clamp(mesh.classIndex, 0, std::max(count - 1, 0));
        const auto& col = doc.colorScale.colors[std::size_t(c)];
        glColor3f(Byte(col[0]), Byte(col[1]), Byte(col[2]));
        float pos[4][3], nrm[4][3];
        int collected = 0;
        const std::size_t nv = std::min(mesh.vertexCount(), mesh.normals.size() / 3);
        for (std::size_t v = 0; v < nv; ++v) {
            const float* p = &mesh.vertices[3 * v];
            const float* n = &mesh.normals[3 * v];
            if (mesh.IsTerminator(v)) {
                if (collected == 3 || collected == 4) {
                    glBegin(collected == 4 ? GL_QUADS : GL_TRIANGLES);
                    for (int q = 0; q < collected; ++q) {
                        glNormal3f(nrm[q][0], nrm[q][1], nrm[q][2]);
                        glVertex3f(pos[q][0], pos[q][1], pos[q][2]);
                    }
                    glEnd();
                }
                collected = 0;
                continue;
            }
            if (collected == 4)
                continue; // vertices beyond the fourth are dropped
            pos[collected][0] = float(grid.NormX(p[0]));
            pos[collected][1] = float(grid.NormY(p[1]));
            pos[collected][2] = float(grid.NormZ(p[2]));
            nrm[collected][0] = n[0];
            nrm[collected][1] = n[1];
            nrm[collected][2] = n[2];
            ++collected;
        }
    }
}

} // namespace vox

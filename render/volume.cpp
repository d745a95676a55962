#include "render/volume.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/progress.h"
#include "core/objects/sceneobject.h"
#include "core/volume/classify.h"
#include "core/volume/isosurface.h"
#include "render/kept_arrays.h"

namespace vox {

// Where the drawing paths send their primitives: straight to OpenGL in
// immediate mode, or into arrays kept for later frames and replayed with
// glDrawArrays, which rasterises exactly as the immediate calls do.
class VolumeRenderer::Sink {
public:
    explicit Sink(bool immediate) : immediate_(immediate) {}

    // Blending for what follows: on (source alpha, one minus source alpha) or
    // off, the depth test on either way.
    void blend(bool on)
    {
        if (blend_ == int(on))
            return;
        end();
        blend_ = on;
        if (immediate_)
            SetBlend(on);
    }
    void begin(GLenum mode)
    {
        if (open_ && mode_ == mode)
            return;
        end();
        mode_ = mode;
        open_ = true;
        if (immediate_) {
            glBegin(mode);
        } else {
            runs_.push_back(Run{mode, blend_ == 1, VertexCount(), 0});
        }
    }
    void end()
    {
        if (!open_)
            return;
        open_ = false;
        if (immediate_)
            glEnd();
        else
            runs_.back().count = VertexCount() - runs_.back().first;
    }
    void normal(float x, float y, float z) { n_[0] = x; n_[1] = y; n_[2] = z; if (immediate_) glNormal3f(x, y, z); }
    void color(float r, float g, float b, float a)
    {
        c_[0] = r; c_[1] = g; c_[2] = b; c_[3] = a;
        if (immediate_)
            glColor4f(r, g, b, a);
    }
    void vertex(float x, float y, float z)
    {
        if (immediate_) {
            glVertex3f(x, y, z);
            return;
        }
        pos_.insert(pos_.end(), {x, y, z});
        nrm_.insert(nrm_.end(), n_, n_ + 3);
        col_.insert(col_.end(), c_, c_ + 4);
    }

    // Replays the kept arrays; the first replay moves them into buffers.
    void draw()
    {
        if (runs_.empty())
            return;
        if (!stored_) {
            if (!pos_.empty()) {
                std::copy(nrm_.end() - 3, nrm_.end(), lastNormal_);
                std::copy(col_.end() - 4, col_.end(), lastColor_);
            }
            keptPos_.Store(GL_ARRAY_BUFFER, pos_.data(), pos_.size() * sizeof(float));
            keptNrm_.Store(GL_ARRAY_BUFFER, nrm_.data(), nrm_.size() * sizeof(float));
            keptCol_.Store(GL_ARRAY_BUFFER, col_.data(), col_.size() * sizeof(float));
            hasVertices_ = !pos_.empty();
            std::vector<float>().swap(pos_);
            std::vector<float>().swap(nrm_);
            std::vector<float>().swap(col_);
            stored_ = true;
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, keptPos_.Bind());
        glNormalPointer(GL_FLOAT, 0, keptNrm_.Bind());
        glColorPointer(4, GL_FLOAT, 0, keptCol_.Bind());
        keptCol_.Unbind();
        int blend = -1;
        for (const Run& r : runs_) {
            if (int(r.blend) != blend) {
                SetBlend(r.blend);
                blend = r.blend;
            }
            if (r.count > 0)
                glDrawArrays(r.mode, GLint(r.first), GLsizei(r.count));
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        // The current normal and colour are what the last vertex set, as after immediate drawing.
        if (hasVertices_) {
            glNormal3fv(lastNormal_);
            glColor4fv(lastColor_);
        }
    }
    // The context is gone, and its buffers with it.
    void forget()
    {
        keptPos_.Forget();
        keptNrm_.Forget();
        keptCol_.Forget();
    }

    static void SetBlend(bool on)
    {
        if (on) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glDisable(GL_BLEND);
        }
        glEnable(GL_DEPTH_TEST);
    }

private:
    struct Run {
        GLenum mode;
        bool blend;
        std::size_t first, count;
    };
    std::size_t VertexCount() const { return pos_.size() / 3; }

    bool immediate_;
    int blend_ = -1;
    bool open_ = false;
    GLenum mode_ = GL_QUADS;
    float n_[3] = {0, 0, 1}, c_[4] = {1, 1, 1, 1};
    std::vector<float> pos_, nrm_, col_;
    std::vector<Run> runs_;
    bool stored_ = false, hasVertices_ = false;
    float lastNormal_[3] = {0, 0, 1}, lastColor_[4] = {1, 1, 1, 1};
    KeptArray keptPos_, keptNrm_, keptCol_;
};

namespace {

// The faces of a cube in drawing order: shade divisor, normal, four corners
// as bits: bit 0 x2, bit 1 y2, bit 2 z2.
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

template <class Out>
void CubeFaces(Out& out, const float x[2], const float y[2], const float z[2], float r, float g, float b, float a,
               unsigned faces)
{
    for (int f = 0; f < 6; ++f) {
        if (!(faces & (1u << f)))
            continue;
        const Face& face = kFaces[f];
        out.normal(face.nx, face.ny, face.nz);
        out.color(r / face.shade, g / face.shade, b / face.shade, a);
        for (int c : face.corner)
            out.vertex(x[c & 1], y[(c >> 1) & 1], z[(c >> 2) & 1]);
    }
}

struct GlOut {
    void normal(float x, float y, float z) { glNormal3f(x, y, z); }
    void color(float r, float g, float b, float a) { glColor4f(r, g, b, a); }
    void vertex(float x, float y, float z) { glVertex3f(x, y, z); }
};

float Byte(std::uint8_t v) { return v / 255.0f; }

// Vertical position of node row j in normalised coordinates, before the
// column's terrain height: a terrain overlay raised the Y extent by its
// lowest and highest heights a and b (0 without one).
double NodeY(const FrameGrid& g, int j, const CVoxDoc& doc)
{
    const double a = doc.terrain ? doc.terrain->yRaiseLow : 0.0, b = doc.terrain ? doc.terrain->yRaiseHigh : 0.0;
    const double y = (g.yMin - a) + j * ((g.yMax - b) - (g.yMin - a)) / (g.ny - 1);
    return 2.0 * (y - g.yMin) / (g.yMax - g.yMin) - 1.0;
}

// The terrain height of each node column (i, k) in normalised units, i + nx*k;
// empty without a terrain of the grid's size. A blank terrain node sits at
// the terrain's lowest height.
std::vector<float> TerrainLift(const CVoxDoc& doc, const FrameGrid& g)
{
    std::vector<float> lift;
    const SceneObject* t = doc.terrain ? &*doc.terrain : nullptr;
    const std::size_t columns = std::size_t(g.nx) * std::size_t(g.nz);
    if (!t || t->nCol != g.nx || t->nRow != g.nz || t->nodeValues.size() < columns || g.yMax == g.yMin)
        return lift;
    lift.resize(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        const double h = SceneObject::IsBlankValue(t->nodeValues[c]) ? t->zMin : t->nodeValues[c];
        lift[c] = float(2.0 * h / (g.yMax - g.yMin));
    }
    return lift;
}

} // namespace

void DrawCube(float x1, float x2, float y1, float y2, float z1, float z2, float r, float g, float b, float a)
{
    const float x[2] = {x1, x2}, y[2] = {y1, y2}, z[2] = {z1, z2};
    GlOut out;
    glBegin(GL_QUADS);
    CubeFaces(out, x, y, z, r, g, b, a, 0x3f);
    glEnd();
}

void AppendCubeFaces(std::vector<float>& positions, std::vector<float>& normals, std::vector<float>& colors,
                     float x1, float x2, float y1, float y2, float z1, float z2, float r, float g, float b, float a,
                     unsigned faces)
{
    struct ArrayOut {
        std::vector<float>&p, &n, &c;
        float nv[3] = {0, 0, 1}, cv[4] = {1, 1, 1, 1};
        void normal(float x, float y, float z) { nv[0] = x, nv[1] = y, nv[2] = z; }
        void color(float r, float g, float b, float a) { cv[0] = r, cv[1] = g, cv[2] = b, cv[3] = a; }
        void vertex(float x, float y, float z)
        {
            p.insert(p.end(), {x, y, z});
            n.insert(n.end(), nv, nv + 3);
            c.insert(c.end(), cv, cv + 4);
        }
    } out{positions, normals, colors};
    const float x[2] = {x1, x2}, y[2] = {y1, y2}, z[2] = {z1, z2};
    CubeFaces(out, x, y, z, r, g, b, a, faces);
}

void CubeLastColor(float r, float g, float b, float a, float out[4])
{
    const Face& face = kFaces[5];
    out[0] = r / face.shade, out[1] = g / face.shade, out[2] = b / face.shade, out[3] = a;
}

// One isosurface as the card keeps it: vertices in normalised coordinates,
// their normals, and the corners of its polygons as triangles. A
// quadrilateral (0, 1, 2, 3) becomes the triangles (0, 1, 2) and (0, 2, 3),
// the split with which quadrilaterals drawn from arrays are rasterised, so
// that a surface that is not flat looks the same.
//
// The triangles come in runs: first those that may be seen from anywhere,
// then, per class on their other side, those lying wholly between this class
// and that one, whose surfaces are both watertight (PolygonPartners), each
// run in the polygons' order. Where the other class is drawn too, such a run
// lies inside the opaque solid the two surfaces bound and is left out while
// the whole volume lies beyond the near plane: at every pixel it covers, a
// drawn polygon lies nearer, so the picture is the same.
struct VolumeRenderer::MeshArrays {
    struct Run {
        int partner = -1; // the class beyond, -1 for the run always drawn
        GLsizei first = 0, count = 0;
    };
    KeptArray positions, normals, triangles;
    std::vector<Run> runs;
    float lastNormal[3] = {0, 0, 1}; // of the last corner of the last polygon
    bool any = false;

    // Widens box (normalised coordinates: min x, y, z, max x, y, z) to hold
    // the mesh's vertices.
    MeshArrays(const IsoMesh& mesh, const MeshGeometry& geometry, const FrameGrid& grid,
               const std::vector<ClassIndex>& partners, std::array<float, 6>& box)
    {
        const std::size_t nv = mesh.VertexCount();
        {
            std::vector<float> p(3 * nv), n(3 * nv);
            geometry.Compute(mesh, p.data(), n.data());
            for (std::size_t v = 0; v < nv; ++v) {
                p[3 * v] = float(grid.NormX(p[3 * v]));
                p[3 * v + 1] = float(grid.NormY(p[3 * v + 1]));
                p[3 * v + 2] = float(grid.NormZ(p[3 * v + 2]));
                for (int a = 0; a < 3; ++a) {
                    box[std::size_t(a)] = std::min(box[std::size_t(a)], p[3 * v + std::size_t(a)]);
                    box[std::size_t(a) + 3] = std::max(box[std::size_t(a) + 3], p[3 * v + std::size_t(a)]);
                }
            }
            positions.Store(GL_ARRAY_BUFFER, p.data(), p.size() * sizeof(float));
            normals.Store(GL_ARRAY_BUFFER, n.data(), n.size() * sizeof(float));
        }
        // The run of polygon `at` (its class beyond + 1, 0 for the run always
        // drawn), or -1 for a polygon that is not drawn at all.
        const auto runOf = [&](std::size_t at, const IsoMesh::Index* c, int n) {
            if (n != 3 && n != 4)
                return -1;
            for (int q = 0; q < n; ++q)
                if (c[q] >= nv)
                    return -1;
            return (at < partners.size() ? int(partners[at]) : -1) + 1;
        };
        // Triangles per run: count them, then place each polygon's.
        std::vector<std::size_t> cornersOf; // per run
        IsoMesh::Index last = 0;
        std::size_t polygon = 0;
        mesh.ForEachPolygon([&](const IsoMesh::Index* c, int n) {
            const int run = runOf(polygon++, c, n);
            if (run < 0)
                return;
            if (std::size_t(run) >= cornersOf.size())
                cornersOf.resize(std::size_t(run) + 1, 0);
            cornersOf[std::size_t(run)] += n == 3 ? 3 : 6;
            last = c[n - 1];
            any = true;
        });
        std::vector<std::size_t> next(cornersOf.size(), 0);
        std::size_t total = 0;
        for (std::size_t r = 0; r < cornersOf.size(); ++r) {
            next[r] = total;
            if (cornersOf[r] > 0 || r == 0)
                runs.push_back({int(r) - 1, GLsizei(total), GLsizei(cornersOf[r])});
            total += cornersOf[r];
        }
        std::vector<GLuint> tri(total);
        polygon = 0;
        mesh.ForEachPolygon([&](const IsoMesh::Index* c, int n) {
            const int run = runOf(polygon++, c, n);
            if (run < 0)
                return;
            GLuint* out = tri.data() + next[std::size_t(run)];
            if (n == 3) {
                out[0] = c[0], out[1] = c[1], out[2] = c[2];
            } else {
                out[0] = c[0], out[1] = c[1], out[2] = c[2];
                out[3] = c[0], out[4] = c[2], out[5] = c[3];
            }
            next[std::size_t(run)] += n == 3 ? 3 : 6;
        });
        if (any)
            geometry.Vertex(mesh.edges[last], nullptr, lastNormal);
        triangles.Store(GL_ELEMENT_ARRAY_BUFFER, tri.data(), tri.size() * sizeof(GLuint));
    }

    // Draws the mesh; with drawnClass set, the runs whose class beyond is
    // drawn are left out. Returns the triangles sent.
    std::size_t Draw(const std::vector<bool>* drawnClass) const
    {
        if (triangles.empty())
            return 0;
        std::size_t sent = 0;
        glVertexPointer(3, GL_FLOAT, 0, positions.Bind());
        glNormalPointer(GL_FLOAT, 0, normals.Bind());
        normals.Unbind();
        const auto* base = static_cast<const char*>(triangles.Bind());
        // Consecutive runs that are drawn go out as one call.
        GLsizei first = 0, count = 0;
        const auto flush = [&] {
            if (count > 0)
                glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, base + std::size_t(first) * sizeof(GLuint));
            sent += std::size_t(count) / 3;
            count = 0;
        };
        for (const Run& r : runs) {
            const bool skip = drawnClass && r.partner >= 0 && std::size_t(r.partner) < drawnClass->size() &&
                              (*drawnClass)[std::size_t(r.partner)];
            if (skip || r.count == 0) {
                flush();
                continue;
            }
            if (count == 0)
                first = r.first;
            count += r.count;
        }
        flush();
        triangles.Unbind();
        return sent;
    }
    std::size_t TriangleCount() const { return triangles.bytes() / (3 * sizeof(GLuint)); }

    void Forget()
    {
        for (KeptArray* a : {&positions, &normals, &triangles})
            a->Forget();
    }
};

bool BoxBeyondNearPlane(const std::array<float, 6>& box)
{
    const std::array<double, 16> m = CurrentObjectToClip();
    for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {box[(corner & 1) ? 3 : 0], box[(corner & 2) ? 4 : 1], box[(corner & 4) ? 5 : 2]};
        double z = m[14], w = m[15];
        for (int a = 0; a < 3; ++a) {
            z += m[a * 4 + 2] * p[a];
            w += m[a * 4 + 3] * p[a];
        }
        // Inside the near plane is z >= -w; a margin keeps rounding out of it.
        if (!(w > 0) || !(z + w > 1e-3 * w))
            return false;
    }
    return true;
}


VolumeRenderer::VolumeRenderer() = default;
VolumeRenderer::~VolumeRenderer() = default;

void VolumeRenderer::Invalidate()
{
    if (kept_)
        kept_->forget();
    kept_.reset();
    for (auto& m : meshArrays_)
        m->Forget();
    meshArrays_.clear();
    meshesKept_ = false;
}

VolumeRenderer::Key VolumeRenderer::MakeKey(const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid,
                                            bool shell) const
{
    Key k;
    k.dataVersion = doc.dataVersion;
    k.mode = doc.display.displayMode;
    k.shell = shell;
    k.transparent = doc.display.transparent;
    k.rawPoints = view.rawPointsShown();
    k.transparency = doc.display.transparency;
    k.layerCount = (view.rawPointsShown() || doc.display.displayMode == 1) ? doc.GroupCount() : doc.MeshCount();
    k.layerCount = std::clamp(k.layerCount, 0, ViewState::kMaxLayers);
    k.layerStates.assign(view.layerStates.begin(), view.layerStates.begin() + k.layerCount);
    k.colorCount = doc.colorScale.UsedCount();
    k.colors.resize(std::size_t(k.colorCount) * 3);
    for (int e = 0; e < k.colorCount; ++e)
        for (int c = 0; c < 3; ++c)
            k.colors[std::size_t(e) * 3 + c] = doc.colorScale.colors[e][c];
    k.values.assign(doc.colorScale.values.begin(), doc.colorScale.values.begin() + k.colorCount);
    k.valueRange = {grid.valueMin, grid.valueMax};
    k.distinct = {doc.points.distinctX, doc.points.distinctY, doc.points.distinctZ};
    k.extents = {grid.xMin, grid.xMax, grid.yMin, grid.yMax, grid.zMin, grid.zMax};
    k.counts = {grid.nx, grid.ny, grid.nz};
    return k;
}

void VolumeRenderer::Draw(const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid)
{
    if (view.sliceMode)
        return;
    if (!view.rawPointsShown() && (grid.nx < 2 || grid.ny < 2 || grid.nz < 2))
        return;

    if (view.cuttingPreview) {
        const float cx1 = float(grid.NormX(view.cutX1)), cx2 = float(grid.NormX(view.cutX2));
        const float cy1 = float(grid.NormY(view.cutY1)), cy2 = float(grid.NormY(view.cutY2));
        const float cz1 = float(grid.NormZ(view.cutZ1)), cz2 = float(grid.NormZ(view.cutZ2));
        DrawCube(cx1, cx2, cy1, cy2, cz1, cz2, 0.5f, 0.0f, 1.0f, doc.display.transparency);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_DEPTH_TEST);
        DrawCube(-1, 1, -1, 1, -1, 1, 0.5f, 0.5f, 0.5f, 0.8f);
        glDisable(GL_BLEND);
        return;
    }

    if (!view.rawPointsShown() && doc.display.displayMode == 2)
        return; // the rays are cast once everything else is in the depth buffer

    if (!immediate_ && !view.rawPointsShown() && doc.display.displayMode == 0) {
        KeepMeshes(doc, grid);
        DrawKeptMeshes(doc, view);
        return;
    }
    const bool shell = ChooseShell(doc, view);
    if (immediate_) {
        Sink direct(true);
        Issue(direct, doc, view, grid, shell, false);
        return;
    }
    KeepNodes(doc, view, grid, shell);
    kept_->draw();
}

bool VolumeRenderer::ChooseShell(const CVoxDoc& doc, const ViewState& view)
{
    if (view.rawPointsShown() || doc.display.displayMode != 1)
        return false;
    // The choice is made afresh for every classification, so that the same
    // classes, layers and settings always give the same picture (undo
    // brings back what was seen before the step).
    if (classificationSeen_ != doc.classes.classification) {
        classificationSeen_ = doc.classes.classification;
        wholeVolumeDrawable_ = true;
    }
    if (wholeVolumeDrawable_ && (doc.display.transparent || !doc.classes.allDrawn))
        wholeVolumeDrawable_ = false;
    if (wholeVolumeDrawable_) {
        const int layers = std::min(doc.GroupCount(), ViewState::kMaxLayers);
        for (int g = 0; g < layers; ++g)
            if (view.layerStates[g] == LayerHidden) {
                wholeVolumeDrawable_ = false; // and stays so until the classes are computed again
                break;
            }
    }
    // The shell is the flat box: a volume under a terrain is drawn node by node.
    return wholeVolumeDrawable_ && !doc.terrain;
}

void VolumeRenderer::Issue(Sink& out, const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid, bool shell,
                           bool cull)
{
    if (view.rawPointsShown())
        DrawPoints(out, doc, view, grid);
    else if (doc.display.displayMode == 0)
        DrawMeshes(out, doc, view, grid);
    else if (shell)
        DrawShell(out, doc, grid);
    else
        DrawNodes(out, doc, view, grid, cull);
    out.end();
}

void VolumeRenderer::KeepNodes(const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid, bool shell)
{
    Key key = MakeKey(doc, view, grid, shell);
    if (kept_ && key == key_)
        return;
    kept_ = std::make_unique<Sink>(false);
    Issue(*kept_, doc, view, grid, shell, true);
    key_ = std::move(key);
}

void VolumeRenderer::Prepare(const CVoxDoc& doc, const ViewState& view, ProgressReporter& progress)
{
    if (immediate_ || view.sliceMode || view.cuttingPreview || !view.dataShown() ||
        (!view.rawPointsShown() && doc.display.displayMode == 2))
        return; // nothing kept: the rays are cast every frame
    const FrameGrid grid = FrameGrid::Of(doc, view);
    if (!view.rawPointsShown() && (grid.nx < 2 || grid.ny < 2 || grid.nz < 2))
        return;
    progress_ = &progress;
    if (!view.rawPointsShown() && doc.display.displayMode == 0)
        KeepMeshes(doc, grid);
    else
        KeepNodes(doc, view, grid, ChooseShell(doc, view));
    progress_ = nullptr;
}

void VolumeRenderer::DrawNodes(Sink& out, const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid,
                               bool cull)
{
    const int nx = grid.nx, ny = grid.ny, nz = grid.nz;
    if (doc.classes.classOfNode.size() != std::size_t(nx) * ny * nz)
        return;
    const int count = doc.colorScale.UsedCount();
    const float sx = 2.0f / float(nx - 1), sy = 2.0f / float(ny - 1), sz = 2.0f / float(nz - 1);
    const NodeClasses& cls = doc.classes.classOfNode;
    const int classes = std::min<int>(count, int(doc.classes.groupOfClass.size()));

    // 0 not drawn, 1 drawn opaque, 2 drawn blended.
    auto drawState = [&](std::size_t n) -> int {
        const int c = cls[n];
        if (c < 0 || c >= classes)
            return 0;
        const int g = doc.classes.groupOfClass[std::size_t(c)];
        if (g < 0 || g >= count || g >= ViewState::kMaxLayers)
            return 0;
        const int s = view.layerStates[std::size_t(g)];
        if (s < 1)
            return 0;
        return s == LayerTransparent && doc.display.transparent ? 2 : 1;
    };

    // Faces are left out only when nothing in the frame is blended (a blended
    // face takes whatever colour lies behind it when it is drawn): a face
    // between two nodes drawn opaque lies inside the drawn solid, and the
    // faces of its surface lie nearer wherever it could show. Not quite to
    // the byte: neighbouring cubes' corners are computed each from its own
    // node and may differ in the last bit, and where such a hairline gap
    // between two faces of the surface falls on a pixel's centre, drawing
    // every face shows the inner face there and leaving it out shows what
    // lies deeper. On the benchmark's 200^3 volume with one layer hidden 64
    // of 640,000 pixels differ; leaving out only faces whose 3 x 3 nodes
    // around them on both sides are opaque kept the picture to the byte but
    // sent four times the faces.
    const std::size_t sxy = std::size_t(nx) * ny;
    std::vector<std::uint8_t> opaque;
    if (cull) {
        bool anyBlended = false;
        opaque.resize(sxy * nz);
        for (std::size_t m = 0; m < opaque.size(); ++m) {
            const int st = drawState(m);
            opaque[m] = st == 1;
            anyBlended |= st == 2;
        }
        cull = !anyBlended;
    }

    std::vector<float> ys(static_cast<std::size_t>(ny));
    for (int j = 0; j < ny; ++j)
        ys[std::size_t(j)] = float(NodeY(grid, j, doc));

    // Laid under a terrain, each column stands at its own height: faces
    // between neighbours may show, so none is left out.
    const std::vector<float> lift = TerrainLift(doc, grid);
    if (!lift.empty())
        cull = false;

    NullProgress none;
    ProgressScope progress(progress_ ? *progress_ : none, "正在绘图...", 0, nz, 1);
    std::size_t n = 0;
    for (int k = 0; k < nz; ++k, progress.Step())
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i, ++n) {
                const int state = drawState(n);
                if (state == 0)
                    continue;
                unsigned faces = 0x3f;
                if (cull) {
                    const auto at = [&](int ii, int jj, int kk) {
                        return ii >= 0 && jj >= 0 && kk >= 0 && ii < nx && jj < ny && kk < nz &&
                               opaque[std::size_t(ii) + std::size_t(nx) * jj + sxy * std::size_t(kk)];
                    };
                    if (opaque[n]) {
                        if (at(i - 1, j, k)) faces &= ~(1u << FaceX1);
                        if (at(i + 1, j, k)) faces &= ~(1u << FaceX2);
                        if (at(i, j - 1, k)) faces &= ~(1u << FaceY1);
                        if (at(i, j + 1, k)) faces &= ~(1u << FaceY2);
                        if (at(i, j, k - 1)) faces &= ~(1u << FaceZ1);
                        if (at(i, j, k + 1)) faces &= ~(1u << FaceZ2);
                    }
                    if (faces == 0)
                        continue;
                }
                out.blend(state == 2);
                const float lifted = lift.empty() ? 0.0f : lift[std::size_t(i) + std::size_t(nx) * std::size_t(k)];
                const float cx = -1.0f + float(i) * sx, cy = ys[std::size_t(j)] + lifted, cz = -1.0f + float(k) * sz;
                const float x[2] = {cx - sx / 2, cx + sx / 2}, y[2] = {cy - sy / 2, cy + sy / 2},
                            z[2] = {cz - sz / 2, cz + sz / 2};
                const auto& col = doc.colorScale.colors[std::size_t(cls[n])];
                out.begin(GL_QUADS);
                CubeFaces(out, x, y, z, Byte(col[0]), Byte(col[1]), Byte(col[2]), doc.display.transparency, faces);
                if (!cull)
                    out.end(); // one cube, one primitive group, as DrawCube issues it
            }
}

void VolumeRenderer::DrawShell(Sink& out, const CVoxDoc& doc, const FrameGrid& grid)
{
    const int nx = grid.nx, ny = grid.ny, nz = grid.nz;
    if (doc.classes.classOfNode.size() != std::size_t(nx) * ny * nz)
        return;
    const int count = doc.colorScale.UsedCount();
    const float sx = 2.0f / float(nx - 1), sz = 2.0f / float(nz - 1);
    auto node = [&](int i, int j, int k) {
        return std::size_t(i) + std::size_t(nx) * (std::size_t(j) + std::size_t(ny) * std::size_t(k));
    };
    auto color = [&](std::size_t n) {
        const int c = std::clamp(int(doc.classes.classOfNode[n]), 0, std::max(count - 1, 0));
        const auto& col = doc.colorScale.colors[std::size_t(c)];
        out.color(Byte(col[0]), Byte(col[1]), Byte(col[2]), 1.0f);
    };
    auto X = [&](int i) { return -1.0f + float(i) * sx; };
    auto Z = [&](int k) { return -1.0f + float(k) * sz; };
    std::vector<float> ys(static_cast<std::size_t>(ny));
    for (int j = 0; j < ny; ++j)
        ys[std::size_t(j)] = float(NodeY(grid, j, doc));
    auto Y = [&](int j) { return ys[std::size_t(j)]; };

    out.blend(false);
    out.begin(GL_QUADS);
    // x = -1 and x = +1: cells over (j, k).
    for (int side = 0; side < 2; ++side) {
        const int i = side ? nx - 1 : 0;
        const float x = side ? 1.0f : -1.0f;
        out.normal(side ? 1.0f : -1.0f, 0, 0);
        for (int k = 0; k + 1 < nz; ++k)
            for (int j = 0; j + 1 < ny; ++j) {
                color(node(i, j, k));
                out.vertex(x, Y(j), Z(k));
                out.vertex(x, Y(j + 1), Z(k));
                out.vertex(x, Y(j + 1), Z(k + 1));
                out.vertex(x, Y(j), Z(k + 1));
            }
    }
    // z = -1 and z = +1: cells over (i, j).
    for (int side = 0; side < 2; ++side) {
        const int k = side ? nz - 1 : 0;
        const float z = side ? 1.0f : -1.0f;
        out.normal(0, 0, side ? 1.0f : -1.0f);
        for (int j = 0; j + 1 < ny; ++j)
            for (int i = 0; i + 1 < nx; ++i) {
                color(node(i, j, k));
                out.vertex(X(i), Y(j), z);
                out.vertex(X(i + 1), Y(j), z);
                out.vertex(X(i + 1), Y(j + 1), z);
                out.vertex(X(i), Y(j + 1), z);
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
                float nv[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
                const float len = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
                if (len > 0)
                    for (float& c : nv)
                        c /= len;
                if (side)
                    nv[1] = -nv[1];
                out.normal(nv[0], nv[1], nv[2]);
                color(node(i, j, k));
                out.vertex(p0[0], p0[1], p0[2]);
                out.vertex(p1[0], p1[1], p1[2]);
                out.vertex(p2[0], p2[1], p2[2]);
                out.vertex(X(i), y, Z(k + 1));
            }
    }
    out.end();
}

void VolumeRenderer::DrawPoints(Sink& out, const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid)
{
    const int count = doc.colorScale.UsedCount();
    const ClassMapper classOf(doc.colorScale, doc.points.valueMin, doc.points.valueMax);
    const int points = doc.points.Count();
    const float hx = 1.0f / float(std::max(doc.points.distinctX, 1)), hy = 1.0f / float(std::max(doc.points.distinctY, 1)),
                hz = 1.0f / float(std::max(doc.points.distinctZ, 1));
    for (int p = 0; p < points; ++p) {
        const int c = classOf(doc.points.value[std::size_t(p)]);
        if (c < 0 || c >= count || c >= int(doc.classes.groupOfClass.size()))
            continue;
        const int g = doc.classes.groupOfClass[std::size_t(c)];
        if (g < 0 || g >= doc.GroupCount() || g >= ViewState::kMaxLayers || view.layerStates[std::size_t(g)] < 1)
            continue;
        out.blend(view.layerStates[std::size_t(g)] == LayerTransparent && doc.display.transparent);
        const float x = float(grid.NormX(doc.points.x[std::size_t(p)]));
        const float y = float(grid.NormY(doc.points.y[std::size_t(p)]));
        const float z = float(grid.NormZ(doc.points.z[std::size_t(p)]));
        const float xs[2] = {x - hx, x + hx}, ys[2] = {y - hy, y + hy}, zs[2] = {z - hz, z + hz};
        const auto& col = doc.colorScale.colors[std::size_t(c)];
        out.begin(GL_QUADS);
        CubeFaces(out, xs, ys, zs, Byte(col[0]), Byte(col[1]), Byte(col[2]), doc.display.transparency, 0x3f);
        out.end();
    }
}

void VolumeRenderer::DrawMeshes(Sink& out, const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid)
{
    const int count = doc.colorScale.UsedCount();
    const int meshes = std::min(doc.MeshCount(), ViewState::kMaxLayers);
    const MeshGeometry geometry(doc);
    for (int m = 0; m < meshes; ++m) {
        const int state = view.layerStates[std::size_t(m)];
        if (state == LayerHidden)
            continue;
        out.blend(state == LayerTransparent && doc.display.transparent);
        const IsoMesh& mesh = doc.meshes[std::size_t(m)];
        const int c = std::clamp(mesh.classIndex, 0, std::max(count - 1, 0));
        const auto& col = doc.colorScale.colors[std::size_t(c)];
        // The colour is given without alpha: the surface stays opaque.
        out.color(Byte(col[0]), Byte(col[1]), Byte(col[2]), 1.0f);
        mesh.ForEachPolygon([&](const IsoMesh::Index* corner, int n) {
            if (n != 3 && n != 4)
                return;
            out.begin(n == 4 ? GL_QUADS : GL_TRIANGLES);
            for (int q = 0; q < n; ++q) {
                float p[3], nv[3];
                geometry.Vertex(mesh.edges[corner[q]], p, nv);
                out.normal(nv[0], nv[1], nv[2]);
                out.vertex(float(grid.NormX(p[0])), float(grid.NormY(p[1])), float(grid.NormZ(p[2])));
            }
        });
        out.end();
    }
}

void VolumeRenderer::KeepMeshes(const CVoxDoc& doc, const FrameGrid& grid)
{
    // The arrays depend on the meshes and the box they are normalised to,
    // not on the layer states or colours.
    const std::array<double, 6> extents{grid.xMin, grid.xMax, grid.yMin, grid.yMax, grid.zMin, grid.zMax};
    const int meshes = std::min(doc.MeshCount(), ViewState::kMaxLayers);
    if (meshesKept_ && meshVersion_ == doc.dataVersion && meshExtents_ == extents && int(meshArrays_.size()) == meshes)
        return;
    NullProgress none;
    ProgressScope progress(progress_ ? *progress_ : none, "正在绘图...", 0, meshes + 1, 1);
    meshArrays_.clear();
    const MeshGeometry geometry(doc);
    const SurfaceSeals seals(doc);
    progress.Step();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    meshBox_ = {kInf, kInf, kInf, -kInf, -kInf, -kInf};
    for (int m = 0; m < meshes; ++m) {
        const IsoMesh& mesh = doc.meshes[std::size_t(m)];
        meshArrays_.push_back(
            std::make_unique<MeshArrays>(mesh, geometry, grid, PolygonPartners(doc, mesh, seals), meshBox_));
        progress.Step();
    }
    meshesKept_ = true;
    meshVersion_ = doc.dataVersion;
    meshExtents_ = extents;
}

void VolumeRenderer::DrawKeptMeshes(const CVoxDoc& doc, const ViewState& view)
{
    const int meshes = std::min(doc.MeshCount(), ViewState::kMaxLayers);

    // The classes whose surfaces are drawn; between two of them nothing needs
    // drawing while the whole of every mesh lies beyond the near plane.
    std::vector<bool> drawnClass;
    for (int m = 0; m < meshes; ++m) {
        const int c = doc.meshes[std::size_t(m)].classIndex;
        if (meshArrays_[std::size_t(m)]->any && view.layerStates[std::size_t(m)] != LayerHidden && c >= 0) {
            if (std::size_t(c) >= drawnClass.size())
                drawnClass.resize(std::size_t(c) + 1, false);
            drawnClass[std::size_t(c)] = true;
        }
    }
    const bool cull = !drawnClass.empty() && BoxBeyondNearPlane(meshBox_);

    const int count = doc.colorScale.UsedCount();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    const float* lastNormal = nullptr;
    meshTrianglesSent_ = meshTrianglesHeld_ = 0;
    for (int m = 0; m < meshes; ++m) {
        const int state = view.layerStates[std::size_t(m)];
        if (state == LayerHidden)
            continue;
        Sink::SetBlend(state == LayerTransparent && doc.display.transparent);
        const int c = std::clamp(doc.meshes[std::size_t(m)].classIndex, 0, std::max(count - 1, 0));
        const auto& col = doc.colorScale.colors[std::size_t(c)];
        // The colour is given without alpha: the surface stays opaque.
        glColor4f(Byte(col[0]), Byte(col[1]), Byte(col[2]), 1.0f);
        const MeshArrays& a = *meshArrays_[std::size_t(m)];
        meshTrianglesSent_ += a.Draw(cull ? &drawnClass : nullptr);
        meshTrianglesHeld_ += a.TriangleCount();
        if (a.any)
            lastNormal = a.lastNormal;
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    // The current normal is what the last corner set, as after immediate drawing.
    if (lastNormal)
        glNormal3fv(lastNormal);
}

} // namespace vox

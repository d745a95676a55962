/*
 * Turns the volume into a VRML 2.0 text world. WriteVrmlData decides from the view and the display
 * mode whether there is anything to write, then runs WriteHeader, WriteMeshes or WriteVoxels, and
 * the closing brackets, in that order, as the header leaves a transform open for the shapes. Both
 * body writers map node positions into -1..1 with Y turned over. A bad number keeps the AtomicFile
 * from being committed.
 */
#include "core/scene/vrml.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/base/atomicfile.h"
#include "core/volume/isosurface.h"

namespace vox {

namespace {

// A world coordinate in -1..1 over the grid's extent; an axis without extent maps to 0.
double Unit(double p, double lo, double hi) { return hi != lo ? 2.0 * (p - lo) / (hi - lo) - 1.0 : 0.0; }

// Whether every number is a finite one: a world must never hold "nan" or "inf".
bool Finite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Leaves the transform and its children list open; WriteVrmlData closes both with "]}" after the
// shapes, and has tested the scale for finite numbers before calling.
void WriteHeader(AtomicFile& f, const ViewState& view)
{
    f.printf("#VRML V2.0 utf8\n");
    f.printf("DEF\tview1 Viewpoint\t\n");
    f.printf("{\n");
    f.printf("position 0 1 25\n");
    f.printf("description\t%coutlook%c\n", '"', '"');
    f.printf("}\n");
    f.printf("DEF\tview2 Viewpoint\t\n");
    f.printf("{position 0 1 0\n");
    f.printf("description\t%cinlook%c}\n", '"', '"');
    f.printf("###以下此段数据可以根据需要修改或者删除\n");
    f.printf("Background \n");
    f.printf("{ \n");
    f.printf("skyColor[ \n");
    f.printf("0.0 0.0 1.0 \n");
    f.printf("0.2 0.2 0.8 \n");
    f.printf("1.0 1.0 1.0  \n  ");
    f.printf("] \n");
    f.printf("skyAngle[1.047 1.571] \n");
    f.printf("groundColor[ \n");
    f.printf("1.0 1.0 1.0 \n");
    f.printf("0.0 0.5 0.2 \n");
    f.printf("1.0 1.0 1.0 \n");
    f.printf("  ] \n");
    f.printf("groundAngle[1.396 1.571]\n");
    f.printf("} \n");
    f.printf("####以上此段数据可以根据需要修改或者删除\n");
    f.printf("Transform {\t\n");
    f.printf("scale %.3f %.3f %.3f\n", view.exportScaleX, view.exportScaleY, view.exportScaleZ);
    f.printf("children [\n");
}

void ClassColor(const CVoxDoc& doc, int c, double rgb[3])
{
    const auto k = doc.ClassRgb(c);
    for (int i = 0; i < 3; ++i)
        rgb[i] = k[std::size_t(i)] / 255.0;
}

bool WriteMeshes(AtomicFile& f, const CVoxDoc& doc, const ViewState& view)
{
    // The mesh number also indexes view.layerStates, so it must stay below kMaxLayers; the colour
    // comes from the mesh's own classIndex instead.
    const int meshes = std::min(doc.MeshCount(), ViewState::kMaxLayers);
    const MeshGeometry geometry(doc);
    for (int m = 0; m < meshes; ++m) {
        const IsoMesh& mesh = doc.meshes[std::size_t(m)];
        if (view.layerStates[std::size_t(m)] == LayerHidden || mesh.empty())
            continue;
        double rgb[3];
        ClassColor(doc, mesh.classIndex, rgb);
        f.printf("Shape {\tappearance Appearance {\tmaterial Material {\n");
        f.printf("diffuseColor %.2f %.2f %.2f\n", rgb[0], rgb[1], rgb[2]);
        f.printf("}}geometry IndexedFaceSet {creaseAngle\t1.07 coord Coordinate {point [\n");
        // Every polygon lists its own corners, followed by a point "0 0 0" in
        // place of the end mark of the polygon, as the world has always been
        // written; shared vertices are written once per polygon using them.
        const std::size_t nv = mesh.VertexCount();
        // Cleared by a corner index out of range or a non-finite coordinate. The callback returns
        // nothing and cannot end the walk, so the flag makes the remaining polygons skip their
        // corners.
        bool finite = true;
        mesh.ForEachPolygon([&](const IsoMesh::Index* corner, int n) {
            for (int q = 0; q < n && finite; ++q) {
                if (corner[q] >= nv) {
                    finite = false;
                    return;
                }
                float p[3];
                geometry.Vertex(mesh.edges[corner[q]], p, nullptr);
                // Y is written downwards: 1 at the lowest node, -1 at the highest.
                const double x = Unit(p[0], doc.grid.xMin, doc.grid.xMax);
                // With yMin 100 and yMax 300, a vertex at 150 gives 1 - 2 * 50 / 200 = 0.5. A grid
                // without Y extent gives 0 instead of a division by zero.
                const double ly = doc.grid.yMin, hy = doc.grid.yMax;
                const double y = hy != ly ? 1.0 - 2.0 * (p[1] - ly) / (hy - ly) : 0.0;
                const double z = Unit(p[2], doc.grid.zMin, doc.grid.zMax);
                finite = Finite({x, y, z});
                if (finite)
                    f.printf("%.3f %.3f %.3f,\n", x, y, z);
            }
            f.printf("0 0 0,\n");
        });
        if (!finite)
            return false;
        f.printf("]} coordIndex [\n");
        std::size_t at = 0;
        // Indices count the points as written above, filler included: two triangles have points 0
        // to 2, filler 3, points 4 to 6, filler 7, giving "0,1,2,-1" and "4,5,6,-1". Both walks
        // must visit the polygons in the same order.
        mesh.ForEachPolygon([&](const IsoMesh::Index*, int n) {
            for (int q = 0; q < n; ++q)
                f.printf("%d,", int(at++));
            f.printf("-1\n");
            ++at; // the point standing for the end mark
        });
        f.printf("]solid FALSE }}\n");
    }
    return true;
}

bool WriteVoxels(AtomicFile& f, const CVoxDoc& doc, const ViewState& view)
{
    const int nx = doc.grid.nx, ny = doc.grid.ny, nz = doc.grid.nz;
    // Positions and sizes below divide by the node count minus one, so an axis needs two nodes,
    // and classOfNode is read by node number, so it must cover the grid. Returning true still
    // gives a world, without boxes.
    if (nx < 2 || ny < 2 || nz < 2 || doc.classes.classOfNode.size() != doc.NodeCount())
        return true;
    const int count = doc.colorScale.UsedCount();
    const int classes = std::min<int>(count, int(doc.classes.groupOfClass.size()));
    std::size_t n = 0;
    // n is stepped together with i, so a continue keeps it on the node (i, j, k); i runs fastest.
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i, ++n) {
                const int c = doc.classes.classOfNode[n];
                if (c < 0 || c >= classes)
                    continue;
                const int g = doc.classes.groupOfClass[std::size_t(c)];
                // Stricter than the mesh test: the layer has to be LayerShown, not merely other
                // than LayerHidden. g is checked against kMaxLayers before it indexes the states.
                if (g < 0 || g >= count || g >= ViewState::kMaxLayers || view.layerStates[std::size_t(g)] != LayerShown)
                    continue;
                double rgb[3];
                ClassColor(doc, c, rgb);
                f.printf("Transform{ ");
                // Five nodes on X give centres -1, -0.5, 0, 0.5 and 1 and a box width of 2 / 4 =
                // 0.5, so neighbours touch and the outer boxes reach 0.25 past the cube.
                f.printf("translation\t%.3f %.3f %.3f ", i * 2.0 / (nx - 1) - 1, 1 - j * 2.0 / (ny - 1),
                         k * 2.0 / (nz - 1) - 1);
                f.printf("children[Shape {appearance Appearance {material Material { ");
                f.printf("transparency 0.5\n");
                f.printf("diffuseColor %.2f %.2f %.2f\n", rgb[0], rgb[1], rgb[2]);
                f.printf("}}geometry Box { ");
                f.printf("size %.3f %.3f %.3f", 2.0 / (nx - 1), 2.0 / (ny - 1), 2.0 / (nz - 1));
                f.printf("}}]}\n");
            }
    return true;
}

} // namespace

Result WriteVrmlData(const std::string& path, const CVoxDoc& doc, const ViewState& view, bool& written)
{
    written = false;
    // These exits come before the AtomicFile is made, so having nothing to export touches no file.
    if (view.rawPointsShown())
        return Result::Ok();
    if (doc.display.displayMode == 0) {
        if (doc.MeshCount() == 0)
            return Result::Ok();
    } else if (doc.display.displayMode != 1) {
        return Result::Ok();
    }
    const Result failed = Result::Fail(VrmlFailed, "创建文件失败!");
    AtomicFile f(path);
    if (!f.ok())
        return failed;
    if (!Finite({view.exportScaleX, view.exportScaleY, view.exportScaleZ}))
        return failed;
    WriteHeader(f, view);
    const bool numbers = doc.display.displayMode == 0 ? WriteMeshes(f, doc, view) : WriteVoxels(f, doc, view);
    f.printf("]}");
    // A world that would hold a non-number is not written at all.
    if (!numbers || !f.commit())
        return failed;
    written = true;
    return Result::Ok();
}

} // namespace vox

/*
 * Gives the fuzz targets their input as a file, a filled document to read into, and the checks
 * that run afterwards. InputFile puts the bytes behind a path, and FillDocument copies a small
 * prepared document. Snapshot turns a document, object or view into a byte string, so that two
 * states can be compared with ==. The Check functions test rules that must hold after accepted and
 * refused input alike. Require ends the process on the first broken rule, so a check may rely on
 * those before it.
 */
#include "tests/fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "core/service/shownsteps.h"
#include "core/volume/isosurface.h"
#include "core/base/binio.h"
#include "core/base/blank.h"
#include "core/base/recording.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/volume/loading.h"

namespace vox::fuzz {

// The bytes go into an anonymous memory file, so no disk is touched and no name has to be cleaned
// up.
InputFile::InputFile(std::span<const std::uint8_t> bytes)
{
    fd_ = memfd_create("fuzz-input", MFD_CLOEXEC);
    Require(fd_ >= 0, "memfd_create failed");
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. An empty
    // input skips the loop and gives an empty file.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        Require(n > 0, "writing the memory file failed");
        done += std::size_t(n);
    }
    // Readers want a path, and Linux offers the open descriptor under this one. Opening it starts
    // at offset 0, not at the end where the writing stopped. The path works only while fd_ is open
    // and has no extension, so a reader can't tell the format from it.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

// Closing the descriptor also ends the path, so the InputFile must outlive each reader that opens
// it by name.
InputFile::~InputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Aborts instead of returning an error, because the fuzzer records a crash together with the input
// that caused it. Unlike assert, it also works in builds with NDEBUG.
void Require(bool ok, const char* what)
{
    if (ok)
        return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

namespace {

// Fills the parts of a document that a read could wrongly touch: volume, classes, slice, points,
// annotations, objects and terrain. The contents must themselves pass CheckDocument, or targets
// would fail whatever their input.
void BuildFixture(CVoxDoc& doc)
{
    GridHeader h;
    h.nx = 3, h.ny = 3, h.nz = 2;
    h.xMin = 0, h.xMax = 20, h.yMin = 100, h.yMax = 140, h.zMin = -5, h.zMax = 0;
    h.valueMin = -1, h.valueMax = 7;
    doc.grid.SetHeader(h);
    doc.grid.values.resize(h.NodeCount());
    // Node 4 would be 1.0 by the formula but is made blank, so the preparation also meets a node
    // without a value.
    for (std::size_t i = 0; i < doc.grid.values.size(); ++i)
        doc.grid.values[i] = i == 4 ? kBlankValue : -1.0f + 0.5f * float(i);
    doc.gridPath = "/previous/volume.grd";
    doc.ResetSliceState();
    doc.SpreadColorScale();
    doc.display.displayMode = 1; // voxels: classes and groups without surfaces
    ViewState view;
    // This comes after the values, the colour scale and the display mode are in place, since it
    // prepares the volume from them.
    Require(PrepareVolumeDisplayShown(doc, view) == 0, "the fixture volume did not prepare");
    // The slice is added after ResetSliceState, which would otherwise discard it. Index 1 lies
    // inside the 3 nodes of axis 0.
    Require(doc.slices.Add(0, 1, doc.grid.Header()) == 1, "the fixture slice was not added");

    doc.points.x = {1, 2, 3};
    doc.points.y = {4, 5, 6};
    doc.points.z = {7, 8, 9};
    doc.points.value = {0.5f, 1.5f, 2.5f};
    doc.points.xMin = 1, doc.points.xMax = 3;

    // The numbers belong together: four columns match four first-line fields, and two lines match
    // two entries in each list.
    AnnotationSet& a = doc.annotations;
    a.postPath = "/previous/marks.dat";
    a.postColumns = 4;
    a.postLines = 2;
    a.postFirstLine = {"1", "2", "3", "A"};
    a.postColX = 1, a.postColY = 2, a.postColZ = 3, a.postColText = 4;
    a.postX = {1, 2};
    a.postY = {3, 4};
    a.postZ = {5, 6};
    a.postLabels = {"A", "B"};
    a.postCount = 2;
    a.postOn = true;
    a.postHasLabels = true;

    // An object added earlier, and the terrain beside the list.
    doc.objects->push_back(SurfaceFixture());
    SceneObject terrain = SurfaceFixture();
    terrain.type = kObjectTerrain;
    doc.terrain = terrain;
}

} // namespace

// The extents follow from the nodes: 3 columns 5 apart from 0 end at 10, and 2 rows 10 apart from
// 10 end at 20. The colour range is that of the overlay, 5 to 10, not that of the heights, -1 to
// 4.
SceneObject SurfaceFixture()
{
    SceneObject o;
    o.type = kObjectSurface;
    o.nCol = 3, o.nRow = 2;
    o.xLL = 0, o.yLL = 10, o.xSize = 5, o.ySize = 10;
    o.xMin = 0, o.xMax = 10, o.yMin = 10, o.yMax = 20, o.zMin = -1, o.zMax = 4;
    o.nodeValues = {-1, 0, 1, 2, 3, 4};
    o.overlayValues = {5, 6, 7, 8, 9, 10};
    o.colorMin = 5, o.colorMax = 10;
    o.colorScale.SetDefault();
    o.colorScale.SpreadEvenly(o.colorMin, o.colorMax);
    o.SetWellName("ZK1");
    return o;
}

void FillDocument(CVoxDoc& doc)
{
    // Built once: copying it is far cheaper than classifying it for every input.
    static const CVoxDoc fixture = [] {
        CVoxDoc d;
        BuildFixture(d);
        return d;
    }();
    doc = fixture;
}

namespace {

// Collects values as raw bytes for comparison. A NaN therefore equals its own copy, which == on
// numbers would deny.
class SnapshotWriter {
public:
    template <class T>
    void Put(const T& v)
    {
        static_assert(std::is_arithmetic_v<T>, "plain numbers only: padding bytes differ");
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    // The length goes first, so that {1}, {} and {}, {1} give different bytes. Elements go through
    // Put again, which lets a vector of strings work as well.
    template <class T>
    void Put(const std::vector<T>& v)
    {
        Put(v.size());
        for (const T& e : v)
            Put(e);
    }
    // Written field by field, because copying the whole struct could bring in padding bytes that
    // differ between equal headers.
    void Put(const GridHeader& h)
    {
        for (std::int32_t n : {h.nx, h.ny, h.nz})
            Put(n);
        for (double d : {h.xMin, h.xMax, h.yMin, h.yMax, h.zMin, h.zMax, h.valueMin, h.valueMax})
            Put(d);
    }
    void Put(const std::string& s)
    {
        Put(s.size());
        out += s;
    }
    std::string out;
};

} // namespace

// Two documents count as equal when these bytes match. Groups and meshes enter by their number
// only, while grid values, node classes and points enter in full. The data version is included, so
// a refused read must not advance it either.
std::string Snapshot(const CVoxDoc& doc)
{
    SnapshotWriter w;
    w.Put(doc.grid.Header());
    w.Put(doc.grid.values);
    w.Put(doc.classes.classOfNode.ToVector());
    w.Put(doc.classes.groups.size());
    w.Put(doc.classes.groupOfClass);
    w.Put(doc.meshes.size());
    w.Put(doc.undo.values);
    w.Put(doc.undo.available);
    for (const std::vector<float>* v : {&doc.points.x, &doc.points.y, &doc.points.z, &doc.points.value})
        w.Put(*v);
    w.Put(doc.points.Box());
    BinWriter scale;
    doc.colorScale.Write(scale);
    w.out.append(reinterpret_cast<const char*>(scale.data().data()), scale.data().size());
    BinWriter slices;
    doc.slices.Write(slices);
    w.out.append(reinterpret_cast<const char*>(slices.data().data()), slices.data().size());
    w.Put(doc.gridPath);
    const AnnotationSet& a = doc.annotations;
    w.Put(a.postPath);
    for (int v : {a.postColumns, a.postLines, a.postColX, a.postColY, a.postColZ, a.postColText, a.postCount})
        w.Put(v);
    w.Put(a.postFirstLine);
    w.Put(a.postX);
    w.Put(a.postY);
    w.Put(a.postZ);
    w.Put(a.postLabels);
    w.Put(a.postOn);
    w.Put(doc.display.displayMode);
    w.Put(doc.dataVersion);
    w.Put(doc.objects->size());
    for (const SceneObject& o : *doc.objects)
        w.Put(Snapshot(o));
    // A missing terrain becomes an empty string, which can't be confused with a terrain, whose
    // snapshot always has bytes.
    w.Put(doc.terrain ? Snapshot(*doc.terrain) : std::string());
    return w.out;
}

std::string Snapshot(const SceneObject& o)
{
    SnapshotWriter w;
    for (std::int32_t n : {o.type, o.nCol, o.nRow, o.sectionSize, o.countX, o.countY, o.countZ, o.orientation})
        w.Put(n);
    for (double d : {o.xLL, o.yLL, o.xSize, o.ySize, o.zLow, o.zHigh, o.rotation, o.blankValue, o.xMin, o.xMax, o.yMin,
                     o.yMax, o.zMin, o.zMax, o.dx, o.dy, o.dz, o.colorMin, o.colorMax, o.headX, o.headY, o.headZ,
                     o.scaleX, o.scaleY, o.scaleZ, o.translateX, o.translateY, o.translateZ, o.alpha})
        w.Put(d);
    w.Put(o.hasHead);
    w.Put(o.nodeValues);
    w.Put(o.overlayValues);
    w.Put(o.wellPath);
    w.Put(o.measuredDepths);
    // The indices are widened to double, which holds each 32-bit value exactly, so no difference
    // is lost.
    w.Put(std::vector<double>(o.triangles.begin(), o.triangles.end()));
    w.Put(std::vector<double>(o.partStarts.begin(), o.partStarts.end()));
    w.Put(o.propertyName);
    // The three channels are packed into one number: (1, 2, 3) becomes 65536 + 512 + 3 = 66051.
    w.Put(std::int32_t(o.baseColor.r << 16 | o.baseColor.g << 8 | o.baseColor.b));
    // The whole name buffer is taken, including bytes after the terminating zero, so a change
    // there counts too.
    w.out.append(o.wellName.data(), o.wellName.size());
    BinWriter scale;
    o.colorScale.Write(scale);
    w.out.append(reinterpret_cast<const char*>(scale.data().data()), scale.data().size());
    w.Put(o.texturePath);
    return w.out;
}

std::string Snapshot(const ViewState& v)
{
    SnapshotWriter w;
    for (double d : {v.angleX, v.angleY, v.angleZ, v.cutX1, v.cutX2, v.cutY1, v.cutY2, v.cutZ1, v.cutZ2})
        w.Put(d);
    for (float f : {v.panX, v.panY, v.panZ, v.viewDistance, v.exportScaleX, v.exportScaleY, v.exportScaleZ, v.placeX,
                    v.placeY, v.placeZ})
        w.Put(f);
    // The cast is needed because Put refuses an enum, which is not an arithmetic type.
    w.Put(int(v.shown));
    for (int n : {v.dragStart.x, v.dragStart.y, v.dragEnd.x, v.dragEnd.y, v.autoRotation, v.selectedBound})
        w.Put(n);
    for (int l : v.layerStates)
        w.Put(l);
    for (bool b : {v.controlsEnabled, v.cuttingPreview, v.sliceMode, v.slicerOpen, v.sliceRotationMode})
        w.Put(b);
    return w.out;
}

void CheckScale(const ColorScale& scale)
{
    Require(scale.count >= 1 && scale.count <= ColorScale::kCapacity, "colour scale count outside 1..500");
}

void CheckPoints(const PointSet& p)
{
    const std::size_t n = p.x.size();
    Require(p.y.size() == n && p.z.size() == n && p.value.size() == n, "point arrays differ in length");
    Require(p.distinctX >= 0 && p.distinctY >= 0 && p.distinctZ >= 0, "negative distinct counts");
    Require(std::size_t(p.distinctX) <= n && std::size_t(p.distinctY) <= n && std::size_t(p.distinctZ) <= n,
            "more distinct coordinates than points");
    for (std::size_t i = 0; i < n; ++i)
        Require(std::isfinite(p.x[i]) && std::isfinite(p.y[i]) && std::isfinite(p.z[i]) && std::isfinite(p.value[i]),
                "a point that is not a finite number");
}

// Compares the lists with the column choices. A column number above 0 means the coordinate or
// label was chosen, and its list then needs postCount entries; otherwise the list must be empty.
// With two points and postColZ at 0, postX holds 2 values and postZ none.
void CheckAnnotations(const AnnotationSet& a)
{
    Require(a.postCount >= 0, "negative annotation count");
    Require(a.postFirstLine.size() == std::size_t(a.postColumns), "first-line fields differ from the column count");
    Require(a.postLines >= 0 && a.postCount <= a.postLines, "more annotation points than counted lines");
    const int cols[3] = {a.postColX, a.postColY, a.postColZ};
    const std::vector<float>* arrays[3] = {&a.postX, &a.postY, &a.postZ};
    for (int c = 0; c < 3; ++c)
        Require(arrays[c]->size() == (cols[c] > 0 ? std::size_t(a.postCount) : 0), "annotation coordinates differ from the count");
    Require(a.postLabels.size() == (a.postColText > 0 ? std::size_t(a.postCount) : 0), "labels differ from the count");
}

// The type decides what nodeValues means: grid nodes, solid nodes, well depths or vertex
// coordinates, each with its own size rule. Other types get only the checks on scale and name at
// the end.
void CheckObject(const SceneObject& o)
{
    switch (o.type) {
    case kObjectSurface:
    case kObjectGridSlice:
    case kObjectTerrain:
        // The signs are tested before the product, because the casts wrap: -2 columns by -3 rows
        // would come out as 6 and match six nodes.
        Require(o.nCol >= 0 && o.nRow >= 0, "negative GRID counts");
        Require(o.nodeValues.size() == std::size_t(o.nCol) * std::size_t(o.nRow), "GRID nodes differ from nCol*nRow");
        Require(o.overlayValues.empty() || o.overlayValues.size() == o.nodeValues.size(), "an overlay of another size");
        break;
    case kObjectSolid:
        Require(o.countX >= 0 && o.countY >= 0 && o.countZ >= 0, "negative solid counts");
        Require(o.nodeValues.size() == std::size_t(o.countX) * std::size_t(o.countY) * std::size_t(o.countZ),
                "solid nodes differ from the counts");
        break;
    case kObjectWellLog:
        Require(o.countY >= 0 && o.nodeValues.size() == std::size_t(o.countY), "well depths differ from the count");
        Require(o.overlayValues.size() == o.nodeValues.size(), "well logs differ from the depths");
        // The path is optional and holds two numbers per sample, so 5 depths need 10 entries.
        Require(o.wellPath.empty() || o.wellPath.size() == 2 * o.nodeValues.size(), "a well path differs from the depths");
        Require(o.measuredDepths.empty() || o.measuredDepths.size() == o.nodeValues.size(),
                "measured depths differ from the samples");
        break;
    case kObjectTriSurface: {
        Require(o.nodeValues.size() % 3 == 0, "a triangulated surface's vertices are not three numbers each");
        const std::size_t n = o.nodeValues.size() / 3;
        Require(o.triangles.size() % 3 == 0 && !o.triangles.empty(), "triangles are not three vertices each");
        for (std::uint32_t v : o.triangles)
            Require(v < n, "a triangle names a vertex that is not there");
        for (double v : o.nodeValues)
            Require(std::isfinite(v), "a vertex that is not a finite number");
        // Starts are triangle numbers and must rise strictly, which leaves no part empty. With 4
        // triangles, {0, 2} passes, {0, 2, 2} fails on the repeat and {0, 4} fails because the
        // last part would have no triangle.
        for (std::size_t k = 0; k < o.partStarts.size(); ++k)
            Require(o.partStarts[k] < o.triangles.size() / 3 && (k == 0 || o.partStarts[k] > o.partStarts[k - 1]),
                    "parts out of order or empty");
        // The property has one value per vertex, not per coordinate, hence n and not the size of
        // nodeValues.
        Require(o.overlayValues.empty() || o.overlayValues.size() == n, "a property of another size");
        break;
    }
    default: break;
    }
    CheckScale(o.colorScale);
    // The name is a buffer of characters read up to its zero; without one, reading would run past
    // the end.
    Require(std::find(o.wellName.begin(), o.wellName.end(), '\0') != o.wellName.end(), "a well name without its end");
}

// Checks the parts against each other, not against an expected result, so it fits after any step.
// A document without a volume passes, and the node minimum applies only once there are values.
void CheckDocument(const CVoxDoc& doc)
{
    const std::size_t nodes = doc.NodeCount();
    if (!doc.grid.values.empty()) {
        Require(doc.grid.nx >= 2 && doc.grid.ny >= 2 && doc.grid.nz >= 2, "a volume with fewer than 2 nodes on an axis");
        Require(doc.grid.values.size() == nodes, "grid values differ from nx*ny*nz");
    }
    // Classes may be absent, as after a read that has not yet been prepared for display.
    Require(doc.classes.classOfNode.empty() || doc.classes.classOfNode.size() == doc.grid.values.size(),
            "classes differ from the node count");
    CheckScale(doc.colorScale);
    // The class-to-group map is rebuilt only by the voxel grouping; its readers
    // check each entry against the groups, so a stale one is allowed here.
    for (int g : doc.classes.groupOfClass)
        Require(g >= -1, "a class maps to a negative group");
    for (const ClassGroup& g : doc.classes.groups)
        Require(g.classIndex >= 0 && g.classIndex < ColorScale::kCapacity, "a group of a class beyond the scale");
    const MeshGeometry geometry(doc);
    for (const IsoMesh& m : doc.meshes) {
        // sides holds the corner count of each polygon and indices lists the corners one after
        // another. A triangle and a quad need 3 + 4 = 7 indices; any other number would shift the
        // polygons that follow.
        std::size_t corners = 0;
        for (std::uint8_t n : m.sides)
            corners += n;
        Require(corners == m.indices.size(), "mesh sides differ from its corners");
        for (IsoMesh::Index i : m.indices)
            Require(i < m.VertexCount(), "a mesh corner beyond its vertices");
        // The null arguments ask for no position; only the answer whether the edge lies on the
        // grid counts.
        for (IsoMesh::Edge e : m.edges)
            Require(geometry.Vertex(e, nullptr, nullptr), "a mesh vertex off the grid");
    }
    Require(!doc.undo.available || doc.undo.values.size() == doc.grid.values.size(), "undo copy of another size");
    CheckPoints(doc.points);
    const GridHeader& h = doc.grid.Header();
    const std::int32_t axisNodes[3] = {h.nx, h.ny, h.nz};
    for (int a = 0; a < 3; ++a) {
        // Occupancy is either not set up or has one entry per node of its axis, so the fixture's
        // axes would need 3, 3 and 2.
        const auto& occupied = doc.slices.occupied[std::size_t(a)];
        Require(occupied.empty() || occupied.size() == std::size_t(axisNodes[a]), "slice occupancy of another size");
        for (const VolumeSlice& s : doc.slices.lists[std::size_t(a)])
            Require(s.index >= 0 && s.index < axisNodes[a], "a slice outside the grid");
    }
    CheckAnnotations(doc.annotations);
    for (const SceneObject& o : *doc.objects)
        CheckObject(o);
    if (doc.terrain)
        CheckObject(*doc.terrain);
}

// Counts each wait cursor call as +1 for on and -1 for off, so nested use is fine: on, on, off,
// off gives 0, while on, off, on gives 1 and fails. The calls are summed from the start of the
// record, so this can be repeated after each step.
void CheckUiSettled(const RecordingUi& ui)
{
    Require(!ui.progressRec.active(), "a progress indicator was left running");
    int shown = 0;
    for (bool on : ui.cursorCalls)
        shown += on ? 1 : -1;
    Require(shown == 0, "the wait cursor was left on");
}

} // namespace vox::fuzz

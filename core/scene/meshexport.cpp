/*
 * Turns isosurfaces and surface objects into lists of polygon parts and writes those parts as PLY,
 * OBJ, STL or TSurf files. IsosurfaceMeshes and ObjectMesh build the parts; WriteMeshFile picks a
 * writer by extension, checks the parts and then hands them over. The writers read a part through
 * Coord, Indices and Sides, so owned and borrowed data look the same to them. They do not check
 * indices, so a part must have valid ones before it gets here. Output gathers in a memory buffer
 * that is passed to the file at about 1 MiB, and the file takes its final name only on commit.
 */
#include "core/scene/meshexport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/base/atomicfile.h"
#include "core/base/binio.h"
#include "core/formats/registry.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/objects/sceneobject.h"
#include "core/volume/isosurface.h"

namespace vox {

namespace {

// Also returned for meshes that cannot be written at all, such as one with a non-finite coordinate
// or an index past its vertices.
constexpr const char* kCreateFailed = "创建文件失败!";
constexpr const char* kNoMesh = "没有可输出的网格！";
constexpr const char* kNoMemory = "分配内存失败！";

std::array<std::uint8_t, 3> ScaleRgb(const SceneObject& o, double v)
{
    float rgb[3];
    o.ValueColor(v, rgb);
    auto byte = [](float f) { return std::uint8_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    return {byte(rgb[0]), byte(rgb[1]), byte(rgb[2])};
}

// A surface's x, y and height in the volume's axes (x east, y up, z north)
// by its orientation, as the picture places it.
void Orient(int orientation, double x, double y, double h, double* out)
{
    // With x 10, y 20 and height 5, orientation 0 gives (5, 20, 10), orientation 2 gives (10, 20,
    // 5) and any other value gives (10, 5, 20), the height pointing up.
    if (orientation == 0)
        out[0] = h, out[1] = y, out[2] = x;
    else if (orientation == 2)
        out[0] = x, out[1] = y, out[2] = h;
    else
        out[0] = x, out[1] = h, out[2] = y;
}

// A number as text, the shortest that reads back to the same value (a float's
// when the coordinates came from floats).
void AppendNumber(std::string& s, double v, bool single)
{
    // The shortest form of a double needs at most 24 characters, so 32 suffice and the result
    // needs no error check. to_chars also ignores the locale, so the decimal mark stays a point. A
    // float 0.1 prints as 0.1 here; printed as a double it would be 0.10000000149011612.
    char buf[32];
    const auto r = single ? std::to_chars(buf, buf + sizeof buf, float(v)) : std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

// Swaps the extension of the last path component, or appends one if it has none. A dot before the
// last slash belongs to a directory: "a.b/mesh" becomes "a.b/mesh.mtl", not "a.mtl".
std::string PathWithExtension(const std::string& path, const char* ext)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ext;
    return path.substr(0, dot) + ext;
}

// The OBJ names its material file without a directory, since the two files lie side by side.
std::string BaseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Calls f(a, b, c) for every triangle of a part, a quadrilateral A B C D as
// A B C and C D A (the split the picture draws).
template <class F>
void ForEachTriangle(const ExportMesh& m, F&& f)
{
    // Polygons have no stored offsets: at is the running sum of the side counts, so it must
    // advance by n for triangles and quadrilaterals alike. Corners 0 1 2 3 give (0, 1, 2) and (2,
    // 3, 0), which keeps the direction of the outline in both halves.
    std::size_t at = 0;
    for (std::uint8_t n : m.Sides()) {
        const std::uint32_t* c = m.Indices().data() + at;
        f(c[0], c[1], c[2]);
        if (n == 4)
            f(c[2], c[3], c[0]);
        at += n;
    }
}

bool WritePly(AtomicFile& f, const std::vector<ExportMesh>& meshes)
{
    // The PLY head states both totals, so they are summed over the parts before anything is
    // written.
    std::size_t vertices = 0, faces = 0;
    for (const ExportMesh& m : meshes)
        vertices += m.VertexCount(), faces += m.Sides().size();
    char head[512];
    std::snprintf(head, sizeof head,
                  "ply\nformat binary_little_endian 1.0\ncomment Voxmira\n"
                  "element vertex %zu\nproperty double x\nproperty double y\nproperty double z\n"
                  "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                  "element face %zu\nproperty list uchar int vertex_indices\nend_header\n",
                  vertices, faces);
    // Passing a string writes the text up to its terminator and not the rest of the 512-byte
    // buffer.
    f.write(std::string(head));
    BinWriter w;
    // Clearing after each write lets one buffer serve the whole export; the last, partly filled
    // one needs the flush at the end.
    auto flush = [&] {
        f.write(w.data().data(), w.data().size());
        w.data().clear();
    };
    for (const ExportMesh& m : meshes) {
        const std::size_t n = m.VertexCount();
        for (std::size_t v = 0; v < n; ++v) {
            w.f64(m.Coord(3 * v)), w.f64(m.Coord(3 * v + 1)), w.f64(m.Coord(3 * v + 2));
            // Vertex colours count only when there are exactly three bytes per vertex; otherwise
            // each vertex takes the part's colour.
            const std::uint8_t* c = m.vertexRgb.size() == 3 * n ? &m.vertexRgb[3 * v] : m.color.data();
            w.u8(c[0]), w.u8(c[1]), w.u8(c[2]);
            if (w.data().size() > (1u << 20))
                flush();
        }
    }
    // PLY keeps all vertices ahead of all faces, hence a second pass over the parts. Indices count
    // through the whole file, so base shifts each part: after a first part of 100 vertices, index
    // 0 of the second is written as 100.
    std::uint32_t base = 0;
    for (const ExportMesh& m : meshes) {
        std::size_t at = 0;
        for (std::uint8_t n : m.Sides()) {
            w.u8(n);
            for (int q = 0; q < n; ++q)
                w.u32(base + m.Indices()[at + std::size_t(q)]);
            at += n;
            if (w.data().size() > (1u << 20))
                flush();
        }
        base += std::uint32_t(m.VertexCount());
    }
    flush();
    return f.ok();
}

bool WriteObj(AtomicFile& f, AtomicFile& mtl, const std::string& mtlName, const std::vector<ExportMesh>& meshes)
{
    mtl.printf("# Voxmira\n");
    // The material is named after the part, and the usemtl line below repeats that name to find
    // it.
    for (const ExportMesh& m : meshes)
        mtl.printf("newmtl %s\nKd %.4f %.4f %.4f\nKa 0 0 0\nd 1\nillum 1\n\n", m.name.c_str(), m.color[0] / 255.0,
                   m.color[1] / 255.0, m.color[2] / 255.0);
    f.printf("# Voxmira\nmtllib %s\n", mtlName.c_str());
    std::string s;
    // OBJ numbers vertices from 1 and does not restart at a new object. With 4 vertices in the
    // first part, index 0 of the second is written as 5.
    std::size_t base = 1;
    for (const ExportMesh& m : meshes) {
        s += "o " + m.name + "\nusemtl " + m.name + "\n";
        const std::size_t n = m.VertexCount();
        for (std::size_t v = 0; v < n; ++v) {
            s += "v ";
            for (int k = 0; k < 3; ++k) {
                AppendNumber(s, m.Coord(3 * v + std::size_t(k)), m.singlePrecision);
                s += k < 2 ? ' ' : '\n';
            }
            if (s.size() > (1u << 20))
                f.write(s), s.clear();
        }
        // The faces follow their own part's vertices, so base must not move on until they are
        // written.
        std::size_t at = 0;
        for (std::uint8_t k : m.Sides()) {
            s += 'f';
            for (int q = 0; q < k; ++q) {
                s += ' ';
                s += std::to_string(base + m.Indices()[at + std::size_t(q)]);
            }
            s += '\n';
            at += k;
            if (s.size() > (1u << 20))
                f.write(s), s.clear();
        }
        base += n;
    }
    f.write(s);
    return f.ok() && mtl.ok();
}

bool WriteStl(AtomicFile& f, const std::vector<ExportMesh>& meshes)
{
    // Counted in 64 bits because the file's triangle count is a 32-bit field. A larger total is
    // refused before any byte is written, as the count stands ahead of the triangles.
    std::uint64_t triangles = 0;
    for (const ExportMesh& m : meshes)
        for (std::uint8_t n : m.Sides())
            triangles += n == 4 ? 2 : 1;
    if (triangles > 0xffffffffull)
        return false;
    // The fixed 80-byte header is zero-filled after the text. Its text must not begin with
    // "solid", which many readers take as the mark of an ASCII STL.
    char header[80] = {};
    std::snprintf(header, sizeof header, "Voxmira binary STL");
    BinWriter w;
    w.bytes(header, sizeof header);
    w.u32(std::uint32_t(triangles));
    for (const ExportMesh& m : meshes)
        ForEachTriangle(m, [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
            // STL has no shared vertices, so the corners are looked up and written out for each
            // triangle.
            double corner[3][3];
            const std::uint32_t abc[3] = {a, b, c};
            for (int q = 0; q < 3; ++q)
                for (int k = 0; k < 3; ++k)
                    corner[q][k] = m.Coord(3 * std::size_t(abc[q]) + std::size_t(k));
            const double* p[3] = {corner[0], corner[1], corner[2]};
            const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            // The cross product of the edges from the first corner gives the normal, so its
            // direction follows the corner order. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1).
            double nrm[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
            // A triangle without area has a zero-length cross product; it gets a zero normal
            // instead of a division by zero.
            for (double& k : nrm)
                k = len > 0 ? k / len : 0.0;
            w.f32(float(nrm[0])), w.f32(float(nrm[1])), w.f32(float(nrm[2]));
            for (const double* q : p)
                w.f32(float(q[0])), w.f32(float(q[1])), w.f32(float(q[2]));
            // The two-byte attribute count closes the 50-byte record: 12 floats and these two
            // bytes. Readers step by that size, so it cannot be left out.
            w.u8(0), w.u8(0);
            if (w.data().size() > (1u << 20)) {
                f.write(w.data().data(), w.data().size());
                w.data().clear();
            }
        });
    f.write(w.data().data(), w.data().size());
    return f.ok();
}

// GOCAD's axes are X east, Y north, Z up; the parts' are x east, y up, z north.
bool WriteTSurf(AtomicFile& f, const std::vector<ExportMesh>& meshes)
{
    // Each part is a complete TSurf from its head to END, so vertex numbers start again at 1 and
    // no running base is needed.
    std::string s;
    for (const ExportMesh& m : meshes) {
        char head[512];
        std::snprintf(head, sizeof head,
                      "GOCAD TSurf 1\nHEADER {\nname:%s\n*solid*color:%.4f %.4f %.4f 1\n}\n"
                      "GOCAD_ORIGINAL_COORDINATE_SYSTEM\nNAME Default\nAXIS_NAME \"X\" \"Y\" \"Z\"\n"
                      "AXIS_UNIT \"m\" \"m\" \"m\"\nZPOSITIVE Elevation\nEND_ORIGINAL_COORDINATE_SYSTEM\nTFACE\n",
                      m.name.c_str(), m.color[0] / 255.0, m.color[1] / 255.0, m.color[2] / 255.0);
        s += head;
        const std::size_t n = m.VertexCount();
        for (std::size_t v = 0; v < n; ++v) {
            s += "VRTX " + std::to_string(v + 1);
            // Coordinates 1 and 2 change places: the part's north becomes Y and its height becomes
            // Z.
            const double xyz[3] = {m.Coord(3 * v), m.Coord(3 * v + 2), m.Coord(3 * v + 1)};
            for (double c : xyz) {
                s += ' ';
                AppendNumber(s, c, m.singlePrecision);
            }
            s += '\n';
            if (s.size() > (1u << 20))
                f.write(s), s.clear();
        }
        ForEachTriangle(m, [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
            s += "TRGL " + std::to_string(a + 1) + ' ' + std::to_string(b + 1) + ' ' + std::to_string(c + 1) + '\n';
            if (s.size() > (1u << 20))
                f.write(s), s.clear();
        });
        s += "END\n";
    }
    f.write(s);
    return f.ok();
}

} // namespace

MeshFileType MeshFileTypeOf(const std::string& path)
{
    const std::string ext = ExtensionOf(path);
    if (ext == "ply")
        return MeshFileType::Ply;
    if (ext == "obj")
        return MeshFileType::Obj;
    if (ext == "stl")
        return MeshFileType::Stl;
    if (ext == "ts")
        return MeshFileType::TSurf;
    return MeshFileType::None;
}

Result IsosurfaceMeshes(const CVoxDoc& doc, const ViewState& view, int onlyClass, std::vector<ExportMesh>& out)
{
    out.clear();
    // The loop index also picks the layer state, so it must stay below the number of layers a view
    // can hold.
    const int meshes = std::min(doc.MeshCount(), ViewState::kMaxLayers);
    const MeshGeometry geometry(doc);
    try {
        for (int i = 0; i < meshes; ++i) {
            const IsoMesh& mesh = doc.meshes[std::size_t(i)];
            // Asking for one class skips the visibility test, so a hidden class can still be
            // exported by name. Without a class, the hidden layers drop out.
            if (mesh.empty() || (onlyClass >= 0 ? mesh.classIndex != onlyClass
                                                : view.layerStates[std::size_t(i)] == LayerHidden))
                continue;
            ExportMesh m;
            m.name = "class_" + std::to_string(mesh.classIndex);
            m.color = doc.ClassRgb(mesh.classIndex);
            m.singlePrecision = true;
            m.xyzFloat.resize(3 * mesh.VertexCount());
            if (!geometry.Compute(mesh, m.xyzFloat.data(), nullptr))
                return Result::Fail(-3, kCreateFailed);
            // One bad vertex fails the whole call; the part is not skipped, since the export would
            // then silently lack a class.
            for (float v : m.xyzFloat)
                if (!std::isfinite(v))
                    return Result::Fail(-3, kCreateFailed);
            // The polygons are borrowed, not copied: the document's meshes must not be changed or
            // freed while out is in use.
            m.indexView = std::span<const std::uint32_t>(mesh.indices.data(), mesh.indices.size());
            m.sideView = std::span<const std::uint8_t>(mesh.sides.data(), mesh.sides.size());
            // The writers and Coord index without a check, so this is where an index past the
            // vertices is caught.
            for (std::uint32_t k : m.indexView)
                if (k >= mesh.VertexCount())
                    return Result::Fail(-3, kCreateFailed);
            out.push_back(std::move(m));
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        return Result::Fail(-4, kNoMemory);
    }
    if (out.empty())
        return Result::Fail(-2, kNoMesh);
    return Result::Ok();
}

ExportMesh ObjectMesh(const SceneObject& o, const std::string& name)
{
    ExportMesh m;
    m.name = name;
    m.color = {o.baseColor.r, o.baseColor.g, o.baseColor.b};
    // A triangulated surface holds x, y and height for each vertex in nodeValues, three numbers in
    // a row, and may carry one property value per vertex in overlayValues. Without a property
    // vertexRgb stays empty and the part's colour applies.
    if (o.type == kObjectTriSurface) {
        const std::size_t n = o.nodeValues.size() / 3;
        m.xyz.resize(3 * n);
        for (std::size_t v = 0; v < n; ++v)
            Orient(o.orientation, o.nodeValues[3 * v], o.nodeValues[3 * v + 1], o.nodeValues[3 * v + 2], &m.xyz[3 * v]);
        const bool property = o.overlayValues.size() == n;
        if (property) {
            m.vertexRgb.resize(3 * n);
            for (std::size_t v = 0; v < n; ++v) {
                // A vertex without the property keeps the geometry and takes the
                // object's own colour (the scale has no colour for it).
                const auto c = SceneObject::IsBlankValue(o.overlayValues[v]) ? m.color : ScaleRgb(o, o.overlayValues[v]);
                std::memcpy(&m.vertexRgb[3 * v], c.data(), 3);
            }
        }
        // An incomplete triple at the end is ignored, and a triangle naming a missing vertex is
        // dropped. The vertices all stay, so the indices need no renumbering.
        for (std::size_t t = 0; t + 2 < o.triangles.size(); t += 3) {
            if (o.triangles[t] >= n || o.triangles[t + 1] >= n || o.triangles[t + 2] >= n)
                continue;
            m.indices.insert(m.indices.end(), o.triangles.begin() + std::ptrdiff_t(t), o.triangles.begin() + std::ptrdiff_t(t) + 3);
            m.sides.push_back(3);
        }
        return m;
    }
    // The counts are tested before they are multiplied, so a negative one does not turn into a
    // huge size. Anything that fails here yields a part with a name and colour but no polygons.
    if (o.type != kObjectSurface || o.nCol < 2 || o.nRow < 2 ||
        o.nodeValues.size() < std::size_t(o.nCol) * std::size_t(o.nRow))
        return m;
    // One vertex per node with a value, one quadrilateral per cell whose four nodes have one.
    const std::size_t nodes = std::size_t(o.nCol) * std::size_t(o.nRow);
    const bool overlay = o.overlayValues.size() == nodes;
    // Maps a grid node to its vertex number; 0xffffffff marks a node that has none. Blank nodes
    // make the two numberings differ.
    std::vector<std::uint32_t> id(nodes, 0xffffffffu);
    for (std::size_t k = 0; k < nodes; ++k) {
        const double h = o.nodeValues[k];
        // With an overlay, a node blank in either array is left out, and so are the cells around
        // it. This differs from the triangulated surface above, which keeps such a vertex.
        if (SceneObject::IsBlankValue(h) || (overlay && SceneObject::IsBlankValue(o.overlayValues[k])))
            continue;
        // Taken before the insert, the count of vertices so far is the new vertex's index.
        id[k] = std::uint32_t(m.xyz.size() / 3);
        // Nodes run along a row first: with 5 columns, node 7 is column 2 of row 1.
        const int i = int(k % std::size_t(o.nCol)), j = int(k / std::size_t(o.nCol));
        double p[3];
        Orient(o.orientation, o.xMin + i * o.dx, o.yMin + j * o.dy, h, p);
        m.xyz.insert(m.xyz.end(), p, p + 3);
        const auto c = ScaleRgb(o, overlay ? o.overlayValues[k] : h);
        m.vertexRgb.insert(m.vertexRgb.end(), c.begin(), c.end());
    }
    for (int j = 0; j + 1 < o.nRow; ++j)
        for (int i = 0; i + 1 < o.nCol; ++i) {
            const std::size_t a = std::size_t(i) + std::size_t(o.nCol) * std::size_t(j);
            // The corners go round the cell, not row by row, or the outline would cross itself.
            // With 5 columns, the cell at i 1, j 2 has nodes 11, 12, 17, 16.
            const std::uint32_t q[4] = {id[a], id[a + 1], id[a + 1 + std::size_t(o.nCol)], id[a + std::size_t(o.nCol)]};
            if (q[0] == 0xffffffffu || q[1] == 0xffffffffu || q[2] == 0xffffffffu || q[3] == 0xffffffffu)
                continue;
            m.indices.insert(m.indices.end(), q, q + 4);
            m.sides.push_back(4);
        }
    return m;
}

// The type, polygon and coordinate checks come before the file is opened, so a refused export does
// not touch the disk. The result codes are -5 for the type, -2 for no polygons, -3 for bad
// coordinates, -1 for the file and -4 for memory.
Result WriteMeshFile(const std::string& path, const std::vector<ExportMesh>& meshes)
{
    const MeshFileType type = MeshFileTypeOf(path);
    if (type == MeshFileType::None)
        return Result::Fail(-5, "不支持的文件类型！");
    std::size_t polygons = 0;
    for (const ExportMesh& m : meshes)
        polygons += m.Sides().size();
    if (polygons == 0)
        return Result::Fail(-2, kNoMesh);
    for (const ExportMesh& m : meshes)
        for (std::size_t i = 0; i < 3 * m.VertexCount(); ++i)
            if (!std::isfinite(m.Coord(i)))
                return Result::Fail(-3, kCreateFailed);
    AtomicFile f(path);
    if (!f.ok())
        return Result::Fail(-1, kCreateFailed);
    bool written = false;
    try {
        switch (type) {
        case MeshFileType::Ply: written = WritePly(f, meshes) && f.commit(); break;
        case MeshFileType::Stl: written = WriteStl(f, meshes) && f.commit(); break;
        case MeshFileType::TSurf: written = WriteTSurf(f, meshes) && f.commit(); break;
        case MeshFileType::Obj: {
            const std::string mtlPath = PathWithExtension(path, ".mtl");
            AtomicFile mtl(mtlPath);
            // The OBJ is committed after its materials, so it appears under its name only once the
            // file it refers to is in place. The && chain stops at the first failure, leaving the
            // later commits undone.
            written = mtl.ok() && WriteObj(f, mtl, BaseName(mtlPath), meshes) && mtl.commit() && f.commit();
            break;
        }
        case MeshFileType::None: break;
        }
    } catch (const std::bad_alloc&) {
        // Reached with the mesh file uncommitted, so what was written so far does not take the
        // target's name.
        return Result::Fail(-4, kNoMemory);
    }
    return written ? Result::Ok() : Result::Fail(-1, kCreateFailed);
}

} // namespace vox

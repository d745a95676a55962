/*
 * Turns UTF-8 text into lit, extruded triangle meshes and draws them from client memory with
 * OpenGL. Text is decoded to code points, and each one is looked up in a process-wide cache. On a
 * miss the outline is read from the first face that has the character, flattened to polygons,
 * filled by the GLU tessellator and given a back face and side walls. Meshes are stored in em
 * units, so position, size, rotation and colour come in only at draw time. Fonts load on first
 * need under the cache's mutex; a second mutex guards the observer that hears of each draw.
 */
#include "render/text3d.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vox {

namespace {

// Depth of the glyphs in em; it grows with the text, so size 2 gives a depth of 0.02.
constexpr float kExtrusion = 0.01f;
// Largest distance between a curve and the segments that replace it, in em.
constexpr double kFlatness = 0.001;

// ---------------------------------------------------------------- UTF-8

// Decodes UTF-8; each byte that does not start a valid sequence is one
// character U+FFFD. Stops after max characters.
std::u32string decodeUtf8(const std::string& s, std::size_t max)
{
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n && out.size() < max) {
        unsigned char c = p[i];
        char32_t cp = 0;
        int len = 0;
        // Bytes 0x80..0xc1 and those above 0xf4 leave len at 0 and fail below: they are
        // continuation bytes, or could only start overlong forms or values past U+10FFFF.
        if (c < 0x80) { cp = c; len = 1; }
        else if (c >= 0xc2 && c <= 0xdf) { cp = c & 0x1f; len = 2; }
        else if (c >= 0xe0 && c <= 0xef) { cp = c & 0x0f; len = 3; }
        else if (c >= 0xf0 && c <= 0xf4) { cp = c & 0x07; len = 4; }
        // The length is checked before any continuation byte is read, so a sequence cut off by the
        // end of the string is rejected without reading past it.
        bool ok = len > 0 && i + len <= n;
        // Each continuation byte adds six bits: E4 BD A0 starts with 0x4, becomes 0x13d, then
        // 0x4f60.
        for (int k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xc0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        // Overlong three-byte forms and UTF-16 surrogates have the right bit pattern but are not
        // valid UTF-8; E0 80 80 would otherwise decode to 0.
        if (ok && len == 3 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff)))
            ok = false;
        if (ok && len == 4 && (cp < 0x10000 || cp > 0x10ffff))
            ok = false;
        if (!ok) {
            out.push_back(U'\xfffd');
            // Only one byte is skipped, so the following bytes get their own chance: E4 41 gives
            // U+FFFD and then 'A'.
            ++i;
        } else {
            out.push_back(cp);
            i += len;
        }
    }
    return out;
}

// ---------------------------------------------------------------- fonts

struct FontLocation {
    std::string file;
    // Which face to open when the file is a collection holding several.
    int index = 0;
};

// The file of an installed font family; fontconfig always proposes some
// font, so the match counts only if it carries the family asked for.
bool findFamily(const char* family, FontLocation& out)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // Both substitutions have to run before FcFontMatch, which expects a pattern completed by the
    // configuration and the defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    // The match is a pattern of its own, so the query can be released here for both outcomes.
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    bool found = false;
    FcChar8* name = nullptr;
    // A font can carry several family names, for example in different languages; the loop ends at
    // the first index without a name.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0) {
            found = true;
            break;
        }
    }
    FcChar8* file = nullptr;
    if (found && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        // The string belongs to match, so it is copied before match is destroyed below.
        out.file = reinterpret_cast<const char*>(file);
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
            out.index = index;
    } else {
        found = false;
    }
    FcPatternDestroy(match);
    return found;
}

// FT_Face is itself a pointer type, which is why the alias below strips the pointer before handing
// the type to unique_ptr.
struct FaceDeleter {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

// FT_Done_FreeType also frees the faces still open in the library, so every FacePtr has to be gone
// before this runs.
struct LibraryDeleter {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;

// ---------------------------------------------------------------- outlines

struct Vec2 {
    double x, y;
};

// Flattens a glyph outline into closed polygons (font units).
struct OutlineSink {
    // Each contour closes implicitly from its last point to its first.
    std::vector<std::vector<Vec2>> contours;
    // The current point, where the next segment or curve starts.
    Vec2 pen{0, 0};
    double tolerance = 1; // font units

    // Drops a point equal to the one before it, so that no zero-length edge arises inside a
    // contour. The pen moves in either case.
    void lineTo(Vec2 p)
    {
        if (contours.empty())
            contours.emplace_back();
        auto& c = contours.back();
        if (c.empty() || c.back().x != p.x || c.back().y != p.y)
            c.push_back(p);
        pen = p;
    }

    // The callbacks are static because FreeType takes plain function pointers; user carries the
    // sink. Returning 0 lets the decomposition go on, any other value would stop it.
    static int moveTo(const FT_Vector* to, void* user)
    {
        auto* s = static_cast<OutlineSink*>(user);
        s->contours.emplace_back();
        s->contours.back().push_back({double(to->x), double(to->y)});
        s->pen = {double(to->x), double(to->y)};
        return 0;
    }
    static int lineToCb(const FT_Vector* to, void* user)
    {
        static_cast<OutlineSink*>(user)->lineTo({double(to->x), double(to->y)});
        return 0;
    }
    // A quadratic piece deviates from a chord of parameter length 1/n by at
    // most |p0 - 2c + p1| / (4 n^2).
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
    {
        auto* s = static_cast<OutlineSink*>(user);
        const Vec2 p0 = s->pen, c{double(control->x), double(control->y)}, p1{double(to->x), double(to->y)};
        const double dx = p0.x - 2 * c.x + p1.x, dy = p0.y - 2 * c.y + p1.y;
        // With p0 (0, 0), c (50, 100), p1 (100, 0) and tolerance 1 the bound is 200 / 4 = 50,
        // whose root 7.07 rounds up to 8 segments.
        const int n = segments(std::hypot(dx, dy) / 4, s->tolerance);
        // Starts at 1 because p0 is already in the contour; at i = n the weights are exactly 0, 0
        // and 1, so the curve ends on p1. The start was copied from the pen because lineTo moves
        // it.
        for (int i = 1; i <= n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            s->lineTo({u * u * p0.x + 2 * u * t * c.x + t * t * p1.x, u * u * p0.y + 2 * u * t * c.y + t * t * p1.y});
        }
        return 0;
    }
    // A cubic piece: the second derivative is at most 6 max|p_i - 2p_i+1 + p_i+2|,
    // so the deviation is at most that times 1/(8 n^2).
    static int cubicTo(const FT_Vector* c1v, const FT_Vector* c2v, const FT_Vector* to, void* user)
    {
        auto* s = static_cast<OutlineSink*>(user);
        const Vec2 p0 = s->pen, c1{double(c1v->x), double(c1v->y)}, c2{double(c2v->x), double(c2v->y)},
                   p1{double(to->x), double(to->y)};
        const double a = std::hypot(p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y);
        const double b = std::hypot(c1.x - 2 * c2.x + p1.x, c1.y - 2 * c2.y + p1.y);
        // The factor 0.75 is 6/8 from the bound above; a largest second difference of 100 with
        // tolerance 1 gives the root of 75, so 9 segments.
        const int n = segments(0.75 * std::max(a, b), s->tolerance);
        for (int i = 1; i <= n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
            s->lineTo({w0 * p0.x + w1 * c1.x + w2 * c2.x + w3 * p1.x, w0 * p0.y + w1 * c1.y + w2 * c2.y + w3 * p1.y});
        }
        return 0;
    }
    // Solves bound / n^2 <= tolerance for the smallest n, kept within 1..64. A straight curve has
    // bound 0 and still needs one segment to reach its end; at the cap of 64 the deviation may
    // exceed the tolerance. The tolerance must be above 0.
    static int segments(double bound, double tolerance)
    {
        const double n = std::ceil(std::sqrt(bound / tolerance));
        return n < 1 ? 1 : n > 64 ? 64 : static_cast<int>(n);
    }
};

// ---------------------------------------------------------------- tessellation

// Collects the triangles of the GLU tessellator's output. With an edge-flag
// callback installed the tessellator emits separate triangles only.
struct TessSink {
    std::vector<Vec2> triangles;
    // A deque, because the tessellator keeps pointers to these vertices until the polygon ends and
    // push_back on a deque does not move existing elements.
    std::deque<std::array<GLdouble, 3>> created; // vertices made at intersections
    bool failed = false;

    static void GLAPIENTRY begin(GLenum, void*) {}
    static void GLAPIENTRY end(void*) {}
    static void GLAPIENTRY edgeFlag(GLboolean, void*) {}
    // vertexData is either an input vertex from fillContours or one made by combine; both are
    // three doubles, and z is 0 throughout the plane.
    static void GLAPIENTRY vertex(void* vertexData, void* user)
    {
        const auto* v = static_cast<const GLdouble*>(vertexData);
        static_cast<TessSink*>(user)->triangles.push_back({v[0], v[1]});
    }
    // Without this callback GLU reports an error wherever contours cross or touch. Only the
    // position matters here, so the neighbouring vertices and their weights are ignored.
    static void GLAPIENTRY combine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* user)
    {
        auto* s = static_cast<TessSink*>(user);
        s->created.push_back({coords[0], coords[1], coords[2]});
        *out = s->created.back().data();
    }
    static void GLAPIENTRY error(GLenum, void* user) { static_cast<TessSink*>(user)->failed = true; }
};

struct TessDeleter {
    void operator()(GLUtesselator* t) const { gluDeleteTess(t); }
};

// Triangles filling the contours by the nonzero rule, as TrueType and
// PostScript outlines require.
std::vector<Vec2> fillContours(const std::vector<std::vector<Vec2>>& contours)
{
    std::unique_ptr<GLUtesselator, TessDeleter> tess(gluNewTess());
    if (!tess)
        return {};
    TessSink sink;
    using Fn = _GLUfuncptr;
    // The _DATA forms pass the pointer given to gluTessBeginPolygon as the last argument, which is
    // how the static callbacks find their sink.
    gluTessCallback(tess.get(), GLU_TESS_BEGIN_DATA, reinterpret_cast<Fn>(&TessSink::begin));
    gluTessCallback(tess.get(), GLU_TESS_END_DATA, reinterpret_cast<Fn>(&TessSink::end));
    gluTessCallback(tess.get(), GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Fn>(&TessSink::edgeFlag));
    gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, reinterpret_cast<Fn>(&TessSink::vertex));
    gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, reinterpret_cast<Fn>(&TessSink::combine));
    gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, reinterpret_cast<Fn>(&TessSink::error));
    // GLU's default is the odd rule, which would leave holes where strokes of one glyph overlap.
    gluTessProperty(tess.get(), GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    // Fixes the projection to the xy plane, so GLU does not have to estimate a normal from the
    // vertices.
    gluTessNormal(tess.get(), 0, 0, 1);

    // Input vertices must stay in place until the polygon ends.
    std::size_t total = 0;
    for (const auto& c : contours)
        total += c.size();
    std::vector<std::array<GLdouble, 3>> input;
    // total also counts the contours skipped below, so it is an upper bound and push_back never
    // reallocates under the pointers given to GLU.
    input.reserve(total);
    gluTessBeginPolygon(tess.get(), &sink);
    for (const auto& c : contours) {
        // Fewer than three points enclose no area.
        if (c.size() < 3)
            continue;
        gluTessBeginContour(tess.get());
        for (const Vec2& p : c) {
            input.push_back({p.x, p.y, 0.0});
            gluTessVertex(tess.get(), input.back().data(), input.back().data());
        }
        gluTessEndContour(tess.get());
    }
    gluTessEndPolygon(tess.get());
    // After an error the triangles may be incomplete, so none are used; buildGlyph then still adds
    // the side walls.
    if (sink.failed)
        return {};
    sink.triangles.resize(sink.triangles.size() / 3 * 3);
    // A member of a local is not moved implicitly on return; without std::move the vector would be
    // copied.
    return std::move(sink.triangles);
}

// ---------------------------------------------------------------- glyphs

struct Glyph {
    float advance = 0;          // em
    std::vector<GLfloat> mesh;  // triangles, per vertex: normal x y z, position x y z
    // Six floats make a vertex; the count is 0 for glyphs without a shape, such as a space.
    GLsizei VertexCount() const { return static_cast<GLsizei>(mesh.size() / 6); }
};

// The order, normal before position, has to match the pointers and the stride set in DrawText3D.
void putVertex(std::vector<GLfloat>& mesh, const float n[3], double x, double y, double z)
{
    mesh.insert(mesh.end(), {n[0], n[1], n[2], float(x), float(y), float(z)});
}

// Builds the mesh of one glyph of a face. A failed load returns no advance and no mesh; a glyph
// without an outline, or one that fails to decompose, keeps its advance so that the pen still
// moves past it.
Glyph buildGlyph(FT_Face face, FT_UInt index)
{
    Glyph g;
    // Unscaled loading gives coordinates and metrics in font units, so no character size has to be
    // set on the face first.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return g;
    // The fallback keeps the division below and the flattening tolerance valid for a face that
    // reports no em size.
    const double em = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    const double s = 1.0 / em;
    g.advance = static_cast<float>(face->glyph->metrics.horiAdvance * s);
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return g;
    FT_Outline* outline = &face->glyph->outline;

    OutlineSink sink;
    sink.tolerance = kFlatness * em;
    // Zeroing the struct also clears shift and delta, so the callbacks receive the coordinates
    // unchanged.
    FT_Outline_Funcs funcs{};
    funcs.move_to = &OutlineSink::moveTo;
    funcs.line_to = &OutlineSink::lineToCb;
    funcs.conic_to = &OutlineSink::conicTo;
    funcs.cubic_to = &OutlineSink::cubicTo;
    if (FT_Outline_Decompose(outline, &funcs, &sink) != 0)
        return g;
    // FreeType closes a contour with a line back to its start. The repeated point is dropped,
    // since both the tessellator and the wall loop close the contour themselves.
    for (auto& c : sink.contours)
        if (c.size() > 1 && c.front().x == c.back().x && c.front().y == c.back().y)
            c.pop_back();

    // TrueType outlines run clockwise around filled areas, PostScript ones
    // counter-clockwise; the material lies to the right of each edge in the
    // first case, so the wall's outward normal points to its left.
    const bool filledOnRight = FT_Outline_Get_Orientation(outline) != FT_ORIENTATION_POSTSCRIPT;

    // Front face (z = 0, facing +Z) and back face (z = -depth, facing -Z),
    // each wound counter-clockwise as seen from its side.
    const float front[3] = {0, 0, 1}, back[3] = {0, 0, -1};
    const std::vector<Vec2> tris = fillContours(sink.contours);
    // Each triangle corner yields a front and a back vertex of six floats, hence 12; the walls
    // come on top of that.
    g.mesh.reserve(tris.size() * 12);
    for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
        Vec2 a = tris[i], b = tris[i + 1], c = tris[i + 2];
        // A negative cross product means clockwise: (0, 0), (0, 1), (1, 0) gives -1, so b and c
        // change places.
        if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < 0)
            std::swap(b, c);
        putVertex(g.mesh, front, a.x * s, a.y * s, 0);
        putVertex(g.mesh, front, b.x * s, b.y * s, 0);
        putVertex(g.mesh, front, c.x * s, c.y * s, 0);
        // The order a, c, b reverses the winding, so the back counts as front-facing when seen
        // from behind.
        putVertex(g.mesh, back, a.x * s, a.y * s, -kExtrusion);
        putVertex(g.mesh, back, c.x * s, c.y * s, -kExtrusion);
        putVertex(g.mesh, back, b.x * s, b.y * s, -kExtrusion);
    }
    // Side wall: one quad per contour edge, facing outward.
    for (const auto& contour : sink.contours) {
        if (contour.size() < 2)
            continue;
        for (std::size_t i = 0; i < contour.size(); ++i) {
            // The modulo joins the last point to the first, giving the closing edge.
            Vec2 p = contour[i], q = contour[(i + 1) % contour.size()];
            double ex = q.x - p.x, ey = q.y - p.y;
            const double len = std::hypot(ex, ey);
            if (len == 0)
                continue;
            if (!filledOnRight) { // walk the edge so that the outside is on its left
                std::swap(p, q);
                ex = -ex;
                ey = -ey;
            }
            // The edge direction turned a quarter to the left, at unit length: an edge going
            // straight up, (0, 1), gives (-1, 0). All six vertices share it, so curved walls are
            // shaded in flat facets.
            const float n[3] = {float(-ey / len), float(ex / len), 0};
            putVertex(g.mesh, n, p.x * s, p.y * s, 0);
            putVertex(g.mesh, n, q.x * s, q.y * s, 0);
            putVertex(g.mesh, n, q.x * s, q.y * s, -kExtrusion);
            putVertex(g.mesh, n, p.x * s, p.y * s, 0);
            putVertex(g.mesh, n, q.x * s, q.y * s, -kExtrusion);
            putVertex(g.mesh, n, p.x * s, p.y * s, -kExtrusion);
        }
    }
    return g;
}

// The fonts and the glyphs built so far, for the whole process.
class GlyphCache {
public:
    static GlyphCache& instance()
    {
        static GlyphCache cache;
        return cache;
    }

    // The glyph of a character (never null); built on first use.
    const Glyph* glyph(char32_t c)
    {
        // Held while the glyph is built too, so two threads cannot build the same one. loadFonts
        // relies on this lock and must not take it again.
        std::lock_guard lock(mutex_);
        loadFonts();
        // The returned pointer outlives the lock: an unordered_map keeps its elements in place
        // when it grows, and no glyph is ever erased.
        auto it = glyphs_.find(c);
        if (it != glyphs_.end())
            return &it->second;
        Glyph g;
        if (!faces_.empty()) {
            FT_Face face = faces_.front().get();
            FT_UInt index = FT_Get_Char_Index(face, c);
            // Index 0 means the face lacks the character, so the next faces are tried. If none has
            // it, index 0 of the first face is built, which is that font's missing-glyph shape.
            for (std::size_t f = 1; index == 0 && f < faces_.size(); ++f) {
                if (FT_UInt i = FT_Get_Char_Index(faces_[f].get(), c); i != 0) {
                    face = faces_[f].get();
                    index = i;
                }
            }
            g = buildGlyph(face, index);
        }
        // Without any face an empty glyph is stored, with no advance and nothing to draw.
        return &glyphs_.emplace(c, std::move(g)).first->second;
    }

    std::string fontFile()
    {
        std::lock_guard lock(mutex_);
        loadFonts();
        return primaryFile_;
    }

    void load()
    {
        std::lock_guard lock(mutex_);
        loadFonts();
    }

private:
    // The caller holds mutex_.
    void loadFonts()
    {
        if (loaded_)
            return;
        // Set before the work, so a failed search is not repeated for every character.
        loaded_ = true;
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0)
            return;
        library_.reset(lib);
        // Listed by preference. Both are opened where installed, so the second also supplies
        // characters the first lacks.
        for (const char* family : {"AR PL UMing CN", "WenQuanYi Micro Hei"}) {
            FontLocation loc;
            if (!findFamily(family, loc))
                continue;
            FT_Face face = nullptr;
            if (FT_New_Face(library_.get(), loc.file.c_str(), loc.index, &face) != 0)
                continue;
            // Names the first face that opened, which is the second family when the first is
            // missing or unreadable.
            if (faces_.empty())
                primaryFile_ = loc.file;
            faces_.emplace_back(face);
        }
    }

    std::mutex mutex_;
    bool loaded_ = false;
    // Faces are declared after the library so that they are released first.
    LibraryPtr library_;
    std::vector<FacePtr> faces_;
    std::string primaryFile_;
    std::unordered_map<char32_t, Glyph> glyphs_;
};

std::mutex observerMutex;
// Callers hold observerMutex while they use the reference.
std::function<void(const Text3DCall&)>& observer()
{
    static std::function<void(const Text3DCall&)> fn;
    return fn;
}

} // namespace

// Glyphs are looked up only when the width is wanted, so counting alone loads no font. Advances of
// 0.5 and 1 give a width of 1.5, which spans 0.3 when drawn at size 0.2.
int LayoutText3D(const std::string& utf8Text, float* width)
{
    const std::u32string chars = decodeUtf8(utf8Text, kMaxText3DGlyphs);
    if (width) {
        float w = 0;
        for (char32_t c : chars)
            w += GlyphCache::instance().glyph(c)->advance;
        *width = w;
    }
    return static_cast<int>(chars.size());
}

// Needs a current OpenGL context. The pen lives in the matrix: each glyph is drawn at the origin,
// then the origin moves on by its advance.
int DrawText3D(float x, float y, float z, const std::string& utf8Text, float size, float rotX, float rotY,
               float rotZ, float r, float g, float b)
{
    const std::u32string chars = decodeUtf8(utf8Text, kMaxText3DGlyphs);
    GlyphCache& cache = GlyphCache::instance();

    glPushMatrix();
    glColor3f(r, g, b);
    // OpenGL applies the last of these calls to the vertices first: rotX, rotY, rotZ, then the
    // scale and the translation.
    glTranslatef(x, y, z);
    glScalef(size, size, size);
    glRotatef(rotZ, 0, 0, 1);
    glRotatef(rotY, 0, 1, 0);
    glRotatef(rotX, 1, 0, 0);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // An enabled colour array would override the colour set above, and a leftover texture
    // coordinate pointer would be read for these vertices.
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (char32_t c : chars) {
        const Glyph* glyph = cache.glyph(c);
        if (glyph->VertexCount() > 0) {
            const GLfloat* mesh = glyph->mesh.data();
            // Both pointers are addresses in client memory, which holds only while no buffer is
            // bound to GL_ARRAY_BUFFER. Positions start three floats into each vertex, after the
            // normal.
            glNormalPointer(GL_FLOAT, 6 * sizeof(GLfloat), mesh);
            glVertexPointer(3, GL_FLOAT, 6 * sizeof(GLfloat), mesh + 3);
            glDrawArrays(GL_TRIANGLES, 0, glyph->VertexCount());
        }
        // Done for empty glyphs as well, so a space moves the pen. The step is in em along the
        // text's own, already rotated and scaled X axis.
        glTranslatef(glyph->advance, 0, 0);
    }
    glPopClientAttrib();
    glPopMatrix();

    const int count = static_cast<int>(chars.size());
    std::function<void(const Text3DCall&)> fn;
    {
        std::lock_guard lock(observerMutex);
        // Copied under the lock and called after its release, so an observer may itself call
        // SetText3DObserver without a deadlock.
        fn = observer();
    }
    if (fn)
        fn(Text3DCall{x, y, z, utf8Text, size, rotX, rotY, rotZ, r, g, b, count});
    return count;
}

// Loading ahead takes the font search out of the first draw; the glyph meshes are still built when
// first used.
void SelectTextFont(bool on)
{
    if (on)
        GlyphCache::instance().load();
}

std::string Text3DFontFile()
{
    return GlyphCache::instance().fontFile();
}

// A draw on another thread that has already copied the previous function may still call it after
// this returns.
void SetText3DObserver(std::function<void(const Text3DCall&)> fn)
{
    std::lock_guard lock(observerMutex);
    observer() = std::move(fn);
}

} // namespace vox

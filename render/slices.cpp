#include "render/slices.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

#include "core/volume/classify.h"
#include "render/kept_arrays.h"

namespace vox {

namespace {

// The colour of a class, as the scale holds it, lightened for the highlight.
void ClassColour(const CVoxDoc& doc, int cls, bool highlighted, float out[3])
{
    // A class outside the scale takes the first entry's colour.
    if (cls < 0 || cls >= doc.colorScale.count)
        cls = 0;
    const auto& c = doc.colorScale.colors[std::size_t(cls)];
    out[0] = c[0] / 255.0f;
    out[1] = c[1] / 255.0f;
    out[2] = c[2] / 255.0f;
    // Red and blue move halfway to white while green stays: (0.2, 0.4, 0.6) becomes (0.6, 0.4,
    // 0.8).
    if (highlighted) {
        out[0] = (out[0] + 1.0f) / 2.0f;
        out[2] = (out[2] + 1.0f) / 2.0f;
    }
}

int NodeClass(const CVoxDoc& doc, int x, int y, int z)
{
    // X runs fastest, then Y, then Z: with nx 10 and ny 5, node (2, 1, 3) is 2 + 10 * (1 + 5 * 3)
    // = 162. A node past the end of the class array counts as class 0.
    const std::size_t n = std::size_t(x) + std::size_t(doc.grid.nx) * (std::size_t(y) + std::size_t(doc.grid.ny) * std::size_t(z));
    return n < doc.classes.classOfNode.size() ? doc.classes.classOfNode[n] : 0;
}

// Whether a slice has cells to draw: it belongs to the document's grid
// (not a slice of another grid) and spans at least one cell each way.
bool Drawable(const CVoxDoc& doc, const VolumeSlice& s)
{
    if (s.nx != doc.grid.nx || s.ny != doc.grid.ny || s.nz != doc.grid.nz)
        return false;
    const int n = s.SampleCount(), m = s.SweepCount();
    return int(s.samples.size()) == n && n >= 2 && m >= 2;
}

// Walks the cells of a slice in drawing order (sweep layers outer, samples
// inner), handing each drawable cell's four corners — (i, k), (i + 1, k),
// (i + 1, k + 1), (i, k + 1) — with their positions and colours to emit.
template <class Emit>
void WalkCells(const CVoxDoc& doc, const VolumeSlice& s, Emit&& emit)
{
    if (!Drawable(doc, s))
        return;
    const int n = s.SampleCount(), m = s.SweepCount();
    const bool processed = s.processed && s.processedImage.size() >= std::size_t(n) * std::size_t(m);
    const ClassMapper mapper(doc.colorScale, s.valueMin, s.valueMax);
    struct Corner {
        float pos[3];
        float rgb[3];
        int k, i;
    };
    for (int k = 0; k + 1 < m; ++k) {
        for (int i = 0; i + 1 < n; ++i) {
            const VolumeSlice::Sample& a = s.samples[std::size_t(i)];
            const VolumeSlice::Sample& b = s.samples[std::size_t(i) + 1];
            if (a[0] < 0 || a[1] < 0 || b[0] < 0 || b[1] < 0)
                continue;
            Corner c[4];
            const int ci[4] = {i, i + 1, i + 1, i}, ck[4] = {k, k, k + 1, k + 1};
            float cell[3];
            if (processed)
                ClassColour(doc, mapper(s.processedImage[std::size_t(k) * std::size_t(n) + std::size_t(i)]),
                            s.highlighted, cell);
            for (int v = 0; v < 4; ++v) {
                int x, y, z;
                s.Node(ck[v], ci[v], x, y, z);
                c[v].pos[0] = float(x * s.sx - 1);
                c[v].pos[1] = float(y * s.sy - 1);
                c[v].pos[2] = float(z * s.sz - 1);
                c[v].k = ck[v], c[v].i = ci[v];
                if (processed)
                    std::copy(cell, cell + 3, c[v].rgb);
                else
                    ClassColour(doc, NodeClass(doc, x, y, z), s.highlighted, c[v].rgb);
            }
            emit(c, processed);
        }
    }
}

} // namespace

// Keeps nothing between calls and leaves the GL state to the caller.
void DrawSlice(const CVoxDoc& doc, const VolumeSlice& slice)
{
    WalkCells(doc, slice, [](const auto* c, bool) {
        glBegin(GL_QUADS);
        for (int v = 0; v < 4; ++v) {
            glColor3f(c[v].rgb[0], c[v].rgb[1], c[v].rgb[2]);
            glVertex3f(c[v].pos[0], c[v].pos[1], c[v].pos[2]);
        }
        glEnd();
    });
}

std::vector<std::array<int, 2>> SliceRenderer::Visible(const CVoxDoc& doc, const ViewState& view)
{
    std::vector<std::array<int, 2>> out;
    const SlicePlayback& p = doc.slices.playback;
    // During playback at most one slice shows, and none when slice mode is off or the position is
    // out of range. Otherwise all slices show. The bounds checks let callers index the lists
    // without their own.
    if (p.playing) {
        if (view.sliceMode && p.axis >= 0 && p.axis <= 2 && p.position >= 0 && p.position < doc.slices.count(p.axis))
            out.push_back({p.axis, p.position});
        return out;
    }
    for (int a = 0; a < 3; ++a)
        for (int s = 0; s < doc.slices.count(a); ++s)
            out.push_back({a, s});
    return out;
}

// Holds what the arrays are compared by. The slices' contents enter only through the version
// numbers, so an edit that changes neither these nor another key field leaves the old arrays in
// use. Anything new that Build depends on has to be added here.
SliceRenderer::Key SliceRenderer::MakeKey(const CVoxDoc& doc, const ViewState& view) const
{
    Key k;
    k.dataVersion = doc.dataVersion;
    k.sliceVersion = doc.slices.version;
    k.visible = Visible(doc, view);
    k.colorCount = doc.colorScale.count;
    k.colors.resize(std::size_t(k.colorCount) * 3);
    for (int e = 0; e < k.colorCount; ++e)
        for (int c = 0; c < 3; ++c)
            k.colors[std::size_t(e) * 3 + std::size_t(c)] = doc.colorScale.colors[std::size_t(e)][std::size_t(c)];
    k.values.assign(doc.colorScale.values.begin(), doc.colorScale.values.begin() + k.colorCount);
    return k;
}

// A quadrilateral as the two triangles it is rasterised as: (0, 1, 2) and (0, 2, 3).
constexpr int kQuadTriangles[6] = {0, 1, 2, 0, 2, 3};

namespace {

// The cells of one sheet laid out for merging: which can be drawn, which are
// flat (one colour at all four corners) and in what colour, and where the
// sample line runs straight.
struct SheetCells {
    int n = 0, m = 0; // samples, sweep layers
    bool processed = false;
    std::vector<std::uint8_t> drawable, flat; // per cell k * (n - 1) + i
    std::vector<std::array<float, 3>> rgb;    // per cell, when flat
    // straight[i]: samples i, i + 1 and i + 2 lie equally spaced on one line,
    // so that cells i and i + 1 lie in one plane as one grid.
    std::vector<std::uint8_t> straight;
};

} // namespace

void SliceRenderer::BuildCells(const CVoxDoc& doc, const std::vector<std::array<int, 2>>& visible)
{
    positions_.clear();
    colors_.clear();
    indices_.clear();
    for (const auto& [axis, position] : visible) {
        const VolumeSlice& s = doc.slices.lists[std::size_t(axis)][std::size_t(position)];
        if (!Drawable(doc, s))
            continue;
        const int n = s.SampleCount(), m = s.SweepCount();
        const bool processed = s.processed && s.processedImage.size() >= std::size_t(n) * std::size_t(m);
        const ClassMapper mapper(doc.colorScale, s.valueMin, s.valueMax);
        const int cw = n - 1, ch = m - 1;
        const auto cell = [&](int k, int i) { return std::size_t(k) * std::size_t(cw) + std::size_t(i); };

        // Node positions and colours, as the immediate path computes them.
        const auto nodePos = [&](int k, int i, float out[3]) {
            int x = 0, y = 0, z = 0;
            s.Node(k, i, x, y, z);
            out[0] = float(x * s.sx - 1);
            out[1] = float(y * s.sy - 1);
            out[2] = float(z * s.sz - 1);
        };
        std::vector<std::array<float, 3>> nodeRgb;
        if (!processed) {
            nodeRgb.resize(std::size_t(n) * std::size_t(m));
            for (int k = 0; k < m; ++k)
                for (int i = 0; i < n; ++i) {
                    int x = 0, y = 0, z = 0;
                    if (s.Node(k, i, x, y, z))
                        ClassColour(doc, NodeClass(doc, x, y, z), s.highlighted, nodeRgb[std::size_t(k) * n + i].data());
                }
        }
        SheetCells c;
        c.drawable.assign(std::size_t(cw) * ch, 0);
        c.flat.assign(std::size_t(cw) * ch, 0);
        c.rgb.resize(std::size_t(cw) * ch);
        for (int k = 0; k < ch; ++k)
            for (int i = 0; i < cw; ++i) {
                const VolumeSlice::Sample& a = s.samples[std::size_t(i)];
                const VolumeSlice::Sample& b = s.samples[std::size_t(i) + 1];
                if (a[0] < 0 || a[1] < 0 || b[0] < 0 || b[1] < 0)
                    continue;
                const std::size_t at = cell(k, i);
                c.drawable[at] = 1;
                if (processed) {
                    ClassColour(doc, mapper(s.processedImage[std::size_t(k) * std::size_t(n) + std::size_t(i)]),
                                s.highlighted, c.rgb[at].data());
                    c.flat[at] = 1;
                } else {
                    const auto& c0 = nodeRgb[std::size_t(k) * n + i];
                    c.rgb[at] = c0;
                    c.flat[at] = nodeRgb[std::size_t(k) * n + i + 1] == c0 && nodeRgb[std::size_t(k + 1) * n + i] == c0 &&
                                 nodeRgb[std::size_t(k + 1) * n + i + 1] == c0;
                }
            }
        c.straight.assign(std::size_t(n), 0);
        for (int i = 0; i + 2 < n; ++i) {
            const auto& p0 = s.samples[std::size_t(i)];
            const auto& p1 = s.samples[std::size_t(i) + 1];
            const auto& p2 = s.samples[std::size_t(i) + 2];
            c.straight[std::size_t(i)] = p1[0] - p0[0] == p2[0] - p1[0] && p1[1] - p0[1] == p2[1] - p1[1];
        }

        // Vertices: one per node of an unprocessed sheet, shared by its cells;
        // a processed sheet's cells and regions have their own, in their colour.
        std::vector<std::uint32_t> shared;
        if (!processed)
            shared.assign(std::size_t(n) * std::size_t(m), UINT32_MAX);
        const auto vertex = [&](int k, int i, const float* rgb) {
            std::uint32_t* slot = processed ? nullptr : &shared[std::size_t(k) * std::size_t(n) + std::size_t(i)];
            if (slot && *slot != UINT32_MAX)
                return *slot;
            float p[3];
            nodePos(k, i, p);
            const auto index = std::uint32_t(positions_.size() / 3);
            positions_.insert(positions_.end(), p, p + 3);
            const float* colour = processed ? rgb : nodeRgb[std::size_t(k) * n + i].data();
            colors_.insert(colors_.end(), colour, colour + 3);
            if (slot)
                *slot = index;
            return index;
        };

        // Cells in drawing order; a flat cell opens the largest rectangle of
        // flat cells of its colour to its right and below that lies in one
        // plane. A rectangle of at least 3 x 3 cells goes out as a fan of
        // triangles from a node inside it to every node on its border, in
        // the turning sense of the cells: its border is made of exactly the
        // edges the cells along it have, so it covers exactly the pixels the
        // cells cover, in their colour.
        std::vector<std::uint8_t> used(std::size_t(cw) * ch, 0);
        for (int k = 0; k < ch; ++k)
            for (int i = 0; i < cw; ++i) {
                const std::size_t at = cell(k, i);
                if (used[at] || !c.drawable[at])
                    continue;
                int i1 = i + 1, k1 = k + 1;
                if (c.flat[at]) {
                    const auto same = [&](int kk, int ii) {
                        const std::size_t b = cell(kk, ii);
                        return !used[b] && c.drawable[b] && c.flat[b] && c.rgb[b] == c.rgb[at];
                    };
                    while (i1 < cw && c.straight[std::size_t(i1) - 1] && same(k, i1))
                        ++i1;
                    for (; k1 < ch; ++k1) {
                        bool row = true;
                        for (int ii = i; ii < i1 && row; ++ii)
                            row = same(k1, ii);
                        if (!row)
                            break;
                    }
                }
                const float* rgb = c.rgb[at].data();
                if (i1 - i >= 3 && k1 - k >= 3) {
                    const std::uint32_t centre = vertex((k + k1) / 2, (i + i1) / 2, rgb);
                    std::vector<std::uint32_t> border;
                    for (int ii = i; ii < i1; ++ii)
                        border.push_back(vertex(k, ii, rgb));
                    for (int kk = k; kk < k1; ++kk)
                        border.push_back(vertex(kk, i1, rgb));
                    for (int ii = i1; ii > i; --ii)
                        border.push_back(vertex(k1, ii, rgb));
                    for (int kk = k1; kk > k; --kk)
                        border.push_back(vertex(kk, i, rgb));
                    for (std::size_t b = 0; b < border.size(); ++b)
                        indices_.insert(indices_.end(), {centre, border[b], border[(b + 1) % border.size()]});
                    for (int kk = k; kk < k1; ++kk)
                        for (int ii = i; ii < i1; ++ii)
                            used[cell(kk, ii)] = 1;
                    continue;
                }
                used[at] = 1;
                const std::uint32_t corner[4] = {vertex(k, i, rgb), vertex(k, i + 1, rgb), vertex(k + 1, i + 1, rgb),
                                                 vertex(k + 1, i, rgb)};
                for (int t : kQuadTriangles)
                    indices_.push_back(corner[t]);
            }
    }
}

namespace {

// Colours a sheet's pixels as its cells are coloured, from a table of the
// sheet's colours indexed by (sample, sweep layer): between the node colours
// of the cell's triangle (0, 1, 2) or (0, 2, 3) in proportion to where the
// pixel lies, as colours are interpolated across a triangle; a processed
// sheet in its cell's colour. The texture coordinate is the position in
// nodes, interpolated as the rasteriser interpolates colours.
const char* const kSheetShader = R"(#version 130
uniform sampler2D colours;
uniform bool cellColours;
void main()
{
    vec2 p = gl_TexCoord[0].xy;
    ivec2 size = textureSize(colours, 0);
    ivec2 c = clamp(ivec2(floor(p)), ivec2(0), size - 2);
    vec2 f = clamp(p - vec2(c), 0.0, 1.0);
    vec3 c0 = texelFetch(colours, c, 0).rgb;
    if (cellColours) {
        gl_FragColor = vec4(c0, 1.0);
        return;
    }
    vec3 c1 = texelFetch(colours, c + ivec2(1, 0), 0).rgb;
    vec3 c2 = texelFetch(colours, c + ivec2(1, 1), 0).rgb;
    vec3 c3 = texelFetch(colours, c + ivec2(0, 1), 0).rgb;
    vec3 rgb = f.x >= f.y ? c0 + f.x * (c1 - c0) + f.y * (c2 - c1) : c0 + f.x * (c2 - c3) + f.y * (c3 - c0);
    gl_FragColor = vec4(rgb, 1.0);
}
)";

} // namespace

bool SliceRenderer::SheetProgram()
{
    const void* context = CurrentGlContext();
    if (programContext_ == context && context)
        return program_ != 0;
    ForgetGl();
    programContext_ = context;
    if (!context)
        return false;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    int major = 0, minor = 0;
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) < 2 || major * 100 + minor < 130)
        return false;
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &kSheetShader, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    GLuint program = 0;
    if (ok) {
        program = glCreateProgram();
        glAttachShader(program, shader);
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    glDeleteShader(shader);
    program_ = program;
    if (program_) {
        colourSampler_ = glGetUniformLocation(program_, "colours");
        cellColours_ = glGetUniformLocation(program_, "cellColours");
    }
    return program_ != 0;
}

void SliceRenderer::ForgetGl()
{
    // Names of a context that is no longer current are dropped, not deleted.
    if (programContext_ && CurrentGlContext() == programContext_) {
        for (const Sheet& sh : sheets_)
            if (sh.texture)
                glDeleteTextures(1, &sh.texture);
        if (program_)
            glDeleteProgram(program_);
    }
    for (Sheet& sh : sheets_)
        sh.texture = 0;
    program_ = 0;
    programContext_ = nullptr;
    built_ = false;
}

void SliceRenderer::BuildSheets(const CVoxDoc& doc, const std::vector<std::array<int, 2>>& visible)
{
    for (const Sheet& sh : sheets_)
        if (sh.texture)
            glDeleteTextures(1, &sh.texture);
    sheets_.clear();
    sheetPos_.clear();
    sheetTex_.clear();
    sheetIdx_.clear();
    for (const auto& [axis, position] : visible) {
        const VolumeSlice& s = doc.slices.lists[std::size_t(axis)][std::size_t(position)];
        if (!Drawable(doc, s))
            continue;
        const int n = s.SampleCount(), m = s.SweepCount();
        const bool processed = s.processed && s.processedImage.size() >= std::size_t(n) * std::size_t(m);
        const ClassMapper mapper(doc.colorScale, s.valueMin, s.valueMax);
        // A finer plane (a store's level 0) spans the same sheet with more texels.
        const bool fine = s.FineShown();
        const int tn = fine ? s.fineCols : n, tm = fine ? s.fineRows : m;
        const double si = double(tn - 1) / double(n - 1), sk = double(tm - 1) / double(m - 1);

        // The colour table: node colours, or a processed sheet's cell colours
        // at their first node, or the fine plane's colours by value.
        std::vector<float> table(std::size_t(tn) * std::size_t(tm) * 3, 0.0f);
        if (fine)
            for (std::size_t v = 0; v < s.fineImage.size(); ++v)
                ClassColour(doc, mapper(s.fineImage[v]), s.highlighted, &table[v * 3]);
        for (int k = 0; k < m && !fine; ++k)
            for (int i = 0; i < n; ++i) {
                float* out = &table[(std::size_t(k) * std::size_t(n) + std::size_t(i)) * 3];
                int x = 0, y = 0, z = 0;
                if (processed)
                    ClassColour(doc, mapper(s.processedImage[std::size_t(k) * std::size_t(n) + std::size_t(i)]), s.highlighted, out);
                else if (s.Node(k, i, x, y, z))
                    ClassColour(doc, NodeClass(doc, x, y, z), s.highlighted, out);
            }
        Sheet sh;
        sh.cellColours = processed;
        sh.first = GLsizei(sheetIdx_.size());
        glGenTextures(1, &sh.texture);
        glBindTexture(GL_TEXTURE_2D, sh.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB32F, tn, tm, 0, GL_RGB, GL_FLOAT, table.data());
        glBindTexture(GL_TEXTURE_2D, 0);

        const auto vertex = [&](double k, double i, const float* p) {
            const auto index = std::uint32_t(sheetPos_.size() / 3);
            sheetPos_.insert(sheetPos_.end(), p, p + 3);
            sheetTex_.insert(sheetTex_.end(), {float(i * si), float(k * sk)});
            return index;
        };
        const auto node = [&](int k, int i) {
            int x = 0, y = 0, z = 0;
            s.Node(k, i, x, y, z);
            const float p[3] = {float(x * s.sx - 1), float(y * s.sy - 1), float(z * s.sz - 1)};
            return vertex(k, i, p);
        };
        const auto valid = [&](int i) { return s.samples[std::size_t(i)][0] >= 0 && s.samples[std::size_t(i)][1] >= 0; };
        const auto straight = [&](int i) { // samples i - 1, i, i + 1 equally spaced on one line
            const auto& a = s.samples[std::size_t(i) - 1];
            const auto& b = s.samples[std::size_t(i)];
            const auto& c = s.samples[std::size_t(i) + 1];
            return b[0] - a[0] == c[0] - b[0] && b[1] - a[1] == c[1] - b[1];
        };
        const int ch = m - 1;
        // Runs of drawable cells along the samples, cut into pieces that lie
        // in one plane. Each piece is a fan of triangles from a point inside
        // it to its border, turning as the cells turn. Along the run's outer
        // border (first and last sweep layer, the run's two ends) the border
        // has every node, so that its edges are exactly those of the cells
        // there and it covers exactly the pixels the cells cover; between
        // two pieces of a run one edge joins them.
        for (int i = 0; i + 1 < n;) {
            if (!valid(i) || !valid(i + 1)) {
                ++i;
                continue;
            }
            int end = i + 1; // last sample of the run
            while (end + 1 < n && valid(end + 1))
                ++end;
            for (int i0 = i; i0 < end;) {
                int i1 = i0 + 1;
                while (i1 < end && straight(i1))
                    ++i1;
                std::vector<std::uint32_t> border;
                for (int ii = i0; ii < i1; ++ii)
                    border.push_back(node(0, ii));
                if (i1 == end)
                    for (int kk = 0; kk < ch; ++kk)
                        border.push_back(node(kk, i1));
                else
                    border.push_back(node(0, i1));
                for (int ii = i1; ii > i0; --ii)
                    border.push_back(node(ch, ii));
                if (i0 == i)
                    for (int kk = ch; kk > 0; --kk)
                        border.push_back(node(kk, i0));
                else
                    border.push_back(node(ch, i0));
                std::uint32_t centre;
                if (i1 - i0 >= 2 && ch >= 2) {
                    centre = node(ch / 2, (i0 + i1) / 2);
                } else {
                    // No node inside: the middle of the piece's corners.
                    float c[3] = {0, 0, 0};
                    for (const auto& [kk, ii] : {std::array<int, 2>{0, i0}, {0, i1}, {ch, i1}, {ch, i0}}) {
                        int x = 0, y = 0, z = 0;
                        s.Node(kk, ii, x, y, z);
                        c[0] += float(x * s.sx - 1) / 4, c[1] += float(y * s.sy - 1) / 4, c[2] += float(z * s.sz - 1) / 4;
                    }
                    centre = vertex(ch / 2.0, (i0 + i1) / 2.0, c);
                }
                // Drop repeats (the fan needs distinct neighbours along the border).
                for (std::size_t b = 0; b < border.size(); ++b)
                    sheetIdx_.insert(sheetIdx_.end(), {centre, border[b], border[(b + 1) % border.size()]});
                i0 = i1;
            }
            i = end;
        }
        sh.count = GLsizei(sheetIdx_.size()) - sh.first;
        sheets_.push_back(sh);
    }
}

void SliceRenderer::Draw(const CVoxDoc& doc, const ViewState& view)
{
    glPushMatrix();
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    if (immediate_) {
        for (const auto& [axis, position] : Visible(doc, view))
            DrawSlice(doc, doc.slices.lists[std::size_t(axis)][std::size_t(position)]);
    } else {
        const bool sheets = tables_ && SheetProgram();
        Key key = MakeKey(doc, view);
        if (!built_ || !(key == key_) || sheets != builtSheets_) {
            if (sheets)
                BuildSheets(doc, key.visible);
            else
                BuildCells(doc, key.visible);
            key_ = std::move(key);
            built_ = true;
            builtSheets_ = sheets;
        }
        if (sheets && !sheetIdx_.empty()) {
            glMatrixMode(GL_TEXTURE);
            glPushMatrix();
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            glUseProgram(program_);
            glUniform1i(colourSampler_, 0);
            glActiveTexture(GL_TEXTURE0);
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, sheetPos_.data());
            glTexCoordPointer(2, GL_FLOAT, 0, sheetTex_.data());
            for (const Sheet& sh : sheets_) {
                if (sh.count == 0)
                    continue;
                glBindTexture(GL_TEXTURE_2D, sh.texture);
                glUniform1i(cellColours_, sh.cellColours ? 1 : 0);
                glDrawElements(GL_TRIANGLES, sh.count, GL_UNSIGNED_INT, sheetIdx_.data() + sh.first);
            }
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glUseProgram(0);
            glMatrixMode(GL_TEXTURE);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
        } else if (!sheets && !indices_.empty()) {
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, positions_.data());
            glColorPointer(3, GL_FLOAT, 0, colors_.data());
            glDrawElements(GL_TRIANGLES, GLsizei(indices_.size()), GL_UNSIGNED_INT, indices_.data());
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
        }
    }
    glPopAttrib();
    glPopMatrix();
}

} // namespace vox

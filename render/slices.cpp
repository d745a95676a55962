/*
 * Draws the volume's slices as sheets of coloured cells. WalkCells turns a slice into cell corners
 * with positions and colours and hands them to a callback: DrawSlice sends them straight to GL,
 * while SliceRenderer::Build collects them into vertex and index arrays. SliceRenderer::Draw
 * reuses those arrays from frame to frame and rebuilds them only when the key from MakeKey
 * differs. Both paths take their slices from Visible.
 */
#include "render/slices.h"

#include <GL/gl.h>

#include "core/volume/classify.h"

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

// Walks the cells of a slice in drawing order (sweep layers outer, samples
// inner), handing each drawable cell's four corners — (i, k), (i + 1, k),
// (i + 1, k + 1), (i, k + 1) — with their positions and colours to emit.
template <class Emit>
void WalkCells(const CVoxDoc& doc, const VolumeSlice& s, Emit&& emit)
{
    if (s.nx != doc.grid.nx || s.ny != doc.grid.ny || s.nz != doc.grid.nz)
        return; // a slice of another grid
    const int n = s.SampleCount(), m = s.SweepCount();
    if (int(s.samples.size()) != n)
        return;
    // A slice marked processed whose image is too short for n * m values falls back to the colours
    // of its nodes.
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
            // A negative coordinate at either end drops the cell in every layer, leaving a gap in
            // the sheet.
            if (a[0] < 0 || a[1] < 0 || b[0] < 0 || b[1] < 0)
                continue;
            Corner c[4];
            const int ci[4] = {i, i + 1, i + 1, i}, ck[4] = {k, k, k + 1, k + 1};
            float cell[3];
            // A processed cell has one flat colour, from the image value at its first corner (k,
            // i). Unprocessed cells take a colour per node, which GL can blend across the cell.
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

void SliceRenderer::Build(const CVoxDoc& doc, const std::vector<std::array<int, 2>>& visible)
{
    positions_.clear();
    colors_.clear();
    indices_.clear();
    for (const auto& [axis, position] : visible) {
        const VolumeSlice& s = doc.slices.lists[std::size_t(axis)][std::size_t(position)];
        const int n = s.SampleCount();
        // Corners of unprocessed cells are shared between neighbours: one
        // vertex per node of the sheet, made when first used.
        std::vector<std::uint32_t> shared;
        // UINT32_MAX marks a node that has no vertex yet. For processed slices the table stays
        // empty.
        if (!s.processed)
            shared.assign(std::size_t(n) * std::size_t(s.SweepCount()), UINT32_MAX);
        WalkCells(doc, s, [&](const auto* c, bool processed) {
            std::uint32_t corner[4];
            for (int v = 0; v < 4; ++v) {
                // Sharing works only where the colour depends on the node alone. A sheet of 3 by 3
                // nodes then needs 9 vertices for its 4 cells; processed cells need 16, as
                // neighbours may differ in colour at the same node.
                std::uint32_t* slot = processed || shared.empty() ? nullptr : &shared[std::size_t(c[v].k) * std::size_t(n) + std::size_t(c[v].i)];
                if (slot && *slot != UINT32_MAX) {
                    corner[v] = *slot;
                    continue;
                }
                // Taken before the insertion, when the count of vertices so far equals the new
                // one's index.
                const auto index = std::uint32_t(positions_.size() / 3);
                positions_.insert(positions_.end(), c[v].pos, c[v].pos + 3);
                colors_.insert(colors_.end(), c[v].rgb, c[v].rgb + 3);
                corner[v] = index;
                if (slot)
                    *slot = index;
            }
            for (int t : kQuadTriangles)
                indices_.push_back(corner[t]);
        });
    }
}

void SliceRenderer::Draw(const CVoxDoc& doc, const ViewState& view)
{
    glPushMatrix();
    // The current colour is saved as well, because drawing with a colour array leaves it
    // undefined.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    if (immediate_) {
        for (const auto& [axis, position] : Visible(doc, view))
            DrawSlice(doc, doc.slices.lists[std::size_t(axis)][std::size_t(position)]);
    } else {
        Key key = MakeKey(doc, view);
        if (!built_ || !(key == key_)) {
            Build(doc, key.visible);
            // The key is moved only after Build, which still reads its visible list.
            key_ = std::move(key);
            built_ = true;
        }
        if (!indices_.empty()) {
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
            // These are client memory addresses. With a buffer object bound, GL would read them as
            // offsets, so none may be bound here.
            glVertexPointer(3, GL_FLOAT, 0, positions_.data());
            glColorPointer(3, GL_FLOAT, 0, colors_.data());
            glDrawElements(GL_TRIANGLES, GLsizei(indices_.size()), GL_UNSIGNED_INT, indices_.data());
            // glPopAttrib does not restore client array states, so they are switched off by hand.
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
        }
    }
    glPopAttrib();
    glPopMatrix();
}

} // namespace vox

#pragma once
// The document's slices in the picture: each slice a sheet of quadrilaterals
// following its (possibly tilted) sample line, each corner in the colour of
// its node's class (a processed slice: each cell in the colour of its
// processed value), a highlighted slice lightened in red and blue. While a
// playback runs in slice mode only the slice being played is drawn.
//
// The sheets are kept in arrays (one vertex per node of an unprocessed sheet,
// shared by its cells; each cell as the two triangles a quadrilateral is
// rasterised as) and replayed while the slices, the classes and the colours
// stay the same; the plain definition (one quadrilateral per cell in
// immediate mode) stays available as the reference.
#include <array>
#include <cstdint>
#include <vector>

#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"

namespace vox {

class SliceRenderer {
public:
    // Draws inside its own matrix push/pop, blending off, depth test on,
    // without lighting: the sheets show the classes' own colours.
    void Draw(const CVoxDoc& doc, const ViewState& view);
    void SetImmediate(bool on) { immediate_ = on; }
    // Off: every cell goes out as its own two triangles in its corners'
    // colours (as where the context cannot run the sheets' program), which
    // gives the immediate picture to the byte.
    void SetColourTables(bool on) { tables_ = on; }
    // The context is gone: its program and textures with it.
    void Invalidate() { ForgetGl(); key_ = Key{}; built_ = false; }

    // The slices a frame draws, in order (axis, position).
    static std::vector<std::array<int, 2>> Visible(const CVoxDoc& doc, const ViewState& view);

private:
    struct Key {
        std::uint64_t dataVersion = 0, sliceVersion = 0;
        std::vector<std::array<int, 2>> visible;
        int colorCount = 0;
        std::vector<std::uint8_t> colors;
        std::vector<float> values;
        bool operator==(const Key&) const = default;
    };
    Key MakeKey(const CVoxDoc& doc, const ViewState& view) const;
    // Every cell as two triangles, in its corners' colours.
    void BuildCells(const CVoxDoc& doc, const std::vector<std::array<int, 2>>& visible);
    // Each sheet as a few triangles coloured from a table of its colours.
    void BuildSheets(const CVoxDoc& doc, const std::vector<std::array<int, 2>>& visible);
    // The program that colours sheets from their tables, made in the current
    // context; false where the context cannot run it.
    bool SheetProgram();
    void ForgetGl();

    bool immediate_ = false, tables_ = true;
    bool built_ = false, builtSheets_ = false;
    Key key_;
    std::vector<float> positions_, colors_;
    std::vector<std::uint32_t> indices_;

    struct Sheet {
        unsigned texture = 0;
        bool cellColours = false;
        int first = 0, count = 0; // in sheetIdx_
    };
    std::vector<Sheet> sheets_;
    std::vector<float> sheetPos_, sheetTex_;
    std::vector<std::uint32_t> sheetIdx_;
    unsigned program_ = 0;
    int colourSampler_ = -1, cellColours_ = -1;
    const void* programContext_ = nullptr;
};

// Issues one slice as one quadrilateral per cell in immediate mode.
void DrawSlice(const CVoxDoc& doc, const VolumeSlice& slice);

} // namespace vox

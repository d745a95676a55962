#pragma once
// Direct volume rendering ("体绘制"): rays from the eye through every pixel,
// sampled trilinearly in the volume's values, each sample coloured by the
// colour class its value falls in and as opaque as that class's layer state
// makes it (hidden 0, shown 1, transparent the document's transparency),
// times the global opacity, composited front to back until the ray is
// nearly opaque. Nodes without a value and nodes removed by the cutting box
// are transparent. A ray stops where the depth buffer holds what was drawn
// before it (frame box, slices, objects), so that the volume and the rest of
// the scene meet in depth order.
//
// The ray caster is a plain function on arrays (testable without a context);
// `VolumeRayCaster` is its place in a frame: it reads the current matrices,
// viewport and depth buffer and blends the picture over the frame.
#include <array>
#include <cstdint>
#include <vector>

#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"

namespace vox {

// How a value turns into colour and opacity: the colour scale's class
// boundaries (ascending), each class's colour (0..1) and opacity per node
// spacing (0..1, already times the global opacity).
struct TransferFunction {
    std::vector<float> bounds;               // the colour scale's values: class c is [bounds[c], bounds[c+1])
    std::vector<std::array<float, 4>> rgba;  // per class: r, g, b, opacity per node spacing
    double valueMin = 0, valueMax = 0;       // below valueMin: class 0; above valueMax: nothing
    // The class of a value as classification gives it, -1 for none.
    int ClassOf(float v) const;
};

// The transfer function of a document shown with these layer states.
TransferFunction MakeTransferFunction(const CVoxDoc& doc, const ViewState& view);

// The volume as the rays read it: bricks of kBrick^3 cells, each stored
// with the nodes of its cells (kSide^3 values, the last layer shared with
// the next brick), so that a sample's eight corners lie in one brick; and the
// range of each brick's values, transparent nodes (NaN) left out (min > max
// when it holds none), so that rays leap over bricks no visible class reaches.
struct BrickedVolume {
    static constexpr int kBrick = 8, kSide = kBrick + 1, kBrickValues = kSide * kSide * kSide;
    int nx = 0, ny = 0, nz = 0;
    int bx = 0, by = 0, bz = 0;   // bricks per axis
    std::vector<float> values;    // brick after brick, x fastest, then within each brick x fastest
    std::vector<float> min, max;  // per brick
    std::vector<std::uint8_t> holdsTransparent; // per brick: some node of it is NaN
    // From one float per node, node (i, j, k) at i + nx * (j + ny * k). A node
    // is transparent when its value is blank (NaN included) or, given one
    // class per node, when its class is below 0 (never drawn, cut away).
    static BrickedVolume Of(const float* values, int nx, int ny, int nz, const NodeClasses* classes = nullptr);
};

struct RayCastInput {
    // The values, NaN for a node that must stay transparent (no value,
    // removed by the cutting box).
    const BrickedVolume* volume = nullptr;
    TransferFunction transfer;
    // Object coordinates (the volume fills [-1, 1]^3, node i of x at
    // -1 + 2i/(nx-1)) of clip coordinates: the inverse of projection x model-view.
    std::array<double, 16> clipToObject{};
    int width = 0, height = 0; // the picture in pixels
    // The part of the picture to cast: its lower left pixel and size (a size
    // of 0: the whole picture). Output and depth cover this part alone.
    int left = 0, bottom = 0, partWidth = 0, partHeight = 0;
    // The depth buffer of the part (window depth 0..1, bottom row first), or nullptr: rays run to the far plane.
    const float* depth = nullptr;
    // 1: one ray per pixel and one sample per node spacing; 2: one ray per 2 x 2
    // pixels and a sample every two spacings (while the picture turns), ...
    int stride = 1;
    // Leap over bricks that cannot show anything (the picture is the same either way).
    bool leap = true;
};

// Casts the rays; out receives partWidth/stride x partHeight/stride (rounded
// up) premultiplied RGBA (0..1), bottom row first. Runs on the threads
// ParallelFor allows; the result does not depend on their number.
void CastRays(const RayCastInput& in, std::vector<float>& out);

class VolumeRayCaster {
public:
    // Draws the volume of the current frame (after everything it must meet in
    // depth order), with the model-view and projection matrices of the scene.
    void Draw(const CVoxDoc& doc, const ViewState& view);
    void Invalidate()
    {
        key_ = {};
        bricks_ = {};
    }

private:
    struct Key {
        std::uint64_t dataVersion = 0;
        const void* values = nullptr;
        const void* classes = nullptr;
        std::size_t nodes = 0;
        bool operator==(const Key&) const = default;
    };
    Key key_;
    BrickedVolume bricks_;
    std::vector<float> depth_, picture_;
    std::vector<std::uint8_t> bytes_;
};

} // namespace vox

#pragma once
// One frame of the picture: OpenGL state, light, material, clear and
// projection (SetupFrame), then the camera and the drawing steps in their
// fixed order (DrawScene). Draws into whatever context is current.
#include <array>
#include <cstdint>
#include <functional>

#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"

namespace vox {

// The grid's counts, extents and value range as the frame saw them when it
// started, and the mapping of world coordinates to normalised picture
// coordinates, in which the grid's bounding box is the cube -1..1.
struct FrameGrid : GridHeader {

    // The box of what the view shows: the grid, or the scattered points.
    static FrameGrid Of(const CVoxDoc& doc, const ViewState& view);
    // 2*(p - min)/(max - min) - 1 per axis; 0 on an axis without extent.
    double NormX(double x) const { return norm(x, xMin, xMax); }
    double NormY(double y) const { return norm(y, yMin, yMax); }
    double NormZ(double z) const { return norm(z, zMin, zMax); }
    std::array<double, 3> Normalise(double x, double y, double z) const { return {NormX(x), NormY(y), NormZ(z)}; }

private:
    static double norm(double p, double lo, double hi) { return hi != lo ? 2.0 * (p - lo) / (hi - lo) - 1.0 : 0.0; }
};

// The drawing steps of a frame. Each may be empty. The pointer is drawn
// before the camera is applied and sets up and removes its own camera; the
// others are called in this order inside the scene's transformation.
struct DrawHooks {
    std::function<void()> pointer;
    std::function<void()> frame;
    std::function<void()> ticks;
    std::function<void()> slices;
    std::function<void()> volume;
    std::function<void()> objects;
    std::function<void()> annotations;
    // Drawn last, over what the steps before left in the colour and depth buffers.
    std::function<void()> rays;
};

// Puts every OpenGL state a frame uses back to its initial value (matrices
// and their stacks, enables, light, material, colour material, blending,
// depth, rasterisation, list base, textures, pixel storage, client arrays),
// so that one context can serve frame after frame as if it were new.
void ResetGlState();

// Starts a frame: resets the state, places light 0 at (0, 30, 0, a) with
// diffuse and ambient 0.68 (alpha a = the document's transparency), enables
// lighting, depth test and normal normalisation, clears to the background
// colour, sets material and colour material, puts a 60-degree perspective
// (aspect 1, planes 0.5 and 150) on the model-view matrix with the projection
// matrix left as the identity, and sets the viewport to the size of the
// viewport. Returns the grid as seen by this frame.
// The size in pixels of the picture a frame is drawn into.
struct Viewport {
    int width = 0, height = 0;
};

FrameGrid SetupFrame(const CVoxDoc& doc, const ViewState& view, Viewport viewport);

// Draws the scene (with the wait cursor): draws
// the pointer, looks from (-0.5d, d, d) at the origin with +Y up (d = the
// view distance), translates by the pan, turns by angleX about X, angleY
// about Y and angleZ about Z, sets white, scales by the document's stretch,
// calls the drawing steps, and restores the matrix. Swapping buffers is left
// to the caller.
void DrawScene(const CVoxDoc& doc, const ViewState& view, const DrawHooks& hooks);

// The current projection matrix times the current model-view matrix, column
// major: object coordinates to clip coordinates.
std::array<double, 16> CurrentObjectToClip();

// The two drawing states of a layer: blending over the depth-tested picture
// when the document's transparent switch is on (otherwise nothing changes),
// and opaque drawing with the depth test.
void BlendOn(const CVoxDoc& doc);
void BlendOff();

} // namespace vox

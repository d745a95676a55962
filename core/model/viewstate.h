#pragma once
// The view's own state: camera, flags and layer states. The window owns one,
// the batch tool makes one per frame; the drawing code reads it.
#include <array>

namespace vox {

struct ViewPoint {
    int x = 0;
    int y = 0;
};

struct ViewRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(ViewPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

enum LayerState { LayerHidden = 0, LayerShown = 1, LayerTransparent = 2 };

// What the picture shows: nothing, the document's grid, its scattered points,
// or scene objects alone (the first of them defined the scene box).
enum class Shown { Nothing, Grid, Points, Objects };

struct ViewState {
    static constexpr int kMaxLayers = 500;

    // Camera: rotations in degrees about X, then Y, then Z; translation before them.
    double angleX = 0, angleY = 0, angleZ = 0;
    float panX = 0, panY = 0, panZ = 0;
    float viewDistance = 5.0f;
    // Scale written by the VRML export and kept in the scene file.
    float exportScaleX = 1.0f, exportScaleY = 1.0f, exportScaleZ = 1.0f;

    Shown shown = Shown::Nothing;
    // Above 0 while a step runs during which the picture must not be painted
    // (a dialog over a document that is being changed); see SuspendDrawing.
    int drawingSuspended = 0;
    bool controlsEnabled = false; // set with the cutting controls
    int autoRotation = 0;         // 0 off; 1/-1 about X up/down; 2/-2 about Y right/left
    ViewPoint dragStart, dragEnd;
    std::array<int, kMaxLayers> layerStates{}; // LayerState per layer
    ViewRect pictureRect;         // picture frame in view coordinates; the viewport size
    bool drawing = false;         // a frame is being drawn: timer ticks are ignored

    // Cutting box.
    double cutX1 = 0, cutX2 = 0, cutY1 = 0, cutY2 = 0, cutZ1 = 0, cutZ2 = 0;
    int selectedBound = 0;        // 0..5: x1, x2, y1, y2, z1, z2
    bool cuttingPreview = false;

    // Slices.
    bool sliceMode = false;
    bool slicerOpen = false;
    bool sliceRotationMode = false;

    // Scene objects: where the next added object is put (normalised units).
    float placeX = 0, placeY = 0, placeZ = 0;

    bool dataShown() const { return shown != Shown::Nothing; }
    bool rawPointsShown() const { return shown == Shown::Points; }
};

// Suspends the painting of the picture for its lifetime.
class SuspendDrawing {
public:
    explicit SuspendDrawing(ViewState& view) : view_(view) { ++view_.drawingSuspended; }
    ~SuspendDrawing() { --view_.drawingSuspended; }
    SuspendDrawing(const SuspendDrawing&) = delete;
    SuspendDrawing& operator=(const SuspendDrawing&) = delete;

private:
    ViewState& view_;
};

} // namespace vox

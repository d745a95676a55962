#pragma once
// One whole picture of the scene, the same in the window and headless: the
// frame set-up, the direction pointer, the camera, the frame box and ticks,
// and the volume. Later drawing steps (slices, objects, annotations) join here.
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "render/volume.h"

namespace vox {

class SceneRenderer {
public:
    // Draws one frame into the current context (the caller swaps buffers).
    // Draws nothing at all while the view shows no data.
    void Render(CVoxDoc& doc, ViewState& view);
    // Call when the context is replaced: cached geometry belongs to the old one.
    void ContextChanged() { volume_.Invalidate(); }
    VolumeRenderer& volume() { return volume_; }

private:
    VolumeRenderer volume_;
};

} // namespace vox

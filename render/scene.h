#pragma once
// One whole picture of the scene, the same in the window and headless: the
// frame set-up, the direction pointer, the camera, the frame box and ticks,
// and the volume. Later drawing steps (slices, objects, annotations) join here.
// Drawing reads the document and the view state and writes neither; what it
// keeps between frames belongs to the renderer.
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "render/frame.h"
#include "render/objects.h"
#include "render/raycast.h"
#include "render/slices.h"
#include "render/volume.h"

namespace vox {

class SceneRenderer {
public:
    // Draws one frame into the current context (the caller swaps buffers).
    // While the view shows no data the picture is the background colour.
    void Render(const CVoxDoc& doc, const ViewState& view, Viewport viewport);
    // Call when the context is replaced: cached geometry belongs to the old one.
    void ContextChanged()
    {
        volume_.Invalidate();
        slices_.Invalidate();
        objects_.Invalidate();
        rays_.Invalidate();
    }
    VolumeRenderer& volume() { return volume_; }
    SliceRenderer& slices() { return slices_; }
    ObjectRenderer& objects() { return objects_; }

private:
    VolumeRenderer volume_;
    SliceRenderer slices_;
    ObjectRenderer objects_;
    VolumeRayCaster rays_;
};

// Sets the alpha of every pixel of the frame to one (Render ends with it).
void MakeFrameOpaque();

// Clears the picture to the document's background colour.
void ClearToBackground(const CVoxDoc& doc, Viewport viewport);

} // namespace vox

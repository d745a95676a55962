#include "render/scene.h"

#include "render/axes.h"
#include "render/frame.h"

namespace vox {

void SceneRenderer::Render(CVoxDoc& doc, ViewState& view)
{
    if (!view.dataShown)
        return; // the picture stays as it was
    const FrameGrid grid = SetupFrame(doc, view);
    DrawHooks hooks;
    hooks.pointer = [&] { DrawPointer(doc, view); };
    hooks.frame = [&] { DrawFrame(doc); };
    hooks.ticks = [&] { DrawTicks(doc, view); };
    hooks.volume = [&] { volume_.Draw(doc, view, grid); };
    DrawScene(doc, view, hooks);
}

} // namespace vox

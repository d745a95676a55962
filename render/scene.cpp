#include "render/scene.h"

#include <GL/gl.h>

#include "render/annotations.h"
#include "render/axes.h"

namespace vox {

void ClearToBackground(const CVoxDoc& doc, Viewport viewport)
{
    ResetGlState();
    glViewport(0, 0, viewport.width, viewport.height);
    const Rgb& c = doc.display.backgroundColor;
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void SceneRenderer::Render(const CVoxDoc& doc, const ViewState& view, Viewport viewport)
{
    if (!view.dataShown()) {
        ClearToBackground(doc, viewport);
        return;
    }
    const FrameGrid grid = SetupFrame(doc, view, viewport);
    DrawHooks hooks;
    hooks.pointer = [&] { DrawPointer(doc, view); };
    hooks.frame = [&] { DrawFrame(doc); };
    hooks.ticks = [&] { DrawTicks(doc, view); };
    hooks.slices = [&] { slices_.Draw(doc, view); };
    hooks.volume = [&] { volume_.Draw(doc, view, grid); };
    hooks.objects = [&] { objects_.Draw(doc); };
    hooks.annotations = [&] { DrawAnnotations(doc, view, grid); };
    if (doc.display.displayMode == 2 && !view.rawPointsShown() && !view.sliceMode && !view.cuttingPreview)
        hooks.rays = [&] { rays_.Draw(doc, view); };
    DrawScene(doc, view, hooks);
    MakeFrameOpaque();
}

void MakeFrameOpaque()
{
    // Voxels and objects carry their transparency as alpha, blended or not;
    // the screen ignores it, but a frame read back with its alpha (a widget
    // grab, a framebuffer object's image) would be taken as translucent and
    // composed with whatever lies under it. The picture is opaque.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

} // namespace vox

#pragma once
// Times whole frames drawn by one renderer: the first frame (which builds
// whatever the renderer keeps) is drawn outside the timing, and every frame
// is finished before the clock reads.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include "render/scene.h"

namespace voxbench {

inline void TimeFrames(benchmark::State& state, vox::SceneRenderer& scene, const vox::CVoxDoc& doc,
                       const vox::ViewState& view, vox::Viewport viewport)
{
    scene.Render(doc, view, viewport);
    glFinish();
    for (auto _ : state) {
        scene.Render(doc, view, viewport);
        glFinish();
    }
}

} // namespace voxbench

#pragma once
// Times whole frames drawn by one renderer: the first frame (which builds
// whatever the renderer keeps) is drawn outside the timing, and every frame
// is finished before the clock reads.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <string>

#include "render/headless_context.h"
#include "render/scene.h"

namespace voxbench {

// A size x size headless context for the frames; false, said on stderr, without one.
inline bool OpenContext(vox::HeadlessContext& ctx, int size)
{
    std::string error;
    if (ctx.create(size, size, &error))
        return true;
    std::fprintf(stderr, "no context: %s\n", error.c_str());
    return false;
}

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

#pragma once
// The "数据处理" menu: "参数设置(&P)" (dialog 149), edge detection, coherence,
// filtering and "撤消(&U)" (Ctrl+Z). Outside slice mode they work on the whole
// volume; in slice mode edge detection, filtering and undo work on the
// selected slice.
#include "app/controllers/context.h"

namespace vox::app {

class ProcessController {
public:
    explicit ProcessController(ControllerContext context) : c_(context) {}

    CommandHandlers Handlers();

    void OnParameters();    // 32790
    void OnEdgeDetection(); // 32789
    void OnCoherence();     // 32792
    void OnFilter();        // 32797
    void OnUndo();          // 32791

private:
    ControllerContext c_;

    void volumeStep(int step);
    void sliceStep(bool edgeDetection);
    // The layer list and the cutting controls after the values, classes and
    // meshes were replaced.
    void showRebuilt();
    // The status bar says what a store's coarse level or region the work was done on.
    void storeNote();
};

} // namespace vox::app

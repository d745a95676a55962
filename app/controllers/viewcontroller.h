#pragma once
// The "查看" menu's commands on the picture: "参数设置(&O)" and "调整色标". (The
// bar toggles are the frame's.)
#include "app/controllers/loading.h"

namespace vox::app {

class ViewController {
public:
    explicit ViewController(ControllerContext context) : c_(context), loader_(context) {}

    CommandHandlers Handlers();

    // "调整色标": edits a copy of the volume's colour scale; on OK the volume
    // is classified and listed again with the edited scale.
    void OnAdjustColorScale();
    // "参数设置(&O)": the display parameter sheet. "应用" and "确定" write the
    // pages that were shown into the display settings and redraw at once.
    void OnDisplayParameters();

private:
    ControllerContext c_;
    DataLoader loader_;
};

} // namespace vox::app

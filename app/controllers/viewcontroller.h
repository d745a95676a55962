#pragma once
// The "查看" menu's commands on the volume: "调整色标". (The bar toggles are the frame's.)
#include "app/controllers/loading.h"

namespace vox::app {

class ViewController {
public:
    explicit ViewController(ControllerContext context) : c_(context), loader_(context) {}

    CommandHandlers Handlers();

    // "调整色标": edits a copy of the volume's colour scale; on OK the volume
    // is classified and listed again with the edited scale.
    void OnAdjustColorScale();

private:
    ControllerContext c_;
    DataLoader loader_;
};

} // namespace vox::app

#pragma once
// The "查看" menu's commands on the picture: "参数设置(&O)", "调整色标" and
// "体绘制". (The bar toggles are the frame's.)
#include <functional>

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
    // "体绘制": the volume drawn by rays, or again as voxels. Between voxels
    // and rays the classes, groups and layer states stay as they are; from
    // isosurfaces the volume is grouped again (with progress and "取消",
    // which leaves the isosurfaces shown).
    void OnVolumeRendering();

private:
    ControllerContext c_;
    DataLoader loader_;

    // Classifies, groups and surfaces the volume again after `change`; when
    // the user stops it, `restore` undoes the change and the classes,
    // surfaces, layers and picture come back as they were.
    void PrepareAgainOrRestore(const std::function<void()>& change, const std::function<void()>& restore);
};

} // namespace vox::app

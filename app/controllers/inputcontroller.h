#pragma once
// The "输入" menu: "读入原始数据(&R)" and "读入网格化数据(&G)".
#include "app/controllers/loading.h"

namespace vox::app {

class InputController {
public:
    explicit InputController(ControllerContext context) : c_(context), loader_(context) {}

    CommandHandlers Handlers();

    // "读入网格化数据(&G)": asks for a grid file (proposing the last grid
    // written by the gridding dialog), then loads it.
    void OnReadGridData();
    // "读入原始数据(&R)": asks for a point file, pre-scans it and shows the
    // gridding dialog.
    void OnReadRawData();

private:
    ControllerContext c_;
    DataLoader loader_;
};

} // namespace vox::app

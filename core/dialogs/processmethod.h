#pragma once
// The logic of "数据处理方法" (dialog 149), without a window: a copy of the
// processing parameters that the controls edit, the window-width edit that
// follows the chosen window shape, and "确定".
#include <string>

#include "core/model/processing.h"

namespace vox {

class ProcessMethodModel {
public:
    // Loads every control from p; the width edit shows the selected shape's width.
    explicit ProcessMethodModel(const ProcessingParams& p);

    // The controls, as radio indexes (filters: type - 1; slice window 0 for
    // 5 points, 1 for 9; volume window 0, 1, 2 for 7, 19, 27).
    int edgeMethod, derivativeOrder, direction, algorithm;
    int sliceFilterRadio, sliceWindowRadio, volumeFilterRadio, volumeWindowRadio;
    std::string widthText; // edit 1106 "窗口宽度"

    int shape() const { return shape_; }
    // Another window-shape radio button: the edit shows that shape's stored
    // width; a width typed for the previous shape is discarded.
    void ChooseShape(int shape);

    // "确定": the width must be a whole number ("请输入一个整数。" otherwise)
    // of at least 1 ("请输入一个不小于1的整数。"); false then, nothing stored.
    // Stores every control into p.
    bool Apply(ProcessingParams& p) const;

private:
    ProcessingParams params_;
    int shape_;
};

} // namespace vox

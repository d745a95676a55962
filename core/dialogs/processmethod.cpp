/*
 * Translates processing parameters into radio indexes and a width text, and back again. The
 * constructor copies the parameters and loads the controls, ChooseShape reloads the width text
 * from that copy, and Apply checks the text before it writes to the caller's parameters.
 */
#include "core/dialogs/processmethod.h"

#include <algorithm>
#include <climits>

#include "core/base/ui.h"
#include "core/dialogs/slicer.h"

namespace vox {

namespace {

// Position of value among the choices: 9 in {5, 9} gives 1; an unlisted value such as 8 falls back
// to 0.
int RadioOf(int value, std::initializer_list<int> choices)
{
    int i = 0;
    for (int c : choices) {
        if (c == value)
            return i;
        ++i;
    }
    return 0;
}

} // namespace

ProcessMethodModel::ProcessMethodModel(const ProcessingParams& p)
    : edgeMethod(std::clamp(p.edgeMethod, 0, 1)), derivativeOrder(std::clamp(p.derivativeOrder, 0, 1)),
      direction(std::clamp(p.direction, 0, 2)), algorithm(std::clamp(p.coherenceAlgorithm, 0, 2)),
      sliceFilterRadio(std::clamp(p.sliceFilterType, 1, 3) - 1), sliceWindowRadio(RadioOf(p.sliceFilterWindow, {5, 9})),
      volumeFilterRadio(std::clamp(p.volumeFilterType, 1, 3) - 1),
      volumeWindowRadio(RadioOf(p.volumeFilterWindow, {7, 19, 27})), params_(p), shape_(std::clamp(p.windowShape, 0, 4))
{
    widthText = std::to_string(params_.windowWidth[std::size_t(shape_)]);
}

void ProcessMethodModel::ChooseShape(int shape)
{
    shape_ = std::clamp(shape, 0, 4);
    widthText = std::to_string(params_.windowWidth[std::size_t(shape_)]);
}

bool ProcessMethodModel::Apply(ProcessingParams& p) const
{
    // The wider type lets a width such as 3000000000 be refused instead of cut to an int.
    long long width = 0;
    if (!ParseWholeNumber(widthText, width) || width > INT_MAX || width < INT_MIN) {
        Ui::message("请输入一个整数。");
        return false;
    }
    if (width < 1) {
        // A window of 2w + 1 samples needs w >= 1; nothing is taken in its place.
        Ui::message("请输入一个不小于1的整数。");
        return false;
    }
    // Must come before the assignments below, which it would overwrite; it carries over the other
    // shapes' widths.
    p = params_;
    p.edgeMethod = edgeMethod;
    p.derivativeOrder = derivativeOrder;
    p.direction = direction;
    p.coherenceAlgorithm = algorithm;
    p.windowShape = shape_;
    p.windowWidth[std::size_t(shape_)] = int(width);
    p.sliceFilterType = sliceFilterRadio + 1;
    p.sliceFilterWindow = sliceWindowRadio == 1 ? 9 : 5;
    p.volumeFilterType = volumeFilterRadio + 1;
    const int windows[3] = {7, 19, 27};
    p.volumeFilterWindow = windows[std::clamp(volumeWindowRadio, 0, 2)];
    return true;
}

} // namespace vox

#pragma once
// The settings of the "数据处理" menu: edge detection, coherence and the two
// filters, kept in the document for the run and edited in "数据处理方法".
#include <array>

namespace vox {

struct ProcessingParams {
    int edgeMethod = 0;          // 0 "求导法" (derivative), 1 "Sobel算子"
    int derivativeOrder = 0;     // 0 "一阶导", 1 "二阶导"
    int direction = 0;           // 0 "x方向", 1 "y方向", 2 "xy方向"
    int coherenceAlgorithm = 0;  // 0 "互相关算法", 1 "相似算法", 2 "本体结构特征算法"
    int windowShape = 0;         // 0 .. 4
    std::array<int, 5> windowWidth{3, 5, 7, 5, 13}; // per shape: a window of 2w + 1 samples
    int sliceFilterType = 1;     // 1 high-pass, 2 band-pass, 3 low-pass
    int sliceFilterWindow = 5;   // 5 or 9 points
    int volumeFilterType = 1;    // 1 high-pass, 2 band-pass, 3 low-pass
    int volumeFilterWindow = 7;  // 7, 19 or 27 points

    // The width of the selected shape, at least 1.
    int Width() const
    {
        const int w = windowWidth[std::size_t(windowShape >= 0 && windowShape < 5 ? windowShape : 0)];
        return w < 1 ? 1 : w;
    }
};

} // namespace vox

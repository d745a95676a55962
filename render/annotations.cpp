#include "render/annotations.h"

#include <GL/gl.h>
#include <algorithm>

#include "render/text3d.h"
#include "render/volume.h"

namespace vox {

float AnnotationCrossSize(const AnnotationSet& set, const FrameGrid& grid)
{
    // A cross a quarter of a cell wide vanishes on a fine grid (a pixel on a
    // 60-node volume): the cell counts as at least a quarter of the box.
    const float cell = grid.nx > 1 ? 2.0f / float(grid.nx - 1) : 0.0f;
    return set.postSymbolScale * std::max(cell, kMinCrossCell) / 24.0f;
}

std::array<float, 3> AnnotationPosition(const AnnotationSet& set, int i, const FrameGrid& grid)
{
    const float outside = set.postSide == 0 ? 1.1f : -1.1f;
    const std::size_t n = std::size_t(i);
    auto at = [&](int col, const std::vector<float>& v, double (FrameGrid::*norm)(double) const) {
        return col > 0 && n < v.size() ? float((grid.*norm)(v[n])) : outside;
    };
    return {at(set.postColX, set.postX, &FrameGrid::NormX), at(set.postColY, set.postY, &FrameGrid::NormY),
            at(set.postColZ, set.postZ, &FrameGrid::NormZ)};
}

std::array<float, 2> AnnotationLabelTurns(const AnnotationSet& set, const ViewState& view)
{
    const bool front = set.postSide == 0;
    const float ax = float(view.angleX), ay = float(view.angleY);
    if (set.postColX <= 0)
        return {0.0f, front ? 90.0f : -90.0f};
    if (set.postColY <= 0)
        return front ? std::array<float, 2>{-ax - 80.0f, -ay} : std::array<float, 2>{90.0f, ay};
    if (set.postColZ > 0)
        return {-ax - 80.0f, -ay};
    return {0.0f, front ? 0.0f : 180.0f};
}

void DrawAnnotations(const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid)
{
    const AnnotationSet& set = doc.annotations;
    if (set.postCount <= 0)
        return;
    const float m = AnnotationCrossSize(set, grid);
    const Rgb& sc = set.postSymbolColor;
    const Rgb& fc = set.postFontColor;
    const float sr = sc.r / 255.0f, sg = sc.g / 255.0f, sb = sc.b / 255.0f;
    const bool labels = set.postColText > 0;
    const std::array<float, 2> turn = AnnotationLabelTurns(set, view);
    const int step = std::max(set.postInterval, 1);
    // Points without a position or a label all sit at the same place outside
    // the box (a set whose columns are all "None"): one cross shows them.
    const bool placed = !set.postX.empty() || !set.postY.empty() || !set.postZ.empty() || labels;
    const int count = placed ? set.postCount : std::min(set.postCount, 1);
    BlendOff();
    for (int i = 0; i < count; i += step) {
        const auto [x, y, z] = AnnotationPosition(set, i, grid);
        DrawCube(x - m, x + m, y - 3 * m, y + 3 * m, z - m, z + m, sr, sg, sb, 1.0f);
        DrawCube(x - 3 * m, x + 3 * m, y - m, y + m, z - m, z + m, sr, sg, sb, 1.0f);
        DrawCube(x - m, x + m, y - m, y + m, z - 3 * m, z + 3 * m, sr, sg, sb, 1.0f);
        if (labels)
            DrawText3D(x, y, z, set.Label(i), AnnotationTextSize(set), turn[0], turn[1], 0, fc.r / 255.0f,
                       fc.g / 255.0f, fc.b / 255.0f);
    }
}

} // namespace vox

// The well log: a column of boxes coloured by the log's values, under its
// head or along its path, with the head's symbol and the well's name.
#include "render/objectdrawers.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/text3d.h"
#include "render/volume.h"
#include "render/objectdraw.h"

namespace vox {

using namespace objectdraw;

void DrawWellLog(const SceneObject& o)
{
    const int n = std::min<int>(o.countY, int(std::min(o.nodeValues.size(), o.overlayValues.size())));
    if (n <= 0)
        return;
    const double span = o.sceneYMax - o.sceneYMin;
    const double w = span != 0 ? (o.yMax - o.yMin) * 0.2 / span : 0.1;
    double e = 0, f = 0, headDepth = o.nodeValues[0];
    if (o.hasHead) {
        e = Norm(o.headX, o.sceneXMin, o.sceneXMax);
        f = Norm(o.headY, o.sceneZMin, o.sceneZMax);
        headDepth = o.headZ;
    }
    const double h = Norm(headDepth, o.sceneYMin, o.sceneYMax);
    const double s = o.symbolSize * 0.15;
    if (o.symbolOn) {
        const float r = o.symbolColor.r / 255.0f, g = o.symbolColor.g / 255.0f, b = o.symbolColor.b / 255.0f;
        DrawCube(float(e - 3 * s), float(e + 3 * s), float(h - s), float(h + s), float(f - s), float(f + s), r, g, b,
                 float(o.alpha));
        DrawCube(float(e - s), float(e + s), float(h - s), float(h + s), float(f - 3 * s), float(f + 3 * s), r, g, b,
                 float(o.alpha));
    }
    if (o.labelOn) {
        const float z = float(o.symbolOn ? f - 3 * s : f);
        DrawText3D(float(e - w + w / 8), float(h + s * 0.1), z, o.WellName(), float(o.labelSize * 0.8), -90.0f, 0.0f,
                   0.0f, o.labelColor.r / 255.0f, o.labelColor.g / 255.0f, o.labelColor.b / 255.0f);
    }
    // A deviated well: each piece of the column stands at its own sample's place.
    const bool path = o.wellPath.size() >= 2 * std::size_t(n);
    for (int i = 0; i + 1 < n; ++i) {
        const double v = o.overlayValues[std::size_t(i)];
        if (SceneObject::IsBlankValue(v))
            continue; // a gap in the log (a NULL value)
        const double y0 = Norm(o.nodeValues[std::size_t(i)], o.sceneYMin, o.sceneYMax);
        const double y1 = Norm(o.nodeValues[std::size_t(i) + 1], o.sceneYMin, o.sceneYMax);
        double ce = e, cf = f;
        if (path) {
            ce = Norm(o.wellPath[2 * std::size_t(i)], o.sceneXMin, o.sceneXMax);
            cf = Norm(o.wellPath[2 * std::size_t(i) + 1], o.sceneZMin, o.sceneZMax);
        }
        float rgb[3];
        o.ValueColor(v, rgb);
        DrawCube(float(ce - w), float(ce + w), float(std::min(y0, y1)), float(std::max(y0, y1)), float(cf - w),
                 float(cf + w), rgb[0], rgb[1], rgb[2], float(o.alpha));
    }
}

} // namespace vox

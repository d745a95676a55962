// The terrain: cells on the volume's top (raised by its heights) coloured by
// the volume's values under it.
#include "render/objectdrawers.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/objectdraw.h"

namespace vox {

using namespace objectdraw;

void DrawTerrain(const SceneObject& o, bool textured)
{
    const std::size_t nodes = std::size_t(o.nCol) * std::size_t(o.nRow);
    if (o.nCol < 2 || o.nRow < 2 || o.countY < 2 || o.nodeValues.size() < nodes || o.overlayValues.size() < nodes)
        return;
    // The volume's top before the raise, plus one Y spacing.
    const double top = o.sceneYMax - o.zMax;
    const double off = top + (top - (o.sceneYMin - o.zMin)) / (o.countY - 1);
    glShadeModel(GL_SMOOTH);
    ForEachCell(
        o.nCol, o.nRow,
        [&](int ci, int ck, std::size_t n, Corner& c) {
            if (SceneObject::IsBlankValue(o.nodeValues[n]))
                return false;
            const double x = Norm(o.sceneXMin + ci * o.dx, o.sceneXMin, o.sceneXMax);
            const double z = Norm(o.sceneZMin + ck * o.dz, o.sceneZMin, o.sceneZMax);
            const double h = Norm(off + o.nodeValues[n], o.sceneYMin, o.sceneYMax);
            o.ValueColor(o.overlayValues[n], c.rgb);
            c.p = {x, h, z};
            return true;
        },
        [&](const Corner (&c)[4]) { EmitCell(c, o.alpha, textured); });
}

} // namespace vox

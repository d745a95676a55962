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
    for (int k = 0; k + 1 < o.nRow; ++k)
        for (int i = 0; i + 1 < o.nCol; ++i) {
            Corner c[4];
            bool skip = false;
            for (int q = 0; q < 4; ++q) {
                const int ci = i + kCellCorner[q][0], ck = k + kCellCorner[q][1];
                const std::size_t n = std::size_t(ci) + std::size_t(o.nCol) * std::size_t(ck);
                if (SceneObject::IsBlankValue(o.nodeValues[n])) {
                    skip = true;
                    break;
                }
                const double x = Norm(o.sceneXMin + ci * o.dx, o.sceneXMin, o.sceneXMax);
                const double z = Norm(o.sceneZMin + ck * o.dz, o.sceneZMin, o.sceneZMax);
                const double h = Norm(off + o.nodeValues[n], o.sceneYMin, o.sceneYMax);
                ObjectColor(o, o.overlayValues[n], c[q].rgb);
                c[q].p = {x, h, z};
                c[q].s = TexCoord(ci, o.nCol), c[q].t = TexCoord(ck, o.nRow);
            }
            if (!skip)
                EmitCell(c, o.alpha, textured);
        }
}

} // namespace vox

// The surface: a relief of cells, two triangles each (one textured quad),
// coloured by its heights or its overlay, brighter higher up.
#include "render/objectdrawers.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/objectdraw.h"

namespace vox {

using namespace objectdraw;

void DrawSurface(const SceneObject& o, bool textured)
{
    if (o.nCol < 2 || o.nRow < 2 || o.nodeValues.size() < std::size_t(o.nCol) * std::size_t(o.nRow))
        return;
    const bool overlay = o.overlayValues.size() == o.nodeValues.size();
    glShadeModel(GL_SMOOTH);
    for (int j = 0; j + 1 < o.nRow; ++j)
        for (int i = 0; i + 1 < o.nCol; ++i) {
            Corner c[4];
            bool skip = false;
            for (int q = 0; q < 4 && !skip; ++q) {
                const int ci = i + kCellCorner[q][0], cj = j + kCellCorner[q][1];
                const std::size_t n = std::size_t(ci) + std::size_t(o.nCol) * std::size_t(cj);
                const double h = o.nodeValues[n];
                if (SceneObject::IsBlankValue(h) || (overlay && SceneObject::IsBlankValue(o.overlayValues[n]))) {
                    skip = true;
                    break;
                }
                const double x = Norm(o.xMin + ci * o.dx, o.xMin, o.xMax);
                const double y = Norm(o.yMin + cj * o.dy, o.yMin, o.yMax);
                const double hh = Norm(h, o.zMin, o.zMax);
                ObjectColor(o, overlay ? o.overlayValues[n] : h, c[q].rgb);
                const float bright = float((hh + 3.0) / 4.0);
                for (float& k : c[q].rgb)
                    k *= bright;
                c[q].p = Orient(o.orientation, x, y, hh);
                c[q].s = TexCoord(ci, o.nCol), c[q].t = TexCoord(cj, o.nRow);
            }
            if (!skip)
                EmitCell(c, o.alpha, textured);
        }
}

} // namespace vox

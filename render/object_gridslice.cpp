// The GRID slice: a flat section of quads coloured by its values, in the
// plane its orientation names.
#include "render/objectdrawers.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/objectdraw.h"

namespace vox {

using namespace objectdraw;

void DrawGridSlice(const SceneObject& o, bool textured)
{
    if (o.nCol < 2 || o.nRow < 2 || o.nodeValues.size() < std::size_t(o.nCol) * std::size_t(o.nRow))
        return;
    static const Vec normals[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Vec& normal = normals[std::clamp(o.orientation, 0, 2)];
    glShadeModel(GL_SMOOTH);
    glBegin(GL_QUADS);
    glNormal3d(normal.x, normal.y, normal.z);
    for (int j = 0; j + 1 < o.nRow; ++j)
        for (int i = 0; i + 1 < o.nCol; ++i) {
            Corner c[4];
            bool skip = false;
            for (int q = 0; q < 4; ++q) {
                const int ci = i + kCellCorner[q][0], cj = j + kCellCorner[q][1];
                const double v = o.nodeValues[std::size_t(ci) + std::size_t(o.nCol) * std::size_t(cj)];
                if (SceneObject::IsBlankValue(v)) {
                    skip = true;
                    break;
                }
                const double x = Norm(o.xMin + ci * o.dx, o.xMin, o.xMax);
                const double y = Norm(o.yMin + cj * o.dy, o.yMin, o.yMax);
                ObjectColor(o, v, c[q].rgb);
                c[q].p = Orient(o.orientation, x, y, 0.0);
                c[q].s = TexCoord(ci, o.nCol), c[q].t = TexCoord(cj, o.nRow);
            }
            if (skip)
                continue;
            for (const Corner& k : c)
                Emit(k, o.alpha);
        }
    glEnd();
    (void)textured; // texture coordinates are always given
}

} // namespace vox

// The GRID slice: a flat section of quads coloured by its values, in the
// plane its orientation names.
#include "render/objectdrawers.h"

// Turns a node grid into one batch of quads: ForEachCell has the first lambda fill each corner and
// hands complete cells to the second, which sends them inside a single glBegin and glEnd pair.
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
    // Counts below 2 are refused first, so the casts to size_t do not see a negative number.
    if (o.nCol < 2 || o.nRow < 2 || o.nodeValues.size() < std::size_t(o.nCol) * std::size_t(o.nRow))
        return;
    static const Vec normals[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Vec& normal = normals[std::clamp(o.orientation, 0, 2)];
    glShadeModel(GL_SMOOTH);
    glBegin(GL_QUADS);
    glNormal3d(normal.x, normal.y, normal.z);
    ForEachCell(
        o.nCol, o.nRow,
        [&](int ci, int cj, std::size_t n, Corner& c) {
            const double v = o.nodeValues[n];
            // One blank node drops every cell that shares it, up to four.
            if (SceneObject::IsBlankValue(v))
                return false;
            const double x = Norm(o.xMin + ci * o.dx, o.xMin, o.xMax);
            const double y = Norm(o.yMin + cj * o.dy, o.yMin, o.yMax);
            o.ValueColor(v, c.rgb);
            // Height 0 puts the slice through the middle of the box: orientation 0 gives (0, y,
            // x), matching the normal (1, 0, 0).
            c.p = Orient(o.orientation, x, y, 0.0);
            return true;
        },
        [&](const Corner (&c)[4]) {
            for (const Corner& k : c)
                Emit(k, o.alpha);
        });
    glEnd();
    (void)textured; // texture coordinates are always given
}

} // namespace vox

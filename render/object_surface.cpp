// The surface: a relief of cells, two triangles each (one textured quad),
// coloured by its heights or its overlay, brighter higher up.
#include "render/objectdrawers.h"

// Turns each grid node into a corner whose height sets both its position and its brightness, then
// draws the cells whose four corners all have values.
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
    // The overlay takes part only with exactly one value per height; otherwise the heights give
    // the colour.
    const bool overlay = o.overlayValues.size() == o.nodeValues.size();
    glShadeModel(GL_SMOOTH);
    // There is no glBegin around the walk because EmitCell opens its own for each cell.
    ForEachCell(
        o.nCol, o.nRow,
        [&](int ci, int cj, std::size_t n, Corner& c) {
            const double h = o.nodeValues[n];
            if (SceneObject::IsBlankValue(h) || (overlay && SceneObject::IsBlankValue(o.overlayValues[n])))
                return false;
            const double x = Norm(o.xMin + ci * o.dx, o.xMin, o.xMax);
            const double y = Norm(o.yMin + cj * o.dy, o.yMin, o.yMax);
            const double hh = Norm(h, o.zMin, o.zMax);
            o.ValueColor(overlay ? o.overlayValues[n] : h, c.rgb);
            // Scales the colour from half at zMin to full at zMax: hh = -1 gives 0.5, 0 gives 0.75
            // and 1 gives 1.
            const float bright = float((hh + 3.0) / 4.0);
            for (float& k : c.rgb)
                k *= bright;
            c.p = Orient(o.orientation, x, y, hh);
            return true;
        },
        [&](const Corner (&c)[4]) { EmitCell(c, o.alpha, textured); });
}

} // namespace vox

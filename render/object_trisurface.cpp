// The triangulated surface: its triangles in its own colour or by its vertex
// property.
#include "render/objectdrawers.h"

// Draws indexed triangles in one batch, each with a single flat normal. nodeValues holds x, y and
// height for each vertex, triangles holds three vertex indices for each triangle, and
// overlayValues may hold one property value per vertex.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/objectdraw.h"

namespace vox {

using namespace objectdraw;

void DrawTriSurface(const SceneObject& o)
{
    const std::size_t n = o.nodeValues.size() / 3;
    if (n == 0 || o.triangles.size() < 3)
        return;
    const bool property = o.overlayValues.size() == n;
    const float own[3] = {o.baseColor.r / 255.0f, o.baseColor.g / 255.0f, o.baseColor.b / 255.0f};
    glShadeModel(GL_SMOOTH);
    glBegin(GL_TRIANGLES);
    // Leftover indices short of a full triple are ignored: with 7 indices, t takes 0 and 3.
    for (std::size_t t = 0; t + 2 < o.triangles.size(); t += 3) {
        Corner c[3];
        bool skip = false;
        for (int q = 0; q < 3 && !skip; ++q) {
            // The range test must come first, as it guards the overlayValues read after it; an
            // index past the vertices drops the triangle.
            const std::uint32_t v = o.triangles[t + std::size_t(q)];
            // A vertex without the property: the triangle is not drawn.
            skip = v >= n || (property && SceneObject::IsBlankValue(o.overlayValues[v]));
            if (skip)
                break;
            const double x = Norm(o.nodeValues[3 * v], o.xMin, o.xMax);
            const double y = Norm(o.nodeValues[3 * v + 1], o.yMin, o.yMax);
            const double h = Norm(o.nodeValues[3 * v + 2], o.zMin, o.zMax);
            c[q].p = Orient(o.orientation, x, y, h);
            if (property)
                o.ValueColor(o.overlayValues[v], c[q].rgb);
            else
                std::copy(own, own + 3, c[q].rgb);
            // Emit sends texture coordinates as well, and nothing else sets them here.
            c[q].s = c[q].t = 0;
        }
        if (skip)
            continue;
        // Reached only with all three corners filled, so a skipped triangle leaves no stray
        // vertices to shift the grouping of later ones.
        const Vec nrm = TriangleNormal(c[0].p, c[1].p, c[2].p);
        glNormal3d(nrm.x, nrm.y, nrm.z);
        for (const Corner& k : c)
            Emit(k, o.alpha);
    }
    glEnd();
}

} // namespace vox

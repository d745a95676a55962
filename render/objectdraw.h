#pragma once
// What the drawers of the object kinds share: a coordinate in an object's
// normalised box, triangle normals, the corners of a cell with colour and
// texture coordinates, and the mapping of a surface's x, y and heights
// onto the picture's axes by its orientation. Immediate-mode GL; for the
// render files of the object kinds only.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <cmath>
#include <cstddef>

#include "core/objects/sceneobject.h"

namespace vox::objectdraw {

// 2*(p - lo)/(hi - lo) - 1; 0 on an axis without extent.
inline double Norm(double p, double lo, double hi) { return hi != lo ? 2.0 * (p - lo) / (hi - lo) - 1.0 : 0.0; }

struct Vec {
    double x, y, z;
};

// The normal of triangle P Q R: (P - Q) x (Q - R), normalised, its Y negated.
inline Vec TriangleNormal(const Vec& p, const Vec& q, const Vec& r)
{
    const Vec a{p.x - q.x, p.y - q.y, p.z - q.z}, b{q.x - r.x, q.y - r.y, q.z - r.z};
    Vec n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len > 0)
        n = {n.x / len, n.y / len, n.z / len};
    return {n.x, -n.y, n.z};
}

struct Corner {
    Vec p;
    float rgb[3];
    double s, t; // texture coordinates
};

inline void Emit(const Corner& c, double alpha)
{
    glColor4f(c.rgb[0], c.rgb[1], c.rgb[2], float(alpha));
    glTexCoord2d(c.s, c.t);
    glVertex3d(c.p.x, c.p.y, c.p.z);
}

// A cell A B C D: two triangles A B C and C D A untextured, one quad with the
// normal of A B C textured.
inline void EmitCell(const Corner (&c)[4], double alpha, bool textured)
{
    if (textured) {
        const Vec n = TriangleNormal(c[0].p, c[1].p, c[2].p);
        glBegin(GL_QUADS);
        glNormal3d(n.x, n.y, n.z);
        for (const Corner& k : c)
            Emit(k, alpha);
        glEnd();
        return;
    }
    glBegin(GL_TRIANGLES);
    const Vec n1 = TriangleNormal(c[0].p, c[1].p, c[2].p);
    glNormal3d(n1.x, n1.y, n1.z);
    Emit(c[0], alpha), Emit(c[1], alpha), Emit(c[2], alpha);
    const Vec n2 = TriangleNormal(c[2].p, c[3].p, c[0].p);
    glNormal3d(n2.x, n2.y, n2.z);
    Emit(c[2], alpha), Emit(c[3], alpha), Emit(c[0], alpha);
    glEnd();
}

// Texture coordinate of node i of n (node-registered: the last node at 1).
inline double TexCoord(int i, int n) { return n > 1 ? double(i) / double(n - 1) : 0.0; }

inline Vec Orient(int orientation, double x, double y, double h)
{
    switch (orientation) {
    case 0: return {h, y, x};
    case 2: return {x, y, h};
    default: return {x, h, y};
    }
}

inline constexpr int kCellCorner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}; // A B C D as (di, dj)

// Walks the cells of an nCol x nRow node grid, rows outer, and hands each
// cell's corners A B C D to emit. corner(ci, cj, n, c) fills corner c of node
// (ci, cj), n = ci + nCol * cj, but for its texture coordinates, and returns
// false for a blank node: the cells it belongs to are left out.
template <class CornerFn, class EmitFn>
void ForEachCell(int nCol, int nRow, CornerFn&& corner, EmitFn&& emit)
{
    for (int j = 0; j + 1 < nRow; ++j)
        for (int i = 0; i + 1 < nCol; ++i) {
            Corner c[4];
            bool skip = false;
            for (int q = 0; q < 4 && !skip; ++q) {
                const int ci = i + kCellCorner[q][0], cj = j + kCellCorner[q][1];
                skip = !corner(ci, cj, std::size_t(ci) + std::size_t(nCol) * std::size_t(cj), c[q]);
                c[q].s = TexCoord(ci, nCol), c[q].t = TexCoord(cj, nRow);
            }
            if (!skip)
                emit(c);
        }
}

} // namespace vox::objectdraw

/*
 * Draws the box around the volume, the labelled ticks on its chosen edges and a small direction
 * pointer, in immediate-mode OpenGL on the current model-view matrix. Ticks are placed through one
 * table: kEdges holds an edge's two fixed coordinates and outward direction, EdgePoint adds the
 * position along it, and the tick line and its label are both laid out from that point. Box and
 * ticks expect the scene's camera and rotation to be in the matrix already. The pointer multiplies
 * in a camera of its own, so it has to run before the scene camera is applied.
 */
#include "render/axes.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "core/model/axes.h"
#include "render/text3d.h"

namespace vox {

namespace {

constexpr float F = float(kFrameHalf);

// Emits two vertices only, so it must be called between glBegin(GL_LINES) and glEnd.
void Line(float x1, float y1, float z1, float x2, float y2, float z2)
{
    glVertex3f(x1, y1, z1);
    glVertex3f(x2, y2, z2);
}

void Color(const Rgb& c) { glColor3f(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f); }

// One edge that carries ticks: its fixed coordinates and the outward direction.
struct Edge {
    float a, b;        // the two fixed coordinates, in the order of the table below
    float dx, dy, dz;  // the direction the ticks point
    bool back;         // an X edge on the back of the box (labels turn the other way)
};

// X edges fix (y, z); Y edges fix (z, x); Z edges fix (y, x).
const Edge kEdges[3][4] = {
    {{F, F, 0, 0, 1, false}, {-F, F, 0, 0, 1, false}, {F, -F, 0, 0, -1, true}, {-F, -F, 0, 0, -1, true}},
    {{F, -F, -1, 0, 0, false}, {F, F, 1, 0, 0, false}, {-F, -F, -1, 0, 0, false}, {-F, F, 1, 0, 0, false}},
    {{F, -F, -1, 0, 0, false}, {F, F, 1, 0, 0, false}, {-F, -F, -1, 0, 0, false}, {-F, F, 1, 0, 0, false}},
};

// The point at position t along the edge of an axis.
void EdgePoint(int axis, const Edge& e, float t, float p[3])
{
    // The order of a and b differs per axis and must match the table. The first Y edge has a = F
    // (z) and b = -F (x), so t = 0.5 gives (-F, 0.5, F).
    switch (axis) {
    case 0: p[0] = t; p[1] = e.a; p[2] = e.b; break;
    case 1: p[0] = e.b; p[1] = t; p[2] = e.a; break;
    default: p[0] = e.b; p[1] = e.a; p[2] = t; break;
    }
}

} // namespace

void DrawFrame(const CVoxDoc& doc)
{
    if (!doc.display.showFrame)
        return;

    glColor3f(1, 0, 1);
    glBegin(GL_LINES);
    // The twelve edges of the box.
    for (float a : {-F, F})
        for (float b : {-F, F}) {
            // Each of the four sign pairs gives one edge parallel to each axis, 4 x 3 = 12.
            Line(-F, a, b, F, a, b);
            Line(a, -F, b, a, F, b);
            Line(a, b, -F, a, b, F);
        }
    // Arrows.
    Line(F, -F, -F, 1.65f, -F, -F);
    // The barbs run 0.1 back from the tip and 0.1 to either side of the shaft.
    Line(1.65f, -F, -F, 1.55f, -1.05f, -F);
    Line(1.65f, -F, -F, 1.55f, -1.25f, -F);
    Line(-F, F, -F, -F, 1.65f, -F);
    Line(-1.25f, 1.55f, -F, -F, 1.65f, -F);
    Line(-1.05f, 1.55f, -F, -F, 1.65f, -F);
    Line(-F, -F, F, -F, -F, 1.65f);
    Line(-1.25f, -F, 1.55f, -F, -F, 1.65f);
    Line(-1.05f, -F, 1.55f, -F, -F, 1.65f);
    glEnd();

    DrawText3D(1.7f, -1.2f, -F, AxisTitle(doc.display, 0), 0.2f, -80, 0, 0, 1, 1, 1);
    DrawText3D(-1.2f, 1.65f, -F, AxisTitle(doc.display, 1), 0.2f, 0, 0, 0, 1, 1, 1);
    DrawText3D(-1.2f, -F, 1.65f, AxisTitle(doc.display, 2), 0.2f, 0, -90, -90, 1, 1, 1);
}

void DrawTicks(const CVoxDoc& doc, const ViewState& view)
{
    if (!doc.display.showFrame)
        return;
    const float major = doc.display.majorTickLength, minor = doc.display.minorTickLength;
    const float fr = doc.display.fontColor.r / 255.0f, fg = doc.display.fontColor.g / 255.0f, fb = doc.display.fontColor.b / 255.0f;
    const float size = doc.display.fontScale * 0.3f;
    for (int axis = 0; axis < 3; ++axis) {
        const AxisSettings& settings = doc.display.axes[axis];
        for (int e = 0; e < 4; ++e) {
            if (!settings.edges[e])
                continue;
            const Edge& edge = kEdges[axis][e];
            for (const Tick& tick : AxisTicks(settings)) {
                // Used directly as a box coordinate, so the tick position must already be
                // normalised.
                const float t = float(tick.t);
                const float len = tick.major ? major : minor;
                float p[3];
                EdgePoint(axis, edge, t, p);
                Color(tick.major ? doc.display.majorTickColor : doc.display.minorTickColor);
                glBegin(GL_LINES);
                Line(p[0], p[1], p[2], p[0] + len * edge.dx, p[1] + len * edge.dy, p[2] + len * edge.dz);
                // Closed before the label is drawn, because matrix and most state calls are errors
                // between glBegin and glEnd.
                glEnd();
                if (!tick.labelled)
                    continue;
                switch (axis) {
                case 0:
                    // The label's offset uses the major length even at a minor tick, so all labels
                    // of an edge line up.
                    DrawText3D(t - 0.5f * major, p[1], p[2] + major * edge.dz, tick.label, size,
                               float(-90.0 - view.angleY), edge.back ? 90.0f : -90.0f, 0, fr, fg, fb);
                    break;
                case 1:
                    DrawText3D(p[0] + major * edge.dx, t - 0.5f * major, p[2], tick.label, size,
                               float(-30.0 - view.angleX), float(-view.angleY), 0, fr, fg, fb);
                    break;
                default:
                    DrawText3D(p[0] + major * edge.dx, p[1], t, tick.label, size, float(-30.0 - view.angleX),
                               float(-view.angleY), 0, fr, fg, fb);
                    break;
                }
            }
        }
    }
}

void DrawPointer(const CVoxDoc& doc, const ViewState& view)
{
    if (!doc.display.showPointer)
        return;
    glMatrixMode(GL_MODELVIEW);
    // The push and pop keep this camera out of the scene drawn afterwards.
    glPushMatrix();
    gluLookAt(0, 0, 16, 0, 0, 0, 0, 1, 0);
    // Translating before the rotations makes the pointer turn about its own origin. From 16 units
    // away a 60 degree view reaches about 9.2 units from the centre, so -7, -7 is still in the
    // picture.
    glTranslatef(-7, -7, 0);
    glRotated(view.angleX, 1, 0, 0);
    glRotated(view.angleY, 0, 1, 0);
    glRotated(view.angleZ, 0, 0, 1);
    glColor3f(1, 1, 0);
    glBegin(GL_LINES);
    Line(0, 0, 0, 0, 2, 0);
    Line(0, 2, 0, -0.2f, 1.7f, 0);
    Line(0, 2, 0, 0.2f, 1.7f, 0);
    Line(0, 0, 0, 2, 0, 0);
    Line(2, 0, 0, 1.7f, 0.2f, 0);
    Line(2, 0, 0, 1.7f, -0.2f, 0);
    Line(0, 0, 0, 0, 0, 2);
    Line(0, 0, 2, 0, -0.2f, 1.7f);
    glEnd();
    DrawText3D(-0.5f, 2.5f, 0, AxisTitle(doc.display, 1), 1.0f, 0, 0, 0, 1, 1, 0);
    DrawText3D(2.5f, 0, 0, AxisTitle(doc.display, 0), 1.0f, 0, 0, 0, 1, 1, 0);
    DrawText3D(0, 0, 2.5f, AxisTitle(doc.display, 2), 1.0f, 0, 0, 0, 1, 1, 0);
    glPopMatrix();
}

} // namespace vox

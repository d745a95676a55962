#include "render/frame.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdio>

#include "core/base/ui.h"

namespace vox {

FrameGrid FrameGrid::Of(const CVoxDoc& doc, const ViewState& view)
{
    FrameGrid g;
    if (view.rawPointsShown()) {
        static_cast<GridHeader&>(g) = doc.points.Box();
        return g;
    }
    static_cast<GridHeader&>(g) = doc.grid.Header();
    return g;
}

namespace {

// Version of the current context, as major*10 + minor.
int glVersion()
{
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 1, minor = 0;
    if (v)
        std::sscanf(v, "%d.%d", &major, &minor);
    return major * 10 + minor;
}

void resetMatrixStack(GLenum mode, GLenum depthQuery)
{
    glMatrixMode(mode);
    GLint depth = 1;
    glGetIntegerv(depthQuery, &depth);
    for (; depth > 1; --depth)
        glPopMatrix();
    glLoadIdentity();
}

} // namespace

void ResetGlState()
{
    const int version = glVersion();

    // Whatever a toolkit may have left bound for its own drawing.
    if (version >= 20) {
        glUseProgram(0);
        GLint attribs = 0;
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
        for (GLint i = 0; i < attribs; ++i)
            glDisableVertexAttribArray(static_cast<GLuint>(i));
    }
    if (version >= 30)
        glBindVertexArray(0);
    if (version >= 15) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    if (version >= 21) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    if (version >= 13) {
        glActiveTexture(GL_TEXTURE0);
        glClientActiveTexture(GL_TEXTURE0);
    }

    // Matrices.
    resetMatrixStack(GL_TEXTURE, GL_TEXTURE_STACK_DEPTH);
    resetMatrixStack(GL_PROJECTION, GL_PROJECTION_STACK_DEPTH);
    resetMatrixStack(GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH);

    // Capabilities: all off except dithering and multisampling.
    static const GLenum offCaps[] = {
        GL_LIGHTING, GL_DEPTH_TEST, GL_NORMALIZE, GL_RESCALE_NORMAL, GL_COLOR_MATERIAL, GL_BLEND, GL_CULL_FACE,
        GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q,
        GL_ALPHA_TEST, GL_FOG, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_LINE_SMOOTH, GL_POINT_SMOOTH,
        GL_POLYGON_SMOOTH, GL_LINE_STIPPLE, GL_POLYGON_STIPPLE, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,
        GL_POLYGON_OFFSET_POINT, GL_COLOR_LOGIC_OP, GL_AUTO_NORMAL, GL_MAP1_VERTEX_3, GL_MAP2_VERTEX_3,
        GL_CLIP_PLANE0, GL_CLIP_PLANE1, GL_CLIP_PLANE2, GL_CLIP_PLANE3, GL_CLIP_PLANE4, GL_CLIP_PLANE5,
    };
    for (GLenum cap : offCaps)
        glDisable(cap);
    if (version >= 12)
        glDisable(GL_TEXTURE_3D);
    glEnable(GL_DITHER);
    if (version >= 13)
        glEnable(GL_MULTISAMPLE);

    // Fragment operations and rasterisation.
    glBlendFunc(GL_ONE, GL_ZERO);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDepthRange(0.0, 1.0);
    glClearDepth(1.0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(~0u);
    glClearStencil(0);
    glAlphaFunc(GL_ALWAYS, 0.0f);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glLineWidth(1.0f);
    glPointSize(1.0f);
    glLineStipple(1, 0xffff);
    glPolygonOffset(0.0f, 0.0f);

    // Lighting model, lights (placed with the identity model-view) and material.
    const GLfloat modelAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    if (version >= 12)
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    const GLfloat black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    const GLfloat lightPos[4] = {0, 0, 1, 0}, spotDir[3] = {0, 0, -1};
    GLint lights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    for (GLint i = 0; i < lights; ++i) {
        const GLenum light = GL_LIGHT0 + static_cast<GLenum>(i);
        glDisable(light);
        glLightfv(light, GL_AMBIENT, black);
        glLightfv(light, GL_DIFFUSE, i == 0 ? white : black);
        glLightfv(light, GL_SPECULAR, i == 0 ? white : black);
        glLightfv(light, GL_POSITION, lightPos);
        glLightfv(light, GL_SPOT_DIRECTION, spotDir);
        glLightf(light, GL_SPOT_EXPONENT, 0.0f);
        glLightf(light, GL_SPOT_CUTOFF, 180.0f);
        glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
        glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
        glLightf(light, GL_QUADRATIC_ATTENUATION, 0.0f);
    }
    // The material is set before colour material is re-armed, so that it is
    // not overwritten by the current colour.
    const GLfloat matAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f}, matDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, matAmbient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, matDiffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);

    // Current vertex attributes, lists, textures, pixel storage, hints.
    glColor4f(1, 1, 1, 1);
    glNormal3f(0, 0, 1);
    glTexCoord4f(0, 0, 0, 1);
    glListBase(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (GLenum pack : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_ROW_LENGTH,
                        GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS})
        glPixelStorei(pack, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (GLenum hint : {GL_PERSPECTIVE_CORRECTION_HINT, GL_POINT_SMOOTH_HINT, GL_LINE_SMOOTH_HINT,
                        GL_POLYGON_SMOOTH_HINT, GL_FOG_HINT})
        glHint(hint, GL_DONT_CARE);
    for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_INDEX_ARRAY, GL_TEXTURE_COORD_ARRAY,
                         GL_EDGE_FLAG_ARRAY})
        glDisableClientState(array);
}

FrameGrid SetupFrame(const CVoxDoc& doc, const ViewState& view, Viewport viewport)
{
    // The frame starts from the initial state, as a new context would.
    ResetGlState();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();

    // Light 0: its fourth coordinate follows the transparency, so a change of
    // transparency also changes the lighting. Placed while the model-view
    // matrix is the identity, it stays fixed relative to the viewer.
    const GLfloat a = doc.display.transparency;
    const GLfloat position[4] = {0.0f, 30.0f, 0.0f, a};
    const GLfloat light[4] = {0.68f, 0.68f, 0.68f, a};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, light);
    glLightfv(GL_LIGHT0, GL_AMBIENT, light);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);

    glClearColor(doc.display.backgroundColor.r / 255.0f, doc.display.backgroundColor.g / 255.0f, doc.display.backgroundColor.b / 255.0f,
                 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const GLfloat material[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    // Once colour material is on, ambient and diffuse follow the current
    // colour. Some implementations copy the colour into the material only when
    // the colour changes, which would leave drawing in the current colour
    // (white) at the dark material above; so the copy is made here.
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, current);
    glEnable(GL_COLOR_MATERIAL);

    const FrameGrid grid = FrameGrid::Of(doc, view);

    // The perspective goes on the model-view matrix, which stays current for
    // the rest of the frame; the projection matrix stays the identity.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    gluPerspective(60.0, 1.0, 0.5, 150.0);

    // The aspect ratio stays 1 whatever the picture's shape.
    glViewport(0, 0, viewport.width, viewport.height);
    return grid;
}

void DrawScene(const CVoxDoc& doc, const ViewState& view, const DrawHooks& hooks)
{
    {
        WaitCursor wait;
        if (hooks.pointer)
            hooks.pointer();

        const double d = view.viewDistance;
        gluLookAt(-0.5 * d, d, d, 0, 0, 0, 0, 1, 0);

        glPushMatrix();
        glTranslatef(view.panX, view.panY, view.panZ);
        glPushMatrix();
        glRotated(view.angleX, 1, 0, 0);
        glPushMatrix();
        glRotated(view.angleY, 0, 1, 0);
        glPushMatrix();
        glRotated(view.angleZ, 0, 0, 1);

        glColor3f(1.0f, 1.0f, 1.0f);
        glScalef(doc.display.scaleX, doc.display.scaleY, doc.display.scaleZ);

        for (const auto* step : {&hooks.frame, &hooks.ticks, &hooks.slices, &hooks.volume, &hooks.objects,
                                 &hooks.annotations, &hooks.rays})
            if (*step)
                (*step)();

        glPopMatrix();
        glPopMatrix();
        glPopMatrix();
        glPopMatrix();
    }
}

void BlendOn(const CVoxDoc& doc)
{
    if (!doc.display.transparent)
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
}

void BlendOff()
{
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

std::array<double, 16> CurrentObjectToClip()
{
    double mv[16], pr[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    std::array<double, 16> m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += pr[k * 4 + r] * mv[c * 4 + k];
            m[std::size_t(c * 4 + r)] = sum;
        }
    return m;
}

} // namespace vox

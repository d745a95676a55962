/*
 * Checks SetupFrame and DrawScene by drawing into an off-screen OpenGL context and reading back
 * matrices, GL state and pixels. The fixture's frame() runs setup, scene and read-back in that
 * order, and the tests plug lambdas into DrawHooks to look at the state in the middle of a frame.
 * Expected cameras are built with GLU, apart from the renderer. One context serves the whole
 * fixture, so GL state outlives a test and SetupFrame has to bring it back to a known start. The
 * grid test at the end is plain arithmetic and needs no context.
 */
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <string>
#include <vector>

#include "core/base/recording.h"
#include "render/frame.h"
#include "render/headless_context.h"
#include "tests/render/render_test_util.h"

using namespace vox;
using namespace vox::test;

namespace {

using Mat = std::array<double, 16>; // column-major, as OpenGL keeps it
using Vec4 = std::array<double, 4>;

Mat currentMatrix(GLenum which = GL_MODELVIEW_MATRIX)
{
    Mat m;
    glGetDoublev(which, m.data());
    return m;
}

// Row r of column k sits at m[k * 4 + r]. The result is not divided by w, so component 3 stays
// readable; the eye test depends on that, because w is 0 there.
Vec4 mapPoint(const Mat& m, Vec4 p)
{
    Vec4 r{};
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 4; ++k)
            r[row] += m[k * 4 + row] * p[k];
    return r;
}

// The camera built independently: perspective and look-at from GLU on a
// clean matrix, for a view distance d.
Mat referenceCamera(double d)
{
    // The push and pop keep the caller's matrix intact, but the matrix mode stays GL_MODELVIEW
    // afterwards.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The perspective goes on the model-view stack in front of the look-at, because the renderer
    // does the same and leaves the projection matrix as identity. Aspect 1 fits the square 200 x
    // 200 picture.
    gluPerspective(60, 1, 0.5, 150);
    gluLookAt(-0.5 * d, d, d, 0, 0, 0, 0, 1, 0);
    Mat m = currentMatrix();
    glPopMatrix();
    return m;
}

void expectNear(const Vec4& a, const Vec4& b, double tol = 1e-4)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << "component " << i;
}

// googletest builds a new fixture object for each test, so doc and view start from their defaults,
// while the static context_ carries its GL state from one test to the next.
class Frame : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        context_ = std::make_unique<HeadlessContext>();
        std::string error;
        ASSERT_TRUE(context_->create(200, 200, &error)) << error;
    }
    static void TearDownTestSuite() { context_.reset(); }

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so nothing is drawn when the
        // suite's context could not be created.
        ASSERT_TRUE(context_ && context_->valid());
        ASSERT_TRUE(context_->resize(200, 200));
        // The rectangle holds edges, not a size; width() and height() give the 200 x 200 viewport.
        view.pictureRect = {0, 0, 200, 200};
    }

    // One frame with the given steps; returns the picture.
    std::vector<std::uint8_t> frame(const DrawHooks& hooks)
    {
        // Nothing here makes context_ current. It has to be current already, so a test that
        // creates another context must switch back before it ends.
        SetupFrame(doc, view, Viewport{view.pictureRect.width(), view.pictureRect.height()});
        DrawScene(doc, view, hooks);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return context_->readPixels();
    }

    // The model-view matrix the drawing steps see.
    Mat sceneMatrix()
    {
        // Zeroed so that a hook that is not called gives a matrix that fails the comparisons
        // instead of random values.
        Mat m{};
        DrawHooks hooks;
        hooks.frame = [&] { m = currentMatrix(); };
        frame(hooks);
        return m;
    }

    CVoxDoc doc;
    ViewState view;
    static inline std::unique_ptr<HeadlessContext> context_;
};

// A square of side 2 around the origin in the plane y = 0, lit from above.
void floorQuad()
{
    // One normal set before glBegin holds for all four corners. Their order is counter-clockwise
    // seen from above, which agrees with the normal along +Y.
    glNormal3f(0, 1, 0);
    glBegin(GL_QUADS);
    glVertex3f(-1, 0, -1);
    glVertex3f(-1, 0, 1);
    glVertex3f(1, 0, 1);
    glVertex3f(1, 0, -1);
    glEnd();
}

} // namespace

TEST_F(Frame, EyeSitsAtMinusHalfDDD)
{
    for (double d : {5.0, 10.0, 2.0}) {
        SCOPED_TRACE(d);
        view.viewDistance = static_cast<float>(d);
        const Mat m = sceneMatrix();
        // The eye is the one point the perspective sends to w = 0, and the
        // viewing direction passes through the origin.
        const Vec4 eye = mapPoint(m, {-0.5 * d, d, d, 1});
        // For d = 10 the eye is (-5, 10, 10). Component 2 is not compared with 0: with near 0.5
        // and far 150 the perspective gives about -1.003 there.
        EXPECT_NEAR(eye[0], 0, 1e-4);
        EXPECT_NEAR(eye[1], 0, 1e-4);
        EXPECT_NEAR(eye[3], 0, 1e-4);
        const Vec4 centre = mapPoint(m, {0, 0, 0, 1});
        EXPECT_NEAR(centre[0], 0, 1e-4);
        EXPECT_NEAR(centre[1], 0, 1e-4);
        // A positive w puts the origin in front of the eye. A camera looking the opposite way
        // would pass the two checks before this one.
        EXPECT_GT(centre[3], 0);
        EXPECT_GT(mapPoint(m, {0, 1, 0, 1})[1], 0); // +Y is up
        const Mat ref = referenceCamera(d);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m[i], ref[i], 1e-4) << i;
    }
}

TEST_F(Frame, PanRotationsAndStretchInTheirOrder)
{
    // The point is given in the scene's own coordinates, and world is where pan, turns and stretch
    // should take it before the camera applies. Angles are in degrees.
    struct Case {
        const char* name;
        double ax, ay, az;
        float pan[3];
        float scale[3];
        Vec4 point, world;
    };
    // The matrix is pan * X * Y * Z * stretch, so the point meets the last factor first. In "X
    // then Y", (1, 0, 0) goes to (0, 0, -1) by the Y turn and then to (0, 1, 0) by the X turn; the
    // reverse order would end at (0, 0, -1). In the pan case the turn gives (0, 0, 1) and the pan
    // adds up to (1, 2, 4).
    const std::vector<Case> cases{
        {"X 90", 90, 0, 0, {0, 0, 0}, {1, 1, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {"Y 90", 0, 90, 0, {0, 0, 0}, {1, 1, 1}, {1, 0, 0, 1}, {0, 0, -1, 1}},
        {"Z 90", 0, 0, 90, {0, 0, 0}, {1, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"X then Y", 90, 90, 0, {0, 0, 0}, {1, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"Y then Z", 0, 90, 90, {0, 0, 0}, {1, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"pan outside the turn", 90, 0, 0, {1, 2, 3}, {1, 1, 1}, {0, 1, 0, 1}, {1, 2, 4, 1}},
        {"stretch inside the turn", 0, 0, 90, {0, 0, 0}, {2, 3, 4}, {1, 0, 0, 1}, {0, 2, 0, 1}},
        {"stretch per axis", 0, 0, 0, {0, 0, 0}, {2, 3, 4}, {1, 1, 1, 1}, {2, 3, 4, 1}},
    };
    const Mat camera = referenceCamera(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets all nine values, so nothing carries over from the case before it.
        view.angleX = c.ax;
        view.angleY = c.ay;
        view.angleZ = c.az;
        view.panX = c.pan[0];
        view.panY = c.pan[1];
        view.panZ = c.pan[2];
        doc.display.scaleX = c.scale[0];
        doc.display.scaleY = c.scale[1];
        doc.display.scaleZ = c.scale[2];
        // Both sides are positions after the perspective: the full scene matrix on the point
        // against the bare camera on the expected world position.
        expectNear(mapPoint(sceneMatrix(), c.point), mapPoint(camera, c.world));
    }
}

TEST_F(Frame, StepsRunInOrderPointerBeforeCamera)
{
    // Has to exist before the frame runs, so that the cursor calls made during drawing end up in
    // its list.
    RecordingUi ui;
    std::vector<std::string> calls;
    Mat atPointer{}, atFrame{};
    GLint depthInScene = 0;
    GLfloat colour[4] = {};
    DrawHooks hooks;
    hooks.pointer = [&] { calls.push_back("pointer"); atPointer = currentMatrix(); };
    hooks.frame = [&] {
        calls.push_back("frame");
        atFrame = currentMatrix();
        // The depth must be read inside the hook, because the pushes are undone by the time
        // DrawScene returns.
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthInScene);
        // Read before the next line changes the colour, so the later check for white sees what the
        // frame itself had set.
        glGetFloatv(GL_CURRENT_COLOR, colour);
        glColor3f(1, 0, 0);
    };
    hooks.ticks = [&] { calls.push_back("ticks"); };
    hooks.slices = [&] { calls.push_back("slices"); };
    hooks.volume = [&] { calls.push_back("volume"); };
    hooks.objects = [&] { calls.push_back("objects"); };
    hooks.annotations = [&] { calls.push_back("annotations"); };
    frame(hooks);

    EXPECT_EQ(calls, (std::vector<std::string>{"pointer", "frame", "ticks", "slices", "volume", "objects",
                                               "annotations"}));
    // The pointer sees the perspective alone; the scene sees it with the camera.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(60, 1, 0.5, 150);
    const Mat perspective = currentMatrix();
    glPopMatrix();
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(atPointer[i], perspective[i], 1e-5);
        EXPECT_NEAR(atFrame[i], referenceCamera(5)[i], 1e-4);
    }
    EXPECT_EQ(depthInScene, 5); // four pushes
    GLint depthAfter = 0;
    // An unbalanced push has to be caught here. The next SetupFrame takes the stack back to depth
    // 1 and would hide it.
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, 1);
    EXPECT_EQ(colour[0], 1.0f); // white before the first step
    EXPECT_EQ(colour[1], 1.0f);
    EXPECT_EQ(ui.cursorCalls, (std::vector<bool>{true, false}));
}

TEST_F(Frame, LightMaterialProjectionViewportAndClear)
{
    doc.display.transparency = 0.25f;
    doc.display.backgroundColor = {10, 200, 30};
    view.pictureRect = {40, 30, 190, 130}; // 150 x 100, placed anywhere in the view
    const auto px = frame({});

    GLfloat pos[4], diffuse[4], ambient[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, pos);
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    // GL returns a light position in eye coordinates, so an unchanged {0, 30, 0} means the light
    // was placed while the model-view matrix was identity. The transparency is its w: with 0.25
    // the light stands at y = 30 / 0.25 = 120.
    EXPECT_EQ(std::vector<GLfloat>(pos, pos + 4), (std::vector<GLfloat>{0, 30, 0, 0.25f}));
    EXPECT_EQ(std::vector<GLfloat>(diffuse, diffuse + 4), (std::vector<GLfloat>{0.68f, 0.68f, 0.68f, 0.25f}));
    EXPECT_EQ(std::vector<GLfloat>(ambient, ambient + 4), (std::vector<GLfloat>{0.68f, 0.68f, 0.68f, 0.25f}));
    for (GLenum cap : {GL_LIGHT0, GL_LIGHTING, GL_DEPTH_TEST, GL_NORMALIZE, GL_COLOR_MATERIAL})
        EXPECT_TRUE(glIsEnabled(cap)) << std::hex << cap;
    GLint face = 0, mode = 0;
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &face);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &mode);
    EXPECT_EQ(face, GL_FRONT_AND_BACK);
    EXPECT_EQ(mode, GL_AMBIENT_AND_DIFFUSE);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Only the size of pictureRect counts: 190 - 40 = 150 and 130 - 30 = 100, while the offset 40,
    // 30 does not move the viewport.
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 150, 100}));
    const Mat projection = currentMatrix(GL_PROJECTION_MATRIX);
    // Indices 0, 5, 10 and 15 are the diagonal, so this is the identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(projection[i], i % 5 == 0 ? 1.0 : 0.0);
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_MODELVIEW);
    // Both corners lie outside the 150 x 100 viewport at the lower left of the 200 x 200 buffer.
    // They still get the background, as glClear is not limited by the viewport.
    EXPECT_EQ(at(px, 200, 0, 0), (Pixel{10, 200, 30}));
    EXPECT_EQ(at(px, 200, 199, 199), (Pixel{10, 200, 30}));
}

TEST_F(Frame, QuadIsDrawnAndTransparencyChangesItsLight)
{
    DrawHooks hooks;
    hooks.volume = floorQuad;
    doc.display.transparency = 0.5f;
    const auto half = frame(hooks);
    std::string error;
    ASSERT_TRUE(context_->resize(200, 200, &error)) << error;
    doc.display.transparency = 0.0f;
    const auto none = frame(hooks);

    // The origin is at the centre of the picture; the corners show the
    // background. The quad is drawn in the frame's white, which the material
    // must follow (ambient 0.68 alone gives 173).
    const Pixel centre = at(half, 200, 100, 100);
    EXPECT_GT(centre.r, 173);
    EXPECT_EQ(centre.r, centre.g);
    EXPECT_EQ(at(half, 200, 2, 2), (Pixel{0, 0, 0}));
    EXPECT_EQ(at(half, 200, 197, 197), (Pixel{0, 0, 0}));
    const Box quad = foreground(half, 200, 200, Pixel{0, 0, 0});
    EXPECT_LT(quad.x0, 100);
    EXPECT_GT(quad.x1, 100);
    EXPECT_GT(quad.count, 1000);
    // Nothing is blended here; the light moves. Transparency 0.5 as w puts it at y = 60, and 0
    // turns it into a direction.
    EXPECT_NE(at(none, 200, 100, 100), centre);
}

TEST_F(Frame, EachFrameStartsFromTheInitialState)
{
    // Leave behind what a careless drawing step might.
    SetupFrame(doc, view, Viewport{view.pictureRect.width(), view.pictureRect.height()});
    for (GLenum cap : {GL_BLEND, GL_CULL_FACE, GL_TEXTURE_2D, GL_FOG, GL_SCISSOR_TEST, GL_ALPHA_TEST, GL_LIGHT1,
                       GL_CLIP_PLANE0, GL_POLYGON_OFFSET_FILL, GL_LINE_STIPPLE})
        glEnable(cap);
    glScissor(0, 0, 1, 1);
    glAlphaFunc(GL_GREATER, 0.9f);
    glCullFace(GL_FRONT_AND_BACK);
    // glClear obeys the colour mask, the depth mask and the scissor box, so SetupFrame has to
    // restore these before it clears, or the old picture would remain.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_NEVER);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBlendFunc(GL_ZERO, GL_ZERO);
    glListBase(77);
    glEnableClientState(GL_VERTEX_ARRAY);
    const GLfloat red[4] = {1, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, red);
    // Each of the three stacks is left one or more levels deep with pushes, so resetting the top
    // matrix alone would not pass the depth checks below.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glScalef(0, 0, 0);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glPushMatrix();
    glTranslatef(100, 0, 0);

    DrawHooks hooks;
    hooks.volume = floorQuad;
    const auto px = frame(hooks);

    for (GLenum cap : {GL_BLEND, GL_CULL_FACE, GL_TEXTURE_2D, GL_FOG, GL_SCISSOR_TEST, GL_ALPHA_TEST, GL_LIGHT1,
                       GL_CLIP_PLANE0, GL_POLYGON_OFFSET_FILL, GL_LINE_STIPPLE, GL_VERTEX_ARRAY})
        EXPECT_FALSE(glIsEnabled(cap)) << std::hex << cap;
    // The values expected from here on are the initial ones of OpenGL itself.
    GLint value = 0;
    glGetIntegerv(GL_LIST_BASE, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LESS);
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_ONE);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ZERO);
    for (auto [query, expected] : {std::pair{GL_PROJECTION_STACK_DEPTH, 1}, std::pair{GL_TEXTURE_STACK_DEPTH, 1},
                                   std::pair{GL_MODELVIEW_STACK_DEPTH, 1}}) {
        glGetIntegerv(query, &value);
        EXPECT_EQ(value, expected) << std::hex << query;
    }
    GLfloat emission[4];
    glGetMaterialfv(GL_FRONT, GL_EMISSION, emission);
    EXPECT_EQ(emission[0], 0.0f);

    // And the picture is the one a fresh context gives.
    HeadlessContext fresh;
    std::string error;
    // Creating the context also makes it current, so the calls that follow draw into it and not
    // into context_.
    ASSERT_TRUE(fresh.create(200, 200, &error)) << error;
    CVoxDoc freshDoc;
    ViewState freshView;
    freshView.pictureRect = {0, 0, 200, 200};
    SetupFrame(freshDoc, freshView, Viewport{freshView.pictureRect.width(), freshView.pictureRect.height()});
    DrawScene(freshDoc, freshView, hooks);
    EXPECT_EQ(fresh.readPixels(), px);
    // Later tests of the fixture draw without choosing a context, so the shared one must be
    // current again.
    ASSERT_TRUE(context_->makeCurrent());
}

TEST_F(Frame, BlendOnlyWhenTheDocumentIsTransparent)
{
    SetupFrame(doc, view, Viewport{view.pictureRect.width(), view.pictureRect.height()});
    // SetupFrame turns the depth test on. It is switched off here, and again before BlendOff, so
    // that a call that turns it on can be told from one that leaves it alone.
    glDisable(GL_DEPTH_TEST);
    doc.display.transparent = false;
    BlendOn(doc);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)); // nothing changed

    doc.display.transparent = true;
    BlendOn(doc);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);

    glDisable(GL_DEPTH_TEST);
    BlendOff();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST(FrameGrid, NormalisesTheGridBoxToMinusOneOne)
{
    CVoxDoc doc;
    doc.grid.nx = 3;
    doc.grid.xMin = 10;
    doc.grid.xMax = 20;
    doc.grid.yMin = -4;
    doc.grid.yMax = 4;
    // With equal limits a plain division by the extent would be by zero; such an axis has to give
    // 0, the middle of the range.
    doc.grid.zMin = doc.grid.zMax = 7; // no extent
    const FrameGrid g = FrameGrid::Of(doc, ViewState{});
    EXPECT_EQ(g.nx, 3);
    EXPECT_EQ(g.Normalise(10, -4, 7), (std::array<double, 3>{-1, -1, 0}));
    EXPECT_EQ(g.Normalise(20, 4, 7), (std::array<double, 3>{1, 1, 0}));
    // 2 * (17.5 - 10) / (20 - 10) - 1 = 0.5.
    EXPECT_DOUBLE_EQ(g.NormX(17.5), 0.5);
}

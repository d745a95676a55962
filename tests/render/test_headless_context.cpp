#include <gtest/gtest.h>
#include <GL/gl.h>

#include "render/headless_context.h"
#include "tests/render/render_test_util.h"

using namespace vox;
using vox::test::Pixel;

namespace {

void quad(float x0, float y0, float x1, float y1, float z)
{
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y1, z);
    glEnd();
}

} // namespace

TEST(HeadlessContext, ClearQuadAndDepthTest)
{
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(64, 48, &error)) << error;
    EXPECT_FALSE(ctx.renderer().empty());

    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 24);

    glViewport(0, 0, 64, 48);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // A red quad over the left half; a nearer green quad over the top-left
    // quarter, then a farther yellow one over the whole top half: the green one
    // must stay in front although the yellow one is drawn last.
    glColor3f(1, 0, 0);
    quad(-1, -1, 0, 1, 0.5f);
    glColor3f(0, 1, 0);
    quad(-1, 0, 0, 1, -0.5f);
    glColor3f(1, 1, 0);
    quad(-1, 0, 1, 1, 0.0f);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    auto px = ctx.readPixels();
    ASSERT_EQ(px.size(), 64u * 48u * 3u);
    // readPixels gives the top row first: y = 5 is in the upper half.
    EXPECT_EQ(test::at(px, 64, 10, 40), (Pixel{255, 0, 0}));   // lower left: red
    EXPECT_EQ(test::at(px, 64, 50, 40), (Pixel{0, 0, 255}));   // lower right: clear colour
    EXPECT_EQ(test::at(px, 64, 10, 5), (Pixel{0, 255, 0}));    // upper left: nearer green wins
    EXPECT_EQ(test::at(px, 64, 50, 5), (Pixel{255, 255, 0}));  // upper right: yellow over background
}

TEST(HeadlessContext, ResizeKeepsContextUsable)
{
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(16, 16, &error)) << error;
    ASSERT_TRUE(ctx.resize(33, 7, &error)) << error;
    EXPECT_EQ(ctx.width(), 33);
    EXPECT_EQ(ctx.height(), 7);
    glViewport(0, 0, 33, 7);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    auto px = ctx.readPixels();
    ASSERT_EQ(px.size(), 33u * 7u * 3u);
    EXPECT_EQ(test::at(px, 33, 32, 6), (Pixel{255, 255, 255}));

    EXPECT_FALSE(ctx.resize(0, 10, &error));
    EXPECT_FALSE(error.empty());
}

TEST(HeadlessContext, TwoContextsKeepTheirOwnPictures)
{
    HeadlessContext a, b;
    std::string error;
    ASSERT_TRUE(a.create(8, 8, &error)) << error;
    ASSERT_TRUE(b.create(8, 8, &error)) << error;
    ASSERT_TRUE(a.makeCurrent());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(b.makeCurrent());
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(test::at(a.readPixels(), 8, 3, 3), (Pixel{255, 0, 0}));
    EXPECT_EQ(test::at(b.readPixels(), 8, 3, 3), (Pixel{0, 255, 0}));
}

TEST(HeadlessContext, RefusesEmptySize)
{
    HeadlessContext ctx;
    std::string error;
    EXPECT_FALSE(ctx.create(0, 10, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ctx.valid());
    EXPECT_TRUE(ctx.readPixels().empty());
}

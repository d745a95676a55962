#include <gtest/gtest.h>
#include <GL/gl.h>

#include <cmath>
#include <functional>

#include "render/headless_context.h"
#include "core/formats/picturefile.h"
#include "render/text3d.h"
#include "tests/render/render_test_util.h"

using namespace vox;
using namespace vox::test;

namespace {

class Text3D : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        context_ = std::make_unique<HeadlessContext>();
        std::string error;
        ASSERT_TRUE(context_->create(500, 200, &error)) << error;
    }
    static void TearDownTestSuite() { context_.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(context_ && context_->valid());
        ASSERT_FALSE(Text3DFontFile().empty()) << "no CJK font installed";
    }

    // Clears to black and draws with an orthographic camera showing
    // [x0, x1] x [y0, y1] of the plane z = 0 (looking down -Z).
    std::vector<std::uint8_t> render(int w, int h, double x0, double x1, double y0, double y1,
                                     const std::function<void()>& draw)
    {
        std::string error;
        EXPECT_TRUE(context_->resize(w, h, &error)) << error;
        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(x0, x1, y0, y1, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        draw();
        glDisable(GL_DEPTH_TEST);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return context_->readPixels();
    }

    static inline std::unique_ptr<HeadlessContext> context_;
};

const std::string kDepth12 = "深度12";

} // namespace

TEST_F(Text3D, OneGlyphPerCharacter)
{
    struct Case { std::string text; int glyphs; };
    const std::vector<Case> cases{
        {"深度1", 3},                    // two Chinese characters and a digit
        {kDepth12, 4},
        {"", 0},
        {"x", 1},
        {"\xff\xfe", 2},                 // bytes that start no UTF-8 sequence
        {"a\xe6\xb7", 3},                // a sequence cut short: each byte is one
        {std::string(200, '7'), kMaxText3DGlyphs},
        {std::string(150, 'a') + "深", kMaxText3DGlyphs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LayoutText3D(c.text), c.glyphs) << c.text;

    float wide = 0, narrow = 0;
    LayoutText3D("深深", &wide);
    LayoutText3D("11", &narrow);
    EXPECT_NEAR(wide, 2.0f, 0.05f); // full-width characters advance one em
    EXPECT_GT(narrow, 0.2f);
    EXPECT_LT(narrow, wide);
}

TEST_F(Text3D, GlyphsAppearInTheirCellsAndNowhereElse)
{
    float width = 0;
    ASSERT_EQ(LayoutText3D(kDepth12, &width), 4);
    std::vector<Text3DCall> calls;
    SetText3DObserver([&](const Text3DCall& c) { calls.push_back(c); });

    // 100 pixels per em; the text starts at pixel x = 50, baseline at pixel row 150.
    int drawn = 0;
    auto px = render(500, 200, -0.5, 4.5, -0.5, 1.5, [&] {
        drawn = DrawText3D(0, 0, 0, kDepth12, 1, 0, 0, 0, 1, 0, 0);
    });
    SetText3DObserver({});
    std::string error;
    ASSERT_TRUE(WritePicture("/tmp/voxmira-text3d.png", px.data(), 500, 200, &error)) << error;

    EXPECT_EQ(drawn, 4);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, kDepth12);
    EXPECT_EQ(calls[0].glyphs, 4);

    const Box ink = foreground(px, 500, 200, Pixel{0, 0, 0});
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.x0, 50);
    EXPECT_LE(ink.x1, 50 + std::lround(width * 100));
    EXPECT_GE(ink.y0, 150 - 100);     // not above the em top
    EXPECT_LE(ink.y1, 150 + 25);      // not far below the baseline
    EXPECT_LT(ink.y0, 150 - 70);      // the Chinese characters are nearly an em high

    // Every glyph has ink in its own cell; unlit, the text has exactly its colour.
    float pen = 0;
    for (const char* ch : {"深", "度", "1", "2"}) {
        float advance = 0;
        LayoutText3D(ch, &advance);
        int inCell = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 50 + std::lround(pen * 100) + 1; x < 50 + std::lround((pen + advance) * 100) - 1; ++x) {
                Pixel p = at(px, 500, x, y);
                if (!(p == Pixel{0, 0, 0})) {
                    EXPECT_EQ(p, (Pixel{255, 0, 0}));
                    ++inCell;
                }
            }
        EXPECT_GT(inCell, 200) << ch;
        pen += advance;
    }

    // Position and size: the same ink moved to (1, 0.2) and halved.
    auto moved = render(500, 200, -0.5, 4.5, -0.5, 1.5, [&] {
        DrawText3D(1, 0.2f, 0, kDepth12, 0.5f, 0, 0, 0, 1, 0, 0);
    });
    const Box small = foreground(moved, 500, 200, Pixel{0, 0, 0});
    auto expectMapped = [](int pixel, double origin, double offset, int sign, int actual) {
        // pixel -> units relative to the text origin, halved, moved, back to pixels
        double units = sign * (pixel - origin) / 100.0;
        double mapped = origin + sign * (offset + 0.5 * units) * 100.0;
        EXPECT_NEAR(actual, mapped, 2.0);
    };
    expectMapped(ink.x0, 50, 1, 1, small.x0);
    expectMapped(ink.x1, 50, 1, 1, small.x1);
    expectMapped(ink.y0, 150, 0.2, -1, small.y0);
    expectMapped(ink.y1, 150, 0.2, -1, small.y1);
}

TEST_F(Text3D, RotationOrderAndSideWall)
{
    // Looked at edge-on, only the side wall shows: a strip 0.01 em thick
    // (20 pixels at 2000 pixels per em) just left of x = 0. Turning in the
    // other order would lay the glyphs' height across the picture instead.
    struct Case { const char* name; float rotX, rotY, rotZ; double y0; };
    const std::vector<Case> cases{
        {"Y 90: the text runs away from the viewer", 0, 90, 0, 0.30},
        {"Z 90 then X 90: the text runs upwards, glyphs lying flat", 90, 0, 90, 0.20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto px = render(200, 200, -0.05, 0.05, c.y0, c.y0 + 0.1, [&] {
            DrawText3D(0, 0, 0, kDepth12, 1, c.rotX, c.rotY, c.rotZ, 1, 1, 1);
        });
        const Box strip = foreground(px, 200, 200, Pixel{0, 0, 0});
        ASSERT_FALSE(strip.empty());
        EXPECT_GE(strip.x0, 100 - 22);
        EXPECT_LE(strip.x1, 100 + 1);
        EXPECT_GE(strip.x1 - strip.x0 + 1, 18);
    }
}

TEST_F(Text3D, FrontAndBackFacesAreLitFromTheirSides)
{
    // A light shining along -Z lights a face whose normal points to +Z; the
    // back face turned to the viewer must be as bright as the front face.
    auto litPeak = [&](float rotY) {
        auto px = render(500, 200, -2.5, 2.5, -0.5, 1.5, [&] {
            const GLfloat dir[4] = {0, 0, 1, 0}, white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT0);
            glLightfv(GL_LIGHT0, GL_POSITION, dir);
            glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
            glEnable(GL_COLOR_MATERIAL);
            glEnable(GL_NORMALIZE);
            DrawText3D(rotY == 0 ? -1.5f : 1.5f, 0, 0, kDepth12, 1, 0, rotY, 0, 0, 1, 0);
            glDisable(GL_COLOR_MATERIAL);
            glDisable(GL_LIGHT0);
            glDisable(GL_NORMALIZE);
        });
        int peak = 0;
        for (std::size_t i = 1; i < px.size(); i += 3)
            peak = std::max(peak, int(px[i]));
        return peak;
    };
    EXPECT_GE(litPeak(0), 250);
    EXPECT_GE(litPeak(180), 250);
}

TEST_F(Text3D, RestoresMatrixAndVertexArraysKeepsColour)
{
    render(100, 100, -1, 1, -1, 1, [] {
        GLfloat before[16], after[16];
        glTranslatef(0.25f, 0, 0);
        glGetFloatv(GL_MODELVIEW_MATRIX, before);
        DrawText3D(0, 0, 0, "深", 2, 10, 20, 30, 0.25f, 0.5f, 0.75f);
        glGetFloatv(GL_MODELVIEW_MATRIX, after);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(before[i], after[i]);
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_FLOAT_EQ(colour[0], 0.25f);
        EXPECT_FLOAT_EQ(colour[1], 0.5f);
        EXPECT_FLOAT_EQ(colour[2], 0.75f);
    });
}

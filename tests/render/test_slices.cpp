// Slice drawing: the kept sheets give exactly the picture of issuing every
// cell in immediate mode; colours, highlight, gaps, and what a playback shows.
#include <gtest/gtest.h>

#include "core/model/voxdoc.h"
#include "core/volume/classify.h"
#include "render/headless_context.h"
#include "render/scene.h"
#include "render_test_util.h"

using namespace vox;
using vox::test::Pixel;

namespace {

constexpr int kW = 200, kH = 200;

// A 12 x 10 x 8 volume whose class is its x index / 3 (four classes), with
// a scale of four entries: red, green, blue, white.
CVoxDoc Volume()
{
    CVoxDoc doc;
    doc.grid.SetHeader(GridHeader{12, 10, 8, 0, 110, 0, 90, 0, 70, 0, 4});
    doc.grid.values.resize(doc.NodeCount());
    for (std::size_t n = 0; n < doc.grid.values.size(); ++n)
        doc.grid.values[n] = float(int(n % 12) / 3) + 0.5f;
    doc.colorScale.count = 4;
    const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int e = 0; e < 4; ++e) {
        doc.colorScale.values[std::size_t(e)] = float(e);
        for (int c = 0; c < 3; ++c)
            doc.colorScale.colors[std::size_t(e)][std::size_t(c)] = colours[e][c];
    }
    EXPECT_EQ(ClassifyNodes(doc), 0);
    doc.ResetSliceState();
    doc.display.showFrame = false;
    doc.display.showPointer = false;
    return doc;
}

ViewState View()
{
    ViewState v;
    v.shown = Shown::Grid;
    v.sliceMode = true;
    v.pictureRect = {0, 0, kW, kH};
    return v;
}

std::vector<std::uint8_t> Draw(HeadlessContext& ctx, const CVoxDoc& doc, const ViewState& view, bool immediate = false)
{
    SceneRenderer scene;
    scene.slices().SetImmediate(immediate);
    scene.Render(doc, view, Viewport{kW, kH});
    return ctx.readPixels();
}

} // namespace

TEST(SliceDrawing, KeptSheetsGiveThePictureOfEveryCell)
{
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(kW, kH, &error)) << error;
    CVoxDoc doc = Volume();
    ViewState view = View();
    view.angleX = 25, view.angleY = -30;
    doc.slices.Add(0, 4, doc.grid);
    doc.slices.Add(1, 5, doc.grid);
    doc.slices.Add(2, 2, doc.grid);
    doc.slices.Add(2, 6, doc.grid);
    doc.slices.lists[1][0].Rotate(0.5);
    doc.slices.lists[2][1].Rotate(-1.2);
    doc.slices.Select(2, 0);
    VolumeSlice& processed = doc.slices.lists[0][0];
    processed.processedImage.assign(std::size_t(processed.SampleCount() * processed.SweepCount()), 2.5f);
    processed.processedImage[5] = 0.2f;
    processed.processed = true;
    const auto kept = Draw(ctx, doc, view, false);
    const auto immediate = Draw(ctx, doc, view, true);
    EXPECT_EQ(kept, immediate);
    EXPECT_GT(test::foreground(kept, kW, kH, Pixel{0, 0, 0}).count, 2000);
}

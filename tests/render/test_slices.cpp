// Slice drawing: the kept sheets give the picture of issuing every cell in
// immediate mode (where a program colours them from a table, to within the
// rounding of the interpolated colours); colours, highlight, gaps, and what a
// playback shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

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
    EXPECT_TRUE(ClassifyNodes(doc).ok());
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

std::vector<std::uint8_t> Draw(HeadlessContext& ctx, const CVoxDoc& doc, const ViewState& view, bool immediate = false,
                               bool tables = true)
{
    SceneRenderer scene;
    scene.slices().SetImmediate(immediate);
    scene.slices().SetColourTables(tables);
    scene.Render(doc, view, Viewport{kW, kH});
    return ctx.readPixels();
}

// How two pictures differ: pixels differing at all, and by more than 2 in a
// channel.
struct Difference {
    int pixels = 0, beyondRounding = 0;
};
Difference Compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    Difference d;
    for (std::size_t p = 0; p + 2 < a.size() && p + 2 < b.size(); p += 3) {
        int most = 0;
        for (int c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(a[p + c]) - int(b[p + c])));
        d.pixels += most > 0;
        d.beyondRounding += most > 2;
    }
    return d;
}

} // namespace

// Sheets coloured from their tables interpolate the node colours as the
// rasteriser does, but not to the last bit: a pixel's colour may differ by
// rounding (at most 2 in a channel) on up to 2 % of the drawn pixels; where
// slices cross, the depth test may take the other slice at a few pixels
// (0.1 %). The border of every sheet has the edges of its cells, so a sheet
// covers the same pixels. Without the tables, every cell as two triangles
// gives the picture to the byte.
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
    // Every node's class from its position, so that most cells are shaded.
    for (std::size_t n = 0; n < doc.grid.values.size(); ++n)
        doc.grid.values[n] = float((n * 7919) % 13) * 0.3f;
    ASSERT_TRUE(ClassifyNodes(doc).ok());
    doc.Touch();
    const auto kept = Draw(ctx, doc, view, false);
    const auto immediate = Draw(ctx, doc, view, true);
    const int drawn = test::foreground(immediate, kW, kH, Pixel{0, 0, 0}).count;
    EXPECT_GT(drawn, 2000);
    EXPECT_EQ(test::foreground(kept, kW, kH, Pixel{0, 0, 0}).count, drawn);
    const Difference d = Compare(kept, immediate);
    EXPECT_LE(d.pixels, drawn / 50);
    EXPECT_LE(d.beyondRounding, drawn / 1000);
    EXPECT_EQ(Draw(ctx, doc, view, false, false), immediate);
}

namespace {

// The colours of the picture besides the black background, with their pixel counts.
std::map<std::array<int, 3>, int> Colours(const std::vector<std::uint8_t>& rgb)
{
    std::map<std::array<int, 3>, int> out;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (rgb[i] || rgb[i + 1] || rgb[i + 2])
            ++out[{rgb[i], rgb[i + 1], rgb[i + 2]}];
    return out;
}

} // namespace

TEST(SliceDrawing, ColoursHighlightProcessedAndPlayback)
{
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(kW, kH, &error)) << error;
    CVoxDoc doc = Volume();
    ViewState view = View();
    // An X slice at x = 4: every node of class 1, green, drawn without shading.
    doc.slices.Add(0, 4, doc.grid);
    auto colours = Colours(Draw(ctx, doc, view));
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours.begin()->first, (std::array<int, 3>{0, 255, 0}));
    const int area = colours.begin()->second;
    EXPECT_GT(area, 500);

    // Highlighted: red and blue halfway to full.
    doc.slices.Select(0, 0);
    colours = Colours(Draw(ctx, doc, view));
    int highlighted = 0;
    for (const auto& [c, n] : colours) {
        EXPECT_TRUE(test::near(Pixel{c[0], c[1], c[2]}, Pixel{128, 255, 128}, 1)) << c[0] << "," << c[1] << "," << c[2];
        highlighted += n;
    }
    EXPECT_EQ(highlighted, area);
    doc.slices.ClearSelection();

    // Nodes removed by the cutting box (class -100) take the colour of class 0.
    const std::vector<ClassIndex> classes = doc.classes.classOfNode.ToVector();
    doc.classes.classOfNode.Assign(std::vector<ClassIndex>(classes.size(), -100));
    doc.Touch();
    colours = Colours(Draw(ctx, doc, view));
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours.begin()->first, (std::array<int, 3>{255, 0, 0}));
    doc.classes.classOfNode.Assign(classes);
    doc.Touch();

    // A processed slice is coloured by its processed values, cell by cell.
    VolumeSlice& s = doc.slices.lists[0][0];
    s.processedImage.assign(std::size_t(s.SampleCount() * s.SweepCount()), 2.5f);
    s.processed = true;
    doc.slices.Touch();
    colours = Colours(Draw(ctx, doc, view));
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours.begin()->first, (std::array<int, 3>{0, 0, 255}));
    s.processed = false;
    doc.slices.Touch();

    // A tilt that takes samples out of the grid leaves a gap; the rest is drawn.
    s.Rotate(1.2);
    doc.slices.Touch();
    const test::Box tilted = test::foreground(Draw(ctx, doc, view), kW, kH, Pixel{0, 0, 0});
    EXPECT_GT(tilted.count, 0);
    EXPECT_NE(tilted.count, area);
    s.Rotate(0);
    doc.slices.Touch();

    // While playing in slice mode only the slice being played is drawn; out
    // of slice mode a playback shows nothing.
    doc.slices.Add(2, 3, doc.grid);
    const auto both = Draw(ctx, doc, view);
    doc.slices.StartPlayback(0);
    const auto playing = Draw(ctx, doc, view);
    EXPECT_NE(playing, both);
    EXPECT_EQ(Colours(playing).begin()->second, area);
    view.sliceMode = false;
    EXPECT_TRUE(Colours(Draw(ctx, doc, view)).empty());
    doc.slices.StopPlayback();
    view.sliceMode = true;
    EXPECT_EQ(Draw(ctx, doc, view), both);
}

// A finer plane (a store's level 0) takes the place of the node classes on an
// untilted sheet: here 40 x 40 values, red where the line's position is in its
// first half and blue beyond, across the grid's x bands of four colours. A
// tilted slice goes back to its nodes.
TEST(SliceDrawing, AFinerPlaneColoursTheUntiltedSheet)
{
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(kW, kH, &error)) << error;
    CVoxDoc doc = Volume();
    ViewState view = View();
    doc.slices.Add(2, 4, doc.grid);
    VolumeSlice& s = doc.slices.lists[2][0];
    s.fineCols = s.fineRows = 40;
    for (int k = 0; k < 40; ++k)
        for (int i = 0; i < 40; ++i)
            s.fineImage.push_back(i < 20 ? 0.5f : 2.5f);
    const auto count = [](const std::map<std::array<int, 3>, int>& c, std::array<int, 3> rgb) {
        const auto it = c.find(rgb);
        return it == c.end() ? 0 : it->second;
    };
    const auto fine = Colours(Draw(ctx, doc, view));
    EXPECT_GT(count(fine, {255, 0, 0}), 300);
    EXPECT_GT(count(fine, {0, 0, 255}), 300);
    EXPECT_EQ(count(fine, {0, 255, 0}), 0);
    EXPECT_EQ(count(fine, {255, 255, 255}), 0);
    s.Rotate(0.3);
    doc.slices.Touch();
    const auto nodes = Colours(Draw(ctx, doc, view));
    EXPECT_GT(count(nodes, {0, 255, 0}), 100);
    EXPECT_GT(count(nodes, {255, 255, 255}), 100);
}

// A slice left from another grid (a volume replaced under it) is not drawn,
// by the kept sheets, their cells or the immediate path; one of the grid is.
TEST(SliceDrawing, ASliceOfAnotherGridIsNotDrawn)
{
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(kW, kH, &error)) << error;
    CVoxDoc doc = Volume();
    ViewState view = View();
    view.angleX = 25, view.angleY = -30;
    GridHeader other = doc.grid;
    other.ny = 20;
    doc.slices.Add(0, 4, other);
    doc.slices.Add(2, 3, other);
    for (const auto [immediate, tables] : {std::pair{false, true}, std::pair{false, false}, std::pair{true, true}})
        EXPECT_TRUE(Colours(Draw(ctx, doc, view, immediate, tables)).empty()) << immediate << tables;
    doc.slices.Add(1, 5, doc.grid);
    EXPECT_GT(test::foreground(Draw(ctx, doc, view), kW, kH, Pixel{0, 0, 0}).count, 500);
}

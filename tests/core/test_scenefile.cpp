// The scene file: every field written and read back, old files, damaged files
// refused without touching the document; the point table of "数据输出".
#include <gtest/gtest.h>

#include <bit>
#include <csignal>
#include <sys/resource.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/service/shownsteps.h"
#include "core/service/shown.h"
#include "core/base/binio.h"
#include "core/base/blank.h"
#include "core/base/recording.h"
#include "core/formats/pointfile.h"
#include "core/formats/pointtable.h"
#include "core/scene/scenefile.h"
#include "core/service/open.h"
#include "core/objects/sceneobject_record.h"
#include "core/objects/objectlist.h"
#include "core/volume/loading.h"
#include "tests/support/tempdir.h"

using namespace vox;

namespace {

// A file that cannot be opened yields an empty vector here, with no error, because the stream
// iterator of a failed stream equals the end iterator at once. The check against the expected
// bytes is what notices it. Binary mode keeps the bytes as they are on disk.
std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes v low byte first, the order in which the scene file holds its 32-bit fields: 1289 (0x509)
// becomes 09 05 00 00. The cast to unsigned makes the shifts of a negative value well defined, so
// -3 becomes FD FF FF FF. There is no bounds check; the caller must make sure that at + 4 does not
// pass the end.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(std::uint32_t(v) >> (8 * i));
}

// A 4 x 3 x 5 volume shown in voxel mode, with one blank node.
void MakeVolume(CVoxDoc& doc, ViewState& view, int mode = 1)
{
    // The dimensions come first because NodeCount() sizes the value array from them: 4 * 3 * 5 =
    // 60 nodes.
    doc.grid.nx = 4, doc.grid.ny = 3, doc.grid.nz = 5;
    doc.grid.xMin = 0, doc.grid.xMax = 30, doc.grid.yMin = -20, doc.grid.yMax = 0, doc.grid.zMin = 100,
    doc.grid.zMax = 140, doc.grid.valueMin = 1, doc.grid.valueMax = 60;
    doc.grid.values.resize(doc.NodeCount());
    // Each node gets its own value, 1 to 60, which matches valueMin and valueMax above and makes a
    // misplaced node show up in a comparison.
    for (std::size_t i = 0; i < doc.grid.values.size(); ++i)
        doc.grid.values[i] = 1.0f + float(i);
    // Node 7 held 8, so blanking it leaves the smallest and largest values, 1 and 60, in place.
    // With x running fastest, 7 = 3 + 4 * 1 is the last node of the second row in the first layer.
    doc.grid.values[7] = kBlankValue;
    doc.SpreadColorScale();
    doc.ResetSliceState();
    doc.display.displayMode = mode;
    // A fatal check returns from this helper alone, not from the test that called it, which goes
    // on with a half-prepared document. Such checks also need the function to return void.
    ASSERT_EQ(PrepareVolumeDisplayShown(doc, view), 0);
}

// Builds the record form of an object, with raw GBK bytes and packed colours, where
// MakeSceneObject builds the form the document holds. The damaged-file test turns it into a
// SceneObject with ObjectOfRecord. The result depends on the arguments alone, so calling it again
// with the same ones gives the same path length, which that test uses to compute an offset.
SceneObjectRecord MakeObject(int type, int seed)
{
    SceneObjectRecord o;
    o.type = type;
    o.sectionSize = 11 + seed;
    o.nRow = 2, o.nCol = 3;
    o.xLL = 1.5 + seed, o.yLL = -2.25, o.xSize = 0.5, o.ySize = 0.75, o.zLow = -9, o.zHigh = 9, o.rotation = 0,
    o.blankValue = 1.70141e38;
    o.placedInScene = true;
    o.sceneXMin = 1, o.sceneXMax = 2, o.sceneYMin = 3, o.sceneYMax = 4, o.sceneZMin = 5, o.sceneZMax = 6;
    o.translateX = 0.1, o.rotateY = 45, o.scaleZ = 2;
    o.countX = 2, o.countY = 3, o.countZ = 4, o.orientation = 2;
    o.dx = 0.5, o.colorMin = -1, o.colorMax = 7;
    o.headX = 10, o.headY = 20, o.headZ = 30;
    // Written as single characters because a hex escape in a string literal takes in every hex
    // digit that follows: "\xaeA1" would be read as one escape. The path further down can be a
    // literal, since the dot after \xce ends the escape.
    const std::vector<char> name = {'\xbe', '\xae', 'A', '1'}; // 井A1 in GBK
    std::memcpy(o.wellName.data(), name.data(), name.size());
    o.labelColor = 0x00ff00, o.labelOn = true, o.symbolOn = true, o.alpha = 0.25, o.transparent = true;
    o.textureChoice = 1, o.textureLoaded = true, o.textureOn = true;
    o.texturePath = "/tmp/\xb5\xd8\xd0\xce.bmp"; // 地形 in GBK
    o.colorScale.count = 3;
    o.colorScale.SpreadEvenly(-1, 7);
    o.colorScale.colors[1] = {1, 2, 3};
    const std::int64_t d = o.ValueCount();
    for (std::int64_t i = 0; i < d; ++i) {
        o.nodeValues.push_back(double(i) * 1.5 + seed);
        // A solid gets no overlay values; other types get one per node value, 0, -1, -2 and so on,
        // so the two arrays cannot be mistaken for each other.
        if (type != SceneObjectRecord::kSolid)
            o.overlayValues.push_back(-double(i));
    }
    return o;
}

// A scene object of the given type with every stored field set away from
// its defaults; values per node as the file stores them for the type.
SceneObject MakeSceneObject(int type, int seed)
{
    // The seed shifts several fields, so objects of the same scene differ and a reader that mixed
    // up their order would be caught by ExpectSameObject.
    SceneObject o;
    o.type = type;
    o.sectionSize = 11 + seed;
    // A well log has a 1 x 1 grid; its number of values comes from countY below instead of from
    // rows and columns.
    o.nRow = type == kObjectWellLog ? 1 : 2, o.nCol = type == kObjectWellLog ? 1 : 3;
    o.xLL = 1.5 + seed, o.yLL = -2.25, o.xSize = 0.5, o.ySize = 0.75, o.zLow = -9, o.zHigh = 9;
    o.blankValue = 1.70141e38;
    // Odd seeds give a placed object and even seeds one that is not, so a scene with seeds 1 to 5
    // stores both states.
    o.placedInScene = seed % 2 == 1;
    o.sceneXMin = 1, o.sceneXMax = 2, o.sceneYMin = 3, o.sceneYMax = 4, o.sceneZMin = 5, o.sceneZMax = 6;
    o.sceneValueMin = -3, o.sceneValueMax = 9;
    o.translateX = 0.1 * seed, o.translateY = -1, o.translateZ = 2;
    o.rotateX = 10, o.rotateY = 45, o.rotateZ = -30;
    o.scaleX = 0.5, o.scaleY = 1.25, o.scaleZ = 2;
    o.countX = 2, o.countY = 3, o.countZ = 4, o.orientation = seed % 3;
    o.dx = 0.5, o.dy = 0.25, o.dz = 2;
    o.xMin = -1, o.xMax = 4, o.yMin = -2, o.yMax = 5, o.zMin = -3, o.zMax = 6, o.colorMin = -1, o.colorMax = 7;
    // Head, name, label and symbol are set for well logs alone; the other types keep their
    // defaults for these fields, and ExpectSameObject compares them for every type.
    if (type == kObjectWellLog) {
        o.headX = 10, o.headY = 20, o.headZ = 30, o.hasHead = true;
        o.SetWellName("井A1");
        o.labelColor = {0, 255, 0}, o.labelOn = true, o.labelSize = 0.3;
        o.symbolColor = {12, 34, 56}, o.symbolOn = true, o.symbolSize = 0.05;
    }
    o.alpha = 0.25, o.transparent = true;
    o.textureChoice = 1, o.textureLoaded = true, o.textureOn = true;
    o.texturePath = "/tmp/地形.bmp";
    o.colorScale.count = 3;
    o.colorScale.SpreadEvenly(-1, 7);
    // Changed after the scale is spread, so that one entry holds a colour chosen by hand. A reader
    // that rebuilt the scale from its range instead of taking the stored colours would fail the
    // comparison.
    o.colorScale.colors[1] = {1, 2, 3};
    // The number of values must agree with the counts set above, since it follows from the type: a
    // solid has 2 * 3 * 4 = 24, a well log countY = 3, and a surface or grid slice 3 * 2 = 6. The
    // first factor is widened to 64 bits so that the product is not formed in int.
    const std::int64_t d = type == kObjectSolid     ? std::int64_t(o.countX) * o.countY * o.countZ
                           : type == kObjectWellLog ? o.countY
                                                    : std::int64_t(o.nCol) * o.nRow;
    for (std::int64_t i = 0; i < d; ++i) {
        o.nodeValues.push_back(double(i) * 1.5 + seed);
        if (type != kObjectSolid) // a solid's overlay values are not stored
            o.overlayValues.push_back(-double(i));
    }
    return o;
}

// The terrain laid on the volume of MakeVolume (4 x 5 nodes), then moved,
// scaled and recoloured in the object dialog.
void LayTestTerrain(CVoxDoc& doc)
{
    // The terrain has one node per x and z node of the volume, 4 * 5 = 20. Its y range, 100 to
    // 140, is therefore the volume's z range, and its heights 2 + n % 5 run from 2 to 6, as zMin
    // and zMax say.
    SceneObject t;
    t.nCol = doc.grid.nx, t.nRow = doc.grid.nz;
    t.xMin = 0, t.xMax = 30, t.yMin = 100, t.yMax = 140, t.zMin = 2, t.zMax = 6;
    for (int n = 0; n < t.nCol * t.nRow; ++n)
        t.nodeValues.push_back(2 + n % 5);
    // Attached before the changes below, so those stand for edits made to a terrain already on the
    // volume. The object is a local copy until the last line moves it into the document; if
    // attaching fails, the check returns and doc.terrain is not set.
    ASSERT_EQ(AttachTerrain(doc, t), 0);
    t.translateY = 0.5, t.scaleY = 3, t.rotateZ = 15;
    t.colorScale.colors[0] = {200, 100, 50};
    t.colorScale.values[0] = 2.5f;
    t.texturePath = "/tmp/地形.bmp";
    doc.terrain = std::move(t);
}

// Compares the object read back (b) with the one expected (a). Floating-point fields are compared
// exactly, because storing and reading a number must not change it. A field added to the scene
// file needs a place in one of these groups, or its loss will go unnoticed.
void ExpectSameObject(const SceneObject& b, const SceneObject& a, const std::string& what)
{
    // Adds the object's name to every failure reported until the function returns; without it the
    // failures of several objects in a loop would look alike.
    SCOPED_TRACE(what);
    EXPECT_EQ(std::tie(b.type, b.sectionSize, b.nRow, b.nCol), std::tie(a.type, a.sectionSize, a.nRow, a.nCol));
    EXPECT_EQ(std::tie(b.xLL, b.yLL, b.xSize, b.ySize, b.zLow, b.zHigh, b.rotation, b.blankValue),
              std::tie(a.xLL, a.yLL, a.xSize, a.ySize, a.zLow, a.zHigh, a.rotation, a.blankValue));
    EXPECT_EQ(b.placedInScene, a.placedInScene);
    EXPECT_EQ(std::tie(b.sceneXMin, b.sceneXMax, b.sceneYMin, b.sceneYMax, b.sceneZMin, b.sceneZMax, b.sceneValueMin,
                       b.sceneValueMax),
              std::tie(a.sceneXMin, a.sceneXMax, a.sceneYMin, a.sceneYMax, a.sceneZMin, a.sceneZMax, a.sceneValueMin,
                       a.sceneValueMax));
    EXPECT_EQ(std::tie(b.translateX, b.translateY, b.translateZ, b.rotateX, b.rotateY, b.rotateZ, b.scaleX, b.scaleY,
                       b.scaleZ),
              std::tie(a.translateX, a.translateY, a.translateZ, a.rotateX, a.rotateY, a.rotateZ, a.scaleX, a.scaleY,
                       a.scaleZ));
    EXPECT_EQ(std::tie(b.countX, b.countY, b.countZ, b.orientation), std::tie(a.countX, a.countY, a.countZ, a.orientation));
    EXPECT_EQ(std::tie(b.dx, b.dy, b.dz, b.xMin, b.xMax, b.yMin, b.yMax, b.zMin, b.zMax, b.colorMin, b.colorMax),
              std::tie(a.dx, a.dy, a.dz, a.xMin, a.xMax, a.yMin, a.yMax, a.zMin, a.zMax, a.colorMin, a.colorMax));
    EXPECT_EQ(std::tie(b.headX, b.headY, b.headZ, b.hasHead), std::tie(a.headX, a.headY, a.headZ, a.hasHead));
    EXPECT_EQ(b.WellName(), a.WellName());
    EXPECT_EQ(std::tie(b.labelSize, b.labelOn, b.labelColor, b.symbolSize, b.symbolOn, b.symbolColor),
              std::tie(a.labelSize, a.labelOn, a.labelColor, a.symbolSize, a.symbolOn, a.symbolColor));
    EXPECT_EQ(std::tie(b.alpha, b.transparent, b.textureChoice, b.textureLoaded, b.textureOn, b.texturePath),
              std::tie(a.alpha, a.transparent, a.textureChoice, a.textureLoaded, a.textureOn, a.texturePath));
    EXPECT_EQ(b.nodeValues, a.nodeValues);
    EXPECT_EQ(b.overlayValues, a.overlayValues);
    EXPECT_EQ(std::tie(b.yRaiseLow, b.yRaiseHigh), std::tie(a.yRaiseLow, a.yRaiseHigh));
    EXPECT_EQ(std::tie(b.colorScale.count, b.colorScale.rangeMin, b.colorScale.rangeMax),
              std::tie(a.colorScale.count, a.colorScale.rangeMin, a.colorScale.rangeMax));
    // Entries at or beyond count are not part of the scale and are left out of the comparison.
    for (int e = 0; e < a.colorScale.count; ++e) {
        EXPECT_EQ(b.colorScale.values[e], a.colorScale.values[e]);
        EXPECT_EQ(b.colorScale.colors[e], a.colorScale.colors[e]);
    }
}

// Everything the file holds set away from its defaults.
void MakeRichScene(CVoxDoc& doc, ViewState& view)
{
    // The volume comes first: the slices below take its grid header, the terrain takes its
    // dimensions, and the layer states can be set by index once the display has been prepared.
    MakeVolume(doc, view);
    DisplaySettings& d = doc.display;
    d.transparent = true, d.transparency = 0.7f;
    d.scaleX = 1.5f, d.scaleY = 0.5f, d.scaleZ = 2.0f;
    d.showPointer = false, d.showLegendValues = false;
    d.fontScale = 0.4f, d.fontColor = {1, 2, 3};
    d.majorTickLength = 0.05f, d.minorTickLength = 0.02f, d.majorTickColor = {4, 5, 6}, d.minorTickColor = {7, 8, 9};
    d.frameFlags[3] = 0;
    d.axes[0].title = std::string(49, 'x');          // the longest title the field holds
    d.axes[1].title = "深度（米）";
    d.axes[2].edges = {true, false, true, true};
    d.axes[2].showFirstLabel = true, d.axes[2].spare = 7, d.axes[2].tickCount = 13, d.axes[2].labelInterval = 3;
    d.axes[2].axisMin = 100, d.axes[2].axisMax = 140, d.axes[2].axisStep = 8, d.axes[2].decimals = 2;

    AnnotationSet& p = doc.annotations;
    p.postOn = true, p.postHasLabels = true;
    p.postPath = "/data/点位.dat";
    p.postColX = 1, p.postColY = 0, p.postColZ = 3, p.postColText = 4;
    p.postFirstLine = {"x", "y", "z", "名称"};
    // The counts must match the data given: four names in the first line, and two entries each in
    // postX, postZ and postLabels.
    p.postColumns = 4, p.postLines = 2, p.postCount = 2;
    p.postX = {1.5f, 2.5f}, p.postZ = {110, 120};
    p.postLabels = {"孔1", "B"};
    p.postSymbolColor = {9, 8, 7}, p.postFontColor = {6, 5, 4}, p.postSymbolScale = 2, p.postTextScale = 0.5f;
    p.postInterval = 2, p.postDecimals = 3, p.postSide = 1;

    // One slice on axis 0, none on axis 1 and two on axis 2, so the file holds an empty list, a
    // single entry and several. One of them is also rotated, which gives it an angle and samples
    // of its own.
    ASSERT_EQ(doc.slices.Add(0, 1, doc.grid.Header()), 1);
    ASSERT_EQ(doc.slices.Add(2, 3, doc.grid.Header()), 1);
    ASSERT_EQ(doc.slices.Add(2, 0, doc.grid.Header()), 1);
    doc.slices.lists[2][0].Rotate(0.3);

    view.angleX = 30.25, view.angleY = -12.5, view.angleZ = 7;
    view.viewDistance = 6.5f, view.panX = 0.25f, view.panY = -0.5f, view.panZ = 1;
    view.exportScaleX = 2, view.exportScaleY = 3, view.exportScaleZ = 4;
    view.dragStart = {120, 340};
    // Layer 1 is left as it was, so the stored list mixes changed and unchanged states.
    view.layerStates[0] = LayerTransparent;
    view.layerStates[2] = LayerHidden;

    LayTestTerrain(doc);
    *doc.objects = {MakeSceneObject(kObjectSurface, 1), MakeSceneObject(kObjectGridSlice, 2),
                   MakeSceneObject(kObjectSolid, 3), MakeSceneObject(kObjectWellLog, 4)};
    // With countY at 0 the log has no values, so both arrays are emptied to agree with the count.
    // The head coordinates are cleared together with hasHead.
    SceneObject emptyLog = MakeSceneObject(kObjectWellLog, 5);
    emptyLog.countY = 0;
    emptyLog.nodeValues.clear();
    emptyLog.overlayValues.clear();
    emptyLog.headX = emptyLog.headY = emptyLog.headZ = 0, emptyLog.hasHead = false;
    doc.objects->push_back(emptyLog); // a well log without points or head reads back too
}

// The framework builds a new fixture for every test, so each starts with an empty folder and no
// messages. The tests do not hand ui to the calls they check, but read from it what those calls
// reported.
class SceneFileTest : public ::testing::Test {
protected:
    test::TempDir dir;
    RecordingUi ui;
};

TEST_F(SceneFileTest, RoundTripRestoresEveryFieldAndWritesTheSameBytesAgain)
{
    CVoxDoc doc;
    ViewState view;
    MakeRichScene(doc, view);
    const std::string path = dir.file("scene.g3d");
    ASSERT_EQ(WriteSceneFile(path, doc, view), SceneOk);
    const std::vector<std::uint8_t> written = ReadAll(path);
    // The file on disk equals the bytes built in memory. The tests below rely on this when they
    // take SceneFileBytes as the content of a file or as a snapshot of a document.
    EXPECT_EQ(written, SceneFileBytes(doc, view));

    CVoxDoc back;
    ViewState backView;
    // Reopened in the same run: the angles' high-order halves are those of the saved view.
    backView.angleX = view.angleX, backView.angleY = view.angleY, backView.angleZ = view.angleZ;
    SceneFileInfo info;
    // The streamed text is evaluated when the check fails, not before, so front() is not called on
    // the empty list a successful read leaves behind.
    ASSERT_EQ(ReadSceneFile(path, back, backView, &info), SceneOk) << ui.texts().front();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(info.version, kSceneVersion);

    EXPECT_EQ(back.grid.Header(), doc.grid.Header());
    // Nodes without a class (classOfNode below 0) do not keep their value in the file: they come
    // back as kSceneHiddenValue. Comparing with the grid's own values directly would therefore
    // fail, and the expected array is adjusted first.
    std::vector<float> expected = doc.grid.values;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (doc.classes.classOfNode[i] < 0)
            expected[i] = kSceneHiddenValue;
    EXPECT_EQ(back.grid.values, expected);
    EXPECT_EQ(back.colorScale.count, doc.colorScale.count);
    for (int e = 0; e < doc.colorScale.count; ++e) {
        EXPECT_EQ(back.colorScale.values[e], doc.colorScale.values[e]);
        EXPECT_EQ(back.colorScale.colors[e], doc.colorScale.colors[e]);
    }
    const DisplaySettings &d = doc.display, &b = back.display;
    EXPECT_EQ(b.displayMode, d.displayMode);
    EXPECT_EQ(b.transparent, d.transparent);
    EXPECT_EQ(b.transparency, d.transparency);
    EXPECT_EQ(std::tie(b.scaleX, b.scaleY, b.scaleZ), std::tie(d.scaleX, d.scaleY, d.scaleZ));
    EXPECT_EQ(std::tie(b.showPointer, b.showFrame, b.showLegendValues),
              std::tie(d.showPointer, d.showFrame, d.showLegendValues));
    EXPECT_EQ(std::tie(b.fontScale, b.fontColor), std::tie(d.fontScale, d.fontColor));
    EXPECT_EQ(std::tie(b.majorTickLength, b.minorTickLength, b.majorTickColor, b.minorTickColor),
              std::tie(d.majorTickLength, d.minorTickLength, d.majorTickColor, d.minorTickColor));
    EXPECT_EQ(b.frameFlags, d.frameFlags);
    for (int a = 0; a < 3; ++a) {
        const AxisSettings &x = d.axes[a], &y = b.axes[a];
        EXPECT_EQ(y.edges, x.edges);
        EXPECT_EQ(std::tie(y.showFirstLabel, y.showLastLabel, y.spare, y.tickCount, y.labelInterval, y.title),
                  std::tie(x.showFirstLabel, x.showLastLabel, x.spare, x.tickCount, x.labelInterval, x.title));
        EXPECT_EQ(std::tie(y.axisMin, y.axisMax, y.axisStep, y.decimals),
                  std::tie(x.axisMin, x.axisMax, x.axisStep, x.decimals));
    }
    const AnnotationSet &p = doc.annotations, &q = back.annotations;
    EXPECT_EQ(std::tie(q.postOn, q.postHasLabels, q.postPath, q.postColX, q.postColY, q.postColZ, q.postColText),
              std::tie(p.postOn, p.postHasLabels, p.postPath, p.postColX, p.postColY, p.postColZ, p.postColText));
    EXPECT_EQ(std::tie(q.postFirstLine, q.postColumns, q.postLines, q.postCount),
              std::tie(p.postFirstLine, p.postColumns, p.postLines, p.postCount));
    EXPECT_EQ(std::tie(q.postX, q.postY, q.postZ, q.postLabels), std::tie(p.postX, p.postY, p.postZ, p.postLabels));
    EXPECT_EQ(std::tie(q.postSymbolColor, q.postFontColor, q.postSymbolScale, q.postTextScale),
              std::tie(p.postSymbolColor, p.postFontColor, p.postSymbolScale, p.postTextScale));
    EXPECT_EQ(std::tie(q.postInterval, q.postDecimals, q.postSide), std::tie(p.postInterval, p.postDecimals, p.postSide));

    for (int a = 0; a < 3; ++a) {
        // Fatal, because the loop below indexes both lists up to this count.
        ASSERT_EQ(back.slices.count(a), doc.slices.count(a));
        for (int s = 0; s < doc.slices.count(a); ++s) {
            EXPECT_EQ(back.slices.lists[a][s].index, doc.slices.lists[a][s].index);
            EXPECT_EQ(back.slices.lists[a][s].angle, doc.slices.lists[a][s].angle);
            EXPECT_EQ(back.slices.lists[a][s].samples, doc.slices.lists[a][s].samples);
        }
        EXPECT_EQ(back.slices.occupied[a], doc.slices.occupied[a]);
    }

    // These match because backView started with the same angles; the file alone does not restore a
    // full angle, as the next test shows.
    EXPECT_EQ(backView.angleX, view.angleX);
    EXPECT_EQ(backView.angleY, view.angleY);
    EXPECT_EQ(backView.angleZ, view.angleZ);
    EXPECT_EQ(std::tie(backView.viewDistance, backView.panX, backView.panY, backView.panZ),
              std::tie(view.viewDistance, view.panX, view.panY, view.panZ));
    EXPECT_EQ(std::tie(backView.exportScaleX, backView.exportScaleY, backView.exportScaleZ),
              std::tie(view.exportScaleX, view.exportScaleY, view.exportScaleZ));
    EXPECT_EQ(backView.dragStart.x, view.dragStart.x);
    EXPECT_EQ(backView.dragStart.y, view.dragStart.y);
    EXPECT_EQ(backView.layerStates, view.layerStates); // applied after the rebuild of the layers
    EXPECT_TRUE(backView.dataShown());
    EXPECT_EQ(back.GroupCount(), doc.GroupCount());

    // The objects as they were, not placed again; the terrain on the volume
    // with its own transform and colours, and the volume not raised twice.
    ASSERT_TRUE(back.terrain.has_value());
    ExpectSameObject(*back.terrain, *doc.terrain, "terrain");
    ASSERT_EQ(back.objects->size(), doc.objects->size());
    for (std::size_t n = 0; n < doc.objects->size(); ++n)
        ExpectSameObject((*back.objects)[n], (*doc.objects)[n], "object " + std::to_string(n));
    // The objects keep their order, so index 3 is the well log made with seed 4.
    EXPECT_EQ((*back.objects)[3].WellName(), "井A1");
    EXPECT_EQ(info.objectCount, int(doc.objects->size()));
    EXPECT_TRUE(info.terrainPresent);

    // What was read is written again byte for byte.
    EXPECT_EQ(SceneFileBytes(back, backView), written);

    // Deleting the read terrain lowers the volume to where it stood before the terrain.
    DeleteObject(back, int(back.objects->size()));
    // DeleteObject was given the number of objects, 5, one past the last index of the list; that
    // index stands for the terrain. The limits expected are those MakeVolume set. This step
    // changes the document that was read, so it has to follow the byte comparison.
    EXPECT_EQ(back.grid.yMin, -20.0);
    EXPECT_EQ(back.grid.yMax, 0.0);
}

TEST_F(SceneFileTest, StoredRotationReplacesOnlyTheLowOrderHalves)
{
    CVoxDoc doc;
    ViewState view;
    MakeVolume(doc, view);
    // 30.25 is 0x403E400000000000 as a double. Reading into a view at -100.0, 0xC059000000000000,
    // must keep the upper half C0590000 and take the lower 32 bits from the file, here zero.
    view.angleX = 30.25;
    const std::string path = dir.file("a.g3d");
    ASSERT_EQ(WriteSceneFile(path, doc, view), SceneOk);
    CVoxDoc back;
    ViewState other;
    other.angleX = -100.0;
    ASSERT_EQ(ReadSceneFile(path, back, other), SceneOk);
    // Compares bit patterns, since a numeric comparison could not look at the two halves of a
    // double separately.
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    EXPECT_EQ(bits(other.angleX) >> 32, bits(-100.0) >> 32);
    EXPECT_EQ(std::uint32_t(bits(other.angleX)), std::uint32_t(bits(30.25)));
}

TEST_F(SceneFileTest, OldVersionStopsAfterTheSlicesAndDropsTheTerrain)
{
    CVoxDoc doc;
    ViewState view;
    MakeRichScene(doc, view);
    // Objects and terrain are removed so that the part to be cut off has a known length and stands
    // at the very end of the bytes.
    doc.objects->clear();
    doc.terrain.reset();
    doc.annotations.postOn = false;
    std::vector<std::uint8_t> bytes = SceneFileBytes(doc, view);
    // Without the 1288 tail: transparency (5), layer count and states, terrain flag, object count.
    bytes.resize(bytes.size() - (5 + 4 + 4 * std::size_t(doc.colorScale.count) + 8));
    // The version is the first field of the file, so the shortened bytes now claim to be an old
    // scene that ends where they do.
    Put32(bytes, 0, kSceneVersionOld);
    const std::string path = dir.write("old.g3d", bytes);

    CVoxDoc current;
    ViewState currentView;
    MakeVolume(current, currentView);
    // These differ from the true and 0.7 of the rich scene. The old format does not carry them, so
    // the values set here must still stand after the read.
    current.display.transparent = false;
    current.display.transparency = 0.2f;
    LayTestTerrain(current);
    *current.objects = {MakeSceneObject(kObjectSurface, 5)};
    SceneFileInfo info;
    ASSERT_EQ(ReadSceneFile(path, current, currentView, &info), SceneOk);
    EXPECT_EQ(info.version, kSceneVersionOld);
    EXPECT_FALSE(current.display.transparent);
    EXPECT_EQ(current.display.transparency, 0.2f);
    EXPECT_FALSE(current.terrain.has_value());
    // Unlike the terrain, objects already in the document survive an old file: the one left has
    // section size 11 + 5 = 16. The slices and the axis title, on the other hand, come from the
    // file.
    ASSERT_EQ(current.objects->size(), 1u);
    EXPECT_EQ((*current.objects)[0].sectionSize, 16);
    EXPECT_EQ(current.slices.total(), 3);
    EXPECT_EQ(current.display.axes[1].title, "深度（米）");
}

// A damaged file is refused with its message and the document and view stay as they were.
TEST_F(SceneFileTest, DamagedFilesAreRefusedAndLeaveTheDocumentUntouched)
{
    CVoxDoc rich;
    ViewState richView;
    MakeRichScene(rich, richView);
    const std::vector<std::uint8_t> good = SceneFileBytes(rich, richView);

    // A plain scene: no annotations, slices or objects, so offsets are simple.
    CVoxDoc plain;
    ViewState plainView;
    MakeVolume(plain, plainView);
    const std::vector<std::uint8_t> simple = SceneFileBytes(plain, plainView);
    const std::size_t nodes = plain.NodeCount();
    // The node values start at byte 52 and take four bytes each, so with 60 nodes the colour count
    // is at 52 + 240 + 4 = 296.
    const std::size_t colorCountAt = 52 + 4 * nodes + 4;
    // Counted from the end: the last 8 bytes are the terrain flag and the object count, before
    // them one 4-byte state per layer, and before those the layer count itself. A plain scene is
    // needed, because objects would follow the count and move the end.
    const std::size_t layerCountAt = simple.size() - 8 - 4 * std::size_t(plain.colorScale.count) - 4;
    const std::size_t objectCountAt = simple.size() - 4;

    // One object record after a plain scene: its fields at fixed offsets.
    CVoxDoc withObject = plain;
    *withObject.objects = {ObjectOfRecord(MakeObject(1, 0))};
    const std::vector<std::uint8_t> objectFile = SceneFileBytes(withObject, plainView);
    // The object count is the last field of a plain scene, so the first record begins exactly
    // where that file ends. Its version is at +0, its type at +4, its rows at +12 and its columns
    // at +16.
    const std::size_t record = simple.size();
    // Sums the sizes of the stored fields up to the value counts. The texture path has no fixed
    // length and is measured in the record, where it is GBK: 5 + 4 + 4 = 13 bytes, which puts the
    // counts 443 bytes into the record. A field added to the record before the counts must be
    // added here too.
    const std::size_t countsAt = record + 4 + 4 + 80 + 1 + 17 * 8 + 16 + 11 * 8 + 24 + 20 + 8 + 4 + 1 + 8 + 4 + 1 +
                                 8 + 1 + 4 + 12 + 2 + 4 + MakeObject(1, 0).texturePath.size();

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t at;
        std::int32_t value;
        const char* message;
    };
    // Each case overwrites one 32-bit field of a good file and names the exact message expected;
    // the texts for a bad type and for missing values differ by one character. The oversized
    // counts must be refused before memory is taken for them: 0x7fffffff as the third node count,
    // with 4 * 3 nodes per layer, would mean about 103 GB of floats.
    const std::vector<Case> cases = {
        {"empty file", {}, 0, 0, "读取文件错误！"},
        {"unknown version", simple, 0, 1289, "不支持的文件类型！"},
        {"display mode 3", simple, 4, 3, "读取文件错误！"},
        {"nx of 1", simple, 8, 1, "读取文件错误！"},
        {"node counts beyond the file", simple, 16, 0x7fffffff, "读取文件错误！"},
        {"negative node count", simple, 12, -3, "读取文件错误！"},
        {"no colours", simple, colorCountAt, 0, "读取文件错误！"},
        {"501 colours", simple, colorCountAt, 501, "读取文件错误！"},
        {"501 layers", simple, layerCountAt, 501, "读取文件错误！"},
        {"negative layer count", simple, layerCountAt, -1, "读取文件错误！"},
        {"layer state 3", simple, layerCountAt + 4, 3, "读取文件错误！"},
        {"negative layer state", simple, layerCountAt + 8, -1, "读取文件错误！"},
        {"objects beyond the file", simple, objectCountAt, 1000000, "读取文件错误！"},
        {"object of another version", objectFile, record, 1287, "读取文件错误！"},
        {"object type 101", objectFile, record + 4, 101, "读取数据异常错误！"},
        {"object without columns", objectFile, record + 16, 0, "读取数据异常错误！"},
        {"object without values", objectFile, countsAt, 0, "读数据异常错误！"},
        {"object rows beyond the file", objectFile, record + 12, 100000000, "读取文件错误！"},
    };
    // Taken by value, because the bytes are patched below and the table is const.
    for (Case c : cases) {
        // The empty file has no bytes to patch, and Put32 would write outside the vector.
        if (!c.bytes.empty())
            Put32(c.bytes, c.at, c.value);
        // An object without values needs both adjacent counts at zero; the table can patch one
        // field, so the second is cleared here.
        if (std::string(c.name) == "object without values")
            Put32(c.bytes, c.at + 4, 0);
        CVoxDoc doc;
        ViewState view;
        MakeRichScene(doc, view);
        // The serialised bytes serve as a snapshot of document and view together. The read starts
        // from a rich scene, so losing any stored part of it, objects and terrain included, would
        // show in the comparison after the refusal.
        const std::vector<std::uint8_t> before = SceneFileBytes(doc, view);
        // Cleared after the scene is built, so the count of one below covers the read alone.
        ui.messages.clear();
        EXPECT_LT(ReadSceneFile(dir.write("bad.g3d", c.bytes), doc, view), 0) << c.name;
        ASSERT_EQ(ui.messages.size(), 1u) << c.name;
        EXPECT_EQ(ui.messages[0].text, c.message) << c.name;
        EXPECT_EQ(SceneFileBytes(doc, view), before) << c.name;
    }

    // Cut short anywhere: every few bytes, and at every byte of the last
    // object records and around the fields before the values.
    for (std::size_t n = 1; n < good.size(); n += (n < 64 || n > good.size() - 700 ? 1 : 29)) {
        // Lengths run from 1 to one byte short of the whole file; length 0 is in the table above.
        // The step is 1 below 64 bytes and within the last 700, and 29 between. The subtraction
        // good.size() - 700 is unsigned, so the rich scene has to stay longer than 700 bytes, or
        // the end would no longer be tested byte by byte.
        CVoxDoc doc;
        ViewState view;
        MakeVolume(doc, view);
        const std::vector<std::uint8_t> before = SceneFileBytes(doc, view);
        ui.messages.clear();
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        EXPECT_LT(ReadSceneFile(dir.write("cut.g3d", cut), doc, view), 0) << n;
        ASSERT_EQ(ui.messages.size(), 1u) << n;
        EXPECT_EQ(ui.messages[0].text, "读取文件错误！") << n;
        EXPECT_EQ(SceneFileBytes(doc, view), before) << n;
    }

    // Bytes after the last object are left alone.
    std::vector<std::uint8_t> trailing = good;
    // The object count tells the reader where to stop, so three more bytes do not make the file
    // invalid.
    trailing.insert(trailing.end(), {1, 2, 3});
    CVoxDoc doc;
    ViewState view;
    EXPECT_EQ(ReadSceneFile(dir.write("trailing.g3d", trailing), doc, view), SceneOk);
}

TEST_F(SceneFileTest, AFailedSaveKeepsTheOldFile)
{
    CVoxDoc doc;
    ViewState view;
    MakeVolume(doc, view);
    // The folder "missing" does not exist, so the file cannot be created, and the save reports
    // this with one message.
    EXPECT_EQ(WriteSceneFile(dir.file("missing/x.g3d"), doc, view), SceneCannotCreate);
    ASSERT_EQ(ui.texts(), std::vector<std::string>{"创建文件失败!"});
    EXPECT_EQ(ReadSceneFile(dir.file("missing.g3d"), doc, view), SceneCannotOpen);
    EXPECT_EQ(ui.texts().back(), "打开文件失败！");

    // A write that fails halfway (no file may grow beyond 100 bytes): the old file stays as it was.
    const std::string old(5000, 'o');
    const std::string path = dir.write("old.g3d", old);
    // Kept so that the limit can be put back; it applies to the whole process, and a limit left in
    // place would make later tests fail when they write files.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the size limit raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write returns an error instead, and that is the path to be tested.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // Lowers the soft limit and leaves the hard one alone, since an ordinary process cannot raise
    // a hard limit again. The 60 node values alone take 240 bytes, so the save is bound to exceed
    // 100.
    limit.rlim_cur = 100;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The result is kept and checked after the limit and the signal handler are restored. A fatal
    // check in between would return with both still changed.
    const int written = WriteSceneFile(path, doc, view);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(written, SceneWriteFailed);
    EXPECT_EQ(ui.texts().back(), "保存文件失败！");
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
    // Nothing but the old file is in the folder: the failed save leaves no partial file under
    // another name.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"old.g3d"});
}

// ---------------------------------------------------------------- point table

class PointTableTest : public ::testing::Test {
protected:
    test::TempDir dir;
    RecordingUi ui;
};

TEST_F(PointTableTest, OneLinePerNodeXFastestWithDoubleCoordinatesAndBlankAsNoValue)
{
    VolumeGrid g;
    g.nx = g.ny = g.nz = 2;
    g.xMin = 0, g.xMax = 1, g.yMin = 0, g.yMax = 1, g.zMin = 0, g.zMax = 1;
    // The values follow the node order, x fastest, then y, then z: the fourth, 4, belongs to x =
    // 1, y = 1, z = 0. The last node is blank.
    g.values = {1, 2, 3, 4, 5, 6, 7, kBlankValue};
    const std::string path = dir.file("t.dat");
    // The result counts the lines written after the header, the blank node's included: 2 * 2 * 2 =
    // 8.
    EXPECT_EQ(WritePointTable(path, g), 8);
    EXPECT_EQ(ReadText(path), "x,y,z,value\n"
                              "0.000000,0.000000,0.000000,1.000000\n"
                              "1.000000,0.000000,0.000000,2.000000\n"
                              "0.000000,1.000000,0.000000,3.000000\n"
                              "1.000000,1.000000,0.000000,4.000000\n"
                              "0.000000,0.000000,1.000000,5.000000\n"
                              "1.000000,0.000000,1.000000,6.000000\n"
                              "0.000000,1.000000,1.000000,7.000000\n"
                              "1.000000,1.000000,1.000000,10000000000.000000\n");

    // Read back as a point file: every node with a value, and no blank one.
    PointFileInfo info;
    // The prescan fills info, from which the columns and options of the read below are taken, so
    // it must succeed first.
    ASSERT_EQ(PrescanPointFile(path, PrescanSource::FileOpen, info), 0);
    EXPECT_TRUE(info.hasHeader);
    PointSet points;
    PointReadResult result;
    // Seven of the eight lines give a point: the 10000000000 written for the blank node is
    // recognised as no value when the table is read back.
    EXPECT_EQ(ReadPointFile(points, info, ReadOptions(DefaultColumns(info), {}), result), 7);
    EXPECT_EQ(points.value, (std::vector<float>{1, 2, 3, 4, 5, 6, 7}));

    // A spacing a float cannot hold: 500000 / 6.
    VolumeGrid wide;
    // The lower limits are not set here; the expected line relies on their being 0 by default.
    wide.nx = 7, wide.ny = wide.nz = 2;
    wide.xMax = 500000, wide.yMax = wide.zMax = 1;
    wide.values.assign(28, 0.5f);
    ASSERT_EQ(WritePointTable(path, wide), 28);
    // Between 65536 and 131072 a float moves in steps of 1/128, so 83333.333333 would be printed
    // as 83333.335938 if the coordinate passed through one. The leading line break makes the
    // search match from the start of a line.
    EXPECT_NE(ReadText(path).find("\n83333.333333,0.000000,0.000000,0.500000\n"), std::string::npos);
}

TEST_F(PointTableTest, AFileThatCannotBeWrittenIsReported)
{
    VolumeGrid g;
    g.nx = g.ny = g.nz = 2;
    g.values.assign(8, 1.0f);
    // The folder "none" does not exist, so the table cannot be created. The result is -1, which
    // cannot be mistaken for a number of lines.
    EXPECT_EQ(WritePointTable(dir.file("none/t.dat"), g), -1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].caption, "保存数据出错！");
    // The message ends with the full path on a line of its own, so the user sees which file was
    // meant.
    EXPECT_EQ(ui.messages[0].text, "无法建立文件,请确认您是否对该文件有写权限！\n" + dir.file("none/t.dat"));
}

} // namespace

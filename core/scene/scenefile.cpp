/*
 * Saves a document and its view as one binary scene and reads it back. A scene is a fixed head,
 * the node values and a tail of settings, annotations, slices and objects; writeHead, writeValues
 * and writeTail produce them in that order, and ParseScene consumes the same fields in the same
 * order, so both sides must change together. Counts from the file are checked against the bytes
 * left before they size memory or drive a loop. ReadSceneData parses into a separate document and
 * view and moves them over the caller's on success, while WriteSceneData commits its file as the
 * last step.
 */
#include "core/scene/scenefile.h"

#include "core/formats/gridfile.h"

#include <bit>
#include <cstring>
#include <new>

#include <algorithm>

#include "core/base/atomicfile.h"
#include "core/base/binio.h"
#include "core/base/inputfile.h"
#include "core/base/textcodec.h"
#include "core/objects/sceneobject_record.h"
#include "core/objects/objectkinds.h"
#include "core/objects/objectlist.h"

namespace vox {

namespace {

// Widths in bytes of the fixed text fields. They are part of the file layout: another value shifts
// every field that follows.
constexpr std::size_t kAxisTitleSize = 50;
constexpr std::size_t kPostPathSize = 200;
constexpr std::size_t kPostTextSize = 20;
// Bytes of an object record without its arrays and colour entries: the
// least an object can take in the file.
constexpr std::size_t kMinObjectRecord = 4 + 4 + 80 + 1 + 17 * 8 + 4 * 4 + 11 * 8 + 3 * 8 + 20 + 8 + 4 + 1 + 8 + 4 +
                                         1 + 8 + 1 + 4 + 12 + 2 + 4 + 8 + 4 + 16;

// The size is in encoded bytes, not characters, and the reader takes exactly that many whatever
// the text's length.
void writeText(BinWriter& out, const std::string& utf8, std::size_t size)
{
    const std::vector<char> field = FixedGbkField(utf8, size);
    out.bytes(field.data(), field.size());
}

// A zero-terminated text field of `size` bytes, decoded.
std::string readText(BinReader& in, std::size_t size)
{
    // A text that fills its field has no terminator; strnlen then stops at the field's end.
    std::vector<char> field(size);
    in.bytes(field.data(), size);
    return DecodeText(std::string(field.data(), strnlen(field.data(), size)));
}

// The low-order four bytes of a double's bit pattern.
std::uint32_t lowHalf(double v) { return std::uint32_t(std::bit_cast<std::uint64_t>(v)); }
// Puts the stored half back under the high half of v, which holds the sign, the exponent and the
// leading digits. The double 45.0 is 0x4046800000000000, so its low half is 0, and merging that
// into 30.0 gives 30.0 again: the result depends mostly on v.
double withLowHalf(double v, std::uint32_t low)
{
    const std::uint64_t bits = (std::bit_cast<std::uint64_t>(v) & 0xffffffff00000000ull) | low;
    return std::bit_cast<double>(bits);
}

// Writes the 52 bytes that kSceneHeadSize counts: version, display mode, three node counts and
// eight floats, the three minima ahead of the three maxima. The doubles are narrowed to floats
// here, which is why WriteSceneData calls HeadWritable first.
void writeHead(BinWriter& out, const CVoxDoc& doc)
{
    const VolumeGrid& g = doc.grid;
    out.i32(kSceneVersion);
    out.i32(doc.display.displayMode);
    out.i32(g.nx);
    out.i32(g.ny);
    out.i32(g.nz);
    for (double v : {g.xMin, g.yMin, g.zMin, g.xMax, g.yMax, g.zMax, g.valueMin, g.valueMax})
        out.f32(float(v));
}

// Node values, x fastest; a node not drawn is written as 2e10.
template <class Sink>
void writeValues(const CVoxDoc& doc, Sink&& sink)
{
    const std::vector<float>& values = doc.grid.values;
    const auto& classes = doc.classes.classOfNode;
    // Classes are used only when there is one per node; a table of another size is ignored and the
    // values go out as they are.
    const bool classified = classes.size() == values.size();
    // 65536 nodes make 256 KiB per call of the sink, so a large volume is not held in memory a
    // second time.
    constexpr std::size_t kChunk = 1 << 16;
    std::vector<std::uint8_t> buffer;
    for (std::size_t start = 0; start < values.size(); start += kChunk) {
        const std::size_t n = std::min(kChunk, values.size() - start);
        buffer.resize(n * 4);
        for (std::size_t i = 0; i < n; ++i) {
            // The hidden value replaces the number in the output alone, and the document keeps its
            // own. After reading, the original value of such a node is gone.
            const float v = classified && classes[start + i] < 0 ? kSceneHiddenValue : values[start + i];
            const auto u = std::bit_cast<std::uint32_t>(v);
            std::uint8_t* b = &buffer[4 * i];
            // The bytes are placed low one first by shifting, so the file is the same whatever the
            // machine's byte order.
            b[0] = std::uint8_t(u), b[1] = std::uint8_t(u >> 8), b[2] = std::uint8_t(u >> 16), b[3] = std::uint8_t(u >> 24);
        }
        // A sink that returns false ends the loop. The caller has to remember why, since nothing
        // is returned from here.
        if (!sink(buffer.data(), buffer.size()))
            return;
    }
}

// Mirrored field for field by readAxis.
void writeAxis(BinWriter& out, const AxisSettings& a)
{
    for (bool e : a.edges)
        out.u8(e ? 1 : 0);
    out.u8(a.showFirstLabel ? 1 : 0);
    out.u8(a.showLastLabel ? 1 : 0);
    out.u8(a.spare);
    out.i32(a.tickCount);
    out.i32(a.labelInterval);
    writeText(out, a.title, kAxisTitleSize);
}

// The bytes each stored point takes: a float per chosen coordinate column,
// and its label's text when labels are stored.
bool LabelsStored(const AnnotationSet& p) { return p.postHasLabels && p.postColText > 0; }
// The writer loop and the reader's size check both rest on this. X, Y and labels give 4 + 4 + 20 =
// 28 bytes; with no column chosen it is 0, and then no points are stored at all.
std::size_t PointRecordSize(const AnnotationSet& p)
{
    return 4 * std::size_t(p.postColX > 0) + 4 * std::size_t(p.postColY > 0) + 4 * std::size_t(p.postColZ > 0) +
           (LabelsStored(p) ? kPostTextSize : 0);
}

void writeAnnotations(BinWriter& out, const AnnotationSet& p)
{
    out.u8(p.postHasLabels ? 1 : 0);
    out.i32(WindowsColor(p.postSymbolColor));
    out.i32(WindowsColor(p.postFontColor));
    out.f32(p.postSymbolScale);
    out.i32(p.postInterval);
    out.i32(p.postDecimals);
    // A negative count is written as 0, because the reader refuses one below zero.
    const int n = std::max(p.postCount, 0);
    out.i32(n);
    for (int c : {p.postColX, p.postColY, p.postColZ, p.postColText})
        out.i32(c);
    writeText(out, p.postPath, kPostPathSize);
    out.f32(p.postTextScale);
    out.i32(p.postSide);
    out.i32(int(p.postFirstLine.size()));
    out.i32(p.postLines);
    for (const std::string& t : p.postFirstLine)
        writeText(out, t, kPostTextSize);
    // A column shorter than the count yields 0 for the absent points, so all records keep the same
    // size and the reader stays in step.
    const auto at = [](const std::vector<float>& v, int i) { return std::size_t(i) < v.size() ? v[std::size_t(i)] : 0.0f; };
    const bool stored = PointRecordSize(p) > 0;
    for (int i = 0; stored && i < n; ++i) {
        if (p.postColX > 0)
            out.f32(at(p.postX, i));
        if (p.postColY > 0)
            out.f32(at(p.postY, i));
        if (p.postColZ > 0)
            out.f32(at(p.postZ, i));
        if (LabelsStored(p))
            writeText(out, p.Label(i), kPostTextSize);
    }
}

// Fields 6 to 36, everything after the node values.
void writeTail(BinWriter& out, const CVoxDoc& doc, const ViewState& view)
{
    const DisplaySettings& d = doc.display;
    const ColorScale& scale = doc.colorScale;
    // Tells the reader that a colour table follows; without this value it goes straight on to the
    // angles.
    out.i32(kSceneColorMarker);
    const int colors = scale.UsedCount();
    out.i32(colors);
    for (int e = 0; e < colors; ++e) {
        out.f32(scale.values[std::size_t(e)]);
        // Each component takes four bytes, so an entry with its value is the 16 bytes the reader
        // reckons with.
        for (std::uint8_t c : scale.colors[std::size_t(e)])
            out.i32(c);
    }
    // Four bytes are stored per angle, not the whole double; withLowHalf merges them on reading.
    for (double a : {view.angleX, view.angleY, view.angleZ})
        out.u32(lowHalf(a));
    out.f32(view.viewDistance);
    for (float v : {view.panX, view.panY, view.panZ})
        out.f32(v);
    for (float v : {view.exportScaleX, view.exportScaleY, view.exportScaleZ})
        out.f32(v);
    // The layout holds the drag point twice. Both copies are equal, and the reader keeps the
    // second.
    for (int copy = 0; copy < 2; ++copy) {
        out.i32(view.dragStart.x);
        out.i32(view.dragStart.y);
    }
    for (float v : {d.scaleX, d.scaleY, d.scaleZ})
        out.f32(v);
    for (bool b : {d.showPointer, d.showFrame, d.showLegendValues})
        out.u8(b ? 1 : 0);
    out.f32(d.fontScale);
    out.i32(WindowsColor(d.fontColor));
    out.f32(d.majorTickLength);
    out.f32(d.minorTickLength);
    out.i32(WindowsColor(d.majorTickColor));
    out.i32(WindowsColor(d.minorTickColor));
    out.bytes(d.frameFlags.data(), d.frameFlags.size());
    for (const AxisSettings& a : d.axes)
        writeAxis(out, a);
    // The ranges form a second block after the settings of all axes, so this cannot be merged into
    // the loop above.
    for (const AxisSettings& a : d.axes) {
        out.f64(a.axisMin);
        out.f64(a.axisMax);
        out.f64(a.axisStep);
        out.i32(a.decimals);
    }
    // The flag stands in for the block: when it is 0 no annotation bytes follow, and the reader
    // skips the block too.
    out.u8(doc.annotations.postOn ? 1 : 0);
    if (doc.annotations.postOn)
        writeAnnotations(out, doc.annotations);
    doc.slices.Write(out);
    out.u8(d.transparent ? 1 : 0);
    out.f32(d.transparency);
    out.i32(colors); // the layer count is the colour count
    for (int l = 0; l < colors; ++l)
        out.i32(view.layerStates[std::size_t(l)]);
    // Terrain flag and object count come together, ahead of any record, so the reader can check
    // both against the bytes left.
    out.i32(doc.terrain ? 1 : 0);
    // A kind the scene file has no record for (a triangulated surface) is
    // left out rather than written as a record the reader refuses.
    int stored = 0;
    for (const SceneObject& o : *doc.objects)
        stored += StoredInScene(o.type);
    // Must equal the number of records written below, so the count and the loop use the same
    // StoredInScene test.
    out.i32(stored);
    if (doc.terrain)
        WriteObject(out, *doc.terrain);
    for (const SceneObject& o : *doc.objects)
        if (StoredInScene(o.type))
            WriteObject(out, o);
}

// ---------------------------------------------------------------- reading

bool readAxis(BinReader& in, AxisSettings& a)
{
    // The reads are not checked one by one; ok() at the end answers for all of them. ParseScene
    // ignores this result and asks the reader itself after the axis blocks.
    for (bool& e : a.edges)
        e = in.u8() != 0;
    a.showFirstLabel = in.u8() != 0;
    a.showLastLabel = in.u8() != 0;
    a.spare = in.u8();
    a.tickCount = in.i32();
    a.labelInterval = in.i32();
    a.title = readText(in, kAxisTitleSize);
    return in.ok();
}

// Reads what writeAnnotations wrote and returns a scene result code. The counts pass their checks
// before anything is sized by them.
int readAnnotations(BinReader& in, AnnotationSet& p)
{
    p.postHasLabels = in.u8() != 0;
    p.postSymbolColor = FromWindowsColor(in.i32());
    p.postFontColor = FromWindowsColor(in.i32());
    p.postSymbolScale = in.f32();
    p.postInterval = in.i32();
    p.postDecimals = in.i32();
    const std::int32_t n = in.i32();
    p.postColX = in.i32();
    p.postColY = in.i32();
    p.postColZ = in.i32();
    p.postColText = in.i32();
    p.postPath = readText(in, kPostPathSize);
    p.postTextScale = in.f32();
    p.postSide = in.i32();
    const std::int32_t k = in.i32();
    p.postLines = in.i32();
    // The points are read from the set's counted lines, never more.
    if (!in.ok() || n < 0 || k < 0 || p.postLines < n || std::size_t(k) > in.remaining() / kPostTextSize)
        return SceneDamaged;
    p.postColumns = k;
    p.postFirstLine.clear();
    for (int i = 0; i < k; ++i)
        p.postFirstLine.push_back(readText(in, kPostTextSize));
    // Labels are stored only with the flag; a text column without them has
    // nothing to show (the Post reader never sets one without the other).
    if (!p.postHasLabels)
        p.postColText = 0;
    const bool labels = LabelsStored(p);
    // Worked out after the text column may have been reset above, so it matches the bytes really
    // stored. Dividing the remaining bytes by it avoids the overflow a product could have: 1000
    // points of 28 bytes need 28000 bytes left.
    const std::size_t entry = PointRecordSize(p);
    if (!in.ok() || (entry > 0 && std::size_t(n) > in.remaining() / entry))
        return SceneDamaged;
    p.FreePoints();
    if (entry == 0) {
        // Points without a stored column carry no bytes: nothing to read, and
        // the count alone must not drive a loop.
        p.postCount = n;
        return in.ok() ? SceneOk : SceneDamaged;
    }
    try {
        const std::size_t count = std::size_t(n);
        // A column that was not chosen stays empty, and the loop below skips it by the same test.
        p.postX.resize(p.postColX > 0 ? count : 0);
        p.postY.resize(p.postColY > 0 ? count : 0);
        p.postZ.resize(p.postColZ > 0 ? count : 0);
        p.postLabels.reserve(labels ? count : 0);
    } catch (const std::bad_alloc&) {
        return SceneNoMemory;
    }
    for (int i = 0; i < n; ++i) {
        if (p.postColX > 0)
            p.postX[std::size_t(i)] = in.f32();
        if (p.postColY > 0)
            p.postY[std::size_t(i)] = in.f32();
        if (p.postColZ > 0)
            p.postZ[std::size_t(i)] = in.f32();
        if (labels)
            p.postLabels.push_back(readText(in, kPostTextSize));
    }
    // Set once the arrays are filled, so the count does not run ahead of the points.
    p.postCount = n;
    return in.ok() ? SceneOk : SceneDamaged;
}

// Where a scene file's bytes come from: the file itself, read with pread
// up to the size it had when it was opened (a file that shrinks meanwhile
// ends early and is refused as damaged), or bytes in memory.
class SceneSource {
public:
    // Neither constructor copies: the bytes or the file must outlive the source.
    explicit SceneSource(std::span<const std::uint8_t> bytes) : bytes_(bytes), size_(bytes.size()) {}
    explicit SceneSource(InputFile& file) : file_(&file), size_(file.size()) {}

    std::uint64_t size() const { return size_; }
    // Exactly n bytes at `offset`, or false.
    bool Read(std::uint64_t offset, void* dst, std::size_t n)
    {
        // Testing the offset first keeps size_ - offset from wrapping, and no sum is formed that
        // could overflow for a huge n.
        if (offset > size_ || n > size_ - offset)
            return false;
        if (!file_) {
            // An empty span may have a null pointer, which memcpy must not be given even for zero
            // bytes.
            if (n)
                std::memcpy(dst, bytes_.data() + offset, n);
            return true;
        }
        // A short read counts as a failure, so a caller does not go on with a half-filled buffer.
        return file_->ReadAt(offset, dst, n) == n;
    }

private:
    std::span<const std::uint8_t> bytes_;
    // Null means the bytes come from memory; this pointer alone decides which of the two sources
    // Read uses.
    InputFile* file_ = nullptr;
    std::uint64_t size_ = 0;
};

// Version, mode, counts and eight floats: 4 + 4 + 12 + 32 = 52. The node values start at this
// offset.
constexpr std::size_t kSceneHeadSize = 4 + 4 + 12 + 8 * 4;

// Declared ahead because ParseSceneFile calls it above its definition. It fills its arguments as
// it goes, so after a failure they hold a partly read scene and should be discarded.
int ParseScene(SceneSource& src, CVoxDoc& next, ViewState& view, SceneFileInfo& info, ProgressReporter* progress);

} // namespace

// Builds in memory the same bytes that WriteSceneData puts in a file, using the same three
// writers. The head is not checked here and there is no way to cancel, so the sink accepts each
// chunk.
std::vector<std::uint8_t> SceneFileBytes(const CVoxDoc& doc, const ViewState& view)
{
    BinWriter out;
    writeHead(out, doc);
    writeValues(doc, [&out](const std::uint8_t* b, std::size_t n) {
        out.bytes(b, n);
        return true;
    });
    writeTail(out, doc, view);
    return std::move(out.data());
}

// The head as the file holds it (single precision) must read back: finite
// extents and value range whose spans are finite too.
static bool HeadWritable(const VolumeGrid& g)
{
    // Works on a copy narrowed to float, so that the values tested are those the reader will see.
    // An extent of 1e39 is finite as a double but lies beyond a float's range.
    GridHeader h = g.Header();
    for (double* v : {&h.xMin, &h.yMin, &h.zMin, &h.xMax, &h.yMax, &h.zMax, &h.valueMin, &h.valueMax})
        *v = double(float(*v));
    return GeometryUsable(h);
}

// The head is checked before the file is created. Then head, values and tail go out in turn, and
// the old file is replaced only by the commit at the end.
Result WriteSceneData(const std::string& path, const CVoxDoc& doc, const ViewState& view, ProgressReporter* progressTo)
{
    const auto failure = [](int code) { return Result::Fail(code, SceneResultMessage(code)); };
    if (!HeadWritable(doc.grid))
        return failure(SceneWriteFailed);
    AtomicFile file(path);
    if (!file.ok())
        return failure(SceneCannotCreate);
    BinWriter head;
    writeHead(head, doc);
    file.write(head.data().data(), head.data().size());
    {
        // A large volume takes a while: the indicator moves per 16 Mi nodes and the user may stop it.
        constexpr std::size_t kStepNodes = std::size_t(1) << 24;
        const std::size_t nodes = doc.grid.values.size();
        // Stands in when no reporter is given, so the loop needs no null tests. It is declared
        // before the scope because the scope uses it.
        NullProgress none;
        // The step count is rounded up: 40 Mi nodes in steps of 16 Mi make 3.
        ProgressScope progress(progressTo ? *progressTo : static_cast<ProgressReporter&>(none), "写入数据...", 0,
                               int((nodes + kStepNodes - 1) / kStepNodes), 1);
        progress.AllowCancel();
        std::size_t written = 0, nextStep = 0;
        bool cancelled = false;
        writeValues(doc, [&](const std::uint8_t* b, std::size_t n) {
            // Counted in bytes, four per node. The test passes at 0, 64 MiB, 128 MiB and so on, so
            // a 160 MiB volume steps 3 times, matching the count given to the scope. Cancelling is
            // also noticed only at these points.
            if (written >= nextStep) {
                nextStep += kStepNodes * 4;
                progress.Step();
                if (progress.Cancelled()) {
                    // writeValues also stops when a write fails, so the flag is what tells the
                    // user's wish from an error.
                    cancelled = true;
                    return false;
                }
            }
            written += n;
            return file.write(b, n);
        });
        if (cancelled)
            return Result::Cancelled(); // the temporary file goes, the old file stays
    }
    BinWriter tail;
    writeTail(tail, doc, view);
    file.write(tail.data().data(), tail.data().size());
    // The single writes above are not checked; ok() is asked once here, and without it nothing is
    // committed.
    if (!file.ok() || !file.commit())
        return failure(SceneWriteFailed);
    return Result::Ok();
}

// Runs the same parser over bytes in memory, with no progress and so no cancelling. It writes
// directly into the caller's next and view, which are not restored on failure.
int ParseSceneFile(std::span<const std::uint8_t> file, CVoxDoc& next, ViewState& view, SceneFileInfo& info)
{
    SceneSource src(file);
    return ParseScene(src, next, view, info, nullptr);
}

namespace {

int ParseScene(SceneSource& src, CVoxDoc& next, ViewState& view, SceneFileInfo& info, ProgressReporter* progress)
{
    std::uint8_t headBytes[kSceneHeadSize] = {};
    // A file shorter than the head is read as far as it goes, so an unknown version can still be
    // reported as such. With a known version, the reader running out makes it damaged.
    const std::size_t headSize = std::size_t(std::min<std::uint64_t>(src.size(), kSceneHeadSize));
    if (!src.Read(0, headBytes, headSize))
        return SceneDamaged;
    BinReader in(headBytes, headSize);
    info = SceneFileInfo{};
    info.version = in.i32();
    if (!in.ok())
        return SceneDamaged;
    if (info.version != kSceneVersion && info.version != kSceneVersionOld)
        return SceneUnknownVersion;

    DisplaySettings& d = next.display;
    d.displayMode = in.i32();
    GridHeader h;
    h.nx = in.i32();
    h.ny = in.i32();
    h.nz = in.i32();
    for (double* v : {&h.xMin, &h.yMin, &h.zMin, &h.xMax, &h.yMax, &h.zMax, &h.valueMin, &h.valueMax})
        *v = in.f32();
    // The grid's counts obey the grid file's limits (their product cannot
    // wrap); its extents and value range are numbers whose spans are too.
    if (!in.ok() || (d.displayMode < 0 || d.displayMode > 2) || !GridCountsUsable(h.nx, h.ny, h.nz) ||
        !GeometryUsable(h))
        return SceneDamaged;
    const std::uint64_t nodes = std::uint64_t(h.nx) * std::uint64_t(h.ny) * std::uint64_t(h.nz);
    // The head has been read in full by now, so the size is at least 52 and the subtraction cannot
    // wrap. A 10 x 10 x 10 grid needs 4000 bytes after the head; testing this before the resize
    // keeps a false count from claiming memory.
    if (nodes > (src.size() - kSceneHeadSize) / 4)
        return SceneDamaged;
    next.grid.SetHeader(h);
    try {
        next.grid.values.resize(std::size_t(nodes));
    } catch (const std::bad_alloc&) {
        return SceneNoMemory;
    }
    {
        // The values straight into the volume, a block at a time, with the
        // indicator (which a large scene offers to stop).
        constexpr std::size_t kBlock = std::size_t(1) << 20; // values
        NullProgress none;
        // Rounded up so the last, shorter block has its own step: 1,500,000 nodes make 2 blocks of
        // up to 1,048,576.
        const std::size_t blocks = (std::size_t(nodes) + kBlock - 1) / kBlock;
        ProgressScope scope(progress ? *progress : none, "读入数据...", 0, int(blocks), 1);
        if (progress)
            scope.AllowCancel();
        for (std::size_t start = 0; start < nodes; start += kBlock) {
            if (progress && scope.Cancelled()) {
                // Assigning a new vector gives the memory back at once, which clear() would not
                // do.
                next.grid.values = std::vector<float>();
                return SceneCancelled;
            }
            const std::size_t count = std::min<std::size_t>(kBlock, std::size_t(nodes) - start);
            float* dst = next.grid.values.data() + start;
            // Reads the raw bytes into the floats' own storage, which saves a second buffer. They
            // are usable as numbers only after the byte-order step that follows.
            if (!src.Read(kSceneHeadSize + std::uint64_t(start) * 4, dst, count * 4))
                return SceneDamaged;
            SwapLittleEndianFloats(dst, count);
            scope.Step();
        }
    }

    // Everything after the values is read into memory and parsed from there.
    const std::uint64_t tailAt = kSceneHeadSize + nodes * 4;
    std::vector<std::uint8_t> tailBytes;
    try {
        // Cannot wrap, because the node count was held to the size of the file above.
        tailBytes.resize(std::size_t(src.size() - tailAt));
    } catch (const std::bad_alloc&) {
        return SceneNoMemory;
    }
    if (!src.Read(tailAt, tailBytes.data(), tailBytes.size()))
        return SceneDamaged;
    in = BinReader(tailBytes.data(), tailBytes.size());

    // When the first number is not the marker, no colour table is read and next.colorScale stays
    // as the caller prepared it; colorsStored tells the caller which case it was.
    const std::int32_t marker = in.i32();
    info.colorsStored = marker == kSceneColorMarker;
    if (info.colorsStored) {
        const std::int32_t count = in.i32();
        // An entry is a float and three four-byte components, 16 bytes; the capacity limit
        // protects the scale's arrays.
        if (!in.ok() || count < 1 || count > ColorScale::kCapacity || std::size_t(count) > in.remaining() / 16)
            return SceneDamaged;
        ColorScale& scale = next.colorScale;
        scale.count = count;
        for (int e = 0; e < count; ++e) {
            scale.values[std::size_t(e)] = in.f32();
            for (std::uint8_t& c : scale.colors[std::size_t(e)])
                c = std::uint8_t(in.i32());
        }
    }

    // The high half comes from the view passed in, so the angles depend on what the caller put
    // there before the call.
    for (double* a : {&view.angleX, &view.angleY, &view.angleZ})
        *a = withLowHalf(*a, in.u32());
    view.viewDistance = in.f32();
    for (float* v : {&view.panX, &view.panY, &view.panZ})
        *v = in.f32();
    for (float* v : {&view.exportScaleX, &view.exportScaleY, &view.exportScaleZ})
        *v = in.f32();
    for (int copy = 0; copy < 2; ++copy) {
        view.dragStart.x = in.i32();
        view.dragStart.y = in.i32();
    }
    for (float* v : {&d.scaleX, &d.scaleY, &d.scaleZ})
        *v = in.f32();
    for (bool* b : {&d.showPointer, &d.showFrame, &d.showLegendValues})
        *b = in.u8() != 0;
    d.fontScale = in.f32();
    d.fontColor = FromWindowsColor(in.i32());
    d.majorTickLength = in.f32();
    d.minorTickLength = in.f32();
    d.majorTickColor = FromWindowsColor(in.i32());
    d.minorTickColor = FromWindowsColor(in.i32());
    in.bytes(d.frameFlags.data(), d.frameFlags.size());
    for (AxisSettings& a : d.axes)
        readAxis(in, a);
    for (AxisSettings& a : d.axes) {
        a.axisMin = in.f64();
        a.axisMax = in.f64();
        a.axisStep = in.f64();
        a.decimals = in.i32();
    }
    if (!in.ok())
        return SceneDamaged;

    // Cleared first, so a scene without annotations does not keep any from before.
    next.annotations.Reset();
    next.annotations.postOn = in.u8() != 0;
    if (next.annotations.postOn) {
        if (const int r = readAnnotations(in, next.annotations); r != SceneOk)
            return r;
    }
    if (!in.ok())
        return SceneDamaged;

    // The slices are read against the grid's header, so this has to come after SetHeader.
    if (next.slices.Read(in, next.grid.Header()) < 0)
        return SceneDamaged;

    if (info.version == kSceneVersionOld) {
        // An old file holds nothing further; a terrain belonged to the previous volume.
        next.terrain.reset();
        return SceneOk;
    }
    d.transparent = in.u8() != 0;
    d.transparency = in.f32();
    const std::int32_t layers = in.i32();
    if (!in.ok() || layers < 0 || layers > ViewState::kMaxLayers || std::size_t(layers) > in.remaining() / 4)
        return SceneDamaged;
    // The states go to info, not to the view; applying them is left to the caller.
    info.layerStates.resize(std::size_t(layers));
    for (int& s : info.layerStates) {
        s = in.i32();
        // Only hidden, shown and transparent are written; any other state is damage.
        if (s < LayerHidden || s > LayerTransparent)
            return SceneDamaged;
    }
    const std::int32_t terrain = in.i32();
    const std::int32_t objects = in.i32();
    // A record takes at least 458 bytes, so a terrain with two objects needs 1374 bytes left.
    // Without the test a damaged count could reserve far more memory than the file could fill.
    if (!in.ok() || objects < 0 ||
        std::size_t(objects) + (terrain > 0 ? 1 : 0) > in.remaining() / kMinObjectRecord)
        return SceneDamaged;
    info.terrainPresent = terrain > 0;
    info.objectCount = objects;
    next.terrain.reset();
    if (terrain > 0) {
        SceneObjectRecord record;
        // The object reader's own code is kept in info.objectResult, while the return value says
        // only that an object failed. ReadSceneData picks its message by the former.
        if (const int r = ReadObject(in, record); r != ObjectRead)
            return info.objectResult = r, SceneObjectFailed;
        SceneObject t = ObjectOfRecord(std::move(record));
        // A terrain that does not fit the volume stored with it (not one this
        // program writes) is read past and left out.
        if (const int r = AttachStoredTerrain(next, t); r == -1)
            return SceneNoMemory;
        else if (r == 0)
            next.terrain = std::move(t);
    }
    next.objects->clear();
    next.objects->reserve(std::size_t(objects));
    // One unreadable record fails the whole scene: records follow each other without an index, so
    // the next one could not be found.
    for (int n = 0; n < objects; ++n) {
        SceneObjectRecord record;
        if (const int r = ReadObject(in, record); r != ObjectRead)
            return info.objectResult = r, SceneObjectFailed;
        next.objects->push_back(ObjectOfRecord(std::move(record)));
    }
    return SceneOk;
}

} // namespace

// Reads into next and nextView and assigns them to doc and view only when the result is SceneOk.
// On other results info may still be partly filled.
Result ReadSceneData(const std::string& path, CVoxDoc& doc, ViewState& view, SceneFileInfo& info,
                     ProgressReporter* progress)
{
    info = SceneFileInfo{};
    int result = SceneOk;
    CVoxDoc next;
    // Starts as a copy because the file holds just half of each angle's bits and not all of the
    // view.
    ViewState nextView = view;
    {
        InputFile file(path);
        if (!file.ok()) {
            result = SceneCannotOpen;
        } else {
            // Whatever the file does not hold stays as it is.
            next.display = doc.display;
            next.colorScale = doc.colorScale;
            next.gridding = doc.gridding;
            next.gridPath = doc.gridPath;
            next.objects = doc.objects; // an old file holds no objects: the list stays
            try {
                SceneSource source(file);
                result = ParseScene(source, next, nextView, info, progress);
            } catch (const std::bad_alloc&) {
                result = SceneNoMemory;
            }
        }
    }
    if (result == SceneCancelled)
        return Result::Cancelled();
    if (result != SceneOk)
        return Result::Fail(result, result == SceneObjectFailed ? ObjectReadMessage(info.objectResult)
                                                                : SceneResultMessage(result));
    // Both versions continue from the replaced document's counters. A fresh document's own numbers
    // could equal the old ones, and code comparing versions would miss the change.
    next.dataVersion = doc.dataVersion + 1;
    next.slices.version = doc.slices.version + 1;
    doc = std::move(next);
    view = nextView;
    // Has to follow the move, which overwrites the whole display block.
    doc.display.layersStartChecked = true;
    return Result::Ok();
}

// SceneDamaged has no case of its own and takes the default text, as does any unlisted code. For a
// failed object ReadSceneData uses ObjectReadMessage instead.
const char* SceneResultMessage(int result)
{
    switch (result) {
    case SceneCannotCreate: return "创建文件失败!";
    case SceneWriteFailed: return "保存文件失败！";
    case SceneCannotOpen: return "打开文件失败！";
    case SceneUnknownVersion: return "不支持的文件类型！";
    case SceneNoMemory: return "内存不足！请释放更多内存！";
    case SceneObjectFailed: return "";
    default: return "读取文件错误！";
    }
}

} // namespace vox

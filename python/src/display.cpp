// classify, cut, isosurfaces, slice, grid_points and render: the batch
// tool's commands on NumPy arrays, through the same core functions.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <type_traits>
#include <unistd.h>

#include "core/service/shownsteps.h"
#include "core/formats/colorfile.h"
#include "core/base/blank.h"
#include "core/formats/gridfile.h"
#include "core/formats/filetypes.h"
#include "core/formats/pointfile.h"
#include "core/formats/registry.h"
#include "core/scene/scenefile.h"
#include "core/formats/slicefile.h"
#include "core/service/open.h"
#include "core/service/shown.h"
#include "core/gridding/gridding.h"
#include "core/model/toolbox.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/volume/classify.h"
#include "core/volume/cutting.h"
#include "core/volume/isosurface.h"
#include "core/volume/loading.h"
#include "core/volume/processing.h"
#include "core/model/slice.h"
#include "python/src/api.h"
#include "render/headless_context.h"
#include "core/formats/picturefile.h"
#include "render/scene.h"

namespace vox::py {

namespace {

// The document as ReadGridFile leaves it after reading these values.
void LoadDocument(CVoxDoc& doc, const VolumeIn& v)
{
    // Only the header and the flat values are needed here; InstallVolume builds the rest of the
    // document from them. The values are moved in, so data must not be used afterwards.
    VolumeData data;
    data.header = v.header;
    try {
        // Running out of memory while the values are prepared is reported as a Failure with the
        // program's own message, not as a bare std::bad_alloc.
        data.values = CoreValues(v);
    } catch (const std::bad_alloc&) {
        throw Failure{"分配内存失败！"};
    }
    InstallVolume(doc, std::move(data));
}

// None leaves the colour scale as it stands, so callers set up a scale first and call this
// afterwards. ReadColorData then writes into that same scale.
void ReadColors(pyb::object colors, CVoxDoc& doc)
{
    if (colors.is_none())
        return;
    const std::string path = colors.cast<std::string>();
    int entries = 0;
    const Result r = ReadColorData(path, doc.colorScale, entries);
    // A file that reads without an error but yields no entries counts as a failure too. It may
    // carry no message, hence the fallback text.
    if (!r || entries <= 0)
        throw Failure{r.message.empty() ? std::string("打开文件出错！") : r.message};
}

pyb::array_t<std::int16_t> ClassArray(const CVoxDoc& doc)
{
    std::vector<ClassIndex> classes = doc.classes.classOfNode.ToVector();
    // The shape goes from slowest to fastest axis, so node x=1, y=2, z=0 is found at [0, 2, 1] in
    // Python.
    return OwnedArray(std::move(classes), {doc.grid.nz, doc.grid.ny, doc.grid.nx});
}

// Class -> node count, in ascending class order, as `voxmira-cli classes` prints it.
pyb::dict Histogram(const CVoxDoc& doc)
{
    pyb::dict d;
    for (const auto& [c, n] : ClassHistogram(doc))
        d[pyb::int_(c)] = n;
    return d;
}

// Runs `work(reporter)` (returning a core code or a Result) with the GIL
// released and the call's progress given to it (and installed for the parts
// of the core that still report through Ui); turns the outcome into the
// module's exceptions, with the Result's message where it carries one.
template <class F>
int RunCore(pyb::object progress, const char* fallback, F&& work)
{
    // The outcome is kept in plain C++ variables while the GIL is released. The exceptions are
    // raised after the inner block, when the GIL is held again.
    int code = 0;
    std::string message;
    bool stopped = false;
    {
        pyb::gil_scoped_release release;
        // Messages from an earlier call are dropped first, because a failure without a text of its
        // own is reported through LastMessage below.
        ClearMessages();
        ThreadScope scope(std::nullopt);
        // The Python object is moved, not copied: a copy would change its reference count, which
        // needs the GIL that was just released.
        CallProgress reporter(std::move(progress), false);
        const auto outcome = work(static_cast<ProgressReporter&>(reporter));
        // decay_t strips the const from the type of outcome, without which the comparison with
        // Result would never match. Work that returns a plain code takes the other branch and has
        // no message of its own.
        if constexpr (std::is_same_v<std::decay_t<decltype(outcome)>, Result>) {
            code = outcome.ok() ? 0 : outcome.cancelled() ? kWorkCancelled : -1;
            message = outcome.message;
        } else {
            code = outcome;
        }
        // Read before the block ends, because the reporter is destroyed there.
        stopped = reporter.stopped();
    }
    // A stop is tested before a failure, so a call the user stopped raises Stopped even when the
    // work came back with an error code or finished normally.
    if (code == kWorkCancelled || stopped)
        throw Stopped{};
    if (code < 0)
        throw Failure{message.empty() ? LastMessage(fallback) : message};
    return code;
}

} // namespace

// The volume is installed first, then an optional colour file changes the scale, and only then are
// the nodes classified, since the classes depend on both. Returns the classes, the scale values in
// use and the node counts per class.
pyb::tuple Classify(pyb::handle values, pyb::handle extents, pyb::object colors, pyb::object progress)
{
    const VolumeIn v = VolumeFromPython(values, extents);
    CVoxDoc doc;
    LoadDocument(doc, v);
    ReadColors(colors, doc);
    RunCore(std::move(progress), "分配内存失败！", [&](ProgressReporter& p) { return ClassifyNodes(doc, &p, true); });
    pyb::list scale;
    // UsedCount limits the list to the entries in use; the scale's storage may hold more values
    // than that.
    for (int e = 0; e < doc.colorScale.UsedCount(); ++e)
        scale.append(double(doc.colorScale.values[e]));
    return pyb::make_tuple(ClassArray(doc), scale, Histogram(doc));
}

// Classifies a block without installing it as a volume. The value range comes from the caller and
// not from the block, so blocks of one volume get the same class for the same value, whatever
// range each block covers itself.
pyb::array_t<std::int16_t> ClassifyBlock(pyb::handle block, double valueMin, double valueMax, pyb::object colors)
{
    FloatArray in = FloatArray::ensure(block);
    if (!in)
        throw pyb::value_error("a block is an array of numbers");
    CVoxDoc doc;
    doc.grid.valueMin = valueMin, doc.grid.valueMax = valueMax;
    // The scale is spread over the range just set, so the range has to come first. A colour file,
    // if given, is read on top of this.
    doc.SpreadColorScale();
    ReadColors(colors, doc);
    const ClassMapper map(doc.colorScale, valueMin, valueMax);
    // The shape is copied whatever the number of dimensions, and the loop below runs over the flat
    // data, so the result matches the block node for node.
    std::vector<pyb::ssize_t> shape(in.shape(), in.shape() + in.ndim());
    pyb::array_t<std::int16_t> out(shape);
    const std::size_t n = std::size_t(in.size());
    const float* src = in.data();
    std::int16_t* dst = out.mutable_data();
    {
        pyb::gil_scoped_release release;
        // The pointers were taken before the GIL was released, so the loop touches no Python
        // object. NaN is Python's mark for a blank node and is turned into kBlankValue before the
        // mapper sees it.
        for (std::size_t i = 0; i < n; ++i)
            dst[i] = std::int16_t(map(std::isnan(src[i]) ? kBlankValue : src[i]));
    }
    return out;
}

// Classifies the volume, then applies the box to the classes. The cut shows up as kRemovedClass in
// the class array, which is how the removed nodes are counted afterwards.
pyb::tuple Cut(pyb::handle values, pyb::handle extents, pyb::handle boxArg, pyb::object progress)
{
    // Parsed before the volume is converted, so a malformed box is refused without that work.
    const auto box = NumberTuple<double>(boxArg, 6, "box is (x1, x2, y1, y2, z1, z2)");
    const VolumeIn v = VolumeFromPython(values, extents);
    CVoxDoc doc;
    LoadDocument(doc, v);
    ViewState view;
    RunCore(std::move(progress), "分配内存失败！", [&](ProgressReporter& p) {
        // The cut works on existing classes, so classification comes first, and its failure or
        // cancellation is returned unchanged for RunCore to turn into an exception.
        if (Result r = ClassifyNodes(doc, &p, true); !r)
            return r;
        doc.display.displayMode = 1; // groups only: the figures do not need surfaces
        view.shown = Shown::Grid;
        view.cutX1 = box[0], view.cutX2 = box[1], view.cutY1 = box[2];
        view.cutY2 = box[3], view.cutZ1 = box[4], view.cutZ2 = box[5];
        bool rebuilt = false;
        return CutCommand(doc, view, &p, rebuilt);
    });
    const long long removed = (long long)doc.classes.classOfNode.Count(kRemovedClass);
    // The bounds are taken from view after the command and not from the argument, so the caller
    // gets the box as CutCommand left it.
    const pyb::tuple bounds = pyb::make_tuple(view.cutX1, view.cutX2, view.cutY1, view.cutY2, view.cutZ1, view.cutZ2);
    return pyb::make_tuple(ClassArray(doc), removed, bounds, Histogram(doc));
}

// Builds the meshes through the same preparation as a displayed volume, then copies each mesh into
// NumPy arrays, giving one dict per mesh in the order of doc.meshes.
pyb::list Isosurfaces(pyb::handle values, pyb::handle extents, pyb::object progress)
{
    const VolumeIn v = VolumeFromPython(values, extents);
    CVoxDoc doc;
    LoadDocument(doc, v);
    // Mode 0 is the one Render selects for "iso". It is set before the preparation that fills
    // doc.meshes.
    doc.display.displayMode = 0;
    ViewState view;
    RunCore(std::move(progress), "内存不足！", [&](ProgressReporter& p) { return PrepareVolumeDisplay(doc, view, &p, true); });
    pyb::list out;
    // Constructed after the preparation, since it works from the finished document.
    const MeshGeometry geometry(doc);
    for (const IsoMesh& m : doc.meshes) {
        const pyb::ssize_t nv = pyb::ssize_t(m.VertexCount());
        pyb::array_t<float> positions({nv, pyb::ssize_t(3)}), normals({nv, pyb::ssize_t(3)});
        pyb::array_t<std::uint32_t> indices(pyb::ssize_t(m.CornerCount()));
        pyb::array_t<std::uint8_t> sides(pyb::ssize_t(m.PolygonCount()));
        // Each polygon takes one entry for its corner count plus its corners. One quad and two
        // triangles have 10 corners and 3 polygons, which makes 13 entries: 4 and its four
        // corners, then 3 and three corners, twice.
        pyb::array_t<std::uint32_t> faces(pyb::ssize_t(m.CornerCount() + m.PolygonCount()));
        {
            // The arrays are created with the GIL held and filled without it; the dict below is
            // built after this block, with the GIL back.
            pyb::gil_scoped_release release;
            geometry.Compute(m, positions.mutable_data(), normals.mutable_data());
            std::copy(m.indices.begin(), m.indices.end(), indices.mutable_data());
            std::copy(m.sides.begin(), m.sides.end(), sides.mutable_data());
            std::uint32_t* f = faces.mutable_data();
            m.ForEachPolygon([&](const IsoMesh::Index* corners, int count) {
                *f++ = std::uint32_t(count);
                // std::copy returns the position after the last corner written, so f already
                // points to where the next polygon's count belongs.
                f = std::copy(corners, corners + count, f);
            });
        }
        pyb::dict d;
        d["class"] = m.classIndex;
        d["vertices"] = positions;
        d["normals"] = normals;
        d["faces"] = faces;
        // The same corners as in faces but without the counts between them; sides holds one byte
        // per polygon.
        d["indices"] = indices;
        d["sides"] = sides;
        out.append(d);
    }
    return out;
}

// Makes one slice through the volume, tilts it if asked, writes it to a file if out is given, and
// returns its samples as an image with a dict of figures.
pyb::tuple Slice(pyb::handle values, pyb::handle extents, const std::string& axisName, int index, int tilt,
                 std::optional<std::string> out)
{
    const int axis = axisName == "x" || axisName == "X" ? 0 : axisName == "y" || axisName == "Y" ? 1
                     : axisName == "z" || axisName == "Z" ? 2 : -1;
    if (axis < 0)
        throw pyb::value_error("axis is \"x\", \"y\" or \"z\"");
    const VolumeIn v = VolumeFromPython(values, extents);
    CVoxDoc doc;
    LoadDocument(doc, v);
    const int counts[3] = {doc.grid.nx, doc.grid.ny, doc.grid.nz};
    // Checked before the slice is added. With nz = 50, the z axis accepts 0 to 49, the range the
    // message states.
    if (index < 0 || index >= counts[axis])
        throw pyb::index_error("index " + std::to_string(index) + " is outside the " + axisName + " axis (0 .. " +
                               std::to_string(counts[axis] - 1) + ")");
    ClearMessages();
    if (doc.slices.Add(axis, index, doc.grid.Header()) <= 0)
        throw Failure{"分配内存失败！"};
    // Add appends to the list of its axis, so the new slice is the last one there. The reference
    // stays valid because nothing more is added to the list.
    VolumeSlice& slice = doc.slices.lists[std::size_t(axis)].back();
    if (tilt != 0)
        slice.Rotate(double(tilt) * kSliceDegree);
    std::string format;
    if (out) {
        // This only sets the label returned in info; WriteSliceDataByName gets the name and the
        // slice themselves.
        const bool grid = IsSliceGridName(*out);
        format = grid ? "grid" : "table";
        Result r;
        {
            pyb::gil_scoped_release release;
            r = WriteSliceDataByName(*out, slice, doc.grid);
        }
        // Thrown after the inner block, so the GIL is held again when the exception leaves.
        if (!r)
            throw Failure{r.message};
    }
    const int n = slice.SampleCount(), m = slice.SweepCount();
    std::vector<float> image = SliceImage(doc, slice);
    long long nodes = 0, outside = 0;
    CountSliceNodes(slice, doc.grid, nodes, outside);
    // The blank marks become NaN only in the returned image. The slice and the grid are left
    // alone, and the file has already been written.
    for (float& x : image)
        if (IsBlank(x))
            x = std::numeric_limits<float>::quiet_NaN();
    pyb::dict info;
    // Indexing the string by the axis number gives a lower-case letter, so "X" comes back as "x".
    info["axis"] = std::string(1, "xyz"[axis]);
    info["index"] = index, info["tilt"] = tilt, info["columns"] = n, info["rows"] = m;
    info["nodes"] = nodes, info["outside"] = outside;
    // Both branches are converted to pyb::object because the conditional operator needs one common
    // type.
    info["format"] = out ? pyb::object(pyb::str(format)) : pyb::object(pyb::none());
    // One row per sweep step and one column per sample, hence {m, n} and not {n, m}.
    return pyb::make_tuple(OwnedArray(std::move(image), {m, n}), info);
}

// Checks all arguments first, then writes the points to a temporary file, reads them back, grids
// them into a second file and opens that one for the result. An argument left as None keeps what
// ProposeGridding suggests.
pyb::tuple GridPoints(pyb::handle pointsArg, int method, pyb::handle lines, pyb::handle bounds, pyb::handle log,
                      pyb::handle blocks, pyb::object progress)
{
    using Doubles = pyb::array_t<double, pyb::array::c_style | pyb::array::forcecast>;
    // c_style and forcecast give one contiguous block of doubles, converting if needed. The row
    // writer below relies on this when it indexes with r * cols + c.
    Doubles pts = Doubles::ensure(pointsArg);
    if (!pts || pts.ndim() != 2 || (pts.shape(1) != 4 && pts.shape(1) != 3))
        throw pyb::value_error("points is an array of shape (n, 4): x, y, z, value (or (n, 3) without values)");
    if (method < 0 || method >= kGridMethodCount)
        throw pyb::value_error("method is one of 0, 1, 2, 3, 4, 5");
    std::vector<int> lineCounts, blockSizes;
    std::vector<double> box;
    if (!lines.is_none()) {
        // The numbers are cut to whole ones before the check, so 1.9 becomes 1 and is refused.
        for (double d : NumberTuple<double>(lines, 3, "lines is (nx, ny, nz), each at least 2"))
            lineCounts.push_back(int(d));
        for (int c : lineCounts)
            if (c < 2)
                throw pyb::value_error("lines is (nx, ny, nz), each at least 2");
    }
    if (!bounds.is_none()) {
        box = NumberTuple<double>(bounds, 6, "bounds is (x0, x1, y0, y1, z0, z1)");
        for (double d : box)
            if (!std::isfinite(d))
                throw pyb::value_error("bounds must be finite numbers");
    }
    if (!blocks.is_none())
        for (double d : NumberTuple<double>(blocks, 3, "blocks is (bx, by, bz)"))
            blockSizes.push_back(int(d));
    // Slots 0 to 2 stand for x, y and z and slot 3 for the value. A log of ["x", "value"] gives
    // true, false, false, true.
    std::array<bool, 4> logs{};
    if (!log.is_none())
        for (auto item : pyb::reinterpret_borrow<pyb::sequence>(log)) {
            const std::string name = pyb::str(item);
            const char* names[4] = {"x", "y", "z", "value"};
            bool known = false;
            for (int q = 0; q < 4; ++q)
                if (name == names[q])
                    logs[std::size_t(q)] = known = true;
            if (!known)
                throw pyb::value_error("log takes a list of \"x\", \"y\", \"z\" and \"value\"");
        }

    // The points go through the batch tool's own road: a point file (every
    // number written so that it reads back as the same double), its
    // pre-scan and read, the dialog's proposal, then the gridding job.
    namespace fs = std::filesystem;
    std::error_code tmpError;
    // mkdtemp replaces the six X characters in place, so it needs a writable string. It creates a
    // new directory with a unique name, which keeps calls running at the same time out of each
    // other's files.
    std::string folderTemplate = (fs::temp_directory_path(tmpError) / "voxmira-grid-XXXXXX").string();
    if (tmpError || !::mkdtemp(folderTemplate.data()))
        throw Failure{"写入GRD文件出错！"};
    const fs::path folder(folderTemplate);
    // Deletes the folder when the function is left, by return or by exception. The error_code form
    // of remove_all reports a failed deletion without throwing, and an exception from a destructor
    // would end the process.
    struct Remove {
        fs::path p;
        ~Remove() { std::error_code ec; fs::remove_all(p, ec); }
    } cleanup{folder};
    const std::string pointPath = (folder / "points.dat").string(), gridPath = (folder / "grid.grd").string();
    GriddingOutcome result;
    VolumeData data;
    // The reporter is unnamed because nothing here passes it on; the steps report through Ui. Each
    // failing step returns -1, and RunCore picks up the last message, or the fallback text if
    // there is none.
    RunCore(std::move(progress), "读数据文件出错！", [&](ProgressReporter&) {
        {
            std::FILE* f = std::fopen(pointPath.c_str(), "wb");
            if (!f) {
                Ui::message("写入GRD文件出错！");
                return -1;
            }
            const std::size_t rows = std::size_t(pts.shape(0)), cols = std::size_t(pts.shape(1));
            const double* p = pts.data();
            std::string line;
            // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24
            // characters, so 32 are enough for to_chars.
            char buf[32];
            for (std::size_t r = 0; r < rows; ++r) {
                line.clear();
                for (std::size_t c = 0; c < cols; ++c) {
                    // Without a precision, to_chars writes the shortest text that reads back as
                    // the same double, and it ignores the locale, so the decimal mark is a point.
                    const auto end = std::to_chars(buf, buf + sizeof buf, p[r * cols + c]).ptr;
                    line.append(buf, end);
                    // Blanks go between the columns and a newline after the last, so a row of four
                    // becomes "1 2 3 0.5" and a line end.
                    line += c + 1 < cols ? ' ' : '\n';
                }
                std::fwrite(line.data(), 1, line.size(), f);
            }
            // fclose writes out what is still buffered, so a full disk may show up only here.
            if (std::fclose(f) != 0) {
                Ui::message("写入GRD文件出错！");
                return -1;
            }
        }
        PointFileInfo info;
        // The pre-scan fills info, which decides the default columns; these and the log flags make
        // the read options. The order of these calls therefore matters.
        if (PrescanPointFile(pointPath, PrescanSource::Menu, info) < 0)
            return -1;
        const std::array<int, 4> column = DefaultColumns(info);
        const PointReadOptions opt = ReadOptions(column, logs);
        PointSet points;
        PointReadResult read;
        if (ReadPointFile(points, info, opt, read) < 0)
            return -1;
        GriddingRequest request;
        if (!ProposeGridding(std::move(points), read.bucket, request)) {
            Ui::message("分配内存失败！");
            return -1;
        }
        // The caller's choices are laid over the proposal and so must follow it. An empty list
        // ends the loop at once and keeps the proposed values.
        for (std::size_t ax = 0; ax < 3 && !lineCounts.empty(); ++ax)
            request.lines[ax] = lineCounts[ax];
        for (std::size_t ax = 0; ax < 3 && !box.empty(); ++ax) {
            // The box alternates lower and upper bounds, so axis y (ax = 1) takes box[2] and
            // box[3].
            request.boundMin[ax] = static_cast<float>(box[2 * ax]);
            request.boundMax[ax] = static_cast<float>(box[2 * ax + 1]);
        }
        request.method = method;
        request.logValue = logs[3];
        if (!blockSizes.empty())
            request.blockSize = {blockSizes[0], blockSizes[1], blockSizes[2]};
        // Two arguments select the core's gridding job, which writes its grid to gridPath; the
        // Python binding of the same name takes seven.
        result = GridPoints(request, gridPath);
        if (result.status == GriddingStatus::CannotWrite)
            Ui::message("写入GRD文件出错！");
        if (!result.written())
            return -1;
        // The result is read back from the file, so Python gets the values as the grid file holds
        // them. This has to happen before cleanup removes the folder.
        const Result r = OpenVolumeFile(gridPath, OpenOptions{}, data);
        if (!r.ok()) {
            Ui::message(r.message);
            return -1;
        }
        return 0;
    });
    // Copied before the values are moved out of data, so the extents below don't depend on data
    // any more.
    const GridHeader h = data.header;
    pyb::dict info;
    info["method"] = method;
    info["points"] = result.points;
    return pyb::make_tuple(OwnedVolumeArray(std::move(data.values), h), ExtentsDict(h), info);
}

// Draws one frame off screen and writes it to a picture file. The arguments are checked before
// anything is loaded, so a bad name or size costs no reading or rendering.
void Render(pyb::handle volume, pyb::handle extents, const std::string& out, pyb::handle sizeArg,
            const std::string& modeName, pyb::handle rotateArg, std::optional<double> distance,
            std::optional<double> opacity)
{
    // A name without a dot gives an empty extension, which is refused below. "shot.PNG" gives
    // "PNG", lowered to "png" by the loop.
    std::string ext = out.substr(out.find_last_of('.') == std::string::npos ? out.size() : out.find_last_of('.') + 1);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, and char may be signed.
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext != "png" && ext != "bmp" && ext != "jpg" && ext != "jpeg")
        throw pyb::value_error("out must end in .png, .bmp or .jpg");
    const auto size = NumberTuple<double>(sizeArg, 2, "size is (width, height) in pixels");
    if (size[0] < 1 || size[1] < 1 || size[0] > 16384 || size[1] > 16384)
        throw pyb::value_error("size is (width, height), 1 .. 16384 pixels each");
    const auto rotate = NumberTuple<double>(rotateArg, 3, "rotate is (ax, ay, az) in degrees");
    if (modeName != "voxel" && modeName != "iso" && modeName != "volume")
        throw pyb::value_error("mode is \"voxel\", \"iso\" or \"volume\"");
    const int mode = modeName == "iso" ? 0 : modeName == "volume" ? 2 : 1;
    // Written as a negated range test so that NaN is refused as well; NaN fails both comparisons.
    if (opacity && !(*opacity >= 0 && *opacity <= 1))
        throw pyb::value_error("opacity is a number from 0 to 1");

    CVoxDoc doc;
    ViewState view;
    view.angleX = rotate[0], view.angleY = rotate[1], view.angleZ = rotate[2];
    std::optional<VolumeIn> in;
    std::string path;
    // Accepts a str or an object with __fspath__, such as pathlib.Path. Other input is taken as an
    // array, and an empty path marks that case from here on. The conversion needs the GIL, so it
    // is done before the release below.
    if (pyb::isinstance<pyb::str>(volume) || pyb::hasattr(volume, "__fspath__"))
        path = pyb::str(pyb::module_::import("os").attr("fspath")(volume));
    else
        in = VolumeFromPython(volume, extents);
    ClearMessages();
    std::string error;
    bool ok = true;
    {
        pyb::gil_scoped_release release;
        ThreadScope scope(std::nullopt);
        // A scene file fills both the document and the view. Its viewing distance is kept unless
        // the caller gives one, and mode is not applied to it.
        if (!path.empty() && FileKindOf(path) == FileKind::Scene) {
            ok = ReadSceneFile(path, doc, view) == SceneOk;
            if (distance)
                view.viewDistance = float(*distance);
        } else {
            if (!path.empty()) {
                ok = ReadGridFile(doc, path, true) == GridOk;
            } else {
                // LoadDocument reads from the Python caller's array, so the GIL is taken back for
                // this step and released again at the closing brace.
                pyb::gil_scoped_acquire gil;
                LoadDocument(doc, *in);
            }
            if (ok) {
                doc.display.displayMode = mode;
                ok = PrepareVolumeDisplayShown(doc, view) == 0;
            }
            // Without a scene file there is no stored distance, so 5.0 is used when the caller
            // gives none.
            view.viewDistance = float(distance.value_or(5.0));
        }
        // Applied after either kind of loading, so the caller's opacity replaces whatever the
        // document holds.
        if (ok && opacity)
            doc.display.volumeOpacity = float(*opacity);
        if (ok) {
            const int w = int(size[0]), h = int(size[1]);
            view.pictureRect = {0, 0, w, h};
            HeadlessContext ctx;
            if (!ctx.create(w, h, &error)) {
                error = "no OpenGL context: " + error;
                ok = false;
            } else {
                // The renderer needs a current context and lives in this inner scope, so it is
                // destroyed while ctx still exists. The pixels are read after drawing and before
                // ctx goes away.
                SceneRenderer scene;
                scene.Render(doc, view, Viewport{w, h});
                const auto pixels = ctx.readPixels();
                ok = WritePicture(out, pixels.data(), w, h, &error);
            }
        }
    }
    if (!ok)
        throw Failure{error.empty() ? LastMessage("打开文件出错！") : error};
}

} // namespace vox::py

/*
 * Reads and writes regular volumes as a text header with a separate file of big-endian floats
 * beside it. For reading, ParseHeader fills a Header, and ReadVoxetFile checks it, picks one
 * property and places its rows in the volume. The file runs along u fastest, then v, then w, and
 * these become X, Z and Y, so both directions must reorder rows as well as swap bytes.
 * WriteVoxetFile wraps its array in a store and shares WriteVoxetStore, which writes slab by slab.
 * The data file is committed before the header that names it.
 */
#include "core/formats/voxetfile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <unistd.h>

#include "core/base/atomicfile.h"
#include "core/base/blank.h"
#include "core/base/inputfile.h"
#include "core/base/numbers.h"
#include "core/formats/gridfile.h"
#include "core/formats/slabwriting.h"

namespace vox {

namespace {

enum VoxetCode {
    VoOpenError = -1,
    VoBadFormat = -3, // (-2 is the code of a stopped read)
    VoNoProperty = -8,
    VoNoMemory = -4,
    VoWriteError = -5,
    VoReadError = -7,
};

// 16 MiB. The header is loaded whole into a string, so the size is tested before anything is
// allocated.
constexpr std::size_t kHeaderLimit = 16u << 20;

Result Bad(const std::string& why) { return Result::Fail(VoBadFormat, "文件格式不对！" + why); }

// The defaults describe the one layout ReadVoxetFile accepts, so a header that leaves out the
// size, type, format or offset lines can still be read.
struct Property {
    int id = 0;
    std::string name, file, etype = "IEEE", format = "RAW";
    long long esize = 4, offset = 0;
    bool hasNoData = false;
    double noData = 0;
};

// Along an axis the first node lies at o + min * vector and the last at o + max * vector. axisType
// stays empty while the header names only "even" spacing, and hasN tells a missing AXIS_N from
// counts of zero.
struct Header {
    double o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0}, w[3] = {0, 0, 1};
    double min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
    long long n[3] = {0, 0, 0};
    bool hasN = false, depth = false;
    std::string axisType;
    std::vector<Property> props; // header order
};

// Splits at blanks, and counts '\r' as one so that CRLF files work. Text in quotes is one token
// without its quotes and may be empty: PROPERTY 1 "my value" gives three tokens. An unclosed quote
// runs to the end of the line.
std::vector<std::string> Tokens(const std::string& line)
{
    std::vector<std::string> t;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size())
            break;
        if (line[i] == '"') {
            const std::size_t end = line.find('"', i + 1);
            t.push_back(line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
            i = end == std::string::npos ? line.size() : end + 1;
        } else {
            std::size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
                ++j;
            t.push_back(line.substr(i, j - i));
            i = j;
        }
    }
    return t;
}

bool Whole(const std::string& s, long long& v)
{
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old error would make a good
    // number fail. The end test refuses text such as "12.5", which stops at the point.
    errno = 0;
    v = std::strtoll(s.c_str(), &end, 10);
    return end != s.c_str() && *end == '\0' && errno == 0;
}

Result ReadHeaderText(const std::string& path, std::string& text)
{
    InputFile file(path);
    if (!file.ok())
        return Result::Fail(VoOpenError, "打开文件出错！");
    if (file.size() > kHeaderLimit)
        return Bad("Voxet文件头太长。");
    text.resize(std::size_t(file.size()));
    // The second resize cuts the text to the bytes actually read.
    text.resize(file.ReadAt(0, text.data(), text.size()));
    return Result::Ok();
}

Result ParseHeader(const std::string& text, Header& h)
{
    if (text.compare(0, 11, "GOCAD Voxet") != 0)
        return Bad("不是GOCAD Voxet文件（第一行应为\"GOCAD Voxet\"）。");
    std::size_t pos = 0;
    int lineNo = 0;
    int depthOfBlock = 0;
    // Finds the property with this number or creates it, so a property's lines may come in any
    // order. The pointer is good only until the next push_back, hence it is fetched anew for each
    // line.
    auto prop = [&](const std::string& idText) -> Property* {
        long long id;
        if (!Whole(idText, id))
            return nullptr;
        for (Property& p : h.props)
            if (p.id == id)
                return &p;
        if (h.props.size() >= 10000)
            return nullptr;
        h.props.push_back({});
        h.props.back().id = int(id);
        return &h.props.back();
    };
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A last line without a newline ends at the text's end; pos then passes the size and the
        // loop stops.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        const auto t = Tokens(line);
        if (t.empty())
            continue;
        // Blocks in braces (HEADER {...}, PROPERTY_CLASS_HEADER ... {...}) hold display settings.
        if (depthOfBlock > 0) {
            // Lines inside a block are not searched for another '{', so the first line with a '}'
            // ends it.
            if (line.find('}') != std::string::npos)
                --depthOfBlock;
            continue;
        }
        if (t.back() == "{" || (t.back().size() > 1 && t.back().back() == '{')) {
            if (line.find('}') == std::string::npos)
                ++depthOfBlock;
            continue;
        }
        const std::string& key = t[0];
        const std::string where = "（第" + std::to_string(lineNo) + "行 " + key + "）";
        // Writes straight into the header, and may have stored one or two numbers before it fails;
        // its caller then abandons the whole parse.
        auto vec3 = [&](double* to) -> bool {
            if (t.size() < 4)
                return false;
            for (int a = 0; a < 3; ++a)
                if (!ReadFiniteNumber(t[std::size_t(a) + 1], to[a]))
                    return false;
            return true;
        };
        if (key == "AXIS_O" || key == "AXIS_U" || key == "AXIS_V" || key == "AXIS_W" || key == "AXIS_MIN" || key == "AXIS_MAX") {
            double* to = key == "AXIS_O" ? h.o : key == "AXIS_U" ? h.u : key == "AXIS_V" ? h.v : key == "AXIS_W" ? h.w
                         : key == "AXIS_MIN" ? h.min : h.max;
            if (!vec3(to))
                return Bad("三个数无效" + where + "。");
        } else if (key == "AXIS_N") {
            if (t.size() < 4)
                return Bad("节点数无效" + where + "。");
            for (int a = 0; a < 3; ++a)
                if (!Whole(t[std::size_t(a) + 1], h.n[a]))
                    return Bad("节点数无效" + where + "。");
            h.hasN = true;
        } else if (key == "AXIS_TYPE") {
            // Keeps only a word other than "even"; ReadVoxetFile refuses the volume if there is
            // one.
            for (std::size_t a = 1; a < t.size(); ++a)
                if (t[a] != "even")
                    h.axisType = t[a];
        } else if (key == "ZPOSITIVE" && t.size() >= 2) {
            std::string z = t[1];
            for (char& c : z)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            h.depth = z == "depth";
        } else if (key.compare(0, 5, "PROP_") == 0 || key == "PROPERTY") {
            if (key == "PROPERTY" || key == "PROP_FILE" || key == "PROP_ESIZE" || key == "PROP_ETYPE" || key == "PROP_FORMAT" ||
                key == "PROP_OFFSET" || key == "PROP_NO_DATA_VALUE") {
                if (t.size() < 3)
                    return Bad("属性行不完整" + where + "。");
                Property* p = prop(t[1]);
                if (!p)
                    return Bad("属性编号无效" + where + "。");
                // For the size and the offset the condition itself stores the number. A valid one
                // makes the condition false, and the remaining comparisons then match nothing.
                if (key == "PROPERTY")
                    p->name = t[2];
                else if (key == "PROP_FILE")
                    p->file = t[2];
                else if (key == "PROP_ETYPE")
                    p->etype = t[2];
                else if (key == "PROP_FORMAT")
                    p->format = t[2];
                else if (key == "PROP_ESIZE" && !Whole(t[2], p->esize))
                    return Bad("属性元素大小无效" + where + "。");
                else if (key == "PROP_OFFSET" && (!Whole(t[2], p->offset) || p->offset < 0))
                    return Bad("属性文件偏移无效" + where + "。");
                else if (key == "PROP_NO_DATA_VALUE") {
                    double v;
                    if (!ReadFiniteNumber(t[2], v))
                        return Bad("无数据值无效" + where + "。");
                    p->hasNoData = true;
                    p->noData = v;
                }
            }
        }
    }
    return Result::Ok();
}

// The header file at `path`, read and parsed.
Result ReadHeader(const std::string& path, Header& h)
{
    std::string text;
    if (Result r = ReadHeaderText(path, text); !r)
        return r;
    return ParseHeader(text, h);
}

// The property chosen by name (or the first), or a message.
Result ChooseProperty(const Header& h, const std::string& var, const Property*& chosen)
{
    // Gathered only for the message that lists the available properties when the name is not
    // found.
    std::string names;
    for (const Property& p : h.props)
        names += (names.empty() ? "" : "、") + p.name;
    if (h.props.empty())
        return Result::Fail(VoNoProperty, "Voxet中没有属性（PROPERTY）。");
    if (var.empty()) {
        // chosen points into h.props, so the Header must outlive it and its property list must not
        // change meanwhile.
        chosen = &h.props.front();
        return Result::Ok();
    }
    for (const Property& p : h.props)
        if (p.name == var) {
            chosen = &p;
            return Result::Ok();
        }
    return Result::Fail(VoNoProperty, "Voxet中没有属性" + var + "（属性：" + names + "）。");
}

std::string Folder(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    // Keeps the slash so that a file name can be appended directly: "/a/b.vo" gives "/a/", and
    // "b.vo" gives an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path)
{
    // Cuts at backslashes too, since PROP_FILE may hold a Windows path: "C:\data\x@@" gives "x@@".
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One volume axis: its length, whether the file's index runs against it, its extents.
struct Axis {
    long long n = 0;
    bool reversed = false;
    double lo = 0, hi = 0;
};

} // namespace

int IdentifyVoxet(const unsigned char* head, std::size_t n, std::size_t)
{
    return n >= 11 && std::memcmp(head, "GOCAD Voxet", 11) == 0 ? 100 : 0;
}

Result VoxetProperties(const std::string& path, std::vector<std::string>& names)
{
    Header h;
    if (Result r = ReadHeader(path, h); !r)
        return r;
    // Cleared only after the header has parsed, so a failure leaves the caller's list alone. The
    // order is that of the header, whose first property is the one read by default.
    names.clear();
    for (const Property& p : h.props)
        names.push_back(p.name);
    return Result::Ok();
}

Result ReadVoxetFile(const std::string& path, const OpenOptions& options, VolumeData& out)
{
    Header h;
    if (Result r = ReadHeader(path, h); !r)
        return r;
    if (!h.hasN)
        return Bad("Voxet没有AXIS_N。");
    for (int a = 0; a < 3; ++a)
        if (h.n[a] < 2)
            return Result::Fail(VoBadFormat, std::string("Voxet的") + "UVW"[a] + "轴只有" + std::to_string(h.n[a]) +
                                                 "个节点：三维数据体每个方向至少需要2个节点。");
    if (!h.axisType.empty())
        return Result::Fail(VoBadFormat, "不支持非等间距的Voxet（AXIS_TYPE " + h.axisType + "）。");
    const double* vecs[3] = {h.u, h.v, h.w};
    for (int a = 0; a < 3; ++a) {
        const double* e = vecs[a];
        const double len = std::fabs(e[a]);
        // Off-axis parts are tolerated up to 1e-9 of the part along the axis: for a length of 1000
        // that is 1e-6, so 1e-7 passes and 0.001 counts as rotated. An all-zero vector gets past
        // this loop and is caught by the length test after it.
        for (int c = 0; c < 3; ++c)
            if (c != a && std::fabs(e[c]) > 1e-9 * std::max(len, 1e-300))
                return Result::Fail(VoBadFormat, "Voxet是旋转的（AXIS_U/V/W不与x、y、z轴平行），不支持。");
        if (len == 0)
            return Result::Fail(VoBadFormat, std::string("Voxet的AXIS_") + "UVW"[a] + "长度为零。");
    }
    const Property* prop = nullptr;
    if (Result r = ChooseProperty(h, options.var, prop); !r)
        return r;
    // The read loop below handles only raw four-byte floats, so other layouts are refused before
    // any data is touched.
    if (prop->esize != 4 || prop->etype != "IEEE" || prop->format != "RAW")
        return Result::Fail(VoBadFormat, "不支持属性" + prop->name + "的数据格式（PROP_ESIZE " + std::to_string(prop->esize) +
                                             "、PROP_ETYPE " + prop->etype + "、PROP_FORMAT " + prop->format +
                                             "），只支持4字节IEEE浮点。");
    if (prop->file.empty())
        return Result::Fail(VoBadFormat, "Voxet没有给出属性" + prop->name + "的数据文件（PROP_FILE）。");

    // Volume X from u, Z from v, Y from w (negated for depth).
    Axis axes[3]; // u, v, w
    for (int a = 0; a < 3; ++a) {
        const double sign = a == 2 && h.depth ? -1.0 : 1.0;
        // The file's first node need not have the smallest coordinate. With depth, w = 1, min 1000
        // and max 2000, first is -1000 and last is -2000, so the axis is marked reversed with
        // extents -2000 to -1000. A w vector that is itself negative cancels the sign, and the
        // axis then runs forward.
        const double first = sign * (h.o[a] + h.min[a] * vecs[a][a]);
        const double last = sign * (h.o[a] + h.max[a] * vecs[a][a]);
        if (!std::isfinite(first) || !std::isfinite(last) || first == last)
            return Result::Fail(VoBadFormat, std::string("Voxet的") + "UVW"[a] + "轴首尾节点坐标相同或无效。");
        axes[a] = {h.n[a], last < first, std::min(first, last), std::max(first, last)};
    }
    GridHeader g;
    // The range tests come first because the counts are narrowed to 32 bits in the call. The
    // arguments are in volume order: w supplies ny and v supplies nz.
    if (h.n[0] > INT32_MAX || h.n[1] > INT32_MAX || h.n[2] > INT32_MAX ||
        !GridCountsUsable(std::int32_t(h.n[0]), std::int32_t(h.n[2]), std::int32_t(h.n[1])))
        return Bad("数据体太大（" + std::to_string(h.n[0]) + "×" + std::to_string(h.n[1]) + "×" + std::to_string(h.n[2]) + "个节点）。");
    g.nx = std::int32_t(h.n[0]);
    g.ny = std::int32_t(h.n[2]);
    g.nz = std::int32_t(h.n[1]);
    g.xMin = axes[0].lo; g.xMax = axes[0].hi;
    g.zMin = axes[1].lo; g.zMax = axes[1].hi;
    g.yMin = axes[2].lo; g.yMax = axes[2].hi;

    // Any folder given in PROP_FILE is dropped and the data file is looked for beside the header,
    // so a pair moved together still opens.
    const std::string name = BaseName(prop->file);
    const std::string dataPath = Folder(path) + name;
    InputFile file(dataPath);
    if (!file.ok())
        return Result::Fail(VoOpenError, "找不到属性" + prop->name + "的数据文件" + name + "。");
    // Tested before the memory is allocated. 100 x 50 x 20 nodes at offset 0 need 400000 bytes; a
    // longer file is accepted.
    const std::uint64_t need = std::uint64_t(prop->offset) + 4ull * g.NodeCount();
    if (file.size() < need)
        return Bad("属性数据文件" + name + "太短（需要" + std::to_string(need) + "字节，只有" + std::to_string(file.size()) + "字节）。");

    std::vector<float> values;
    try {
        values.resize(g.NodeCount());
    } catch (const std::bad_alloc&) {
        return Result::Fail(VoNoMemory, "分配内存失败！");
    }
    std::optional<ProgressScope> scope;
    if (options.progress) {
        scope.emplace(*options.progress, "读入数据...", 0, g.ny, 1);
        if (options.cancellable)
            scope->AllowCancel();
    }
    const std::size_t nu = std::size_t(h.n[0]), nv = std::size_t(h.n[1]), nw = std::size_t(h.n[2]);
    const std::size_t nx = nu, ny = nw;
    // Compared as float because the samples are floats: 0.1 held as a double would not equal the
    // same number read from the file.
    const float noData = float(prop->noData);
    double lo = INFINITY, hi = -INFINITY;
    std::uint64_t at = std::uint64_t(prop->offset);
    for (std::size_t iw = 0; iw < nw; ++iw) {
        // The file is read straight through while the target row jumps. With nx = 4, ny = 3, nz =
        // 2 and nothing reversed, iw = 1 and iv = 1 is file row 3, 48 bytes past the offset, and
        // lands at value 4 * (1 + 3 * 1) = 16.
        const std::size_t j = axes[2].reversed ? nw - 1 - iw : iw;
        for (std::size_t iv = 0; iv < nv; ++iv) {
            const std::size_t k = axes[1].reversed ? nv - 1 - iv : iv;
            float* row = values.data() + nx * (j + ny * k);
            if (file.ReadAt(at, row, nu * 4) != nu * 4)
                return Result::Fail(VoReadError, "读取文件出错！属性数据文件" + name + "无法读取。");
            at += nu * 4;
            for (std::size_t i = 0; i < nu; ++i) {
                std::uint32_t bits;
                std::memcpy(&bits, row + i, 4);
                // The swap is done on the integer bits, as a float with its bytes in the wrong
                // order could be an invalid pattern. memcpy avoids reading a float through an
                // integer pointer.
                bits = __builtin_bswap32(bits);
                float v;
                std::memcpy(&v, &bits, 4);
                // Written as !(v < limit) so that NaN, which fails every ordered comparison,
                // becomes blank as well; isinf adds negative infinity. Samples that already equal
                // kBlankValue stay as they are but are kept out of the value range.
                if ((prop->hasNoData && v == noData) || !(v < float(kNoValue)) || std::isinf(v))
                    v = kBlankValue;
                else if (v != kBlankValue) {
                    lo = std::min(lo, double(v));
                    hi = std::max(hi, double(v));
                }
                row[i] = v;
            }
            // Reversed Y and Z were dealt with by choosing the row; a reversed X needs the samples
            // within the row turned round.
            if (axes[0].reversed)
                std::reverse(row, row + nu);
        }
        if (scope) {
            scope->Step();
            // Polled once per w layer. Stopping here leaves out untouched, since it is filled only
            // after the last layer.
            if (options.cancellable && scope->Cancelled())
                return Result::Cancelled();
        }
    }
    // With no valued node lo is still +infinity and hi -infinity, so the header keeps its default
    // range.
    if (lo <= hi) {
        g.valueMin = lo;
        g.valueMax = hi;
    }
    std::string description = "GOCAD Voxet，属性：";
    for (std::size_t p = 0; p < h.props.size(); ++p)
        description += (p ? "、" : "") + h.props[p].name;
    out.header = g;
    out.values = std::move(values);
    out.description = description + "（读入" + prop->name + "）\n";
    out.notice.clear();
    return Result::Ok();
}

Result WriteVoxetFile(const std::string& path, const GridHeader& g, const float* values, ProgressReporter* progress)
{
    if (!values)
        return Result::Fail(VoWriteError, "写入Voxet文件出错！");
    // The temporary store lives until the call returns, and the values must stay in place for that
    // long.
    return WriteVoxetStore(path, MemoryStore(g, values), progress);
}

Result WriteVoxetStore(const std::string& path, const VolumeStore& store, ProgressReporter* progress)
{
    const Result failed = Result::Fail(VoWriteError, "写入Voxet文件出错！");
    const GridHeader& g = store.header();
    // The same minimum of two nodes per axis that ReadVoxetFile demands, so a written file is not
    // refused there on its counts.
    if (g.nx < 2 || g.ny < 2 || g.nz < 2)
        return failed;
    std::string stem = BaseName(path);
    // Removes only the last extension: "a.b.vo" gives "a.b". A name whose only dot comes first,
    // such as ".vo", is kept whole.
    if (const auto dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0)
        stem.resize(dot);
    const std::string propName = stem + "_value@@";

    // Row (j, k) is row number j * nz + k of the property file: a slab's rows
    // of one j lie side by side, written in one piece at their place.
    AtomicFile data(Folder(path) + propName);
    const std::int32_t layers = WriterSlabLayers(store, 2);
    const std::int32_t slabs = SlabCount(g.nz, layers);
    std::optional<ProgressScope> scope;
    // One step is one j of one slab. The product is formed in 64 bits and capped, because the
    // scope takes an int.
    if (progress)
        scope.emplace(*progress, "写入数据...", 0, int(std::min<long long>(INT_MAX, (long long)g.ny * slabs)), 1);
    const std::size_t nx = std::size_t(g.nx), ny = std::size_t(g.ny), nz = std::size_t(g.nz);
    std::vector<std::uint32_t> rows;
    bool written = data.ok();
    for (std::int32_t z = 0; z < g.nz && written; z += layers) {
        ZSlab slab;
        // An early return here leaves the data file uncommitted, and the header file has not been
        // started.
        if (Result r = store.ReadSlab(z, std::min(g.nz, z + layers), 0, slab); !r)
            return r;
        // The last slab may be thinner than the others, so the buffer is sized anew for each one.
        const std::size_t count = std::size_t(slab.zEnd - slab.zBegin);
        try {
            rows.resize(nx * count);
        } catch (const std::bad_alloc&) {
            return Result::Fail(VoNoMemory, "分配内存失败！");
        }
        for (std::size_t j = 0; j < ny && written; ++j) {
            for (std::size_t k = 0; k < count; ++k) {
                // The slab may begin below z, so its own first layer is subtracted to find layer z
                // + k within it.
                const float* src = slab.data + nx * (j + ny * (std::size_t(z - slab.first) + k));
                std::uint32_t* row = rows.data() + nx * k;
                for (std::size_t i = 0; i < nx; ++i) {
                    // Whatever IsBlank accepts is written as the single value kBlankValue.
                    const float v = IsBlank(src[i]) ? kBlankValue : src[i];
                    std::uint32_t bits;
                    std::memcpy(&bits, &v, 4);
                    row[i] = __builtin_bswap32(bits);
                }
            }
            // The position comes from the volume indices, because each slab fills only part of
            // every j. With nx = 10, nz = 100, j = 3 and z = 20 it is (300 + 20) * 40 = 12800
            // bytes.
            written = WriteAt(data, rows.data(), rows.size() * 4, (std::uint64_t(j) * nz + std::uint64_t(z)) * nx * 4);
            if (scope)
                scope->Step();
        }
    }
    if (!written)
        return failed; // the temporary file goes with `data`
    if (Result r = store.Status(); !r) // a file read in place that shrank meanwhile
        return r;
    // Must come before the header is written, so that a new header is not put in place when its
    // data file could not be.
    if (!data.commit())
        return failed;

    AtomicFile vo(path);
    vo.printf("GOCAD Voxet 1\nHEADER {\nname:%s\n}\n", stem.c_str());
    vo.printf("GOCAD_ORIGINAL_COORDINATE_SYSTEM\nNAME Default\nAXIS_NAME \"X\" \"Y\" \"Z\"\nAXIS_UNIT \"m\" \"m\" \"m\"\n"
              "ZPOSITIVE Elevation\nEND_ORIGINAL_COORDINATE_SYSTEM\n");
    // A zero origin and unit vectors let AXIS_MIN and AXIS_MAX carry the coordinates directly, and
    // the Elevation setting means the reader does not change the sign of w.
    vo.printf("AXIS_O 0 0 0\nAXIS_U 1 0 0\nAXIS_V 0 1 0\nAXIS_W 0 0 1\n");
    // Z stands in the middle because v is the volume's Z and w its Y; AXIS_N follows the same
    // order. Seventeen significant digits are enough for a double to read back exactly.
    vo.printf("AXIS_MIN %.17g %.17g %.17g\n", g.xMin, g.zMin, g.yMin);
    vo.printf("AXIS_MAX %.17g %.17g %.17g\n", g.xMax, g.zMax, g.yMax);
    vo.printf("AXIS_N %d %d %d\n", g.nx, g.nz, g.ny);
    vo.printf("AXIS_NAME \"X\" \"Y\" \"Z\"\nAXIS_UNIT \"m\" \"m\" \"m\"\nAXIS_TYPE even even even\n\n");
    vo.printf("PROPERTY 1 \"value\"\nPROPERTY_SUBCLASS 1 QUANTITY Float\nPROP_ORIGINAL_UNIT 1 none\nPROP_UNIT 1 none\n");
    vo.printf("PROP_NO_DATA_VALUE 1 -1e+10\nPROP_ESIZE 1 4\nPROP_ETYPE 1 IEEE\nPROP_FORMAT 1 RAW\nPROP_OFFSET 1 0\n");
    // The bare name is written without a folder, which fits the way ReadVoxetFile looks for it
    // beside the header.
    vo.printf("PROP_FILE 1 %s\nEND\n", propName.c_str());
    if (!vo.commit())
        return failed;
    return Result::Ok();
}

} // namespace vox

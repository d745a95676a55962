/*
 * Turns the text of a triangulated surface file into one TSurfData. ReadTSurfFile loads the bytes
 * and passes them to ParseTSurf, which walks the decoded text line by line, with flags that say
 * whether it stands in an object, a header block or a coordinate block. Several objects are merged
 * into one vertex list and one triangle list, while vertex numbers, no-data values and property
 * slots start afresh with each object. The result is built in a local value and moved to the
 * caller only at the end, so a failed parse leaves the caller's data as it was.
 */
#include "core/formats/tsurffile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

#include "core/base/filebytes.h"
#include "core/base/lines.h"
#include "core/base/numbers.h"
#include "core/base/textcodec.h"

namespace vox {

namespace {

constexpr const char* kNotTSurf = "文件格式不正确！请选择一个GOCAD TSurf曲面文件（*.ts）！";
// Counts distinct names over the whole file, not per object, because each name adds one double to
// every vertex.
constexpr std::size_t kMaxProperties = 256;

// The next whitespace-separated token of s, removed from it.
std::string_view Token(std::string_view& s)
{
    s = TrimBlanks(s);
    std::size_t end = 0;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t')
        ++end;
    const std::string_view t = s.substr(0, end);
    // Once the line is used up this gives an empty token and leaves s empty; the token loops below
    // stop on that.
    s.remove_prefix(end);
    return t;
}

bool Integer(std::string_view t, long long& v)
{
    // The number must fill the token: "12a" stops at the 'a', so r.ptr falls short of the end and
    // it is refused. Overflow sets r.ec, and a leading '+' is not accepted by from_chars.
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
}

} // namespace

int IdentifyTSurf(const unsigned char* head, std::size_t n, std::size_t)
{
    const char* magic = "GOCAD TSurf";
    std::size_t i = 0;
    // With a UTF-8 byte order mark the magic is looked for at offset 3, so 14 bytes are needed
    // instead of 11.
    if (n >= 3 && head[0] == 0xef && head[1] == 0xbb && head[2] == 0xbf)
        i = 3;
    return n >= i + std::strlen(magic) && std::memcmp(head + i, magic, std::strlen(magic)) == 0 ? 100 : 0;
}

Result ParseTSurf(std::string_view bytes, TSurfData& out)
{
    const std::string text = DecodeText(bytes);
    TSurfData d;
    LineCursor lines(text);
    std::string_view raw;
    long long lineNo = 0;
    bool inObject = false, inHeader = false, inCoords = false, any = false;
    bool depthDown = false;
    std::unordered_map<long long, std::uint32_t> ids; // the file's vertex number -> index (per object)
    std::vector<double> noData;
    std::size_t objectProps = 0; // properties of the current object
    std::vector<std::size_t> propSlot; // where the current object's properties go in d.propertyNames
    // Captures lineNo by reference, so the message names the line being read at the moment of the
    // failure.
    auto fail = [&](const char* what) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "第%lld行：", lineNo);
        return Result::Fail(-3, std::string("TSurf文件数据不正确！") + buf + what);
    };
    try {
        while (lines.Next(raw)) {
            ++lineNo;
            std::string_view line = TrimBlanks(raw);
            if (lineNo == 1 && line.starts_with("\xef\xbb\xbf"))
                line.remove_prefix(3);
            if (line.empty() || line.front() == '#')
                continue;
            // The blank after GOCAD matters: it keeps GOCAD_ORIGINAL_COORDINATE_SYSTEM lines out
            // of this branch. Only the per-object state is cleared; d keeps growing, so the
            // vertices of a second object follow those of the first.
            if (line.starts_with("GOCAD ")) {
                // Another kind of object as the first one means the file is of a different format
                // (-2); after a surface has begun it is an error in the data, reported with its
                // line.
                if (!line.starts_with("GOCAD TSurf"))
                    return inObject || any ? fail("不是TSurf对象") : Result::Fail(-2, kNotTSurf);
                inObject = true;
                any = true;
                ids.clear();
                noData.clear();
                objectProps = 0;
                propSlot.clear();
                depthDown = false;
                continue;
            }
            // Only blank lines and '#' comments may come before the first object line.
            if (!any)
                return Result::Fail(-2, kNotTSurf);
            // Header lines are consumed here up to the one with '}', whose text after the brace is
            // dropped. The first name and the first readable colour win over later ones.
            if (inHeader) {
                std::string_view h = line;
                const bool closes = h.find('}') != std::string_view::npos;
                if (closes)
                    h = h.substr(0, h.find('}'));
                if (h.starts_with("name:") && d.name.empty())
                    d.name = std::string(TrimBlanks(h.substr(5)));
                else if (h.starts_with("*solid*color:") && !d.hasColor) {
                    std::string_view c = h.substr(13);
                    double rgb[3];
                    bool ok = true;
                    for (double& k : rgb)
                        ok = ok && ReadFiniteNumber(Token(c), k);
                    if (ok) {
                        // Components are fractions from 0 to 1 and are clamped to that range. For
                        // example 0.5 gives 127.5, which lround takes to 128.
                        for (int k = 0; k < 3; ++k)
                            d.color[std::size_t(k)] = std::uint8_t(std::lround(std::clamp(rgb[k], 0.0, 1.0) * 255));
                        d.hasColor = true;
                    }
                }
                inHeader = !closes;
                continue;
            }
            // A HEADER without '{' is skipped and opens no block. One closed on the same line is
            // handled here in full, so inHeader stays false.
            if (line.starts_with("HEADER")) {
                const auto open = line.find('{');
                if (open == std::string_view::npos)
                    continue;
                std::string_view rest = TrimBlanks(line.substr(open + 1));
                const auto close = rest.find('}');
                if (close != std::string_view::npos) {
                    rest = rest.substr(0, close);
                    if (rest.starts_with("name:") && d.name.empty())
                        d.name = std::string(TrimBlanks(rest.substr(5)));
                } else {
                    inHeader = true;
                    if (rest.starts_with("name:") && d.name.empty())
                        d.name = std::string(TrimBlanks(rest.substr(5)));
                }
                continue;
            }
            if (line.starts_with("GOCAD_ORIGINAL_COORDINATE_SYSTEM")) {
                inCoords = true;
                continue;
            }
            if (line.starts_with("END_ORIGINAL_COORDINATE_SYSTEM")) {
                inCoords = false;
                continue;
            }
            std::string_view rest = line;
            const std::string_view key = Token(rest);
            // Must stay ahead of the inCoords test, which skips the other lines of the coordinate
            // block. The setting applies to vertices read after it.
            if (key == "ZPOSITIVE") {
                depthDown = TrimBlanks(rest) == "Depth" || TrimBlanks(rest) == "DEPTH" || TrimBlanks(rest) == "depth";
                continue;
            }
            if (inCoords)
                continue;
            if (key == "PROPERTIES") {
                // The slots chosen here decide where later PVRTX values go, so they must be
                // settled before the object's first vertex.
                if (!ids.empty())
                    return fail("PROPERTIES出现在顶点之后");
                std::string_view p = rest;
                for (std::string_view t = Token(p); !t.empty(); t = Token(p)) {
                    if (d.propertyNames.size() >= kMaxProperties)
                        return fail("属性太多");
                    // Objects share a column when they use the same name. If the first object has
                    // A B and the second B C, the second reuses slot 1 for B and gets the new slot
                    // 2 for C.
                    std::size_t slot = d.propertyNames.size();
                    for (std::size_t k = 0; k < d.propertyNames.size(); ++k)
                        if (d.propertyNames[k] == t)
                            slot = k;
                    if (slot == d.propertyNames.size()) {
                        // A new property: every vertex read so far has none.
                        const std::size_t nv = d.VertexCount(), np = d.propertyNames.size();
                        // Values are stored vertex by vertex, so a new column moves each row: two
                        // vertices with one property, [a, b], become [a, NaN, b, NaN].
                        std::vector<double> grown(nv * (np + 1), std::numeric_limits<double>::quiet_NaN());
                        for (std::size_t v = 0; v < nv; ++v)
                            for (std::size_t k = 0; k < np; ++k)
                                grown[v * (np + 1) + k] = d.properties[v * np + k];
                        d.properties = std::move(grown);
                        d.propertyNames.emplace_back(t);
                    }
                    propSlot.push_back(slot);
                }
                objectProps = propSlot.size();
                continue;
            }
            if (key == "NO_DATA_VALUES") {
                std::string_view p = rest;
                double v = 0;
                // The k-th value belongs to the object's k-th property. An unreadable one is kept
                // as NaN so that later ones hold their position, and NaN never equals a vertex
                // value.
                for (std::string_view t = Token(p); !t.empty(); t = Token(p))
                    noData.push_back(ReadFiniteNumber(t, v) ? v : std::numeric_limits<double>::quiet_NaN());
                continue;
            }
            if (key == "TFACE" || key == "3DFACE") {
                if (!inObject)
                    return fail("TFACE在对象之外");
                // A part is recorded as the number of triangles so far. The vertex numbers are
                // kept, so a later part of the same object may refer to earlier vertices.
                d.partStarts.push_back(std::uint32_t(d.triangles.size() / 3));
                continue;
            }
            if (key == "VRTX" || key == "PVRTX" || key == "ATOM" || key == "PATOM") {
                if (!inObject)
                    return fail("顶点在对象之外");
                long long id = 0;
                if (!Integer(Token(rest), id))
                    return fail("顶点编号不正确");
                if (ids.count(id))
                    return fail("顶点编号重复");
                // Vertices that come before any TFACE still need a part to belong to, so one is
                // opened.
                if (d.partStarts.empty())
                    d.partStarts.push_back(std::uint32_t(d.triangles.size() / 3));
                const std::size_t np = d.propertyNames.size();
                if (key == "ATOM" || key == "PATOM") {
                    long long ref = 0;
                    if (!Integer(Token(rest), ref) || !ids.count(ref))
                        return fail("ATOM引用的顶点不存在");
                    // An ATOM adds no vertex: its number becomes another name for the index that
                    // ref already has. A chain of ATOMs therefore leads straight to the real
                    // vertex.
                    ids[id] = ids[ref];
                    continue;
                }
                double p[3];
                for (double& k : p)
                    if (!ReadFiniteNumber(Token(rest), k))
                        return fail("顶点坐标不是有限数值");
                if (d.VertexCount() >= 0xfffffff0u)
                    return fail("顶点太多");
                // The index has to be taken before xyz grows, since VertexCount is derived from
                // its size.
                ids[id] = std::uint32_t(d.VertexCount());
                d.xyz.insert(d.xyz.end(), {p[0], p[1], depthDown ? -p[2] : p[2]});
                // Plain VRTX vertices get a row of NaN too, which keeps properties at exactly np
                // values per vertex.
                d.properties.resize(d.properties.size() + np, std::numeric_limits<double>::quiet_NaN());
                if (key == "PVRTX")
                    for (std::size_t k = 0; k < objectProps; ++k) {
                        double v = 0;
                        const std::string_view t = Token(rest);
                        if (t.empty())
                            return fail("PVRTX的属性值少于PROPERTIES");
                        // A value that is present but unreadable counts as no data, whereas a
                        // missing one refuses the file.
                        if (!ReadFiniteNumber(t, v) || (k < noData.size() && v == noData[k]))
                            v = std::numeric_limits<double>::quiet_NaN();
                        // The new vertex's row is the last np entries. With np = 3 and propSlot
                        // {1, 2}, the first value goes to size - 3 + 1 and the second to size - 3
                        // + 2.
                        d.properties[d.properties.size() - np + propSlot[k]] = v;
                    }
                continue;
            }
            if (key == "TRGL") {
                if (!inObject)
                    return fail("三角形在对象之外");
                std::uint32_t t[3];
                for (std::uint32_t& k : t) {
                    long long id = 0;
                    if (!Integer(Token(rest), id))
                        return fail("三角形的顶点编号不正确");
                    // Numbers are resolved at once, so a vertex must stand before the triangles
                    // that use it.
                    const auto it = ids.find(id);
                    if (it == ids.end())
                        return fail("三角形引用的顶点不存在");
                    k = it->second;
                }
                if (d.partStarts.empty())
                    d.partStarts.push_back(std::uint32_t(d.triangles.size() / 3));
                d.triangles.insert(d.triangles.end(), t, t + 3);
                continue;
            }
            if (key == "END") {
                inObject = false;
                continue;
            }
            // BSTONE, BORDER, STYLE lines and other keywords: not needed for drawing.
        }
    } catch (const std::bad_alloc&) {
        return Result::Fail(-4, "分配内存失败！请关闭一些程序重试！");
    }
    if (!any)
        return Result::Fail(-2, kNotTSurf);
    if (d.triangles.empty())
        return Result::Fail(-3, "TSurf文件没有三角形！");
    // Parts without triangles (a TFACE followed by nothing) are dropped.
    std::vector<std::uint32_t> parts;
    for (std::size_t k = 0; k < d.partStarts.size(); ++k) {
        // A part ends where the next one starts, the last one at the triangle total. Starts {0, 0,
        // 4, 4} with 6 triangles leave {0, 4}.
        const std::uint32_t end = k + 1 < d.partStarts.size() ? d.partStarts[k + 1] : std::uint32_t(d.triangles.size() / 3);
        if (end > d.partStarts[k] && (parts.empty() || parts.back() != d.partStarts[k]))
            parts.push_back(d.partStarts[k]);
    }
    d.partStarts = std::move(parts);
    out = std::move(d);
    return Result::Ok();
}

Result ReadTSurfFile(const std::string& path, TSurfData& data)
{
    std::string bytes;
    const int r = ReadFileBytes(path, bytes);
    if (r == -2)
        return Result::Fail(-4, "分配内存失败！请关闭一些程序重试！");
    if (r != 0)
        return Result::Fail(-1, "打开文件失败！请确认您是否有读取该文件得权限！");
    return ParseTSurf(bytes, data);
}

} // namespace vox

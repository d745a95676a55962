#include "core/formats/pointfile.h"

#include "core/base/filelines.h"
#include "core/base/largepages.h"
#include "core/base/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <new>

#include "core/model/toolbox.h"
#include "core/model/voxdoc.h"
#include "core/base/textcodec.h"

namespace vox {

namespace {

// Separators of the two passes: the pre-scan also splits at '#'.
constexpr std::string_view kPrescanSeparators = ", |#\t";
constexpr std::string_view kReadSeparators = ", |\t";


// The UTF-8 byte-order mark some editors put first.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A line of a file whose encoding is known, as UTF-8: ASCII lines as they
// are (most lines of a point file), others decoded.
std::string_view Decoded(std::string_view raw, bool utf8, std::string& scratch)
{
    if (utf8 || IsAscii(raw))
        return raw;
    scratch = DecodeGbk(raw);
    return scratch;
}

// The bytes of a line by what they are to its fields: separators part them;
// the others are number characters (as CToolBox::IsNumber takes them) or not.
class FieldBytes {
public:
    explicit FieldBytes(std::string_view separators) : kind_(NumberBytes())
    {
        for (char c : separators)
            kind_[static_cast<unsigned char>(c)] = kSeparator;
    }

    // One field: its text and whether all of it is number characters.
    struct Field {
        std::string_view text;
        bool number = false;
    };

    // The field at or after `pos` in `line`, with `pos` moved past it; false
    // when only separators are left.
    bool Next(std::string_view line, std::size_t& pos, Field& field) const
    {
        const char* const s = line.data();
        const std::size_t n = line.size();
        std::size_t i = pos;
        while (i < n && Kind(s[i]) == kSeparator)
            ++i;
        if (i == n) {
            pos = n;
            return false;
        }
        const std::size_t start = i;
        bool number = true;
        for (; i < n; ++i) {
            const unsigned char k = Kind(s[i]);
            if (k == kSeparator)
                break;
            number = number && k == kNumber;
        }
        field.text = std::string_view(s + start, i - start);
        field.number = number;
        pos = i;
        return true;
    }

    void Split(std::string_view line, std::vector<std::string_view>& out) const
    {
        out.clear();
        Field f;
        for (std::size_t pos = 0; Next(line, pos, f);)
            out.push_back(f.text);
    }

private:
    enum : unsigned char { kOther, kNumber, kSeparator };
    using Table = std::array<unsigned char, 256>;
    static const Table& NumberBytes()
    {
        static const Table table = [] {
            Table t{};
            for (int b = 0; b < 256; ++b) {
                const char c = static_cast<char>(b);
                t[std::size_t(b)] = CToolBox::IsNumber(std::string_view(&c, 1)) ? kNumber : kOther;
            }
            return t;
        }();
        return table;
    }
    unsigned char Kind(char c) const { return kind_[static_cast<unsigned char>(c)]; }
    Table kind_;
};

// The line ends in a run of text, counted in byte-wide lanes a short
// stretch at a time (which vectorises far better than a plain count).
std::size_t CountLineEnds(std::string_view text)
{
    std::size_t total = 0;
    const char* p = text.data();
    for (std::size_t left = text.size(); left > 0;) {
        const std::size_t n = std::min<std::size_t>(left, 255);
        unsigned char ends = 0;
        for (std::size_t i = 0; i < n; ++i)
            ends = static_cast<unsigned char>(ends + (p[i] == '\n'));
        total += ends;
        p += n;
        left -= n;
    }
    return total;
}

bool SkippedByRead(std::string_view line)
{
    if (line.size() < 4)
        return true;
    const char c = line[0];
    return c == '\'' || c == '#' || c == '!' || c == '/';
}

} // namespace

std::array<int, 4> DefaultColumns(const PointFileInfo& info)
{
    return {0, 1, 2, info.columnCount >= 4 ? 3 : -1};
}

PointReadOptions ReadOptions(const std::array<int, 4>& column, const std::array<bool, 4>& log)
{
    PointReadOptions opt;
    opt.columnX = column[0];
    opt.columnY = column[1];
    opt.columnZ = column[2];
    opt.columnValue = column[3];
    opt.logX = log[0];
    opt.logY = log[1];
    opt.logZ = log[2];
    return opt;
}

std::string QuotedLine(std::string_view line, std::size_t limit)
{
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    std::size_t chars = 0;
    for (std::size_t i = 0; i < n && chars < limit; ++chars) {
        const unsigned char b = s[i];
        std::size_t len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        for (std::size_t k = 1; k < len; ++k)
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
                len = 0;
        if (len == 0) { // not UTF-8: one byte of it
            out.push_back('?');
            ++i;
            continue;
        }
        const std::string_view ch = line.substr(i, len);
        i += len;
        // Control characters (C0, DEL, C1) and the decoder's replacement mark.
        const bool control = (len == 1 && (b < 0x20 || b == 0x7F)) || (len == 2 && b == 0xC2 && s[i - 1] < 0xA0);
        if (control || ch == "\xEF\xBF\xBD")
            out.push_back('?');
        else
            out.append(ch);
    }
    return out;
}

std::string_view TrimTabs(std::string_view line)
{
    const std::size_t first = line.find_first_not_of('\t');
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = line.find_last_not_of('\t');
    return line.substr(first, last - first + 1);
}

std::vector<std::string_view> SplitFields(std::string_view line, std::string_view separators)
{
    std::vector<std::string_view> out;
    FieldBytes(separators).Split(line, out);
    return out;
}

Result PrescanPointData(const std::string& path, PrescanSource source, PointFileInfo& info)
{
    // One pass over the file: the first data line (kept as read), the number
    // of lines from it on, and whether the whole text is UTF-8 or GBK by the
    // program's rule (no line end lies inside a character in either, so the
    // rule holds line by line, and for any run of whole lines). Comment and
    // blank lines look the same in both encodings.
    FileLines blocks(path);
    if (!blocks.ok()) {
        return Result::Fail(-1, "打开文件出错！");
    }
    std::string first;
    bool found = false, utf8 = true, bom = false;
    std::int64_t count = 0;
    try {
        std::string_view block;
        for (bool start = true; blocks.NextBlock(block); start = false) {
            if (start && block.starts_with(kByteOrderMark)) {
                block.remove_prefix(kByteOrderMark.size());
                bom = true;
            }
            // Line by line up to the first data line.
            while (!found && !block.empty()) {
                const std::size_t end = std::min(block.find('\n'), block.size());
                std::string_view line = block.substr(0, end);
                block.remove_prefix(std::min(end + 1, block.size()));
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
                if (utf8 && !IsAscii(line))
                    utf8 = IsUtf8WithoutTwoByteSequences(line);
                const std::string_view data = TrimTabs(line);
                if (data.empty() || data[0] == '\'' || data.starts_with("//"))
                    continue;
                first.assign(data);
                found = true;
                count = 1;
            }
            // After it, whole runs of lines at once.
            if (found && !block.empty()) {
                count += static_cast<std::int64_t>(CountLineEnds(block));
                if (block.back() != '\n')
                    ++count; // the last line, without a line end
                if (utf8 && !IsAscii(block))
                    utf8 = IsUtf8WithoutTwoByteSequences(block);
            }
        }
    } catch (const std::bad_alloc&) {
        return Result::Fail(-1, "分配内存失败！");
    }
    if (blocks.failed()) {
        return Result::Fail(-1, blocks.FailureMessage());
    }
    if (!found) {
        return Result::Fail(-1, "文件内容为空！");
    }
    std::string scratch;
    const std::string_view data = TrimTabs(Decoded(first, utf8, scratch));
    // The columns are counted before any list of them is made.
    {
        const FieldBytes separators(kPrescanSeparators);
        FieldBytes::Field field;
        std::size_t fields = 0;
        for (std::size_t pos = 0; fields <= kMaxTextFields && separators.Next(data, pos, field);)
            ++fields;
        if (fields > kMaxTextFields) {
            return Result::Fail(-1, "文件格式不对！第一行数据超过10000列。");
        }
    }
    const std::vector<std::string_view> tokens = SplitFields(data, kPrescanSeparators);
    if (tokens.size() < 3) {
        return Result::Fail(-1, source == PrescanSource::Menu ? "数据格式不正确:数据少于3列！" : "数据格式不正确:数据少于4列！");
    }

    PointFileInfo out;
    out.path = path;
    out.utf8 = utf8;
    out.byteOrderMark = bom && utf8;
    out.columnCount = static_cast<int>(tokens.size());
    for (std::string_view t : tokens) {
        if (!CToolBox::IsNumber(t)) {
            out.hasHeader = true;
            break;
        }
    }
    if (out.hasHeader) {
        for (std::string_view t : tokens)
            out.columnNames.emplace_back(t);
        --count;
    }
    out.lineCount = count;
    info = std::move(out);
    return Result::Ok();
}

Result ReadPointData(PointSet& points, const PointFileInfo& info, const PointReadOptions& opt, PointReadResult& result)
{
    if (info.path.empty() || info.columnCount < 3)
        return Result::Fail(PointReadFailed, {});
    // Line by line, in one pass; only a block of the file is in memory.
    FileLines lines(info.path);
    if (!lines.ok())
        return Result::Fail(PointReadFailed, "打开文件出错！");

    points = PointSet{};
    result = PointReadResult{};
    // Room for the pre-scan's line count: no more points than that are kept.
    // No more than the file can hold (a kept line takes at least four bytes
    // and a line end), and no more than a point count can say.
    const std::uint64_t lineBound = std::uint64_t(std::max<std::int64_t>(0, info.lineCount));
    const std::size_t capacity = std::size_t(
        std::min<std::uint64_t>({lineBound, lines.size() / 5 + 1, std::uint64_t(std::numeric_limits<int>::max())}));
    try {
        points.x.reserve(capacity);
        points.y.reserve(capacity);
        points.z.reserve(capacity);
        points.value.reserve(capacity);
        for (std::vector<float>* v : {&points.x, &points.y, &points.z, &points.value})
            AdviseLargePages(v->data(), v->capacity() * sizeof(float));
    } catch (const std::bad_alloc&) {
        // Nothing read is no point set: the caller must not go on with none.
        points = PointSet{};
        return Result::Fail(PointReadFailed, "分配内存失败！");
    }

    std::int64_t kept = 0;
    {
        std::string_view raw;
        std::string scratch;
        std::int64_t counter = 0;
        if (info.hasHeader) {
            lines.Next(raw);
            counter = 1;
        }
        const int column[4] = {opt.columnX, opt.columnY, opt.columnZ, opt.columnValue};
        const bool logOf[3] = {opt.logX, opt.logY, opt.logZ};
        std::vector<float>* store[4] = {&points.x, &points.y, &points.z, &points.value};
        // The fields up to column number columnCount are read as long as they
        // are numbers; those past the last chosen column change nothing, so
        // the scan of a line stops there. wantedBy[k]: the quantities (bits
        // 0..3) taken from field k.
        int lastWanted = 0;
        for (int c = 0; c < 4; ++c)
            if (column[c] >= 0 && column[c] <= info.columnCount)
                lastWanted = std::max(lastWanted, column[c]);
        std::vector<unsigned char> wantedBy(std::size_t(lastWanted) + 1, 0);
        for (int c = 0; c < 4; ++c)
            if (column[c] >= 0 && column[c] <= lastWanted)
                wantedBy[std::size_t(column[c])] |= static_cast<unsigned char>(1u << c);
        const FieldBytes separators(kReadSeparators);

        // The indicator counts in steps of 100 lines (of more for a file
        // whose line count does not fit its range).
        const std::int64_t scale = 1 + std::max<std::int64_t>(info.lineCount, 0) / std::numeric_limits<int>::max();
        NullProgress none;
        ProgressScope progress(opt.progress ? *opt.progress : static_cast<ProgressReporter&>(none), "Reading...", 0,
                               int(info.lineCount / scale), 100);
        for (bool start = !info.hasHeader; lines.Next(raw); ++counter, start = false) {
            if (counter % (100 * scale) == 0)
                progress.Step();
            if (start && info.byteOrderMark && raw.starts_with(kByteOrderMark))
                raw.remove_prefix(kByteOrderMark.size());
            const std::string_view data = TrimTabs(Decoded(raw, info.utf8, scratch));
            if (SkippedByRead(data))
                continue;
            std::size_t pos = 0;
            FieldBytes::Field field;
            if (!separators.Next(data, pos, field))
                continue; // nothing but spaces
            if (!field.number) {
                char head[96];
                std::snprintf(head, sizeof head, "读文件出错，遇到异常的文件标志!出错行数:%lld.\n", static_cast<long long>(counter));
                const std::string question = head + QuotedLine(data);
                if (!opt.askBadLine || opt.askBadLine(question, "错误") == BadLineAnswer::Abort) {
                    points = PointSet{};
                    result = PointReadResult{};
                    return Result::Fail(PointReadAborted, question);
                }
                ++result.skipped;
                continue;
            }

            double q[4] = {0, 0, 0, 0};
            unsigned have = 0;
            for (std::size_t k = 0;;) {
                if (const unsigned want = wantedBy[k]) {
                    const double d = ToNumber(field.text);
                    for (int c = 0; c < 4; ++c)
                        if (want & (1u << c))
                            q[c] = d;
                    have |= want;
                }
                if (++k >= wantedBy.size() || !separators.Next(data, pos, field) || !field.number)
                    break;
            }
            // A quantity whose column is not chosen is 0; a chosen column the
            // line does not reach leaves the point incomplete: it is dropped.
            bool complete = true;
            for (int c = 0; c < 4; ++c)
                complete = complete && ((have & (1u << c)) || column[c] < 0);
            if (!complete) {
                ++result.skipped; // a chosen field is empty or no number: the row cannot be a point
                continue;
            }
            if (q[3] >= 1e10)
                continue;

            // Coordinates and value as stored (single precision).
            float f[4];
            for (int c = 0; c < 4; ++c)
                f[c] = static_cast<float>(q[c]);
            for (int a = 0; a < 3; ++a)
                if (logOf[a])
                    f[a] = static_cast<float>(std::log(double(f[a])));
            // A coordinate or value that is not a finite number (a logarithm of
            // zero or less, an overflowing field) cannot be placed: drop it.
            bool finite = true;
            for (int c = 0; c < 4; ++c)
                finite = finite && std::isfinite(f[c]);
            if (!finite || std::size_t(kept) >= capacity) {
                ++result.skipped;
                continue;
            }

            for (int c = 0; c < 4; ++c) {
                store[c]->push_back(f[c]);
                if (kept == 0 || f[c] < result.min[c])
                    result.min[c] = f[c];
                if (kept == 0 || f[c] > result.max[c])
                    result.max[c] = f[c];
            }
            ++kept;
        }
    }

    if (lines.failed()) {
        points = PointSet{};
        result = PointReadResult{};
        return Result::Fail(PointReadFailed, lines.FailureMessage());
    }
    points.x.resize(std::size_t(kept));
    points.y.resize(std::size_t(kept));
    points.z.resize(std::size_t(kept));
    points.value.resize(std::size_t(kept));
    points.xMin = result.min[0];
    points.xMax = result.max[0];
    points.yMin = result.min[1];
    points.yMax = result.max[1];
    points.zMin = result.min[2];
    points.zMax = result.max[2];
    points.valueMin = result.min[3];
    points.valueMax = result.max[3];
    result.kept = int(kept);
    if (kept > 1)
        for (int a = 0; a < 3; ++a)
            result.bucket[a] = (result.max[a] - result.min[a]) / (kept - 1);
    return Result::Ok();
}

} // namespace vox

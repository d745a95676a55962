/*
 * Reads and writes colour scales as percentage files or level files. ReadColorData wraps
 * ReadColorFileText, which decodes the whole text, picks the format from the first line long
 * enough, and collects the entries in local vectors; the scale is overwritten only when every line
 * has passed. The writers build the complete text in memory and hand it to WriteOrFail, so a file
 * is replaced as a whole or not at all. Percentages are relative to the scale's first and last
 * values, on reading as on writing.
 */
#include "core/formats/colorfile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <new>

#include "core/base/atomicfile.h"
#include "core/base/filebytes.h"
#include "core/base/textcodec.h"
#include "core/model/toolbox.h"

namespace vox {

namespace {

constexpr int kMaxEntries = ColorScale::kCapacity;

// Numbers are read with the "C" locale whatever the process locale is.
locale_t CLocale()
{
    // Created once, on the first call, and kept for the life of the process. It is null if
    // newlocale fails, and the two converters below then fall back to the process locale.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// strtod / strtol in the "C" locale; `end` is where the conversion stopped
// (equal to s when nothing was read).
double ToDouble(const char* s, const char** end)
{
    char* e = nullptr;
    const double d = CLocale() ? strtod_l(s, &e, CLocale()) : std::strtod(s, &e);
    if (end)
        *end = e;
    return d;
}

long ToLong(const char* s, const char** end)
{
    char* e = nullptr;
    const long v = CLocale() ? strtol_l(s, &e, 10, CLocale()) : std::strtol(s, &e, 10);
    if (end)
        *end = e;
    return v;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsBlankLine(std::string_view line)
{
    for (char c : line)
        if (!IsBlank(c))
            return false;
    return true;
}

// Number of characters (code points) of a UTF-8 text.
std::size_t CharCount(std::string_view s)
{
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
    // characters: a three-byte Chinese character adds 1.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// The lines of a text: split at '\n', a '\r' before it dropped.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Taken before end is adjusted, so it steps over the newline. A text ending in a newline
        // therefore gives no extra empty line, while empty lines in between are kept.
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = next;
    }
    return lines;
}

// One colour-map line as "%f %d %d %d". False unless all four numbers are there.
bool ScanColorMapLine(const std::string& line, float& percent, std::uint8_t rgb[3])
{
    // The C converters need a terminated text, which is why this takes a std::string and not a
    // string_view.
    const char* p = line.c_str();
    const char* e = nullptr;
    const double pc = ToDouble(p, &e);
    if (e == p)
        return false;
    long c[3];
    for (long& v : c) {
        // Each number starts where the last one stopped. "50 1.5 2 3" fails: the first component
        // reads 1, and the next cannot start at ".5". Text after the fourth number is ignored.
        p = e;
        v = ToLong(p, &e);
        if (e == p)
            return false;
    }
    percent = static_cast<float>(pc);
    // Out-of-range components wrap instead of failing: 256 becomes 0 and -1 becomes 255.
    for (int i = 0; i < 3; ++i)
        rgb[i] = static_cast<std::uint8_t>(static_cast<unsigned long>(c[i])); // low 8 bits
    return true;
}

// Writes `content` as the whole new file at `path` (the old one stays on failure).
bool WriteFileReplacing(const std::string& path, std::string_view content)
{
    AtomicFile file(path);
    return file.write(content.data(), content.size()) && file.commit();
}

Result WriteOrFail(const std::string& path, std::string_view content)
{
    return WriteFileReplacing(path, content) ? Result::Ok() : Result::Fail(-1, "创建文件失败！");
}

template <class... Args>
void AppendFormat(std::string& out, const char* format, Args... args)
{
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, format, args...);
    if (n < 0)
        return;
    // snprintf returns the full length even when it had to cut the text, so n tells whether the
    // buffer was enough and how big the second try must be.
    if (static_cast<std::size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<std::size_t>(n));
        return;
    }
    // One character more than the text, for the terminator snprintf writes; the resize below
    // removes it.
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format, args...);
    big.resize(static_cast<std::size_t>(n));
    out += big;
}

Result ReadColorFileText(const std::string& path, ColorScale& scale, int& entries);

} // namespace

std::vector<std::string> SplitLevelFields(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && IsBlank(line[i]))
            ++i;
        if (i >= n)
            break;
        // A quote opens a quoted field only at the start of a field; inside an unquoted one it is
        // an ordinary character. So 5 "R1 G2 B3" gives two fields, and "" gives an empty one.
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? n : close;
            fields.emplace_back(line.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? n : close + 1;
        } else {
            std::size_t end = i;
            while (end < n && !IsBlank(line[end]))
                ++end;
            fields.emplace_back(line.substr(i, end - i));
            i = end;
        }
    }
    return fields;
}

bool ParseRgbField(std::string_view field, std::uint8_t rgb[3])
{
    std::size_t i = 0;
    const std::size_t n = field.size();
    // Returns whether at least one blank was skipped; the loop below demands that between
    // components, so "R1G2B3" is refused.
    auto skipBlanks = [&] {
        const std::size_t start = i;
        while (i < n && IsBlank(field[i]))
            ++i;
        return i > start;
    };
    skipBlanks();
    const char letters[3] = {'R', 'G', 'B'};
    long long parsed[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        if (c > 0 && !skipBlanks())
            return false;
        if (i >= n || field[i] != letters[c])
            return false;
        ++i;
        bool negative = false;
        if (i < n && (field[i] == '+' || field[i] == '-'))
            negative = field[i++] == '-';
        const std::size_t digitsStart = i;
        long long v = 0;
        while (i < n && field[i] >= '0' && field[i] <= '9') {
            // Once v reaches 1000000000, further digits are consumed but no longer added. v thus
            // stays below ten thousand million and cannot overflow, however long the digit run is.
            if (v < 1000000000LL)
                v = v * 10 + (field[i] - '0');
            ++i;
        }
        if (i == digitsStart)
            return false;
        parsed[c] = negative ? -v : v;
    }
    skipBlanks();
    if (i != n)
        return false;
    for (int c = 0; c < 3; ++c)
        rgb[c] = static_cast<std::uint8_t>(static_cast<unsigned long long>(parsed[c])); // low 8 bits
    return true;
}

Result ReadColorData(const std::string& path, ColorScale& scale, int& entries)
{
    entries = 0;
    try {
        // The scale is filled after the last allocation, so running out of memory leaves it as it
        // was.
        return ReadColorFileText(path, scale, entries);
    } catch (const std::bad_alloc&) {
        entries = 0;
        return Result::Fail(-1, "分配内存失败！");
    }
}

namespace {

Result ReadColorFileText(const std::string& path, ColorScale& scale, int& entries)
{
    const Result unreadable = Result::Fail(-1, {});
    const Result badLine = Result::Fail(-1, "读文件出错！");
    std::string text;
    {
        std::string bytes;
        if (ReadFileBytes(path, bytes) != 0)
            return unreadable;
        text = DecodeText(bytes);
    }
    const std::vector<std::string_view> lines = SplitLines(text);

    // The range must be taken before the scale is overwritten below. With an empty scale it is 0
    // to 0, and every finite percentage then becomes the value 0.
    const int used = scale.UsedCount();
    const double min = used > 0 ? scale.values[0] : 0.0;
    const double max = used > 0 ? scale.values[used - 1] : 0.0;

    // The first line longer than three characters decides the format.
    std::size_t li = 0;
    while (li < lines.size() && CharCount(lines[li]) <= 3)
        ++li;
    if (li >= lines.size())
        return unreadable;
    const bool levelFile = lines[li].starts_with("LVL2");
    if (!levelFile && !lines[li].starts_with("ColorMap"))
        return unreadable;
    ++li;

    std::vector<float> values;
    std::vector<std::array<std::uint8_t, 3>> colors;
    values.reserve(kMaxEntries);
    colors.reserve(kMaxEntries);

    for (; li < lines.size(); ++li) {
        const std::string_view line = lines[li];
        if (IsBlankLine(line))
            continue;
        std::array<std::uint8_t, 3> rgb{};
        float value = 0.0f;
        if (levelFile) {
            // Lines starting with an apostrophe are remarks, such as the column heading
            // WriteLvlData puts second.
            if (line.front() == '\'')
                continue;
            const std::vector<std::string> f = SplitLevelFields(line);
            // The size test comes first because it guards the indexing. Of the nine fields
            // required, 0 is the level and 5 the fill foreground colour; 1, 4 and 8 are only
            // checked to be numbers.
            if (f.size() < 9 || !CToolBox::IsNumber(f[0]) || !CToolBox::IsNumber(f[1]) || !CToolBox::IsNumber(f[4]) || !CToolBox::IsNumber(f[8])) {
                return badLine;
            }
            value = static_cast<float>(ToDouble(f[0].c_str(), nullptr));
            // The "R G B" form is tried first; any other text is looked up as a colour name.
            if (!ParseRgbField(f[5], rgb.data()))
                CToolBox().LookupColorName(f[5], rgb.data());
        } else {
            if (!ScanColorMapLine(std::string(line), value, rgb.data())) {
                return badLine;
            }
        }
        // Entries beyond the capacity are dropped, but their lines are still parsed, so a bad one
        // there fails the whole file.
        if (static_cast<int>(values.size()) < kMaxEntries) {
            values.push_back(value);
            colors.push_back(rgb);
        }
    }

    // With a scale from 10 to 30, 25 percent becomes 10 + 20 * 0.01 * 25 = 15. Level files already
    // hold absolute values.
    if (!levelFile) {
        // Percent p of the range between the scale's first and last values.
        for (float& v : values)
            v = static_cast<float>(min + (max - min) * 0.01 * v);
    }
    // A level or percentage that is no number, or beyond a float, is as bad
    // as a line of text: no colour could be found for it.
    for (float v : values) {
        if (!std::isfinite(v)) {
            return badLine;
        }
    }

    const int n = static_cast<int>(values.size());
    if (n > 0) {
        // Nothing can fail from here on. Entries keep the order of the file; they are not sorted.
        for (int i = 0; i < n; ++i) {
            scale.values[i] = values[i];
            scale.colors[i] = colors[i];
        }
        scale.count = n;
    }
    entries = n;
    return Result::Ok();
}

} // namespace

Result WriteClrData(const std::string& path, const ColorScale& scale)
{
    const int n = scale.UsedCount();
    std::string out = "ColorMap 1 1\n";
    const double first = n > 0 ? scale.values[0] : 0.0;
    const double range = n > 0 ? static_cast<double>(scale.values[n - 1]) - first : 0.0;
    const bool proportional = std::isfinite(range) && range != 0.0;
    // Values 10, 15 and 30 give 0, 25 and 100 percent; three equal values give 0, 50 and 100.
    for (int i = 0; i < n; ++i) {
        // Equal first and last values (or one entry): percents spread evenly.
        double percent = proportional ? (scale.values[i] - first) / range * 100.0
                                      : (n > 1 ? 100.0 * i / (n - 1) : 0.0);
        // A descending scale makes the first entry 0 divided by a negative range, which is -0. It
        // compares equal to 0, so the assignment drops the sign.
        if (percent == 0.0)
            percent = 0.0; // no "-0"
        AppendFormat(out, "%.0f\t%d\t%d\t%d\n", percent, int(scale.colors[i][0]), int(scale.colors[i][1]),
                     int(scale.colors[i][2]));
    }
    return WriteOrFail(path, out);
}

Result WriteLvlData(const std::string& path, const ColorScale& scale)
{
    const int n = scale.UsedCount();
    std::string out = "LVL2\n'等级 标志 线色 线条式样 线宽 填充前景色 填充背景色 填充图案 F模式\n";
    const char q = '"';
    for (int i = 0; i < n; ++i) {
        // The entry's number, from 1, fills the background colour: the third line gets "R3 G3 B3".
        // ReadColorFileText takes its colour from the foreground field before it.
        const int k = i + 1;
        AppendFormat(out, "%f 0 %cBlack%c %c纯色%c 0 %cR%d G%d B%d%c %cR%d G%d B%d%c %c纯色%c 1 1 1\n",
                     static_cast<double>(scale.values[i]), q, q, q, q, q, int(scale.colors[i][0]),
                     int(scale.colors[i][1]), int(scale.colors[i][2]), q, q, k, k, k, q, q, q);
    }
    // The text is built in UTF-8 and converted in one go, Chinese heading and pattern names
    // included.
    return WriteOrFail(path, EncodeGbk(out));
}

} // namespace vox

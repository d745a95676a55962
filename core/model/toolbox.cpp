#include "core/model/toolbox.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <locale.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/atomicfile.h"
#include "core/base/inputfile.h"
#include "core/base/textcodec.h"
#include "core/base/ui.h"

namespace vox {

namespace {

constexpr std::array<CToolBox::NamedColor, CToolBox::kNamedColorCount> kNamedColors = {{
    {"Black", 0, 0, 0}, // 0
    {"90% Black", 25, 25, 25}, // 1
    {"80% Black", 51, 51, 51}, // 2
    {"70% Black", 77, 77, 77}, // 3
    {"60% Black", 102, 102, 102}, // 4
    {"50% Black", 128, 128, 128}, // 5
    {"40% Black", 153, 153, 153}, // 6
    {"30% Black", 179, 179, 179}, // 7
    {"20% Black", 204, 204, 204}, // 8
    {"10% Black", 230, 230, 230}, // 9
    {"White", 255, 255, 255}, // 10
    {"Blue", 0, 0, 255}, // 11
    {"Cyan", 0, 255, 255}, // 12
    {"Green", 0, 255, 0}, // 13
    {"Yellow", 255, 255, 0}, // 14
    {"Red", 255, 0, 0}, // 15
    {"Magenta", 255, 0, 255}, // 16
    {"Purple", 153, 0, 204}, // 17
    {"Orange", 255, 102, 0}, // 18
    {"Pink", 255, 153, 204}, // 19
    {"Dark Brown", 102, 51, 51}, // 20
    {"Powder Blue", 204, 204, 255}, // 21
    {"Pastel Blue", 153, 153, 255}, // 22
    {"Baby Blue", 102, 153, 255}, // 23
    {"Electric Blue", 102, 102, 255}, // 24
    {"Twilight Blue", 102, 102, 204}, // 25
    {"Navy Blue", 0, 51, 153}, // 26
    {"Deep Navy Blue", 0, 0, 102}, // 27
    {"Desert Blue", 51, 102, 153}, // 28
    {"Sky Blue", 0, 204, 255}, // 29
    {"Ice Blue", 153, 255, 255}, // 30
    {"Light BlueGreen", 153, 204, 204}, // 31
    {"Ocean Green", 102, 153, 153}, // 32
    {"Moss Green", 51, 102, 102}, // 33
    {"Dark Green", 0, 51, 51}, // 34
    {"Forest Green", 0, 102, 51}, // 35
    {"Grass Green", 0, 153, 51}, // 36
    {"Kentucky Green", 51, 153, 102}, // 37
    {"Light Green", 51, 204, 102}, // 38
    {"Spring Green", 51, 204, 51}, // 39
    {"Turquoise", 102, 255, 204}, // 40
    {"Sea Green", 51, 204, 153}, // 41
    {"Faded Green", 153, 204, 153}, // 42
    {"Ghost Green", 204, 255, 204}, // 43
    {"Mint Green", 153, 255, 153}, // 44
    {"Army Green", 102, 153, 102}, // 45
    {"Avocado Green", 102, 153, 51}, // 46
    {"Martian Green", 153, 204, 51}, // 47
    {"Dull Green", 153, 204, 102}, // 48
    {"Chartreuse", 153, 255, 0}, // 49
    {"Moon Green", 204, 255, 102}, // 50
    {"Murky Green", 51, 51, 0}, // 51
    {"Olive Drab", 102, 102, 51}, // 52
    {"Khaki", 153, 153, 102}, // 53
    {"Olive", 153, 153, 51}, // 54
    {"Banana Yellow", 204, 204, 51}, // 55
    {"Light Yellow", 255, 255, 102}, // 56
    {"Chalk", 255, 255, 153}, // 57
    {"Pale Yellow", 255, 255, 204}, // 58
    {"Brown", 153, 102, 51}, // 59
    {"Red Brown", 204, 102, 51}, // 60
    {"Gold", 204, 153, 51}, // 61
    {"Autumn Orange", 255, 102, 51}, // 62
    {"Light Orange", 255, 153, 51}, // 63
    {"Peach", 255, 153, 102}, // 64
    {"Deep Yellow", 255, 204, 0}, // 65
    {"Sand", 255, 104, 153}, // 66
    {"Walnut", 102, 51, 0}, // 67
    {"Ruby Red", 153, 0, 0}, // 68
    {"Brick Red", 204, 51, 0}, // 69
    {"Tropical Pink", 255, 102, 102}, // 70
    {"Soft Pink", 255, 153, 153}, // 71
    {"Faded Pink", 255, 204, 204}, // 72
    {"Crimson", 153, 51, 102}, // 73
    {"Regal Red", 204, 51, 102}, // 74
    {"Deep Rose", 204, 51, 153}, // 75
    {"Neon Red", 255, 0, 102}, // 76
    {"Deep Pink", 255, 102, 153}, // 77
    {"Hot Pink", 255, 51, 153}, // 78
    {"Dusty Rose", 204, 102, 153}, // 79
    {"Plum", 102, 0, 102}, // 80
    {"Deep Violet", 153, 0, 153}, // 81
    {"Light Violet", 255, 153, 255}, // 82
    {"Violet", 204, 102, 204}, // 83
    {"Dusty Plum", 153, 102, 153}, // 84
    {"Pale Purple", 204, 153, 204}, // 85
    {"Majestic Purple", 153, 51, 204}, // 86
    {"Neon Purple", 204, 51, 255}, // 87
    {"Light Purple", 204, 102, 255}, // 88
    {"Twilight Violet", 153, 102, 204}, // 89
    {"Easter Purple", 204, 153, 255}, // 90
    {"Deep Purple", 51, 0, 102}, // 91
    {"Grape", 102, 51, 153}, // 92
    {"Blue Violet", 153, 102, 255}, // 93
    {"Blue Purple", 153, 0, 255}, // 94
    {"Deep River", 102, 0, 204}, // 95
    {"Deep Azure", 102, 51, 255}, // 96
    {"Storm Blue", 51, 0, 153}, // 97
    {"Deep Blue", 51, 0, 204}, // 98
}};

constexpr int kMaxEntries = ColorScale::kCapacity;

// Numbers are read with the "C" locale whatever the process locale is.
locale_t CLocale()
{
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

// Reads a whole file. False when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out)
{
    std::FILE* f = OpenRegularForReading(path);
    if (!f)
        return false;
    struct stat st;
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        out.append(buf, n);
        if (n < sizeof buf) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    return ok;
}

// One colour-map line as "%f %d %d %d". False unless all four numbers are there.
bool ScanColorMapLine(const std::string& line, float& percent, std::uint8_t rgb[3])
{
    const char* p = line.c_str();
    const char* e = nullptr;
    const double pc = ToDouble(p, &e);
    if (e == p)
        return false;
    long c[3];
    for (long& v : c) {
        p = e;
        v = ToLong(p, &e);
        if (e == p)
            return false;
    }
    percent = static_cast<float>(pc);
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

int WriteOrReport(const std::string& path, std::string_view content, int entries)
{
    if (!WriteFileReplacing(path, content)) {
        Ui::message("创建文件失败！");
        return -1;
    }
    return entries;
}

template <class... Args>
void AppendFormat(std::string& out, const char* format, Args... args)
{
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, format, args...);
    if (n < 0)
        return;
    if (static_cast<std::size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format, args...);
    big.resize(static_cast<std::size_t>(n));
    out += big;
}

} // namespace

const std::array<CToolBox::NamedColor, CToolBox::kNamedColorCount>& CToolBox::NamedColors()
{
    return kNamedColors;
}

int CToolBox::LookupColorName(const std::string& name, std::uint8_t rgb[3]) const
{
    for (int i = 0; i < kNamedColorCount; ++i) {
        if (name == kNamedColors[i].name) {
            if (rgb) {
                rgb[0] = kNamedColors[i].r;
                rgb[1] = kNamedColors[i].g;
                rgb[2] = kNamedColors[i].b;
            }
            return i;
        }
    }
    if (rgb)
        rgb[0] = rgb[1] = rgb[2] = 0;
    return -1;
}

bool CToolBox::IsNumber(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        const bool ok = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
        if (!ok)
            return false;
    }
    return true;
}

std::string CToolBox::GetExtension(const std::string& path)
{
    const std::size_t p = path.rfind('.');
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string CToolBox::GetNameBeforeDot(const std::string& path)
{
    const std::size_t p = path.find('.');
    return p == std::string::npos ? path : path.substr(0, p);
}

std::string CToolBox::TruncateDecimals(const std::string& text, int n)
{
    const std::size_t p = text.find('.');
    if (p == std::string::npos || p == 0)
        return text;
    const long long keep = static_cast<long long>(p) + n + 1;
    if (keep <= 0)
        return {};
    return text.substr(0, static_cast<std::size_t>(keep));
}

std::vector<std::string> CToolBox::SplitLevelFields(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && IsBlank(line[i]))
            ++i;
        if (i >= n)
            break;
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

bool CToolBox::ParseRgbField(std::string_view field, std::uint8_t rgb[3])
{
    std::size_t i = 0;
    const std::size_t n = field.size();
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

int CToolBox::ReadColorFile(const std::string& path, ColorScale& scale) const
{
    try {
        return ReadColorFileText(path, scale);
    } catch (const std::bad_alloc&) {
        Ui::message("分配内存失败！");
        return -1;
    }
}

int CToolBox::ReadColorFileText(const std::string& path, ColorScale& scale) const
{
    std::string text;
    {
        std::string bytes;
        if (!ReadWholeFile(path, bytes))
            return -1;
        text = DecodeText(bytes);
    }
    const std::vector<std::string_view> lines = SplitLines(text);

    const int used = scale.UsedCount();
    const double min = used > 0 ? scale.values[0] : 0.0;
    const double max = used > 0 ? scale.values[used - 1] : 0.0;

    // The first line longer than three characters decides the format.
    std::size_t li = 0;
    while (li < lines.size() && CharCount(lines[li]) <= 3)
        ++li;
    if (li >= lines.size())
        return -1;
    const bool levelFile = lines[li].starts_with("LVL2");
    if (!levelFile && !lines[li].starts_with("ColorMap"))
        return -1;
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
            if (line.front() == '\'')
                continue;
            const std::vector<std::string> f = SplitLevelFields(line);
            if (f.size() < 9 || !IsNumber(f[0]) || !IsNumber(f[1]) || !IsNumber(f[4]) || !IsNumber(f[8])) {
                Ui::message("读文件出错！");
                return -1;
            }
            value = static_cast<float>(ToDouble(f[0].c_str(), nullptr));
            if (!ParseRgbField(f[5], rgb.data()))
                LookupColorName(f[5], rgb.data());
        } else {
            if (!ScanColorMapLine(std::string(line), value, rgb.data())) {
                Ui::message("读文件出错！");
                return -1;
            }
        }
        if (static_cast<int>(values.size()) < kMaxEntries) {
            values.push_back(value);
            colors.push_back(rgb);
        }
    }

    if (!levelFile) {
        // Percent p of the range between the scale's first and last values.
        for (float& v : values)
            v = static_cast<float>(min + (max - min) * 0.01 * v);
    }
    // A level or percentage that is no number, or beyond a float, is as bad
    // as a line of text: no colour could be found for it.
    for (float v : values) {
        if (!std::isfinite(v)) {
            Ui::message("读文件出错！");
            return -1;
        }
    }

    const int n = static_cast<int>(values.size());
    if (n > 0) {
        for (int i = 0; i < n; ++i) {
            scale.values[i] = values[i];
            scale.colors[i] = colors[i];
        }
        scale.count = n;
    }
    return n;
}

int CToolBox::WriteClr(const std::string& path, const ColorScale& scale)
{
    const int n = scale.UsedCount();
    std::string out = "ColorMap 1 1\n";
    const double first = n > 0 ? scale.values[0] : 0.0;
    const double range = n > 0 ? static_cast<double>(scale.values[n - 1]) - first : 0.0;
    const bool proportional = std::isfinite(range) && range != 0.0;
    for (int i = 0; i < n; ++i) {
        // Equal first and last values (or one entry): percents spread evenly.
        double percent = proportional ? (scale.values[i] - first) / range * 100.0
                                      : (n > 1 ? 100.0 * i / (n - 1) : 0.0);
        if (percent == 0.0)
            percent = 0.0; // no "-0"
        AppendFormat(out, "%.0f\t%d\t%d\t%d\n", percent, int(scale.colors[i][0]), int(scale.colors[i][1]),
                     int(scale.colors[i][2]));
    }
    return WriteOrReport(path, out, n);
}

int CToolBox::WriteLvl(const std::string& path, const ColorScale& scale)
{
    const int n = scale.UsedCount();
    std::string out = "LVL2\n'等级 标志 线色 线条式样 线宽 填充前景色 填充背景色 填充图案 F模式\n";
    const char q = '"';
    for (int i = 0; i < n; ++i) {
        const int k = i + 1;
        AppendFormat(out, "%f 0 %cBlack%c %c纯色%c 0 %cR%d G%d B%d%c %cR%d G%d B%d%c %c纯色%c 1 1 1\n",
                     static_cast<double>(scale.values[i]), q, q, q, q, q, int(scale.colors[i][0]),
                     int(scale.colors[i][1]), int(scale.colors[i][2]), q, q, k, k, k, q, q, q);
    }
    return WriteOrReport(path, EncodeGbk(out), n);
}

} // namespace vox

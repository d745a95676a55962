/*
 * Keeps a constant table of named colours and a few text helpers that work on their arguments
 * alone. A colour's position in the table is its index, which LookupColorName returns after a
 * linear search from the front. The helpers cut or test text by character position, without
 * parsing numbers or opening the paths they are given.
 */
#include "core/model/toolbox.h"

#include <cstring>

namespace vox {

namespace {

// The order is part of the interface, since positions are handed out as indices: an entry inserted
// in the middle shifts the index of those after it. The array size is fixed by kNamedColorCount,
// so a change in the number of entries must go with a change there; with too few, the rest would
// have a null name, which the comparison in LookupColorName must not meet.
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

} // namespace

const std::array<CToolBox::NamedColor, CToolBox::kNamedColorCount>& CToolBox::NamedColors()
{
    // The table has static storage, so the reference stays valid after the call and nothing is
    // copied.
    return kNamedColors;
}

int CToolBox::LookupColorName(const std::string& name, std::uint8_t rgb[3]) const
{
    for (int i = 0; i < kNamedColorCount; ++i) {
        // The std::string on the left makes this a comparison of contents, not of pointers. "Red"
        // gives 15 with 255, 0, 0, while "red" matches nothing.
        if (name == kNamedColors[i].name) {
            if (rgb) {
                rgb[0] = kNamedColors[i].r;
                rgb[1] = kNamedColors[i].g;
                rgb[2] = kNamedColors[i].b;
            }
            return i;
        }
    }
    // Black is also the colour of entry 0, so a caller tells a failed search by the -1, not by the
    // colour.
    if (rgb)
        rgb[0] = rgb[1] = rgb[2] = 0;
    return -1;
}

// Tests characters one at a time and not their order: "-1.5E3" passes, but so does "+-", and " 1"
// fails on its blank. A true result therefore does not promise that the text can be converted.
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
    // Searching from the end makes "a.b.txt" give "txt". A final dot gives an empty text, as
    // substr accepts a start equal to the length.
    const std::size_t p = path.rfind('.');
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string CToolBox::GetNameBeforeDot(const std::string& path)
{
    // Searching from the front makes "a.b.txt" give "a", so the middle part is in neither this
    // result nor that of GetExtension. A leading dot gives an empty text.
    const std::size_t p = path.find('.');
    return p == std::string::npos ? path : path.substr(0, p);
}

// Cuts without rounding: "2.999" with n = 1 has its point at 1, keeps 3 characters and gives
// "2.9". With n = 0 the point itself stays, as in "2.".
std::string CToolBox::TruncateDecimals(const std::string& text, int n)
{
    const std::size_t p = text.find('.');
    if (p == std::string::npos || p == 0)
        return text;
    // Computed in a signed 64-bit type so that a large n does not overflow and a negative total
    // can be seen by the next test; cast to size_t, it would become huge and keep the whole text.
    const long long keep = static_cast<long long>(p) + n + 1;
    if (keep <= 0)
        return {};
    // substr stops at the end of the text, so "2.5" with n = 4 comes back as it is, with no zeros
    // added.
    return text.substr(0, static_cast<std::size_t>(keep));
}

} // namespace vox

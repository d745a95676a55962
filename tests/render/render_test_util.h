/*
 * Turns a picture, held as a flat vector of three bytes per pixel, into values a test can compare,
 * and handles the files a test writes. Single pixels are fetched by position and compared exactly
 * or within a tolerance; a scan of the whole picture gives the extent of what was drawn. The file
 * helpers move whole files as bytes, and paths from the temporary directory hold only while its
 * object lives.
 */
#pragma once
// Pixel probes for the rendering tests.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>
#include <unistd.h>

namespace vox::test {

struct Pixel {
    int r = 0, g = 0, b = 0;
    bool operator==(const Pixel&) const = default;
};

// GoogleTest prints a pixel through this when an expectation fails.
inline std::ostream& operator<<(std::ostream& os, const Pixel& p)
{
    return os << "(" << p.r << "," << p.g << "," << p.b << ")";
}

// Pixel (x, y) of an RGB picture stored top row first.
inline Pixel at(const std::vector<std::uint8_t>& rgb, int width, int x, int y)
{
    std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    // No byte gives -1, so a position past the end equals no real colour. Only the end is checked:
    // x must stay below width, as x = width gives the next row's first pixel.
    if (i + 2 >= rgb.size())
        return {-1, -1, -1};
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

// The tolerance is inclusive and holds for each channel separately.
inline bool near(const Pixel& a, const Pixel& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Bounding box of the pixels that differ from the background.
struct Box {
    // Starts inside out, so that the first pixel found sets all four sides. The sides are
    // inclusive: x0 = 35 and x1 = 64 span 30 columns.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int count = 0;
    bool empty() const { return count == 0; }
};

// The match is exact, so a shade one step off the background counts; so do positions beyond a
// short buffer.
inline Box foreground(const std::vector<std::uint8_t>& rgb, int width, int height, Pixel background)
{
    Box b;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!(at(rgb, width, x, y) == background)) {
                ++b.count;
                if (x < b.x0) b.x0 = x;
                if (y < b.y0) b.y0 = y;
                if (x > b.x1) b.x1 = x;
                if (y > b.y1) b.y1 = y;
            }
    return b;
}

// A directory of its own for the files a test writes, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        // The process id keeps parallel test processes apart, the counter the directories within
        // one process.
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path()
            / ("voxrender-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::size_t entries() const
    {
        // Counts direct entries only; a subfolder is one, whatever it holds.
        return std::distance(std::filesystem::directory_iterator(path_), std::filesystem::directory_iterator());
    }

private:
    std::filesystem::path path_;
};

inline std::vector<std::uint8_t> readAll(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeAll(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // Opening replaces what the file held before.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace vox::test

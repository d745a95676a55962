#pragma once
// Compares a rendered picture with a stored baseline picture. A pixel counts
// as different when any channel differs by more than `tolerance`; the picture
// matches when at most `maxShare` of its pixels differ. On a mismatch the
// rendered picture and a difference picture (differing pixels red on a grey
// copy of the baseline) are written beside the build, and their paths are in
// the failure message. With VOX_UPDATE_BASELINES=1 in the environment a
// missing or different baseline is (re)written instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/formats/picturefile.h"

namespace vox::test {

inline ::testing::AssertionResult MatchesBaseline(const std::string& name, const std::vector<std::uint8_t>& rgb,
                                                  int width, int height, int tolerance = 8, double maxShare = 0.002)
{
    namespace fs = std::filesystem;
    const fs::path baseline = fs::path(VOX_BASELINE_DIR) / (name + ".png");
    const bool update = std::getenv("VOX_UPDATE_BASELINES") && std::string(std::getenv("VOX_UPDATE_BASELINES")) == "1";
    std::string error;
    RgbPicture stored;
    const bool have = ReadPicture(baseline.string(), stored, &error);
    auto write = [&](const fs::path& p, const std::vector<std::uint8_t>& pixels) {
        std::string e;
        WritePicture(p.string(), pixels.data(), width, height, &e);
    };
    if (!have || stored.width != width || stored.height != height) {
        if (update) {
            write(baseline, rgb);
            return ::testing::AssertionSuccess() << "baseline written: " << baseline;
        }
        return ::testing::AssertionFailure() << "no usable baseline " << baseline << " (" << error
                                             << "); run with VOX_UPDATE_BASELINES=1 to write it";
    }
    std::size_t differing = 0;
    std::vector<std::uint8_t> diff(rgb.size());
    for (std::size_t p = 0; p + 2 < rgb.size(); p += 3) {
        bool differs = false;
        for (int c = 0; c < 3; ++c)
            differs |= std::abs(int(rgb[p + c]) - int(stored.rgb[p + c])) > tolerance;
        differing += differs;
        const std::uint8_t grey = std::uint8_t((stored.rgb[p] + stored.rgb[p + 1] + stored.rgb[p + 2]) / 6);
        diff[p] = differs ? 255 : grey;
        diff[p + 1] = differs ? 0 : grey;
        diff[p + 2] = differs ? 0 : grey;
    }
    const double share = double(differing) / double(std::size_t(width) * std::size_t(height));
    if (share <= maxShare)
        return ::testing::AssertionSuccess();
    if (update) {
        write(baseline, rgb);
        return ::testing::AssertionSuccess() << "baseline rewritten: " << baseline;
    }
    const fs::path out = fs::path(VOX_TEST_OUTPUT_DIR);
    fs::create_directories(out);
    write(out / (name + ".actual.png"), rgb);
    write(out / (name + ".diff.png"), diff);
    return ::testing::AssertionFailure() << differing << " pixels (" << share * 100 << "%) differ from " << baseline
                                         << "; see " << (out / (name + ".actual.png")) << " and "
                                         << (out / (name + ".diff.png"));
}

} // namespace vox::test

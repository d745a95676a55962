// What OpenVolumeFile returns: a failure is never taken for a stop, and a
// stopped grid read says it was stopped, with no message.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/base/recording.h"
#include "core/formats/gridfile.h"
#include "core/formats/registry.h"

using namespace vox;

namespace {

// Builds a path and creates nothing; each test writes the file itself and removes it in its last
// lines.
std::filesystem::path TempFile(const char* name)
{
    return std::filesystem::temp_directory_path() / (std::string("vox-open-results-") + name);
}

} // namespace

TEST(OpenResults, FailuresAreNotStops)
{
    RecordingUi ui;
    const auto bad = TempFile("bad.grd"), points = TempFile("points.dat");
    // The stream is a temporary that closes at the end of its statement, so the bytes are written
    // out before OpenVolumeFile reads them.
    std::ofstream(bad, std::ios::binary) << "XXXX and more bytes than a magic";
    std::ofstream(points) << "x y z value\n1 2 3 4\n5 6 7 8\n";
    for (const auto& p : {bad, points}) {
        VolumeData data;
        const Result r = OpenVolumeFile(p.string(), OpenOptions{}, data);
        EXPECT_FALSE(r.ok()) << p;
        EXPECT_FALSE(r.cancelled()) << p << " code " << r.code;
        // A backward search from position 0 can match only at the very start, so this is a prefix
        // test: 0 when the message begins with the text, npos otherwise.
        EXPECT_EQ(r.message.rfind("文件格式不对！", 0), 0u) << r.message;
    }
    std::filesystem::remove(bad);
    std::filesystem::remove(points);
}

TEST(OpenResults, AStoppedGridReadIsAStop)
{
    RecordingUi ui;
    const auto grid = TempFile("grid.grd");
    GridHeader h;
    h.nx = h.ny = h.nz = 20;
    h.xMax = h.yMax = h.zMax = h.valueMax = 1;
    const std::vector<float> values(h.NodeCount(), 0.5f);
    ASSERT_EQ(WriteGridFile(grid.string(), h, values.data()), GridOk);
    // Set after the grid has been written, so that the stop is meant for the read below and not
    // for preparing its input.
    ui.progressRec.cancelAtPoll = 1;
    VolumeData data;
    OpenOptions options; // the caller's indicator, which may stop the read
    options.progress = &Ui::progress();
    options.cancellable = true;
    const Result r = OpenVolumeFile(grid.string(), options, data);
    EXPECT_TRUE(r.cancelled());
    EXPECT_TRUE(r.message.empty());
    EXPECT_TRUE(ui.messages.empty());
    std::filesystem::remove(grid);
}

// Reading a file line by line in blocks gives the lines a whole-text cursor gives.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/base/filelines.h"
#include "core/base/lines.h"
#include "tests/support/tempdir.h"

namespace vox {
namespace {

std::vector<std::string> InMemory(const std::string& text)
{
    std::vector<std::string> out;
    LineCursor c(text);
    std::string_view line;
    while (c.Next(line))
        out.emplace_back(line);
    return out;
}

TEST(FileLines, BlocksOfAnySizeGiveTheLinesOfTheWholeText)
{
    vox::test::TempDir dir;
    const std::string texts[] = {
        "",
        "\n",
        "one",
        "one\ntwo\n",
        "a\r\nbb\r\n\r\nccc\r",                          // CR LF ends, an empty line, a lone CR at the end
        "short\n" + std::string(70, 'x') + "\nlast",      // a line longer than the block
        std::string(33, '1') + "\n" + std::string(31, '2') + "\n" + std::string(32, '3'), // ends on block edges
    };
    int n = 0;
    for (const std::string& text : texts) {
        const std::string path = (dir.path() / ("t" + std::to_string(n++) + ".txt")).string();
        std::ofstream(path, std::ios::binary) << text;
        for (std::size_t block : {16, 32, 1 << 20}) {
            SCOPED_TRACE(testing::Message() << "text " << n - 1 << ", block " << block);
            FileLines lines(path, block);
            ASSERT_TRUE(lines.ok());
            std::vector<std::string> got;
            std::string_view line;
            while (lines.Next(line))
                got.emplace_back(line);
            EXPECT_FALSE(lines.failed());
            EXPECT_EQ(got, InMemory(text));
        }
    }
    EXPECT_FALSE(FileLines((dir.path() / "missing").string()).ok());
}

} // namespace
} // namespace vox

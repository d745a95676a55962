// Scattered point files: the pre-scan and the full read.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/service/shown.h"
#include "core/model/voxdoc.h"
#include "core/formats/pointfile.h"
#include "core/base/recording.h"

using namespace vox;
namespace fs = std::filesystem;

namespace {

// Each test writes its point text to a file of its own, pre-scans it into a PointFileInfo and
// hands that to the full read, then compares the stored points, the counts and the messages. The
// order matters: the read relies on the path, column count and line count left by the pre-scan.
// Tests through PrescanPointFile and ReadPointFile observe messages in a RecordingUi, while those
// through PrescanPointData and ReadPointData get a Result and pass their own progress and
// question.
class PointFileTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        // The process id and the test name together keep directories apart when several test
        // processes run at once. Without them one test's TearDown could delete files another is
        // still reading.
        dir = fs::temp_directory_path() / ("voxpts-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    // GoogleTest calls this even after a failed ASSERT has left the test body early, so the files
    // go in that case too.
    void TearDown() override { fs::remove_all(dir); }
    // Writes the text and returns its full path. A second call with the same name replaces the
    // earlier file, so tests that need two files at once must pass different names.
    std::string Put(const std::string& text, const std::string& name = "p.dat")
    {
        const std::string p = (dir / name).string();
        // Binary mode keeps "\r\n" and stray bytes exactly as given. The stream is a temporary, so
        // the file is flushed and closed at the end of this statement, before anyone opens the
        // path.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // Pre-scans the text and reads it with the given columns.
    int Read(CVoxDoc& doc, const std::string& text, PointReadOptions opt, PointReadResult& r)
    {
        PointFileInfo info;
        // The value -100 sets a failed pre-scan apart from the -1 of a failed read, so a test
        // expecting -1 cannot pass for the wrong reason.
        if (PrescanPointFile(Put(text), PrescanSource::Menu, info) != 0)
            return -100;
        return ReadPointFile(doc.points, info, opt, r);
    }
};

TEST_F(PointFileTest, PrescanFindsColumnsHeaderAndLineCount)
{
    // For a case with result -1 only the message is compared; its columns, lines, header and names
    // are fillers.
    struct Case {
        const char* name;
        std::string text;
        PrescanSource source;
        int result, columns, lines;
        bool header;
        std::vector<std::string> names;
        std::string message;
    };
    // In "comments then hash line" the three leading lines are passed over and counting starts at
    // "#1 2 3 4": that line, "5 6 7 8", "'x" and the blank line make 4. The leading hash yields no
    // empty column, so the column count is 4 and not 5. A header is not counted, which is why
    // "header only" has 0 lines.
    const std::vector<Case> cases = {
        {"header only", "x y z v\n", PrescanSource::Menu, 0, 4, 0, true, {"x", "y", "z", "v"}, ""},
        {"two numbers, menu", "1 2\n3 4\n", PrescanSource::Menu, -1, 0, 0, false, {}, "数据格式不正确:数据少于3列！"},
        {"two numbers, file open", "1 2\n", PrescanSource::FileOpen, -1, 0, 0, false, {}, "数据格式不正确:数据少于4列！"},
        {"comma and bar", "1,2|3\n", PrescanSource::Menu, 0, 3, 1, false, {}, ""},
        // The hash separates in the pre-scan; comment and blank lines after
        // the first data line count as lines.
        {"comments then hash line", "'note\n// note\n\t\t\n#1 2 3 4\n5 6 7 8\n'x\n\n", PrescanSource::Menu, 0, 4, 4,
         false, {}, ""},
        {"tabs trimmed, spaces kept", "\t1\t2\t3\t\n", PrescanSource::Menu, 0, 3, 1, false, {}, ""},
        {"windows line ends", "x,y,z,v\r\n1,2,3,4\r\n5,6,7,8\r\n", PrescanSource::Menu, 0, 4, 2, true,
         {"x", "y", "z", "v"}, ""},
        {"header after comments", "'c\nx y z v\n1 2 3 4\n", PrescanSource::Menu, 0, 4, 1, true, {"x", "y", "z", "v"}, ""},
        {"numbers with exponents", "1e3 -2.5E-1 +3 .5\n", PrescanSource::Menu, 0, 4, 1, false, {}, ""},
        {"empty", "", PrescanSource::Menu, -1, 0, 0, false, {}, "文件内容为空！"},
        {"comments only", "'a\n//b\n\n", PrescanSource::Menu, -1, 0, 0, false, {}, "文件内容为空！"},
        // A GBK header is decoded ("深度" is c9 ee b6 c8).
        {"gbk header", "x y \xc9\xee\xb6\xc8 v\n1 2 3 4\n", PrescanSource::Menu, 0, 4, 1, true,
         {"x", "y", "深度", "v"}, ""},
    };
    for (const auto& c : cases) {
        // The recorder is not passed to the calls under test, so it has to exist before them to
        // catch what they show. A fresh one per case keeps messages from leaking into the next.
        RecordingUi ui;
        CVoxDoc doc;
        PointFileInfo info;
        const std::string path = Put(c.text);
        EXPECT_EQ(PrescanPointFile(path, c.source, info), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(info.columnCount, c.columns) << c.name;
            EXPECT_EQ(info.lineCount, c.lines) << c.name;
            EXPECT_EQ(info.hasHeader, c.header) << c.name;
            EXPECT_EQ(info.columnNames, c.names) << c.name;
            EXPECT_EQ(info.path, path) << c.name;
            EXPECT_TRUE(ui.messages.empty()) << c.name;
        } else {
            // Comparing the whole list also proves that the failure is reported just once.
            EXPECT_EQ(ui.texts(), std::vector<std::string>{c.message}) << c.name;
        }
    }
    RecordingUi ui;
    CVoxDoc doc;
    PointFileInfo info;
    // A missing file gives the same -1 as bad content; only the message tells the two apart.
    EXPECT_EQ(PrescanPointFile((dir / "missing.dat").string(), PrescanSource::Menu, info), -1);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"打开文件出错！"});
}

TEST_F(PointFileTest, FullReadSkipsCommentHashAndShortLinesAndDropsMissingValues)
{
    RecordingUi ui;
    CVoxDoc doc;
    const std::string text = "x y z v\n"
                             "' comment 1 2 3\n"
                             "# 9 9 9 9\n"
                             "! 9 9 9 9\n"
                             "/ 9 9 9 9\n"
                             "1 2\n"                   // shorter than four characters
                             "\t1 2 3 4\t\n"
                             "5,6|7\t8\n"
                             "9 10 11 1.70141e38\n"    // missing value
                             "2 3 4 1e10\n"            // missing value
                             "1.2.3 -1 -2 0.5\n"       // 1.2.3 reads as 1.2
                             "    \n"
                             "3 3 3 3 junk 7\n";
    PointReadResult r;
    // The four points come from "1 2 3 4", "5,6|7\t8", the "1.2.3" line and the "3 3 3 3" line,
    // whose extra fields are ignored. The short, blank and marked lines raise no question.
    EXPECT_EQ(Read(doc, text, {}, r), 4);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(doc.points.Count(), 4);
    EXPECT_EQ(doc.points.x, (std::vector<float>{1, 5, 1.2f, 3}));
    EXPECT_EQ(doc.points.y, (std::vector<float>{2, 6, -1, 3}));
    EXPECT_EQ(doc.points.z, (std::vector<float>{3, 7, -2, 3}));
    EXPECT_EQ(doc.points.value, (std::vector<float>{4, 8, 0.5f, 3}));
    EXPECT_DOUBLE_EQ(r.min[0], 1.0);
    // The row starting with 9 was dropped for its missing value, so the largest x is 5: dropped
    // rows must not widen the ranges. Index 0 is x and index 3 is the value.
    EXPECT_DOUBLE_EQ(r.max[0], 5.0);
    EXPECT_DOUBLE_EQ(r.min[3], 0.5);
    EXPECT_DOUBLE_EQ(r.max[3], 8.0);
    EXPECT_DOUBLE_EQ(doc.points.zMin, -2.0);
    EXPECT_DOUBLE_EQ(doc.points.valueMax, 8.0);
    // The kept y values run from -1 to 6, so the expected bucket is 7 / 3, about 2.33.
    EXPECT_DOUBLE_EQ(r.bucket[1], (6.0 - -1.0) / 3);
    EXPECT_EQ(ui.progressRec.captions(), std::vector<std::string>{"Reading..."});
}

TEST_F(PointFileTest, ColumnsBeyondTheLineAndColumnLimit)
{
    // Column count 4: tokens up to number 4 are looked at, number 5 never.
    const std::string text = "1 2 3 4\n1 2 3 4 5 6\n";
    struct Case {
        PointReadOptions opt;
        std::vector<float> values;
    };
    // Column numbers count from 0, so 4 means the fifth field. Only the second line has one,
    // giving the single value 5. Column 5 exists there too but lies past the limit, so no point
    // remains. With -1 no value column is chosen, and both lines become points with value 0.
    PointReadOptions fifth, sixth, none;
    fifth.columnValue = 4;
    sixth.columnValue = 5;
    none.columnValue = -1;
    for (const auto& c : std::vector<Case>{{fifth, {5}}, {sixth, {}}, {none, {0, 0}}}) {
        RecordingUi ui;
        CVoxDoc doc;
        PointReadResult r;
        EXPECT_EQ(Read(doc, text, c.opt, r), int(c.values.size()));
        EXPECT_EQ(doc.points.value, c.values);
    }
}

// Retry has the same outcome as Ignore: the line is skipped and the read goes on. Only Abort gives
// up the whole read.
TEST_F(PointFileTest, BadLineAsksAbortRetryIgnore)
{
    const std::string text = "x y z v\n1 2 3 4\nabc def 1 2\n5 6 7 8\n";
    for (MsgResult answer : {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore}) {
        RecordingUi ui;
        ui.answers.push_back(answer);
        CVoxDoc doc;
        PointReadResult r;
        const int kept = Read(doc, text, {}, r);
        // One message for each answer shows that Retry does not put the same line to the user
        // again. It is an ASSERT because the next lines index the list.
        ASSERT_EQ(ui.messages.size(), 1u);
        // Lines read before it: the header and one data line.
        EXPECT_EQ(ui.messages[0].text, "读文件出错，遇到异常的文件标志!出错行数:2.\nabc def 1 2");
        EXPECT_EQ(ui.messages[0].caption, "错误");
        EXPECT_EQ(ui.messages[0].buttons, MsgButtons::AbortRetryIgnore);
        // The progress display has to be closed on the aborted path as well as on the completed
        // one.
        EXPECT_EQ(ui.progressRec.ends(), 1);
        if (answer == MsgResult::Abort) {
            EXPECT_EQ(kept, -1);
            // "1 2 3 4" had already been read when the bad line came up, yet an abort leaves no
            // partial points behind.
            EXPECT_TRUE(doc.points.x.empty() && doc.points.value.empty());
        } else {
            EXPECT_EQ(kept, 2);
            EXPECT_EQ(r.skipped, 1);
            EXPECT_EQ(doc.points.x, (std::vector<float>{1, 5}));
        }
    }
}

TEST_F(PointFileTest, TheReaderPutsABadLineToItsCallersQuestionAndShowsNothing)
{
    const std::string text = "x y z v\n1 2 3 4\nabc def 1 2\n5 6 7 8\n";
    const std::string question = "读文件出错，遇到异常的文件标志!出错行数:2.\nabc def 1 2";
    PointFileInfo info;
    // One pre-scan serves all four reads below, since the file does not change between them.
    ASSERT_TRUE(PrescanPointData(Put(text), PrescanSource::Menu, info));
    // No answer: nobody to ask, the read stops as Abort stops it, the text in the result.
    for (std::optional<BadLineAnswer> answer :
         {std::optional<BadLineAnswer>{}, std::optional{BadLineAnswer::Abort}, std::optional{BadLineAnswer::Retry},
          std::optional{BadLineAnswer::Ignore}}) {
        RecordingUi ui;
        RecordingProgress progress;
        std::vector<std::string> asked;
        PointReadOptions opt;
        opt.progress = &progress;
        // With no answer the callback stays unset, which is the case of a caller that cannot ask
        // anyone.
        if (answer)
            opt.askBadLine = [&](const std::string& t, const std::string& caption) {
                asked.push_back(caption + "|" + t);
                return *answer;
            };
        PointSet points;
        PointReadResult r;
        const Result read = ReadPointData(points, info, opt, r);
        EXPECT_EQ(asked, answer ? std::vector<std::string>{"错误|" + question} : std::vector<std::string>{});
        if (!answer || *answer == BadLineAnswer::Abort) {
            EXPECT_EQ(read.code, PointReadAborted);
            // The text that would have been asked comes back in the result, so a caller without a
            // callback can still report the line.
            EXPECT_EQ(read.message, question);
            EXPECT_TRUE(points.x.empty());
        } else {
            EXPECT_TRUE(read);
            EXPECT_EQ(r.kept, 2);
            EXPECT_EQ(r.skipped, 1);
        }
        // One begin and one end for every answer, including the aborted reads. The zero begins on
        // the Ui's recorder below show that the caller's progress object was used instead.
        EXPECT_EQ(progress.begins(), 1);
        EXPECT_EQ(progress.ends(), 1);
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(ui.progressRec.begins(), 0);
    }
}

// Two reads at once, each on its own thread with its own progress object and
// its own question: each gets its own result, message and steps, and nothing
// goes through the global Ui. Each read waits inside itself until the other
// has begun, so that they overlap (a read that took a global lock would time
// out here instead).
TEST_F(PointFileTest, TwoReadsRunInTwoThreadsWithTheirOwnProgressAndResults)
{
    std::string good = "x y z v\n";
    for (int i = 0; i < 250; ++i)
        good += std::to_string(i) + " 1 2 " + std::to_string(i * 2) + "\n";
    PointFileInfo goodInfo, badInfo;
    ASSERT_TRUE(PrescanPointData(Put(good, "good.dat"), PrescanSource::Menu, goodInfo));
    ASSERT_TRUE(PrescanPointData(Put("1 2 3 4\noops 1 2 3\n5 6 7 8\n", "bad.dat"), PrescanSource::Menu, badInfo));

    // One promise for each direction: the good read announces its first step, the bad read its
    // question. A promise may be set only once, which holds because the step hook clears itself
    // and Abort ends the bad read after one question.
    std::promise<void> goodStarted, badAsked;
    std::shared_future<void> goodStartedF = goodStarted.get_future().share(), badAskedF = badAsked.get_future().share();
    // Bounds both waits, so reads that run one after the other end in a failed check instead of a
    // hang.
    constexpr auto kPatience = std::chrono::seconds(20);

    // Meets the other read at its first step.
    class MeetingProgress : public RecordingProgress {
    public:
        std::function<void()> atFirstStep;
        int Step() override
        {
            if (atFirstStep)
                std::exchange(atFirstStep, nullptr)();
            return RecordingProgress::Step();
        }
    };

    RecordingUi ui;
    MeetingProgress goodProgress, badProgress;
    // Each flag is written by one thread only and read after both joins, so neither needs a lock.
    bool goodMet = false, badMet = false;
    goodProgress.atFirstStep = [&] {
        // Each side signals before it waits. Were either to wait first, both could block until the
        // time limit.
        goodStarted.set_value();
        goodMet = badAskedF.wait_for(kPatience) == std::future_status::ready;
    };
    std::vector<std::string> goodAsked, badAskedTexts;
    PointReadOptions goodOpt, badOpt;
    goodOpt.progress = &goodProgress;
    goodOpt.askBadLine = [&](const std::string& t, const std::string&) {
        goodAsked.push_back(t);
        return BadLineAnswer::Ignore;
    };
    badOpt.progress = &badProgress;
    badOpt.askBadLine = [&](const std::string& t, const std::string&) {
        badAskedTexts.push_back(t);
        badAsked.set_value();
        badMet = goodStartedF.wait_for(kPatience) == std::future_status::ready;
        return BadLineAnswer::Abort;
    };

    PointSet goodPoints, badPoints;
    PointReadResult goodRead, badRead;
    Result goodResult, badResult;
    std::thread a([&] { goodResult = ReadPointData(goodPoints, goodInfo, goodOpt, goodRead); });
    std::thread b([&] { badResult = ReadPointData(badPoints, badInfo, badOpt, badRead); });
    // Both joins must come before the checks: they make the results written by the threads visible
    // here, and they keep the captured locals alive for as long as the threads use them.
    a.join();
    b.join();

    EXPECT_TRUE(goodMet && badMet) << "the two reads did not run at the same time";
    EXPECT_TRUE(goodResult) << goodResult.message;
    EXPECT_EQ(goodRead.kept, 250);
    // The last row has i = 249, so its value is 249 * 2 = 498.
    EXPECT_EQ(goodPoints.value.back(), 498.0f);
    EXPECT_TRUE(goodAsked.empty());
    EXPECT_EQ(goodProgress.captions(), std::vector<std::string>{"Reading..."});
    EXPECT_EQ(goodProgress.steps(), 2); // at lines 100 and 200, the header line 0
    EXPECT_EQ(goodProgress.ends(), 1);

    EXPECT_EQ(badResult.code, PointReadAborted);
    EXPECT_EQ(badResult.message, "读文件出错，遇到异常的文件标志!出错行数:1.\noops 1 2 3");
    EXPECT_EQ(badAskedTexts, std::vector<std::string>{badResult.message});
    EXPECT_TRUE(badPoints.x.empty());
    EXPECT_EQ(badProgress.captions(), std::vector<std::string>{"Reading..."});
    EXPECT_EQ(badProgress.steps(), 1); // line 0 only: it stopped at line 1
    EXPECT_EQ(badProgress.ends(), 1);

    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.progressRec.begins(), 0);
}

TEST_F(PointFileTest, HeaderAfterCommentsIsMetAsADataLine)
{
    // The read skips the file's first line only, so the header comes up as
    // a bad line.
    RecordingUi ui;
    ui.answers.push_back(MsgResult::Ignore);
    CVoxDoc doc;
    PointReadResult r;
    EXPECT_EQ(Read(doc, "'c\nx y z v\n1 2 3 4\n", {}, r), 1);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"读文件出错，遇到异常的文件标志!出错行数:1.\nx y z v"});
}

TEST_F(PointFileTest, LogarithmsOfTheCoordinates)
{
    // x becomes ln x; a point whose logarithm is not finite cannot be placed.
    RecordingUi ui;
    CVoxDoc doc;
    PointReadOptions opt;
    opt.logX = true;
    PointReadResult r;
    // ln 0.1 is about -2.303 and ln 7.389056 about 2, so these two stay. ln 0 is minus infinity
    // and ln -1 is not a number, so those rows give no point.
    EXPECT_EQ(Read(doc, "0.1 1 1 1\n7.389056 1 1 2\n0 1 1 4\n-1 1 1 5\n", opt, r), 2);
    ASSERT_EQ(doc.points.x.size(), 2u);
    EXPECT_FLOAT_EQ(doc.points.x[0], std::log(0.1f));
    EXPECT_NEAR(doc.points.x[1], 2.0f, 1e-6);
    EXPECT_EQ(doc.points.value, (std::vector<float>{1, 2})); // values stay as read
    // The ranges are those of the logarithms, not of the coordinates in the file.
    EXPECT_NEAR(r.max[0], 2.0, 1e-6);
    EXPECT_EQ(r.skipped, 2); // the two that could not be placed
}

TEST_F(PointFileTest, RowsThatGiveNoPointAreCounted)
{
    // Each row between two good ones gives no point and is counted; a value
    // of 1e10 or more is a point without a value, dropped but not counted.
    struct Case {
        const char* name;
        const char* row;
        int skipped;
    };
    // These rows begin with a number and are passed over without a question, unlike the lines
    // starting with a word in the tests above. "1e999" does not fit a double and counts as
    // skipped, whereas "1e10" is readable, marks a missing value and leaves the count at 0.
    const Case cases[] = {
        {"empty field", "0.5,0.5,,9", 1},        {"value missing", "0.5 0.5 0.5", 1},
        {"field no number", "0.5 0.5 0.5 x9", 1}, {"overflowing field", "0.5 1e999 0.5 9", 1},
        {"blank value", "0.5 0.5 0.5 1e10", 0},   {"good row", "0.5 0.5 0.5 9", 0},
    };
    for (const Case& c : cases) {
        RecordingUi ui;
        CVoxDoc doc;
        PointReadResult r;
        const int kept = Read(doc, std::string("1 2 3 4\n") + c.row + "\n5 6 7 8\n", {}, r);
        EXPECT_EQ(r.skipped, c.skipped) << c.name;
        // The skipped count alone cannot decide the expected number: "blank value" and "good row"
        // both have 0, but the first keeps only the two surrounding points and the second keeps
        // all 3.
        EXPECT_EQ(kept, c.skipped == 0 && std::string(c.name) == "good row" ? 3 : 2) << c.name;
        EXPECT_TRUE(ui.messages.empty()) << c.name;
    }
}

TEST_F(PointFileTest, AQuotedLineIsShortAndPrintable)
{
    struct Case {
        const char* name;
        std::string line, quoted;
    };
    // Some literals are split because a hex escape would otherwise swallow the following "b". A
    // control character gives one question mark even when it takes two bytes, as c2 85 does, while
    // each byte of broken UTF-8 gives its own, so ff fe e4 b8 becomes four. The limit counts
    // characters: 199 x and two Chinese characters make 201, and only the last is cut, not part of
    // one.
    const std::vector<Case> cases = {
        {"plain", "abc def 1 2", "abc def 1 2"},
        {"control characters", std::string("a\x01" "b\x1b[31m\x7f", 9) + std::string(1, '\0') + "z", "a?b?[31m??z"},
        {"C1 control", "x\xc2\x85y", "x?y"},
        {"decoder's replacement mark", "q\xef\xbf\xbdq", "q?q"},
        {"bytes that are no UTF-8", "a\xff\xfe\xe4\xb8" "b", "a????b"},
        {"Chinese stays readable", "深度 值 1", "深度 值 1"},
        {"200 characters at most", std::string(150, 'x') + std::string(60, 'y'), std::string(150, 'x') + std::string(50, 'y')},
        {"counted in characters", std::string(199, 'x') + "深度", std::string(199, 'x') + "深"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuotedLine(c.line), c.quoted) << c.name;

    // The reader quotes a line of binary garbage so; GBK text is decoded first.
    RecordingUi ui;
    // One answer for each of the two bad lines, used up as they are met.
    ui.answers = {MsgResult::Ignore, MsgResult::Ignore};
    CVoxDoc doc;
    PointReadResult r;
    const std::string garbage = "\x01\x02" + std::string(400, 'G') + "\n";
    EXPECT_EQ(Read(doc, "1 2 3 4\n" + garbage + "\xd6\xb5 x y z\n2 3 4 5\n", {}, r), 2);
    ASSERT_EQ(ui.messages.size(), 2u);
    // The line has 2 control bytes and 400 letters; the quote stops at 200 characters, so 2
    // question marks leave room for 198 letters.
    EXPECT_EQ(ui.messages[0].text, "读文件出错，遇到异常的文件标志!出错行数:1.\n??" + std::string(198, 'G'));
    EXPECT_EQ(ui.messages[1].text, "读文件出错，遇到异常的文件标志!出错行数:2.\n值 x y z");
    EXPECT_EQ(r.skipped, 2);
}

TEST_F(PointFileTest, FailuresOfTheFullRead)
{
    RecordingUi ui;
    CVoxDoc doc;
    PointReadResult r;
    PointFileInfo info;
    // A default info has an empty path. This failure and the next are silent, as the empty message
    // list below shows; only a file that cannot be opened is reported to the user.
    EXPECT_EQ(ReadPointFile(doc.points, info, {}, r), -1); // no path
    info.path = Put("1 2 3 4\n");
    info.columnCount = 2;
    EXPECT_EQ(ReadPointFile(doc.points, info, {}, r), -1); // fewer than three columns
    EXPECT_TRUE(ui.messages.empty());
    // The info is filled by hand to look valid again, so that the read gets as far as opening the
    // file that has just been removed.
    info.columnCount = 4;
    info.lineCount = 1;
    fs::remove(info.path);
    EXPECT_EQ(ReadPointFile(doc.points, info, {}, r), -1);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"打开文件出错！"});
}

TEST_F(PointFileTest, ReadKeepsNoMoreThanThePrescanCounted)
{
    RecordingUi ui;
    CVoxDoc doc;
    PointFileInfo info;
    const std::string path = Put("1 2 3 4\n5 6 7 8\n");
    ASSERT_EQ(PrescanPointFile(path, PrescanSource::Menu, info), 0);
    // Written under the same default name, so the path in the info now leads to the longer file
    // while its line count is still 2. That count caps the read, and the third row is left out.
    Put("1 2 3 4\n5 6 7 8\n9 10 11 12\n"); // the file grew since
    PointReadResult r;
    EXPECT_EQ(ReadPointFile(doc.points, info, {}, r), 2);
    EXPECT_EQ(doc.points.x, (std::vector<float>{1, 5}));
}

TEST_F(PointFileTest, FieldsAreReadUpToTheLastChosenColumn)
{
    // A field that is no number ends the line's numbers: chosen columns
    // behind it are missing, fields after the last chosen one never matter.
    const std::string text = "x y z v w\n"
                             "+1.5 -2e3 3E-2 +.5 junk\n"
                             "1 2 x 4 5\n"
                             "7,8|9\t1e1 10\n";
    // The columns are given in the order x, y, z, value; -1 means not chosen and reads as 0.
    struct Case {
        std::array<int, 4> column;
        std::vector<float> x, y, z, value;
    };
    // With {0, 1, -1, 4} the first row fails on "junk" in column 4, and the second fails because
    // its "x" in column 2 cuts off column 4, though column 2 itself is not chosen. Only 7, 8, 0,
    // 10 is left. With {0, 1, 1, -1} reading ends at column 1, so all three rows give points. One
    // column may serve several coordinates, as {2, 2, 2, 2} shows.
    const std::vector<Case> cases = {
        {{0, 1, 2, 3}, {1.5f, 7}, {-2000, 8}, {0.03f, 9}, {0.5f, 10}},
        {{3, 1, 0, -1}, {0.5f, 10}, {-2000, 8}, {1.5f, 7}, {0, 0}},
        {{0, 1, -1, 4}, {7}, {8}, {0}, {10}},
        {{2, 2, 2, 2}, {0.03f, 9}, {0.03f, 9}, {0.03f, 9}, {0.03f, 9}},
        {{0, 1, 1, -1}, {1.5f, 1, 7}, {-2000, 2, 8}, {-2000, 2, 8}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        RecordingUi ui;
        CVoxDoc doc;
        PointReadResult r;
        Read(doc, text, ReadOptions(c.column, {false, false, false, false}), r);
        EXPECT_EQ(doc.points.x, c.x) << c.column[0] << c.column[1] << c.column[2] << c.column[3];
        EXPECT_EQ(doc.points.y, c.y);
        EXPECT_EQ(doc.points.z, c.z);
        EXPECT_EQ(doc.points.value, c.value);
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST_F(PointFileTest, PrescanOfAFileOfManyBlocks)
{
    // The file is read in blocks of a mebibyte: the first data line well
    // inside the second, a line of almost the line limit (a mebibyte, so
    // the block grows for it), lines across block ends, the encoding decided
    // by a character near the end.
    const std::string comments(1 << 20, '\'');
    // The two comment lines take 1,400,003 bytes with their line ends, more than one block of
    // 1,048,576, which puts the first data line in the second block.
    std::string text = comments.substr(0, 700000) + "\n" + comments.substr(0, 700000) + "\r\n";
    int lines = 0;
    // Every third line ends in "\r\n", so both line ends occur in one file and some fall near
    // block ends.
    for (int i = 0; i < 120000; ++i, ++lines)
        text += std::to_string(i) + " 1.5 2.5 " + std::to_string(i % 7) + (i % 3 ? "\n" : "\r\n");
    // The prefix is 6 characters long, so the line has 1,048,575, one below a mebibyte. The blank
    // line after it is counted too, hence the 2 added below.
    text += "1 2 3 " + std::string((1 << 20) - 7, '4') + "\n\n";
    lines += 2;
    for (int i = 0; i < 60000; ++i, ++lines)
        text += "3 2 1 0\n";
    struct Case {
        const char* name;
        std::string tail;
        bool utf8;
        int extraLines;
    };
    // Each tail adds two lines: an unfinished last line counts, and so does a lone carriage return
    // after the last line end. Pure ASCII is reported as UTF-8.
    const std::vector<Case> cases = {
        {"utf-8 near the end, last line without a line end", "'深度\n9 9 9 9", true, 2},
        {"gbk near the end", "'\xc9\xee\xb6\xc8\n9 9 9 9\n", false, 2},
        {"ascii, a carriage return last", "9 9 9 9\n\r", true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingUi ui;
        CVoxDoc doc;
        PointFileInfo info;
        ASSERT_EQ(PrescanPointFile(Put(text + c.tail), PrescanSource::Menu, info), 0);
        EXPECT_FALSE(info.hasHeader);
        EXPECT_EQ(info.columnCount, 4);
        EXPECT_EQ(info.lineCount, lines + c.extraLines);
        EXPECT_EQ(info.utf8, c.utf8);
        PointReadResult r;
        // The long line's value is far above 1e10: no point.
        EXPECT_EQ(ReadPointFile(doc.points, info, {}, r), 120000 + 60000 + 1);
        EXPECT_EQ(doc.points.x[119999], 119999.0f);
        // Index 119999 is the last row of the first loop, just before the long line; its value is
        // 119999 % 7 = 5. A row lost or doubled at a block end would shift it.
        EXPECT_EQ(doc.points.value[119999], 119999 % 7);
        EXPECT_EQ(doc.points.value.back(), 9.0f);
        EXPECT_TRUE(ui.messages.empty());
    }
}

} // namespace

/*
 * Plays the user through RecordingUi: queued answers are used up first, then defaults, and
 * progress calls are recorded.
 */
#include <gtest/gtest.h>
#include "core/base/recording.h"

using namespace vox;

TEST(Platform, RecordingUiAnswersFromQueueThenDefaults)
{
    RecordingUi ui;
    ui.answers.push_back(MsgResult::Retry);
    EXPECT_EQ(Ui::message("a", "", MsgButtons::AbortRetryIgnore), MsgResult::Retry);
    EXPECT_EQ(Ui::message("b", "", MsgButtons::YesNo), MsgResult::Yes);
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"a", "b"}));
}

TEST(Platform, ProgressStepAndEndOnlyWhileShown)
{
    RecordingUi ui;
    auto& p = Ui::progress();
    EXPECT_EQ(p.Step(), 0);
    p.End();
    p.Begin("正在计算...", 0, 1000, 100);
    p.Step();
    p.Step();
    // The third step of 100 from 0; the Step and End before Begin leave no trace.
    EXPECT_EQ(p.Step(), 300);
    p.End();
    EXPECT_EQ(ui.progressRec.steps(), 3);
    EXPECT_EQ(ui.progressRec.ends(), 1);
}

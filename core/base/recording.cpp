/*
 * Stands in for the progress indicator and the message boxes, keeping a record of the calls and
 * answering messages from a queue or with a fixed reply.
 */
#include "core/base/recording.h"

namespace vox {

void RecordingProgress::Begin(const std::string& caption, int low, int /*high*/, int step)
{
    active_ = true;
    pos_ = low;
    step_ = step;
    ++begins_;
    captions_.push_back(caption);
    // Pushed together with the caption, so both lists share one index per Begin.
    pollsAtBegin_.push_back(polls_);
}

int RecordingProgress::Step()
{
    if (!active_)
        return pos_;
    pos_ += step_;
    ++steps_;
    return pos_;
}

void RecordingProgress::End()
{
    // A repeated End, or one with no Begin before it, is not counted.
    if (active_)
        ++ends_;
    active_ = false;
}

MsgResult RecordingUi::message(const std::string& text, const std::string& caption, MsgButtons buttons)
{
    messages.push_back({text, caption, buttons});
    // Queued answers go out first in, first out, without a check against the buttons offered.
    if (!answers.empty()) {
        MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }
    switch (buttons) {
    case MsgButtons::YesNo: return MsgResult::Yes;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    case MsgButtons::SaveDiscardCancel: return MsgResult::Discard;
    case MsgButtons::Ok: break;
    }
    return MsgResult::Ok;
}

std::vector<std::string> RecordingUi::texts() const
{
    std::vector<std::string> out;
    for (const auto& m : messages)
        out.push_back(m.text);
    return out;
}

} // namespace vox

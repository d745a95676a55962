#pragma once
// A Ui backend for tests: records every message, progress call and cursor
// change, and answers message boxes from a queue of prepared answers.
#include <deque>
#include <string>
#include <vector>
#include "core/base/ui.h"

namespace vox {

class RecordingProgress : public ProgressReporter {
public:
    struct Call { char kind; std::string caption; int low, high, step; }; // kind: 'B', 'S', 'E'
    void Begin(const std::string& caption, int low, int high, int step) override;
    int Step() override;
    void End() override;
    void AllowCancel() override { cancellable_ = true; }
    // Stands for the user's Cancel: true from poll number cancelAtPoll on (from 1; 0 never).
    bool Cancelled() override { return cancelAtPoll > 0 && ++polls_ >= cancelAtPoll; }
    int cancelAtPoll = 0;

    bool cancellable() const { return cancellable_; }
    bool active() const { return active_; }
    int pos() const { return pos_; }
    int steps() const { return steps_; }         // Step calls while an indicator was shown
    int begins() const { return begins_; }
    int polls() const { return polls_; }         // Cancelled calls counted while cancelAtPoll > 0
    const std::vector<int>& pollsAtBegin() const { return pollsAtBegin_; } // polls() at each Begin
    int ends() const { return ends_; }
    const std::vector<std::string>& captions() const { return captions_; }
    void reset() { *this = RecordingProgress(); }
private:
    bool active_ = false;
    int pos_ = 0, step_ = 0, steps_ = 0, begins_ = 0, ends_ = 0, polls_ = 0;
    bool cancellable_ = false;
    std::vector<std::string> captions_;
    std::vector<int> pollsAtBegin_;
};

class RecordingUi : public UiBackend {
public:
    struct Message { std::string text, caption; MsgButtons buttons; };
    RecordingUi() { Ui::setBackend(this); }
    ~RecordingUi() override { Ui::setBackend(nullptr); }
    MsgResult message(const std::string& text, const std::string& caption, MsgButtons buttons) override;
    void waitCursor(bool on) override { cursorCalls.push_back(on); }
    ProgressReporter& progress() override { return progressRec; }

    std::vector<Message> messages;
    std::deque<MsgResult> answers; // used in order; when empty: Ok / Yes / Abort
    std::vector<bool> cursorCalls;
    RecordingProgress progressRec;

    std::vector<std::string> texts() const;
};

} // namespace vox

#pragma once
// The user-interface services the core needs: message boxes, the wait cursor
// and the progress indicator. The window, the batch tool and the tests each
// install their own backend; without one, messages go to stderr.
#include <string>
#include "core/base/progress.h"
#include "core/base/result.h"

namespace vox {

// SaveDiscardCancel: "保存" / "不保存" / "取消", asked before unsaved work goes.
enum class MsgButtons { Ok, YesNo, AbortRetryIgnore, SaveDiscardCancel };
enum class MsgResult { Ok, Yes, No, Abort, Retry, Ignore, Save, Discard, Cancel };

class UiBackend {
public:
    virtual ~UiBackend() = default;
    virtual MsgResult message(const std::string& text, const std::string& caption, MsgButtons buttons) = 0;
    virtual void waitCursor(bool on) = 0;
    virtual ProgressReporter& progress() = 0;
};

namespace Ui {
// Shows a message and returns the button pressed.
MsgResult message(const std::string& text, const std::string& caption = {}, MsgButtons buttons = MsgButtons::Ok);
void waitCursor(bool on);
ProgressReporter& progress();
// Installs a backend (not owned); nullptr restores the stderr backend.
void setBackend(UiBackend* backend);
UiBackend& backend();
} // namespace Ui

// Shows a failure's message through Ui (nothing for a success, a cancel or a
// failure without message); returns r.ok().
bool ShowResult(const Result& r, const std::string& caption = {});

// Shows the wait cursor for the lifetime of the object.
class WaitCursor {
public:
    WaitCursor() { Ui::waitCursor(true); }
    ~WaitCursor() { Ui::waitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Backend of the batch tool: messages to stderr, default answers, no cursor.
class StderrUi : public UiBackend {
public:
    MsgResult message(const std::string& text, const std::string& caption, MsgButtons buttons) override;
    void waitCursor(bool) override {}
    ProgressReporter& progress() override { return progress_; }
private:
    NullProgress progress_;
};

} // namespace vox

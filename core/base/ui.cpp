/*
 * Forwards messages, wait cursor and progress to one process-wide backend, falling back to stderr
 * output when none is installed.
 */
#include "core/base/ui.h"

#include <cstdio>

namespace vox {

MsgResult StderrUi::message(const std::string& text, const std::string& caption, MsgButtons buttons)
{
    if (caption.empty())
        std::fprintf(stderr, "%s\n", text.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    // Nobody is asked: each button set has a fixed answer, so SaveDiscardCancel goes on without
    // saving.
    switch (buttons) {
    case MsgButtons::YesNo: return MsgResult::Yes;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    case MsgButtons::SaveDiscardCancel: return MsgResult::Discard;
    case MsgButtons::Ok: break;
    }
    return MsgResult::Ok;
}

namespace {
StderrUi& defaultBackend()
{
    // Built on first use, so it is ready even for calls made during static initialisation.
    static StderrUi ui;
    return ui;
}
UiBackend* current = nullptr;
} // namespace

namespace Ui {
// Chosen anew on each call, so setBackend takes effect at once; an installed backend must outlive
// its use here.
UiBackend& backend() { return current ? *current : defaultBackend(); }
void setBackend(UiBackend* b) { current = b; }
MsgResult message(const std::string& text, const std::string& caption, MsgButtons buttons)
{
    return backend().message(text, caption, buttons);
}
void waitCursor(bool on) { backend().waitCursor(on); }
ProgressReporter& progress() { return backend().progress(); }
} // namespace Ui

bool ShowResult(const Result& r, const std::string& caption)
{
    // Fail(-1, "") shows nothing yet still returns false.
    if (!r.ok() && !r.message.empty())
        Ui::message(r.message, caption);
    return r.ok();
}

} // namespace vox

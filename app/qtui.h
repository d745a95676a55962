#pragma once
// The window's Ui backend: message boxes, the wait cursor and the status-bar
// progress indicator. Installed for the whole run by main().
#include "core/base/ui.h"

namespace vox::app {

class QtUi : public vox::UiBackend {
public:
    // progress: the main frame's indicator (not owned).
    explicit QtUi(vox::ProgressReporter& progress);
    ~QtUi() override;
    QtUi(const QtUi&) = delete;
    QtUi& operator=(const QtUi&) = delete;

    // A modal box over the active window; an empty caption shows the program's title.
    vox::MsgResult message(const std::string& text, const std::string& caption, vox::MsgButtons buttons) override;
    void waitCursor(bool on) override;
    vox::ProgressReporter& progress() override { return progress_; }

private:
    vox::ProgressReporter& progress_;
    int cursorDepth_ = 0;
};

// Installs Qt's own Chinese translations (file dialogs, standard buttons,
// context menus of edits), so that every text of the window is Chinese
// whatever the user's language. Returns false when they are not installed.
bool InstallChineseTranslations();

} // namespace vox::app

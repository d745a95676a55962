#pragma once
// The main window: menu bar, toolbar, status bar with its progress indicator,
// the view and the program's one document. Every menu command has one
// QAction, kept by id; the form's command buttons are the view's. A command
// runs the handler registered for it, and its update rule decides when it is
// enabled.
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <cstdint>
#include <memory>

#include "app/dialoghost.h"
#include "app/helpwindow.h"
#include "app/progressreporter.h"
#include "core/model/voxdoc.h"

class CVoxView;
namespace vox::app {
class EditController;
class FileController;
class InputController;
class ProcessController;
class ObjectController;
class SliceController;
class ViewController;
} // namespace vox::app
class QKeyEvent;
class QLabel;
class QToolBar;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The action of a command id (menu item, toolbar button and accelerator), or nullptr.
    QAction* action(int id) const;
    CVoxView* view() const { return view_; }
    vox::CVoxDoc& document() { return doc_; }
    QToolBar* toolBar() const { return toolBar_; }
    vox::app::QtProgressReporter& progress() { return *progress_; }
    // Where the window's dialogs run (tests put their own runners in here).
    vox::app::DialogHost& dialogs() { return dialogs_; }
    vox::app::SliceController& slices() { return *sliceController_; }
    vox::app::ObjectController& objects() { return *objectController_; }

    // The file named on the command line: opened once, at the first initial update.
    void setCommandLineFile(const QString& path) { commandLineFile_ = path; }
    // The view's initial update; the first one also opens the command-line file.
    void initialUpdate();
    // Opens a file by its kind, as File Open does after its dialog (also for
    // dropped files). Returns 1, or 0 when a scene file could not be read.
    int openFile(const QString& path);

    // Makes a command available: it runs handler and from then on follows its
    // update rule. A command without a handler stays disabled. An empty
    // handler withdraws the command again.
    void setCommandHandler(int id, std::function<void()> handler);
    bool isImplemented(int id) const;

    // Runs a dialog with the view's drawing suspended while it is open.
    // Returns what dialog returns.
    bool runWithDrawingSuspended(const std::function<bool()>& dialog);

    // Runs a command as its menu item would, if its rule allows it now.
    void runCommand(int id);

    // The recent files at the end of "文件(&F)", in menu order.
    QList<QAction*> recentFileActions() const { return recentActions_; }
    // Opens a recent file; one that is gone is removed from the list with a message.
    void openRecentFile(const QString& path);

    // The window's geometry, its bars and the control column as the last
    // run left them; false when nothing is remembered.
    bool restoreWindowSettings();
    void saveWindowSettings() const;

    // Whether the scene differs from what was last opened or saved as a
    // scene file (the camera aside): processing, cuts, colours, slices,
    // objects, annotations, display settings, layer states.
    bool sceneChanged() const;
    // Before a changed scene is closed or replaced: asks "是否保存对当前场景的修改？".
    // "保存" runs "保存为"; true when the work may go (saved, or "不保存").
    bool maySaveChanges();

    // The manual's window while it is open.
    vox::app::HelpWindow* helpWindow() const { return help_; }

public slots:
    // Applies every command's update rule to its action.
    void updateCommands();

    void OnAbout();
    void OnHelp();

protected:
    QMenu* createPopupMenu() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    vox::CVoxDoc doc_; // lives as long as the window; the view refers to it
    CVoxView* view_ = nullptr;
    vox::app::DialogHost dialogs_{this};
    std::unique_ptr<vox::app::FileController> fileController_;
    std::unique_ptr<vox::app::InputController> inputController_;
    std::unique_ptr<vox::app::ViewController> viewController_;
    std::unique_ptr<vox::app::EditController> editController_;
    std::unique_ptr<vox::app::SliceController> sliceController_;
    std::unique_ptr<vox::app::ProcessController> processController_;
    std::unique_ptr<vox::app::ObjectController> objectController_;
    QString commandLineFile_;
    bool initialUpdateDone_ = false;
    QToolBar* toolBar_ = nullptr;
    QLabel* indicators_[3] = {};
    std::unique_ptr<vox::app::QtProgressReporter> progress_;
    std::map<int, QAction*> actions_;
    std::map<int, std::function<void()>> handlers_;
    QMenu* fileMenu_ = nullptr;
    QList<QAction*> recentActions_;
    QPointer<vox::app::HelpWindow> help_;
    std::uint64_t savedScene_ = 0; // the fingerprint of the scene as last opened or saved
    int openedFiles_ = 0;          // files opened so far (the recent-file list's callback)

    std::uint64_t sceneFingerprint() const;
    void sceneSettled() { savedScene_ = sceneFingerprint(); }
    // "保存为"; true when the whole scene was written to a scene file.
    bool saveSceneAs();

    // Whether a key of the window's own commands is meant for the command
    // rather than for the widget that has the focus.
    bool commandKeyWins(QObject* focus, QKeyEvent* key) const;

    void updateRecentFiles();
    void fileOpened(const QString& path);

    QAction* makeAction(int id, const QString& text);
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void createAccelerators();
    void updateIndicators();
};

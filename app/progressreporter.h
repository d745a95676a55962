#pragma once
// The progress indicator of the status bar. A computation runs on the user
// interface thread without an event loop, so every change is painted at once
// with repaint(); only changes that alter what is on screen are painted.
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <functional>
#include <string>

#include "core/base/progress.h"

class QStatusBar;

namespace vox::app {

// A smooth bar that draws its caption and percentage itself, red on navy.
class ProgressIndicator : public QProgressBar {
public:
    explicit ProgressIndicator(QWidget* parent);
    void setOverlay(const QString& text, int x);
    const QString& overlayText() const { return text_; }
    int overlayX() const { return textX_; }
    // The text and value differ from what was painted last.
    bool stale() const;
protected:
    void paintEvent(QPaintEvent* event) override;
private:
    QString text_;
    int textX_ = 0;
    QString paintedText_;
    int paintedFill_ = -1;
    int fillPixels() const;
};

class QtProgressReporter : public vox::ProgressReporter {
public:
    // The indicator appears in statusBar; without a status bar none can be made.
    explicit QtProgressReporter(QStatusBar* statusBar);
    ~QtProgressReporter() override;
    QtProgressReporter(const QtProgressReporter&) = delete;
    QtProgressReporter& operator=(const QtProgressReporter&) = delete;

    void Begin(const std::string& caption, int low, int high, int step) override;
    int Step() override;
    void End() override;
    // A "取消" button beside the bar; Escape asks too.
    void AllowCancel() override;
    // Lets the window handle what waits (painting, the button, Escape) at
    // most every 100 ms, with every other input held back, and tells
    // whether the button was pressed.
    bool Cancelled() override;

    // The indicator shown, or nullptr.
    ProgressIndicator* indicator() const { return bar_; }
    // The "取消" button while the computation shown may be stopped, or nullptr.
    QPushButton* cancelButton() const { return cancel_; }
    // Called after every step the indicator shows, so that a step can be
    // watched (a test presses "取消" at a known point of the work). Empty: none.
    void setStepObserver(std::function<void()> observer) { stepObserver_ = std::move(observer); }
    int position() const { return pos_; }
    // The text drawn on the bar: the caption followed by the percentage.
    QString shownText() const { return bar_ ? bar_->overlayText() : QString(); }

    // Bytes a text takes in the double-byte code page: one per ASCII
    // character, two per other character.
    static int doubleByteLength(const QString& text);
    // "(%0.f%% complete)" for a position in [low, high].
    static QString percentText(int pos, int low, int high);

private:
    QPointer<QStatusBar> statusBar_;
    QPointer<ProgressIndicator> bar_;
    QPointer<QPushButton> cancel_;
    bool cancelRequested_ = false;
    std::function<void()> stepObserver_;
    QElapsedTimer sincePoll_;
    int low_ = 0, high_ = 0, pos_ = 0, step_ = 0;
    QString caption_;
    bool drawText_ = false;
    bool drawPercent_ = false;
    bool overlaySet_ = false;   // the overlay shows this job's text
    double shownPercent_ = 0;   // the whole percentage it shows
    // Steps repaint the bar at most once per interval (and at the end); in
    // between they leave it marked for painting.
    static constexpr int kRepaintIntervalMs = 250;
    QElapsedTimer sinceRepaint_; // since the bar was last painted, across jobs
    void show();
    // The caption and the whole percentage of the position, when they changed.
    void updateOverlay();
};

} // namespace vox::app

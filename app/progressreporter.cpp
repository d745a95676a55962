#include "app/progressreporter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStatusBar>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "core/base/ids.h"
#include "core/base/ui.h"

namespace vox::app {

ProgressIndicator::ProgressIndicator(QWidget* parent) : QProgressBar(parent)
{
    setObjectName(QString::number(ids::ProgressBar));
    setTextVisible(false);
}

void ProgressIndicator::setOverlay(const QString& text, int x)
{
    text_ = text;
    textX_ = x;
}

int ProgressIndicator::fillPixels() const
{
    const qint64 span = qint64(maximum()) - minimum();
    if (span <= 0)
        return width();
    return int((qint64(value()) - minimum()) * width() / span);
}

bool ProgressIndicator::stale() const
{
    return text_ != paintedText_ || fillPixels() != paintedFill_;
}

void ProgressIndicator::paintEvent(QPaintEvent* event)
{
    QProgressBar::paintEvent(event);
    paintedFill_ = fillPixels();
    paintedText_ = text_;
    if (text_.isEmpty())
        return;
    QPainter p(this);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(QColor(0, 0, 128));
    p.setPen(QColor(255, 0, 0));
    p.drawText(QRect(textX_, 0, 1 << 16, height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text_);
}

QtProgressReporter::QtProgressReporter(QStatusBar* statusBar) : statusBar_(statusBar) {}

QtProgressReporter::~QtProgressReporter() { End(); }

int QtProgressReporter::doubleByteLength(const QString& text)
{
    int n = 0;
    for (QChar c : text) {
        if (c.isLowSurrogate())
            continue; // the pair counts once
        n += c.unicode() < 0x80 ? 1 : 2;
    }
    return n;
}

namespace {
double PercentOf(int pos, int low, int high)
{
    return high != low ? (double(pos) - low) * 100.0 / (double(high) - low) : 100.0;
}
} // namespace

QString QtProgressReporter::percentText(int pos, int low, int high)
{
    const double percent = PercentOf(pos, low, high);
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%0.f%% complete)", percent);
    return QString::fromLatin1(buf);
}

void QtProgressReporter::Begin(const std::string& caption, int low, int high, int step)
{
    End();
    ProgressIndicator* bar = nullptr;
    if (statusBar_) {
        try {
            bar = new ProgressIndicator(statusBar_);
        } catch (const std::bad_alloc&) {
            bar = nullptr;
        }
    }
    if (!bar) {
        vox::Ui::message("程序初始化控件失败！请重新安装程序！");
        return;
    }
    const int w = statusBar_->width();
    const int q = w / 4;
    bar->setGeometry(q, 0, w - 2 * q, statusBar_->height());
    bar->setRange(low, std::max(low, high));
    bar->setValue(low);
    bar_ = bar;
    low_ = low;
    high_ = high;
    pos_ = low;
    step_ = step;
    caption_ = QString::fromStdString(caption);
    drawText_ = true;
    drawPercent_ = true;
    overlaySet_ = false;
    // The caption stands on the bar from the start, not only from the first
    // step (a stage may work a while before it steps).
    updateOverlay();
    bar->show();
    // A new caption shows at once unless the bar was painted a moment ago
    // (jobs often run several short steps in a row).
    if (!sinceRepaint_.isValid() || sinceRepaint_.elapsed() >= kRepaintIntervalMs) {
        bar->repaint();
        sinceRepaint_.start();
    }
}

int QtProgressReporter::Step()
{
    if (!bar_)
        return pos_;
    pos_ += step_;
    show();
    if (stepObserver_)
        stepObserver_();
    return pos_;
}

void QtProgressReporter::show()
{
    // The bar cannot show a position outside its range; the reported position
    // can. QProgressBar repaints at once whenever its value changes visibly,
    // and a repaint flushes the whole window: the value is set with updates
    // off, and painting follows the rule below.
    bar_->setUpdatesEnabled(false);
    bar_->setValue(std::clamp(pos_, bar_->minimum(), bar_->maximum()));
    bar_->setUpdatesEnabled(true);
    // The text changes only with the whole percentage it shows ("%0.f"
    // rounds as nearbyint does): a job of many small steps does not build
    // it again at every one.
    updateOverlay();
    if (!bar_->stale())
        return;
    // A repaint flushes the whole window, composed with the picture, which
    // costs far more than a step: repaint at most once per interval.
    if (sinceRepaint_.elapsed() >= kRepaintIntervalMs) {
        bar_->repaint();
        sinceRepaint_.start();
    } else {
        bar_->update(); // painted by a later step or when the event loop runs
    }
}

void QtProgressReporter::updateOverlay()
{
    const double shown = drawPercent_ ? std::nearbyint(PercentOf(pos_, low_, high_)) : 0.0;
    if (drawText_ && (!overlaySet_ || shown != shownPercent_ || std::signbit(shown) != std::signbit(shownPercent_))) {
        overlaySet_ = true;
        shownPercent_ = shown;
        const QString percent = drawPercent_ ? percentText(pos_, low_, high_) : QString();
        const int bytes = doubleByteLength(caption_) + doubleByteLength(percent);
        bar_->setOverlay(caption_ + percent, (bar_->width() - 8 * bytes) / 2);
    }
}

namespace {

// While a computation polls for Cancel, only the button (and Escape) reach
// the window's input: no command can start in the middle of it.
class CancelGate : public QObject {
public:
    CancelGate(QPushButton* button, bool& requested) : button_(button), requested_(requested) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                requested_ = true;
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::HoverMove:
            // A mouse event reaches the window first, which hands it to the
            // widget under the pointer: it is held back there unless that
            // widget is the button.
            if (watched->isWindowType())
                return false;
            return watched != button_;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::Close:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Timer:
            return true;
        default:
            return false;
        }
    }

private:
    QPushButton* button_;
    bool& requested_;
};

} // namespace

void QtProgressReporter::AllowCancel()
{
    if (!bar_ || !statusBar_)
        return;
    cancelRequested_ = false;
    auto* button = new QPushButton(QStringLiteral("取消"), statusBar_);
    button->setObjectName(QStringLiteral("progressCancel"));
    const int w = statusBar_->width();
    button->setGeometry(w - w / 4 + 4, 0, 64, statusBar_->height());
    QObject::connect(button, &QPushButton::clicked, [this] { cancelRequested_ = true; });
    button->show();
    cancel_ = button;
    sincePoll_.start();
}

bool QtProgressReporter::Cancelled()
{
    if (!cancel_)
        return false;
    if (!cancelRequested_ && sincePoll_.elapsed() >= 100) {
        CancelGate gate(cancel_, cancelRequested_);
        QCoreApplication::instance()->installEventFilter(&gate);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::instance()->removeEventFilter(&gate);
        sincePoll_.start();
        // A stage that steps late (or not at all for a while) still shows
        // its caption: the window's own update requests are held back above.
        if (bar_)
            show();
    }
    return cancelRequested_;
}

void QtProgressReporter::End()
{
    if (cancel_) {
        std::unique_ptr<QPushButton> button(cancel_.data());
        cancel_ = nullptr;
    }
    if (!bar_)
        return;
    std::unique_ptr<ProgressIndicator> gone(bar_.data());
    bar_ = nullptr;
}

} // namespace vox::app

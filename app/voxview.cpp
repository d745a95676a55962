/*
 * Lays out a stretching picture beside a fixed-width control column, both sized in dialog units of
 * the widget's font. An event filter on the picture keeps its rectangle in the view state current,
 * and the initial update refreshes that rectangle before it opens a command-line file.
 */
#include "app/voxview.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <utility>

#include "app/picturewidget.h"
#include "core/platform/ids.h"
#include "core/platform/ui.h"

CVoxView::CVoxView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::number(vox::ids::dlg::Form));
    setAcceptDrops(true);

    picture_ = new vox::app::PictureWidget(this);
    picture_->setMinimumSize(dluX(kPictureWidthDlu) / 4, dluY(kPictureHeightDlu) / 4);
    picture_->installEventFilter(this);

    column_ = new QWidget(this);
    column_->setObjectName("controlColumn");
    // Three margins come off, the two outer ones and the gap: 680 - 505 - 15 leaves 160 units.
    column_->setFixedWidth(dluX(kFormWidthDlu - kPictureWidthDlu - 3 * kMarginDlu));

    auto* layout = new QHBoxLayout(this);
    const int mx = dluX(kMarginDlu), my = dluY(kMarginDlu);
    layout->setContentsMargins(mx, my, mx, my);
    layout->setSpacing(mx);
    layout->addWidget(picture_, 1);
    layout->addWidget(column_, 0);
}

// Multiplies before the integer division: 5 units at an average width of 7 give 35 / 4 = 8 pixels.
int CVoxView::dluX(int units) const
{
    // A horizontal dialog unit is a quarter of the font's average character width.
    return units * QFontMetrics(font()).averageCharWidth() / 4;
}

int CVoxView::dluY(int units) const
{
    // A vertical dialog unit is an eighth of the font's height.
    return units * QFontMetrics(font()).height() / 8;
}

void CVoxView::setDocFlagsProvider(std::function<vox::app::DocFlags()> provider)
{
    docFlagsProvider_ = std::move(provider);
}

vox::app::DocFlags CVoxView::docFlags() const
{
    // Calling an empty std::function would throw.
    return docFlagsProvider_ ? docFlagsProvider_() : vox::app::DocFlags{};
}

void CVoxView::updatePictureRect()
{
    const QRect r = picture_->geometry();
    // Right and bottom are exclusive: left 5 and width 100 give 105, where QRect::right() gives
    // 104.
    state_.pictureRect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

bool CVoxView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picture_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        updatePictureRect();
    return QWidget::eventFilter(watched, event);
}

void CVoxView::initialUpdate()
{
    updatePictureRect();
    if (commandLineFile_.isEmpty())
        return;
    vox::WaitCursor wait;
    openFile(commandLineFile_);
}

void CVoxView::openFile(const QString& path)
{
    // Stored before the signal, so directly connected slots see the new path.
    lastOpenedFile_ = path;
    emit commandStateChanged();
}

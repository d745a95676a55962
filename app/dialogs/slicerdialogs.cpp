/*
 * Provides the slice pages, the tabbed host that holds one page per axis, and the dialog for
 * playback order and delay. A page acts on nothing itself: its buttons and list emit signals, and
 * its owner answers through setRows() and setPlaying() and reads the scroll position, tilt text
 * and row texts. filling_ keeps a refill of the list from being reported as a choice of the user.
 * The playback dialog is independent of the pages; it shows a copy of the settings, collects the
 * controls in model() and closes with "确定" only if that model can be applied.
 */
#include "app/dialogs/slicerdialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/base/ids.h"
#include "core/base/strings.h"

using namespace vox::app::sliceids;

namespace {

// The three pages use the same ids for their inner widgets, so a lookup by object name has to
// start from the page meant, not from the host.
QString idName(int id) { return QString::number(id); }

// Auto-default is switched off because a push button inside a QDialog has it on, and Enter in the
// tilt field could then press one of these buttons.
QPushButton* button(QWidget* parent, int id, const char* text)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(idName(id));
    b->setAutoDefault(false);
    return b;
}

} // namespace

// axis must be 0, 1 or 2, since it indexes the table of template ids without a check.
CSlicerPropertyPage::CSlicerPropertyPage(int axis, QWidget* parent) : QWidget(parent), axis_(axis)
{
    const int templates[3] = {vox::ids::dlg::SlicerPageX, vox::ids::dlg::SlicerPageY, vox::ids::dlg::SlicerPageZ};
    setObjectName(idName(templates[axis]));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 4);
    box->setSpacing(4);

    // Scroll bar with its ends and its position; "添加" beside it.
    auto* ends = new QHBoxLayout;
    ends->addWidget(new QLabel(QStringLiteral("0"), this));
    // Starts at "0" by hand to match the scroll bar, because valueChanged is emitted only when the
    // value changes.
    position_ = new QLabel(QStringLiteral("0"), this);
    position_->setObjectName(idName(Position));
    position_->setAlignment(Qt::AlignCenter);
    ends->addWidget(position_, 1);
    // This text stands only until the first setRows() writes the real count.
    count_ = new QLabel(QStringLiteral("00000"), this);
    count_->setObjectName(idName(Count));
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ends->addWidget(count_);
    box->addLayout(ends);
    auto* addRow = new QHBoxLayout;
    scroll_ = new QScrollBar(Qt::Horizontal, this);
    scroll_->setObjectName(idName(Scroll));
    // With the range 0 .. 0 there is nothing to scroll until setRows() gives the number of slices.
    scroll_->setRange(0, 0);
    scroll_->setSingleStep(1);
    // The label shows the raw scroll value, counted from 0, the same number that scrollPosition()
    // returns.
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int v) { position_->setText(QString::asprintf("%d", v)); });
    addRow->addWidget(scroll_, 1);
    QPushButton* add = button(this, Add, "添加");
    connect(add, &QPushButton::clicked, this, &CSlicerPropertyPage::addRequested);
    addRow->addWidget(add);
    box->addLayout(addRow);

    list_ = new QTableWidget(0, 3, this);
    list_->setObjectName(idName(List));
    for (int c = 0; c < 3; ++c) {
        list_->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromUtf8(vox::SlicerPageModel::kHeaders[c])));
        list_->setColumnWidth(c, vox::SlicerPageModel::kColumnWidths[c]);
    }
    list_->verticalHeader()->setVisible(false);
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->setMinimumHeight(80);
    // This signal also comes when the selection is cleared, so the row is checked for -1 as well
    // as filling_. It covers selection by keyboard.
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!filling_ && selectedRow() >= 0)
            emit rowChosen(selectedRow());
    });
    // Clicking the row already selected changes no selection, and this connection reports it all
    // the same. A click on another row emits rowChosen twice with the same row, so a receiver must
    // bear repeats.
    connect(list_, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (!filling_)
            emit rowChosen(row);
    });
    // The filter sits on the viewport because that is the widget that receives the mouse events of
    // an item view. The pages of axes 1 and 2 install none.
    if (axis == 0)
        list_->viewport()->installEventFilter(this); // a right double-click also chooses a row here
    box->addWidget(list_, 1);
    auto* deleteRow = new QHBoxLayout;
    deleteRow->addStretch(1);
    QPushButton* del = button(this, Delete, "删除");
    connect(del, &QPushButton::clicked, this, &CSlicerPropertyPage::deleteRequested);
    deleteRow->addWidget(del);
    box->addLayout(deleteRow);

    auto* tiltRow = new QHBoxLayout;
    tiltRow->addWidget(new QLabel(QStringLiteral("旋转角度"), this));
    tilt_ = new QLineEdit(QStringLiteral("0"), this);
    tilt_->setObjectName(idName(Tilt));
    tilt_->setMaximumWidth(50);
    tiltRow->addWidget(tilt_);
    tiltRow->addWidget(new QLabel(QStringLiteral("度(-90～90)"), this));
    tiltRow->addStretch(1);
    QPushButton* rotate = button(this, Rotate, "旋转");
    connect(rotate, &QPushButton::clicked, this, &CSlicerPropertyPage::tiltRequested);
    tiltRow->addWidget(rotate);
    box->addLayout(tiltRow);

    auto* playRow = new QHBoxLayout;
    QPushButton* output = button(this, Output, "输出");
    connect(output, &QPushButton::clicked, this, &CSlicerPropertyPage::outputRequested);
    play_ = button(this, Play, "播放");
    connect(play_, &QPushButton::clicked, this, &CSlicerPropertyPage::playRequested);
    stop_ = button(this, Stop, "停止");
    connect(stop_, &QPushButton::clicked, this, &CSlicerPropertyPage::stopRequested);
    QPushButton* settings = button(this, Settings, "设置");
    connect(settings, &QPushButton::clicked, this, &CSlicerPropertyPage::settingsRequested);
    // The order in this list is the order from left to right on the page.
    for (QPushButton* b : {output, play_, stop_, settings})
        playRow->addWidget(b);
    box->addLayout(playRow);
    // A new page is idle: "播放" can be pressed and "停止" cannot.
    setPlaying(false);
}

// Takes right double-clicks on the list and passes every other event to the base class. They are
// consumed even below the last row, where itemAt finds no item and nothing is chosen.
bool CSlicerPropertyPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            // The position of the event is relative to the viewport, which is what itemAt expects.
            if (QTableWidgetItem* item = list_->itemAt(me->position().toPoint())) {
                list_->selectRow(item->row());
                // Emitted explicitly because selectRow signals nothing when the row is already
                // selected.
                emit rowChosen(item->row());
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// n sets the count and the scroll range and is separate from rows.size(), the number of list
// lines. The old selection is not restored.
void CSlicerPropertyPage::setRows(const std::vector<vox::SliceRow>& rows, int n)
{
    // Set before the first change, since clearing the selection and removing rows can both emit
    // itemSelectionChanged. It must be reset before returning, or later choices would go
    // unreported.
    filling_ = true;
    list_->clearSelection();
    // Going through zero rows deletes the old items; the table then owns the new ones given to
    // setItem.
    list_->setRowCount(0);
    list_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const vox::SliceRow& row = rows[std::size_t(r)];
        const std::string* cells[3] = {&row.number, &row.index, &row.position};
        for (int c = 0; c < 3; ++c)
            list_->setItem(r, c, new QTableWidgetItem(QString::fromStdString(*cells[c])));
    }
    filling_ = false;
    count_->setText(QString::asprintf("%d", n));
    // For n = 120 the range is 0 .. 119 and the page step 12; for n = 0 the range is 0 .. 0 and
    // the step 1. A scroll value beyond the new end is pulled back, which also updates the
    // position label through valueChanged.
    scroll_->setRange(0, std::max(n - 1, 0));
    scroll_->setPageStep(std::max(1, n / 10));
}

void CSlicerPropertyPage::setPlaying(bool playing)
{
    play_->setEnabled(!playing);
    stop_->setEnabled(playing);
}

int CSlicerPropertyPage::scrollPosition() const { return scroll_->value(); }
// The text is returned as typed, neither trimmed nor parsed.
QString CSlicerPropertyPage::tiltText() const { return tilt_->text(); }

// Whole rows are selected, one at a time, so the first selected item is enough to tell the row.
int CSlicerPropertyPage::selectedRow() const
{
    const QList<QTableWidgetItem*> items = list_->selectedItems();
    return items.isEmpty() ? -1 : items.first()->row();
}

// A row or column outside the table has no item and gives an empty string, so the -1 of
// selectedRow() may be passed on directly.
QString CSlicerPropertyPage::rowText(int row, int column) const
{
    const QTableWidgetItem* item = list_->item(row, column);
    return item ? item->text() : QString();
}

CSlicerHostDlg::CSlicerHostDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(idName(vox::ids::dlg::SlicerHost));
    // A plain child widget paints no background of its own; without this, whatever the host covers
    // would show through between its controls.
    setAutoFillBackground(true);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    sheet_ = new QTabWidget(this);
    sheet_->setObjectName(QStringLiteral("slicerSheet"));
    sheet_->setWindowTitle(QString::fromUtf8(vox::resourceString(vox::ids::str::SlicerCaption)));
    const char* titles[3] = {"X方向切片", "Y方向切片", "Z方向切片"};
    // Pages are added in axis order, so tab a and page(a) are the same page.
    for (int a = 0; a < 3; ++a) {
        pages_[a] = new CSlicerPropertyPage(a, sheet_);
        sheet_->addTab(pages_[a], QString::fromUtf8(titles[a]));
    }
    box->addWidget(sheet_);
}

CSlicePlayDlg::CSlicePlayDlg(const vox::SlicePlayback& playback, QWidget* parent)
    : QDialog(parent), model_(playback)
{
    setObjectName(idName(vox::ids::dlg::SlicePlay));
    setWindowTitle(QStringLiteral("切片播放参数"));
    auto* box = new QVBoxLayout(this);
    auto* order = new QGroupBox(QStringLiteral("切片播放顺序"), this);
    auto* orderBox = new QHBoxLayout(order);
    // The two buttons exclude each other without a button group because they share the parent box
    // and no other radio button is in it.
    ascending_ = new QRadioButton(QStringLiteral("升序"), order);
    ascending_->setObjectName(idName(Ascending));
    descending_ = new QRadioButton(QStringLiteral("降序"), order);
    descending_->setObjectName(idName(Descending));
    orderBox->addWidget(ascending_);
    orderBox->addWidget(descending_);
    (model_.descending ? descending_ : ascending_)->setChecked(true);
    box->addWidget(order);

    auto* delayGroup = new QGroupBox(QStringLiteral("延时（毫秒）"), this);
    auto* delayBox = new QHBoxLayout(delayGroup);
    delay_ = new QLineEdit(QString::fromStdString(model_.delayText), delayGroup);
    delay_->setObjectName(idName(Delay));
    delayBox->addWidget(delay_, 1);
    delayBox->addWidget(new QLabel(QStringLiteral("豪秒"), delayGroup));
    box->addWidget(delayGroup);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(idName(vox::ids::DialogOk));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CSlicePlayDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSlicePlayDlg::reject);
    box->addWidget(buttons);
}

// Reading one button is enough: the pair is exclusive and the constructor has checked one of them.
// The delay stays text here, and Apply decides whether it is valid.
vox::SlicePlayModel CSlicePlayDlg::model() const
{
    vox::SlicePlayModel m = model_;
    m.descending = descending_->isChecked();
    m.delayText = delay_->text().toStdString();
    return m;
}

void CSlicePlayDlg::accept()
{
    // The delay must be a whole number before the dialog may close.
    vox::SlicePlayback probe;
    // Only the return value matters; probe is thrown away. The accepted choices remain available
    // through model(), as the dialog writes nothing back to the settings it was given.
    if (!model().Apply(probe)) {
        delay_->setFocus();
        delay_->selectAll();
        return;
    }
    QDialog::accept();
}

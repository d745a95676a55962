#pragma once
// The slicer sheet shown in slice mode over the layer group box (host 141,
// sheet "Property Sheet" with the pages "X方向切片" 108, "Y方向切片" 109 and
// "Z方向切片" 110), and the playback settings dialog "切片播放参数" (155).
// They bind widgets only: what the buttons do is the slice controller's.
#include <QDialog>
#include <QWidget>
#include <vector>

#include "core/base/ids.h"
#include "core/dialogs/slicer.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabWidget;
class QTableWidget;

namespace vox::app {
namespace sliceids = vox::ids::slicer;
} // namespace vox::app

// One page of the sheet, for one axis.
class CSlicerPropertyPage : public QWidget {
    Q_OBJECT
public:
    // axis 0, 1, 2; the page's object name is its template id (108, 109, 110).
    CSlicerPropertyPage(int axis, QWidget* parent = nullptr);
    int axis() const { return axis_; }

    // Refills the list from rows and shows n beside the scroll bar, whose range becomes 0 .. n - 1.
    void setRows(const std::vector<vox::SliceRow>& rows, int n);
    // "停止" enabled and "播放" disabled while this page's playback runs.
    void setPlaying(bool playing);

    int scrollPosition() const;
    QString tiltText() const;
    // The row selected in the list (its "序号" and "切片号" texts), or -1.
    int selectedRow() const;
    QString rowText(int row, int column) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void addRequested();
    void deleteRequested();
    void rowChosen(int row);
    void tiltRequested();
    void outputRequested();
    void playRequested();
    void stopRequested();
    void settingsRequested();

private:
    int axis_;
    QScrollBar* scroll_ = nullptr;
    QLabel* position_ = nullptr;
    QLabel* count_ = nullptr;
    QTableWidget* list_ = nullptr;
    QLineEdit* tilt_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* stop_ = nullptr;
    bool filling_ = false;
};

// The host over the layer group box, holding the sheet with the three pages.
class CSlicerHostDlg : public QWidget {
    Q_OBJECT
public:
    explicit CSlicerHostDlg(QWidget* parent = nullptr);
    CSlicerPropertyPage* page(int axis) const { return pages_[axis]; }
    QTabWidget* sheet() const { return sheet_; }

private:
    QTabWidget* sheet_ = nullptr;
    CSlicerPropertyPage* pages_[3] = {};
};

// "切片播放参数": order and delay; "确定" checks the delay (the model says how).
class CSlicePlayDlg : public QDialog {
    Q_OBJECT
public:
    CSlicePlayDlg(const vox::SlicePlayback& playback, QWidget* parent = nullptr);
    // The dialog's choices, read from the controls.
    vox::SlicePlayModel model() const;
    void accept() override;

private:
    vox::SlicePlayModel model_;
    QRadioButton* ascending_ = nullptr;
    QRadioButton* descending_ = nullptr;
    QLineEdit* delay_ = nullptr;
};

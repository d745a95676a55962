#pragma once
// The "切片" menu: slice mode ("制作切片") with the slicer sheet over the layer
// group box, the slice-rotation mode ("切片旋转"), the pages' buttons
// (add, delete, select, tilt, "输出", "播放", "停止", "设置") and the playback
// on the view's timer 100.
#include "core/formats/registry.h"
#include <QPointer>
#include <cstdint>
#include <functional>

#include "app/controllers/context.h"

class QWidget;
class CSlicerHostDlg;
class CSlicerPropertyPage;

namespace vox::app {

// What the slicer needs from the window besides the controller context.
struct SlicerHooks {
    // Puts the host over the layer group box (nullptr: the group box shows again).
    std::function<void(QWidget* host)> placeHost;
    std::function<void(int id, int intervalMs)> startTimer;
    std::function<void(int id)> killTimer;
    // The main window's toolbar, disabled while a playback runs.
    std::function<void(bool enabled)> enableToolbar;
};

class SliceController {
public:
    SliceController(ControllerContext context, SlicerHooks hooks);
    ~SliceController();

    CommandHandlers Handlers();

    void OnMakeSlices();    // 32781
    void OnSliceRotation(); // 32787

    // Brings the sheet in line with the document and the view after any
    // command: a load that left slice mode closes the sheet (stopping a
    // playback), emptied or reset lists show as such.
    void Sync();
    // One tick of timer 100: the next slice, or the end of the playback.
    void PlaybackStep();

    CSlicerHostDlg* host() const { return host_; }

    static inline const char* const kExportFilter = DialogFilter(Dialog::SliceExport);

private:
    ControllerContext c_;
    SlicerHooks hooks_;
    QPointer<CSlicerHostDlg> host_;
    int playingPage_ = -1; // the page that started the playback
    int shownCounts_[3] = {-1, -1, -1};

    void OpenSlicer();
    void CloseSlicer();
    void RefreshPage(int axis);
    void RefreshPages();

    void OnAdd(CSlicerPropertyPage* page);
    void OnDelete(CSlicerPropertyPage* page);
    void OnSelect(CSlicerPropertyPage* page, int row);
    void OnTilt(CSlicerPropertyPage* page);
    void OnOutput();
    void OnPlay(CSlicerPropertyPage* page);
    void StopPlayback();
    void OnSettings();
};

} // namespace vox::app

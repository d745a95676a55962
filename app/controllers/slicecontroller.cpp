/*
 * Slice mode runs through a host dialog with one page per axis, whose signals edit the document's
 * slice lists by way of a page model built for each call. Handlers then redraw and, where needed,
 * refresh the page's rows and the command states. Playback advances on a timer that the owner
 * supplies through hooks, and playingPage_ holds the axis being played, or -1. Sync puts dialog,
 * timer and rows back in line after the document has changed elsewhere, for example through a
 * load.
 */
#include "app/controllers/slicecontroller.h"

#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <algorithm>

#include "app/dialogs/slicerdialogs.h"
#include "core/base/ids.h"
#include "core/base/ui.h"
#include "core/dialogs/slicer.h"
#include "core/formats/slicefile.h"
#include "core/service/shown.h"
#include "core/store/storedoc.h"

namespace vox::app {

namespace {

constexpr const char* kNoPicture = "当前没有正在绘制的图形窗口！";

} // namespace

SliceController::SliceController(ControllerContext context, SlicerHooks hooks)
    : c_(context), hooks_(std::move(hooks))
{
}

SliceController::~SliceController()
{
    // Deleting null does nothing, so no test is needed for a dialog that was never opened.
    delete host_.data();
}

CommandHandlers SliceController::Handlers()
{
    return {{ids::cmd::MakeSlices, [this] { OnMakeSlices(); }},
            {ids::cmd::SliceRotation, [this] { OnSliceRotation(); }}};
}

void SliceController::OnMakeSlices()
{
    if (!c_.view.dataShown()) {
        Ui::message(kNoPicture);
        return;
    }
    if (c_.view.sliceMode)
        CloseSlicer();
    else
        OpenSlicer();
    c_.surface.redraw();
    c_.surface.notifyCommandState();
}

void SliceController::OnSliceRotation()
{
    if (!c_.view.dataShown()) {
        Ui::message(kNoPicture);
        return;
    }
    // Only the flag and the command state change here; the picture is not redrawn.
    c_.view.sliceRotationMode = !c_.view.sliceRotationMode;
    c_.surface.notifyCommandState();
}

void SliceController::OpenSlicer()
{
    c_.view.sliceMode = true;
    c_.view.slicerOpen = true;
    // The dialog is built on opening and deleted by CloseSlicer, so the connections are made once
    // for each dialog.
    if (!host_) {
        host_ = new CSlicerHostDlg;
        for (int a = 0; a < 3; ++a) {
            CSlicerPropertyPage* page = host_->page(a);
            // The page is both sender and context object, so these connections end when it is
            // destroyed. It is captured by value because the loop variable is gone by the time a
            // signal arrives.
            QObject::connect(page, &CSlicerPropertyPage::addRequested, page, [this, page] { OnAdd(page); });
            QObject::connect(page, &CSlicerPropertyPage::deleteRequested, page, [this, page] { OnDelete(page); });
            QObject::connect(page, &CSlicerPropertyPage::rowChosen, page, [this, page](int row) { OnSelect(page, row); });
            QObject::connect(page, &CSlicerPropertyPage::tiltRequested, page, [this, page] { OnTilt(page); });
            QObject::connect(page, &CSlicerPropertyPage::outputRequested, page, [this] { OnOutput(); });
            QObject::connect(page, &CSlicerPropertyPage::playRequested, page, [this, page] { OnPlay(page); });
            QObject::connect(page, &CSlicerPropertyPage::stopRequested, page, [this] { StopPlayback(); });
            QObject::connect(page, &CSlicerPropertyPage::settingsRequested, page, [this] { OnSettings(); });
        }
    }
    RefreshPages();
    if (hooks_.placeHost)
        hooks_.placeHost(host_);
}

void SliceController::CloseSlicer()
{
    // A load may have ended the document's playback already; the timer and
    // the toolbar are still this controller's to put back.
    if (c_.doc.slices.playback.playing || playingPage_ >= 0)
        StopPlayback();
    // The owner lets go of the dialog before it is deleted. Playback is stopped earlier still,
    // because StopPlayback resets the playing page inside this dialog.
    if (hooks_.placeHost)
        hooks_.placeHost(nullptr);
    delete host_.data();
    c_.doc.slices.ClearSelection();
    c_.view.sliceMode = false;
    c_.view.slicerOpen = false;
}

void SliceController::Sync()
{
    // A load leaves slice mode (and empties the lists) on its own.
    if (host_ && !c_.view.sliceMode) {
        c_.view.sliceMode = true; // close it as the command does
        CloseSlicer();
        c_.surface.redraw();
    }
    // Catches a playback that the document ended by itself. StopPlayback sets playingPage_ to -1,
    // so the next Sync does not repeat the work.
    if ((!c_.view.dataShown() || !c_.doc.slices.playback.playing) && playingPage_ >= 0)
        StopPlayback();
    if (host_)
        for (int a = 0; a < 3; ++a)
            if (shownCounts_[a] != c_.doc.slices.count(a))
                RefreshPage(a);
}

void SliceController::RefreshPage(int axis)
{
    if (!host_)
        return;
    const SlicerPageModel model(c_.doc, axis);
    host_->page(axis)->setRows(model.Rows(), model.nodeCount());
    shownCounts_[axis] = c_.doc.slices.count(axis);
}

void SliceController::RefreshPages()
{
    // host_ must exist here; OpenSlicer creates it before calling.
    for (int a = 0; a < 3; ++a) {
        RefreshPage(a);
        host_->page(a)->setPlaying(c_.doc.slices.playback.playing && playingPage_ == a);
    }
}

void SliceController::OnAdd(CSlicerPropertyPage* page)
{
    SlicerPageModel model(c_.doc, page->axis());
    if (!model.Add(page->scrollPosition()))
        return;
    if (c_.doc.store.Active() && c_.doc.store.level > 0) {
        // A store shown at a coarse level: the slice's plane from level 0.
        VolumeSlice& added = c_.doc.slices.lists[std::size_t(page->axis())].back();
        bool read = false;
        {
            WaitCursor wait;
            // The slice stays in the list even if this read fails; only the status text is left
            // out.
            ShowResult(ReadStoreSlice(c_.doc, added, read));
        }
        c_.doc.slices.Touch();
        if (read && c_.statusMessage)
            c_.statusMessage(QStringLiteral("切片取自第0层（全分辨率，%1×%2）").arg(added.fineCols).arg(added.fineRows));
    }
    RefreshPage(page->axis());
    c_.surface.redraw();
    c_.surface.notifyCommandState();
}

void SliceController::OnDelete(CSlicerPropertyPage* page)
{
    const int row = page->selectedRow();
    if (row < 0)
        return;
    SlicerPageModel model(c_.doc, page->axis());
    // The slice is identified by the texts in the row's first two columns, not by its row number.
    if (!model.Delete(page->rowText(row, 0).toStdString(), page->rowText(row, 1).toStdString()))
        return;
    RefreshPage(page->axis());
    c_.surface.redraw();
    c_.surface.notifyCommandState();
}

void SliceController::OnSelect(CSlicerPropertyPage* page, int row)
{
    SlicerPageModel model(c_.doc, page->axis());
    if (!model.Select(page->rowText(row, 0).toStdString()))
        return;
    c_.surface.redraw();
    c_.surface.notifyCommandState();
}

void SliceController::OnTilt(CSlicerPropertyPage* page)
{
    SlicerPageModel model(c_.doc, page->axis());
    // A tilt leaves the number of slices alone, so a redraw is enough and the page's rows are not
    // rebuilt.
    if (model.Tilt(page->tiltText().toStdString()))
        c_.surface.redraw();
}

void SliceController::OnOutput()
{
    const VolumeSlice* slice = c_.doc.slices.Selected();
    if (!slice)
        return;
    SaveChoice choice = c_.dialogs.chooseSaveFile(kExportFilter);
    if (choice.path.isEmpty())
        return;
    // A name typed without an extension gets the chosen filter's.
    if (QFileInfo(choice.path).suffix().isEmpty()) {
        static const char* const kExtensions[] = {".grd", ".dat", ".txt"};
        choice.path += QString::fromLatin1(choice.filterIndex >= 0 && choice.filterIndex < 3 ? kExtensions[choice.filterIndex] : ".grd");
    }
    const std::string path = QFile::encodeName(choice.path).toStdString();
    WaitCursor wait;
    // The writer follows the chosen filter and not the name: "cut.txt" typed under filter 0 is
    // written as a grid.
    const int written = choice.filterIndex == 0 ? WriteSliceGrid(path, *slice, c_.doc.grid)
                                                : WriteSliceTable(path, *slice, c_.doc.grid);
    if (written > 0 && c_.statusMessage)
        c_.statusMessage(QStringLiteral("切片已写入：") + choice.path);
}

void SliceController::OnPlay(CSlicerPropertyPage* page)
{
    // Must come before playingPage_ changes, since StopPlayback uses the old value to reset the
    // page that was playing.
    if (c_.doc.slices.playback.playing)
        StopPlayback(); // one playback at a time
    page->setPlaying(true);
    playingPage_ = page->axis();
    c_.doc.slices.StartPlayback(page->axis());
    c_.surface.redraw();
    if (hooks_.startTimer)
        hooks_.startTimer(ids::timer::SlicePlayback, std::max(1, c_.doc.slices.playback.delay));
    // The toolbar stays disabled until StopPlayback enables it again, so every way of ending a
    // playback has to go through there.
    if (hooks_.enableToolbar)
        hooks_.enableToolbar(false);
}

void SliceController::PlaybackStep()
{
    // A timer tick that arrives after the playback has ended is ignored.
    if (!c_.doc.slices.playback.playing)
        return;
    if (!c_.doc.slices.AdvancePlayback()) {
        StopPlayback();
        return;
    }
    c_.surface.redraw();
}

// Also works when the document's playback is already over: the timer, page and toolbar are put
// back regardless.
void SliceController::StopPlayback()
{
    c_.doc.slices.StopPlayback();
    if (hooks_.killTimer)
        hooks_.killTimer(ids::timer::SlicePlayback);
    c_.surface.redraw();
    if (host_ && playingPage_ >= 0)
        host_->page(playingPage_)->setPlaying(false);
    // Reset only after it has served as the page index above.
    playingPage_ = -1;
    if (hooks_.enableToolbar)
        hooks_.enableToolbar(true);
}

void SliceController::OnSettings()
{
    CSlicePlayDlg dialog(c_.doc.slices.playback, c_.dialogs.parent());
    if (c_.dialogs.run(dialog) != QDialog::Accepted)
        return;
    // Cancelling leaves the settings as they were. A new delay reaches the timer at the next
    // OnPlay, where the interval is set.
    dialog.model().Apply(c_.doc.slices.playback);
}

} // namespace vox::app

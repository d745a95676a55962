// The "图形切割" group of the view: the cutting bounds typed or moved on the
// scroll bar, the preview and the cut itself.
#include "app/view/voxview.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>

#include "app/view/controlgroups.h"
#include "app/view/picturewidget.h"
#include "core/base/ids.h"
#include "core/base/ui.h"
#include "core/dialogs/fieldcheck.h"
#include "core/model/voxdoc.h"
#include "core/service/shownsteps.h"
#include "core/volume/cutting.h"
#include "app/settings.h"
#include "core/store/storedoc.h"

using namespace vox::ids;

void CVoxView::EnableCutControls(bool on)
{
    state_.controlsEnabled = on;
    for (QWidget* w : cutGroup_->fields())
        w->setEnabled(on);
    // The flag is stored before the signal goes out, so a slot that re-evaluates the buttons and
    // the scroll bar reads the new value.
    emit commandStateChanged();
}

void CVoxView::ShowBoundOnScroller()
{
    const vox::BoundScroller s = vox::BoundOnScroller(doc_, state_);
    cutGroup_->lowLabel()->setText(QString::asprintf("%.3f", s.min));
    cutGroup_->highLabel()->setText(QString::asprintf("%.3f", s.max));
    QScrollBar* bar = cutGroup_->scrollBar();
    // Setting the range or the value can emit valueChanged; the flag marks such changes as the
    // program's own. The range goes first because setValue clamps to it: with an old range of
    // 0..9, position 50 would end up at 9.
    showingScroller_ = true;
    bar->setRange(0, std::max(s.count - 1, 0));
    bar->setSingleStep(1);
    // A page is a tenth of the nodes but at least one: 128 nodes give 12, 7 nodes give 1.
    bar->setPageStep(std::max(1, s.count / 10));
    bar->setValue(s.position);
    showingScroller_ = false;
}

bool CVoxView::readCutControls()
{
    double* bounds[6] = {&state_.cutX1, &state_.cutX2, &state_.cutY1, &state_.cutY2, &state_.cutZ1, &state_.cutZ2};
    // The numbers are collected here first, so a bad field leaves all six stored bounds as they
    // were, even when it is the last one.
    double read[6];
    for (int e = 0; e < 6; ++e) {
        std::string message;
        const auto v = vox::CheckField(cutGroup_->edit(e)->text().trimmed().toStdString(), vox::FieldRule::AnyReal(),
                                       &message);
        if (!v) {
            vox::Ui::message(message);
            cutGroup_->edit(e)->setFocus();
            cutGroup_->edit(e)->selectAll();
            return false;
        }
        read[e] = *v;
    }
    for (int e = 0; e < 6; ++e)
        *bounds[e] = read[e];
    return true;
}

void CVoxView::OnBoundChosen(int bound)
{
    // The result is ignored: the choice of bound goes ahead even when a field holds no number, and
    // the scroll bar then shows the bound stored before.
    readCutControls();
    state_.selectedBound = bound;
    ShowBoundOnScroller();
}

void CVoxView::OnCutScroll(int position)
{
    const int mode = doc_.display.displayMode;
    // The fields are read last, so their message can appear only when data is shown in display
    // mode 0 to 2. A refused move puts the bar back on the stored bound; an accepted one has
    // already stored the other five bounds as typed.
    if (!state_.dataShown() || mode < 0 || mode > 2 || !readCutControls()) {
        ShowBoundOnScroller();
        return;
    }
    vox::SetBoundFromScroller(doc_, state_, position);
    showBounds();
    if (state_.cuttingPreview) {
        // repaint draws at once, where update would queue the drawing, so the previewed cut keeps
        // up with the bar.
        picture_->repaint();
        emit redrawRequested();
    }
}

void CVoxView::OnCutPreview()
{
    // The check guards both directions: with an unreadable field the preview is neither started
    // nor ended.
    if (!state_.dataShown() || !readCutControls())
        return;
    state_.cuttingPreview = !state_.cuttingPreview;
    showBounds();
    redraw();
}

void CVoxView::OnCut()
{
    if (!readCutControls())
        return;
    if (doc_.store.Active() && doc_.store.level > 0) {
        // A store shown at a coarse level: the box's region at the finest level that fits.
        bool shown = false;
        {
            vox::WaitCursor wait;
            vox::ShowResult(vox::ShowStoreRegion(doc_, state_, vox::app::WindowDisplayBudget(),
                                                 vox::app::kWindowBytesPerNode, &vox::Ui::progress(), shown));
        }
        showBounds();
        // When no region was shown but data still is, the layer list stays as it stands.
        if (shown) {
            BuildLayerList();
            ShowBoundOnScroller(); // the scroll bar's ends: the region's range
            emit statusMessage(QStringLiteral("多尺度数据：") + QString::fromStdString(vox::ShownStoreNote(doc_)));
        } else if (!state_.dataShown()) {
            clearLayers();
        }
        redraw();
        emit commandStateChanged();
        return;
    }
    // Results other than 1 and -1 leave the layer list alone; bounds, picture and command state
    // are refreshed in every case.
    const int result = vox::CutCommandShown(doc_, state_);
    showBounds(); // the bounds as clamped to the grid
    if (result == 1)
        BuildLayerList();
    else if (result == -1)
        clearLayers(); // the volume is gone
    redraw();
    emit commandStateChanged();
}

// ---------------------------------------------------------------- layers

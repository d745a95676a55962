/*
 * Shows the layers in two halves that share ref_ and the same row and column arithmetic. The check
 * boxes are child widgets, rebuilt by setLayers, while the swatches are painted straight from the
 * document and view. Their counts are independent, so whoever changes the document calls refresh
 * for the swatches and setLayers when the boxes must match again. The minimum size follows the
 * larger count, which is what the surrounding scroll area reacts to.
 */
#include "app/view/layerpanel.h"

#include <QPainter>
#include <algorithm>

#include "core/volume/loading.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/base/ids.h"

namespace vox::app {

int LayerCheckBox::layerState() const
{
    switch (checkState()) {
    case Qt::Checked: return LayerShown;
    case Qt::PartiallyChecked: return LayerTransparent;
    default: return LayerHidden;
    }
}

void LayerCheckBox::setLayerState(int state)
{
    // A value other than the shown and transparent states leaves the box unchecked, that is
    // hidden.
    setCheckState(state == LayerShown ? Qt::Checked : state == LayerTransparent ? Qt::PartiallyChecked : Qt::Unchecked);
}

// Overridden because Qt's own tristate order goes through partially checked before checked.
void LayerCheckBox::nextCheckState()
{
    // Hidden → shown → transparent → hidden.
    switch (checkState()) {
    case Qt::Unchecked: setCheckState(Qt::Checked); break;
    case Qt::Checked: setCheckState(Qt::PartiallyChecked); break;
    default: setCheckState(Qt::Unchecked); break;
    }
}

LayerPanel::LayerPanel(const vox::CVoxDoc& doc, const vox::ViewState& view, QWidget* parent)
    : QWidget(parent), doc_(doc), view_(view)
{
    setObjectName(QStringLiteral("layerPanel"));
    updateMinimumSize();
}

QRect LayerPanel::checkBoxRect(QPoint ref, int g)
{
    // With ref (20, 20), layer 30 falls in column 2, row 2: x = 20 + 160 - 16 = 164, y = 20 + 50 =
    // 70. The 16 is one cell plus a pixel of gap left of the swatch.
    const int c = g / kRowsPerColumn, r = g % kRowsPerColumn;
    return {ref.x() + kColumnPitch * c - 16, ref.y() + r * kRowPitch, kCellSize, kCellSize};
}

QRect LayerPanel::swatchRect(QPoint ref, int g)
{
    const int c = g / kRowsPerColumn, r = g % kRowsPerColumn;
    return {ref.x() + kColumnPitch * c, ref.y() + r * kRowPitch, kCellSize, kCellSize};
}

void LayerPanel::setReferenceCell(QPoint topLeft)
{
    if (topLeft == ref_)
        return;
    ref_ = topLeft;
    for (int g = 0; g < count(); ++g)
        boxes_[std::size_t(g)]->setGeometry(checkBoxRect(ref_, g));
    updateMinimumSize();
    update();
}

void LayerPanel::setLayers(const std::vector<int>& states)
{
    for (LayerCheckBox* b : boxes_)
        delete b;
    // The pointers are dangling once the boxes are deleted, so the vector is emptied before
    // anything reads count().
    boxes_.clear();
    const int n = std::min(int(states.size()), ViewState::kMaxLayers);
    boxes_.reserve(std::size_t(n));
    for (int g = 0; g < n; ++g) {
        auto* b = new LayerCheckBox(this);
        b->setObjectName(QString::number(ids::form::LayerCheckBase + g));
        b->setTristate(true);
        b->setLayerState(states[std::size_t(g)]);
        b->setGeometry(checkBoxRect(ref_, g));
        // A child added to a parent that is already visible stays hidden until it is shown.
        b->show();
        boxes_.push_back(b);
    }
    updateMinimumSize();
    update();
}

void LayerPanel::setAll(int state)
{
    for (LayerCheckBox* b : boxes_)
        b->setLayerState(state);
}

int LayerPanel::swatchCount() const
{
    return view_.dataShown() ? LayerCount(doc_, view_) : 0;
}

int LayerPanel::layerClass(int g) const
{
    // The same layer number indexes class groups or meshes, depending on what the view shows.
    const bool groups = view_.rawPointsShown() || doc_.display.displayMode != 0;
    const int c = groups ? doc_.classes.groups[std::size_t(g)].classIndex : doc_.meshes[std::size_t(g)].classIndex;
    // With 5 used colours an index of 7 becomes 4; with none used the result is 0.
    return std::clamp(c, 0, std::max(doc_.colorScale.UsedCount() - 1, 0));
}

void LayerPanel::updateMinimumSize()
{
    // Room for every column and its value label; the scroll area around the
    // panel shows scroll bars when that is more than it has.
    const int n = std::max({count(), swatchCount(), 1});
    // Rounds up: 15 layers give (15 + 13) / 14 = 2 columns of up to 14 rows.
    const int columns = (n + kRowsPerColumn - 1) / kRowsPerColumn;
    const int rows = std::min(n, int(kRowsPerColumn));
    setMinimumSize(std::max(ref_.x(), 0) + kColumnPitch * columns, std::max(ref_.y(), 0) + kRowPitch * rows);
}

void LayerPanel::refresh()
{
    updateMinimumSize();
    update();
}

void LayerPanel::paintEvent(QPaintEvent*)
{
    const int n = swatchCount();
    if (n == 0)
        return;
    QPainter p(this);
    p.setPen(Qt::black);
    const QFontMetrics fm(font());
    const QColor labelBackground(214, 211, 206);
    for (int g = 0; g < n; ++g) {
        const int c = layerClass(g);
        const auto& rgb = doc_.colorScale.colors[std::size_t(c)];
        const QRect swatch = swatchRect(ref_, g);
        p.setBrush(QColor(rgb[0], rgb[1], rgb[2]));
        p.drawRect(swatch.adjusted(0, 0, -1, -1)); // outline on the cell's own pixels
        if (!doc_.display.showLegendValues)
            continue;
        const QString text = QString::asprintf("%4.2f", double(doc_.colorScale.values[std::size_t(c)]));
        const QRect label(swatch.left() + swatch.width() + kLabelGap, swatch.top() + kLabelGap,
                          fm.horizontalAdvance(text), fm.height());
        p.fillRect(label, labelBackground);
        p.drawText(label, Qt::AlignLeft | Qt::AlignTop, text);
    }
}

} // namespace vox::app

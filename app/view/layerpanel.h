#pragma once
// The layer list of the "图层设置" group: one three-state check box per layer
// (hidden, shown, shown transparent) with the colour swatch of its class and,
// if wanted, the class value beside it. Layers run down columns of 14 rows.
#include <QCheckBox>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <vector>

namespace vox {
class CVoxDoc;
struct ViewState;
} // namespace vox

namespace vox::app {

// A three-state box that cycles unchecked, checked, partially checked.
class LayerCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

    // 0 hidden (unchecked), 1 shown (checked), 2 transparent (partially checked).
    int layerState() const;
    void setLayerState(int state);

protected:
    void nextCheckState() override;
};

class LayerPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCellSize = 15;
    static constexpr int kRowPitch = kCellSize + 10;
    static constexpr int kColumnPitch = 80;
    static constexpr int kRowsPerColumn = 14;
    static constexpr int kLabelGap = 2;

    // Reads the layer count, colours and legend switch from doc and view
    // (both outlive the panel).
    LayerPanel(const vox::CVoxDoc& doc, const vox::ViewState& view, QWidget* parent = nullptr);

    // Top-left corner of the 15 × 15 reference cell in panel coordinates.
    void setReferenceCell(QPoint topLeft);
    QPoint referenceCell() const { return ref_; }

    // Replaces the boxes by one per entry of states, each set to its state.
    void setLayers(const std::vector<int>& states);
    void clear() { setLayers({}); }
    int count() const { return int(boxes_.size()); }
    LayerCheckBox* box(int layer) const { return boxes_.at(std::size_t(layer)); }
    // Sets every box to state.
    void setAll(int state);
    // The swatches follow the document: repaint them after it changed.
    void refresh();

    // Geometry of layer g relative to the reference cell ref.
    static QRect checkBoxRect(QPoint ref, int g);
    static QRect swatchRect(QPoint ref, int g);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const vox::CVoxDoc& doc_;
    const vox::ViewState& view_;
    QPoint ref_{20, 20};
    std::vector<LayerCheckBox*> boxes_;

    int swatchCount() const;
    int layerClass(int g) const;
    void updateMinimumSize();
};

} // namespace vox::app

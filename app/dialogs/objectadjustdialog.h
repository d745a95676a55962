#pragma once
// "调整图元" (dialog 163): the scene objects listed, and buttons that move,
// turn, scale, recolour, texture and delete the selected one. Modeless and
// without a caption, laid over the view's control column. The logic is
// ObjectAdjustModel's; the window only binds widgets to it. Whatever needs
// more than the document (files, the colour manager, a redraw) goes through
// the hooks.
#include "core/formats/registry.h"
#include <QWidget>
#include <array>
#include <functional>

#include "app/dialogs/colorswatch.h"
#include "core/dialogs/objectadjust.h"

class QCheckBox;
class QLineEdit;
class QSlider;
class QTableWidget;

namespace vox::app {

struct ObjectDialogHooks {
    std::function<void()> redraw;
    // Asks for a file to open with a "desc|pattern|…||" filter; "" on cancel.
    std::function<std::string(const char* filter)> chooseFile;
    // Runs the colour manager on a scale; true when it was confirmed.
    std::function<bool(ColorScale& scale)> editColors;
    ColorChooser chooseColor;
};

class ColorBar : public QWidget {
    Q_OBJECT
public:
    explicit ColorBar(QWidget* parent);
    // Where the scale shown is found at each paint (nullptr: none). Looked
    // up then, not kept: the list's objects move when one is added.
    void setSource(std::function<const ColorScale*()> source) { source_ = std::move(source); update(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::function<const ColorScale*()> source_;
};

} // namespace vox::app

class CObjectAdjustDlg : public QWidget {
    Q_OBJECT
public:
    static inline const char* const kBitmapFilter = vox::DialogFilter(vox::Dialog::TextureInput);

    CObjectAdjustDlg(vox::CVoxDoc& doc, vox::app::ObjectDialogHooks hooks, QWidget* parent = nullptr);

    vox::ObjectAdjustModel& model() { return model_; }
    // Refills the list (after an object was added or deleted); the selection is kept when it still exists.
    void RefreshList();
    // Clicks a row as the user would.
    void SelectRow(int row);

    void OnMove(int axis, int sign);
    void OnStepChanged();
    void OnStep(bool up);
    void OnCenter();
    void OnMoveTo();
    void OnSetScale();
    void OnRotate();
    void OnRotateStep(int axis, bool up);
    void OnTransparentClicked();
    void OnUpdate();
    void OnLoadTexture();
    void OnAdjustColors();
    void OnOverlay();
    void OnDelete();
    void OnChooseLabelColor();
    void OnChooseSymbolColor();
    void OnApplyWell();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    vox::CVoxDoc& doc_;
    vox::ObjectAdjustModel model_;
    vox::app::ObjectDialogHooks hooks_;
    QTableWidget* list_ = nullptr;
    QLineEdit* step_ = nullptr;
    std::array<QLineEdit*, 3> position_{}, scale_{}, rotate_{};
    QCheckBox* transparent_ = nullptr;
    QCheckBox* texture_ = nullptr;
    QSlider* slider_ = nullptr;
    vox::app::ColorBar* colorBar_ = nullptr;
    QLineEdit* wellName_ = nullptr;
    QLineEdit* labelSize_ = nullptr;
    QLineEdit* symbolSize_ = nullptr;
    vox::app::ColorSwatch* labelSwatch_ = nullptr;
    vox::app::ColorSwatch* symbolSwatch_ = nullptr;
    QCheckBox* labelOn_ = nullptr;
    QCheckBox* symbolOn_ = nullptr;

    void showFields();
    void showPosition();
    void readFields();
    void changed(bool didChange);
};

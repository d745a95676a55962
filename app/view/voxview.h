#pragma once
// The program's only view: the OpenGL picture on the left and a column of
// controls on the right (cutting box, move and rotate buttons, layer list),
// with the view's own state (camera, flags, layers). Mouse drags, arrow keys
// and the buttons turn, move and zoom the picture; files are opened here.
#include <QImage>
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "app/commands.h"
#include "app/controllers/context.h"
#include "core/model/viewstate.h"
#include "render/scene.h"

class QGroupBox;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QSplitter;

namespace vox {
class CVoxDoc;
struct NavAction;
} // namespace vox

namespace vox::app {
class CutGroup;
class LayerPanel;
class RotateGroup;
class PictureWidget;
} // namespace vox::app

class CVoxView : public QWidget, public vox::app::ViewSurface {
    Q_OBJECT
public:
    // The form's size in dialog units, the picture frame's size and margin.
    static constexpr int kFormWidthDlu = 680;
    static constexpr int kFormHeightDlu = 423;
    static constexpr int kPictureWidthDlu = 505;
    static constexpr int kPictureHeightDlu = 413;
    static constexpr int kMarginDlu = 5;
    // The layer list's reference cell lies at this point of the "图层设置" group.
    static constexpr int kLayerCellOffset = 20;

    // doc: the application's document, which outlives the view.
    explicit CVoxView(vox::CVoxDoc& doc, QWidget* parent = nullptr);
    ~CVoxView() override;

    vox::CVoxDoc& document() const { return doc_; }
    vox::ViewState& state() { return state_; }
    const vox::ViewState& state() const { return state_; }
    vox::app::PictureWidget* picture() const { return picture_; }
    vox::SceneRenderer& renderer() { return renderer_; }
    QWidget* controlColumn() const { return column_; }
    // The width the user gave the control column, kept between runs.
    QByteArray saveColumnState() const;
    bool restoreColumnState(const QByteArray& state);
    vox::app::LayerPanel* layerPanel() const { return layerPanel_; }
    QGroupBox* layerGroup() const { return layerGroup_; }

    // The document's flags that the command rules read; taken from the
    // document unless a provider is set.
    void setDocFlagsProvider(std::function<vox::app::DocFlags()> provider);
    vox::app::DocFlags docFlags() const;

    // Runs when the window first shows the view and again on Ctrl+N: takes the
    // picture's rectangle and the layer list's reference cell, and lists the
    // layers of whatever is shown.
    void initialUpdate();

    // ---- the window's side of a change of data
    void redraw() override;
    void showLayers() override;
    void clearLayers() override;
    void showBounds() override;
    void notifyCommandState() override { emit commandStateChanged(); }
    void showRestoredScene() override;
    void showPicture(const QImage& picture) override;
    QImage grabView() override;
    QImage renderFrame(int width, int height) override;
    // The picture opened with File Open (null when there is none).
    const QImage& openedPicture() const { return openedPicture_; }

    // ---- cutting box panel
    // Enables or disables the cutting controls and sets controlsEnabled.
    // The buttons and the scroll bar follow their command rules, the edits
    // and radio buttons follow controlsEnabled.
    void EnableCutControls(bool on);
    // The scroll bar and its range labels for the selected bound.
    void ShowBoundOnScroller();
    // Reads the six bound edits into the view; false (after the message, the
    // edit focused) when one holds no number.
    bool readCutControls();
    void OnCutPreview(); // "显示切割模型" / "结束切割显示"
    void OnCut();        // "切割"
    // A scroll bar action moved the selected bound's node to position.
    void OnCutScroll(int position);
    // A radio button chose the bound the scroll bar moves.
    void OnBoundChosen(int bound);

    // ---- layers
    // One check box per layer, each and its layer state set to the
    // document's layersStartChecked.
    void BuildLayerList();
    void OnLayerUpdate();     // "更新显示"
    void OnLayerSelectAll();  // "全部选择"
    void OnLayerSelectNone(); // "取消全部"

    // ---- camera buttons
    void OnMoveButton(int id);
    void OnRotateButton(int id);
    void OnApplyAngles(); // "应用"
    void OnResetCamera(); // "还原"

    // The commands this view carries out, by id; the frame registers them.
    std::vector<std::pair<int, std::function<void()>>> commandHandlers();
    // Form controls that are commands: the frame enables them by their rules
    // and routes their clicks (controlCommand) like menu commands.
    const std::map<int, QWidget*>& commandControls() const { return commandControls_; }

    // Window timers by their ids (50 auto-rotation, 100 slice playback).
    void startViewTimer(int id, int intervalMs);
    void killViewTimer(int id);
    bool isViewTimerRunning(int id) const { return timers_.count(id) != 0; }
    // The slicer sheet's host, placed over the layer group box's client area
    // (nullptr: the group box shows its layers again).
    void placeSlicerHost(QWidget* host);
    // Slice playback step, run by timer 100.
    void setSlicePlaybackStep(std::function<void()> step) { slicePlaybackStep_ = std::move(step); }

    // Dialog units of the form's font to pixels.
    int dluX(int units) const;
    int dluY(int units) const;

signals:
    // The state the command rules read has changed outside a command.
    void commandStateChanged();
    // A file was dropped on the window.
    void fileDropped(const QString& path);
    // A form control that is a command was clicked.
    void controlCommand(int id);
    // The picture was invalidated.
    void redrawRequested();
    // A text for the status bar.
    void statusMessage(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    vox::CVoxDoc& doc_;
    vox::ViewState state_;
    vox::SceneRenderer renderer_;
    vox::app::PictureWidget* picture_ = nullptr;
    QWidget* column_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QGroupBox* layerGroup_ = nullptr;
    QWidget* layerArea_ = nullptr;  // room the layout keeps for the list
    QScrollArea* layerScroll_ = nullptr;
    vox::app::LayerPanel* layerPanel_ = nullptr;
    vox::app::CutGroup* cutGroup_ = nullptr;
    bool showingScroller_ = false; // the scroll bar is being set, not moved
    vox::app::RotateGroup* rotateGroup_ = nullptr;
    std::map<int, QWidget*> commandControls_;
    std::map<int, int> timers_;     // view timer id → Qt timer id
    QObject* keyPreview_ = nullptr;
    std::function<vox::app::DocFlags()> docFlagsProvider_;
    std::function<void()> slicePlaybackStep_;
    QPointer<QWidget> slicerHost_;
    QImage openedPicture_;

    void buildForm();
    QWidget* buildLayerGroup();
    QWidget* commandButton(int id, const char* text, QWidget* parent);

    void updatePictureRect();
    void updateLayerReference();
    void paintPicture(int width, int height);
    void preparePicture();
    void apply(const vox::NavAction& action);
    void showAngles();
    bool handleMouse(QEvent* event);
    bool handleKey(QObject* watched, QEvent* event);

};

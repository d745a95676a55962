#pragma once
// The program's only view: the OpenGL picture on the left and a column of
// controls on the right (cutting box, move and rotate buttons, layer list),
// with the view's own state (camera, flags, layers). Mouse drags, arrow keys
// and the buttons turn, move and zoom the picture; files are opened here.
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "app/commands.h"
#include "core/model/viewstate.h"
#include "core/formats/pointfile.h"
#include "render/scene.h"

class CColorManageDlg;
class CDataOrganizeDlg;
class CGraphControlDlg;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QScrollArea;

namespace vox {
class CVoxDoc;
struct NavAction;
} // namespace vox

namespace vox::app {
class LayerPanel;
class PictureWidget;
} // namespace vox::app

class CVoxView : public QWidget {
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

    // Filters of the open-file dialogs.
    static constexpr const char* kGridFilter = "三维数据体网格文件(*.grd)|*.grd|ALL Files(*.*)|*.*||";
    static constexpr const char* kOpenFilter =
        "Voxmira图形文件(*.G3D)|*.G3D|三维数据文件(*.dat)|*.dat|三维数据文件(*.txt)|*.txt|"
        "三维网格化文件(*.grd)|*.grd|JPG图形文件(*jpg)|*.jpg|BMP位图文件(*.bmp)|*.bmp|ALL Files(*.*)|*.*||";

    // doc: the application's document, which outlives the view.
    explicit CVoxView(vox::CVoxDoc& doc, QWidget* parent = nullptr);
    ~CVoxView() override;

    vox::CVoxDoc& document() const { return doc_; }
    vox::ViewState& state() { return state_; }
    const vox::ViewState& state() const { return state_; }
    vox::app::PictureWidget* picture() const { return picture_; }
    QWidget* controlColumn() const { return column_; }
    vox::app::LayerPanel* layerPanel() const { return layerPanel_; }
    QGroupBox* layerGroup() const { return layerGroup_; }

    // The document's flags that the command rules read; taken from the
    // document unless a provider is set.
    void setDocFlagsProvider(std::function<vox::app::DocFlags()> provider);
    vox::app::DocFlags docFlags() const;

    // The file named on the command line; opened by every initial update.
    void setCommandLineFile(const QString& path) { commandLineFile_ = path; }
    const QString& commandLineFile() const { return commandLineFile_; }

    // Runs when the window first shows the view and again on Ctrl+N: takes the
    // picture's rectangle and the layer list's reference cell, and opens the
    // command-line file, if any.
    void initialUpdate();

    // ---- files
    // Opens a file by its extension (File Open, command line, dropped files).
    // Returns 1, or 0 when a scene file could not be read.
    int OpenFile(const QString& path);
    // Loads a grid file; a wrong magic is shown before "文件格式不对！". Once
    // the file is read the graphics-control dialog decides: on OK the volume
    // is shown in the chosen mode, on Cancel it is dropped again.
    void LoadGridFile(const QString& path);
    // "读入网格化数据(&G)": asks for a grid file, then loads it.
    void OnReadGridData();
    // "打开(&O)...": asks for any file, then opens it by its extension.
    void OnFileOpen();
    // "读入原始数据(&R)": asks for a point file, pre-scans it and shows the
    // gridding dialog, which writes a grid file or shows the points.
    void OnReadRawData();
    // Asks for a file to open: (filter, proposed name) → path, "" on cancel.
    // The default shows the open-file dialog.
    using FileChooser = std::function<QString(const char* filter, const QString& proposed)>;
    void setFileChooser(FileChooser chooser);

    // ---- dialogs
    // Shows a dialog ready to run and returns how it ended (QDialog::Accepted
    // or Rejected). The defaults run them modally; tests and batch code put
    // in their own to decide without a window waiting for the user.
    using GraphControlRunner = std::function<int(CGraphControlDlg&)>;
    using ColorManageRunner = std::function<int(CColorManageDlg&)>;
    // The gridding dialog comes to its runner with the points read and its
    // controls filled.
    using DataOrganizeRunner = std::function<int(CDataOrganizeDlg&)>;
    void setGraphControlRunner(GraphControlRunner runner);
    void setColorManageRunner(ColorManageRunner runner);
    void setDataOrganizeRunner(DataOrganizeRunner runner);

    // ---- colour scale
    // "调整色标": edits a copy of the volume's colour scale; on OK the volume
    // is classified and listed again with the edited scale.
    void OnAdjustColorScale();

    // ---- cutting box panel
    // Enables or disables the cutting controls and sets controlsEnabled.
    // The buttons and the scroll bar follow only once their command exists.
    void EnableCutControls(bool on);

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

    // Invalidates the picture (and the swatches beside it).
    void redraw();

    // The commands this view carries out, by id; the frame registers them.
    std::vector<std::pair<int, std::function<void()>>> commandHandlers();
    // Form controls that are commands: the frame enables them by their rules
    // and routes their clicks (controlCommand) like menu commands.
    const std::map<int, QWidget*>& commandControls() const { return commandControls_; }

    // Window timers by their ids (50 auto-rotation, 100 slice playback).
    void startViewTimer(int id, int intervalMs);
    void killViewTimer(int id);
    bool isViewTimerRunning(int id) const { return timers_.count(id) != 0; }
    // Slice playback step, run by timer 100.
    void setSlicePlaybackStep(std::function<void()> step) { slicePlaybackStep_ = std::move(step); }

    // Dialog units of the form's font to pixels.
    int dluX(int units) const;
    int dluY(int units) const;

signals:
    // The state the command rules read has changed outside a command.
    void commandStateChanged();
    // A form control that is a command was clicked.
    void controlCommand(int id);
    // The picture was invalidated.
    void redrawRequested();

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
    QGroupBox* layerGroup_ = nullptr;
    QWidget* layerArea_ = nullptr;  // room the layout keeps for the list
    QScrollArea* layerScroll_ = nullptr;
    vox::app::LayerPanel* layerPanel_ = nullptr;
    QLineEdit* cutEdits_[6] = {};   // X1, X2, Y1, Y2, Z1, Z2
    QRadioButton* boundRadios_[6] = {};
    std::vector<QWidget*> cutControls_; // enabled by EnableCutControls directly
    QLineEdit* angleEdits_[3] = {};
    std::map<int, QWidget*> commandControls_;
    std::map<int, int> timers_;     // view timer id → Qt timer id
    QObject* keyPreview_ = nullptr;
    std::function<vox::app::DocFlags()> docFlagsProvider_;
    std::function<void()> slicePlaybackStep_;
    FileChooser fileChooser_;
    GraphControlRunner graphControlRunner_;
    ColorManageRunner colorManageRunner_;
    DataOrganizeRunner dataOrganizeRunner_;
    QString commandLineFile_;

    void buildForm();
    QWidget* buildCutGroup();
    QWidget* buildMoveGroup();
    QWidget* buildRotateGroup();
    QWidget* buildLayerGroup();
    QWidget* commandButton(int id, const char* text, QWidget* parent);

    void updatePictureRect();
    void updateLayerReference();
    void paintPicture(int width, int height);
    void apply(const vox::NavAction& action);
    void showAngles();
    void showBounds();
    bool handleMouse(QEvent* event);
    bool handleKey(QObject* watched, QEvent* event);

    void readGrid(const QString& path, bool showMagic);
    void resetForNewData();
    void prescanPointFile(const QString& path, vox::PrescanSource source);
    void openPicture(const QString& path);
    void closeOpenedPicture();
    bool showPreparedVolume();
    int readSceneFile(const QString& path);
};

#pragma once
// The two colour dialogs: the colour manager (dialog 164), which keeps and
// edits a scale of its own, and the graphics-control dialog (dialog 131),
// shown after a grid file is read, which edits the document's scale in place
// and chooses the display mode. Both show the scale as a grid of rows with
// the buttons "Add", "Delete", "值平均", "Load" and "Save".
#include "core/formats/registry.h"
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "app/dialogs/filedialogs.h"
#include "core/model/colorscale.h"
#include "core/base/ids.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vox {
class CVoxDoc;
class ColorTableModel;
} // namespace vox

namespace vox::app {

class ColorGridWidget;

// Control ids of the two colour dialogs.
namespace colorctl = vox::ids::colordlg;

// The grid of a colour dialog with its five buttons and what they do.
class ColorTableEditor : public QObject {
    Q_OBJECT
public:
    // How "Save" names and writes the file.
    enum class SaveKind {
        AlwaysClr, // ".clr" whatever is chosen; ".clr" added unless the name ends in it
        ByFilter,  // the first filter ".lvl", the others ".clr"
    };

    static inline const char* const kLoadFilter = DialogFilter(Dialog::ColorOpen);
    static inline const char* const kSaveClrFilter = DialogFilter(Dialog::ColorSave);
    static inline const char* const kSaveLvlFilter = DialogFilter(Dialog::LevelsSave);

    // Asks for a file to read: filter → path, "" on cancel.
    using OpenChooser = std::function<QString(const char* filter)>;
    // Asks for a file to write: filter → path and the filter chosen.
    using SaveChooser = std::function<SaveChoice(const char* filter)>;

    // Edits scale (which outlives the editor); the grid gets the control id
    // gridId, the buttons their own ids; all are children of dialog.
    ColorTableEditor(vox::ColorScale& scale, int gridId, SaveKind saveKind, QWidget* dialog);
    ~ColorTableEditor() override;

    vox::ColorTableModel& model() { return *model_; }
    ColorGridWidget* grid() const { return grid_; }
    // The five buttons, top to bottom.
    QWidget* buttonColumn() const { return buttons_; }

    // The file dialogs; by default the program's own.
    void setOpenChooser(OpenChooser chooser) { openChooser_ = std::move(chooser); }
    void setSaveChooser(SaveChooser chooser) { saveChooser_ = std::move(chooser); }

    // What the file written by "Save" is called and whether it is a level
    // file, given the name chosen and the filter it was chosen with.
    static std::pair<QString, bool> saveTarget(SaveKind kind, const QString& chosen, int filterIndex);

    // Reads the grid back into the scale: the new count, or -1 after the message.
    int ReadGrid();

    void OnAdd();
    void OnDelete();
    void OnEvenValues();
    void OnLoad();
    void OnSave();

private:
    std::unique_ptr<vox::ColorTableModel> model_;
    ColorGridWidget* grid_ = nullptr;
    QWidget* buttons_ = nullptr;
    SaveKind saveKind_;
    OpenChooser openChooser_;
    SaveChooser saveChooser_;
};

} // namespace vox::app

// Colour manager: a scale of its own, the default palette over -1..5 at first.
class CColorManageDlg : public QDialog {
    Q_OBJECT
public:
    explicit CColorManageDlg(QWidget* parent = nullptr);
    ~CColorManageDlg() override;

    vox::ColorScale& scale() { return scale_; }
    const vox::ColorScale& scale() const { return scale_; }
    // Takes the count, values and colours of another scale (its range stays) and shows them.
    void setEntries(const vox::ColorScale& from);
    vox::app::ColorTableEditor& editor() { return *editor_; }

    // "OK": reads the grid back and closes only when that succeeds.
    void OnOK();

private:
    vox::ColorScale scale_;
    vox::app::ColorTableEditor* editor_ = nullptr;
};

// Graphics control: the statistics of the grid just read, its colour scale,
// the display mode and whether the layers start switched on.
class QSlider;

class CGraphControlDlg : public QDialog {
    Q_OBJECT
public:
    // The example pictures' size in pixels.
    static constexpr int kExampleWidth = 335;
    static constexpr int kExampleHeight = 236;

    // Edits doc's colour scale in place.
    explicit CGraphControlDlg(vox::CVoxDoc& doc, QWidget* parent = nullptr);
    ~CGraphControlDlg() override;

    // 0 isosurfaces, 1 voxel volume, 2 direct volume rendering.
    int displayMode() const { return displayMode_; }
    // "等值面图" (0), "体成像图" (1) or "体绘制" (2) chosen, by mouse, keyboard or
    // otherwise: chooses the mode and shows its example.
    void chooseMode(int mode);
    // A click on "显示图层".
    void setLayersChecked(bool on);
    vox::app::ColorTableEditor& editor() { return *editor_; }

    // The resource holding the example picture of a display mode.
    static QString examplePicture(int mode);

    // "确  定": reads the grid back; on success stores the display mode and
    // closes with OK, otherwise stays open.
    void OnOK();

private:
    vox::CVoxDoc& doc_;
    int displayMode_ = 1;
    vox::app::ColorTableEditor* editor_ = nullptr;
    QRadioButton* modeRadios_[3] = {};
    QSlider* opacity_ = nullptr; // "不透明度" of direct volume rendering, in percent
    QLabel* example_ = nullptr;
    QCheckBox* layersCheck_ = nullptr;
};

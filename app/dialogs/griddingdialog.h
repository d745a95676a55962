#pragma once
// The gridding dialog "数据组织" (dialog 130), shown after a point file was
// pre-scanned, and its block-size dialog "分块设置" (dialog 148). The
// dialog's logic is DataOrganizeModel's; the window shows the model's members
// and hands the user's own edits to its handlers. Values the model writes
// back are shown with the controls' signals blocked, so that one edit runs
// its chain of consequences exactly once.
#include <QDialog>
#include <array>
#include <functional>

#include <QString>

#include "core/dialogs/gridding_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "分块设置": the three block sizes of the blocked method.
class CBlockSetDlg : public QDialog {
    Q_OBJECT
public:
    // Shows the sizes of settings, which outlive the dialog; "确定" stores them there.
    explicit CBlockSetDlg(vox::GriddingSettings& settings, QWidget* parent = nullptr);

    // "确定": reads the three edits; a text that is no whole number keeps the
    // dialog open with that edit selected.
    void OnOK();

private:
    vox::GriddingSettings& settings_;
    std::array<QLineEdit*, 3> edits_{};
};

class CDataOrganizeDlg : public QDialog {
    Q_OBJECT
public:
    // How the dialog ended (its result): the id of the button that closed it.
    static constexpr int kGridWritten = vox::gridding_ids::IDOK_WRITE_GRID;
    static constexpr int kPointsShown = vox::gridding_ids::ID_SHOW_POINTS;
    static constexpr int kCancelled = vox::gridding_ids::IDCANCEL;

    // file: the pre-scan's results. The dialog reads the points into its
    // model and keeps its settings in doc.gridding; only "体成像" changes the
    // document (and view, which may be null: the view state it shows the
    // points in). After "输出GRD文件" the document is as it was; outcome()
    // says where the file went.
    CDataOrganizeDlg(vox::CVoxDoc& doc, vox::PointFileInfo file, vox::ViewState* view, QWidget* parent = nullptr);
    ~CDataOrganizeDlg() override;

    // Reads the file with the first columns and fills the controls. Returns
    // 1, or -1 when the read failed (its message was shown): the dialog is
    // then not to be run.
    int OnInitDialog();

    vox::DataOrganizeModel& model() { return model_; }
    // What the last "输出GRD文件" ended with.
    const vox::GriddingOutcome& outcome() const { return outcome_; }

    // Asked where the grid file goes when the proposed file cannot be
    // written there: gets the proposed path and returns the chosen one, or an
    // empty string to give up (the dialog then stays open). The default is
    // the save-file dialog with the grid filter.
    using PathChooser = std::function<QString(const QString& proposed)>;
    void setPathChooser(PathChooser chooser) { pathChooser_ = std::move(chooser); }

    // Runs dialog 148 ready to run and returns how it ended; the default
    // runs it modally.
    using BlockSetRunner = std::function<int(CBlockSetDlg&)>;
    void setBlockSetRunner(BlockSetRunner runner) { blockSetRunner_ = std::move(runner); }

    // The buttons.
    // "输出GRD文件": when the file cannot be written beside the points, asks
    // the path chooser where, proposing the same name, and tries again.
    void OnOK();
    void OnShowPoints();    // "体成像"
    void OnSetParameters(); // "设置参数"
    // "取   消" (also Escape and the close box): the points are freed.
    void reject() override;

private:
    vox::DataOrganizeModel model_;
    vox::ViewState* view_;
    vox::GriddingOutcome outcome_;
    BlockSetRunner blockSetRunner_;
    PathChooser pathChooser_;

    std::array<QComboBox*, 4> columns_{};
    std::array<QCheckBox*, 4> logs_{};
    QLabel* statistics_ = nullptr;
    std::array<QLineEdit*, 3> mins_{}, maxs_{}, spacings_{}, lineEdits_{};
    QComboBox* method_ = nullptr;
    QPushButton* setParameters_ = nullptr;
    QLabel* description_ = nullptr;

    QWidget* buildColumnGroup();
    QWidget* buildStatisticsGroup();
    QWidget* buildGridGroup();
    QWidget* buildMethodGroup();

    // Shows the model's members; the edit being typed into keeps its text.
    void showModel(const QLineEdit* typing = nullptr);
    // A bound, spacing or line-count edit was typed into, or left.
    void edited(QLineEdit* edit);
    void leftEdit();
    // Reads the edits into the model: false (with the edit selected) when
    // one holds no number.
    bool readEdits();
};

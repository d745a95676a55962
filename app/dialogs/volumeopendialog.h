#pragma once
// "打开选项": asked before a SEG-Y file, or a NetCDF file or GOCAD voxet with
// several volumes, is read. The choices are VolumeOpenChoices'; "文字头..."
// shows a SEG-Y file's textual header in "SEG-Y文字头".
#include <QDialog>

#include "core/dialogs/volumeopen.h"

class QComboBox;
class QSpinBox;

class CVolumeOpenDlg : public QDialog {
    Q_OBJECT
public:
    CVolumeOpenDlg(const vox::VolumeOpenChoices& choices, const QString& fileName, QWidget* parent = nullptr);

    // The options chosen (valid after "确定").
    const vox::OpenOptions& options() const { return options_; }

    // "确定": checks the entries; a bad one keeps the dialog open with its message.
    void OnOK();
    // "文字头...": the textual header in a dialog of its own.
    void OnTextHeader();

    QComboBox* names() const { return names_; }
    QSpinBox* ilineByte() const { return iline_; }
    QSpinBox* xlineByte() const { return xline_; }
    QComboBox* coordinates() const { return coords_; }

private:
    const vox::VolumeOpenChoices& choices_;
    vox::OpenOptions options_;
    QComboBox* names_ = nullptr;
    QSpinBox* iline_ = nullptr;
    QSpinBox* xline_ = nullptr;
    QComboBox* coords_ = nullptr;
};

#pragma once
// "数据处理方法" (dialog 149): the settings of edge detection, coherence and the
// two filters. The logic lives in vox::ProcessMethodModel; this binds it.
#include <QDialog>
#include <array>

#include "core/dialogs/processmethod.h"

class QLineEdit;
class QRadioButton;

class CProcessMethodDlg : public QDialog {
public:
    CProcessMethodDlg(const vox::ProcessingParams& params, QWidget* parent = nullptr);

    // The controls as they stand.
    vox::ProcessMethodModel model() const;
    // After "确定": the parameters to keep.
    const vox::ProcessingParams& params() const { return result_; }

    void accept() override;

private:
    vox::ProcessMethodModel model_;
    vox::ProcessingParams result_;
    std::array<QRadioButton*, 2> method_{}, order_{}, sliceWindow_{};
    std::array<QRadioButton*, 3> direction_{}, algorithm_{}, sliceFilter_{}, volumeFilter_{}, volumeWindow_{};
    std::array<QRadioButton*, 5> shape_{};
    QLineEdit* width_ = nullptr;
};

#pragma once
// The point annotation dialog "标注" (132): the column lists, the paste side,
// the ranges of the box and of the data, the scales, interval, decimals and
// colours, and "确定", "关闭" and "删除". It shows a PostMarkModel, which the
// command that runs it owns.
#include <QDialog>
#include <array>

#include "app/dialogs/colorswatch.h"
#include "core/dialogs/postmark.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CPostMarkDlg : public QDialog {
    Q_OBJECT
public:
    // How the dialog ended: the id of its button.
    static constexpr int kOk = 1, kClose = 2, kDelete = 3;

    CPostMarkDlg(vox::PostMarkModel& model, QWidget* parent = nullptr);

    // Reads the data with the stored choices and shows everything.
    void OnInitDialog();
    void setColorChooser(vox::app::ColorChooser chooser) { chooser_ = std::move(chooser); }

    void OnOK();     // "确定"
    void OnDelete(); // "删除"
    void reject() override; // "关闭", Escape and the close box
    void OnChooseSymbolColor();
    void OnChooseFontColor();

private:
    vox::PostMarkModel& model_;
    vox::app::ColorChooser chooser_;
    std::array<QComboBox*, 4> lists_{}; // x, y, z, text
    QRadioButton* front_ = nullptr;
    QRadioButton* back_ = nullptr;
    QLabel* ranges_ = nullptr;
    std::array<QLineEdit*, 4> fields_{}; // symbol scale, text scale, interval, decimals
    vox::app::ColorSwatch* symbolSwatch_ = nullptr;
    vox::app::ColorSwatch* fontSwatch_ = nullptr;

    void showModel();
};

namespace vox::app {

// The picture of the cross beside "标注符号".
class CrossSymbolPicture : public QWidget {
    Q_OBJECT
public:
    explicit CrossSymbolPicture(QWidget* parent);
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace vox::app

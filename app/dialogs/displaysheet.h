#pragma once
// The display parameter sheet "参数设置" with its pages "常规设置" (103),
// "X轴设置" (104), "Y轴设置" (105), "Z轴设置" (106) and the program's
// "内存设置" (the memory budget, kept in the settings), and the buttons
// "确定", "取消" and "应用(&A)". The pages show a DisplaySheetModel made from
// the document's settings; "应用" and "确定" check the fields of the pages
// that were shown and hand the model to the sheet's apply step, which writes
// the document and redraws.
#include <QDialog>
#include <array>
#include <functional>
#include <string>

#include "app/dialogs/colorswatch.h"
#include "core/dialogs/displaysheet.h"

class QCheckBox;
class QLineEdit;
class QSlider;
class QTabWidget;

namespace vox::app {

class MemoryBudgetPage;

// The picture of the coordinate system in the group "绘图坐标系".
class CoordinateSystemPicture : public QWidget {
    Q_OBJECT
public:
    explicit CoordinateSystemPicture(QWidget* parent);
    QSize sizeHint() const override { return {150, 130}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace vox::app

// "常规设置".
class CShowParaSetSheet1 : public QWidget {
    Q_OBJECT
public:
    CShowParaSetSheet1(vox::DisplaySheetModel& model, QWidget* parent);
    void setColorChooser(vox::app::ColorChooser chooser) { chooser_ = std::move(chooser); }
    // The colour buttons 1060 and 1062.
    void OnChooseFont();
    void OnChooseBackground();
    // Takes the controls into the model. Returns the edit whose text the
    // check refused (its message in *message), or nullptr.
    QLineEdit* readBack(std::string* message);

private:
    vox::DisplaySheetModel& model_;
    vox::app::ColorChooser chooser_;
    std::array<QLineEdit*, 3> titles_{};
    QLineEdit* fontScale_ = nullptr;
    std::array<QLineEdit*, 3> scales_{};
    vox::app::ColorSwatch* fontSwatch_ = nullptr;
    vox::app::ColorSwatch* backSwatch_ = nullptr;
    QCheckBox* pointer_ = nullptr;
    QCheckBox* frame_ = nullptr;
    QCheckBox* legend_ = nullptr;
    QSlider* slider_ = nullptr;
    QCheckBox* transparent_ = nullptr;
};

// "X轴设置", "Y轴设置", "Z轴设置": one layout, each with its axis's own range ids.
class CShowParaSetAxisPage : public QWidget {
    Q_OBJECT
public:
    CShowParaSetAxisPage(vox::DisplaySheetModel& model, int axis, QWidget* parent);
    QLineEdit* readBack(std::string* message);

private:
    vox::DisplaySheetModel& model_;
    int axis_;
    std::array<QCheckBox*, 4> edges_{};
    QCheckBox* first_ = nullptr;
    QCheckBox* last_ = nullptr;
    std::array<QLineEdit*, 4> fields_{}; // min, max, step, decimals
};

class CShowParaSetSheet : public QDialog {
    Q_OBJECT
public:
    // apply: writes the model into the document and redraws; run by "应用"
    // and "确定".
    using ApplyStep = std::function<void(const vox::DisplaySheetModel&)>;
    CShowParaSetSheet(const vox::DisplaySettings& current, ApplyStep apply, QWidget* parent = nullptr);

    vox::DisplaySheetModel& model() { return model_; }
    QTabWidget* tabs() const { return tabs_; }
    CShowParaSetSheet1* generalPage() const { return general_; }
    vox::app::MemoryBudgetPage* memoryPage() const { return memory_; }
    void setColorChooser(vox::app::ColorChooser chooser);

    // "应用(&A)": checks and writes the shown pages; the sheet stays open.
    // False when a field was refused.
    bool OnApply();
    // "确定": as "应用", then the sheet closes.
    void accept() override;
    // Whether anything was written since the sheet opened.
    bool applied() const { return applied_; }

private:
    vox::DisplaySheetModel model_;
    ApplyStep apply_;
    QTabWidget* tabs_ = nullptr;
    CShowParaSetSheet1* general_ = nullptr;
    std::array<CShowParaSetAxisPage*, 3> axes_{};
    vox::app::MemoryBudgetPage* memory_ = nullptr;
    bool memoryShown_ = false;
    bool applied_ = false;
};

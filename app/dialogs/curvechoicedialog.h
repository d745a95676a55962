#pragma once
// "选择测井曲线": which curve of a LAS file the well log shows, one row per
// curve after the depth ("GR (GAPI) 自然伽马"), the first chosen at the start.
// The same list chooses what colours a triangulated surface ("选择曲面颜色").
#include <QDialog>
#include <string>
#include <vector>

class QListWidget;

namespace vox::app {

class CCurveChoiceDlg : public QDialog {
    Q_OBJECT
public:
    struct Curve {
        std::string mnemonic, unit, description;
    };
    CCurveChoiceDlg(const std::vector<Curve>& curves, QWidget* parent = nullptr,
                    const QString& title = QStringLiteral("选择测井曲线"),
                    const QString& prompt = QStringLiteral("该LAS文件有多条测井曲线，请选择要显示的曲线："));

    // The row chosen (0 the first curve after the depth).
    int chosen() const;
    void choose(int row);
    // The mnemonic of the row chosen.
    std::string chosenMnemonic() const;

private:
    std::vector<Curve> curves_;
    QListWidget* list_ = nullptr;
};

} // namespace vox::app

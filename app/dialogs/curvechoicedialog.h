#pragma once
// "选择测井曲线": which curve of a LAS file the well log shows, one row per
// curve after the depth ("GR (GAPI) 自然伽马"), the first chosen at the start.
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
    CCurveChoiceDlg(const std::vector<Curve>& curves, QWidget* parent = nullptr);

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

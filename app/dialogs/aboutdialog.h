#pragma once
// The about box: program icon, name and version, OK.
#include <QDialog>

namespace vox::app {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

// The 32 × 32 program icon.
QIcon programIcon();

} // namespace vox::app

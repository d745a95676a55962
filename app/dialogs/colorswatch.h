#pragma once
// A colour swatch of a dialog (the rectangle beside a "选择" button) and the
// colour chooser the "选择" buttons open.
#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/model/rgb.h"

namespace vox::app {

class ColorSwatch : public QWidget {
    Q_OBJECT
public:
    ColorSwatch(int id, QWidget* parent);
    void setColor(vox::Rgb c);
    vox::Rgb color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    vox::Rgb color_;
};

// Asks for a colour starting from `initial`; nothing when the user cancels.
using ColorChooser = std::function<std::optional<vox::Rgb>(vox::Rgb initial)>;
// The standard colour dialog over parent.
ColorChooser standardColorChooser(QWidget* parent);

} // namespace vox::app

/*
 * Paints a rectangle in a colour that callers set, and makes the callback that asks for a new one
 * with Qt's colour dialog, returning no value on cancel.
 */
#include "app/dialogs/colorswatch.h"

#include <QColorDialog>
#include <QPainter>

namespace vox::app {

ColorSwatch::ColorSwatch(int id, QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::number(id));
    setMinimumSize(40, 18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ColorSwatch::setColor(vox::Rgb c)
{
    color_ = c;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setBrush(QColor(color_.r, color_.g, color_.b));
    // A one-pixel outline reaches one pixel beyond the given width and height, so the rectangle is
    // reduced to keep its right and bottom edges visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

ColorChooser standardColorChooser(QWidget* parent)
{
    return [parent](vox::Rgb initial) -> std::optional<vox::Rgb> {
        const QColor c = QColorDialog::getColor(QColor(initial.r, initial.g, initial.b), parent);
        if (!c.isValid())
            return std::nullopt;
        return vox::Rgb{std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue())};
    };
}

} // namespace vox::app

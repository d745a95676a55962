/*
 * Prepares the OpenGL surface and, per paint, sets the viewport, clears colour and depth, then
 * calls the draw hook. The setters schedule a repaint and draw nothing themselves.
 */
#include "app/view/picturewidget.h"

#include <GL/gl.h>
#include <cmath>
#include <utility>

#include "core/base/ids.h"

namespace vox::app {

PictureWidget::PictureWidget(QWidget* parent) : QOpenGLWidget(parent)
{
    setObjectName(QString::number(ids::form::Picture));
    // The format has to be set before the widget creates its context.
    setFormat(surfaceFormat());
    // A click in the picture takes the keyboard from the control column's edits.
    setFocusPolicy(Qt::StrongFocus);
}

QSurfaceFormat PictureWidget::surfaceFormat()
{
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setDepthBufferSize(24);
    f.setStencilBufferSize(8);
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return f;
}

void PictureWidget::setDrawHook(DrawHook hook)
{
    drawHook_ = std::move(hook);
    update();
}

void PictureWidget::setBackground(float r, float g, float b)
{
    background_[0] = r;
    background_[1] = g;
    background_[2] = b;
    update();
}

void PictureWidget::initializeGL()
{
    // Qt calls this with the new context current.
    emit contextCreated();
}

void PictureWidget::paintGL()
{
    const qreal ratio = devicePixelRatioF();
    // OpenGL counts device pixels while the widget's size is logical: a width of 801 at ratio 1.25
    // gives 1001.
    const int w = int(std::lround(width() * ratio));
    const int h = int(std::lround(height() * ratio));
    glViewport(0, 0, w, h);
    glClearColor(background_[0], background_[1], background_[2], 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without a hook the cleared background is the whole frame.
    if (drawHook_)
        drawHook_(w, h);
}

} // namespace vox::app

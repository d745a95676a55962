#pragma once
// The OpenGL picture on the left of the view. It clears to the background
// colour and hands the frame to a draw hook, which the drawing layer sets.
#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <functional>

namespace vox::app {

class PictureWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    using DrawHook = std::function<void(int width, int height)>;

    explicit PictureWidget(QWidget* parent = nullptr);

    // Compatibility profile (immediate mode), depth buffer, double buffering.
    static QSurfaceFormat surfaceFormat();

    // Called in paintGL with the size in device pixels, after the clear.
    void setDrawHook(DrawHook hook);
    // Background colour, components 0..1; black at start.
    void setBackground(float r, float g, float b);

signals:
    // A new OpenGL context was made for the picture (the first one, or a
    // replacement after the widget moved to another window): whatever was
    // kept in the previous context is gone.
    void contextCreated();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    DrawHook drawHook_;
    float background_[3] = {0.0f, 0.0f, 0.0f};
};

} // namespace vox::app

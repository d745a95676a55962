#pragma once
// What a menu's controller is built from: the document, the view state, the
// window's side of a change of data, and the dialog host. A controller
// returns its command handlers by id; the frame registers them. No
// controller knows another, nor the view's widgets.
#include <QImage>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "app/dialoghost.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"

namespace vox::app {

// The window's reactions to a change of what is shown.
class ViewSurface {
public:
    virtual ~ViewSurface() = default;
    // Invalidates the picture (and the swatches beside it).
    virtual void redraw() = 0;
    // The data now shown gets its layer list (every box as the document's
    // layersStartChecked says) and the cutting controls.
    virtual void showLayers() = 0;
    // Nothing is shown: no layer boxes, no cutting controls.
    virtual void clearLayers() = 0;
    // The cutting bounds were reset.
    virtual void showBounds() = 0;
    // The state the command rules read has changed.
    virtual void notifyCommandState() = 0;
    // A scene file was read: the layer boxes show the stored layer states,
    // the angle edits the camera, and the cutting controls follow.
    virtual void showRestoredScene() = 0;
    // A picture opened with File Open, shown while no data is (a null image: none).
    virtual void showPicture(const QImage& picture) = 0;
    // The view's whole area (picture and control column) drawn offscreen,
    // whatever covers the window. Null when it cannot be drawn.
    virtual QImage grabView() = 0;
    // One frame of the picture drawn offscreen at width x height pixels.
    virtual QImage renderFrame(int width, int height) = 0;
};

struct ControllerContext {
    CVoxDoc& doc;
    ViewState& view;
    ViewSurface& surface;
    DialogHost& dialogs;
    // Shows a text in the status bar.
    std::function<void(const QString&)> statusMessage;
    // A file was read as data (grid, scene, point file, VTK image): it goes
    // to the recent files.
    std::function<void(const QString&)> fileOpened = {};
};

using CommandHandlers = std::vector<std::pair<int, std::function<void()>>>;

} // namespace vox::app

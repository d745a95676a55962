#pragma once
// The roads of data into the window: a grid file through the graphics-control
// dialog, a point file through the gridding dialog, and the dispatch of a
// file by its kind (File Open, dropped files, the command line). Used by the
// controllers of the "文件" and "输入" menus.
#include "core/formats/registry.h"
#include <QString>

#include "app/controllers/context.h"
#include "core/dialogs/gridding_model.h"
#include "core/formats/pointfile.h"

namespace vox::app {

class DataLoader {
public:
    explicit DataLoader(ControllerContext context) : c_(std::move(context)) {}

    // Opens a file by its kind. Returns 1, or 0 when a scene file could not be read.
    int OpenFile(const QString& path);
    // Loads a volume file of any format the program reads (told by its
    // content; a VTK image with several point arrays asks which one; a SEG-Y
    // file, or a NetCDF file or voxet with several volumes, asks "打开选项") through
    // the open service. Once the file is read the graphics-control dialog
    // decides: on OK the volume is shown in the chosen mode, on Cancel it is
    // dropped again; so it is when the user stops the classes or surfaces
    // being built. A file refused (or a read stopped) before the document
    // changed leaves everything as it was; a file of another kind is named
    // with the menu that opens it.
    void LoadVolumeFile(const QString& path);
    // Pre-scans a point file ("" asks for one) and runs the gridding dialog,
    // which writes a grid file or shows the points ("体成像"). Only "体成像"
    // changes what is shown.
    void LoadPointFile(const QString& path, PrescanSource source);

    // Filters of the open-file dialogs.
    static inline const char* const kGridFilter = DialogFilter(Dialog::VolumeInput);
    static inline const char* const kOpenFilter = DialogFilter(Dialog::FileOpen);

    // Classifies, groups and (in isosurface mode) surfaces the document's
    // volume and shows it with its layers. Failed: its message was shown and
    // nothing is shown. Cancelled (only when cancellable, the user pressed
    // "取消" or Escape): no message, the volume stays without classes or
    // surfaces, nothing is shown; the caller decides what comes back.
    enum class Prepared { Shown, Failed, Cancelled };
    Prepared ShowPreparedVolume(bool cancellable = false);

private:
    ControllerContext c_;

    void resetForNewData();
    // After a volume file was read (read: whether it was): the graphics-control dialog and the display.
    void confirmVolume(const QString& path, bool read);
    void noteOpened(const QString& path);
    void showNothing();
    void openPicture(const QString& path);
    // The point array of a VTK image with several ("" the default); false when the user cancelled.
    bool chooseArray(const std::string& file, std::string& array);
    // A volume read with the options of "打开选项" (SEG-Y, NetCDF, GOCAD Voxet),
    // progress and "取消" on the status bar; false when refused or stopped
    // (a refusal's message shown), the document then as it was.
    bool openWithOptions(const std::string& file, OpenOptions options);
    int readSceneFile(const QString& path);
};

} // namespace vox::app

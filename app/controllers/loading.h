#pragma once
// The roads of data into the window: a grid file through the graphics-control
// dialog, a point file through the gridding dialog, and the dispatch of a
// file by its kind (File Open, dropped files, the command line). Used by the
// controllers of the "文件" and "输入" menus.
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
    // Loads a grid file; showMagic: a wrong magic is shown before "文件格式不对！".
    // Once the file is read the graphics-control dialog decides: on OK the
    // volume is shown in the chosen mode, on Cancel it is dropped again; so
    // it is when the user stops the classes or surfaces being built. A
    // file refused (or a read stopped) before the document changed leaves
    // everything as it was.
    void LoadGridFile(const QString& path, bool showMagic);
    // Loads a VTK image (".vti") the same way.
    void LoadVtiFile(const QString& path);
    // A SEG-Y, NetCDF or GOCAD Voxet volume: "打开选项" first where the file
    // offers choices (Cancel there changes nothing), then read with progress
    // and "取消" into the document as a grid file is, and the graphics-control
    // dialog. A refused or stopped read leaves everything as it was.
    void LoadFieldVolume(const QString& path);
    // Pre-scans a point file ("" asks for one) and runs the gridding dialog,
    // which writes a grid file or shows the points ("体成像"). Only "体成像"
    // changes what is shown.
    void LoadPointFile(const QString& path, PrescanSource source);

    // Filters of the open-file dialogs.
    static constexpr const char* kGridFilter = kGridFileFilter;
    static constexpr const char* kOpenFilter =
        "Voxmira图形文件(*.G3D)|*.G3D|三维数据文件(*.dat)|*.dat|三维数据文件(*.txt)|*.txt|"
        "三维网格化文件(*.grd)|*.grd|JPG图形文件(*jpg)|*.jpg|BMP位图文件(*.bmp)|*.bmp|VTK图像数据(*.vti)|*.vti|"
        "SEG-Y地震数据(*.sgy;*.segy)|*.sgy;*.segy|NetCDF文件(*.nc)|*.nc|GOCAD Voxet(*.vo)|*.vo|"
        "ALL Files(*.*)|*.*||";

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
    int readSceneFile(const QString& path);
};

} // namespace vox::app

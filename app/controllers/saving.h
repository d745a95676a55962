#pragma once
// "保存为" and "数据输出": the scene, a VRML world, VTK image data or the picture by the
// chosen name's extension, and the point table of the loaded grid.
#include <QString>

#include "app/controllers/context.h"
#include "core/formats/texture.h"

namespace vox::app {

class SceneSaver {
public:
    explicit SceneSaver(ControllerContext context) : c_(std::move(context)) {}

    static constexpr const char* kSaveFilter =
        "三维图形文件(*.G3D)|*.G3D|VRML虚拟现实文件(*.wrl)|*.wrl|JPG图形文件(*jpg)|*.jpg|BMP位图文件(*.bmp)|*.bmp|"
        "VTK图像数据(*.vti)|*.vti|SEG-Y地震数据(*.sgy;*.segy)|*.sgy;*.segy|NetCDF文件(*.nc)|*.nc|"
        "GOCAD Voxet(*.vo)|*.vo||";
    // The extension of each filter of kSaveFilter, in its order.
    static constexpr const char* kSaveExtensions[] = {"g3d", "wrl", "jpg", "bmp", "vti", "sgy", "nc", "vo"};
    static constexpr const char* kTableFilter = "三维数据文件(*.dat)|*.dat|ALL Files(*.*)|*.*||";

    // "保存为(&S)" (57603), while data is shown: the picture is captured
    // before the dialog covers it; the name's extension decides what is
    // written (no extension: ".g3d" is appended). Returns true when a file
    // was written.
    bool OnFileSaveAs();
    // Writes path by its extension, with a picture captured beforehand; a
    // name without one gets the extension of the filter chosen (filterIndex).
    bool SaveAs(QString path, const CTexture* picture, int filterIndex = 0);
    // "数据输出" (32798), while a grid is shown: the point table.
    void OnDataOutput();

private:
    ControllerContext c_;

    // Writes the shown volume as VTK image data; false when it was not written (the message was shown).
    bool saveVtkImage(const QString& path);
    // The volume as SEG-Y, NetCDF or GOCAD Voxet, by the name's extension.
    bool saveFieldVolume(const QString& path);
};

} // namespace vox::app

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
        "VTK图像数据(*.vti)|*.vti||";
    // With isosurfaces or surface objects shown the meshes' types follow.
    static constexpr const char* kSaveFilterIso =
        "三维图形文件(*.G3D)|*.G3D|VRML虚拟现实文件(*.wrl)|*.wrl|JPG图形文件(*jpg)|*.jpg|BMP位图文件(*.bmp)|*.bmp|"
        "VTK图像数据(*.vti)|*.vti|PLY网格文件(*.ply)|*.ply|OBJ网格文件(*.obj)|*.obj|STL网格文件(*.stl)|*.stl|"
        "GOCAD TSurf曲面文件(*.ts)|*.ts||";
    // The extension of each filter of kSaveFilterIso (and so of kSaveFilter), in its order.
    static constexpr const char* kSaveExtensions[] = {"g3d", "wrl", "jpg", "bmp", "vti", "ply", "obj", "stl", "ts"};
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
    // Whether there is a mesh to write: isosurfaces shown, or a surface object.
    bool meshesToSave() const;
    // Writes the isosurfaces shown (every layer not hidden) and the surface
    // objects (grids and triangulated surfaces) as one mesh file, world units.
    bool saveMeshes(const std::string& path);
};

} // namespace vox::app

#pragma once
// "保存为" and "数据输出": the scene, a VRML world, VTK image data or the picture by the
// chosen name's extension, and the point table of the loaded grid.
#include "core/formats/registry.h"
#include <QString>

#include "app/controllers/context.h"
#include "core/formats/texture.h"

namespace vox::app {

class SceneSaver {
public:
    explicit SceneSaver(ControllerContext context) : c_(std::move(context)) {}

    static inline const char* const kSaveFilter = DialogFilter(Dialog::SaveAs);
    // The extension of each filter of kSaveFilter, in its order.
    static inline const std::vector<std::string> kSaveExtensions = DialogExtensions(Dialog::SaveAs);
    // With isosurfaces or surface objects shown the meshes' types follow Save As's own.
    static inline const std::string kSaveFilterMeshes =
        std::string(kSaveFilter).substr(0, std::string(kSaveFilter).size() - 1) +
        std::string(DialogFilter(Dialog::MeshOutput)).substr(0, std::string(DialogFilter(Dialog::MeshOutput)).rfind("ALL Files")) + "|";
    static inline const std::vector<std::string> kSaveExtensionsMeshes = [] {
        std::vector<std::string> e = DialogExtensions(Dialog::SaveAs);
        for (const std::string& m : DialogExtensions(Dialog::MeshOutput))
            e.push_back(m);
        return e;
    }();
    static inline const char* const kTableFilter = DialogFilter(Dialog::TableOutput);

    // "保存为(&S)" (57603), while data is shown: the picture is captured
    // before the dialog covers it; the name's extension decides what is
    // written (no extension: ".g3d" is appended). Returns true when a file
    // was written.
    bool OnFileSaveAs();
    // Writes path by its extension, with a picture captured beforehand; a
    // name without one gets the extension of the filter chosen (filterIndex).
    bool SaveAs(QString path, const CTexture* picture, int filterIndex = 0);
    // The file the last successful save wrote (with the extension it got).
    const QString& savedPath() const { return savedPath_; }
    // "数据输出" (32798), while a grid is shown: the point table.
    void OnDataOutput();

private:
    ControllerContext c_;
    QString savedPath_;

    bool write(const QString& path, const CTexture* picture);

    // Writes the shown volume as VTK image data; false when it was not written (the message was shown).
    bool saveVolume(const QString& path, const FormatEntry& format);
    // Whether there is a mesh to write: isosurfaces shown, or a surface object.
    bool meshesToSave() const;
    // Writes the isosurfaces shown (every layer not hidden) and the surface
    // objects (grids and triangulated surfaces) as one mesh file, world units.
    bool saveMeshes(const std::string& path);
};

} // namespace vox::app

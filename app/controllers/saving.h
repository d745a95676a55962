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
    static inline const char* const kTableFilter = DialogFilter(Dialog::TableOutput);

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
    bool saveVolume(const QString& path, const FormatEntry& format);
};

} // namespace vox::app

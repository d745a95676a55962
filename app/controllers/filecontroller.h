#pragma once
// The "文件" menu: "打开(&O)...", "保存为(&S)" and the file named on the command line or dropped on the window.
#include "app/controllers/loading.h"

namespace vox::app {

class FileController {
public:
    explicit FileController(ControllerContext context) : c_(context), loader_(context) {}

    CommandHandlers Handlers();

    // "打开(&O)...": asks for any file, then opens it by its kind.
    void OnFileOpen();
    // "保存为(&S)": asks for a file, then writes it by its kind.
    void OnFileSaveAs();
    // A file named on the command line or dropped on the window. Returns 1,
    // or 0 when a scene file could not be read.
    int OpenFile(const QString& path) { return loader_.OpenFile(path); }

    // The save-file dialog's filter; the extensions' kinds come from the file-type table.
    static constexpr const char* kSaveFilter =
        "三维图形文件(*.G3D)|*.G3D|VRML虚拟现实文件(*.wrl)|*.wrl|JPG图形文件(*jpg)|*.jpg|BMP位图文件(*.bmp)|*.bmp|"
        "VTK图像数据(*.vti)|*.vti||";

private:
    ControllerContext c_;
    DataLoader loader_;

    // Writes the shown volume as VTK image data; false when it was not written (the message was shown).
    bool saveVtkImage(const QString& path);
};

} // namespace vox::app

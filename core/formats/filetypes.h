#pragma once
// Which reader opens a file: one table from file extension to file kind,
// used by File Open, dropped files, the command line and the batch tool.
#include <string>

namespace vox {

enum class FileKind {
    Grid,    // ".grd": the 3D grid file
    Scene,   // ".g3d": a saved scene
    Picture, // ".jpg", ".bmp": a picture shown instead of the volume
    VtkImage, // ".vti": a volume as VTK XML image data
    Points,  // everything else (".dat", ".txt", ...): a scattered point file
};

// The kind of a file by its extension (the text after the last '.', any case).
FileKind FileKindOf(const std::string& path);

} // namespace vox

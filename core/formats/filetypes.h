#pragma once
// Which reader opens a file: one table from file extension to file kind,
// used by File Open, dropped files, the command line and the batch tool.
#include <string>

namespace vox {

enum class FileKind {
    Grid,    // ".grd": the 3D grid file
    Scene,   // ".g3d": a saved scene
    Picture, // ".jpg", ".bmp": a picture shown instead of the volume
    Vrml,    // ".wrl": a VRML world, written only (File Open takes it for a point file)
    VtkImage, // ".vti": a volume as VTK XML image data
    Points,  // everything else (".dat", ".txt", ...): a scattered point file
};

// The kind of a file by its extension (the text after the last '.', any case).
FileKind FileKindOf(const std::string& path);

// The kind of an existing file: by its extension, except that a file whose
// extension says nothing (a point file by default) but which starts with the
// grid file's magic "DSGD" is a grid file. The desktop knows grid files by
// that magic whatever their name, and hands them over as such.
FileKind FileKindOfFile(const std::string& path);

} // namespace vox

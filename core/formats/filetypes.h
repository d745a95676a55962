#pragma once
// The kind a file's name gives, from the format registry's extensions: what
// opens a file that cannot be read to be told by its content (a missing
// file gets the message of the reader its name names). A file that exists
// is told by its content (IdentifyFile in registry.h).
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

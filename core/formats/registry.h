#pragma once
// Every file format the program knows, one entry each: how it is told by its
// content, what it holds, how it is opened and written, and how the file
// dialogs, the desktop's MIME database, the batch tool and the fuzz list name
// it. Adding a format is one reader/writer pair and one entry in registry.cpp.
#include <cstddef>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/formats/volumedata.h"
#include "core/store/volumestore.h"

namespace vox {

// What a file holds, and so which road into the program it takes.
enum class Holds {
    Volume,      // a 3D grid of values: the graphics-control dialog, then the picture
    Scene,       // a saved scene
    Picture,     // a picture shown instead of the volume
    Points,      // scattered points: the gridding dialog
    SurfaceGrid, // a 2D grid: surface, GRID slice, terrain (the object menus)
    WellLog,     // a well log (the object menu)
    Surface,     // a triangulated surface (the object menu)
    Mesh,        // a mesh written for other tools (VRML, PLY, ...), not opened
    Annotations, // a Post file
    Colors,      // a colour file
};

// The file dialogs that list formats. Each keeps the program's own texts.
enum class Dialog {
    FileOpen,         // "打开(&O)..."
    SaveAs,           // "保存为(&S)"
    VolumeInput,      // "读入网格化数据(&G)"
    GridOutput,       // the gridding dialog's "输出GRD文件"
    PointInput,       // a scattered point file for the gridding dialog
    TableOutput,      // "数据输出"
    SliceExport,      // the slicer's "输出"
    SurfaceGridInput, // the object menus' Surfer GRID
    WellLogInput,     // "载入测井数据"
    SurfaceInput,     // "添加Surfer GRID曲面": 2D grids and triangulated surfaces
    WellPathInput,    // the path a LAS log follows ("叠加剖面" on a well log)
    MeshOutput,       // the mesh types "保存为(&S)" adds while meshes are shown
    PostInput,        // "点位标注"
    TextureInput,     // an object's texture picture
    ColorOpen,        // a colour file read into the colour dialogs
    ColorSave,        // a colour spectrum written
    LevelsSave,       // a colour table written as levels
};

// One format's place in one dialog: its position there and the program's
// filter text ("desc|pattern", or several joined by '|').
struct DialogText {
    Dialog dialog;
    int position;
    const char* filter;
};

// The first bytes of a file, as much as identification needs (up to kSniffBytes).
inline constexpr std::size_t kSniffBytes = 4096;

struct FormatEntry {
    const char* id;          // short name used by the batch tool and the fuzz list ("grid", "vti", "segy", ...)
    const char* name;        // what the file dialogs call it ("三维网格化文件")
    std::vector<const char*> extensions; // lower case, without the dot; the first is the one written
    Holds holds;
    const char* mime;        // MIME type ("application/x-voxmira-grid")
    // How sure the file's first bytes make this format: 0 not this format,
    // 100 certain (a magic number), between: a plausible header. `size` is
    // the file's whole size. nullptr: known by extension only.
    int (*identify)(const unsigned char* head, std::size_t n, std::size_t size) = nullptr;
    // A magic for the desktop's MIME file: bytes at offset 0 (nullptr: none).
    const char* mimeMagic = nullptr;
    // Volumes only: open into plain data / write from a store (slab by slab,
    // within the memory budget; a MemoryStore for a volume in memory).
    // nullptr: not supported.
    Result (*openVolume)(const std::string& path, const OpenOptions& options, VolumeData& out) = nullptr;
    Result (*createVolume)(const std::string& path, const VolumeStore& store, ProgressReporter* progress) = nullptr;

    // How the desktop's MIME database learns the type, for the program's own
    // types (comment set); a type the desktop knows already stays out.
    struct Desktop {
        const char* comment = nullptr;       // English comment ("Voxmira 3D grid"); nullptr: not written
        const char* zhComment = nullptr;     // Chinese comment (the dialog name when nullptr)
        const char* subClassOf = nullptr;    // "text/plain", "application/xml", ...
        const char* magicOffset = "0";       // "0" or a range "0:256"
        int magicPriority = 60;
        bool glob = true;                    // false: known by its magic only (its extension is shared)
        bool opens = false;                  // the window opens it (the desktop entry's MimeType list)
    };
    Desktop desktop = {};
    // Where the file dialogs list it, with their texts.
    std::vector<DialogText> dialogs = {};
    // The fuzz targets of its readers (tests/fuzz/fuzz_<name>.cpp), separated by spaces; nullptr: none.
    const char* fuzz = nullptr;

    // "三维网格化文件(*.grd)|*.grd" from the name and extensions.
    std::string Filter() const;
    bool HasExtension(const std::string& ext) const;
};

// Every registered format, in the order the file dialogs list them.
const std::vector<FormatEntry>& Formats();

// The entry with this id, or nullptr.
const FormatEntry* FormatById(const std::string& id);

// The lower-case extension of a path (text after the last '.' of the last component).
std::string ExtensionOf(const std::string& path);

// The format of a file to be written, by the extension of its name, among
// the formats holding `holds` that can be written. nullptr: none.
const FormatEntry* FormatForWriting(const std::string& path, Holds holds);

// The format of an existing file: by its content when it is sure (a score
// of 50 or more, the highest wins), otherwise by the name's extension (the
// first entry with it), otherwise the best guess from the content. nullptr
// when the file cannot be read or nothing fits.
const FormatEntry* IdentifyFile(const std::string& path);
// The same, with the chosen entry's own score for the file in *score: 0
// when only the name chose it and its bytes say otherwise (not its magic,
// not text), -1 for a format known by name only.
const FormatEntry* IdentifyFile(const std::string& path, int* score);

// Opens any volume format into plain data: identifies the file and calls its
// reader. A file that holds something other than a volume, or that no
// format takes, is refused with a message that says what it is.
Result OpenVolumeFile(const std::string& path, const OpenOptions& options, VolumeData& out);

// What a file of this format is and where it opens in the window
// ("这是Surfer GRID文件（二维网格），请用“导入图形”→…打开…").
std::string WhereItOpens(const FormatEntry& e);

// Writes a volume in the format named by the path's extension: from memory,
// or from any store slab by slab (a chunked store converts to any format
// without being held; the bytes are those of the volume written from memory).
Result WriteVolumeFile(const std::string& path, const GridHeader& header, const float* values,
                       ProgressReporter* progress = nullptr);
Result WriteVolumeFile(const std::string& path, const VolumeStore& store, ProgressReporter* progress = nullptr);

// A dialog's filter, "desc(*.a)|*.a|...|ALL Files(*.*)|*.*||" (Save As
// without "ALL Files"), from the texts of the formats it lists. The text
// lives as long as the program.
const char* DialogFilter(Dialog dialog);
// The extension of each filter item of the dialog, in its order (what a
// name typed without one gets when that item is chosen).
std::vector<std::string> DialogExtensions(Dialog dialog);
// The format a dialog lists under this path's extension; nullptr: none.
const FormatEntry* FormatInDialog(Dialog dialog, const std::string& path);

// The desktop's shared-MIME-info XML for every format with a desktop
// comment, and the MimeType list of the desktop entry ("a;b;").
std::string MimeInfoXml();
std::string DesktopMimeTypes();

// The fuzz targets of the registered readers, one a line, in registry order.
std::string FuzzTargetList();

} // namespace vox

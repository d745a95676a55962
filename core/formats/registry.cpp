/*
 * Builds one static table of file formats and answers every question about them by walking it:
 * what a file is, who reads or writes a volume, what the dialogs list, what the desktop and the
 * fuzz list are told. Content scores come first in identification; extensions decide when no score
 * reaches 50. Opening a volume goes through IdentifyFile to the entry's openVolume pointer, and
 * writing goes through FormatForWriting to createVolume. The table is built on first use and not
 * changed afterwards, so the entry pointers handed out stay valid. The order of its entries
 * carries meaning, because searches by extension and equal scores both settle on the earlier
 * entry.
 */
#include "core/formats/registry.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <cstdio>
#include <cstring>

#include "core/base/inputfile.h"
#include "core/formats/gdalraster.h"
#include "core/formats/gridfile.h"
#include "core/formats/netcdffile.h"
#include "core/formats/segyfile.h"
#include "core/formats/voxetfile.h"
#include "core/formats/lasfile.h"
#include "core/formats/tsurffile.h"
#include "core/formats/wellpath.h"
#include "core/formats/volumefit.h"
#include "core/formats/vtifile.h"
#include "core/store/zarrstore.h"
#include "core/store/zarrvolumestore.h"

namespace vox {

namespace {

// Compares only when the file gave at least as many bytes as the magic has, so a short or empty
// file is a plain mismatch. The length comes from strlen, so a magic containing a NUL byte would
// be cut short there.
bool StartsWith(const unsigned char* head, std::size_t n, const char* magic)
{
    const std::size_t m = std::strlen(magic);
    return n >= m && std::memcmp(head, magic, m) == 0;
}

// Copies through memcpy because the bytes sit in a char buffer with no promise of alignment for an
// int32. The caller must have checked that four bytes are there.
std::int32_t I32At(const unsigned char* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v; // the program's files are little-endian, as is every machine it runs on
}

// "DSGD" is ours alone; "DSBB" is also the Surfer 6 magic, told apart by
// whether the file's size matches three int32 counts and the 80-byte header.
int IdentifyGrid(const unsigned char* head, std::size_t n, std::size_t size)
{
    const bool dsgd = StartsWith(head, n, "DSGD");
    if (!dsgd && !StartsWith(head, n, "DSBB"))
        return 0;
    // The three counts occupy bytes 4 to 15, so nothing after the magic can be read below 16
    // bytes. 60 still lets "DSGD" win over the file's name.
    if (n < 16)
        return dsgd ? 60 : 0;
    const std::int64_t nx = I32At(head + 4), ny = I32At(head + 8), nz = I32At(head + 12);
    const bool counts = nx >= 2 && ny >= 2 && nz >= 2 && nx < (1 << 24) && ny < (1 << 24) && nz < (1 << 24);
    // Counts of 10, 20 and 30 need 80 + 4 * 6000 = 24080 bytes; one byte more or less and the size
    // no longer matches. The sum is done in 64 bits.
    const bool sized = counts && std::uint64_t(kGridHeaderSize) + 4ull * std::uint64_t(nx * ny) * std::uint64_t(nz) == size;
    if (dsgd)
        return sized ? 100 : 70; // a damaged grid file is still ours: its reader says what is wrong
    // A "DSBB" file earns its place here by size alone. For a 10 x 20 x 30 grid IdentifySurfer
    // reads the two halves of the first int32 as 10 and 0 and gives 10, so 90 wins.
    return sized ? 90 : 0;
}

// Scores the binary Surfer magics. "DSRB" settles it alone, while "DSBB" is shared with the 3D
// grid and is weighed by its two int16 counts and the file size.
int IdentifySurfer(const unsigned char* head, std::size_t n, std::size_t size)
{
    if (StartsWith(head, n, "DSRB"))
        return 100;
    if (!StartsWith(head, n, "DSBB") || n < 8)
        return 0;
    std::int16_t nx, ny;
    std::memcpy(&nx, head + 4, 2);
    std::memcpy(&ny, head + 6, 2);
    if (nx < 2 || ny < 2)
        return 10;
    // Counts of 10 and 20 need 56 + 4 * 200 = 856 bytes for the 95. Any other size gives 40, which
    // is under the 50 that IdentifyFile asks for, so the name is then consulted first.
    return 56 + 4ull * std::uint64_t(nx) * std::uint64_t(ny) == size ? 95 : 40;
}

// Searches instead of comparing at offset 0, since an XML declaration or comments may come before
// the element. Only the first 1024 bytes are looked at, and "ImageData" counts only from the
// element onwards.
int IdentifyVti(const unsigned char* head, std::size_t n, std::size_t)
{
    const std::string text(reinterpret_cast<const char*>(head), std::min<std::size_t>(n, 1024));
    const auto at = text.find("<VTKFile");
    if (at == std::string::npos)
        return 0;
    // Another VTK data set is still a VTK file: its reader says what it holds.
    return text.find("ImageData", at) != std::string::npos ? 100 : 55;
}

// Text a person or a program wrote: no NUL and no control bytes beside
// tab, line breaks and form feed in the first bytes. Any text file may be a
// point table, so this is a weak guess that every magic beats.
int IdentifyText(const unsigned char* head, std::size_t n, std::size_t)
{
    // An empty file would pass the loop below without a single test, so it is turned away here.
    if (n == 0)
        return 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = head[i];
        // Bytes from 0x80 up pass, so UTF-8 and other multi-byte text counts as text. ASCII text
        // stored as UTF-16 fails on its NUL bytes. 0x1a is let through as the end mark old DOS
        // text files carry.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1a)
            return 0;
    }
    return 30;
}

// Text that may be a well log or a Post table: known by the menu that reads
// it, never chosen over a point table by content.
int IdentifyTextWeak(const unsigned char* head, std::size_t n, std::size_t size)
{
    // Keeps the yes or no of IdentifyText but lowers it to 10, so the point table's 30 beats it
    // for the same bytes.
    return IdentifyText(head, n, size) ? 10 : 0;
}

// Two letters are a thin magic: a text file that starts with "BM" and has 26 bytes also gets 60
// here, ahead of the 30 it gets as text.
int IdentifyBmp(const unsigned char* head, std::size_t n, std::size_t) { return StartsWith(head, n, "BM") && n >= 26 ? 60 : 0; }
// The length test comes first, so the three bytes are read only when they exist.
int IdentifyJpeg(const unsigned char* head, std::size_t n, std::size_t) { return n >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff ? 100 : 0; }
int IdentifyPng(const unsigned char* head, std::size_t n, std::size_t) { return StartsWith(head, n, "\x89PNG\r\n\x1a\n") ? 100 : 0; }

// Has the exact signature of FormatEntry::createVolume, so the "grid" entry can point at it.
Result CreateGrid(const std::string& path, const VolumeStore& store, ProgressReporter* progress)
{
    return WriteGridStore(path, store, progress);
}

// Builds the table in the order that the extension searches rely on. ".dat" falls to "points"
// before "welllog", "post" and "zmap", and ".grd" to "grid" before the two Surfer kinds. Moving an
// entry can therefore change which reader a file gets, while the dialogs follow the position
// numbers instead.
std::vector<FormatEntry> MakeFormats()
{
    using D = Dialog;
    std::vector<FormatEntry> f;
    // The braces of each call fill the entry only up to its last function pointer, the rest
    // keeping the defaults of the struct. Desktop data, dialog texts and fuzz names arrive as
    // separate arguments and are set here.
    auto add = [&f](FormatEntry e, FormatEntry::Desktop desktop, std::vector<DialogText> dialogs, const char* fuzz) {
        e.desktop = desktop;
        e.dialogs = std::move(dialogs);
        e.fuzz = fuzz;
        f.push_back(std::move(e));
    };
    // No identify function, so a scene scores -1 and is found by its ".g3d" name alone.
    add({"scene", "Voxmira图形文件", {"g3d"}, Holds::Scene, "application/x-voxmira-scene"},
        {"Voxmira scene", "Voxmira 三维图形文件", nullptr, "0", 60, true, true},
        {{D::FileOpen, 0, "Voxmira图形文件(*.G3D)|*.G3D"}, {D::SaveAs, 0, "三维图形文件(*.G3D)|*.G3D"}}, "scenefile");
    // The glob flag is false because other formats here use ".grd" too: the desktop learns this
    // type by "DSGD" only. Grids that begin with "DSBB" are recognised by IdentifyGrid but not by
    // that rule.
    add({"grid", "三维网格化文件", {"grd"}, Holds::Volume, "application/x-voxmira-grid", IdentifyGrid, "DSGD",
         ReadGridData, CreateGrid},
        {"Voxmira 3D grid", "三维数据体网格文件", nullptr, "0", 60, false, true},
        {{D::FileOpen, 2, "三维网格化文件(*.grd)|*.grd"}, {D::VolumeInput, 0, "三维数据体网格文件(*.grd)|*.grd"},
         {D::GridOutput, 0, "三维数据体网格文件(*.grd)|*.grd"}},
        "gridfile grid3d");
    // The offset range "0:256" lets the desktop find the element behind an XML declaration. The
    // magic contains '<' and quotes, which MimeInfoXml must escape.
    add({"vti", "VTK图像数据", {"vti"}, Holds::Volume, "application/x-vtk-image-data", IdentifyVti,
         "<VTKFile type=\"ImageData\"", ReadVtiData, WriteVtiStore},
        {"VTK image data", nullptr, "application/xml", "0:256", 50, true, true},
        {{D::FileOpen, 5, "VTK图像数据(*.vti)|*.vti"}, {D::SaveAs, 4, "VTK图像数据(*.vti)|*.vti"},
         {D::VolumeInput, 1, "VTK图像数据(*.vti)|*.vti"}},
        "vtifile");
    // The field's volumes: post-stack seismic, earth models, modelling packages' grids.
    add({"segy", "SEG-Y地震数据", {"sgy", "segy"}, Holds::Volume, "application/x-segy", IdentifySegy, nullptr,
         ReadSegyFile, WriteSegyStore},
        {"SEG-Y seismic data", "SEG-Y地震数据", nullptr, "0", 60, true, true},
        {{D::FileOpen, 8, "SEG-Y地震数据(*.sgy;*.segy)|*.sgy;*.segy"}, {D::SaveAs, 5, "SEG-Y地震数据(*.sgy;*.segy)|*.sgy;*.segy"},
         {D::VolumeInput, 3, "SEG-Y地震数据(*.sgy;*.segy)|*.sgy;*.segy"}},
        "segyfile");
    add({"netcdf", "NetCDF文件", {"nc"}, Holds::Volume, "application/x-netcdf", IdentifyNetcdf, nullptr,
         ReadNetcdfFile, WriteNetcdfStore},
        {"NetCDF data", "NetCDF文件", nullptr, "0", 60, true, true},
        {{D::FileOpen, 9, "NetCDF文件(*.nc)|*.nc"}, {D::SaveAs, 6, "NetCDF文件(*.nc)|*.nc"},
         {D::VolumeInput, 4, "NetCDF文件(*.nc)|*.nc"}},
        "netcdffile");
    add({"voxet", "GOCAD Voxet", {"vo"}, Holds::Volume, "application/x-gocad-voxet", IdentifyVoxet, "GOCAD Voxet",
         ReadVoxetFile, WriteVoxetStore},
        {"GOCAD voxet", "GOCAD Voxet", "text/plain", "0", 60, true, true},
        {{D::FileOpen, 10, "GOCAD Voxet(*.vo)|*.vo"}, {D::SaveAs, 7, "GOCAD Voxet(*.vo)|*.vo"},
         {D::VolumeInput, 5, "GOCAD Voxet(*.vo)|*.vo"}},
        "voxetfile");
    // The empty braces leave the desktop comment null, which keeps the type out of both
    // MimeInfoXml and DesktopMimeTypes. The same holds for the other entries written this way.
    add({"surfer", "Surfer GRID文件", {"grd"}, Holds::SurfaceGrid, "application/x-surfer-grid", IdentifySurfer}, {},
        {{D::SurfaceGridInput, 0, "Surfer网格化文件(*.grd)|*.grd"}, {D::SurfaceInput, 0, "Surfer网格化文件(*.grd)|*.grd"},
         {D::SliceExport, 0, "Surfer网格化数据文件(*.grd)|*.grd"}},
        "surfergrid");
    // One text may carry several filter items: the FileOpen text holds two, "*.dat" and "*.txt",
    // and DialogExtensions returns an extension for each.
    add({"points", "三维数据文件", {"dat", "txt"}, Holds::Points, "text/plain", IdentifyText}, {},
        {{D::FileOpen, 1, "三维数据文件(*.dat)|*.dat|三维数据文件(*.txt)|*.txt"},
         {D::PointInput, 0, "三维数据体文件(*.dat)|*.dat|三维数据体文件(*.txt)|*.txt"},
         {D::TableOutput, 0, "三维数据文件(*.dat)|*.dat"}, {D::SliceExport, 1, "数据文件(*.dat)|*.dat|数据文件(*.txt)|*.txt"}},
        "pointfile");
    add({"welllog", "测井数据文件", {"dat", "txt"}, Holds::WellLog, "text/plain", IdentifyTextWeak}, {},
        {{D::WellLogInput, 0, "测井数据文件(*.dat)|*.dat|测井数据文件(*.txt)|*.txt"}}, "welllog");
    add({"post", "Post文件", {"dat", "txt"}, Holds::Annotations, "text/plain", IdentifyTextWeak}, {},
        {{D::PostInput, 0, "Post文件(*.dat)|*.dat|Post文件(*.txt)|*.txt"}}, "postfile");
    add({"spectrum", "Surfer颜色定义文件", {"clr"}, Holds::Colors, "application/x-voxmira-color-spectrum"},
        {"colour spectrum", "色标文件", "text/plain"},
        {{D::ColorOpen, 0, "Surfer颜色定义文件(*.clr)|*.clr"}, {D::ColorSave, 0, "Surfer颜色定义文件(*.clr)|*.clr"},
         {D::LevelsSave, 1, "Surfer色标文件(*.clr)|*.clr"}},
        "colorfile");
    // In LevelsSave this entry has position 0 and "spectrum" position 1, so ".lvl" is listed first
    // there although "spectrum" is registered first.
    add({"levels", "Surfer色标文件", {"lvl"}, Holds::Colors, "application/x-voxmira-color-levels"},
        {"colour levels", "色阶文件", "text/plain"},
        {{D::ColorOpen, 1, "Surfer颜色定义文件(*.lvl)|*.lvl"}, {D::LevelsSave, 0, "Surfer色标文件(*.lvl)|*.lvl"}},
        "colorfile");
    add({"jpeg", "JPG图形文件", {"jpg", "jpeg"}, Holds::Picture, "image/jpeg", IdentifyJpeg}, {},
        {{D::FileOpen, 3, "JPG图形文件(*jpg)|*.jpg"}, {D::SaveAs, 2, "JPG图形文件(*jpg)|*.jpg"}}, "picture");
    add({"bmp", "BMP位图文件", {"bmp"}, Holds::Picture, "image/bmp", IdentifyBmp}, {},
        {{D::FileOpen, 4, "BMP位图文件(*.bmp)|*.bmp"}, {D::SaveAs, 3, "BMP位图文件(*.bmp)|*.bmp"},
         {D::TextureInput, 0, "Windows位图文件(*.bmp)|*.bmp"}},
        "bmp");
    add({"png", "PNG图形文件", {"png"}, Holds::Picture, "image/png", IdentifyPng}, {},
        {{D::FileOpen, 6, "PNG图形文件(*.png)|*.png"}}, "picture");
    add({"vrml", "VRML虚拟现实文件", {"wrl"}, Holds::Mesh, "model/vrml"}, {},
        {{D::SaveAs, 1, "VRML虚拟现实文件(*.wrl)|*.wrl"}}, nullptr);
    // A folder, not a file: IdentifyFile tells it by its metadata files.
    add({"zarr", "Zarr多尺度数据", {"zarr"}, Holds::Volume, "inode/directory", nullptr, nullptr, OpenZarrVolume,
         CreateZarrVolume},
        {}, {{D::FileOpen, 7, "Zarr多尺度数据(*.zarr)|*.zarr"}, {D::VolumeInput, 2, "Zarr多尺度数据(*.zarr)|*.zarr"}},
        nullptr);
    // 2D grids read through GDAL (Surfer 6/7 binary GRIDs keep their own reader), scene objects from the field, meshes out.
    const char* const grids = "gdalraster";
    add({"geotiff", "GeoTIFF栅格文件", {"tif", "tiff"}, Holds::SurfaceGrid, "image/tiff", IdentifyTiff}, {},
        {{D::SurfaceGridInput, 1, "GeoTIFF栅格文件(*.tif;*.tiff)|*.tif;*.tiff"},
         {D::SurfaceInput, 1, "GeoTIFF栅格文件(*.tif;*.tiff)|*.tif;*.tiff"}},
        grids);
    add({"esri-ascii", "ESRI ASCII栅格文件", {"asc"}, Holds::SurfaceGrid, "application/x-esri-ascii-grid", IdentifyEsriAscii,
         "ncols"},
        {"ESRI ASCII grid", nullptr, "text/plain", "0", 50, false, false}, {{D::SurfaceGridInput, 2, "ESRI ASCII栅格文件(*.asc)|*.asc"}, {D::SurfaceInput, 2, "ESRI ASCII栅格文件(*.asc)|*.asc"}},
        grids);
    // "dat" is listed here but "points" owns it by order, so IdentifyFile picks this entry for a
    // ".dat" file only through its content score.
    add({"zmap", "ZMAP+网格文件", {"zmap", "dat"}, Holds::SurfaceGrid, "text/plain", IdentifyZmap}, {},
        {{D::SurfaceGridInput, 3, "ZMAP+网格文件(*.zmap;*.dat)|*.zmap;*.dat"},
         {D::SurfaceInput, 3, "ZMAP+网格文件(*.zmap;*.dat)|*.zmap;*.dat"}},
        grids);
    add({"surfer-ascii", "Surfer ASCII网格文件", {"grd"}, Holds::SurfaceGrid, "application/x-surfer-ascii-grid",
         IdentifySurferAscii, "DSAA"},
        {"Surfer ASCII grid", nullptr, "text/plain", "0", 50, false, false}, {{D::SurfaceGridInput, 4, "Surfer ASCII网格文件(*.grd)|*.grd"}, {D::SurfaceInput, 4, "Surfer ASCII网格文件(*.grd)|*.grd"}},
        grids);
    // Known by name only in the dialogs: GDAL tells them by their content when they are read.
    // Its extensions are shared with other kinds (a NetCDF volume, a point table): the name alone never picks it.
    add({"raster", "其他GDAL栅格文件", {"img", "dem", "flt", "bil", "hgt", "ers"}, Holds::SurfaceGrid,
         "application/octet-stream", [](const unsigned char*, std::size_t, std::size_t) { return 0; }},
        {},
        {{D::SurfaceGridInput, 5, "其他GDAL栅格文件(*.nc;*.img;*.dem;*.xyz;*.flt;*.bil;*.hgt;*.ers)|*.nc;*.img;*.dem;*.xyz;*.flt;*.bil;*.hgt;*.ers"},
         {D::SurfaceInput, 5, "其他GDAL栅格文件(*.nc;*.img;*.dem;*.xyz;*.flt;*.bil;*.hgt;*.ers)|*.nc;*.img;*.dem;*.xyz;*.flt;*.bil;*.hgt;*.ers"}},
        grids);
    // The position numbers continue those of other entries: 6 in SurfaceInput follows the 2D grids
    // at 0 to 5, and 3 in MeshOutput follows PLY, OBJ and STL at 0 to 2, which are registered
    // further down.
    add({"tsurf", "GOCAD TSurf曲面文件", {"ts"}, Holds::Surface, "application/x-gocad-tsurf", IdentifyTSurf, "GOCAD TSurf"},
        {"GOCAD TSurf surface", "GOCAD TSurf三角网曲面", "text/plain", "0", 60, false, false}, {{D::SurfaceInput, 6, "GOCAD TSurf曲面文件(*.ts)|*.ts"}, {D::MeshOutput, 3, "GOCAD TSurf曲面文件(*.ts)|*.ts"}},
        "tsurf");
    add({"las", "LAS测井数据文件", {"las"}, Holds::WellLog, "application/x-las-well-log", IdentifyLas, "~V"},
        {"LAS well log", nullptr, "text/plain", "0", 50, false, false},
        {{D::WellLogInput, 1, "LAS测井数据文件(*.las)|*.las"}}, "lasfile");
    add({"gocad-well", "GOCAD井文件", {"wl"}, Holds::WellLog, "application/x-gocad-well", IdentifyGocadWell, "GOCAD Well"},
        {"GOCAD well", nullptr, "text/plain", "0", 60, false, false}, {{D::WellLogInput, 2, "GOCAD井文件(*.wl)|*.wl"}, {D::WellPathInput, 0, "GOCAD井文件(*.wl)|*.wl"}}, "wellpath");
    // The dialog texts accept ".csv" and ".txt" as well, but only "dev" is an extension of the
    // entry. FormatInDialog can thus return it for a ".csv" path, while IdentifyFile needs the
    // content to say so.
    add({"survey", "测斜数据文件", {"dev"}, Holds::WellLog, "text/plain", IdentifyDeviationSurvey}, {},
        {{D::WellLogInput, 3, "测斜数据文件(*.dev;*.csv;*.txt)|*.dev;*.csv;*.txt"},
         {D::WellPathInput, 1, "测斜数据文件(*.dev;*.csv;*.txt)|*.dev;*.csv;*.txt"}},
        "wellpath");
    // The mesh entries from here on have neither an identify function nor a reader. They exist for
    // the save dialog and for naming the file when someone tries to open one.
    add({"ply", "PLY网格文件", {"ply"}, Holds::Mesh, "model/x-ply"}, {}, {{D::MeshOutput, 0, "PLY网格文件(*.ply)|*.ply"}},
        nullptr);
    add({"obj", "OBJ网格文件", {"obj"}, Holds::Mesh, "model/obj"}, {}, {{D::MeshOutput, 1, "OBJ网格文件(*.obj)|*.obj"}},
        nullptr);
    add({"stl", "STL网格文件", {"stl"}, Holds::Mesh, "model/stl"}, {}, {{D::MeshOutput, 2, "STL网格文件(*.stl)|*.stl"}},
        nullptr);
    return f;
}

// The dialog's texts in their order.
std::vector<std::pair<const DialogText*, const FormatEntry*>> DialogItems(Dialog dialog)
{
    std::vector<std::pair<const DialogText*, const FormatEntry*>> items;
    for (const FormatEntry& e : Formats())
        for (const DialogText& t : e.dialogs)
            if (t.dialog == dialog)
                items.emplace_back(&t, &e);
    // Stable, so texts with equal positions in one dialog keep registry order. DialogFilter and
    // DialogExtensions both go through this list, which is what keeps item numbers and extensions
    // aligned.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first->position < b.first->position; });
    return items;
}

// The patterns of a filter text "desc|pat|desc|pat", one per item.
std::vector<std::string> Patterns(const char* filter)
{
    // Splits at every '|' and keeps the odd parts: "A|*.dat|B|*.txt" gives four parts and returns
    // "*.dat" and "*.txt".
    std::vector<std::string> parts, patterns;
    const std::string s = filter;
    for (std::size_t at = 0; at <= s.size();) {
        // Past the last bar, find returns npos; min turns that into the end of the text, so the
        // last part is kept and the loop then ends.
        const std::size_t bar = std::min(s.find('|', at), s.size());
        parts.push_back(s.substr(at, bar - at));
        at = bar + 1;
    }
    for (std::size_t i = 1; i < parts.size(); i += 2)
        patterns.push_back(parts[i]);
    return patterns;
}

// The extensions of one filter's pattern ("*.sgy;*.segy": sgy, segy), in order.
std::vector<std::string> PatternExtensions(const std::string& pattern)
{
    // The loop runs at least once even for an empty pattern, so the result is never empty.
    // DialogExtensions relies on this when it calls front().
    std::vector<std::string> out;
    for (std::size_t at = 0; at <= pattern.size();) {
        const std::size_t semi = std::min(pattern.find(';', at), pattern.size());
        out.push_back(ExtensionOf(pattern.substr(at, semi - at)));
        at = semi + 1;
    }
    return out;
}

// Makes text fit for element content and for attributes in double quotes; an apostrophe is left as
// it is, so it must not go into a single-quoted attribute. Bytes of UTF-8 characters pass through
// unchanged. The text must not be null.
std::string XmlEscape(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p)
        switch (*p) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += *p;
        }
    return out;
}

} // namespace

// The pattern list is used twice, for display and for matching: "segy" ends in
// "(*.sgy;*.segy)|*.sgy;*.segy". No bar follows the last pattern.
std::string FormatEntry::Filter() const
{
    std::string pats;
    for (std::size_t i = 0; i < extensions.size(); ++i)
        pats += (i ? ";*." : "*.") + std::string(extensions[i]);
    return std::string(name) + "(" + pats + ")|" + pats;
}

// An exact comparison, so the caller passes a lower-case extension without its dot, as ExtensionOf
// returns it.
bool FormatEntry::HasExtension(const std::string& ext) const
{
    for (const char* e : extensions)
        if (ext == e)
            return true;
    return false;
}

const std::vector<FormatEntry>& Formats()
{
    // Built once, on the first call, and C++ makes other threads wait for it. The vector must stay
    // unchanged afterwards: pointers to its entries and dialog texts are handed out, and
    // IdentifyFile turns such a pointer back into an index.
    static const std::vector<FormatEntry> formats = MakeFormats();
    return formats;
}

const FormatEntry* FormatById(const std::string& id)
{
    for (const FormatEntry& e : Formats())
        if (id == e.id)
            return &e;
    return nullptr;
}

// The folder part is cut off first, so a dot in a folder's name does not count: "a.b/file" gives
// an empty text, "x/Model.GRD" gives "grd". Only '/' separates components, and only A to Z are
// lowered, leaving other bytes of the name alone.
std::string ExtensionOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = base.find_last_of('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = base.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return ext;
}

// The kind settles shared extensions: "x.grd" gives "grid" for Volume and "surfer" for
// SurfaceGrid. For volumes a non-null createVolume is also required, and WriteVolumeFile calls it
// without a further test.
const FormatEntry* FormatForWriting(const std::string& path, Holds holds)
{
    const std::string ext = ExtensionOf(path);
    for (const FormatEntry& e : Formats())
        if (e.holds == holds && e.HasExtension(ext) && (holds != Holds::Volume || e.createVolume))
            return &e;
    return nullptr;
}

const FormatEntry* IdentifyFile(const std::string& path) { return IdentifyFile(path, nullptr); }

const FormatEntry* IdentifyFile(const std::string& path, int* scoreOut)
{
    // Set before anything can fail, so a caller gets 0 and not an old value when the file cannot
    // be opened.
    if (scoreOut)
        *scoreOut = 0;
    // A chunked store is a folder holding Zarr metadata.
    if (IsZarrStore(path)) {
        if (scoreOut)
            *scoreOut = 100;
        return FormatById("zarr");
    }
    // A FIFO is refused at once instead of waiting for a writer.
    InputFile file(path);
    if (!file.ok())
        return nullptr;
    // Left uninitialised: only the first n bytes are filled, so an identify function may not look
    // beyond n.
    unsigned char head[kSniffBytes];
    const std::size_t n = file.ReadAt(0, head, sizeof head);
    const FormatEntry* best = nullptr;
    int bestScore = 0;
    // One score per entry, in registry order, with -1 where there is no identify function. The
    // positions must match Formats(), as the lookup below uses them.
    std::vector<int> scores;
    for (const FormatEntry& e : Formats()) {
        const int s = e.identify ? e.identify(head, n, std::size_t(file.size())) : -1;
        scores.push_back(s);
        // Strictly greater, so the earlier entry keeps a tie, and scores of 0 and -1 never become
        // the best.
        if (s > bestScore) {
            best = &e;
            bestScore = s;
        }
    }
    // Reports the score of the entry returned, not the best score seen. If text scoring 30 as
    // "points" is named "x.bmp", the name picks "bmp" and the score is 0.
    const auto chosen = [&](const FormatEntry* e) {
        if (scoreOut)
            *scoreOut = e ? scores[std::size_t(e - Formats().data())] : 0;
        return e;
    };
    // Sure content wins over the name; a mere guess (any text may be a
    // table) gives way to the format the name gives, whose reader then says
    // what is wrong with the file.
    if (best && bestScore >= 50)
        return chosen(best);
    // Reached with a best score under 50 or none. A name without an extension matches no entry and
    // falls through to the weak guess, which may be null.
    const std::string ext = ExtensionOf(path);
    for (const FormatEntry& e : Formats())
        if (e.HasExtension(ext))
            return chosen(&e);
    return chosen(best);
}

// Builds the message from the entry's dialog name and a menu hint chosen by what the format holds.
// A new Holds value needs a case here, or its message ends after the name.
std::string WhereItOpens(const FormatEntry& e)
{
    const std::string is = std::string("这是") + e.name;
    switch (e.holds) {
    case Holds::Volume: return is + "（三维数据体），请用“文件”→“打开”打开。";
    case Holds::Scene: return is + "，请用“文件”→“打开”打开。";
    case Holds::Picture: return is + "，请用“文件”→“打开”打开（显示图片）。";
    case Holds::Points: return is + "（散点数据），请用“文件”→“打开”打开并网格化。";
    case Holds::SurfaceGrid:
        return is + "（二维网格），请用“导入图形”→“添加Surfer GRID曲面”或“添加Surfer GRID切片”打开，"
                    "或用“编辑”→“叠加地形”叠加到数据体上。";
    case Holds::WellLog: return is + "，请用“导入图形”→“载入测井数据”打开。";
    case Holds::Surface: return is + "，请用“导入图形”菜单打开。";
    case Holds::Mesh: return is + "，程序只写出这种文件，不能读入。";
    case Holds::Annotations: return is + "，请用“编辑”→“点位标注”打开。";
    case Holds::Colors: return is + "，请用“查看”→“调整色标”读入。";
    }
    return is + "。";
}

// Sends the file to its reader, or explains the refusal. A volume format chosen by name alone
// still reaches its reader, even with score 0.
Result OpenVolumeFile(const std::string& path, const OpenOptions& options, VolumeData& out)
{
    int score = 0;
    const FormatEntry* e = IdentifyFile(path, &score);
    if (!e) {
        // Separates a path that is no regular file (-1) from a file whose content and name match
        // nothing (-2).
        if (!IsRegularFile(path))
            return Result::Fail(-1, "打开文件出错！");
        return Result::Fail(-2, "文件格式不对！无法识别这个文件的内容，它不是程序能读入的数据体。");
    }
    // A volume format, by content or by name: its reader says what is wrong
    // (a volume the work at hand cannot hold within the budget is refused first).
    if (e->holds == Holds::Volume && e->openVolume) {
        if (Result fits = CheckWholeVolumeFile(path); !fits)
            return fits;
        return e->openVolume(path, options, out);
    }
    // Only the name says what it is, and the bytes say otherwise.
    if (score == 0)
        return Result::Fail(-2, "文件格式不对！无法识别这个文件的内容，它不是程序能读入的数据体。");
    // Reached with a positive score or with -1. A ".ply" file with unrecognised content scores -1,
    // so the user is told the program only writes that kind.
    return Result::Fail(-2, "文件格式不对！" + WhereItOpens(*e));
}

Result WriteVolumeFile(const std::string& path, const GridHeader& header, const float* values, ProgressReporter* progress)
{
    if (!values)
        return Result::Fail(-5, "写入文件出错！");
    // The temporary MemoryStore lives until the whole call returns, so the writer can use it
    // throughout.
    return WriteVolumeFile(path, MemoryStore(header, values), progress);
}

Result WriteVolumeFile(const std::string& path, const VolumeStore& store, ProgressReporter* progress)
{
    const FormatEntry* e = FormatForWriting(path, Holds::Volume);
    if (!e)
        return Result::Fail(-5, "不支持的文件类型！");
    return e->createVolume(path, store, progress);
}

// Joins the texts once per dialog and returns the cached string on later calls. Cached strings are
// never altered or removed, which keeps each returned pointer valid.
const char* DialogFilter(Dialog dialog)
{
    // A deque keeps every element where it is: the texts handed out stay valid.
    static std::deque<std::pair<Dialog, std::string>> cache;
    static std::mutex lock;
    // Held during building too, so two threads cannot add the same dialog twice. Nothing called
    // below may call DialogFilter again, since the mutex is not recursive.
    const std::lock_guard<std::mutex> guard(lock);
    for (const auto& [d, text] : cache)
        if (d == dialog)
            return text.c_str();
    std::string text;
    for (const auto& [t, e] : DialogItems(dialog))
        text += std::string(t->filter) + "|";
    // Each text above already ends in one bar, so Save As needs just one more to close the list
    // with the double bar.
    text += dialog == Dialog::SaveAs ? "|" : "ALL Files(*.*)|*.*||";
    cache.emplace_back(dialog, std::move(text));
    return cache.back().second.c_str();
}

// For SaveAs this gives g3d, wrl, jpg, bmp, vti, sgy, nc, vo, following positions 0 to 7. The "ALL
// Files" item has no entry here, so an index taken from the dialog may lie one past the end.
std::vector<std::string> DialogExtensions(Dialog dialog)
{
    std::vector<std::string> out;
    for (const auto& [t, e] : DialogItems(dialog))
        for (const std::string& p : Patterns(t->filter))
            out.push_back(PatternExtensions(p).front()); // one per filter: the first is the one written
    return out;
}

// Matches against the patterns shown in the dialog, not the entry's own extensions, and the lowest
// position wins. A ".txt" path is "welllog" in WellLogInput but "survey" in WellPathInput.
const FormatEntry* FormatInDialog(Dialog dialog, const std::string& path)
{
    const std::string ext = ExtensionOf(path);
    for (const auto& [t, e] : DialogItems(dialog))
        for (const std::string& p : Patterns(t->filter))
            for (const std::string& x : PatternExtensions(p))
                if (x == ext)
                    return e;
    return nullptr;
}

// Writes a block for each entry that has a desktop comment and a MIME type. Globs and magic are
// independent: "segy" gets globs only, "grid" magic only, "vti" both.
std::string MimeInfoXml()
{
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<!-- Written by the build from the program's format registry. -->\n"
                    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const FormatEntry& e : Formats()) {
        const FormatEntry::Desktop& d = e.desktop;
        if (!d.comment || !e.mime)
            continue;
        x += std::string("  <mime-type type=\"") + e.mime + "\">\n";
        x += std::string("    <comment>") + XmlEscape(d.comment) + "</comment>\n";
        // This element takes the dialog name when there is no Chinese comment, so it is never
        // passed a null.
        x += std::string("    <comment xml:lang=\"zh_CN\">") + XmlEscape(d.zhComment ? d.zhComment : e.name) +
             "</comment>\n";
        if (d.subClassOf)
            x += std::string("    <sub-class-of type=\"") + d.subClassOf + "\"/>\n";
        else
            x += "    <generic-icon name=\"application-x-generic\"/>\n";
        if (d.glob)
            for (const char* ext : e.extensions)
                x += std::string("    <glob pattern=\"*.") + ext + "\"/>\n";
        if (e.mimeMagic)
            x += "    <magic priority=\"" + std::to_string(d.magicPriority) + "\">\n      <match type=\"string\" offset=\"" +
                 d.magicOffset + "\" value=\"" + XmlEscape(e.mimeMagic) + "\"/>\n    </magic>\n";
        x += "  </mime-type>\n";
    }
    return x + "</mime-info>\n";
}

// Needs the opens flag besides the comment, so the colour files and LAS logs are described in the
// XML but not offered to the window. Every type ends in a semicolon, the last one too.
std::string DesktopMimeTypes()
{
    std::string list;
    for (const FormatEntry& e : Formats())
        if (e.desktop.comment && e.desktop.opens && e.mime)
            list += std::string(e.mime) + ";";
    return list;
}

// Splits each entry's names at spaces and keeps the first appearance of each. "gridfile grid3d"
// gives two lines, while "colorfile", named by both colour entries, gives one.
std::string FuzzTargetList()
{
    std::vector<std::string> seen;
    std::string list;
    for (const FormatEntry& e : Formats()) {
        if (!e.fuzz)
            continue;
        const std::string names = e.fuzz;
        for (std::size_t at = 0; at < names.size();) {
            const std::size_t end = std::min(names.find(' ', at), names.size());
            const std::string name = names.substr(at, end - at);
            // The empty test skips the gap that doubled spaces would leave.
            if (!name.empty() && std::find(seen.begin(), seen.end(), name) == seen.end()) {
                seen.push_back(name);
                list += name + "\n";
            }
            at = end + 1;
        }
    }
    return list;
}

} // namespace vox

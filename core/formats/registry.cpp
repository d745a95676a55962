#include "core/formats/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/formats/gridfile.h"
#include "core/formats/netcdffile.h"
#include "core/formats/segyfile.h"
#include "core/formats/voxetfile.h"
#include "core/formats/vtifile.h"
#include "core/store/zarrstore.h"
#include "core/model/voxdoc.h"

namespace vox {

namespace {

bool StartsWith(const unsigned char* head, std::size_t n, const char* magic)
{
    const std::size_t m = std::strlen(magic);
    return n >= m && std::memcmp(head, magic, m) == 0;
}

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
    if (n < 16)
        return dsgd ? 60 : 0;
    const std::int64_t nx = I32At(head + 4), ny = I32At(head + 8), nz = I32At(head + 12);
    const bool counts = nx >= 2 && ny >= 2 && nz >= 2 && nx < (1 << 24) && ny < (1 << 24) && nz < (1 << 24);
    const bool sized = counts && std::uint64_t(kGridHeaderSize) + 4ull * std::uint64_t(nx * ny) * std::uint64_t(nz) == size;
    if (dsgd)
        return sized ? 100 : 70; // a damaged grid file is still ours: its reader says what is wrong
    return sized ? 90 : 0;
}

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
    return 56 + 4ull * std::uint64_t(nx) * std::uint64_t(ny) == size ? 95 : 40;
}

int IdentifyVti(const unsigned char* head, std::size_t n, std::size_t)
{
    const std::string text(reinterpret_cast<const char*>(head), std::min<std::size_t>(n, 1024));
    const auto at = text.find("<VTKFile");
    if (at == std::string::npos)
        return 0;
    return text.find("ImageData", at) != std::string::npos ? 100 : 20;
}

int IdentifyBmp(const unsigned char* head, std::size_t n, std::size_t) { return StartsWith(head, n, "BM") && n >= 26 ? 60 : 0; }
int IdentifyJpeg(const unsigned char* head, std::size_t n, std::size_t) { return n >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff ? 100 : 0; }
int IdentifyPng(const unsigned char* head, std::size_t n, std::size_t) { return StartsWith(head, n, "\x89PNG\r\n\x1a\n") ? 100 : 0; }

Result OpenGrid(const std::string& path, const OpenOptions&, VolumeData& out)
{
    CVoxDoc doc;
    const int r = ReadGridFile(doc, path, false);
    if (r == GridCancelled)
        return Result::Cancelled();
    // The reader's codes are its own; only a stopped read may carry kWorkCancelled.
    if (r != GridOk)
        return Result::Fail(r == kWorkCancelled ? -3 : r, r == GridOpenError ? "打开文件出错！" : r == GridNoMemory ? "分配内存失败！" : "文件格式不对！");
    out.header = doc.grid.Header();
    out.values = std::move(doc.grid.values);
    return Result::Ok();
}

Result CreateGrid(const std::string& path, const GridHeader& h, const float* values, ProgressReporter*)
{
    return WriteGridFile(path, h, values) == GridOk ? Result::Ok() : Result::Fail(GridWriteError, "写入GRD文件出错！");
}

Result OpenVti(const std::string& path, const OpenOptions&, VolumeData& out)
{
    const int r = ReadVtiImage(path, out.header, out.values);
    if (r != VtiOk)
        return Result::Fail(r == kWorkCancelled ? -3 : r, r == VtiOpenError ? "打开文件出错！" : r == VtiNoMemory ? "分配内存失败！" : "文件格式不对！");
    return Result::Ok();
}

Result CreateVti(const std::string& path, const GridHeader& h, const float* values, ProgressReporter*)
{
    return WriteVtiFile(path, h, values) == VtiOk ? Result::Ok() : Result::Fail(VtiWriteError, "写入VTI文件出错！");
}

std::vector<FormatEntry> MakeFormats()
{
    std::vector<FormatEntry> f;
    f.push_back({"scene", "Voxmira图形文件", {"g3d"}, Holds::Scene, "application/x-voxmira-scene"});
    f.push_back({"grid", "三维网格化文件", {"grd"}, Holds::Volume, "application/x-voxmira-grid", IdentifyGrid, "DSGD",
                 OpenGrid, CreateGrid});
    f.push_back({"vti", "VTK图像数据", {"vti"}, Holds::Volume, "application/x-vtk-image-data", IdentifyVti, nullptr,
                 OpenVti, CreateVti});
    f.push_back({"segy", "SEG-Y地震数据", {"sgy", "segy"}, Holds::Volume, "application/x-segy", IdentifySegy, nullptr,
                 ReadSegyFile, WriteSegyFile});
    f.push_back({"netcdf", "NetCDF文件", {"nc"}, Holds::Volume, "application/x-netcdf", IdentifyNetcdf, nullptr,
                 ReadNetcdfFile, WriteNetcdfFile});
    f.push_back({"voxet", "GOCAD Voxet", {"vo"}, Holds::Volume, "application/x-gocad-voxet", IdentifyVoxet, "GOCAD Voxet",
                 ReadVoxetFile, WriteVoxetFile});
    f.push_back({"surfer", "Surfer GRID文件", {"grd"}, Holds::SurfaceGrid, "application/x-surfer-grid", IdentifySurfer});
    f.push_back({"points", "三维数据文件", {"dat", "txt"}, Holds::Points, "text/plain"});
    f.push_back({"jpeg", "JPG图形文件", {"jpg", "jpeg"}, Holds::Picture, "image/jpeg", IdentifyJpeg});
    f.push_back({"bmp", "BMP位图文件", {"bmp"}, Holds::Picture, "image/bmp", IdentifyBmp});
    f.push_back({"png", "PNG图形文件", {"png"}, Holds::Picture, "image/png", IdentifyPng});
    f.push_back({"vrml", "VRML文件", {"wrl"}, Holds::Mesh, "model/vrml"});
    // A folder, not a file: IdentifyFile tells it by its metadata files.
    f.push_back({"zarr", "Zarr多尺度数据", {"zarr"}, Holds::Volume, "inode/directory", nullptr, nullptr,
                 OpenZarrVolume, CreateZarrVolume});
    return f;
}

} // namespace

std::string FormatEntry::Filter() const
{
    std::string pats;
    for (std::size_t i = 0; i < extensions.size(); ++i)
        pats += (i ? ";*." : "*.") + std::string(extensions[i]);
    return std::string(name) + "(" + pats + ")|" + pats;
}

bool FormatEntry::HasExtension(const std::string& ext) const
{
    for (const char* e : extensions)
        if (ext == e)
            return true;
    return false;
}

const std::vector<FormatEntry>& Formats()
{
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

const FormatEntry* FormatForWriting(const std::string& path, Holds holds)
{
    const std::string ext = ExtensionOf(path);
    for (const FormatEntry& e : Formats())
        if (e.holds == holds && e.HasExtension(ext) && (holds != Holds::Volume || e.createVolume))
            return &e;
    return nullptr;
}

const FormatEntry* IdentifyFile(const std::string& path)
{
    // A chunked store is a folder holding Zarr metadata.
    if (IsZarrStore(path))
        return FormatById("zarr");
    // Non-blocking, so that a FIFO is refused at once instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    unsigned char head[kSniffBytes];
    std::size_t n = 0;
    while (n < sizeof head) {
        const ssize_t got = ::pread(fd, head + n, sizeof head - n, off_t(n));
        if (got <= 0)
            break;
        n += std::size_t(got);
    }
    ::close(fd);
    const FormatEntry* best = nullptr;
    int bestScore = 0;
    for (const FormatEntry& e : Formats()) {
        if (!e.identify)
            continue;
        const int s = e.identify(head, n, std::size_t(st.st_size));
        if (s > bestScore) {
            best = &e;
            bestScore = s;
        }
    }
    if (best && bestScore >= 50)
        return best;
    const std::string ext = ExtensionOf(path);
    for (const FormatEntry& e : Formats())
        if (!e.identify && e.HasExtension(ext))
            return &e;
    return best;
}

Result OpenVolumeFile(const std::string& path, const OpenOptions& options, VolumeData& out)
{
    const FormatEntry* e = IdentifyFile(path);
    if (!e || e->holds != Holds::Volume) {
        // A volume file too damaged to be told by its content is still read
        // by the reader its extension names, which says what is wrong.
        const std::string ext = ExtensionOf(path);
        for (const FormatEntry& f : Formats())
            if (f.holds == Holds::Volume && f.openVolume && f.HasExtension(ext) && (!e || !e->identify)) {
                e = &f;
                break;
            }
    }
    if (!e) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return Result::Fail(-1, "打开文件出错！");
        return Result::Fail(-3, "文件格式不对！");
    }
    if (e->holds != Holds::Volume || !e->openVolume)
        return Result::Fail(-3, std::string("文件格式不对！这是") + e->name + "，不是三维数据体。");
    return e->openVolume(path, options, out);
}

Result WriteVolumeFile(const std::string& path, const GridHeader& header, const float* values, ProgressReporter* progress)
{
    const FormatEntry* e = FormatForWriting(path, Holds::Volume);
    if (!e)
        return Result::Fail(-5, "不支持的文件类型！");
    return e->createVolume(path, header, values, progress);
}

std::string OpenFilter(const std::vector<Holds>& holds)
{
    std::string f;
    for (const FormatEntry& e : Formats())
        if (std::find(holds.begin(), holds.end(), e.holds) != holds.end() &&
            (e.holds != Holds::Volume || e.openVolume))
            f += e.Filter() + "|";
    return f + "ALL Files(*.*)|*.*||";
}

std::string VolumeWriteFilter()
{
    std::string f;
    for (const FormatEntry& e : Formats())
        if (e.holds == Holds::Volume && e.createVolume)
            f += e.Filter() + "|";
    return f + "|";
}

std::string MimeInfoXml()
{
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const FormatEntry& e : Formats()) {
        if (!e.mime || std::strncmp(e.mime, "application/x-", 14) != 0)
            continue; // the desktop knows the common types already
        x += std::string("  <mime-type type=\"") + e.mime + "\">\n";
        x += std::string("    <comment xml:lang=\"zh_CN\">") + e.name + "</comment>\n";
        if (e.mimeMagic)
            x += std::string("    <magic priority=\"60\"><match type=\"string\" offset=\"0\" value=\"") + e.mimeMagic +
                 "\"/></magic>\n";
        else
            for (const char* ext : e.extensions)
                x += std::string("    <glob pattern=\"*.") + ext + "\"/>\n";
        x += "  </mime-type>\n";
    }
    return x + "</mime-info>\n";
}

} // namespace vox

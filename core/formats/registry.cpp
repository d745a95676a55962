#include "core/formats/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/formats/gridfile.h"
#include "core/formats/vtifile.h"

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
    // Another VTK data set is still a VTK file: its reader says what it holds.
    return text.find("ImageData", at) != std::string::npos ? 100 : 55;
}

// Text a person or a program wrote: no NUL and no control bytes beside
// tab, line breaks and form feed in the first bytes. Any text file may be a
// point table, so this is a weak guess that every magic beats.
int IdentifyText(const unsigned char* head, std::size_t n, std::size_t)
{
    if (n == 0)
        return 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = head[i];
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1a)
            return 0;
    }
    return 30;
}

int IdentifyBmp(const unsigned char* head, std::size_t n, std::size_t) { return StartsWith(head, n, "BM") && n >= 26 ? 60 : 0; }
int IdentifyJpeg(const unsigned char* head, std::size_t n, std::size_t) { return n >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff ? 100 : 0; }
int IdentifyPng(const unsigned char* head, std::size_t n, std::size_t) { return StartsWith(head, n, "\x89PNG\r\n\x1a\n") ? 100 : 0; }

Result CreateGrid(const std::string& path, const GridHeader& h, const float* values, ProgressReporter*)
{
    return WriteGridFile(path, h, values) == GridOk ? Result::Ok() : Result::Fail(GridWriteError, "写入GRD文件出错！");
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
                 ReadGridData, CreateGrid});
    f.push_back({"vti", "VTK图像数据", {"vti"}, Holds::Volume, "application/x-vtk-image-data", IdentifyVti, nullptr,
                 ReadVtiData, CreateVti});
    f.push_back({"surfer", "Surfer GRID文件", {"grd"}, Holds::SurfaceGrid, "application/x-surfer-grid", IdentifySurfer});
    f.push_back({"points", "三维数据文件", {"dat", "txt"}, Holds::Points, "text/plain", IdentifyText});
    f.push_back({"jpeg", "JPG图形文件", {"jpg", "jpeg"}, Holds::Picture, "image/jpeg", IdentifyJpeg});
    f.push_back({"bmp", "BMP位图文件", {"bmp"}, Holds::Picture, "image/bmp", IdentifyBmp});
    f.push_back({"png", "PNG图形文件", {"png"}, Holds::Picture, "image/png", IdentifyPng});
    f.push_back({"vrml", "VRML文件", {"wrl"}, Holds::Mesh, "model/vrml"});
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

Result OpenVolumeFile(const std::string& path, const OpenOptions& options, VolumeData& out)
{
    const FormatEntry* e = IdentifyFile(path);
    if (!e) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return Result::Fail(-1, "打开文件出错！");
        // Nothing tells the bytes: a volume format named by the extension says what is wrong.
        const std::string ext = ExtensionOf(path);
        for (const FormatEntry& v : Formats())
            if (v.holds == Holds::Volume && v.openVolume && v.HasExtension(ext))
                return v.openVolume(path, options, out);
        return Result::Fail(-2, "文件格式不对！无法识别这个文件的内容，它不是程序能读入的数据体。");
    }
    if (e->holds != Holds::Volume || !e->openVolume)
        return Result::Fail(-2, "文件格式不对！" + WhereItOpens(*e));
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

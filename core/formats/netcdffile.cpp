/*
 * Reads one three-dimensional variable of a NetCDF file into a VolumeData and writes a volume out
 * as a NetCDF-4 file. Reading goes from the first bytes and the open library handle to the choice
 * of a variable, then to its axes, coordinates and missing-value rules, and last to its data,
 * which Place scatters into volume order piece by piece. Classic files also have their header
 * walked by hand, to learn how long the file must be. Throughout, the file's vertical axis Z is
 * the volume's Y and the file's Y is the volume's Z, in reading and in writing alike. Writing
 * builds a temporary file through the library and then copies its bytes into an AtomicFile.
 */
#include "core/formats/netcdffile.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <dlfcn.h>
#include <netcdf.h>

#include "core/base/atomicfile.h"
#include "core/base/blank.h"
#include "core/base/inputfile.h"
#include "core/formats/gridfile.h"
#include "core/formats/slabwriting.h"

namespace vox {

namespace {

// These codes go to the caller inside a Result. NcNoVariable also covers a variable that exists
// but is not a numeric one of rank three.
enum NetcdfCode {
    NcOpenError = -1,
    NcBadFormat = -3, // (-2 is the code of a stopped read)
    NcNoVariable = -8,
    NcNoMemory = -4,
    NcWriteError = -5,
    NcReadError = -7,
};

Result Bad(const std::string& why) { return Result::Fail(NcBadFormat, "文件格式不对！" + why); }

// Closes the dataset on every way out of a function. An id of -1 means there is nothing to close;
// the writer sets it back to -1 before it closes the file itself, so that the dataset is not
// closed twice.
struct NcCloser {
    int id = -1;
    ~NcCloser() { if (id >= 0) nc_close(id); }
};

// The byte after "CDF" is the version: 1 has 32-bit offsets, 2 has 64-bit offsets, 5 has 64-bit
// counts as well. OpenNc keeps this byte, since ClassicHeader needs it to know the field widths.
bool IsClassicMagic(const unsigned char* h, std::size_t n)
{
    return n >= 4 && h[0] == 'C' && h[1] == 'D' && h[2] == 'F' && (h[3] == 1 || h[3] == 2 || h[3] == 5);
}

// The signature is looked for at the start of the file only, so an HDF5 file that begins with a
// user block is not recognised.
bool IsHdf5Magic(const unsigned char* h, std::size_t n)
{
    return n >= 8 && std::memcmp(h, "\x89HDF\r\n\x1a\n", 8) == 0;
}

// The classic formats leave the end of a cut file to be read as zeros; the
// header's own offsets say how long the file must be. Walks the header
// (without trusting any count beyond the file) and returns the bytes the
// variable `wanted` needs, or -1 when the header is damaged.
class ClassicHeader {
public:
    // Version 5 widens the counts (wide_); versions 2 and 5 both widen the variables' data offsets
    // (begin64_). A wrong version here would shift all later fields of the walk.
    ClassicHeader(int fd, std::uint64_t size, int version) : fd_(fd), size_(size), wide_(version == 5), begin64_(version != 1) {}

    // Fills needEnd for the variable named `wanted`; false when the header cannot be walked.
    bool Walk(const std::string& wanted, std::uint64_t& needEnd)
    {
        // The walk starts after the four magic bytes and must read each field in file order,
        // because nothing but the fields before it tells where the next one lies.
        pos_ = 4;
        std::uint64_t numrecs;
        if (!Count(numrecs))
            return false;
        if (numrecs == (wide_ ? ~0ull : 0xffffffffull))
            numrecs = 0; // streaming: the count is not yet known
        // Dimensions.
        std::vector<std::uint64_t> dimLen;
        std::uint64_t tag, n;
        if (!Word(tag) || !Count(n))
            return false;
        // A tag of 0 stands for an absent list; otherwise the tag must be the one of the dimension
        // list.
        if (tag != 0 && tag != 0x0A)
            return false;
        // A dimension takes at least 8 bytes, a name length and a size, so a larger count cannot
        // be true. This bounds the loop and the growth of dimLen on a damaged file.
        if (n > size_ / 8)
            return false;
        for (std::uint64_t d = 0; d < n; ++d) {
            std::string name;
            std::uint64_t len;
            if (!Name(name) || !Count(len))
                return false;
            dimLen.push_back(len);
        }
        if (!SkipAttributes())
            return false;
        if (!Word(tag) || !Count(n))
            return false;
        if (tag != 0 && tag != 0x0B)
            return false;
        if (n > size_ / 8)
            return false;
        // slab is the number of bytes of the whole variable or, for a record variable, of one
        // record of it.
        struct Var { std::string name; bool record; std::uint64_t vsize, begin, slab; };
        std::vector<Var> vars;
        for (std::uint64_t v = 0; v < n; ++v) {
            Var var;
            std::uint64_t rank;
            if (!Name(var.name) || !Count(rank) || rank > 1024)
                return false;
            // The product of the dimension lengths, leaving out the record dimension. It sticks at
            // size_ + 1 once it overflows or passes the file size, since that many elements cannot
            // fit in the file at a byte or more each.
            std::uint64_t elems = 1;
            var.record = false;
            for (std::uint64_t r = 0; r < rank; ++r) {
                std::uint64_t id;
                if (!Count(id) || id >= dimLen.size())
                    return false;
                // A length of 0 marks the record dimension, which can only come first in a
                // variable. For dimensions (record, 10, 20) elems ends as 200, the elements of one
                // record.
                if (dimLen[id] == 0 && r == 0)
                    var.record = true;
                else if (dimLen[id] != 0 && (__builtin_mul_overflow(elems, dimLen[id], &elems) || elems > size_))
                    elems = size_ + 1;
            }
            std::uint64_t type;
            // vsize is read only to get past it; the size that counts is worked out from the
            // dimensions and the type below.
            if (!SkipAttributes() || !Word(type) || !Count(var.vsize))
                return false;
            const int ts = TypeSize(type);
            if (ts <= 0)
                return false;
            if (begin64_) {
                std::uint64_t hi, lo;
                if (!Word(hi) || !Word(lo))
                    return false;
                var.begin = (hi << 32) | lo;
            } else if (!Word(var.begin))
                return false;
            // The saturated count is passed on as it is instead of being multiplied, so the result
            // stays just above the file size and the caller sees a cut file.
            var.slab = elems > size_ ? size_ + 1 : elems * std::uint64_t(ts);
            vars.push_back(var);
        }
        std::uint64_t recSize = 0;
        int recordVars = 0;
        for (const Var& v : vars)
            if (v.record) {
                // Within a record each variable's part is padded to a multiple of 4 bytes, and the
                // sum of the parts is the distance from one record to the next.
                recSize += (v.slab + 3) / 4 * 4;
                ++recordVars;
            }
        // The format drops that padding when there is a single record variable. With three shorts
        // per record the records then lie 6 bytes apart, not 8.
        if (recordVars == 1)
            for (const Var& v : vars)
                if (v.record)
                    recSize = v.slab;
        for (const Var& v : vars) {
            if (v.name != wanted)
                continue;
            // Data that would start past the end of the file already prove it cut; size_ + 1 makes
            // the caller's comparison fail without adding to the offset.
            if (v.begin > size_)
                return needEnd = size_ + 1, true;
            // A record variable ends with its part of the last record. With begin 1000, 5 records
            // and two float variables of 100 values each, recSize is 800 and the end is 1000 + 4 *
            // 800 + 400 = 4600. With no records only the start offset is asked for.
            if (!v.record)
                needEnd = v.begin + v.slab;
            else
                needEnd = numrecs == 0 ? v.begin : v.begin + (numrecs - 1) * recSize + v.slab;
            return true;
        }
        // No name: the walk only checks the header. A variable the library
        // names but the header does not hold as read here cannot be checked.
        needEnd = 0;
        // An empty name is the call from OpenNc and succeeds here; a name that was asked for and
        // not found makes the walk fail.
        return wanted.empty();
    }

private:
    static int TypeSize(std::uint64_t t)
    {
        // Only types of fixed size are known. A 0 makes the walk fail, because the length of the
        // data to skip would be unknown.
        switch (t) {
        case NC_BYTE: case NC_CHAR: case NC_UBYTE: return 1;
        case NC_SHORT: case NC_USHORT: return 2;
        case NC_INT: case NC_FLOAT: case NC_UINT: return 4;
        case NC_DOUBLE: case NC_INT64: case NC_UINT64: return 8;
        default: return 0;
        }
    }
    bool Read(void* to, std::size_t n)
    {
        // pread leaves the descriptor's own position alone, so the walk keeps its place in pos_. A
        // short read counts as a failure, and pos_ moves only after a full one.
        if (pos_ + n > size_ || ::pread(fd_, to, n, off_t(pos_)) != ssize_t(n))
            return false;
        pos_ += n;
        return true;
    }
    bool Word(std::uint64_t& v)
    {
        unsigned char b[4];
        if (!Read(b, 4))
            return false;
        // Header numbers are big-endian whatever the machine: the bytes 0, 0, 1, 4 give 260.
        v = (std::uint64_t(b[0]) << 24) | (std::uint64_t(b[1]) << 16) | (std::uint64_t(b[2]) << 8) | b[3];
        return true;
    }
    bool Count(std::uint64_t& v)
    {
        if (!wide_)
            return Word(v);
        std::uint64_t hi, lo;
        if (!Word(hi) || !Word(lo))
            return false;
        v = (hi << 32) | lo;
        return true;
    }
    bool Skip(std::uint64_t n)
    {
        // n is compared with the size by itself first, so that the sum in the second test cannot
        // wrap round.
        if (n > size_ || pos_ + n > size_)
            return false;
        pos_ += n;
        return true;
    }
    bool Name(std::string& name)
    {
        std::uint64_t n;
        // The limit is checked before the resize, so a damaged length cannot ask for a huge
        // string.
        if (!Count(n) || n > 65536)
            return false;
        name.resize(std::size_t(n));
        if (n && !Read(name.data(), std::size_t(n)))
            return false;
        // The library takes a name up to its first zero byte.
        if (const auto zero = name.find('\0'); zero != std::string::npos)
            name.resize(zero);
        // The padding follows the stored length n, not the name as shortened above: a length of 5
        // skips 3 bytes, a length of 8 skips none.
        return Skip((4 - n % 4) % 4);
    }
    bool SkipAttributes()
    {
        std::uint64_t tag, n;
        if (!Word(tag) || !Count(n))
            return false;
        if (tag != 0 && tag != 0x0C)
            return false;
        if (n > size_ / 8)
            return false;
        for (std::uint64_t a = 0; a < n; ++a) {
            std::string name;
            std::uint64_t type, count;
            if (!Name(name) || !Word(type) || !Count(count))
                return false;
            const int ts = TypeSize(type);
            // Bounding count by the file size keeps the multiplication by the type size below from
            // overflowing.
            if (ts <= 0 || count > size_)
                return false;
            const std::uint64_t bytes = count * std::uint64_t(ts);
            // Attribute values are padded to 4 bytes too: three shorts take 6 bytes and 8 are
            // skipped.
            if (!Skip((bytes + 3) / 4 * 4))
                return false;
        }
        return true;
    }

    // The descriptor is borrowed from the caller's InputFile, which must stay open during the
    // walk; this class does not close it.
    int fd_;
    std::uint64_t size_;
    bool wide_, begin64_;
    std::uint64_t pos_ = 0;
};

std::string TextAttribute(int nc, int var, const char* name)
{
    // An absent attribute, one of another type and a failed read all give an empty string, so
    // callers cannot tell them from an attribute that is empty. They treat all of these as "says
    // nothing".
    nc_type type;
    std::size_t len;
    if (nc_inq_att(nc, var, name, &type, &len) != NC_NOERR)
        return {};
    if (type == NC_CHAR && len < (1u << 20)) {
        std::string s(len, '\0');
        if (nc_get_att_text(nc, var, name, s.data()) != NC_NOERR)
            return {};
        // Some writers count a C string's closing zero in the length; left in, it would defeat the
        // exact comparisons in AxisOf.
        while (!s.empty() && s.back() == '\0')
            s.pop_back();
        return s;
    }
    if (type == NC_STRING && len == 1) {
        char* p = nullptr;
        if (nc_get_att_string(nc, var, name, &p) != NC_NOERR)
            return {};
        std::string s = p ? p : "";
        // The library allocated the string, so it has to be given back through the library once it
        // is copied.
        nc_free_string(1, &p);
        return s;
    }
    return {};
}

std::string Lower(std::string s)
{
    // Only ASCII letters change, without regard to the locale, so the bytes of UTF-8 names pass
    // through whole.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Numbers of a numeric attribute (at most `limit`); empty when absent or not numeric.
std::vector<double> NumberAttribute(int nc, int var, const char* name, std::size_t limit = 64)
{
    nc_type type;
    std::size_t len;
    // An attribute longer than the limit gives nothing at all rather than its first values.
    // Callers that ask for one number thus ignore an array under that name. Types above NC_STRING
    // are user-defined and cannot be converted.
    if (nc_inq_att(nc, var, name, &type, &len) != NC_NOERR || type == NC_CHAR || type == NC_STRING ||
        type > NC_STRING || len == 0 || len > limit)
        return {};
    std::vector<double> v(len);
    if (nc_get_att_double(nc, var, name, v.data()) != NC_NOERR)
        return {};
    return v;
}

// The CF axis of a dimension: 'X', 'Y', 'Z' or 0.
char AxisOf(int nc, const std::string& dimName, int coordVar)
{
    // The evidence is tried from the most explicit to the weakest: axis, standard_name, units,
    // positive. The first one that is recognised decides; an unknown value, such as axis "T", just
    // falls through to the next.
    if (coordVar >= 0) {
        const std::string axis = Lower(TextAttribute(nc, coordVar, "axis"));
        if (axis == "x" || axis == "y" || axis == "z")
            return char(axis[0] - 'a' + 'A');
        const std::string sn = Lower(TextAttribute(nc, coordVar, "standard_name"));
        if (sn == "projection_x_coordinate" || sn == "longitude" || sn == "grid_longitude")
            return 'X';
        if (sn == "projection_y_coordinate" || sn == "latitude" || sn == "grid_latitude")
            return 'Y';
        if (sn == "depth" || sn == "height" || sn == "altitude" || sn == "height_above_geopotential_datum" ||
            sn == "height_above_reference_ellipsoid" || sn == "height_above_mean_sea_level" || sn == "air_pressure")
            return 'Z';
        const std::string units = Lower(TextAttribute(nc, coordVar, "units"));
        if (units == "degrees_east" || units == "degree_east" || units == "degrees_e")
            return 'X';
        if (units == "degrees_north" || units == "degree_north" || units == "degrees_n")
            return 'Y';
        const std::string positive = Lower(TextAttribute(nc, coordVar, "positive"));
        if (positive == "up" || positive == "down")
            return 'Z';
    }
    // The dimension's name is the last resort, used also when a coordinate variable exists but
    // none of its attributes was recognised.
    const std::string n = Lower(dimName);
    if (n == "x" || n == "lon" || n == "longitude" || n == "easting")
        return 'X';
    if (n == "y" || n == "lat" || n == "latitude" || n == "northing")
        return 'Y';
    if (n == "z" || n == "depth" || n == "elevation" || n == "height" || n == "level")
        return 'Z';
    return 0;
}

// NC_CHAR lies between NC_BYTE and NC_UINT64 in the library's numbering, so the range test alone
// would let it in.
bool VolumeType(nc_type t) { return t >= NC_BYTE && t <= NC_UINT64 && t != NC_CHAR && t != NC_STRING; }

std::string TypeName(nc_type t)
{
    switch (t) {
    case NC_BYTE: return "byte"; case NC_CHAR: return "char"; case NC_SHORT: return "short";
    case NC_INT: return "int"; case NC_FLOAT: return "float"; case NC_DOUBLE: return "double";
    case NC_UBYTE: return "ubyte"; case NC_USHORT: return "ushort"; case NC_UINT: return "uint";
    case NC_INT64: return "int64"; case NC_UINT64: return "uint64"; case NC_STRING: return "string";
    default: return "type " + std::to_string(t);
    }
}

// The default fill value of a type, as netCDF writes it into unwritten data.
double DefaultFill(nc_type t)
{
    // The 64-bit fills are rounded when they become double. Place converts the data in the same
    // way, so an unwritten value still compares equal to its fill.
    switch (t) {
    case NC_SHORT: return NC_FILL_SHORT; case NC_INT: return NC_FILL_INT;
    case NC_FLOAT: return double(NC_FILL_FLOAT); case NC_DOUBLE: return NC_FILL_DOUBLE;
    case NC_USHORT: return NC_FILL_USHORT; case NC_UINT: return NC_FILL_UINT;
    case NC_INT64: return double(NC_FILL_INT64); case NC_UINT64: return double(NC_FILL_UINT64);
    default: return NAN;
    }
}

// The order of the members matters: nc is declared after file and so destroyed first, which closes
// the dataset while the descriptor it was opened through is still open. classicVersion stays 0 for
// an HDF5 file.
struct Opened {
    InputFile file;
    NcCloser nc;
    int classicVersion = 0;
};

// Recognises the file by its first bytes, checks a classic header to its end, and only then hands
// the file to the library. On success o owns both handles and must outlive all use of the dataset
// id.
Result OpenNc(const std::string& path, Opened& o)
{
    if (o.file.Open(path) != InputFile::Status::Ok)
        return Result::Fail(NcOpenError, "打开文件出错！");
    unsigned char head[8] = {};
    const std::size_t n = o.file.ReadAt(0, head, sizeof head);
    if (IsClassicMagic(head, n)) {
        o.classicVersion = head[3];
        ClassicHeader header(o.file.fd(), o.file.size(), o.classicVersion);
        std::uint64_t need = 0;
        if (!header.Walk({}, need))
            return Bad("NetCDF文件头已损坏或被截断。");
    } else if (!IsHdf5Magic(head, n))
        return Bad("不是NetCDF文件。");
    // The library reads the very file checked here, by a name it takes as a plain file.
    const std::string self = "/proc/self/fd/" + std::to_string(o.file.fd());
    int id = -1;
    const int r = nc_open(self.c_str(), NC_NOWRITE, &id);
    if (r != NC_NOERR)
        return Bad(std::string("NetCDF文件无法读取（") + nc_strerror(r) + "）。");
    // The id is stored only after a successful open, so the closer never sees an id the library
    // did not give out.
    o.nc.id = id;
    return Result::Ok();
}

// Goes by rank alone, so a text variable with three dimensions is listed too; ReadNetcdfFile
// refuses it later by its type. Only variables of the root group are seen, and one that cannot be
// queried is left out.
std::vector<std::string> ThreeDVariables(int nc)
{
    std::vector<std::string> names;
    int nvars = 0;
    if (nc_inq_nvars(nc, &nvars) != NC_NOERR)
        return names;
    for (int v = 0; v < nvars; ++v) {
        int nd = 0;
        char name[NC_MAX_NAME + 1] = {};
        if (nc_inq_varndims(nc, v, &nd) == NC_NOERR && nd == 3 && nc_inq_varname(nc, v, name) == NC_NOERR)
            names.emplace_back(name);
    }
    return names;
}

std::string JoinNames(const std::vector<std::string>& names)
{
    std::string s;
    for (const auto& n : names)
        s += (s.empty() ? "" : "、") + n;
    return s;
}

// One dimension of the variable and where it goes in the volume.
struct Dim {
    std::string name;
    std::size_t len = 0;
    char axis = 0;       // CF axis
    int volumeAxis = 0;  // 0 X, 1 Y, 2 Z
    // Set when the volume coordinate falls as the file index rises. Place then mirrors the index,
    // so that volume coordinates always ascend from first to last.
    bool reversed = false;
    double first = 0, last = 0; // volume coordinates of the first and last node
};

// Checks that the coordinates are evenly spaced and reduces them to two ends and a direction.
// d.len must be at least 2, which the caller makes sure of, because the step is divided by d.len -
// 1.
Result ReadCoordinates(int nc, Dim& d, int coordVar, bool down)
{
    std::vector<double> c;
    try {
        c.resize(d.len);
    } catch (const std::bad_alloc&) {
        return Result::Fail(NcNoMemory, "分配内存失败！");
    }
    bool isFloat = false;
    if (coordVar >= 0) {
        nc_type t;
        if (nc_inq_vartype(nc, coordVar, &t) != NC_NOERR || !VolumeType(t))
            return Bad("坐标变量" + d.name + "不是数值。");
        isFloat = t == NC_FLOAT;
        if (nc_get_var_double(nc, coordVar, c.data()) != NC_NOERR)
            return Result::Fail(NcReadError, "读取文件出错！坐标变量" + d.name + "无法读取。");
        // Coordinates may be packed like data, so they are unpacked before the spacing is judged.
        const auto scale = NumberAttribute(nc, coordVar, "scale_factor", 1);
        const auto offset = NumberAttribute(nc, coordVar, "add_offset", 1);
        for (double& x : c)
            x = x * (scale.empty() ? 1.0 : scale[0]) + (offset.empty() ? 0.0 : offset[0]);
    } else {
        // Without a coordinate variable the nodes are numbered 0, 1, 2 and so on, which always
        // passes the spacing test.
        for (std::size_t i = 0; i < d.len; ++i)
            c[i] = double(i);
    }
    double reach = 0;
    for (double x : c) {
        if (!std::isfinite(x))
            return Bad("坐标变量" + d.name + "有无效的数值。");
        reach = std::max(reach, std::fabs(x));
    }
    const double step = (c.back() - c.front()) / double(d.len - 1);
    // The tolerance adds the rounding of the stored type, which grows with the largest coordinate,
    // to a millionth of the step. Floats from 499000 to 500000 in steps of 25 are allowed about
    // 0.24 off; with the step's share alone, 0.000025, their rounding could get a regular grid
    // refused.
    const double tol = 1e-6 * std::fabs(step) + (isFloat ? 4 * double(FLT_EPSILON) : 8 * DBL_EPSILON) * reach;
    // Needs its own test, since coordinates that are all equal would pass the spacing check below
    // with a step of 0.
    if (step == 0)
        return Result::Fail(NcBadFormat, "坐标" + d.name + "不是等间距的（首尾坐标相同），无法作为规则网格读入。");
    for (std::size_t i = 0; i < d.len; ++i)
        if (std::fabs(c[i] - (c.front() + double(i) * step)) > tol)
            return Result::Fail(NcBadFormat, "坐标" + d.name + "不是等间距的（第" + std::to_string(i + 1) +
                                                 "个坐标偏离），无法作为规则网格读入。");
    // Depths counted downwards become elevations by a change of sign. Depths 100 to 200 give a =
    // -100 and b = -200, so the axis is reversed, first is -200 and last is -100.
    const double sign = down ? -1.0 : 1.0;
    const double a = sign * c.front(), b = sign * c.back();
    d.reversed = b < a;
    d.first = std::min(a, b);
    d.last = std::max(a, b);
    return Result::Ok();
}

// The rules for telling missing values and for unpacking the others. Fill, missing values and
// valid limits are all compared with the raw number, before scale and offset are applied.
struct Unpack {
    bool hasFill = false;
    double fill = 0;
    std::vector<double> missing;
    double scale = 1, offset = 0;
    bool packed = false;
    double validMin = -INFINITY, validMax = INFINITY; // valid_range, valid_min, valid_max (packed units)

    bool IsMissing(double raw) const
    {
        // The limits themselves are valid. A NaN passes this test, as both comparisons are false
        // for it, and is judged by the next ones.
        if (raw < validMin || raw > validMax)
            return true;
        // NaN never equals itself, so a NaN fill needs its own check.
        if (hasFill && (raw == fill || (std::isnan(fill) && std::isnan(raw))))
            return true;
        for (double m : missing)
            if (raw == m || (std::isnan(m) && std::isnan(raw)))
                return true;
        return false;
    }
};

// Copies one block read in file order to its places in the volume, turning missing values into
// blanks and widening lo and hi. src is walked straight through by n while dst moves by strides,
// so any order of axes works. Each block must hold whole rows: idx[2] is not looked at, and a
// reversed row starts from its far end.
template <class T>
void Place(const T* src, std::size_t count, const std::size_t idx[3], const std::size_t cnt[3], const Dim dims[3],
           const std::int64_t stride[3], const Unpack& u, float* values, double& lo, double& hi)
{
    (void)count;
    std::size_t n = 0;
    for (std::size_t a = 0; a < cnt[0]; ++a) {
        const std::size_t p0 = idx[0] + a;
        const std::int64_t o0 = std::int64_t(dims[0].reversed ? dims[0].len - 1 - p0 : p0) * stride[0];
        for (std::size_t b = 0; b < cnt[1]; ++b) {
            const std::size_t p1 = idx[1] + b;
            const std::int64_t o1 = o0 + std::int64_t(dims[1].reversed ? dims[1].len - 1 - p1 : p1) * stride[1];
            const std::int64_t s2 = dims[2].reversed ? -stride[2] : stride[2];
            // A reversed row is filled backwards: with 5 values and a stride of 1, dst starts at
            // offset 4 and goes down to 0.
            float* dst = values + o1 + (dims[2].reversed ? std::int64_t(dims[2].len - 1) * stride[2] : 0);
            for (std::size_t c = 0; c < cnt[2]; ++c, ++n, dst += s2) {
                const double raw = double(src[n]);
                float v;
                if (u.IsMissing(raw))
                    v = kBlankValue;
                else {
                    v = float(u.packed ? raw * u.scale + u.offset : raw);
                    // Written as a negation so that NaN, for which any comparison is false,
                    // becomes blank as well. isinf is there for negative infinity, which would
                    // pass the comparison.
                    if (!(v < float(kNoValue)) || std::isinf(v))
                        v = kBlankValue;
                    else if (v != kBlankValue) {
                        // Blanks stay out of the range, including a real value that happens to
                        // equal the blank value.
                        lo = std::min(lo, double(v));
                        hi = std::max(hi, double(v));
                    }
                }
                *dst = v;
            }
        }
    }
}

} // namespace

// A classic signature belongs to NetCDF alone, whereas any HDF5 file may carry the other one,
// hence the lower score.
int IdentifyNetcdf(const unsigned char* head, std::size_t n, std::size_t)
{
    if (IsClassicMagic(head, n))
        return 100;
    return IsHdf5Magic(head, n) ? 60 : 0;
}

// Succeeds with an empty list when the file has no such variable; names is left alone when the
// file cannot be opened.
Result NetcdfVolumeVariables(const std::string& path, std::vector<std::string>& names)
{
    Opened o;
    if (Result r = OpenNc(path, o); !r)
        return r;
    names = ThreeDVariables(o.nc.id);
    return Result::Ok();
}

// Everything is gathered in locals and moved to out at the very end, so a failed or cancelled read
// leaves out as it was.
Result ReadNetcdfFile(const std::string& path, const OpenOptions& options, VolumeData& out)
{
    Opened o;
    if (Result r = OpenNc(path, o); !r)
        return r;
    const int nc = o.nc.id;

    // The variable.
    const std::vector<std::string> volumes = ThreeDVariables(nc);
    std::string name = options.var;
    // Without a name from the caller, the variable is chosen only if there is exactly one
    // candidate; otherwise the message lists what there is so that the user can pick.
    if (name.empty()) {
        if (volumes.empty()) {
            std::string others;
            int nvars = 0;
            nc_inq_nvars(nc, &nvars);
            for (int v = 0; v < nvars && v < 20; ++v) {
                char vn[NC_MAX_NAME + 1] = {};
                int nd = 0;
                if (nc_inq_varname(nc, v, vn) == NC_NOERR && nc_inq_varndims(nc, v, &nd) == NC_NOERR)
                    others += (others.empty() ? "" : "、") + std::string(vn) + "（" + std::to_string(nd) + "维）";
            }
            return Result::Fail(NcNoVariable, "文件中没有三维变量" + (others.empty() ? std::string() : "（变量：" + others + "）") + "。");
        }
        if (volumes.size() > 1)
            return Result::Fail(NcNoVariable, "文件中有多个三维变量（" + JoinNames(volumes) + "），请选择一个。");
        name = volumes.front();
    }
    int var = -1;
    if (nc_inq_varid(nc, name.c_str(), &var) != NC_NOERR)
        return Result::Fail(NcNoVariable, "文件中没有变量" + name + (volumes.empty() ? "（也没有三维变量）。" : "（三维变量：" + JoinNames(volumes) + "）。"));
    int rank = 0;
    nc_type type;
    int dimIds[NC_MAX_VAR_DIMS];
    if (nc_inq_varndims(nc, var, &rank) != NC_NOERR || nc_inq_vartype(nc, var, &type) != NC_NOERR)
        return Result::Fail(NcReadError, "读取文件出错！");
    if (rank != 3)
        return Result::Fail(NcNoVariable, "变量" + name + "是" + std::to_string(rank) + "维的，不是三维数据体。");
    if (!VolumeType(type))
        return Result::Fail(NcNoVariable, "变量" + name + "的类型（" + TypeName(type) + "）不是数值。");
    if (nc_inq_vardimid(nc, var, dimIds) != NC_NOERR)
        return Result::Fail(NcReadError, "读取文件出错！");

    // Its dimensions and their axes.
    Dim dims[3];
    int coordVar[3];
    for (int d = 0; d < 3; ++d) {
        char dn[NC_MAX_NAME + 1] = {};
        if (nc_inq_dim(nc, dimIds[d], dn, &dims[d].len) != NC_NOERR)
            return Result::Fail(NcReadError, "读取文件出错！");
        dims[d].name = dn;
        coordVar[d] = -1;
        int cv, cvRank = 0, cvDim = -1;
        // A coordinate variable has the dimension's name, one dimension, and that dimension as its
        // own. Anything else under the name is ignored, and the axis then has to come from the
        // name.
        if (nc_inq_varid(nc, dn, &cv) == NC_NOERR && nc_inq_varndims(nc, cv, &cvRank) == NC_NOERR && cvRank == 1 &&
            nc_inq_vardimid(nc, cv, &cvDim) == NC_NOERR && cvDim == dimIds[d])
            coordVar[d] = cv;
        dims[d].axis = AxisOf(nc, dn, coordVar[d]);
        if (dims[d].len < 2)
            return Result::Fail(NcBadFormat, "维" + dims[d].name + "只有" + std::to_string(dims[d].len) +
                                                 "个坐标：三维数据体每个方向至少需要2个节点。");
    }
    for (int d = 0; d < 3; ++d)
        for (int e = 0; e < d; ++e)
            if (dims[d].axis && dims[d].axis == dims[e].axis)
                return Result::Fail(NcBadFormat, "维" + dims[e].name + "和" + dims[d].name + "都是" +
                                                     std::string(1, dims[d].axis) + "轴，无法确定数据体的坐标轴。");
    // Together with the check for duplicates above, this makes the three axes a permutation of X,
    // Y and Z, so each entry of len and each pair of limits is set exactly once below.
    for (int d = 0; d < 3; ++d)
        if (!dims[d].axis)
            return Result::Fail(NcBadFormat, "无法确定维" + dims[d].name +
                                                 "是哪个坐标轴（坐标变量没有axis、standard_name等属性，维名也不是x、y、z之类）。");

    GridHeader h;
    std::size_t len[3] = {};
    for (Dim& dim : dims) {
        // A file variable (z, y, x) of 50 by 200 by 100 gives len = {100, 50, 200}, that is nx
        // 100, ny 50 and nz 200.
        dim.volumeAxis = dim.axis == 'X' ? 0 : dim.axis == 'Z' ? 1 : 2;
        len[dim.volumeAxis] = dim.len;
    }
    // Counts and the file's length first: nothing is allocated by a count the file cannot hold.
    if (len[0] > INT32_MAX || len[1] > INT32_MAX || len[2] > INT32_MAX ||
        !GridCountsUsable(std::int32_t(len[0]), std::int32_t(len[1]), std::int32_t(len[2])))
        return Bad("数据体太大（" + std::to_string(len[0]) + "×" + std::to_string(len[1]) + "×" + std::to_string(len[2]) + "个节点）。");
    h.nx = std::int32_t(len[0]);
    h.ny = std::int32_t(len[1]);
    h.nz = std::int32_t(len[2]);
    // A cut classic file would read as zeros: its header says how long it must be.
    if (o.classicVersion) {
        ClassicHeader header(o.file.fd(), o.file.size(), o.classicVersion);
        std::uint64_t need = 0;
        if (!header.Walk(name, need))
            return Bad("NetCDF文件头已损坏。");
        if (need > o.file.size())
            return Bad("文件被截断：变量" + name + "需要" + std::to_string(need) + "字节，文件只有" + std::to_string(o.file.size()) + "字节。");
    }
    for (int d = 0; d < 3; ++d) {
        Dim& dim = dims[d];
        const bool down = dim.axis == 'Z' && coordVar[d] >= 0 && Lower(TextAttribute(nc, coordVar[d], "positive")) == "down";
        if (Result r = ReadCoordinates(nc, dim, coordVar[d], down); !r)
            return r;
        // ext[1] counts on each maximum lying right after its minimum in GridHeader; keep the
        // members in that order.
        double* ext = dim.volumeAxis == 0 ? &h.xMin : dim.volumeAxis == 1 ? &h.yMin : &h.zMin;
        ext[0] = dim.first;
        ext[1] = dim.last;
    }

    // Packing and missing values.
    Unpack u;
    bool isUnsigned = Lower(TextAttribute(nc, var, "_Unsigned")) == "true";
    // raw is the type the bytes are taken as. NetCDF-3 has no unsigned short, int or 64-bit type,
    // so files mark a signed variable with _Unsigned instead; the bits stay the same and only
    // their reading changes.
    const nc_type raw = !isUnsigned ? type : type == NC_BYTE ? NC_UBYTE : type == NC_SHORT ? NC_USHORT
                                         : type == NC_INT ? NC_UINT : type == NC_INT64 ? NC_UINT64 : type;
    if (const auto f = NumberAttribute(nc, var, "_FillValue", 1); !f.empty()) {
        u.hasFill = true;
        // Bytes get no default fill, since all their 256 values may be data; they have a fill only
        // if the file names one.
        u.fill = f[0];
    } else if (raw != NC_BYTE && raw != NC_UBYTE) {
        u.hasFill = true;
        u.fill = DefaultFill(raw);
    }
    if (u.hasFill && isUnsigned && raw != type) {
        // The attribute holds the signed bit pattern of the unsigned fill.
        const double m = raw == NC_UBYTE ? 256.0 : raw == NC_USHORT ? 65536.0 : raw == NC_UINT ? 4294967296.0 : 18446744073709551616.0;
        // A fill of -1 becomes 255 for bytes and 65535 for shorts, which is how Place sees those
        // bits.
        if (u.fill < 0)
            u.fill += m;
    }
    u.missing = NumberAttribute(nc, var, "missing_value");
    if (const auto r = NumberAttribute(nc, var, "valid_range", 2); r.size() == 2) {
        u.validMin = r[0];
        u.validMax = r[1];
    }
    // The single limits are read after valid_range and so override it when both are present.
    if (const auto r = NumberAttribute(nc, var, "valid_min", 1); !r.empty())
        u.validMin = r[0];
    if (const auto r = NumberAttribute(nc, var, "valid_max", 1); !r.empty())
        u.validMax = r[0];
    const auto scale = NumberAttribute(nc, var, "scale_factor", 1), offset = NumberAttribute(nc, var, "add_offset", 1);
    u.packed = !scale.empty() || !offset.empty();
    u.scale = scale.empty() ? 1.0 : scale[0];
    u.offset = offset.empty() ? 0.0 : offset[0];

    std::vector<float> values;
    std::vector<unsigned char> buffer;
    const std::size_t elemSize = raw == NC_BYTE || raw == NC_UBYTE ? 1 : raw == NC_SHORT || raw == NC_USHORT ? 2
                                 : raw == NC_INT || raw == NC_UINT || raw == NC_FLOAT ? 4 : 8;
    // Pieces of whole rows, about a million values each.
    std::size_t rows = std::max<std::size_t>(1, (std::size_t(1) << 20) / dims[2].len);
    rows = std::min(rows, dims[1].len);
    try {
        values.resize(h.NodeCount());
        buffer.resize(rows * dims[2].len * elemSize);
    } catch (const std::bad_alloc&) {
        return Result::Fail(NcNoMemory, "分配内存失败！");
    }
    // In the volume x runs fastest, then y, then z. For the 50 by 200 by 100 example, stride
    // becomes {100, 5000, 1} in the file's order of dimensions.
    const std::int64_t axisStride[3] = {1, h.nx, std::int64_t(h.nx) * h.ny};
    std::int64_t stride[3];
    for (int d = 0; d < 3; ++d)
        stride[d] = axisStride[dims[d].volumeAxis];

    std::optional<ProgressScope> scope;
    if (options.progress) {
        scope.emplace(*options.progress, "读入数据...", 0, int(dims[0].len), 1);
        if (options.cancellable)
            scope->AllowCancel();
    }
    // The inverted start shows whether any value was seen: if all are blank, lo stays above hi and
    // the header's range is not touched.
    double lo = INFINITY, hi = -INFINITY;
    for (std::size_t p0 = 0; p0 < dims[0].len; ++p0) {
        for (std::size_t p1 = 0; p1 < dims[1].len; p1 += rows) {
            const std::size_t idx[3] = {p0, p1, 0};
            const std::size_t cnt[3] = {1, std::min(rows, dims[1].len - p1), dims[2].len};
            // This call does no conversion: the buffer receives the variable's own type, which is
            // why the switch below must pick a type of the same size.
            if (nc_get_vara(nc, var, idx, cnt, buffer.data()) != NC_NOERR)
                return Result::Fail(NcReadError, "读取文件出错！变量" + name + "的数据无法读取。");
            const std::size_t n = cnt[1] * cnt[2];
            float* v = values.data();
            switch (raw) {
            case NC_BYTE: Place(reinterpret_cast<const std::int8_t*>(buffer.data()), n, idx, cnt, dims, stride, u, v, lo, hi); break;
            case NC_UBYTE: Place(reinterpret_cast<const std::uint8_t*>(buffer.data()), n, idx, cnt, dims, stride, u, v, lo, hi); break;
            case NC_SHORT: Place(reinterpret_cast<const std::int16_t*>(buffer.data()), n, idx, cnt, dims, stride, u, v, lo, hi); break;
            case NC_USHORT: Place(reinterpret_cast<const std::uint16_t*>(buffer.data()), n, idx, cnt, dims, stride, u, v, lo, hi); break;
            case NC_INT: Place(reinterpret_cast<const std::int32_t*>(buffer.data()), n, idx, cnt, dims, stride, u, v, lo, hi); break;
            case NC_UINT: Place(reinterpret_cast<const std::uint32_t*>(buffer.data()), n, idx, cnt, dims, stride, u, v, lo, hi); break;
            case NC_INT64: Place(reinterpret_cast<const std::int64_t*>(buffer.data()), n, idx, cnt, dims, stride, u, v, lo, hi); break;
            case NC_UINT64: Place(reinterpret_cast<const std::uint64_t*>(buffer.data()), n, idx, cnt, dims, stride, u, v, lo, hi); break;
            case NC_FLOAT: Place(reinterpret_cast<const float*>(buffer.data()), n, idx, cnt, dims, stride, u, v, lo, hi); break;
            default: Place(reinterpret_cast<const double*>(buffer.data()), n, idx, cnt, dims, stride, u, v, lo, hi); break;
            }
        }
        if (scope) {
            scope->Step();
            // Cancelling is noticed once per index of the slowest dimension; the partly filled
            // values are simply dropped.
            if (options.cancellable && scope->Cancelled())
                return Result::Cancelled();
        }
    }
    // WriteNetcdfStore stores the header's range under this name, so a saved volume gets its own
    // range back. One that is not finite or is upside down is passed over for the range found in
    // the data.
    if (const auto range = NumberAttribute(nc, var, "value_range", 2);
        range.size() == 2 && std::isfinite(range[0]) && std::isfinite(range[1]) && range[0] <= range[1]) {
        h.valueMin = range[0];
        h.valueMax = range[1];
    } else if (lo <= hi) {
        h.valueMin = lo;
        h.valueMax = hi;
    }

    std::string text = "变量 " + name + "(" + dims[0].name + ", " + dims[1].name + ", " + dims[2].name + ")，" + TypeName(type) + "\n";
    int natts = 0;
    nc_inq_varnatts(nc, var, &natts);
    for (int a = 0; a < natts && a < 200; ++a) {
        char an[NC_MAX_NAME + 1] = {};
        if (nc_inq_attname(nc, var, a, an) != NC_NOERR)
            continue;
        std::string value = TextAttribute(nc, var, an);
        // Numbers are tried only when there is no text. An attribute with more than 16 of them is
        // listed with nothing after the equals sign.
        if (value.empty())
            for (double x : NumberAttribute(nc, var, an, 16)) {
                char b[32];
                std::snprintf(b, sizeof b, "%.9g", x);
                value += (value.empty() ? "" : " ") + std::string(b);
            }
        text += std::string("  ") + an + " = " + value + "\n";
    }
    out.header = h;
    out.values = std::move(values);
    out.description = std::move(text);
    out.notice.clear();
    return Result::Ok();
}

Result WriteNetcdfFile(const std::string& path, const GridHeader& h, const float* values, ProgressReporter* progress)
{
    if (!values)
        return Result::Fail(NcWriteError, "写入NetCDF文件出错！");
    return WriteNetcdfStore(path, MemoryStore(h, values), progress);
}

// Defines the dimensions, variables and attributes first, then writes the coordinates and the data
// slab by slab, closes the dataset and copies the result to the target. Errors of the library
// gather in ok, while those of the store are returned as they are.
Result WriteNetcdfStore(const std::string& path, const VolumeStore& store, ProgressReporter* progress)
{
    const Result failed = Result::Fail(NcWriteError, "写入NetCDF文件出错！");
    const GridHeader& h = store.header();
    // Two nodes are needed on each axis because coords divides by n - 1; ReadNetcdfFile refuses
    // fewer as well.
    if (h.nx < 2 || h.ny < 2 || h.nz < 2)
        return failed;
    // The library writes a file of its own under a short hidden name in the
    // target's folder (the name of an interrupted save, removed by the next
    // save there once this process is gone); its bytes then go through the
    // save's AtomicFile, so that the file is put in place as every other
    // save is: the target's mode kept, links followed, nothing left behind,
    // any name the folder takes.
    AtomicFile file(path);
    if (!file.ok())
        return failed;
    // The process id keeps programs apart and the atomic counter keeps saves within this one
    // apart. Process 1234 saving to /data/a.nc first uses /data/.~vox1234-nc0.tmp.
    static std::atomic<unsigned> serial{0};
    const std::string& target = file.target();
    const std::size_t slash = target.rfind('/');
    const std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".~vox" +
                             std::to_string(::getpid()) + "-nc" + std::to_string(serial++) + ".tmp";
    // Declared before closer and so destroyed after it: on an early return the dataset is closed
    // first and then its file is removed.
    struct Cleanup {
        std::string temp;
        ~Cleanup() { ::unlink(temp.c_str()); }
    } cleanup{temp};
    int nc = -1;
    if (nc_create(temp.c_str(), NC_NETCDF4 | NC_CLOBBER, &nc) != NC_NOERR)
        return failed;
    NcCloser closer{nc};
    int dz, dy, dx, vz, vy, vx, vv;
    // The volume's ny nodes go to the file's z and its nz nodes to y, the same swap that
    // ReadNetcdfFile undoes.
    bool ok = nc_def_dim(nc, "z", std::size_t(h.ny), &dz) == NC_NOERR && nc_def_dim(nc, "y", std::size_t(h.nz), &dy) == NC_NOERR &&
              nc_def_dim(nc, "x", std::size_t(h.nx), &dx) == NC_NOERR;
    // Does nothing once ok is false, so the calls can follow one another unchecked and the first
    // failure is kept until the end.
    auto text = [&](int v, const char* name, const char* value) {
        ok = ok && nc_put_att_text(nc, v, name, std::strlen(value), value) == NC_NOERR;
    };
    ok = ok && nc_def_var(nc, "x", NC_DOUBLE, 1, &dx, &vx) == NC_NOERR && nc_def_var(nc, "y", NC_DOUBLE, 1, &dy, &vy) == NC_NOERR &&
         nc_def_var(nc, "z", NC_DOUBLE, 1, &dz, &vz) == NC_NOERR;
    text(vx, "axis", "X"); text(vx, "units", "m"); text(vx, "long_name", "x coordinate");
    text(vy, "axis", "Y"); text(vy, "units", "m"); text(vy, "long_name", "y coordinate");
    text(vz, "axis", "Z"); text(vz, "units", "m"); text(vz, "positive", "up"); text(vz, "long_name", "elevation");
    const int vdims[3] = {dz, dy, dx};
    ok = ok && nc_def_var(nc, "value", NC_FLOAT, 3, vdims, &vv) == NC_NOERR;
    const float fill = kBlankValue;
    // Declaring the blank value as the fill lets readers, ReadNetcdfFile among them, take blank
    // nodes as missing.
    ok = ok && nc_def_var_fill(nc, vv, 0, &fill) == NC_NOERR;
    text(vv, "long_name", "value");
    const double range[2] = {h.valueMin, h.valueMax};
    ok = ok && nc_put_att_double(nc, vv, "value_range", NC_DOUBLE, 2, range) == NC_NOERR;
    text(NC_GLOBAL, "Conventions", "CF-1.8");
    ok = ok && nc_enddef(nc) == NC_NOERR;
    auto coords = [&](int v, int n, double lo, double hi) {
        std::vector<double> c(static_cast<std::size_t>(n));
        // The last coordinate is set to hi itself, so that rounding cannot move the end of the
        // axis. Five nodes from 0 to 100 give 0, 25, 50, 75 and 100.
        for (int i = 0; i < n; ++i)
            c[std::size_t(i)] = i == n - 1 ? hi : lo + (hi - lo) * double(i) / double(n - 1);
        ok = ok && nc_put_var_double(nc, v, c.data()) == NC_NOERR;
    };
    coords(vx, h.nx, h.xMin, h.xMax);
    coords(vy, h.nz, h.zMin, h.zMax);
    coords(vz, h.ny, h.yMin, h.yMax);

    // value(z, y, x) is (volume y, volume z, x): each slab goes in as one
    // (y, slab layers, x) block per volume y.
    const std::int32_t layers = WriterSlabLayers(store);
    const std::int32_t slabs = SlabCount(h.nz, layers);
    std::optional<ProgressScope> scope;
    // One step per volume y in each slab, matching the Step in the loop below; the product is
    // formed in 64 bits and capped to fit an int.
    if (progress)
        scope.emplace(*progress, "写入数据...", 0, int(std::min<long long>(INT_MAX, (long long)h.ny * slabs)), 1);
    const std::size_t nx = std::size_t(h.nx), ny = std::size_t(h.ny);
    std::vector<float> rows;
    for (std::int32_t z = 0; z < h.nz && ok; z += layers) {
        ZSlab slab;
        // Returning from here is enough to clean up, as the closer and the temporary file's
        // remover both run.
        if (Result r = store.ReadSlab(z, std::min(h.nz, z + layers), 0, slab); !r)
            return r;
        const std::size_t count = std::size_t(slab.zEnd - slab.zBegin);
        try {
            rows.resize(nx * count);
        } catch (const std::bad_alloc&) {
            return Result::Fail(NcNoMemory, "分配内存失败！");
        }
        for (std::size_t j = 0; j < ny && ok; ++j) {
            for (std::size_t k = 0; k < count; ++k) {
                // slab.first is the layer at which slab.data begins, which need not be z. With nx
                // 100, ny 50, z equal to slab.first, k = 2 and j = 3, the row starts at 100 * (3 +
                // 50 * 2) = 10300.
                const float* row = slab.data + nx * (j + ny * (std::size_t(z - slab.first) + k));
                float* to = rows.data() + nx * k;
                for (std::size_t i = 0; i < nx; ++i)
                    to[i] = IsBlank(row[i]) ? kBlankValue : row[i];
            }
            // The block sits at file z = j and file y from z on, so consecutive slabs fill the
            // file's y dimension in turn.
            const std::size_t start[3] = {j, std::size_t(z), 0}, size[3] = {1, count, nx};
            ok = nc_put_vara_float(nc, vv, start, size, rows.data()) == NC_NOERR;
            if (scope)
                scope->Step();
        }
    }
    // The closer is disarmed because the close must be done here, where its result counts:
    // buffered data may reach the disk only now. nc_close stands first in the next line so that it
    // runs even after an earlier failure.
    closer.id = -1;
    ok = nc_close(nc) == NC_NOERR && ok;
    if (!ok)
        return failed;
    // Asked after the last slab was read and before commit, so that data gone bad during the
    // reading do not replace the target.
    if (Result r = store.Status(); !r) // a file read in place that shrank meanwhile
        return r;
    // Opened only after nc_close, when the library has written all it held back.
    InputFile written(temp);
    if (!written.ok())
        return failed;
    std::vector<char> block(std::size_t(1) << 20);
    for (std::uint64_t at = 0; at < std::uint64_t(written.size());) {
        const std::size_t n = written.ReadAt(at, block.data(), std::min<std::uint64_t>(block.size(), written.size() - at));
        // Reading nothing before the end is a failure; without this test at would stop moving and
        // the loop would not end.
        if (n == 0 || !file.write(block.data(), n))
            return failed;
        at += n;
    }
    return file.commit() ? Result::Ok() : failed;
}

// Asks HDF5 not to install its clean-up at process exit. HDF5 takes notice only if this comes
// before its first use, so call it ahead of any reading or writing here. If the symbol is not
// found, nothing happens.
void KeepHdf5FromCleaningUpAtExit()
{
    // Through the loader: the program links NetCDF, which brings HDF5, but
    // not HDF5 itself.
    using DontAtExit = int (*)();
    if (auto f = reinterpret_cast<DontAtExit>(dlsym(RTLD_DEFAULT, "H5dont_atexit")))
        f();
}

} // namespace vox

// read_volume and write_volume: every volume format of the registry.
#include <array>
#include <cmath>
#include <limits>

#include "core/base/blank.h"
#include "core/base/parallel.h"
#include "core/formats/registry.h"
#include "core/store/zarrstore.h"
#include "python/src/api.h"

namespace vox::py {

// Moves volumes between Python arrays and the files of the format registry, lists the volume
// formats, and computes Zarr level shapes and attribute text. Reading and writing convert Python
// objects while the GIL is held, release it for the file work, and take it again before building
// results. Both tell a stop asked for through the progress callable, thrown as Stopped, from an
// error, thrown as Failure with the result's message or else the last logged one. The Zarr
// functions share one shape check.
pyb::tuple ReadVolume(const std::string& path, const std::optional<std::string>& var, pyb::object progress)
{
    VolumeData data;
    Result r;
    bool stopped = false;
    {
        pyb::gil_scoped_release release;
        ClearMessages();
        CallProgress reporter(std::move(progress), false);
        OpenOptions options;
        options.var = var.value_or("");
        options.progress = &reporter;
        options.cancellable = true;
        r = OpenVolumeFile(path, options, data);
        // A reader that was stopped may still report a code of its own: the callable decides.
        stopped = reporter.stopped() || (r.cancelled() && r.message.empty());
    }
    if (stopped)
        throw Stopped{};
    if (!r.ok())
        throw Failure{r.message.empty() ? LastMessage("打开文件出错！") : r.message};
    // The array takes its shape from the header, so a buffer of another length must be refused
    // before it is wrapped.
    if (data.values.size() != data.header.NodeCount())
        throw Failure{"文件格式不对！"};
    const GridHeader h = data.header;
    pyb::array_t<float> values = OwnedVolumeArray(std::move(data.values), h);
    return pyb::make_tuple(values, ExtentsDict(h), data.description);
}

void WriteVolume(const std::string& path, pyb::handle values, pyb::handle extents, pyb::object progress)
{
    // Declared outside the GIL-free block, so that it outlives the raw pointer used there and is
    // destroyed with the GIL held.
    const VolumeIn v = VolumeFromPython(values, extents);
    Result r;
    bool stopped = false;
    {
        pyb::gil_scoped_release release;
        ClearMessages();
        // The files mark a node without a value with 1e10.
        const std::size_t n = v.header.NodeCount();
        // A separate buffer takes the blank marks, which leaves the caller's array unchanged.
        std::vector<float> out;
        try {
            out.resize(n);
        } catch (const std::bad_alloc&) {
            throw Failure{"分配内存失败！"};
        }
        const float* in = v.data();
        // Rounds up to blocks of 65536 nodes: n = 100000 gives 2 blocks, 0 to 65535 and 65536 to
        // 99999, and n = 0 gives none. Blocks write disjoint ranges, so they need no lock.
        ParallelFor((n + 65535) / 65536, [&](std::size_t b, std::size_t) {
            for (std::size_t i = b * 65536, e = std::min(n, i + 65536); i < e; ++i)
                out[i] = IsBlank(in[i]) || std::isnan(in[i]) ? float(kNoValue) : in[i];
        });
        CallProgress reporter(std::move(progress), false);
        r = WriteVolumeFile(path, v.header, out.data(), &reporter);
        stopped = reporter.stopped();
    }
    // A writer that was stopped leaves no file behind; one that finished has written it.
    if (!r.ok() && (stopped || r.cancelled()))
        throw Stopped{};
    if (!r.ok())
        throw Failure{r.message.empty() ? LastMessage("写入文件出错！") : r.message};
}

pyb::list VolumeFormats()
{
    pyb::list out;
    for (const FormatEntry& e : Formats()) {
        if (e.holds != Holds::Volume)
            continue;
        pyb::list ext;
        for (const char* x : e.extensions)
            ext.append(x);
        pyb::dict d;
        d["id"] = e.id, d["name"] = e.name, d["extensions"] = ext;
        // A format can be readable, writable or both, depending on which function pointers its
        // entry sets.
        d["read"] = e.openVolume != nullptr, d["write"] = e.createVolume != nullptr;
        out.append(d);
    }
    return out;
}

namespace {

std::array<std::int64_t, 3> Shape3(pyb::handle shape)
{
    const char* what = "shape is (nz, ny, nx), each at least 1";
    const auto v = NumberTuple<std::int64_t>(shape, 3, what);
    if (v[0] < 1 || v[1] < 1 || v[2] < 1)
        throw pyb::value_error(what);
    return {v[0], v[1], v[2]};
}

} // namespace

pyb::list ZarrLevelShapes(pyb::handle shape)
{
    const auto s = Shape3(shape);
    pyb::list out;
    // The vox:: is needed: unqualified, the name would find this wrapper instead.
    for (const auto& level : vox::ZarrLevelShapes(s[0], s[1], s[2]))
        out.append(pyb::make_tuple(level[0], level[1], level[2]));
    return out;
}

std::string ZarrAttributes(const std::string& name, pyb::handle shape, pyb::handle extents, long long blank,
                           std::optional<double> lo, std::optional<double> hi)
{
    const auto s = Shape3(shape);
    const long long limit = std::numeric_limits<std::int32_t>::max();
    // The header's counts are 32-bit; unchecked, 4294967297 would narrow to 1.
    if (s[0] > limit || s[1] > limit || s[2] > limit)
        throw pyb::value_error("shape is (nz, ny, nx), each at most 2147483647");
    GridHeader base;
    base.nz = std::int32_t(s[0]), base.ny = std::int32_t(s[1]), base.nx = std::int32_t(s[2]);
    const GridHeader h = HeaderFrom(extents, base);
    ZarrStats stats;
    stats.known = true;
    stats.blank = blank;
    // The range counts only when both bounds are given; a lone bound leaves this false, with 0
    // standing in for the other.
    stats.anyValue = lo && hi;
    stats.min = lo.value_or(0), stats.max = hi.value_or(0);
    return ZarrAttributesText(name, h, &stats);
}

} // namespace vox::py

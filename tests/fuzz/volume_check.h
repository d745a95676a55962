#pragma once
// What every volume reader must keep, whatever the input: a refused file
// says why and leaves the volume handed in as it was; an opened one has at
// least 2 nodes per axis, one value per node, finite extents and range, and
// no value at or above "no value" except the blank itself.
#include <cmath>
#include <string>

#include "core/base/blank.h"
#include "core/base/recording.h"
#include "core/formats/volumedata.h"
#include "tests/fuzz/fuzz_support.h"

namespace vox::fuzz {

inline VolumeData VolumeSentinel()
{
    VolumeData d;
    d.header.nx = d.header.ny = d.header.nz = 2;
    d.values.assign(8, 3.0f);
    d.description = "before";
    return d;
}

inline void CheckVolumeRead(const Result& r, const VolumeData& out, const RecordingProgress& progress)
{
    Require(progress.begins() == progress.ends(), "a progress indicator was left shown");
    if (!r.ok()) {
        Require(r.cancelled() || !r.message.empty(), "a refused volume file gave no message");
        const VolumeData s = VolumeSentinel();
        Require(out.header == s.header && out.values == s.values && out.description == s.description,
                "a refused volume file changed the volume");
        return;
    }
    const GridHeader& h = out.header;
    Require(h.nx >= 2 && h.ny >= 2 && h.nz >= 2, "a volume with fewer than 2 nodes on an axis");
    Require(out.values.size() == h.NodeCount(), "a volume without one value per node");
    for (double e : {h.xMin, h.xMax, h.yMin, h.yMax, h.zMin, h.zMax, h.valueMin, h.valueMax})
        Require(std::isfinite(e), "extents or value range that are no number");
    Require(h.xMin <= h.xMax && h.yMin <= h.yMax && h.zMin <= h.zMax, "an axis that does not ascend");
    for (float v : out.values)
        Require(std::isfinite(v) && v < float(kNoValue), "a value beyond the blank rule was kept");
}

// Opens the input with `read` under a recording Ui, with progress and Cancel offered.
template <class Read>
void RunVolumeReader(const std::string& path, const OpenOptions& base, Read&& read)
{
    RecordingUi ui;
    RecordingProgress progress;
    OpenOptions o = base;
    o.progress = &progress;
    o.cancellable = true;
    VolumeData out = VolumeSentinel();
    const Result r = read(path, o, out);
    CheckVolumeRead(r, out, progress);
}

} // namespace vox::fuzz

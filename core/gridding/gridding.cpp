/*
 * Turns a request's scattered points into a grid file and prepares the request that step starts
 * from. ProposeGridding fills a request from freshly read points, taking its line counts from the
 * lists AnalyseDistinctCoordinates builds. GridPoints then clips the points to the bounds, checks
 * what can be refused cheaply, and passes pointers into the clipped copy to WriteGrid. Failures
 * come back as a status or false, and the functions share no state between calls.
 */
#include "core/gridding/gridding.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "core/base/atomicfile.h"
#include "core/base/ui.h"
#include "core/model/toolbox.h"

namespace vox {

namespace {

// The points inside the box (bounds included), with their value range.
PointSet Clip(const PointSet& all, const std::array<float, 3>& lo, const std::array<float, 3>& hi)
{
    PointSet in;
    const std::vector<float>* c[3] = {&all.x, &all.y, &all.z};
    for (std::size_t p = 0; p < all.x.size(); ++p) {
        bool inside = true;
        // Both comparisons are false for NaN, so a point with a NaN coordinate is left out.
        for (int a = 0; a < 3 && inside; ++a)
            inside = (*c[a])[p] >= lo[std::size_t(a)] && (*c[a])[p] <= hi[std::size_t(a)];
        if (!inside)
            continue;
        const float v = all.value[p];
        // The first point kept seeds both ends of the range; starting from the defaults could pull
        // in a value no point has.
        if (in.x.empty()) {
            in.valueMin = in.valueMax = v;
        } else {
            in.valueMin = std::min(in.valueMin, double(v));
            in.valueMax = std::max(in.valueMax, double(v));
        }
        in.x.push_back(all.x[p]);
        in.y.push_back(all.y[p]);
        in.z.push_back(all.z[p]);
        in.value.push_back(v);
    }
    // The extents become those of the box, not of the points kept, which may span less.
    in.xMin = lo[0], in.xMax = hi[0];
    in.yMin = lo[1], in.yMax = hi[1];
    in.zMin = lo[2], in.zMax = hi[2];
    return in;
}

// Whether a file can be created at path: a temporary file beside it is made
// and removed again.
bool FolderTakesFile(const std::string& path)
{
    const AtomicFile probe(path);
    return probe.ok();
}

} // namespace

GriddingOutcome GridPoints(const GriddingRequest& r, const std::string& path)
{
    GriddingOutcome out;
    out.path = path;
    PointSet points;
    try {
        points = Clip(r.points, r.boundMin, r.boundMax);
    } catch (const std::bad_alloc&) {
        Ui::message("分配内存失败！");
        // The status is still the default Failed here.
        return out;
    }
    if (points.empty()) {
        Ui::message("读数据文件出错！");
        out.status = GriddingStatus::NoPoints;
        return out;
    }
    if (r.method < 0 || r.method >= kGridMethodCount) {
        Ui::message("请选择一种插值方法！");
        out.status = GriddingStatus::NoMethod;
        return out;
    }
    // Probed before the interpolation, so that a long computation is not spent on a path that
    // cannot be written.
    if (!FolderTakesFile(path)) {
        out.status = GriddingStatus::CannotWrite;
        return out;
    }

    GriddingJob job;
    // The job only borrows: these pointers lead into points and the distinct lists into r, so both
    // must stay alive and unresized until WriteGrid returns.
    job.pointCount = points.Count();
    job.x = points.x.data();
    job.y = points.y.data();
    job.z = points.z.data();
    job.v = points.value.data();
    job.xMin = r.boundMin[0], job.xMax = r.boundMax[0];
    job.yMin = r.boundMin[1], job.yMax = r.boundMax[1];
    job.zMin = r.boundMin[2], job.zMax = r.boundMax[2];
    job.valueMin = points.valueMin;
    job.valueMax = points.valueMax;
    job.nx = r.lines[0], job.ny = r.lines[1], job.nz = r.lines[2];
    job.logValue = r.logValue;
    for (int a = 0; a < 3; ++a) {
        job.distinct[a] = &r.distinct[std::size_t(a)];
        job.blockSize[a] = r.blockSize[std::size_t(a)];
    }
    int result;
    {
        WaitCursor wait;
        result = WriteGrid(job, r.method, path, &out.header);
    }
    out.status = result == 1 ? GriddingStatus::Written : GriddingStatus::Failed;
    out.points = job.pointCount;
    return out;
}

bool AnalyseDistinctCoordinates(const PointSet& points, const std::array<double, 3>& bucket,
                                std::array<std::vector<float>, 3>& distinct)
{
    const std::size_t n = points.x.size();
    const std::vector<float>* coords[3] = {&points.x, &points.y, &points.z};
    const double lowest[3] = {points.xMin, points.yMin, points.zMin};
    try {
        std::vector<float> slot(n);
        std::vector<std::uint8_t> used(n);
        for (int a = 0; a < 3; ++a) {
            // Only the flags need resetting per axis, since slot is read only where used is set.
            std::fill(used.begin(), used.end(), 0);
            const double lo = lowest[a], b = bucket[std::size_t(a)];
            const std::vector<float>& c = *coords[a];
            for (std::size_t p = 0; p < n; ++p) {
                // An axis without extent puts every point in slot 0.
                const double t = b > 0 ? (double(c[p]) - lo) / b : 0.0;
                // With 5 points, lo 0 and bucket 2, 3.9 gives t = 1.95 and slot 1, while the
                // maximum 8 gives t = 4 and is held to the last slot, 4. Zero, negative and NaN t
                // go to slot 0.
                const std::size_t s = t > 0 ? (t < double(n - 1) ? std::size_t(t) : n - 1) : 0;
                slot[s] = c[p]; // a later point in the same slot wins
                used[s] = 1;
            }
            std::vector<float> list;
            // Slot numbers rise with the coordinate, so the list comes out ascending without a
            // sort.
            for (std::size_t s = 0; s < n; ++s)
                if (used[s])
                    list.push_back(slot[s]);
            distinct[std::size_t(a)] = std::move(list);
        }
    } catch (const std::bad_alloc&) {
        // Axes already finished are emptied too, so a failure never leaves a partial set; the swap
        // also releases their memory, which clear() need not do.
        for (auto& d : distinct)
            std::vector<float>().swap(d);
        return false;
    }
    return true;
}

bool ProposeGridding(PointSet points, const std::array<double, 3>& bucket, GriddingRequest& request)
{
    if (!AnalyseDistinctCoordinates(points, bucket, request.distinct))
        return false;
    const double lo[3] = {points.xMin, points.yMin, points.zMin};
    const double hi[3] = {points.xMax, points.yMax, points.zMax};
    for (std::size_t a = 0; a < 3; ++a) {
        request.lines[a] = int(request.distinct[a].size());
        // Rounded to float like the coordinates, so the outermost points still compare as inside
        // in Clip.
        request.boundMin[a] = static_cast<float>(lo[a]);
        request.boundMax[a] = static_cast<float>(hi[a]);
    }
    // Moved last, because the analysis and the extents above read points.
    request.points = std::move(points);
    return true;
}

std::string GridOutputPath(const std::string& pointPath)
{
    const std::size_t slash = pointPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : pointPath.substr(0, slash + 1);
    // Split off before the dot is sought, so a dot in a folder name does not cut the path:
    // "/a.b/w.v2.txt" gives "/a.b/w.GRD".
    const std::string name = slash == std::string::npos ? pointPath : pointPath.substr(slash + 1);
    return folder + CToolBox::GetNameBeforeDot(name) + ".GRD";
}

} // namespace vox

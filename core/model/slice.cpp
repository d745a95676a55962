#include "core/model/slice.h"

#include <cmath>
#include <new>

#include "core/base/binio.h"

namespace vox {

namespace {

double Spacing(double lo, double hi, int n) { return n > 1 ? (hi - lo) / (n - 1) : 0.0; }
double Scale(int n) { return n > 1 ? 2.0 / (n - 1) : 0.0; }

// Which coordinate of a sample runs along the line (the other one is moved
// across by a tilt): X samples are (x, z), Y samples (x, y), Z samples (y, z).
int AlongSlot(int axis) { return axis == 0 ? 1 : 0; }

// A node coordinate from a real one: a value within 1e-6 of a whole number is
// that number (a quotient that should be whole may land just below it), the
// rest is truncated toward zero; -1 when it falls outside 0 .. count - 1.
std::int32_t NodeCoordinate(double v, int count)
{
    const double whole = std::nearbyint(v);
    if (std::fabs(v - whole) <= 1e-6)
        v = whole;
    v = std::trunc(v);
    if (!(v >= 0 && v <= count - 1))
        return -1;
    return static_cast<std::int32_t>(v);
}

} // namespace

VolumeSlice::VolumeSlice(const GridHeader& g)
    : nx(g.nx), ny(g.ny), nz(g.nz),
      dx(Spacing(g.xMin, g.xMax, g.nx)), dy(Spacing(g.yMin, g.yMax, g.ny)), dz(Spacing(g.zMin, g.zMax, g.nz)),
      xMin(g.xMin), yMin(g.yMin), zMin(g.zMin), xMax(g.xMax), yMax(g.yMax), zMax(g.zMax),
      valueMin(g.valueMin), valueMax(g.valueMax),
      sx(Scale(g.nx)), sy(Scale(g.ny)), sz(Scale(g.nz))
{
}

int VolumeSlice::Init(int a, int idx)
{
    if (a < 0 || a > 2)
        return -1;
    axis = a;
    index = idx;
    const int n = SampleCount();
    try {
        baseLine.assign(std::size_t(n > 0 ? n : 0), Sample{});
        samples.assign(baseLine.size(), Sample{});
    } catch (const std::bad_alloc&) {
        baseLine.clear();
        samples.clear();
        return -1;
    }
    const int along = AlongSlot(axis);
    for (int i = 0; i < n; ++i) {
        baseLine[std::size_t(i)][std::size_t(along)] = i;
        baseLine[std::size_t(i)][std::size_t(1 - along)] = index;
    }
    samples = baseLine;
    return axis + 1;
}

void VolumeSlice::Rotate(double a)
{
    if (std::isnan(a))
        return; // no tilt to take
    if (a > kSliceAngleLimit)
        a = kSliceAngleLimit;
    else if (a < -kSliceAngleLimit)
        a = -kSliceAngleLimit;
    angle = static_cast<float>(a);
    Retilt();
}

void VolumeSlice::RotateBy(double delta)
{
    Rotate(double(angle) + delta);
}

void VolumeSlice::Retilt()
{
    samples = baseLine;
    if (angle == 0.0f || baseLine.empty())
        return; // exactly the untilted line
    const int lineAxis = LineAxis(axis);
    const int crossAxis = axis; // the tilt moves the samples off the slice's own plane
    const double lineSpacing = SpacingOf(lineAxis), crossSpacing = SpacingOf(crossAxis);
    if (lineSpacing == 0 || crossSpacing == 0 || !std::isfinite(lineSpacing) || !std::isfinite(crossSpacing))
        return; // an axis without extent has no direction to tilt into
    // Held at the limit, the tilt is a right angle exactly.
    double c = std::cos(double(angle)), s = std::sin(double(angle));
    if (angle >= kSliceAngleLimit)
        c = 0, s = 1;
    else if (angle <= -kSliceAngleLimit)
        c = 0, s = -1;
    const double ratio = lineSpacing / crossSpacing;
    const int n = int(baseLine.size());
    const double centre = n * 0.5;
    const int along = AlongSlot(axis);
    const int lineCount = CountOf(lineAxis), crossCount = CountOf(crossAxis);
    for (int i = 0; i < n; ++i) {
        const double r = centre - i;
        const double u = centre - r * c;          // along the line, in nodes
        const double v = index + r * s * ratio;   // across, in nodes of the cross axis
        const std::int32_t ui = NodeCoordinate(u, lineCount), vi = NodeCoordinate(v, crossCount);
        Sample& p = samples[std::size_t(i)];
        if (ui < 0 || vi < 0) {
            p = {-1, -1};
            continue;
        }
        p[std::size_t(along)] = ui;
        p[std::size_t(1 - along)] = vi;
    }
}

bool VolumeSlice::Node(int k, int i, int& x, int& y, int& z) const
{
    const Sample& p = samples[std::size_t(i)];
    if (p[0] < 0 || p[1] < 0)
        return false;
    switch (axis) {
    case 0: x = p[0], y = k, z = p[1]; break;
    case 1: x = p[0], y = p[1], z = k; break;
    default: x = k, y = p[0], z = p[1]; break;
    }
    return true;
}

int VolumeSlice::SaveSlice(BinWriter& out) const
{
    out.i32(axis);
    out.i32(nx);
    out.i32(ny);
    out.i32(nz);
    for (double d : {dx, dy, dz, sx, sy, sz, xMin, yMin, zMin, xMax, yMax, zMax})
        out.f64(d);
    out.i32(index);
    out.f32(angle);
    for (const Sample& p : samples) {
        out.i32(p[0]);
        out.i32(p[1]);
    }
    return 1;
}

int VolumeSlice::LoadSlice(BinReader& in, const GridHeader& grid)
{
    const int a = in.i32();
    nx = in.i32();
    ny = in.i32();
    nz = in.i32();
    dx = in.f64(), dy = in.f64(), dz = in.f64();
    sx = in.f64(), sy = in.f64(), sz = in.f64();
    xMin = in.f64(), yMin = in.f64(), zMin = in.f64();
    xMax = in.f64(), yMax = in.f64(), zMax = in.f64();
    const int idx = in.i32();
    angle = in.f32();
    if (!in.ok() || a < 0 || a > 2 || nx != grid.nx || ny != grid.ny || nz != grid.nz)
        return -1;
    if (idx < 0 || idx >= (a == 0 ? nx : a == 1 ? ny : nz) || !(std::fabs(angle) <= kSliceAngleLimit))
        return -1;
    const std::size_t n = std::size_t(a == 0 ? nz : a == 1 ? nx : ny);
    if (in.remaining() < n * 8)
        return -1; // the samples cannot all be there: allocate nothing
    if (Init(a, idx) < 0)
        return -1;
    valueMin = grid.valueMin;
    valueMax = grid.valueMax;
    // Each coordinate is -1 or inside the axis it stands for.
    const int firstCount = axis == 2 ? ny : nx;
    const int secondCount = axis == 0 ? nz : axis == 1 ? ny : nz;
    for (Sample& p : samples) {
        p[0] = in.i32();
        p[1] = in.i32();
        if (p[0] < -1 || p[0] >= firstCount || p[1] < -1 || p[1] >= secondCount)
            return -1;
        if (p[0] < 0 || p[1] < 0)
            p = {-1, -1};
    }
    return in.ok() ? 1 : -1;
}

} // namespace vox

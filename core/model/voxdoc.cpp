#include "core/model/voxdoc.h"

#include <algorithm>
#include <limits>
#include <new>

#include "core/base/largepages.h"
#include "core/base/parallel.h"

namespace vox {

void NodeClasses::Allocate(std::size_t n, int classCount)
{
    Release();
    wide_ = classCount > kNarrowClasses;
    // Fresh storage on large pages, zeroed in blocks on every core (the
    // first write of a fresh page costs the kernel's zeroing of it too).
    const auto zeroed = [n](auto& v) {
        v.resize(n);
        constexpr std::size_t kBlock = std::size_t(1) << 21;
        auto* p = v.data();
        ParallelFor((n + kBlock - 1) / kBlock, [&](std::size_t b, std::size_t) {
            std::fill(p + b * kBlock, p + std::min(n, (b + 1) * kBlock), 0);
        });
    };
    if (wide_)
        zeroed(wide16_);
    else
        zeroed(narrow8_);
}

void NodeClasses::Release()
{
    MeshArray<Narrow>().swap(narrow8_);
    MeshArray<ClassIndex>().swap(wide16_);
    wide_ = false;
}

std::size_t NodeClasses::Count(int c) const
{
    return Visit([&](const auto* p) {
        std::size_t count = 0;
        for (std::size_t i = 0, n = size(); i < n; ++i)
            count += p[i] == c;
        return count;
    });
}

std::vector<ClassIndex> NodeClasses::ToVector() const
{
    return Visit([&](const auto* p) { return std::vector<ClassIndex>(p, p + size()); });
}

void NodeClasses::Assign(const std::vector<ClassIndex>& classes)
{
    const bool wide = std::any_of(classes.begin(), classes.end(), [](ClassIndex c) {
        return c < std::numeric_limits<Narrow>::min() || c > std::numeric_limits<Narrow>::max();
    });
    // Only the side of the limit counts: 128 selects two bytes and 0 selects one. A class of 200
    // needs the wide array, -100 does not.
    Allocate(classes.size(), wide ? kNarrowClasses + 1 : 0);
    for (std::size_t i = 0; i < classes.size(); ++i)
        Set(i, classes[i]);
}

bool NodeClasses::operator==(const NodeClasses& other) const
{
    if (size() != other.size())
        return false;
    // Compares classes, not storage: a narrow and a wide array can be equal.
    for (std::size_t i = 0, n = size(); i < n; ++i)
        if ((*this)[i] != other[i])
            return false;
    return true;
}

CVoxDoc::CVoxDoc()
{
    ClearVolume();
    ResetSliceState();
}

void CVoxDoc::ClearVolume()
{
    // Fresh objects, so the memory really goes back.
    grid = VolumeGrid{};
    classes = VolumeClasses{};
    meshes = std::vector<IsoMesh>{};
    undo = UndoCopy{};
    points = PointSet{};
    annotations.Reset();
    terrain.reset();
    slices.Clear();
    store = StoreSource{};
    Touch();
}

void CVoxDoc::SpreadColorScale(double lo, double hi)
{
    const int n = colorScale.count;
    for (int e = 0; e < n; ++e) {
        // Five entries over 0..100 get 0, 25, 50, 75, 100; a lone entry gets lo.
        double v = n > 1 ? lo + (hi - lo) * e / (n - 1) : lo;
        colorScale.values[e] = static_cast<float>(v);
    }
    Touch();
}

// ---------------------------------------------------------------------------
// Storage of the mesh arrays
// ---------------------------------------------------------------------------

namespace {
constexpr std::size_t kLargePage = std::size_t(2) << 20;
constexpr std::size_t kLargeArray = kLargePage;

// An array of a large page or more takes whole large pages: a build makes
// dozens of arrays of a few megabytes, and their tails on small pages would
// cost as many page faults (and as many pages to free) as the rest of them.
std::size_t LargeArrayBytes(std::size_t bytes)
{
    return bytes > std::size_t(-1) - kLargePage ? bytes : (bytes + kLargePage - 1) & ~(kLargePage - 1);
}
} // namespace

void* AllocateMeshArray(std::size_t bytes)
{
    if (bytes < kLargeArray)
        return ::operator new(bytes);
    const std::size_t whole = LargeArrayBytes(bytes);
    void* p = ::operator new(whole, std::align_val_t(kLargePage));
    AdviseLargePages(p, whole);
    return p;
}

void FreeMeshArray(void* p, std::size_t bytes) noexcept
{
    if (bytes < kLargeArray)
        ::operator delete(p, bytes);
    else
        ::operator delete(p, LargeArrayBytes(bytes), std::align_val_t(kLargePage));
}

} // namespace vox

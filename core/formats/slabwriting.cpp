#include "core/formats/slabwriting.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "core/store/budget.h"

namespace vox {

std::int32_t WriterSlabLayers(const VolumeStore& store, double copies)
{
    const GridHeader& h = store.header();
    if (h.nz < 1)
        return 1;
    if (store.data())
        return h.nz;
    const double layerBytes = double(h.nx) * double(h.ny) * sizeof(float) * std::max(copies, 1.0);
    // Half the budget for the slabs: the rest is the store's own (its brick cache, a brick per thread).
    std::int64_t layers = std::int64_t(double(MemoryBudget()) / 2 / std::max(layerBytes, 1.0));
    // Whole brick layers of a chunked store: each brick is then decoded once.
    if (const std::int64_t align = store.SlabAlignment(); align > 1 && layers >= align)
        layers = layers / align * align;
    return std::int32_t(std::clamp<std::int64_t>(layers, 1, h.nz));
}

bool WriteAt(AtomicFile& file, const void* data, std::size_t size, std::uint64_t offset)
{
    if (!file.ok() || std::fflush(file.handle()) != 0)
        return false;
    const int fd = ::fileno(file.handle());
    const char* p = static_cast<const char*>(data);
    std::size_t put = 0;
    while (put < size) {
        const ssize_t n = ::pwrite(fd, p + put, size - put, off_t(offset + put));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        put += std::size_t(n);
    }
    return true;
}

} // namespace vox

/*
 * Both functions shrink the given range to the whole 2 MiB pages inside it and pass that to
 * madvise, whose result is ignored: a refused hint costs only speed. Without the matching kernel
 * macro each does nothing.
 */
#include "core/base/largepages.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>

#include "core/base/parallel.h"

namespace vox {

void AdviseLargePages(void* p, std::size_t bytes) noexcept
{
#ifdef MADV_HUGEPAGE
    // The start rounds up and the end down, so neighbouring memory is untouched: 4 MiB at address
    // 3 MiB gives 4 to 6 MiB.
    constexpr std::uintptr_t kPage = std::uintptr_t(2) << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kPage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

void PopulateInParallel(void* p, std::size_t bytes) noexcept
{
#ifdef MADV_POPULATE_WRITE
    // Whole large pages per piece, a few pieces per core.
    constexpr std::uintptr_t kPage = std::uintptr_t(2) << 20, kPiece = 16 * kPage;
    // Below 64 MiB there would be fewer than two full pieces to share out.
    if (bytes < 2 * kPiece)
        return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kPage - 1);
    if (end <= begin)
        return;
    // Rounded up, so the last piece may be short; min below trims it.
    const std::size_t pieces = std::size_t((end - begin + kPiece - 1) / kPiece);
    try {
        ParallelFor(pieces, [&](std::size_t i, std::size_t) {
            const std::uintptr_t from = begin + i * kPiece, to = std::min(end, from + kPiece);
            madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
        });
    } catch (...) {
        // No thread to spare: the pages come on first touch.
    }
#else
    (void)p;
    (void)bytes;
#endif
}

} // namespace vox

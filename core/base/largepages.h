#pragma once
// Large arrays of the volume (values, classes, meshes) are written once from
// start to end right after they are made. Asking the kernel to back them with
// large pages turns hundreds of thousands of page faults into a few hundred;
// it is only a hint, and nothing but the speed depends on it.
#include <cstddef>
#include <vector>

namespace vox {

// Hints that [p, p + bytes) be backed by large pages (the whole 2 MiB pages inside it).
void AdviseLargePages(void* p, std::size_t bytes) noexcept;

// Has the kernel back [p, p + bytes) with memory now, on every core at once:
// a fresh page must be zeroed before its first use, and when one thread
// touches a large array first (as resize does), that zeroing runs on one core.
// Only a hint as well; the pages are faulted in on first touch otherwise.
void PopulateInParallel(void* p, std::size_t bytes) noexcept;

// v.resize(n), with new storage hinted onto large pages and populated on
// every core before it is first written.
template <class T, class A>
void ResizeOnLargePages(std::vector<T, A>& v, std::size_t n)
{
    if (n > v.capacity()) {
        v.reserve(n);
        AdviseLargePages(v.data() + v.size(), (n - v.size()) * sizeof(T));
        PopulateInParallel(v.data() + v.size(), (n - v.size()) * sizeof(T));
    }
    v.resize(n);
}

} // namespace vox

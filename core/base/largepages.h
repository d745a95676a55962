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

// v.resize(n), with new storage hinted onto large pages before it is first written.
template <class T, class A>
void ResizeOnLargePages(std::vector<T, A>& v, std::size_t n)
{
    if (n > v.capacity()) {
        v.reserve(n);
        AdviseLargePages(v.data() + v.size(), (n - v.size()) * sizeof(T));
    }
    v.resize(n);
}

} // namespace vox

#pragma once
// A read-only mapping of a regular file that stays safe when the file
// shrinks while it is mapped (a copy still running, a disk filling up, a
// network share). Touching a mapped page past a file's new end normally
// kills the process with SIGBUS; here the size is taken once, pages are
// faulted in ahead of use with MADV_POPULATE_READ (which reports a page past
// the end as an error instead of a signal), and a page that vanishes between
// that and its use is caught: the signal handler puts zero pages over the
// rest of the mapping and marks it shrunk. Whoever reads through the mapping
// asks Shrank() once it is done and treats the file as ending early, as
// a pread reader would.
//
// Pages that were read are let go of with Release(): the mapping's own
// pages (so the process's resident memory holds each page once, in the copy
// it made) and, when asked, the page cache's copy too.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vox {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the first `size` bytes of the open regular file `fd` (which stays
    // open, owned by the caller, while the mapping is used). False when the
    // system refuses the mapping: the caller reads with pread instead.
    bool Map(int fd, std::uint64_t size);
    bool mapped() const { return base_ != nullptr; }
    const unsigned char* data() const { return static_cast<const unsigned char*>(base_); }
    std::uint64_t size() const { return size_; }

    // Faults the pages of [offset, offset + n) in now. False when the file
    // ends before them (it shrank): Shrank() is then true as well.
    bool Populate(std::uint64_t offset, std::uint64_t n);
    // Starts reading [offset, offset + n) from the disk in the background
    // (large requests, where faulting the pages in reads a little at a time).
    void WillNeed(std::uint64_t offset, std::uint64_t n) const;
    // No read-ahead beyond what is faulted in or asked for with WillNeed: for
    // a reader that takes pieces of the file out of order (rows of layers),
    // where the kernel's read-ahead would bring back pieces already let go of.
    void ReadOnlyWhatIsAsked() const;
    // Every page of [offset, offset + n) is in the page cache (before it was
    // read here). The kernel answers only for files this process may write
    // or owns; for others it says every page is.
    bool Cached(std::uint64_t offset, std::uint64_t n) const;
    // Cached() for each block of `blockBytes` of the mapped bytes, in order
    // (the last block may be shorter). Asked before anything is read: once
    // reading starts, the kernel's read-ahead fills the cache beyond it.
    std::vector<char> CachedBlocks(std::uint64_t blockBytes) const;
    // Lets go of the whole pages of [offset, offset + n) (the last page of
    // the file included when the range reaches its end): unmapped from this
    // process, and dropped from the page cache too with `dropCache`. Reading
    // them again reads the file again.
    void Release(std::uint64_t offset, std::uint64_t n, bool dropCache);
    // Some page could not be read because the file had become shorter: what
    // was read through the mapping from there on is zeros.
    bool Shrank() const { return shrank_.load(std::memory_order_acquire); }

private:
    void Unmap();
    void* base_ = nullptr;
    std::size_t length_ = 0; // whole pages
    std::uint64_t size_ = 0;
    int fd_ = -1;
    int slot_ = -1;
    std::atomic<bool> canPopulate_{true}; // set by any reading thread
    std::atomic<bool> shrank_{false};
};

} // namespace vox

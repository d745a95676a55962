#include "core/base/mappedfile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vox {

namespace {

// The mappings the SIGBUS handler may repair. The handler reads this table
// without locks: a slot is published by storing `begin` last and withdrawn
// by clearing it first.
struct Guard {
    std::atomic<bool> used{false};
    std::atomic<std::uintptr_t> begin{0}, end{0};
    std::atomic<std::atomic<bool>*> shrank{nullptr};
};
constexpr int kGuards = 64;
Guard gGuards[kGuards];
struct sigaction gPrevious {};
std::uintptr_t gPage = 4096;

void OnBusError(int sig, siginfo_t* info, void* context)
{
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Guard& g : gGuards) {
        const std::uintptr_t begin = g.begin.load(std::memory_order_acquire);
        if (begin == 0 || at < begin)
            continue;
        const std::uintptr_t end = g.end.load(std::memory_order_relaxed);
        if (at >= end)
            continue;
        // The file ends before this page: from here to the end of the mapping
        // everything lies past its end. Zero pages go in their place (the
        // raw system call: nothing in the handler may take a lock), and the
        // access that faulted reads a zero when the handler returns.
        const std::uintptr_t page = at & ~(gPage - 1);
        const long r = ::syscall(SYS_mmap, reinterpret_cast<void*>(page), std::size_t(end - page), PROT_READ,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0L);
        if (r != -1) {
            if (std::atomic<bool>* s = g.shrank.load(std::memory_order_relaxed))
                s->store(true, std::memory_order_release);
            return;
        }
    }
    // Not a mapping of ours: whatever was there before decides.
    if ((gPrevious.sa_flags & SA_SIGINFO) && gPrevious.sa_sigaction) {
        gPrevious.sa_sigaction(sig, info, context);
        return;
    }
    if (!(gPrevious.sa_flags & SA_SIGINFO) && gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
        gPrevious.sa_handler(sig);
        return;
    }
    // The default action: the access faults again on return and ends the process as it would have.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGBUS, &dfl, nullptr);
}

bool InstallHandler()
{
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0)
            gPage = std::uintptr_t(page);
        struct sigaction sa {};
        sa.sa_sigaction = OnBusError;
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        installed = ::sigaction(SIGBUS, &sa, &gPrevious) == 0;
    });
    return installed;
}

int Claim(void* base, std::size_t length, std::atomic<bool>* shrank)
{
    for (int i = 0; i < kGuards; ++i) {
        bool expected = false;
        if (!gGuards[i].used.compare_exchange_strong(expected, true))
            continue;
        gGuards[i].shrank.store(shrank, std::memory_order_relaxed);
        gGuards[i].end.store(reinterpret_cast<std::uintptr_t>(base) + length, std::memory_order_relaxed);
        gGuards[i].begin.store(reinterpret_cast<std::uintptr_t>(base), std::memory_order_release);
        return i;
    }
    return -1;
}

void Withdraw(int slot)
{
    Guard& g = gGuards[slot];
    g.begin.store(0, std::memory_order_release);
    g.end.store(0, std::memory_order_relaxed);
    g.shrank.store(nullptr, std::memory_order_relaxed);
    g.used.store(false, std::memory_order_release);
}

} // namespace

MappedFile::~MappedFile() { Unmap(); }

void MappedFile::Unmap()
{
    if (slot_ >= 0)
        Withdraw(slot_);
    slot_ = -1;
    if (base_)
        ::munmap(base_, length_);
    base_ = nullptr;
    length_ = 0;
}

bool MappedFile::Map(int fd, std::uint64_t size)
{
    Unmap();
    shrank_ = false;
    canPopulate_ = true;
    if (fd < 0 || size == 0 || size > std::uint64_t(SIZE_MAX) / 2 || !InstallHandler())
        return false;
    const std::size_t length = (std::size_t(size) + gPage - 1) & ~std::size_t(gPage - 1);
    void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        return false;
    const int slot = Claim(p, length, &shrank_);
    if (slot < 0) {
        ::munmap(p, length);
        return false;
    }
    base_ = p;
    length_ = length;
    size_ = size;
    fd_ = fd;
    slot_ = slot;
    return true;
}

bool MappedFile::Populate(std::uint64_t offset, std::uint64_t n)
{
    if (!base_ || Shrank())
        return false;
    if (n == 0 || offset >= size_)
        return true;
    const std::uint64_t from = offset & ~std::uint64_t(gPage - 1);
    const std::uint64_t to = std::min<std::uint64_t>(length_, (offset + n + gPage - 1) & ~std::uint64_t(gPage - 1));
#ifdef MADV_POPULATE_READ
    while (canPopulate_) {
        if (::madvise(static_cast<char*>(base_) + from, std::size_t(to - from), MADV_POPULATE_READ) == 0)
            return !Shrank();
        if (errno == EINTR)
            continue;
        if (errno == EFAULT || errno == EIO || errno == EHWPOISON) {
            // Past the file's end (or unreadable): the file ends here.
            shrank_.store(true, std::memory_order_release);
            return false;
        }
        // A kernel without it (before 5.14) or short of memory: the pages
        // come on first touch, and a shrink then meets the handler.
        if (errno == EINVAL)
            canPopulate_ = false;
        break;
    }
#endif
    return !Shrank();
}

void MappedFile::WillNeed(std::uint64_t offset, std::uint64_t n) const
{
    if (base_ && n > 0 && offset < size_)
        ::posix_fadvise(fd_, off_t(offset), off_t(std::min<std::uint64_t>(n, size_ - offset)), POSIX_FADV_WILLNEED);
}

void MappedFile::ReadOnlyWhatIsAsked() const
{
    if (base_)
        ::madvise(base_, length_, MADV_RANDOM);
}

bool MappedFile::Cached(std::uint64_t offset, std::uint64_t n) const
{
    if (!base_ || n == 0 || offset >= size_)
        return true;
    std::uint64_t from = offset & ~std::uint64_t(gPage - 1);
    const std::uint64_t to = std::min<std::uint64_t>(length_, (offset + n + gPage - 1) & ~std::uint64_t(gPage - 1));
    unsigned char resident[256];
    while (from < to) {
        const std::uint64_t span = std::min<std::uint64_t>(to - from, sizeof resident * gPage);
        if (::mincore(static_cast<char*>(base_) + from, std::size_t(span), resident) != 0)
            return false;
        for (std::uint64_t p = 0; p < span / gPage; ++p)
            if (!(resident[p] & 1))
                return false;
        from += span;
    }
    return true;
}

std::vector<char> MappedFile::CachedBlocks(std::uint64_t blockBytes) const
{
    std::vector<char> cached(std::size_t((size_ + blockBytes - 1) / blockBytes));
    for (std::size_t b = 0; b < cached.size(); ++b)
        cached[b] = Cached(b * blockBytes, std::min<std::uint64_t>(size_, (b + 1) * blockBytes) - b * blockBytes);
    return cached;
}

void MappedFile::Release(std::uint64_t offset, std::uint64_t n, bool dropCache)
{
    if (!base_ || n == 0 || offset >= size_)
        return;
    const std::uint64_t from = (offset + gPage - 1) & ~std::uint64_t(gPage - 1);
    const std::uint64_t to = offset + n >= size_ ? length_ : (offset + n) & ~std::uint64_t(gPage - 1);
    if (to <= from)
        return;
    ::madvise(static_cast<char*>(base_) + from, std::size_t(to - from), MADV_DONTNEED);
    if (dropCache)
        ::posix_fadvise(fd_, off_t(from), off_t(to - from), POSIX_FADV_DONTNEED);
}

} // namespace vox

#include "core/base/atomicfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vox {

namespace {

constexpr const char* kTempPrefix = ".~vox";
constexpr const char* kTempSuffix = ".tmp";

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TempName()
{
    static std::atomic<unsigned> serial{0};
    return std::string(kTempPrefix) + std::to_string(::getpid()) + "-" + std::to_string(serial++) + kTempSuffix;
}

// The process id in a temporary name of ours, or 0.
pid_t PidOfTempName(const char* name)
{
    const std::size_t prefix = std::strlen(kTempPrefix), suffix = std::strlen(kTempSuffix);
    const std::size_t n = std::strlen(name);
    if (n <= prefix + suffix || std::strncmp(name, kTempPrefix, prefix) != 0 ||
        std::strcmp(name + n - suffix, kTempSuffix) != 0)
        return 0;
    char* end = nullptr;
    const long pid = std::strtol(name + prefix, &end, 10);
    return pid > 0 && end && *end == '-' ? pid_t(pid) : 0;
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

} // namespace

std::string FollowLinks(const std::string& path)
{
    std::string p = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        std::string link(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
        if (n <= 0 || std::size_t(n) >= link.size())
            return path;
        link.resize(std::size_t(n));
        p = link.front() == '/' ? link : FolderOf(p) + "/" + link;
    }
    return path; // a loop: the save fails on the path itself
}

int RemoveStaleSaveFiles(const std::string& folder)
{
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(d)) {
        const pid_t pid = PidOfTempName(e->d_name);
        if (pid == 0 || !ProcessGone(pid))
            continue;
        if (::unlinkat(::dirfd(d), e->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(d);
    return removed;
}

AtomicFile::AtomicFile(const std::string& path)
{
    ok_ = false;
    if (path.empty())
        return;
    target_ = FollowLinks(path);
    dir_ = FolderOf(target_);
    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return; // a folder, FIFO or device is not replaced by a file
    dirFd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0)
        return;

    // An unnamed file where the file system offers one; a hidden name elsewhere.
    int fd = ::openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        RemoveStaleSaveFiles(dir_);
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            named_ = TempName();
            fd = ::openat(dirFd_, named_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            named_.clear();
            return;
        }
    }
    if (exists) {
        // The replaced file's owner where the process may give it, and its permissions.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(fd, old.st_uid, old.st_gid);
        (void)::fchmod(fd, old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(fd, 0666 & ~mask);
    }
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        Discard();
        return;
    }
    ok_ = true;
}

AtomicFile::~AtomicFile()
{
    if (!committed_)
        Discard();
    if (dirFd_ >= 0)
        ::close(dirFd_);
}

void AtomicFile::Discard()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    if (!named_.empty() && dirFd_ >= 0)
        ::unlinkat(dirFd_, named_.c_str(), 0);
    named_.clear();
    ok_ = false;
}

bool AtomicFile::write(const void* data, std::size_t size)
{
    if (!ok())
        return false;
    // A large block goes out in pieces; the writeback of each starts once the
    // next one is written (a piece handed to the disk at once can hold up
    // the writing of the next), so that the disk writes while the rest is
    // copied and commit's fsync has little left to wait for.
    constexpr std::size_t kPiece = std::size_t(4) << 20;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const std::size_t n = std::min(size, kPiece);
        if (std::fwrite(p, 1, n, file_) != n) {
            ok_ = false;
            break;
        }
        p += n;
        size -= n;
        if (n == kPiece && std::fflush(file_) == 0) {
            const off_t upTo = ::lseek(::fileno(file_), 0, SEEK_CUR) - off_t(kPiece);
            if (upTo > startedTo_) { // only a hint: commit's fsync is what counts
                (void)::sync_file_range(::fileno(file_), startedTo_, upTo - startedTo_, SYNC_FILE_RANGE_WRITE);
                startedTo_ = upTo;
            }
        }
    }
    return ok_;
}

bool AtomicFile::printf(const char* fmt, ...)
{
    if (!ok())
        return false;
    va_list ap;
    va_start(ap, fmt);
    int r = std::vfprintf(file_, fmt, ap);
    va_end(ap);
    if (r < 0)
        ok_ = false;
    return ok_;
}

bool AtomicFile::commit()
{
    if (!ok() || committed_) {
        Discard();
        return false;
    }
    const int fd = ::fileno(file_);
    // Everything written and on the disk before the file gets the target's name.
    if (std::fflush(file_) != 0 || std::ferror(file_) || ::fsync(fd) != 0) {
        Discard();
        return false;
    }
    if (named_.empty()) {
        // Give the unnamed file a hidden name: linkat cannot replace the target.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        bool linked = false;
        for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
            named_ = TempName();
            linked = ::linkat(AT_FDCWD, self.c_str(), dirFd_, named_.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                     ::linkat(fd, "", dirFd_, named_.c_str(), AT_EMPTY_PATH) == 0;
            if (!linked && errno != EEXIST)
                break;
        }
        if (!linked) {
            named_.clear();
            Discard();
            return false;
        }
    }
    if (std::fclose(file_) != 0) {
        file_ = nullptr;
        Discard();
        return false;
    }
    file_ = nullptr;
    if (::renameat(dirFd_, named_.c_str(), dirFd_, NameOf(target_).c_str()) != 0) {
        Discard();
        return false;
    }
    named_.clear();
    committed_ = true;
    // The new name on the disk too; the file is in place whatever this says.
    (void)::fsync(dirFd_);
    return true;
}

} // namespace vox

/*
 * Opens paths that may name anything, keeps only regular files, and reads them by position through
 * one owned descriptor. Open records the descriptor and the size, ReadAt stays within that size,
 * and ReleaseToStdio passes the descriptor on to a stdio stream. The free functions open a file
 * for stdio in one step, test a path without opening it, and judge whether a block of bytes is
 * text.
 */
#include "core/base/inputfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vox {

InputFile::~InputFile() { Close(); }

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(other.fd_), size_(other.size_), status_(other.status_), failed_(other.failed_)
{
    other.fd_ = -1;
    other.status_ = Status::Closed;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept
{
    // Without this test, self-assignment would close the descriptor it is about to keep.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        size_ = other.size_;
        status_ = other.status_;
        failed_ = other.failed_;
        other.fd_ = -1;
        other.status_ = Status::Closed;
    }
    return *this;
}

void InputFile::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

InputFile::Status InputFile::Open(const std::string& path)
{
    Close();
    size_ = 0;
    failed_ = false;
    // Without O_NONBLOCK, opening a FIFO waits until someone writes into it.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0)
        return status_ = Status::CannotOpen;
    struct stat st {};
    // Asks the open descriptor, not the path, so the type checked belongs to the very file that
    // will be read.
    if (::fstat(fd_, &st) != 0) {
        Close();
        return status_ = Status::CannotOpen;
    }
    if (!S_ISREG(st.st_mode)) {
        Close();
        return status_ = Status::NotRegular;
    }
    // Regular files never block; clear the flag so that stdio behaves as usual.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    size_ = st.st_size > 0 ? std::uint64_t(st.st_size) : 0;
    return status_ = Status::Ok;
}

std::size_t InputFile::ReadAt(std::uint64_t offset, void* dst, std::size_t n)
{
    if (fd_ < 0 || offset >= size_)
        return 0;
    // Subtracting cannot wrap, as offset < size_ here, whereas offset + n could overflow. With
    // size_ 100, offset 90 and n 20, n becomes 10.
    if (n > size_ - offset)
        n = std::size_t(size_ - offset);
    auto* out = static_cast<unsigned char*>(dst);
    std::size_t got = 0;
    while (got < n) {
        const std::size_t want = std::min<std::size_t>(n - got, std::size_t(1) << 30);
        const ssize_t r = ::pread(fd_, out + got, want, off_t(offset + got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            // Stays set through later reads until Open clears it; bytes already read still count
            // in the result.
            failed_ = true;
            break;
        }
        if (r == 0)
            break; // the file is shorter than it was: it ends here
        got += std::size_t(r);
    }
    return got;
}

std::FILE* InputFile::ReleaseToStdio()
{
    if (fd_ < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd_, "rb");
    if (!f) {
        Close();
        return nullptr;
    }
    // The stream owns the descriptor now; if fd_ kept it, the destructor would close it under the
    // stream.
    fd_ = -1;
    status_ = Status::Closed;
    return f;
}

std::FILE* OpenRegularForReading(const std::string& path)
{
    InputFile file(path);
    return file.ok() ? file.ReleaseToStdio() : nullptr;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool LooksBinary(std::string_view bytes)
{
    if (bytes.find('\0') != std::string_view::npos)
        return true;
    // Bytes that are no text in either encoding: control codes other than
    // white space, the DOS end-of-file mark and escape, and bytes that start
    // neither a UTF-8 sequence nor a GBK pair.
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t bad = 0;
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            bad += c < 0x20 && !(c >= 0x09 && c <= 0x0D) && c != 0x1A && c != 0x1B;
            ++i;
            continue;
        }
        std::size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        for (std::size_t k = 1; k < len; ++k)
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
                len = 0;
        // Tried only after UTF-8 fails: C4 E3 starts like a two-byte sequence, but E3 is no
        // continuation byte, so the two pass as a GBK pair.
        if (len == 0 && c >= 0x81 && c <= 0xFE && i + 1 < n && s[i + 1] >= 0x40 && s[i + 1] <= 0xFE && s[i + 1] != 0x7F)
            len = 2; // a GBK pair
        if (len == 0) {
            ++bad;
            len = 1;
        }
        i += len;
    }
    // Integer division: 100 bytes may hold 6 bad ones, under 16 bytes none, and an empty block is
    // text.
    return bad > n / 16;
}

} // namespace vox

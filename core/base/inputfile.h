#pragma once
// Opening a file to read when the path may name anything: a FIFO, a socket,
// a device or a folder is refused at once (the file is opened without
// waiting and its type checked before a byte is read), and a regular file is
// read with pread up to the size it had when it was opened. A file that
// shrinks while it is read simply ends early: the reader sees fewer bytes
// and refuses the file as damaged; nothing is mapped, so nothing can fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace vox {

class InputFile {
public:
    InputFile() = default;
    explicit InputFile(const std::string& path) { Open(path); }
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    enum class Status { Closed, Ok, CannotOpen, NotRegular };
    // Opens `path` (following links); Ok only for a regular file.
    Status Open(const std::string& path);
    bool ok() const { return status_ == Status::Ok; }
    Status status() const { return status_; }
    int fd() const { return fd_; }
    // The size when the file was opened: no more bytes than this are read.
    std::uint64_t size() const { return size_; }

    // Reads up to n bytes at `offset` (never beyond size()); returns how many
    // came: fewer at the end of the file, when it shrank, or on a read error
    // (failed() then tells).
    std::size_t ReadAt(std::uint64_t offset, void* dst, std::size_t n);
    bool failed() const { return failed_; }

    // Hands the open file over to stdio (for libraries that read a FILE*);
    // the InputFile is closed afterwards. nullptr when not open.
    std::FILE* ReleaseToStdio();

private:
    void Close();
    int fd_ = -1;
    std::uint64_t size_ = 0;
    Status status_ = Status::Closed;
    bool failed_ = false;
};

// A regular file opened for stdio reading ("rb") without waiting on a FIFO;
// nullptr for anything else or when it cannot be opened.
std::FILE* OpenRegularForReading(const std::string& path);

// The path names a regular file (links followed). For paths named inside
// other files (textures, Post files) before anything opens them.
bool IsRegularFile(const std::string& path);

// Sane limits on text that readers hold in memory: no line longer, no line
// with more fields.
inline constexpr std::size_t kMaxTextLineBytes = std::size_t(1) << 20;
inline constexpr std::size_t kMaxTextFields = 10000;

// The bytes are binary content given where text is expected: they hold a
// NUL byte (which no text in UTF-8 or GBK carries), or more than one byte in
// sixteen is neither text in UTF-8 or GBK nor white space (a damaged line
// among text lines is no binary file: the readers quote it). Used on a
// file's first block.
bool LooksBinary(std::string_view bytes);

} // namespace vox

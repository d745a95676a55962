/*
 * Hands out a file as views into one buffer, either line by line or in blocks of whole lines. The
 * bytes from pos_ to end_ are read but not yet handed out; when they hold no line end, Fill()
 * moves them to the front and reads more. A view is therefore good only until the next call.
 */
#include "core/base/filelines.h"

#include <cstdint>
#include <cstring>

#include <sys/stat.h>

namespace vox {

// The extra byte leaves room for the read that finds the end: a 100-byte file gets 101, and the
// buffer need not double.
std::size_t BlockForFile(std::FILE* file, std::size_t block)
{
    struct stat st {};
    if (file && ::fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) < block)
        block = std::size_t(st.st_size) + 1;
    return block < 16 ? 16 : block;
}

FileLines::FileLines(const std::string& path, std::size_t block)
{
    file_ = std::fopen(path.c_str(), "rb");
    buf_.resize(BlockForFile(file_, block));
}

FileLines::~FileLines()
{
    if (file_)
        std::fclose(file_);
}

// Returns true only when new bytes arrived; on false, failed_ tells a read error from the end of
// the file.
bool FileLines::Fill()
{
    if (eof_ || !file_)
        return false;
    // Keep the unfinished line at the front; grow only for a line longer than the block.
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ == buf_.size())
        buf_.resize(buf_.size() * 2);
    const std::size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_);
    end_ += got;
    if (got == 0) {
        eof_ = true;
        failed_ = std::ferror(file_) != 0;
        return false;
    }
    return true;
}

// Searches backwards, so the block takes in all complete lines buffered so far. Line ends stay in
// it, including any '\r'.
bool FileLines::NextBlock(std::string_view& block)
{
    if (failed_)
        return false;
    std::size_t searched = pos_;
    for (;;) {
        const void* nl = memrchr(buf_.data() + searched, '\n', end_ - searched);
        if (nl) {
            const std::size_t at = std::size_t(static_cast<const char*>(nl) - buf_.data());
            block = std::string_view(buf_.data() + pos_, at + 1 - pos_);
            pos_ = at + 1;
            return true;
        }
        // Must be computed before Fill() moves the data: with pos_ 90 and end_ 100, ten bytes go
        // to the front and the search resumes at 10.
        searched = end_ - pos_; // the kept bytes hold no line end: look in the new ones
        if (!Fill()) {
            // After a read error the unfinished line is dropped, not passed off as the last one.
            if (failed_ || pos_ >= end_)
                return false;
            block = std::string_view(buf_.data() + pos_, end_ - pos_);
            pos_ = end_;
            return true;
        }
    }
}

bool FileLines::Next(std::string_view& line)
{
    if (failed_)
        return false;
    std::size_t searched = pos_;
    for (;;) {
        const void* nl = std::memchr(buf_.data() + searched, '\n', end_ - searched);
        if (nl) {
            const std::size_t at = std::size_t(static_cast<const char*>(nl) - buf_.data());
            line = std::string_view(buf_.data() + pos_, at - pos_);
            pos_ = at + 1;
            break;
        }
        searched = end_ - pos_; // where the search goes on once the kept bytes moved to the front
        if (!Fill()) {
            if (failed_ || pos_ >= end_)
                return false;
            line = std::string_view(buf_.data() + pos_, end_ - pos_); // the last line, without a line end
            pos_ = end_;
            break;
        }
        searched += pos_;
    }
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

// ORs the bytes together, so one high bit anywhere shows in the result: C3 and A9 (hex) give EB.
// Empty input counts as ASCII.
bool IsAscii(std::string_view bytes)
{
    unsigned char any = 0;
    for (char c : bytes)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

} // namespace vox

/*
 * Reads a file through one buffer, in which pos_ to end_ marks the bytes not yet handed out. Next
 * and NextBlock look for a line end there and call Fill for more when there is none; Fill moves
 * the kept bytes to the front and may reallocate, which is why a returned view lasts only until
 * the next call. Both share pos_, so calls to them can be mixed. Once stop_ is set, nothing more
 * is handed out.
 */
#include "core/base/filelines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <sys/stat.h>

namespace vox {

std::size_t BlockForFile(std::FILE* file, std::size_t block)
{
    struct stat st {};
    if (file && ::fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) < block)
        block = std::size_t(st.st_size) + 1;
    // A 100-byte file gets 101 bytes, an empty one 16. The buffer must not be empty: doubling
    // would leave it at 0, and a read of 0 bytes would pass for the end.
    return block < 16 ? 16 : block;
}

FileLines::FileLines(const std::string& path, std::size_t block, std::size_t maxLine) : maxLine_(maxLine)
{
    file_ = OpenRegularForReading(path);
    struct stat st {};
    if (file_ && ::fstat(fileno(file_), &st) == 0 && st.st_size > 0)
        size_ = std::uint64_t(st.st_size);
    buf_.resize(std::min(BlockForFile(file_, block), std::max<std::size_t>(maxLine_, 16)));
}

const char* FileLines::FailureMessage() const
{
    switch (stop_) {
    case Stop::LineTooLong: return "文件格式不对！文件中有超过1 MiB的行。";
    case Stop::Binary: return "文件格式不对！这不是文本文件。";
    // Also the answer for a file that could not be opened, where stop_ is still None and only ok()
    // tells.
    default: return "打开文件出错！";
    }
}

FileLines::~FileLines()
{
    if (file_)
        std::fclose(file_);
}

bool FileLines::Fill()
{
    if (eof_ || !file_ || stop_ != Stop::None)
        return false;
    // Keep the unfinished line at the front; grow only for a line longer than
    // the block, and never beyond the line limit (a line with its line end).
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ == buf_.size()) {
        // A full buffer here is one unfinished line, since the callers found no line end in it.
        if (buf_.size() >= maxLine_) {
            stop_ = Stop::LineTooLong;
            return false;
        }
        buf_.resize(std::min(buf_.size() * 2, maxLine_));
    }
    const std::size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_);
    if (!checked_ && got > 0) {
        checked_ = true;
        // Only the first bytes that arrive are tested. end_ is not advanced on refusal, so they
        // are never handed out.
        if (LooksBinary(std::string_view(buf_.data() + end_, got))) {
            stop_ = Stop::Binary;
            return false;
        }
    }
    end_ += got;
    if (got == 0) {
        eof_ = true;
        // fread returns 0 for an error as well as for the end; only ferror tells them apart. The
        // callers then drop the unfinished line instead of passing it off as the last one.
        if (std::ferror(file_))
            stop_ = Stop::ReadError;
        return false;
    }
    return true;
}

bool FileLines::NextBlock(std::string_view& block)
{
    if (failed())
        return false;
    std::size_t searched = pos_;
    for (;;) {
        // Searches backwards for the last line end: with "ab\ncd\nef" the block is the first 6
        // bytes, and "ef" waits to be completed by the next call.
        const void* nl = memrchr(buf_.data() + searched, '\n', end_ - searched);
        if (nl) {
            const std::size_t at = std::size_t(static_cast<const char*>(nl) - buf_.data());
            block = std::string_view(buf_.data() + pos_, at + 1 - pos_);
            pos_ = at + 1;
            return true;
        }
        searched = end_ - pos_; // the kept bytes hold no line end: look in the new ones
        if (!Fill()) {
            if (failed() || pos_ >= end_)
                return false;
            block = std::string_view(buf_.data() + pos_, end_ - pos_);
            pos_ = end_;
            return true;
        }
    }
}

bool FileLines::Next(std::string_view& line)
{
    if (failed())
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
            if (failed() || pos_ >= end_)
                return false;
            line = std::string_view(buf_.data() + pos_, end_ - pos_); // the last line, without a line end
            pos_ = end_;
            break;
        }
        searched += pos_;
    }
    // One '\r' at most is dropped, also from a last line without '\n'.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

bool IsAscii(std::string_view bytes)
{
    unsigned char any = 0;
    for (char c : bytes)
        any |= static_cast<unsigned char>(c);
    // The OR of the bytes has its top bit set if one of them had it; empty input gives true.
    return any < 0x80;
}

} // namespace vox

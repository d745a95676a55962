#pragma once
// The lines of a file read in blocks, one after another, each without its
// line end ("\n" or "\r\n"), as LineCursor gives the lines of a text in
// memory: a last line without a line end counts, nothing follows a final line
// end. Only one block (and a line longer than it) is held at a time. Only a
// regular file is read (a FIFO or device is refused without waiting); a line
// whose bytes with its line end exceed the line limit, or binary content in
// the first block, stops the reading before more memory is taken (the buffer
// never grows beyond the limit).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/inputfile.h"

namespace vox {

class FileLines {
public:
    explicit FileLines(const std::string& path, std::size_t block = std::size_t(1) << 20,
                       std::size_t maxLine = kMaxTextLineBytes);
    ~FileLines();
    FileLines(const FileLines&) = delete;
    FileLines& operator=(const FileLines&) = delete;

    // The file could be opened.
    bool ok() const { return file_ != nullptr; }
    // The file's size when it was opened.
    std::uint64_t size() const { return size_; }
    // The next line, valid until the next call; false at the end or after a
    // read error. Throws std::bad_alloc when a line does not fit in memory.
    bool Next(std::string_view& line);
    // The next run of whole lines, as many as the block holds (at least one),
    // with their line ends: it ends after a line end, or at the end of the
    // file for a last line without one. Valid until the next call; false at
    // the end or after a read error. Throws std::bad_alloc as Next does.
    bool NextBlock(std::string_view& block);
    // Why reading stopped before the end.
    enum class Stop { None, ReadError, LineTooLong, Binary };
    Stop stop() const { return stop_; }
    // Reading stopped at an error (or a refused line or block) rather than at the end.
    bool failed() const { return stop_ != Stop::None; }
    // The message of a failed read: "打开文件出错！" for a read error, the
    // format message that says why for a refused text.
    const char* FailureMessage() const;

private:
    bool Fill(); // more bytes after the kept ones; false when none came
    std::FILE* file_ = nullptr;
    std::vector<char> buf_;
    std::size_t pos_ = 0, end_ = 0;
    std::size_t maxLine_;
    std::uint64_t size_ = 0;
    bool eof_ = false, checked_ = false;
    Stop stop_ = Stop::None;
};

// The block to read a file in: `block`, or less for a smaller regular file
// (its size and one byte more, so that the end is seen in one read).
std::size_t BlockForFile(std::FILE* file, std::size_t block);

// True when the bytes hold no byte above 0x7F (the same text in UTF-8 and GBK).
bool IsAscii(std::string_view bytes);

} // namespace vox

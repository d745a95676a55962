#pragma once
// The lines of a file read in blocks, one after another, each without its
// line end ("\n" or "\r\n"), as LineCursor gives the lines of a text in
// memory: a last line without a line end counts, nothing follows a final line
// end. Only one block (and a line longer than it) is held at a time.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vox {

class FileLines {
public:
    explicit FileLines(const std::string& path, std::size_t block = std::size_t(1) << 20);
    ~FileLines();
    FileLines(const FileLines&) = delete;
    FileLines& operator=(const FileLines&) = delete;

    // The file could be opened.
    bool ok() const { return file_ != nullptr; }
    // The next line, valid until the next call; false at the end or after a
    // read error. Throws std::bad_alloc when a line does not fit in memory.
    bool Next(std::string_view& line);
    // The next run of whole lines, as many as the block holds (at least one),
    // with their line ends: it ends after a line end, or at the end of the
    // file for a last line without one. Valid until the next call; false at
    // the end or after a read error. Throws std::bad_alloc as Next does.
    bool NextBlock(std::string_view& block);
    // Reading stopped at an error rather than at the end.
    bool failed() const { return failed_; }

private:
    bool Fill(); // more bytes after the kept ones; false when none came
    std::FILE* file_ = nullptr;
    std::vector<char> buf_;
    std::size_t pos_ = 0, end_ = 0;
    bool eof_ = false, failed_ = false;
};

// The block to read a file in: `block`, or less for a smaller regular file
// (its size and one byte more, so that the end is seen in one read).
std::size_t BlockForFile(std::FILE* file, std::size_t block);

// True when the bytes hold no byte above 0x7F (the same text in UTF-8 and GBK).
bool IsAscii(std::string_view bytes);

} // namespace vox

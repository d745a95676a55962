#pragma once
// Writes a file through a temporary file beside the target; commit() renames
// it into place. Destroyed without a commit, it removes the temporary file,
// so a failed save never touches the previous file.
#include <cstdio>
#include <string>

namespace vox {

class AtomicFile {
public:
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool ok() const { return file_ != nullptr && ok_; }
    bool write(const void* data, std::size_t size);
    bool write(const std::string& s) { return write(s.data(), s.size()); }
    // printf-style text output.
    bool printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    std::FILE* handle() { return file_; }
    bool commit();

private:
    std::string path_, temp_;
    std::FILE* file_ = nullptr;
    bool ok_ = true;
    bool committed_ = false;
};

} // namespace vox

/*
 * Copies a file into a string in 64 KB pieces, closing it on every return path.
 */
#include "core/base/filebytes.h"

#include <cstdio>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace vox {

int ReadFileBytes(const std::string& path, std::string& bytes)
{
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> f(std::fopen(path.c_str(), "rb"));
    struct stat st {};
    // Opening alone is not enough, since a directory can be opened for reading on Linux.
    if (!f || ::fstat(::fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    try {
        bytes.clear();
        // Only a size hint: the loop reads to the end even if the file has grown.
        bytes.reserve(std::size_t(st.st_size));
        char buf[1 << 16];
        std::size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0)
            bytes.append(buf, got);
    } catch (const std::bad_alloc&) {
        bytes = std::string();
        return -2;
    }
    return std::ferror(f.get()) ? -1 : 0;
}

} // namespace vox

/*
 * Sizes the string from the opened file, fills it with one read and trims it to what arrived;
 * failures after opening leave it empty.
 */
#include "core/base/filebytes.h"

#include <new>

#include "core/base/inputfile.h"

namespace vox {

int ReadFileBytes(const std::string& path, std::string& bytes)
{
    InputFile f(path);
    if (!f.ok())
        return -1;
    try {
        // Emptied first so that growing copies no old content.
        bytes.clear();
        bytes.resize(std::size_t(f.size()));
    } catch (const std::bad_alloc&) {
        bytes = std::string();
        return -2;
    }
    const std::size_t got = f.ReadAt(0, bytes.data(), bytes.size());
    bytes.resize(got);
    if (f.failed()) {
        bytes = std::string();
        return -1;
    }
    return 0;
}

} // namespace vox

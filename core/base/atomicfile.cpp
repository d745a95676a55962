/*
 * Carries a save through creating a temporary file, filling it and renaming it over the target. A
 * failure at any stage clears ok_ for good, so a caller may write everything and test only
 * commit(). The destructor cleans up from whichever stage was reached.
 */
#include "core/base/atomicfile.h"

#include <cstdarg>
#include <cstdlib>
#include <unistd.h>
#include <sys/stat.h>

namespace vox {

AtomicFile::AtomicFile(const std::string& path) : path_(path)
{
    std::string tmpl = path + ".XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        ok_ = false;
        return;
    }
    temp_ = tmpl;
    // mkstemp creates the file 0600; give it the usual permissions.
    mode_t mask = umask(0);
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        close(fd);
        unlink(temp_.c_str());
        ok_ = false;
    }
}

AtomicFile::~AtomicFile()
{
    if (file_)
        std::fclose(file_);
    if (!committed_ && !temp_.empty())
        unlink(temp_.c_str());
}

bool AtomicFile::write(const void* data, std::size_t size)
{
    if (!ok())
        return false;
    if (size && std::fwrite(data, 1, size, file_) != size)
        ok_ = false;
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
    if (!ok())
        return false;
    bool good = std::fflush(file_) == 0 && !std::ferror(file_);
    // fclose stands first so that it runs even after a failed flush; clearing file_ then keeps the
    // destructor from closing it again.
    good = (std::fclose(file_) == 0) && good;
    file_ = nullptr;
    if (!good) {
        ok_ = false;
        return false;
    }
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        ok_ = false;
        return false;
    }
    committed_ = true;
    return true;
}

} // namespace vox

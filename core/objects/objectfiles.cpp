/*
 * Reads a file's opening bytes for format scoring and records the message of a failed read.
 */
#include "core/objects/objectfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/formats/registry.h"

namespace vox {

std::string ObjectFileHead(const std::string& path, bool& regular)
{
    regular = false;
    // O_NONBLOCK lets the open of a FIFO return without a writer; the type is then checked on the
    // descriptor, so check and read concern the same file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    std::string head;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        regular = true;
        head.resize(kSniffBytes);
        const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
        // A read error gives an empty head while regular stays true.
        head.resize(got > 0 ? std::size_t(got) : 0);
    }
    ::close(fd);
    return head;
}

int HeadScore(int (*identify)(const unsigned char*, std::size_t, std::size_t), const std::string& head)
{
    return identify(reinterpret_cast<const unsigned char*>(head.data()), head.size(), head.size());
}

int FailObject(SceneObject& o, int code, const std::string& text)
{
    o.messageText = text;
    return code < 0 ? code : -1;
}

} // namespace vox

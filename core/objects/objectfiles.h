#pragma once
// What the readers of the object kinds share: the first bytes of a file
// (to tell formats apart by content), a failed read's message, the texts
// every reader may give.
#include <cstddef>
#include <string>
#include <utility>

#include "core/objects/sceneobject.h"

namespace vox {

constexpr const char* kObjectOpenFailed = "打开文件失败！请确认您是否有读取该文件得权限！";
constexpr const char* kObjectNoMemory = "分配内存失败！请关闭一些程序重试！";
// A gap in a log or a property: above 1e10, so not drawn.
constexpr double kObjectGap = kObjectBlank * 10;

// The first bytes of a regular file; nothing, and regular false, for
// anything else (a FIFO is not waited on).
std::string ObjectFileHead(const std::string& path, bool& regular);

// The score a format's identification gives those bytes.
int HeadScore(int (*identify)(const unsigned char*, std::size_t, std::size_t), const std::string& head);

// Sets the object's message and returns code (-1 for a code that is not negative).
int FailObject(SceneObject& o, int code, const std::string& text);

// Runs read on a copy of o and keeps the copy only when read succeeds, so a
// failed read changes nothing of o but its message; returns read's result.
template <class Read>
int ReadIntoCopy(SceneObject& o, Read&& read)
{
    SceneObject copy = o;
    const int n = read(copy);
    if (n < 0)
        return FailObject(o, n, copy.messageText);
    o = std::move(copy);
    return n;
}

} // namespace vox

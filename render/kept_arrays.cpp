#include "render/kept_arrays.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <cstdio>
#include <cstring>

namespace vox {

namespace {

bool BuffersOffered()
{
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 1, minor = 0;
    if (!v || std::sscanf(v, "%d.%d", &major, &minor) < 1)
        return false;
    return major * 10 + minor >= 15;
}

} // namespace

const void* CurrentGlContext()
{
    // The window may draw through GLX or EGL, the batch tool through EGL.
    if (const void* c = eglGetCurrentContext())
        return c;
    return glXGetCurrentContext();
}

KeptArray::~KeptArray() { Release(); }

void KeptArray::Release()
{
    // A buffer is deleted only in its own context; a context that is gone
    // took its buffers with it.
    if (buffer_ != 0 && context_ != nullptr && CurrentGlContext() == context_) {
        const GLuint name = buffer_;
        glDeleteBuffers(1, &name);
    }
    buffer_ = 0;
    context_ = nullptr;
    std::vector<std::uint8_t>().swap(client_);
    bytes_ = 0;
}

void KeptArray::Forget()
{
    buffer_ = 0;
    context_ = nullptr;
    Release();
}

void KeptArray::Store(unsigned target, const void* data, std::size_t bytes)
{
    Release();
    target_ = target;
    bytes_ = bytes;
    if (bytes == 0)
        return;
    if (BuffersOffered()) {
        GLuint name = 0;
        glGenBuffers(1, &name);
        if (name != 0) {
            while (glGetError() != GL_NO_ERROR) {
            }
            glBindBuffer(target, name);
            glBufferData(target, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
            const bool stored = glGetError() == GL_NO_ERROR;
            glBindBuffer(target, 0);
            if (stored) {
                buffer_ = name;
                context_ = CurrentGlContext();
                return;
            }
            glDeleteBuffers(1, &name); // out of graphics memory: keep it in client memory
        }
    }
    client_.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + bytes);
}

const void* KeptArray::Bind() const
{
    if (buffer_ != 0) {
        glBindBuffer(target_, buffer_);
        return nullptr;
    }
    return client_.data();
}

void KeptArray::Unbind() const
{
    if (buffer_ != 0)
        glBindBuffer(target_, 0);
}

} // namespace vox

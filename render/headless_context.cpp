// Headless OpenGL context (EGL, surfaceless).
#include "render/headless_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace vox {

namespace {

// Framebuffer-object entry points, looked up once: they lie outside the
// OpenGL 1.x interface that the library headers declare.
struct FboApi {
    // These pointers stay null until load() fills them, so nothing may be called through them
    // before create() has got that far.
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;

    // Looks up every entry point by name and succeeds only if all are found, since making, binding
    // and freeing a framebuffer between them need the whole set. create() runs it with the new
    // context current.
    bool load()
    {
        auto get = [](const char* name) { return eglGetProcAddress(name); };
        genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(get("glGenFramebuffers"));
        deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(get("glDeleteFramebuffers"));
        bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
        genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(get("glGenRenderbuffers"));
        deleteRenderbuffers = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(get("glDeleteRenderbuffers"));
        bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(get("glBindRenderbuffer"));
        renderbufferStorage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(get("glRenderbufferStorage"));
        framebufferRenderbuffer = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(get("glFramebufferRenderbuffer"));
        checkFramebufferStatus = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(get("glCheckFramebufferStatus"));
        return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers && deleteRenderbuffers
            && bindRenderbuffer && renderbufferStorage && framebufferRenderbuffer && checkFramebufferStatus;
    }
};

// One table serves all contexts in the process. Each create() that reaches load() fills it again.
FboApi& fbo()
{
    static FboApi api;
    return api;
}

// Reads the calling thread's last EGL error, which also resets it, so call this straight after the
// EGL call that failed. A result looks like "what (0x3009 EGL_BAD_MATCH)"; codes not listed keep
// their number and read "unknown error".
std::string eglErrorText(const char* what)
{
    EGLint code = eglGetError();
    const char* name = "unknown error";
    switch (code) {
    case EGL_SUCCESS: name = "EGL_SUCCESS"; break;
    case EGL_NOT_INITIALIZED: name = "EGL_NOT_INITIALIZED"; break;
    case EGL_BAD_ACCESS: name = "EGL_BAD_ACCESS"; break;
    case EGL_BAD_ALLOC: name = "EGL_BAD_ALLOC"; break;
    case EGL_BAD_ATTRIBUTE: name = "EGL_BAD_ATTRIBUTE"; break;
    case EGL_BAD_CONFIG: name = "EGL_BAD_CONFIG"; break;
    case EGL_BAD_CONTEXT: name = "EGL_BAD_CONTEXT"; break;
    case EGL_BAD_DISPLAY: name = "EGL_BAD_DISPLAY"; break;
    case EGL_BAD_MATCH: name = "EGL_BAD_MATCH"; break;
    case EGL_BAD_PARAMETER: name = "EGL_BAD_PARAMETER"; break;
    case EGL_BAD_SURFACE: name = "EGL_BAD_SURFACE"; break;
    default: break;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, " (0x%04x %s)", static_cast<unsigned>(code), name);
    return std::string(what) + buf;
}

// Looks for a whole name in a space-separated list, because a plain substring search would also
// accept longer names. With "EGL_KHR_image_base EGL_KHR_image" and the name "EGL_KHR_image", the
// first hit is followed by '_' and is skipped, and the second ends the string and counts. A null
// list, as a failed query gives, holds no extensions.
bool hasExtension(const char* list, const char* name)
{
    if (!list)
        return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        bool startOk = p == list || p[-1] == ' ';
        bool endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk)
            return true;
    }
    return false;
}

// The surfaceless display is opened and initialised once per process and kept:
// several contexts (the tests make many) share it, and terminating it while
// another context lives would invalidate that context.
EGLDisplay surfacelessDisplay(std::string* error)
{
    static std::mutex mutex;
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string failure;
    // Held for the whole call, so two threads creating their first contexts cannot both open and
    // initialise the display.
    std::lock_guard lock(mutex);
    if (display != EGL_NO_DISPLAY)
        return display;
    // A failure is remembered as well: later calls return the same text without trying again, for
    // the life of the process.
    if (!failure.empty()) {
        if (error) *error = failure;
        return EGL_NO_DISPLAY;
    }

    auto fail = [&](std::string text) {
        failure = std::move(text);
        if (error) *error = failure;
        return EGL_NO_DISPLAY;
    };
    // Querying without a display gives the client extensions, which have to be known before a
    // platform display can be asked for.
    const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExt, "EGL_MESA_platform_surfaceless"))
        return fail("EGL: the surfaceless platform (EGL_MESA_platform_surfaceless) is not available");
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return fail("EGL: eglGetPlatformDisplayEXT is not available");
    EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY)
        return fail(eglErrorText("EGL: cannot open the surfaceless display"));
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d, &major, &minor))
        return fail(eglErrorText("EGL: eglInitialize failed"));
    // Stored only after eglInitialize has succeeded, so the early return above never hands out an
    // uninitialised display.
    display = d;
    return display;
}

} // namespace

HeadlessContext::~HeadlessContext()
{
    destroy();
}

bool HeadlessContext::create(int w, int h, std::string* error)
{
    // The old context is given up first, even if the new size then proves invalid; after any
    // failure the object holds no context.
    destroy();
    std::string localError;
    // With a local string standing in for a null pointer, the code below can write *error without
    // testing it each time.
    if (!error)
        error = &localError;
    if (w <= 0 || h <= 0) {
        *error = "OpenGL: invalid picture size " + std::to_string(w) + "x" + std::to_string(h);
        return false;
    }

    EGLDisplay dpy = surfacelessDisplay(error);
    if (dpy == EGL_NO_DISPLAY)
        return false;
    if (!hasExtension(eglQueryString(dpy, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        *error = "EGL: contexts without a surface (EGL_KHR_surfaceless_context) are not supported";
        return false;
    }
    // The bound API decides what kind of context eglCreateContext makes. EGL starts each thread
    // with OpenGL ES, so this has to come first.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *error = eglErrorText("EGL: desktop OpenGL is not available");
        return false;
    }

    // The framebuffer object carries colour and depth, so the configuration
    // only needs to support desktop OpenGL.
    const EGLint configAttribs[] = {
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_SURFACE_TYPE, EGL_DONT_CARE,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
        EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The call can succeed and still match nothing, hence the test of count; the error text then
    // shows EGL_SUCCESS.
    if (!eglChooseConfig(dpy, configAttribs, &config, 1, &count) || count < 1) {
        *error = eglErrorText("EGL: no configuration for desktop OpenGL");
        return false;
    }

    // No version or profile requested: the implementation then gives the
    // compatibility profile, which keeps the fixed-function pipeline.
    const EGLint contextAttribs[] = {EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, contextAttribs);
    if (ctx == EGL_NO_CONTEXT) {
        *error = eglErrorText("EGL: cannot create an OpenGL context");
        return false;
    }
    // Both handles are stored before the first step that needs cleaning up, because destroy() does
    // nothing while context_ is null.
    display_ = dpy;
    context_ = ctx;
    if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        *error = eglErrorText("EGL: cannot make the OpenGL context current");
        destroy();
        return false;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    renderer_ = renderer ? renderer : "";

    // Stays 0 if the query is unknown, so such an older context passes the core-profile test
    // below.
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    glGetError(); // the query is unknown before OpenGL 3.2
    if (profile & GL_CONTEXT_CORE_PROFILE_BIT) {
        *error = "OpenGL: only a core-profile context is available (" + renderer_ + ")";
        // destroy() clears renderer_, so the message that quotes it has to be built first.
        destroy();
        return false;
    }
    if (!fbo().load()) {
        *error = "OpenGL: framebuffer objects are not supported (" + renderer_ + ")";
        // No framebuffer names exist yet, so destroy() calls none of the entry points that may
        // still be null here.
        destroy();
        return false;
    }
    if (!makeFramebuffer(w, h, error)) {
        destroy();
        return false;
    }
    return true;
}

// Expects the context to be current, the entry points loaded and no framebuffer held: the names
// are overwritten without being freed. width_ and height_ change only on success.
bool HeadlessContext::makeFramebuffer(int w, int h, std::string* error)
{
    auto& f = fbo();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (w > maxSize || h > maxSize) {
        if (error)
            *error = "OpenGL: picture size " + std::to_string(w) + "x" + std::to_string(h)
                + " exceeds the largest framebuffer (" + std::to_string(maxSize) + ")";
        return false;
    }
    // Drops errors left by earlier calls, which the check below would otherwise blame on this
    // framebuffer.
    while (glGetError() != GL_NO_ERROR) {
    }
    f.genRenderbuffers(1, &colorRb_);
    f.bindRenderbuffer(GL_RENDERBUFFER, colorRb_);
    f.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    f.genRenderbuffers(1, &depthRb_);
    f.bindRenderbuffer(GL_RENDERBUFFER, depthRb_);
    f.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    f.bindRenderbuffer(GL_RENDERBUFFER, 0);
    f.genFramebuffers(1, &fbo_);
    f.bindFramebuffer(GL_FRAMEBUFFER, fbo_);
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb_);
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
    GLenum status = f.checkFramebufferStatus(GL_FRAMEBUFFER);
    // The completeness status alone may not tell why storage failed, for example for lack of
    // memory, so the error flag is tested too.
    GLenum glError = glGetError();
    if (status != GL_FRAMEBUFFER_COMPLETE || glError != GL_NO_ERROR) {
        if (error) {
            char buf[160];
            std::snprintf(buf, sizeof buf,
                          "OpenGL: cannot create a %dx%d framebuffer (status 0x%04x, error 0x%04x)", w, h,
                          static_cast<unsigned>(status), static_cast<unsigned>(glError));
            *error = buf;
        }
        freeFramebuffer();
        return false;
    }
    // The framebuffer object keeps these two settings itself, so makeCurrent() only has to bind it
    // again.
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    width_ = w;
    height_ = h;
    return true;
}

// Needs the context current, as the names belong to it. Names that are 0 are skipped, so it also
// cleans up a half-built framebuffer and may be called twice.
void HeadlessContext::freeFramebuffer()
{
    auto& f = fbo();
    if (fbo_) {
        f.bindFramebuffer(GL_FRAMEBUFFER, 0);
        f.deleteFramebuffers(1, &fbo_);
    }
    if (colorRb_)
        f.deleteRenderbuffers(1, &colorRb_);
    if (depthRb_)
        f.deleteRenderbuffers(1, &depthRb_);
    fbo_ = colorRb_ = depthRb_ = 0;
    // A size of 0 x 0 keeps resize() from taking its shortcut when there is no framebuffer.
    width_ = height_ = 0;
}

bool HeadlessContext::makeCurrent()
{
    if (!context_)
        return false;
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
        return false;
    // There is no framebuffer to bind after a resize() that failed in makeFramebuffer(); the
    // context itself remains usable for another resize().
    if (fbo_)
        fbo().bindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return true;
}

bool HeadlessContext::resize(int w, int h, std::string* error)
{
    if (!context_) {
        if (error) *error = "OpenGL: no context";
        return false;
    }
    if (w <= 0 || h <= 0) {
        if (error) *error = "OpenGL: invalid picture size " + std::to_string(w) + "x" + std::to_string(h);
        return false;
    }
    // An unchanged size keeps the framebuffer together with its contents.
    if (w == width_ && h == height_)
        return makeCurrent();
    if (!makeCurrent()) {
        if (error) *error = eglErrorText("EGL: cannot make the OpenGL context current");
        return false;
    }
    // The old framebuffer goes before the new one is made, so both never take memory at once, but
    // a failure leaves the context without either.
    freeFramebuffer();
    return makeFramebuffer(w, h, error);
}

void HeadlessContext::destroy()
{
    if (!context_)
        return;
    EGLDisplay dpy = display_;
    EGLContext ctx = context_;
    // The framebuffer can be deleted only while its own context is current. If that fails, the
    // names are just forgotten below.
    if (eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx))
        freeFramebuffer();
    // A context still current would only be marked for destruction, so it is released first. This
    // leaves the thread with no current context; another HeadlessContext needs makeCurrent()
    // before drawing. The shared display stays open.
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(dpy, ctx);
    context_ = nullptr;
    display_ = nullptr;
    fbo_ = colorRb_ = depthRb_ = 0;
    width_ = height_ = 0;
    renderer_.clear();
}

// Returns an empty vector if there is no context, it cannot be made current, or it has no
// framebuffer.
std::vector<std::uint8_t> HeadlessContext::readPixels()
{
    std::vector<std::uint8_t> rgb;
    if (!context_ || !makeCurrent())
        return rgb;
    const std::size_t row = static_cast<std::size_t>(width_) * 3;
    std::vector<std::uint8_t> bottomUp(row * static_cast<std::size_t>(height_));
    GLint oldAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &oldAlignment);
    // With the usual alignment of 4, rows would be padded: a width of 3 gives 9 bytes, stored as
    // 12, which would overrun a buffer sized for packed rows. The caller's setting is put back
    // afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    glPixelStorei(GL_PACK_ALIGNMENT, oldAlignment);
    rgb.resize(bottomUp.size());
    // OpenGL delivers the bottom row first, so rows are copied in reverse: with a height of 4,
    // output row 0 comes from row 3.
    for (int y = 0; y < height_; ++y)
        std::memcpy(rgb.data() + row * y, bottomUp.data() + row * (height_ - 1 - y), row);
    return rgb;
}

} // namespace vox

#pragma once
// An OpenGL context without a window: EGL on Mesa's surfaceless platform,
// desktop OpenGL with the compatibility profile (immediate mode, lighting and
// display lists work), drawing into an offscreen framebuffer with RGBA colour
// and a 24-bit depth buffer. Used by the batch tool and the tests.
#include <cstdint>
#include <string>
#include <vector>

namespace vox {

class HeadlessContext {
public:
    HeadlessContext() = default;
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    // Creates the context and a framebuffer of w x h pixels and makes it
    // current. On failure returns false with the reason in *error.
    bool create(int w, int h, std::string* error);
    // Makes the context current on this thread with its framebuffer bound.
    bool makeCurrent();
    // Replaces the framebuffer by one of w x h pixels (contents undefined).
    bool resize(int w, int h, std::string* error = nullptr);
    void destroy();

    bool valid() const { return context_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The renderer's name (for example "llvmpipe (LLVM ...)"), after create.
    const std::string& renderer() const { return renderer_; }

    // Waits for drawing to finish and returns the framebuffer as RGB bytes,
    // rows packed without padding, the top row first.
    std::vector<std::uint8_t> readPixels();

private:
    bool makeFramebuffer(int w, int h, std::string* error);
    void freeFramebuffer();

    void* display_ = nullptr; // EGLDisplay
    void* context_ = nullptr; // EGLContext
    unsigned fbo_ = 0, colorRb_ = 0, depthRb_ = 0;
    int width_ = 0, height_ = 0;
    std::string renderer_;
};

} // namespace vox

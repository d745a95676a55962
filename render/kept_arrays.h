#pragma once
// Geometry kept between frames: in a buffer object on the graphics side when
// the current context offers them (OpenGL 1.5), otherwise in client memory as
// a plain vertex array. Either way it is drawn with the same array calls.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vox {

// The context that is current, as an identity to compare (null when none).
const void* CurrentGlContext();

class KeptArray {
public:
    KeptArray() = default;
    ~KeptArray();
    KeptArray(const KeptArray&) = delete;
    KeptArray& operator=(const KeptArray&) = delete;

    // Keeps a copy of `bytes` bytes for `target` (GL_ARRAY_BUFFER or
    // GL_ELEMENT_ARRAY_BUFFER), replacing what was kept.
    void Store(unsigned target, const void* data, std::size_t bytes);
    // Binds the array to its target and returns what the array calls take as
    // their pointer (an offset into the buffer, or the client copy).
    const void* Bind() const;
    // Binds no buffer to the target again.
    void Unbind() const;
    std::size_t bytes() const { return bytes_; }
    bool empty() const { return bytes_ == 0; }
    // The context that held the buffer is gone: drop it without deleting.
    void Forget();

private:
    void Release();
    unsigned target_ = 0;
    unsigned buffer_ = 0;               // buffer object name, 0 for none
    const void* context_ = nullptr;     // the context the buffer belongs to
    std::vector<std::uint8_t> client_;  // the bytes when there is no buffer
    std::size_t bytes_ = 0;
};

} // namespace vox

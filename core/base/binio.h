/*
 * Turns numbers into packed little-endian bytes and back. BinReader walks over bytes it does not
 * own, and its number reads all go through bytes(), which checks the range. A shortfall sets a
 * flag that stays set, so a caller can read a run of fields and test ok() once afterwards.
 * BinWriter appends the same layout to its own vector; nothing marks a field's type, so fields
 * must be read back in the order and widths they were written.
 */
#pragma once
// Little-endian, packed binary reading and writing, field by field.
// The reader works on a byte range and never reads past its end.
#include <cstdint>
#include <bit>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace vox {

// Float32 values in little-endian byte order and in the host's: the same
// swap both ways, nothing to do on a little-endian host.
inline void SwapLittleEndianFloats(float* v, std::size_t n)
{
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < n; ++i)
            v[i] = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<std::uint32_t>(v[i])));
    } else {
        (void)v;
        (void)n;
    }
}

class BinReader {
public:
    BinReader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    explicit BinReader(std::span<const std::uint8_t> s) : BinReader(s.data(), s.size()) {}

    bool ok() const { return ok_; }
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
    const std::uint8_t* pos() const { return p_; }

    bool bytes(void* out, std::size_t n)
    {
        // A short read takes nothing and fills out with zeros, so number reads after a failure
        // return 0 rather than stray memory. Later reads fail too, even ones that would fit.
        if (!ok_ || remaining() < n) { ok_ = false; std::memset(out, 0, n); return false; }
        std::memcpy(out, p_, n);
        p_ += n;
        return true;
    }
    bool skip(std::size_t n)
    {
        if (!ok_ || remaining() < n) { ok_ = false; return false; }
        p_ += n;
        return true;
    }
    std::int32_t i32() { std::uint32_t v = u32(); return static_cast<std::int32_t>(v); }
    std::uint32_t u32()
    {
        std::uint8_t b[4];
        bytes(b, 4);
        // Shifts make the result independent of the host's byte order: 01 02 00 00 gives 0x0201,
        // 513.
        return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    }
    // Low half first, in separate statements because the order of two calls within one expression
    // is not fixed.
    std::uint64_t u64() { std::uint64_t lo = u32(); std::uint64_t hi = u32(); return lo | hi << 32; }
    std::int16_t i16()
    {
        std::uint8_t b[2];
        bytes(b, 2);
        return static_cast<std::int16_t>(std::uint16_t(b[0]) | std::uint16_t(b[1]) << 8);
    }
    std::uint8_t u8() { std::uint8_t b = 0; bytes(&b, 1); return b; }
    float f32() { std::uint32_t v = u32(); float f; std::memcpy(&f, &v, 4); return f; }
    double f64() { std::uint64_t v = u64(); double d; std::memcpy(&d, &v, 8); return d; }

private:
    // Borrowed pointers: the bytes must outlive the reader.
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    bool ok_ = true;
};

class BinWriter {
public:
    std::vector<std::uint8_t>& data() { return buf_; }
    const std::vector<std::uint8_t>& data() const { return buf_; }

    void bytes(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        buf_.insert(buf_.end(), b, b + n);
    }
    void u32(std::uint32_t v)
    {
        std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
        bytes(b, 4);
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void i16(std::int16_t v)
    {
        // Unsigned before the shift: -2 becomes 0xFFFE and goes out as FE FF.
        auto u = static_cast<std::uint16_t>(v);
        std::uint8_t b[2] = {std::uint8_t(u), std::uint8_t(u >> 8)};
        bytes(b, 2);
    }
    void u8(std::uint8_t v) { buf_.push_back(v); }
    void u64(std::uint64_t v) { u32(std::uint32_t(v)); u32(std::uint32_t(v >> 32)); }
    void f32(float f) { std::uint32_t v; std::memcpy(&v, &f, 4); u32(v); }
    void f64(double d) { std::uint64_t v; std::memcpy(&v, &d, 8); u64(v); }

private:
    std::vector<std::uint8_t> buf_;
};

// SwapLittleEndianFloats treats a host that is not big-endian as little-endian, so mixed orders
// are refused here.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

} // namespace vox

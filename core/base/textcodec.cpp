#include "core/base/textcodec.h"

#include <cerrno>
#include <iconv.h>

namespace vox {

namespace {

// Length of the well-formed UTF-8 sequence at s[0..n) (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF), or 0 when it is not one.
std::size_t Utf8SequenceLength(const unsigned char* s, std::size_t n)
{
    if (n == 0)
        return 0;
    const unsigned char b = s[0];
    if (b < 0x80)
        return 1;
    auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < n && s[i] >= lo && s[i] <= hi;
    };
    if (b >= 0xC2 && b <= 0xDF)
        return cont(1) ? 2 : 0;
    if (b == 0xE0)
        return cont(1, 0xA0, 0xBF) && cont(2) ? 3 : 0;
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
        return cont(1) && cont(2) ? 3 : 0;
    if (b == 0xED)
        return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (b == 0xF0)
        return cont(1, 0x90, 0xBF) && cont(2) && cont(3) ? 4 : 0;
    if (b >= 0xF1 && b <= 0xF3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (b == 0xF4)
        return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

// One iconv conversion descriptor between UTF-8 and GBK, closed with the object.
class Converter {
public:
    enum Direction { FromGbk, ToGbk };
    explicit Converter(Direction d)
    {
        for (const char* gbk : {"CP936", "GBK"}) {
            cd_ = d == FromGbk ? iconv_open("UTF-8", gbk) : iconv_open(gbk, "UTF-8");
            if (ok())
                break;
        }
    }
    ~Converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != invalid(); }

    // Converts everything; onBad(in, left, out) is called where the input
    // cannot be converted and must consume at least one byte.
    template <class OnBad>
    void convert(std::string_view input, std::string& out, OnBad onBad)
    {
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char buf[4096];
        while (inLeft > 0) {
            char* o = buf;
            std::size_t oLeft = sizeof buf;
            const std::size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
            const int err = errno;
            out.append(buf, static_cast<std::size_t>(o - buf));
            if (r != static_cast<std::size_t>(-1))
                continue;
            if (err == E2BIG)
                continue;
            // EILSEQ (a sequence that cannot be converted) or EINVAL (an
            // incomplete sequence at the end): replace and go on.
            const std::size_t used = onBad(reinterpret_cast<const unsigned char*>(in), inLeft, out);
            in += used;
            inLeft -= used;
        }
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        iconv(cd_, nullptr, nullptr, &o, &oLeft); // return to the initial state
        out.append(buf, static_cast<std::size_t>(o - buf));
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_;
};

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

} // namespace

bool IsUtf8WithoutTwoByteSequences(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = Utf8SequenceLength(s + i, n - i);
        if (len == 0 || len == 2)
            return false;
        i += len;
    }
    return true;
}

std::string DecodeText(std::string_view bytes)
{
    if (IsUtf8WithoutTwoByteSequences(bytes)) {
        if (bytes.starts_with("\xEF\xBB\xBF"))
            bytes.remove_prefix(3);
        return std::string(bytes);
    }
    return DecodeGbk(bytes);
}

std::string DecodeGbk(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    Converter cv(Converter::FromGbk);
    if (!cv.ok()) {
        // No converter installed: keep ASCII, mark the rest.
        for (unsigned char c : bytes) {
            if (c < 0x80)
                out.push_back(static_cast<char>(c));
            else
                out += kReplacement;
        }
        return out;
    }
    cv.convert(bytes, out, [](const unsigned char*, std::size_t, std::string& o) -> std::size_t {
        o += kReplacement;
        return 1; // a trail byte that follows may start a character of its own
    });
    return out;
}

std::string EncodeGbk(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    Converter cv(Converter::ToGbk);
    if (!cv.ok()) {
        const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
        std::size_t i = 0;
        while (i < utf8.size()) {
            if (s[i] < 0x80) {
                out.push_back(static_cast<char>(s[i++]));
                continue;
            }
            const std::size_t len = Utf8SequenceLength(s + i, utf8.size() - i);
            out.push_back('?');
            i += len ? len : 1;
        }
        return out;
    }
    cv.convert(utf8, out, [](const unsigned char* p, std::size_t left, std::string& o) -> std::size_t {
        o.push_back('?');
        const std::size_t len = Utf8SequenceLength(p, left);
        return len ? len : 1;
    });
    return out;
}

std::vector<char> FixedGbkField(std::string_view utf8, std::size_t size)
{
    std::vector<char> field(size, '\0');
    if (size == 0)
        return field;
    const std::string gbk = EncodeGbk(utf8);
    const auto* s = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t limit = size - 1; // room for the terminating zero
    std::size_t end = 0;
    while (end < gbk.size()) {
        // A GBK lead byte (0x81..0xFE) starts a two-byte character.
        const std::size_t len = (s[end] >= 0x81 && s[end] <= 0xFE && end + 1 < gbk.size()) ? 2 : 1;
        if (end + len > limit)
            break;
        end += len;
    }
    gbk.copy(field.data(), end);
    return field;
}

} // namespace vox

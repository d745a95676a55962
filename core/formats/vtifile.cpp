#include "core/formats/vtifile.h"
#include "core/formats/slabwriting.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <new>
#include <string_view>
#include <lz4.h>
#include <lzma.h>
#include <zlib.h>

#include "core/base/atomicfile.h"
#include "core/base/blank.h"
#include "core/base/inputfile.h"
#include "core/formats/gridfile.h"

namespace vox {

namespace {

// ---------------------------------------------------------------- the file

bool IsNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':';
}

// The file is never mapped (a file that shrinks under a mapping faults):
// the XML up to the start tag of <AppendedData> is read into memory, the
// appended section is read with pread as it is decoded, up to the size the
// file had when it was opened.

// Where the start tag of <AppendedData> ends in the text read so far, found
// as the XML parser finds it (comments, declarations and other markup are
// passed over). npos when the text read so far does not show it yet; `at`
// keeps where the scan goes on once more text came.
std::size_t FindAppendedTag(std::string_view s, std::size_t& at)
{
    constexpr std::string_view kTag = "<AppendedData";
    for (;;) {
        const std::size_t lt = s.find('<', at);
        if (lt == std::string_view::npos) {
            at = s.size();
            return std::string_view::npos;
        }
        at = lt;
        std::string_view end;
        if (s.compare(lt, 4, "<!--") == 0)
            end = "-->";
        else if (s.compare(lt, 2, "<?") == 0)
            end = "?>";
        else if (s.compare(lt, 2, "<!") == 0)
            end = ">";
        if (!end.empty()) {
            const std::size_t close = s.find(end, lt + 2);
            if (close == std::string_view::npos)
                return std::string_view::npos;
            at = close + end.size();
            continue;
        }
        if (s.size() - lt <= kTag.size())
            return std::string_view::npos; // too little text to tell
        if (s.compare(lt, kTag.size(), kTag) == 0 && !IsNameCharacter(s[lt + kTag.size()])) {
            // The end of the start tag, past quoted attribute values.
            char quote = 0;
            for (std::size_t i = lt + kTag.size(); i < s.size(); ++i) {
                if (quote) {
                    if (s[i] == quote)
                        quote = 0;
                } else if (s[i] == '"' || s[i] == '\'') {
                    quote = s[i];
                } else if (s[i] == '>') {
                    return i + 1;
                }
            }
            return std::string_view::npos;
        }
        at = lt + 1;
    }
}

// The XML part of a file: all of it, or up to and with the start tag of
// <AppendedData>. False on a read error.
bool ReadXmlPart(InputFile& file, std::string& text)
{
    constexpr std::size_t kBlock = std::size_t(1) << 20;
    std::size_t scanned = 0;
    for (std::uint64_t offset = 0; offset < file.size();) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(kBlock, file.size() - offset));
        const std::size_t old = text.size();
        text.resize(old + want);
        const std::size_t got = file.ReadAt(offset, text.data() + old, want);
        text.resize(old + got);
        if (file.failed())
            return false;
        if (got == 0)
            break; // the file shrank: it ends here
        offset += got;
        const std::size_t tagEnd = FindAppendedTag(text, scanned);
        if (tagEnd != std::string_view::npos) {
            text.resize(tagEnd);
            break;
        }
    }
    return true;
}

// A refusal: which result and the text shown.
struct Failure {
    // The default code is VtiOk, so an empty pair of braces returned as a Failure means success.
    int code = VtiOk;
    std::string text;
};

Failure Cancelled() { return {VtiCancelled, std::string()}; }
Failure Damaged(const std::string& why) { return {VtiBadFormat, "文件格式不对！（VTK图像数据：" + why + "）"}; }
Failure Unsupported(const std::string& why)
{
    return {VtiUnsupported, "只能读入单分量标量的三维VTK图像数据（.vti）：" + why + "。"};
}

// ---------------------------------------------------------------- XML

struct Element {
    std::string name;
    std::map<std::string, std::string> attrs;
    std::vector<Element> children;
    std::string_view text; // what lies between the start and the end tag (no child elements)

    // Returns null for an absent attribute, which lets callers tell it from an empty one. The
    // pointer lasts as long as the element.
    const std::string* attr(const std::string& key) const
    {
        auto it = attrs.find(key);
        return it == attrs.end() ? nullptr : &it->second;
    }
    // Finds the first child of that name among the direct children; deeper elements are not
    // searched.
    const Element* child(std::string_view n) const
    {
        for (const Element& c : children)
            if (c.name == n)
                return &c;
        return nullptr;
    }
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsNameChar(char c) { return IsNameCharacter(c); }

// Works in one pass, so the result of a replacement is not looked at again: "&amp;lt;" becomes
// "&lt;" and not "<". An entity outside the table, numeric ones included, keeps its text.
std::string Unescape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        static const std::pair<std::string_view, char> kEntities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool found = false;
        for (const auto& [entity, ch] : kEntities)
            if (s.substr(i, entity.size()) == entity) {
                out += ch;
                // One less than the entity's length, because the loop adds the last step.
                i += entity.size() - 1;
                found = true;
                break;
            }
        if (!found)
            out += '&';
    }
    return out;
}

// Just enough XML for VTK files: elements, attributes, comments, the
// declaration. Parsing stops after the start tag of <AppendedData>, whose
// content is binary; `appended` then points just past that tag.
class XmlParser {
public:
    explicit XmlParser(std::string_view text) : s_(text) {}

    // Keeps a stack of open elements with doc as an artificial parent at the bottom. The stack
    // holds pointers into the children vectors. They stay valid because a child is added only to
    // the innermost open element, whose earlier children are closed, so a growing vector moves no
    // element that is still on the stack. The caller's root is set on success alone.
    bool Parse(Element& root, std::size_t& appended, std::string& error)
    {
        appended = std::string_view::npos;
        std::vector<Element*> open;
        Element doc;
        open.push_back(&doc);
        while (p_ < s_.size()) {
            const std::size_t lt = s_.find('<', p_);
            if (lt == std::string_view::npos)
                break;
            p_ = lt;
            if (s_.compare(p_, 4, "<!--") == 0) {
                if (!skipPast("-->"))
                    return fail(error, "注释没有结束");
                continue;
            }
            if (s_.compare(p_, 2, "<?") == 0) {
                if (!skipPast("?>"))
                    return fail(error, "声明没有结束");
                continue;
            }
            if (s_.compare(p_, 2, "<!") == 0) {
                if (!skipPast(">"))
                    return fail(error, "标记没有结束");
                continue;
            }
            // The name must equal that of the innermost open element. A stack of size 1 holds just
            // the artificial parent, so there is nothing to close.
            if (s_.compare(p_, 2, "</") == 0) {
                p_ += 2;
                const std::string name = readName();
                skipSpace();
                if (p_ >= s_.size())
                    return fail(error, "文件不完整");
                if (s_[p_] != '>' || open.size() < 2 || open.back()->name != name)
                    return fail(error, "标记 </" + name + "> 不配对");
                Element* e = open.back();
                const char* begin = e->text.data();
                // The start was noted when the element was opened, and the length is known only
                // now. For an element with children the view also spans their markup.
                e->text = std::string_view(begin, std::size_t(s_.data() + lt - begin));
                ++p_;
                open.pop_back();
                continue;
            }
            ++p_;
            Element e;
            e.name = readName();
            if (e.name.empty())
                return fail(error, "无效的标记");
            bool selfClosing = false;
            for (;;) {
                skipSpace();
                if (p_ >= s_.size())
                    return fail(error, "标记 <" + e.name + "> 没有结束，文件不完整");
                if (s_[p_] == '>') {
                    ++p_;
                    break;
                }
                if (s_.compare(p_, 2, "/>") == 0) {
                    p_ += 2;
                    selfClosing = true;
                    break;
                }
                const std::string key = readName();
                skipSpace();
                // An empty name or an absent equals sign is refused. This also ensures that the
                // loop moves forward or leaves on every round.
                if (key.empty() || p_ >= s_.size() || s_[p_] != '=')
                    return fail(error, "标记 <" + e.name + "> 的属性无效");
                ++p_;
                skipSpace();
                if (p_ >= s_.size() || (s_[p_] != '"' && s_[p_] != '\''))
                    return fail(error, "标记 <" + e.name + "> 的属性无效");
                const char quote = s_[p_++];
                const std::size_t end = s_.find(quote, p_);
                if (end == std::string_view::npos)
                    return fail(error, "标记 <" + e.name + "> 的属性无效");
                // A repeated attribute replaces the earlier one.
                e.attrs[key] = Unescape(s_.substr(p_, end - p_));
                p_ = end + 1;
            }
            // Allows 16 levels of elements below the artificial parent. The limit also bounds the
            // recursion when the tree of nested vectors is destroyed.
            if (open.size() > 16)
                return fail(error, "嵌套太深");
            Element* parent = open.back();
            parent->children.push_back(std::move(e));
            Element* added = &parent->children.back();
            // An empty view that marks the start of the content. A self-closing element keeps it
            // empty.
            added->text = std::string_view(s_.data() + p_, 0);
            if (added->name == "AppendedData") {
                if (selfClosing)
                    return fail(error, "附加数据是空的");
                appended = p_;
                // The bytes that follow may contain "<" by chance, so they must not be searched
                // for tags.
                break;
            }
            if (!selfClosing)
                open.push_back(added);
        }
        if (doc.children.size() != 1)
            return fail(error, "没有 <VTKFile> 元素");
        // Open elements are an error only when the whole text was parsed. After a stop at
        // AppendedData, the enclosing elements are still open by design.
        if (appended == std::string_view::npos && open.size() != 1)
            return fail(error, "标记 <" + open.back()->name + "> 没有结束，文件不完整");
        root = std::move(doc.children.front());
        return true;
    }

private:
    std::string_view s_;
    std::size_t p_ = 0;

    bool fail(std::string& error, const std::string& why)
    {
        error = why;
        return false;
    }
    bool skipPast(std::string_view end)
    {
        const std::size_t at = s_.find(end, p_);
        if (at == std::string_view::npos)
            return false;
        p_ = at + end.size();
        return true;
    }
    void skipSpace()
    {
        while (p_ < s_.size() && IsSpace(s_[p_]))
            ++p_;
    }
    std::string readName()
    {
        const std::size_t start = p_;
        // Stops at the first other character, so the result is empty when no name starts here. The
        // callers treat that as an error.
        while (p_ < s_.size() && IsNameChar(s_[p_]))
            ++p_;
        return std::string(s_.substr(start, p_ - start));
    }
};

// Whitespace-separated numbers of an attribute; false unless exactly n.
bool ParseNumbers(const std::string* text, std::size_t n, double* out)
{
    if (!text)
        return false;
    const char* p = text->data();
    const char* end = p + text->size();
    std::size_t got = 0;
    for (;;) {
        while (p < end && IsSpace(*p))
            ++p;
        if (p == end)
            break;
        // Refused before the store below, so out never receives more than n numbers. On a false
        // return, the numbers read so far have already been written to it.
        if (got == n)
            return false;
        double v = 0;
        // Independent of the locale, so the decimal mark is a point. The words nan and inf are
        // accepted too, which is why callers test for finite values themselves.
        auto [next, ec] = std::from_chars(p, end, v);
        // A number must end at whitespace or at the end of the text: "1,2" is refused and not read
        // as 1.
        if (ec != std::errc() || (next < end && !IsSpace(*next)))
            return false;
        out[got++] = v;
        p = next;
    }
    return got == n;
}

// ---------------------------------------------------------------- bytes

// Where the bytes of one data array come from: raw bytes in the file, or
// base64 text decoded as it is read. A base64 text may be several padded
// runs one after the other (VTK encodes the block header of compressed data
// apart from the data); they are read as one stream of bytes.
class ByteSource {
public:
    static ByteSource Raw(std::string_view bytes) { return ByteSource(bytes, false); }
    static ByteSource Base64(std::string_view text) { return ByteSource(text, true); }
    // Bytes [begin, end) of a file, read as they are wanted.
    static ByteSource RawFile(InputFile& file, std::uint64_t begin, std::uint64_t end)
    {
        return ByteSource(file, begin, end, false);
    }
    static ByteSource Base64File(InputFile& file, std::uint64_t begin, std::uint64_t end)
    {
        return ByteSource(file, begin, end, true);
    }

    // The most bytes that can still come (exact for raw bytes).
    std::uint64_t Bound() const
    {
        const std::uint64_t rest = end_ - p_;
        return base64_ ? rest / 4 * 3 + 3 + pending_.size() : rest;
    }

    bool Read(std::uint8_t* out, std::size_t n)
    {
        if (!base64_) {
            if (end_ - p_ < n)
                return false;
            if (file_) {
                // A file that shrank since it was opened gives fewer bytes: damaged.
                if (file_->ReadAt(p_, out, n) != n)
                    return false;
            } else if (n) {
                std::memcpy(out, s_.data() + p_, n);
            }
            p_ += n;
            return true;
        }
        std::size_t got = 0;
        while (got < n) {
            if (pendingAt_ < pending_.size()) {
                const std::size_t take = std::min(n - got, pending_.size() - pendingAt_);
                std::memcpy(out + got, pending_.data() + pendingAt_, take);
                pendingAt_ += take;
                got += take;
                continue;
            }
            // Whole groups straight into the output while at least 3 bytes are wanted.
            if (n - got >= 3) {
                int k = decodeGroup(out + got);
                if (k < 0)
                    return false;
                got += std::size_t(k);
                continue;
            }
            pending_.assign(3, 0);
            int k = decodeGroup(pending_.data());
            if (k < 0)
                return false;
            pending_.resize(std::size_t(k));
            pendingAt_ = 0;
        }
        return true;
    }

private:
    ByteSource(std::string_view s, bool base64) : s_(s), end_(s.size()), base64_(base64) {}
    ByteSource(InputFile& file, std::uint64_t begin, std::uint64_t end, bool base64)
        : file_(&file), p_(begin), end_(end), base64_(base64)
    {
    }

    std::string_view s_;
    InputFile* file_ = nullptr;
    std::uint64_t p_ = 0, end_ = 0;
    bool base64_;
    std::vector<std::uint8_t> pending_;
    std::size_t pendingAt_ = 0;
    // Text read ahead from the file for base64 (buffer_ holds [bufferAt_, bufferAt_ + size)).
    std::vector<char> buffer_;
    std::uint64_t bufferAt_ = 0;

    // The next character of the text, or -1 at its end (or where the file ended early).
    int nextChar()
    {
        if (p_ >= end_)
            return -1;
        if (!file_)
            return static_cast<unsigned char>(s_[std::size_t(p_++)]);
        if (p_ < bufferAt_ || p_ >= bufferAt_ + buffer_.size()) {
            const std::size_t want = std::size_t(std::min<std::uint64_t>(end_ - p_, std::uint64_t(1) << 20));
            buffer_.resize(want);
            buffer_.resize(file_->ReadAt(p_, buffer_.data(), want));
            bufferAt_ = p_;
            if (buffer_.empty()) {
                end_ = p_;
                return -1;
            }
        }
        return static_cast<unsigned char>(buffer_[std::size_t(p_++ - bufferAt_)]);
    }

    // The padding sign has no value here and gives -1, so decodeGroup rejects it in the first two
    // places, where it is not allowed.
    static int Sextet(char c)
    {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    }

    // Decodes the next group of four characters (whitespace skipped) into up
    // to three bytes; returns how many, or -1 at the end or on a bad character.
    int decodeGroup(std::uint8_t* out)
    {
        char c[4];
        int have = 0;
        while (have < 4) {
            int ch;
            do
                ch = nextChar();
            while (ch >= 0 && IsSpace(char(ch)));
            if (ch < 0)
                return -1;
            c[have++] = char(ch);
        }
        const int a = Sextet(c[0]), b = Sextet(c[1]);
        if (a < 0 || b < 0)
            return -1;
        out[0] = std::uint8_t(a << 2 | b >> 4);
        if (c[2] == '=')
            return c[3] == '=' ? 1 : -1;
        const int d = Sextet(c[2]);
        if (d < 0)
            return -1;
        out[1] = std::uint8_t((b & 15) << 4 | d >> 2);
        if (c[3] == '=')
            return 2;
        const int e = Sextet(c[3]);
        if (e < 0)
            return -1;
        out[2] = std::uint8_t((d & 3) << 6 | e);
        return 3;
    }
};

// ---------------------------------------------------------------- values

enum class Scalar { Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float32, Float64 };

// Compares the full name, including its case. For another name both outputs stay as they were, and
// ChooseArray reports the array as not numeric.
bool ScalarOf(const std::string& name, Scalar& out, std::size_t& size)
{
    static const struct {
        const char* name;
        Scalar type;
        std::size_t size;
    } kTypes[] = {
        {"Int8", Scalar::Int8, 1},       {"UInt8", Scalar::UInt8, 1},     {"Int16", Scalar::Int16, 2},
        {"UInt16", Scalar::UInt16, 2},   {"Int32", Scalar::Int32, 4},     {"UInt32", Scalar::UInt32, 4},
        {"Int64", Scalar::Int64, 8},     {"UInt64", Scalar::UInt64, 8},   {"Float32", Scalar::Float32, 4},
        {"Float64", Scalar::Float64, 8},
    };
    for (const auto& t : kTypes)
        if (name == t.name) {
            out = t.type;
            size = t.size;
            return true;
        }
    return false;
}

// Builds the number by shifts, so the byte order of the machine does not matter. The bytes 01 02
// give 0x0201 as little-endian and 0x0102 as big-endian. The size may be at most 8.
std::uint64_t LoadWord(const std::uint8_t* p, std::size_t size, bool bigEndian)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i)
        v |= std::uint64_t(p[bigEndian ? size - 1 - i : i]) << (8 * i);
    return v;
}

// A value read from the file as the node holds it: NaN (and what the program
// has always taken for "no value") becomes kBlankValue.
float NodeValue(double v)
{
    // The finite test is made on the float that will be stored: 1e300 is finite as a double but
    // becomes infinite here, and so ends as a blank. The test for "no value" uses the number at
    // its full precision.
    const float f = float(v);
    return std::isfinite(f) && !IsNoValue(v) ? f : kBlankValue;
}

// Integers go through the unsigned word and are then cast to the signed type of the same width, so
// FE FF read as a little-endian Int16 is -2. Int64 and UInt64 values beyond 2^53 may be rounded by
// the double.
double Decode(const std::uint8_t* p, Scalar type, bool bigEndian)
{
    switch (type) {
    case Scalar::Int8: return double(std::int8_t(p[0]));
    case Scalar::UInt8: return double(p[0]);
    case Scalar::Int16: return double(std::int16_t(LoadWord(p, 2, bigEndian)));
    case Scalar::UInt16: return double(std::uint16_t(LoadWord(p, 2, bigEndian)));
    case Scalar::Int32: return double(std::int32_t(LoadWord(p, 4, bigEndian)));
    case Scalar::UInt32: return double(std::uint32_t(LoadWord(p, 4, bigEndian)));
    case Scalar::Int64: return double(std::int64_t(LoadWord(p, 8, bigEndian)));
    case Scalar::UInt64: return double(LoadWord(p, 8, bigEndian));
    case Scalar::Float32: {
        const std::uint32_t u = std::uint32_t(LoadWord(p, 4, bigEndian));
        float f;
        // Copies the bit pattern; a cast would convert the number instead.
        std::memcpy(&f, &u, 4);
        return double(f);
    }
    case Scalar::Float64: {
        const std::uint64_t u = LoadWord(p, 8, bigEndian);
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    }
    return 0;
}

// Turns a stream of bytes, in chunks of any size, into node values.
class ValueSink {
public:
    // Checks no bounds: out must have room for every value in the stream. ReadBinaryArray ensures
    // this by demanding that the byte count equals count times the type size.
    ValueSink(Scalar type, std::size_t size, bool bigEndian, float* out, ProgressScope& progress)
        : type_(type), size_(size), bigEndian_(bigEndian), out_(out), progress_(progress)
    {
    }
    // Block borders need not fall between values. With 8-byte values and blocks of 12 bytes, the
    // first call emits one value and carries 4 bytes; the second completes that value with 4 more
    // and emits a third from the remaining 8.
    void Put(const std::uint8_t* p, std::size_t n)
    {
        while (n > 0 && carried_ > 0) {
            carry_[carried_++] = *p++;
            --n;
            if (carried_ == size_) {
                emit(Decode(carry_, type_, bigEndian_));
                carried_ = 0;
            }
        }
        // Nothing is carried when this loop has work to do, since the loop above ends with either
        // no input or an empty carry.
        for (; n >= size_; p += size_, n -= size_)
            emit(Decode(p, type_, bigEndian_));
        // Fewer bytes than one value remain, so they fit the carry buffer, which is as long as the
        // largest type.
        for (; n > 0; --n)
            carry_[carried_++] = *p++;
    }

private:
    Scalar type_;
    std::size_t size_;
    bool bigEndian_;
    float* out_;
    ProgressScope& progress_;
    std::size_t written_ = 0;
    std::uint8_t carry_[8] = {};
    std::size_t carried_ = 0;

    void emit(double v)
    {
        // The interval matches the step of 1000 given to the ProgressScope in ReadImage.
        if (written_ % 1000 == 0)
            progress_.Step();
        out_[written_++] = NodeValue(v);
    }
};

// What one data array needs from its encoding.
struct ArrayEncoding {
    Scalar type = Scalar::Float32;
    std::size_t typeSize = 4;
    std::size_t headerSize = 8; // UInt32: 4, UInt64: 8
    bool bigEndian = false;
    bool compressed = false;
    enum class Packing { Zlib, Lz4, Lzma } packing = Packing::Zlib;
    // The most plain bytes one packed byte can stand for (a bound, so that a
    // damaged block header cannot make the reader allocate without limit).
    std::uint64_t ratio = 1032;
};

// Unpacks one block into exactly `plain.size()` bytes.
bool Unpack(const ArrayEncoding& enc, const std::vector<std::uint8_t>& packed, std::vector<std::uint8_t>& plain)
{
    switch (enc.packing) {
    case ArrayEncoding::Packing::Zlib: {
        uLongf got = uLongf(plain.size());
        return uncompress(plain.data(), &got, packed.data(), uLong(packed.size())) == Z_OK && got == plain.size();
    }
    case ArrayEncoding::Packing::Lz4: {
        if (packed.size() > std::size_t(std::numeric_limits<int>::max()) ||
            plain.size() > std::size_t(std::numeric_limits<int>::max()))
            return false;
        const int got = LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data()),
                                            reinterpret_cast<char*>(plain.data()), int(packed.size()), int(plain.size()));
        return got >= 0 && std::size_t(got) == plain.size();
    }
    case ArrayEncoding::Packing::Lzma: {
        // One .xz (or .lzma) stream per block, as the LZMA compressor writes it.
        std::uint64_t memlimit = std::uint64_t(1) << 30;
        std::size_t in = 0, out = 0;
        const lzma_ret r = lzma_stream_buffer_decode(&memlimit, 0, nullptr, packed.data(), &in, packed.size(),
                                                     plain.data(), &out, plain.size());
        if (r == LZMA_OK && in == packed.size() && out == plain.size())
            return true;
        if (r != LZMA_FORMAT_ERROR)
            return false;
        // Not an .xz stream: the older .lzma container.
        lzma_stream z = LZMA_STREAM_INIT;
        if (lzma_alone_decoder(&z, memlimit) != LZMA_OK)
            return false;
        z.next_in = packed.data();
        z.avail_in = packed.size();
        z.next_out = plain.data();
        z.avail_out = plain.size();
        const lzma_ret e = lzma_code(&z, LZMA_FINISH);
        const bool ok = (e == LZMA_STREAM_END || e == LZMA_OK) && z.avail_out == 0;
        lzma_end(&z);
        return ok;
    }
    }
    return false;
}

// Reads the binary form of an array of `count` values: a header with the byte
// count, then the bytes; or, compressed, a header with the block count, the
// block size, the size of the last block and each block's compressed size,
// then the packed blocks (zlib, LZ4 or LZMA). Every size is checked against the bytes the file
// can still hold before anything is allocated or inflated.
Failure ReadBinaryArray(ByteSource& src, const ArrayEncoding& enc, std::size_t count, float* out,
                        ProgressScope& progress)
{
    const std::uint64_t expected = std::uint64_t(count) * enc.typeSize;
    auto word = [&](std::uint64_t& v) {
        std::uint8_t b[8];
        if (!src.Read(b, enc.headerSize))
            return false;
        v = LoadWord(b, enc.headerSize, enc.bigEndian);
        return true;
    };
    ValueSink sink(enc.type, enc.typeSize, enc.bigEndian, out, progress);
    std::vector<std::uint8_t> chunk;
    if (!enc.compressed) {
        std::uint64_t bytes = 0;
        if (!word(bytes))
            return Damaged("数据不完整");
        if (bytes != expected)
            return Damaged("数据的字节数与图像大小不符");
        if (bytes > src.Bound())
            return Damaged("数据不完整");
        chunk.resize(std::min<std::uint64_t>(bytes, 1u << 20));
        for (std::uint64_t left = bytes; left > 0;) {
            if (progress.Cancelled())
                return Cancelled();
            const std::size_t take = std::size_t(std::min<std::uint64_t>(left, chunk.size()));
            if (!src.Read(chunk.data(), take))
                return Damaged("数据不完整");
            sink.Put(chunk.data(), take);
            left -= take;
        }
        return {};
    }
    std::uint64_t blocks = 0, blockSize = 0, lastSize = 0;
    if (!word(blocks) || !word(blockSize) || !word(lastSize))
        return Damaged("压缩数据的块头不完整");
    if (blocks > src.Bound() / enc.headerSize)
        return Damaged("压缩数据的块头不完整");
    const std::uint64_t tail = lastSize == 0 ? blockSize : lastSize;
    if (blocks == 0 || blockSize == 0 || lastSize > blockSize ||
        blockSize > std::numeric_limits<std::uint64_t>::max() / blocks ||
        (blocks - 1) * blockSize + tail != expected)
        return Damaged("压缩数据的大小与图像大小不符");
    std::vector<std::uint64_t> sizes(blocks);
    std::uint64_t total = 0;
    for (std::uint64_t& s : sizes) {
        if (!word(s))
            return Damaged("压缩数据的块头不完整");
        total += s;
    }
    if (total > src.Bound())
        return Damaged("压缩数据不完整");
    // No packing stands for more than enc.ratio bytes per packed byte: a
    // block that claims more than that is damaged, whatever its header says.
    for (std::uint64_t b = 0; b < blocks; ++b) {
        const std::uint64_t plain = b + 1 == blocks ? tail : blockSize;
        if (plain > sizes[b] * enc.ratio + 64)
            return Damaged("压缩数据块的大小不对");
    }
    std::vector<std::uint8_t> packed;
    for (std::uint64_t b = 0; b < blocks; ++b) {
        if (progress.Cancelled())
            return Cancelled();
        const std::uint64_t plain = b + 1 == blocks ? tail : blockSize;
        packed.resize(std::size_t(sizes[b]));
        chunk.resize(std::size_t(plain));
        if (!src.Read(packed.data(), packed.size()))
            return Damaged("压缩数据不完整");
        if (!Unpack(enc, packed, chunk))
            return Damaged("压缩数据无法解压");
        sink.Put(chunk.data(), chunk.size());
    }
    return {};
}

// Inline ASCII values, whitespace-separated.
Failure ReadAsciiArray(std::string_view text, std::size_t count, float* out, ProgressScope& progress)
{
    const char* p = text.data();
    const char* end = p + text.size();
    for (std::size_t i = 0; i < count; ++i) {
        while (p < end && IsSpace(*p))
            ++p;
        double v = 0;
        auto [next, ec] = std::from_chars(p, end, v);
        if (p == end || (ec != std::errc() && ec != std::errc::result_out_of_range) ||
            (next < end && !IsSpace(*next)))
            return Damaged(p == end ? "数值个数不够" : "数值无效");
        if (i % 1000 == 0) {
            progress.Step();
            if (i % (1u << 20) == 0 && progress.Cancelled())
                return Cancelled();
        }
        out[i] = NodeValue(v);
        p = next;
    }
    return {};
}

// ---------------------------------------------------------------- the image

struct Image {
    GridHeader header;
    std::vector<float> values;
};

// Treats an absent attribute as the fallback, while an attribute that is present but empty is
// returned empty.
std::string AttrOr(const Element& e, const std::string& key, const std::string& fallback)
{
    const std::string* v = e.attr(key);
    return v ? *v : fallback;
}

// Reads a small array of doubles from the field data (inline ASCII only, as we write it).
bool FieldNumbers(const Element* field, std::string_view name, std::size_t n, double* out)
{
    if (!field)
        return false;
    // The first ASCII array of that name decides, even when its numbers do not parse. A false
    // result is no error for the caller, which then works without these values.
    for (const Element& a : field->children)
        if (a.name == "DataArray" && AttrOr(a, "Name", "") == name && AttrOr(a, "format", "") == "ascii") {
            const std::string text(a.text);
            return ParseNumbers(&text, n, out);
        }
    return false;
}

// The file-wide encoding: byte order, size of the block headers, compression.
Failure ReadEncoding(const Element& root, ArrayEncoding& enc)
{
    if (root.name != "VTKFile")
        return Damaged("没有 <VTKFile> 元素");
    if (AttrOr(root, "type", "") != "ImageData")
        return Unsupported("文件中的数据集是 " + AttrOr(root, "type", "（未说明）") + "，不是 ImageData");
    const std::string order = AttrOr(root, "byte_order", "LittleEndian");
    if (order != "LittleEndian" && order != "BigEndian")
        return Damaged("字节顺序 " + order + " 无效");
    enc.bigEndian = order == "BigEndian";
    const std::string headerType = AttrOr(root, "header_type", "UInt32");
    if (headerType == "UInt32")
        enc.headerSize = 4;
    else if (headerType == "UInt64")
        enc.headerSize = 8;
    else
        return Unsupported("块头类型 " + headerType + " 不受支持（只支持 UInt32 和 UInt64）");
    if (const std::string* c = root.attr("compressor")) {
        if (*c == "vtkZLibDataCompressor")
            enc.packing = ArrayEncoding::Packing::Zlib, enc.ratio = 1032;
        else if (*c == "vtkLZ4DataCompressor")
            enc.packing = ArrayEncoding::Packing::Lz4, enc.ratio = 256;
        else if (*c == "vtkLZMADataCompressor")
            enc.packing = ArrayEncoding::Packing::Lzma, enc.ratio = 1u << 14;
        else
            return Unsupported("压缩方式 " + *c + " 不受支持（只支持未压缩、zlib、LZ4 和 LZMA 压缩）");
        enc.compressed = true;
    }
    return {};
}

// The image's nodes: the whole extent, origin and spacing, and per axis the
// first index and the node count.
struct Geometry {
    // Kept as the numbers read, so that ChooseArray can compare a piece's extent with them
    // directly.
    double whole[6] = {};
    double origin[3] = {0, 0, 0};
    double spacing[3] = {1, 1, 1};
    std::int64_t lo[3] = {}, counts[3] = {};
    // Meaningful only after ReadGeometry has succeeded, since that is where the counts are filled
    // and limited.
    std::size_t NodeCount() const { return std::size_t(counts[0] * counts[1] * counts[2]); }
};

Failure ReadGeometry(const Element& img, Geometry& g)
{
    if (!ParseNumbers(img.attr("WholeExtent"), 6, g.whole))
        return Damaged("WholeExtent 无效");
    if (img.attr("Origin") && !ParseNumbers(img.attr("Origin"), 3, g.origin))
        return Damaged("Origin 无效");
    if (img.attr("Spacing") && !ParseNumbers(img.attr("Spacing"), 3, g.spacing))
        return Damaged("Spacing 无效");
    if (const std::string* dir = img.attr("Direction")) {
        double d[9];
        if (!ParseNumbers(dir, 9, d))
            return Damaged("Direction 无效");
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        if (!std::equal(d, d + 9, identity))
            return Unsupported("图像的坐标轴是斜的（Direction 不是单位矩阵）");
    }
    for (int a = 0; a < 3; ++a) {
        const double first = g.whole[2 * a], last = g.whole[2 * a + 1];
        if (first != std::floor(first) || last != std::floor(last) || std::fabs(first) > 1e9 || std::fabs(last) > 1e9)
            return Damaged("WholeExtent 无效");
        g.lo[a] = std::int64_t(first);
        g.counts[a] = std::max<std::int64_t>(std::int64_t(last) - g.lo[a] + 1, 0);
        if (!std::isfinite(g.origin[a]) || !std::isfinite(g.spacing[a]) || g.spacing[a] == 0)
            return Damaged("Origin 或 Spacing 无效");
    }
    // The first and last node of each axis are finite and apart by a finite
    // span of spacings that are no subnormals.
    for (int a = 0; a < 3; ++a) {
        const double first = g.origin[a] + double(g.lo[a]) * g.spacing[a];
        const double last = g.origin[a] + double(g.lo[a] + g.counts[a] - 1) * g.spacing[a];
        if (!ExtentsUsable(first, last, g.counts[a]) || std::fabs(g.spacing[a]) < std::numeric_limits<double>::min())
            return Damaged("Origin 或 Spacing 无效");
    }
    if (g.counts[0] < 2 || g.counts[1] < 2 || g.counts[2] < 2)
        return Unsupported("每个方向至少要有2个节点，这个图像是 " + std::to_string(g.counts[0]) + "×" +
                           std::to_string(g.counts[1]) + "×" + std::to_string(g.counts[2]) + " 个节点");
    if (!GridCountsUsable(std::int32_t(std::min<std::int64_t>(g.counts[0], INT32_MAX)),
                          std::int32_t(std::min<std::int64_t>(g.counts[1], INT32_MAX)),
                          std::int32_t(std::min<std::int64_t>(g.counts[2], INT32_MAX))))
        return Unsupported("图像太大");
    return {};
}

// The one piece's point arrays, in file order; Failure when there is no single whole piece.
Failure PointArrays(const Element& img, const Geometry& g, const Element*& pointData,
                    std::vector<const Element*>& arrays)
{
    std::vector<const Element*> pieces;
    for (const Element& c : img.children)
        if (c.name == "Piece")
            pieces.push_back(&c);
    if (pieces.empty())
        return Damaged("没有 <Piece> 元素");
    if (pieces.size() > 1)
        return Unsupported("文件分成了 " + std::to_string(pieces.size()) + " 块（只读入一整块的图像）");
    double extent[6];
    if (!ParseNumbers(pieces[0]->attr("Extent"), 6, extent) || !std::equal(extent, extent + 6, g.whole))
        return Unsupported("数据块没有覆盖整个图像");

    pointData = pieces[0]->child("PointData");
    arrays.clear();
    if (pointData)
        for (const Element& c : pointData->children)
            if (c.name == "DataArray")
                arrays.push_back(&c);
    if (arrays.empty())
        return Unsupported("图像没有节点数据（PointData）");
    return {};
}

// The array a plain open reads: the piece's Scalars array, or its first.
const Element* DefaultArray(const Element* pointData, const std::vector<const Element*>& arrays)
{
    const Element* array = arrays.front();
    if (const std::string* scalars = pointData->attr("Scalars"))
        for (const Element* a : arrays)
            if (AttrOr(*a, "Name", "") == *scalars)
                array = a;
    return array;
}

// The point array to read: the one named `wanted`, or without a name the
// default one; single-component and numeric; its type goes into enc.
Failure ChooseArray(const Element& img, const Geometry& g, const std::string& wanted, ArrayEncoding& enc,
                    const Element*& array)
{
    const Element* pointData = nullptr;
    std::vector<const Element*> arrays;
    if (Failure f = PointArrays(img, g, pointData, arrays); f.code != VtiOk)
        return f;
    array = nullptr;
    if (wanted.empty())
        array = DefaultArray(pointData, arrays);
    else
        for (const Element* a : arrays)
            if (AttrOr(*a, "Name", "") == wanted && !array)
                array = a;
    if (!array) {
        std::string names;
        for (const Element* a : arrays)
            names += (names.empty() ? "" : "、") + AttrOr(*a, "Name", "（无名）");
        return {VtiUnsupported, "文件中没有名为 " + wanted + " 的节点数组（有：" + names + "）。"};
    }
    const std::string arrayName = AttrOr(*array, "Name", "");
    const std::string components = AttrOr(*array, "NumberOfComponents", "1");
    if (components != "1")
        return Unsupported("数组 " + arrayName + " 每个节点有 " + components + " 个分量，不是标量");
    const std::string typeName = AttrOr(*array, "type", "");
    if (!ScalarOf(typeName, enc.type, enc.typeSize))
        return Unsupported("数组 " + arrayName + " 的数据类型 " + typeName + " 不是数值");
    if (const std::string* tuples = array->attr("NumberOfTuples"))
        if (*tuples != std::to_string(g.NodeCount()))
            return Damaged("数组的元组个数与图像大小不符");
    return {};
}

// Where the bytes of a binary or appended array lie: its inline base64
// text, or its place in the appended section of the file, which ends where
// the section closes (a file cut short has lost that).
Failure LocateData(const Element& root, InputFile& file, std::size_t appendedAt, const Element& array,
                   ByteSource& source)
{
    const std::string format = AttrOr(array, "format", "");
    if (format == "binary") {
        source = ByteSource::Base64(array.text);
        return {};
    }
    if (format != "appended")
        return Unsupported("数组的格式 " + format + " 不受支持");
    if (appendedAt == std::string_view::npos)
        return Damaged("没有附加数据（AppendedData）");
    const Element* appended = root.child("AppendedData");
    if (!appended)
        return Damaged("附加数据不在 <VTKFile> 之下");
    // The data starts after white space and a '_'.
    std::uint64_t start = appendedAt;
    {
        char lead[256];
        bool found = false;
        while (!found) {
            const std::size_t got = file.ReadAt(start, lead, sizeof lead);
            if (got == 0)
                return Damaged("附加数据没有以 _ 开始");
            std::size_t i = 0;
            while (i < got && IsSpace(lead[i]))
                ++i;
            start += i;
            if (i < got) {
                if (lead[i] != '_')
                    return Damaged("附加数据没有以 _ 开始");
                found = true;
            }
        }
        ++start;
    }
    // The section's end tag, looked for in the file's last mebibyte.
    std::uint64_t close = std::uint64_t(-1);
    {
        constexpr std::string_view kEnd = "</AppendedData>";
        const std::uint64_t tailAt = file.size() > (1u << 20) ? file.size() - (1u << 20) : 0;
        std::string tail(std::size_t(file.size() - tailAt), '\0');
        tail.resize(file.ReadAt(tailAt, tail.data(), tail.size()));
        const std::size_t at = tail.size() == file.size() - tailAt ? tail.rfind(kEnd) : std::string::npos;
        if (at != std::string::npos)
            close = tailAt + at;
    }
    if (close == std::uint64_t(-1) || close < start)
        return Damaged("附加数据没有结束，文件不完整");
    std::uint64_t offset = 0;
    const std::string offsetText = AttrOr(array, "offset", "");
    auto [ptr, ec] = std::from_chars(offsetText.data(), offsetText.data() + offsetText.size(), offset);
    if (offsetText.empty() || ec != std::errc() || ptr != offsetText.data() + offsetText.size() ||
        offset > close - start)
        return Damaged("数组的 offset 无效");
    const std::string encoding = AttrOr(*appended, "encoding", "");
    if (encoding == "raw")
        source = ByteSource::RawFile(file, start + offset, close);
    else if (encoding == "base64")
        source = ByteSource::Base64File(file, start + offset, close);
    else
        return Unsupported("附加数据的编码 " + encoding + " 不受支持（只支持 raw 和 base64）");
    return {};
}

// The grid header of the image: counts, the extents (the exact ones of our
// own files while the geometry still says the same: a tool that moved the
// image wins) and the value range (our own, or that of the values).
GridHeader HeaderOf(const Element& img, const Geometry& g, const std::vector<float>& values)
{
    GridHeader h;
    h.nx = std::int32_t(g.counts[0]);
    h.ny = std::int32_t(g.counts[1]);
    h.nz = std::int32_t(g.counts[2]);
    // Lists the ends axis by axis, minimum before maximum, which is the order of the six numbers
    // in the Extents array.
    double* ext[3][2] = {{&h.xMin, &h.xMax}, {&h.yMin, &h.yMax}, {&h.zMin, &h.zMax}};
    // The extents follow from the first index: origin 0, spacing 2, first index 5 and 10 nodes
    // give 5 * 2 = 10 and (5 + 10 - 1) * 2 = 28.
    for (int a = 0; a < 3; ++a) {
        *ext[a][0] = g.origin[a] + double(g.lo[a]) * g.spacing[a];
        *ext[a][1] = g.origin[a] + double(g.lo[a] + g.counts[a] - 1) * g.spacing[a];
    }
    const Element* field = img.child("FieldData");
    double exact[6];
    // Origin plus index times spacing can differ from the original limit in the last digits, so
    // the stored limits are taken when they agree within 1e-9 of the larger magnitude. Near 1000
    // with a small spacing, a difference of 1e-6 still passes, while an image moved by 0.01 keeps
    // its new place. All six must agree, or none is used.
    if (FieldNumbers(field, "Extents", 6, exact)) {
        bool same = true;
        for (int a = 0; a < 3; ++a)
            for (int e = 0; e < 2; ++e) {
                const double v = *ext[a][e], w = exact[2 * a + e];
                same = same && std::isfinite(w) &&
                       std::fabs(v - w) <= 1e-9 * std::max({std::fabs(v), std::fabs(w), std::fabs(g.spacing[a])});
            }
        if (same)
            for (int a = 0; a < 3; ++a) {
                *ext[a][0] = exact[2 * a];
                *ext[a][1] = exact[2 * a + 1];
            }
    }
    double range[2];
    if (FieldNumbers(field, "ValueRange", 2, range) && std::isfinite(range[0]) && std::isfinite(range[1])) {
        h.valueMin = range[0];
        h.valueMax = range[1];
        return h;
    }
    // With nothing but blanks the range keeps the header's initial values. Otherwise the first
    // usable value sets both ends, so no artificial start value can get into the range.
    bool any = false;
    for (float v : values)
        if (!IsBlank(v)) {
            h.valueMin = any ? std::min(h.valueMin, double(v)) : double(v);
            h.valueMax = any ? std::max(h.valueMax, double(v)) : double(v);
            any = true;
        }
    return h;
}

// The parsed file up to its image element, shared by the reader and the array list.
struct Parsed {
    Element root;
    std::size_t appendedAt = 0;
    ArrayEncoding enc;
    const Element* img = nullptr;
    Geometry g;
};

Failure ParseFile(std::string_view text, Parsed& p)
{
    std::string error;
    if (!XmlParser(text).Parse(p.root, p.appendedAt, error))
        return Damaged(error);
    if (Failure f = ReadEncoding(p.root, p.enc); f.code != VtiOk)
        return f;
    p.img = p.root.child("ImageData");
    if (!p.img)
        return Damaged("没有 <ImageData> 元素");
    return ReadGeometry(*p.img, p.g);
}

Failure ReadImage(const std::string& path, const std::string& wanted, ProgressReporter& reporter, Image& image)
{
    InputFile file(path);
    if (!file.ok())
        return {VtiOpenError, "打开文件出错！"};
    std::string xml;
    try {
        if (!ReadXmlPart(file, xml))
            return {VtiOpenError, "打开文件出错！"};
    } catch (const std::bad_alloc&) {
        return {VtiNoMemory, "分配内存失败！"};
    }
    const std::string_view text = xml;

    Parsed parsed;
    if (Failure f = ParseFile(text, parsed); f.code != VtiOk)
        return f;
    const Element& root = parsed.root;
    const std::size_t appendedAt = parsed.appendedAt;
    ArrayEncoding& enc = parsed.enc;
    const Element* img = parsed.img;
    const Geometry& g = parsed.g;
    const Element* array = nullptr;
    if (Failure f = ChooseArray(*img, g, wanted, enc, array); f.code != VtiOk)
        return f;

    // The encoding decides where the bytes are and how many there can be:
    // that is checked before the values are allocated.
    const std::size_t count = g.NodeCount();
    const bool ascii = AttrOr(*array, "format", "") == "ascii";
    ByteSource source = ByteSource::Raw({});
    if (ascii) {
        if (array->text.size() / 2 + 1 < count)
            return Damaged("数值个数不够");
    } else {
        if (Failure f = LocateData(root, file, appendedAt, *array, source); f.code != VtiOk)
            return f;
        // Even compressed, the data cannot expand beyond its packing's ratio.
        const std::uint64_t bytes = std::uint64_t(count) * enc.typeSize;
        if (bytes > source.Bound() * (enc.compressed ? enc.ratio : 1) + (enc.compressed ? 4096 : 0))
            return Damaged("数据不完整");
    }

    std::vector<float> values;
    try {
        values.resize(count);
    } catch (const std::bad_alloc&) {
        return {VtiNoMemory, "分配内存失败！"};
    }
    {
        // A large image takes a while to expand: the user may stop it (when the caller allows it).
        ProgressScope progress(reporter, "读入数据...", 0, int(count), 1000);
        progress.AllowCancel();
        const Failure f = ascii ? ReadAsciiArray(array->text, count, values.data(), progress)
                                : ReadBinaryArray(source, enc, count, values.data(), progress);
        if (f.code != VtiOk)
            return f;
    }
    image.header = HeaderOf(*img, g, values);
    if (!GeometryUsable(image.header))
        return Damaged("图像的范围或数值范围无效（不是有限的数）");
    image.values = std::move(values);
    return {};
}

// 17 significant digits are enough to get the same double back on reading, so 0.1 is written as
// 0.10000000000000001.
std::string Number(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

} // namespace

namespace {

// A caller's indicator without its "取消": the read is not stopped.
class WithoutCancel final : public ProgressReporter {
public:
    explicit WithoutCancel(ProgressReporter& p) : p_(p) {}
    void Begin(const std::string& caption, int low, int high, int step) override { p_.Begin(caption, low, high, step); }
    int Step() override { return p_.Step(); }
    void End() override { p_.End(); }

private:
    ProgressReporter& p_;
};

} // namespace

Result ReadVtiData(const std::string& path, const OpenOptions& options, VolumeData& out)
{
    NullProgress none;
    ProgressReporter& given = options.progress ? *options.progress : none;
    WithoutCancel plain(given);
    Image image;
    const Failure f = ReadImage(path, options.var, options.cancellable ? given : plain, image);
    if (f.code == VtiCancelled)
        return Result::Cancelled();
    if (f.code != VtiOk)
        return Result::Fail(f.code, f.text);
    out.header = image.header;
    out.values = std::move(image.values);
    out.description.clear();
    return Result::Ok();
}

Result ListVtiArrays(const std::string& path, std::vector<std::string>& names, std::string* chosen)
{
    InputFile file(path);
    std::string xml;
    try {
        if (!file.ok() || !ReadXmlPart(file, xml))
            return Result::Fail(VtiOpenError, "打开文件出错！");
    } catch (const std::bad_alloc&) {
        return Result::Fail(VtiNoMemory, "分配内存失败！");
    }
    Parsed parsed;
    if (Failure f = ParseFile(xml, parsed); f.code != VtiOk)
        return Result::Fail(f.code, f.text);
    const Element* pointData = nullptr;
    std::vector<const Element*> arrays;
    if (Failure f = PointArrays(*parsed.img, parsed.g, pointData, arrays); f.code != VtiOk)
        return Result::Fail(f.code, f.text);
    names.clear();
    for (const Element* a : arrays)
        names.push_back(AttrOr(*a, "Name", ""));
    if (chosen)
        *chosen = AttrOr(*DefaultArray(pointData, arrays), "Name", "");
    return Result::Ok();
}

int WriteVtiFile(const std::string& path, const GridHeader& h, const float* values, ProgressReporter* progress)
{
    if (!values)
        return VtiWriteError;
    const Result r = WriteVtiStore(path, MemoryStore(h, values), progress);
    return r ? VtiOk : r.cancelled() ? VtiCancelled : VtiWriteError;
}

Result WriteVtiStore(const std::string& path, const VolumeStore& store, ProgressReporter* progress)
{
    const Result failed = Result::Fail(VtiWriteError, "写入VTI文件出错！");
    const GridHeader& h = store.header();
    if (!GridCountsUsable(h.nx, h.ny, h.nz) || !GeometryUsable(h))
        return failed;
    const std::size_t n = h.NodeCount(), layer = std::size_t(h.nx) * std::size_t(h.ny);
    const std::int32_t layers = WriterSlabLayers(store);
    std::int64_t blanks = 0;
    float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
    if (Result r = ForEachSlab(store, layers, 0, [&](const ZSlab& slab) {
            const std::size_t count = layer * std::size_t(slab.zEnd - slab.zBegin);
            for (std::size_t i = 0; i < count; ++i) {
                const float v = slab.data[i];
                if (IsBlank(v) || !std::isfinite(v)) {
                    ++blanks;
                } else {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            }
            return Result::Ok();
        });
        !r)
        return r;
    if (Result r = store.Status(); !r) // a file read in place that shrank meanwhile
        return r;
    const double spacing[3] = {(h.xMax - h.xMin) / (h.nx - 1), (h.yMax - h.yMin) / (h.ny - 1),
                               (h.zMax - h.zMin) / (h.nz - 1)};
    const std::string extent = "0 " + std::to_string(h.nx - 1) + " 0 " + std::to_string(h.ny - 1) + " 0 " +
                               std::to_string(h.nz - 1);
    std::string xml;
    xml += "<?xml version=\"1.0\"?>\n";
    xml += "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n";
    xml += "  <ImageData WholeExtent=\"" + extent + "\" Origin=\"" + Number(h.xMin) + " " + Number(h.yMin) + " " +
           Number(h.zMin) + "\" Spacing=\"" + Number(spacing[0]) + " " + Number(spacing[1]) + " " +
           Number(spacing[2]) + "\">\n";
    xml += "    <FieldData>\n";
    xml += "      <DataArray type=\"Int64\" Name=\"BlankCount\" NumberOfTuples=\"1\" format=\"ascii\">" +
           std::to_string(blanks) + "</DataArray>\n";
    xml += "      <DataArray type=\"Float64\" Name=\"ValueRange\" NumberOfTuples=\"2\" format=\"ascii\">" +
           Number(h.valueMin) + " " + Number(h.valueMax) + "</DataArray>\n";
    xml += "      <DataArray type=\"Float64\" Name=\"Extents\" NumberOfTuples=\"6\" format=\"ascii\">" +
           Number(h.xMin) + " " + Number(h.xMax) + " " + Number(h.yMin) + " " + Number(h.yMax) + " " +
           Number(h.zMin) + " " + Number(h.zMax) + "</DataArray>\n";
    xml += "    </FieldData>\n";
    xml += "    <Piece Extent=\"" + extent + "\">\n";
    xml += "      <PointData Scalars=\"value\">\n";
    xml += "        <DataArray type=\"Float32\" Name=\"value\" format=\"appended\"";
    if (std::int64_t(n) > blanks)
        xml += " RangeMin=\"" + Number(lo) + "\" RangeMax=\"" + Number(hi) + "\"";
    xml += " offset=\"0\"/>\n";
    xml += "      </PointData>\n";
    xml += "      <CellData>\n      </CellData>\n";
    xml += "    </Piece>\n";
    xml += "  </ImageData>\n";
    xml += "  <AppendedData encoding=\"raw\">\n   _";
    std::uint8_t size[8];
    const std::uint64_t bytes = std::uint64_t(n) * 4;
    for (int i = 0; i < 8; ++i)
        size[i] = std::uint8_t(bytes >> (8 * i));

    AtomicFile out(path);
    if (!out.ok() || !out.write(xml) || !out.write(size, 8))
        return failed;
    // The values in blocks of the whole volume, nodes without a value as NaN, little-endian.
    std::vector<std::uint8_t> block;
    constexpr std::size_t kBlock = 65536;
    NullProgress none;
    ProgressScope scope(progress ? *progress : none, "写入数据...", 0, int((n + kBlock - 1) / kBlock), 1);
    if (progress)
        scope.AllowCancel();
    // A stop leaves the old file: the temporary file goes.
    const Result walked = ForEachValueRun(store, layers, kBlock, scope, progress != nullptr, failed,
                                          [&](const float* values, std::size_t count) {
                                              block.resize(count * 4);
                                              for (std::size_t i = 0; i < count; ++i) {
                                                  float v = values[i];
                                                  if (IsBlank(v) || !std::isfinite(v))
                                                      v = std::numeric_limits<float>::quiet_NaN();
                                                  const std::uint32_t u = std::bit_cast<std::uint32_t>(v);
                                                  for (int b = 0; b < 4; ++b)
                                                      block[4 * i + std::size_t(b)] = std::uint8_t(u >> (8 * b));
                                              }
                                              return out.write(block.data(), block.size());
                                          });
    if (!walked)
        return walked;
    if (!out.write(std::string("\n  </AppendedData>\n</VTKFile>\n")))
        return failed;
    if (Result r = store.Status(); !r)
        return r;
    return out.commit() ? Result::Ok() : failed;
}


} // namespace vox

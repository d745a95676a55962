/*
 * Recognises, reads and writes SEG-Y volumes, with inlines along x, samples along y and crosslines
 * along z. Reading settles the byte order and trace layout from the headers and the file size, and
 * opens the file through the library once those agree. A first pass over the trace headers
 * collects the line numbers and proves that they can fill a grid; a second pass places each trace
 * in its column, on several threads unless world coordinates are asked for. Writing goes the other
 * way: it takes the volume in z slabs and puts each inline's run of traces at its computed file
 * position. Both directions store y as minus the time in milliseconds, so the first sample is the
 * topmost node.
 */
#include "core/formats/segyfile.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <unistd.h>
#include <vector>

#include <segyio/segy.h>

#include "core/base/atomicfile.h"
#include "core/base/blank.h"
#include "core/base/inputfile.h"
#include "core/base/parallel.h"
#include "core/formats/gridfile.h"
#include "core/formats/slabwriting.h"

namespace vox {

namespace {

constexpr int kTextSize = 3200;
constexpr int kHeadSize = 3600; // textual + binary header
constexpr int kTraceHeader = 240;

// SegyNotAGrid is kept apart from SegyBadFormat: the file may be readable SEG-Y, but its traces
// cannot fill a three-dimensional grid.
enum SegyCode {
    SegyOpenError = -1,
    SegyBadFormat = -3, // (-2 is the code of a stopped read)
    SegyNotAGrid = -8,
    SegyNoMemory = -4,
    SegyWriteError = -5,
    SegyBadOption = -6,
    SegyReadError = -7,
};

// The general prefix is added here, so callers pass just the detail.
Result Bad(std::string why) { return Result::Fail(SegyBadFormat, "文件格式不对！" + std::move(why)); }

// The binary header's fields as the standard places them (byte positions
// counted from 1 at the start of the file), in the file's byte order.
struct Fields {
    // Borrowed, not owned. It may also point at a trace header, in which case positions count from
    // 1 at the start of that header.
    const unsigned char* p;
    bool lsb;
    // Assembles the value most significant byte first, whatever the host's order. For pos 3225 and
    // width 2 it takes p[3224] then p[3225], or the reverse when lsb is set, so bytes 00 05 give 5
    // or 1280. There is no bounds check: the caller must have the bytes loaded.
    std::uint64_t U(int pos, int width) const
    {
        std::uint64_t v = 0;
        for (int b = 0; b < width; ++b) {
            const unsigned char c = p[pos - 1 + (lsb ? width - 1 - b : b)];
            v = (v << 8) | c;
        }
        return v;
    }
    // The narrowing to 16 bits before the signed cast is what restores the sign: 0xFFFF becomes
    // -1, not 65535.
    std::int32_t S16(int pos) const { return std::int16_t(std::uint16_t(U(pos, 2))); }
    std::uint32_t U16(int pos) const { return std::uint32_t(U(pos, 2)); }
    std::int32_t S32(int pos) const { return std::int32_t(std::uint32_t(U(pos, 4))); }
    std::uint32_t U32(int pos) const { return std::uint32_t(U(pos, 4)); }
    double F64(int pos) const
    {
        const std::uint64_t bits = U(pos, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
};

// The formats that can be read. KnownFormat is wider and serves to detect the byte order, so a
// file in, say, format 6 is reported as unsupported rather than as not being SEG-Y.
bool SupportedFormat(int f) { return f == 1 || f == 2 || f == 3 || f == 5 || f == 8; }
bool KnownFormat(int f) { return (f >= 1 && f <= 6) || (f >= 8 && f <= 12) || f == 15 || f == 16; }
// Bytes per sample, meaningful for the supported formats alone; 1, 2 and 5 fall through to 4.
int FormatSize(int f) { return f == 3 ? 2 : f == 8 ? 1 : 4; }

// The byte order of a file: the revision 2 constant 16909060 when it is
// there, else the order in which the sample format code is a known one.
// Returns false when neither order gives a format code.
bool DetectOrder(const unsigned char* head, bool& lsb)
{
    const unsigned char* k = head + 3296;
    if (k[0] == 1 && k[1] == 2 && k[2] == 3 && k[3] == 4) {
        lsb = false;
        return true;
    }
    if (k[0] == 4 && k[1] == 3 && k[2] == 2 && k[3] == 1) {
        lsb = true;
        return true;
    }
    // The two orders cannot both match: a known code is at most 16, and swapping its bytes gives
    // at least 256. Format 5 stored as 00 05 is 5 in big-endian and 1280 in little-endian.
    const Fields be{head, false}, le{head, true};
    if (KnownFormat(be.S16(3225))) {
        lsb = false;
        return true;
    }
    if (KnownFormat(le.S16(3225))) {
        lsb = true;
        return true;
    }
    return false;
}

// What the headers say about the layout of the traces, checked against the
// file's size before the library sees any of it.
struct Layout {
    bool lsb = false;
    int format = 0;
    int elemSize = 4;
    int revision = 0;
    int samples = 0;
    long extraHeaders = 0;   // revision 2: additional 240-byte trace headers
    // Byte offset from the start of the file, past any extended text headers.
    long trace0 = 0;         // first trace header
    long long traceBytes = 0; // whole trace, headers included
    long long traces = 0;
    double intervalMicro = 0; // binary header (0: not given)
};

// Fills L step by step, each field resting on those before it, so L is only complete when the
// result is Ok. The descriptor is used just for the case where the sample count has to come from
// the first trace header.
Result CheckLayout(const unsigned char* head, std::size_t headBytes, std::uint64_t size, int fd, Layout& L)
{
    if (headBytes < std::size_t(kHeadSize))
        return Bad("文件只有" + std::to_string(size) + "字节，不足SEG-Y的3600字节文件头。");
    if (!DetectOrder(head, L.lsb))
        return Bad("二进制文件头（第3225字节）的采样格式码无效，不是SEG-Y文件。");
    const Fields f{head, L.lsb};
    L.format = f.S16(3225);
    if (!SupportedFormat(L.format))
        return Result::Fail(SegyBadFormat, "不支持的SEG-Y采样格式" + std::to_string(L.format) +
                                               "（支持1 IBM浮点、2 32位整数、3 16位整数、5 IEEE浮点、8 8位整数）。");
    L.elemSize = FormatSize(L.format);
    // The major revision is a byte of its own; little-endian writers often
    // store revision and minor revision as one 16-bit number instead.
    L.revision = head[3500] != 0 || !L.lsb ? head[3500] : head[3501];
    // Guards the fields that are only read for revision 2. With a major number of 16 or more they
    // are ignored and the older fields decide.
    const bool rev2 = L.revision >= 2 && L.revision < 16;

    // Read unsigned, so counts up to 65535 work; the 32-bit revision 2 field replaces it when that
    // is not zero.
    long long samples = f.U16(3221);
    if (rev2 && f.S32(3269) != 0) {
        if (f.S32(3269) < 0)
            return Bad("每道采样点数为负（" + std::to_string(f.S32(3269)) + "）。");
        samples = f.S32(3269);
    }
    // A negative count leaves the start of the traces unknown, so the file is refused.
    const int ext = f.S16(3505);
    if (ext < 0)
        return Result::Fail(SegyBadFormat, "不支持数量可变的SEG-Y扩展文字头。");
    // With two extended headers the traces start at 3600 + 2 * 3200 = 10000.
    L.trace0 = kHeadSize + long(ext) * kTextSize;
    long long trailers = 0;
    if (rev2) {
        const std::uint32_t extra = f.U32(3507);
        // The cap also keeps the trace length small enough for the int that ReadSegyFile hands to
        // the library.
        if (extra > 1000)
            return Bad("每道附加道头数（" + std::to_string(extra) + "）不合理。");
        L.extraHeaders = long(extra);
        const std::uint64_t first = f.U(3521, 8);
        // Zero means the position is not given, and the one computed from the extended headers
        // stands.
        if (first != 0) {
            if (first < std::uint64_t(kHeadSize) || first > size)
                return Bad("第一道的位置（" + std::to_string(first) + "）在文件之外。");
            L.trace0 = long(first);
        }
        // Number of 3200-byte text blocks after the last trace. They are taken off the data length
        // below, or the division into traces would not come out even.
        trailers = f.U32(3529);
    }
    // Also ensures that the trace header read below starts inside the file.
    if (std::uint64_t(L.trace0) > size)
        return Bad("文件被截断：扩展文字头超出文件末尾。");
    if (samples == 0 && std::uint64_t(L.trace0) + kTraceHeader <= size) {
        // Older files leave the binary count empty: the first trace header has it.
        unsigned char th[kTraceHeader];
        if (::pread(fd, th, sizeof th, off_t(L.trace0)) != ssize_t(sizeof th))
            return Result::Fail(SegyReadError, "读取文件出错！");
        // Positions now count from the start of the trace header, so 115 is its own sample count
        // field.
        const Fields t{th - 0, L.lsb};
        samples = t.U16(115);
    }
    if (samples == 0)
        return Bad("每道采样点数为0。");
    if (samples < 2)
        return Result::Fail(SegyNotAGrid, "每道只有1个采样点：三维数据体每个方向至少需要2个节点。");
    // At most 2^24 samples of 4 bytes make 64 MiB, which together with the capped extra headers
    // fits an int.
    if (samples > (1 << 24))
        return Bad("每道采样点数（" + std::to_string(samples) + "）不合理。");
    L.samples = int(samples);

    const std::int32_t dt = f.S16(3217);
    if (dt < 0)
        return Bad("采样间隔为负（" + std::to_string(dt) + "）。");
    // Zero is accepted here and means not given; ReadSegyFile then looks to the first trace or a
    // default.
    L.intervalMicro = dt;
    if (rev2) {
        // A positive finite value overrides the 16-bit interval, zero or NaN leaves that one in
        // place, and a negative or infinite value is refused.
        const double x = f.F64(3273);
        if (std::isfinite(x) && x > 0)
            L.intervalMicro = x;
        else if (x != 0 && !std::isnan(x))
            return Bad("采样间隔为负或无效。");
    }

    // For 1000 samples of 4 bytes and no additional headers this is 240 + 4000 = 4240 bytes.
    L.traceBytes = kTraceHeader * (1 + L.extraHeaders) + samples * L.elemSize;
    // Signed on purpose: when the headers promise more than the file holds, the result is negative
    // and is caught next.
    const long long data = (long long)size - L.trace0 - trailers * kTextSize;
    if (data < 0)
        return Bad("文件被截断：文件比文件头所说的短。");
    if (data == 0)
        return Bad("文件中没有地震道（只有文件头）。");
    // All traces are taken to have the same length, so a remainder means a cut file or varying
    // lengths, and no trace position could be relied on.
    if (data % L.traceBytes != 0)
        return Bad("文件长度与道长不符：每道" + std::to_string(L.traceBytes) + "字节（" + std::to_string(samples) +
                   "个采样点），最后一道只有" + std::to_string(data % L.traceBytes) +
                   "字节（文件被截断，或各道长度不同）。");
    L.traces = data / L.traceBytes;
    // Traces are numbered with int from here on, in the library calls too.
    if (L.traces > INT_MAX)
        return Bad("道数太多。");
    return Result::Ok();
}

// unique_ptr skips the deleter for a null pointer, so a failed segy_open needs no special
// handling.
struct SegyCloser {
    void operator()(segy_file* f) const { segy_close(f); }
};
using SegyPtr = std::unique_ptr<segy_file, SegyCloser>;

// A positive scalar multiplies, a negative one divides and 0 leaves the value alone: 123456 with
// -100 gives 1234.56. The scalar is made a double before it is negated, because negating the
// smallest int32 would overflow.
double Scaled(std::int32_t v, std::int32_t scalar)
{
    if (scalar > 0)
        return double(v) * scalar;
    if (scalar < 0)
        return double(v) / -double(scalar);
    return double(v);
}

// Returns 40 lines of printable ASCII without trailing blanks. The text counts as ASCII when it
// starts with an ASCII "C" or has more ASCII blanks (0x20) than EBCDIC ones (0x40); otherwise the
// library reads and converts it. If that read fails the result is empty, and the callers pass it
// on without an error.
std::string DecodeText(const unsigned char* raw, segy_file* fp)
{
    int ascii = 0, ebcdic = 0;
    for (int i = 0; i < kTextSize; ++i) {
        ascii += raw[i] == 0x20;
        ebcdic += raw[i] == 0x40;
    }
    // One byte more than the text, for the terminating zero the library writes.
    std::string text(kTextSize + 1, '\0');
    if (raw[0] == 'C' || ascii > ebcdic)
        std::memcpy(text.data(), raw, kTextSize);
    else if (segy_read_textheader(fp, text.data()) != SEGY_OK)
        return {};
    text.resize(kTextSize);
    std::string out;
    for (int line = 0; line < 40; ++line) {
        std::string l = text.substr(std::size_t(line) * 80, 80);
        for (char& c : l)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
                c = ' ';
        while (!l.empty() && l.back() == ' ')
            l.pop_back();
        out += l + "\n";
    }
    return out;
}

// Where a line number lies among the sorted distinct numbers; -1 if not there.
int IndexOf(const std::vector<std::int32_t>& lines, std::int32_t v)
{
    const auto it = std::lower_bound(lines.begin(), lines.end(), v);
    return it != lines.end() && *it == v ? int(it - lines.begin()) : -1;
}

// Inserts into a set of distinct numbers, skipping the repeats of the last one.
struct Distinct {
    std::set<std::int32_t> set;
    bool any = false;
    std::int32_t last = 0;
    void Add(std::int32_t v)
    {
        if (any && v == last)
            return;
        set.insert(v);
        any = true;
        last = v;
    }
};

// CDP coordinates along one line direction: the value at each line index,
// checked to depend on that index alone and to step evenly upwards.
struct AxisCoords {
    std::vector<double> at;
    // Null while the coordinates are usable. The first reason found is kept, and later checks do
    // not replace it.
    const char* why = nullptr;
    // NaN marks an index for which no trace has been seen yet.
    void Init(std::size_t n) { at.assign(n, std::numeric_limits<double>::quiet_NaN()); }
    // The first trace at an index sets the value and later ones must agree with it. The tolerance
    // is relative, and absolute below 1: around 500000 a difference of up to 0.5 passes.
    void See(int index, double v, const char* notAligned)
    {
        double& a = at[std::size_t(index)];
        if (std::isnan(a))
            a = v;
        else if (!why && std::fabs(a - v) > 1e-6 * std::max(1.0, std::fabs(v)))
            why = notAligned;
    }
    // Checks the coordinates step evenly and increase; sets `why` otherwise.
    void Check(const char* decreasing, const char* uneven)
    {
        if (why)
            return;
        const std::size_t n = at.size();
        const double step = (at[n - 1] - at[0]) / double(n - 1);
        // Written as a negation so that a NaN step is refused too.
        if (!(step > 0)) {
            why = decreasing;
            return;
        }
        for (std::size_t i = 0; i < n; ++i)
            if (std::fabs(at[i] - (at[0] + double(i) * step)) > 0.01 * step) {
                why = uneven;
                return;
            }
    }
};

// Counts traces and reports one step per 1024 of them. Without a reporter the scope stays empty
// and every call returns true. The options are held by reference and must outlive the object.
class Progress {
public:
    Progress(const OpenOptions& o, long long total) : o_(o)
    {
        if (o_.progress) {
            scope_.emplace(*o_.progress, "读入数据...", 0, int(std::min<long long>(total, INT_MAX / 2)), 1024);
            if (o_.cancellable)
                scope_->AllowCancel();
        }
    }
    // Counts one trace; false when the user asked to stop.
    bool Trace() { return Advance(count_ + 1); }
    // Counts up to `done` traces (from the calling thread); false when the user asked to stop.
    bool Advance(long long done)
    {
        if (!scope_)
            return true;
        bool stepped = false;
        while ((count_ >> 10) < (done >> 10)) {
            count_ += 1024 - (count_ & 1023);
            scope_->Step();
            stepped = true;
        }
        count_ = std::max(count_, done);
        // The stop request is looked at only when a step was made, so it takes effect at the next
        // multiple of 1024.
        return !(stepped && o_.cancellable && scope_->Cancelled());
    }

private:
    const OpenOptions& o_;
    std::optional<ProgressScope> scope_;
    long long count_ = 0;
};

} // namespace

// Returns a confidence score, 0 for not SEG-Y. `n` is how much of the file is in `head`, `size`
// the length of the whole file. With the full headers the score is 85 or 50, with or without the
// leading "C", plus 5 when there are samples and room for a trace.
int IdentifySegy(const unsigned char* head, std::size_t n, std::size_t size)
{
    // A textual header starting with "C" (EBCDIC 0xC3 or ASCII) and a known
    // sample format code in either byte order.
    const bool card = n >= 1 && (head[0] == 0xC3 || head[0] == 'C');
    // A file cut inside its headers is still told by an EBCDIC "C " or "C1"
    // (a short text file starting with "C" in ASCII is not taken for one).
    if (n < std::size_t(kHeadSize))
        return n >= 2 && head[0] == 0xC3 && (head[1] == 0x40 || head[1] == 0xF1) ? 55 : 0;
    bool lsb = false;
    if (!DetectOrder(head, lsb))
        return 0;
    int score = card ? 85 : 50;
    const Fields f{head, lsb};
    if (f.U16(3221) > 0 && size >= std::size_t(kHeadSize) + 240)
        score += 5;
    return score;
}

// Asks the library itself by reading from a blank header: it reports an error for a byte where no
// field begins. The range test comes first, so that only positions within the 240 bytes are passed
// on.
bool SegyTraceField(int byte)
{
    char probe[kTraceHeader] = {};
    std::int32_t v;
    return byte >= 1 && byte <= kTraceHeader && segy_get_field(probe, byte, &v) == SEGY_OK;
}

Result ReadSegyTextHeader(const std::string& path, std::string& text)
{
    InputFile file(path);
    if (!file.ok())
        return Result::Fail(SegyOpenError, "打开文件出错！");
    unsigned char head[kTextSize];
    if (file.ReadAt(0, head, sizeof head) != sizeof head)
        return Bad("文件不足3200字节，没有SEG-Y文字头。");
    // Going through the descriptor reaches the file already open, even if the path has meanwhile
    // been given to another one. `file` must therefore stay open until segy_open has returned.
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd());
    SegyPtr fp(segy_open(self.c_str(), "rb"));
    if (!fp)
        return Result::Fail(SegyOpenError, "打开文件出错！");
    text = DecodeText(head, fp.get());
    return Result::Ok();
}

// Fills `out` only at the very end, so a failed or cancelled read leaves it as it was.
Result ReadSegyFile(const std::string& path, const OpenOptions& options, VolumeData& out)
{
    InputFile file(path);
    if (!file.ok())
        return Result::Fail(SegyOpenError, "打开文件出错！");
    unsigned char head[kHeadSize];
    const std::size_t got = file.ReadAt(0, head, sizeof head);
    Layout L;
    if (Result r = CheckLayout(head, got, file.size(), file.fd(), L); !r)
        return r;

    // The options, checked against the library's table of trace header fields.
    {
        for (int byte : {options.ilineByte, options.xlineByte})
            if (!SegyTraceField(byte))
                return Result::Fail(SegyBadOption, "道头字节位置" + std::to_string(byte) + "不是道头字段的起始字节。");
        // With one field for both directions every trace would lie on the diagonal, and the
        // message would wrongly speak of missing traces.
        if (options.ilineByte == options.xlineByte)
            return Result::Fail(SegyBadOption, "主测线号和联络测线号的道头字节位置相同。");
    }

    // The library reads the very file checked above.
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd());
    SegyPtr fp(segy_open(self.c_str(), "rb"));
    if (!fp)
        return Result::Fail(SegyOpenError, "打开文件出错！");
    // The byte order goes in along with the format, so the library's header and sample calls below
    // need no swapping here. Every further handle must be set up the same way.
    if (segy_set_format(fp.get(), L.format | (L.lsb ? SEGY_LSB : SEGY_MSB)) != SEGY_OK)
        return Result::Fail(SegyBadFormat, "不支持的SEG-Y采样格式" + std::to_string(L.format) + "。");
    // With additional trace headers (revision 2), the library steps over
    // them as part of the trace body; the samples follow the last of them.
    const int bodyBytes = int(L.traceBytes - kTraceHeader);
    // The library skips 240 bytes from the start it is given to find samples. With one additional
    // header and traces at 3600 this is 3840, so samples are read from 4080, right after both
    // headers.
    const long dataTrace0 = L.trace0 + long(kTraceHeader) * L.extraHeaders;
    const int traces = int(L.traces);
    const int ns = L.samples;

    // Both passes go over all traces, hence twice the count.
    Progress progress(options, 2LL * traces);
    char th[kTraceHeader];
    // Loads a trace header into the shared `th`, and `field` reads from whatever was loaded last.
    // Call this first and check it; neither may be used from the worker threads.
    auto header = [&](int t) { return segy_traceheader(fp.get(), t, th, L.trace0, bodyBytes) == SEGY_OK; };
    auto field = [&](int byte) {
        std::int32_t v = 0;
        segy_get_field(th, byte, &v);
        return v;
    };

    // First pass, trace headers only: the distinct line numbers and offsets.
    Distinct inl, xl;
    // Start crossed over, so the first trace sets both.
    std::int32_t offMin = INT32_MAX, offMax = INT32_MIN;
    double delayMs = 0, traceInterval = 0;
    for (int t = 0; t < traces; ++t) {
        if (!header(t))
            return Result::Fail(SegyReadError, "读取文件出错！");
        // Delay and interval come from the first trace alone and are taken to hold for the whole
        // file.
        if (t == 0) {
            delayMs = field(SEGY_TR_DELAY_REC_TIME);
            traceInterval = field(SEGY_TR_SAMPLE_INTER);
        }
        inl.Add(field(options.ilineByte));
        xl.Add(field(options.xlineByte));
        const std::int32_t off = field(SEGY_TR_OFFSET);
        offMin = std::min(offMin, off);
        offMax = std::max(offMax, off);
        if (!progress.Trace())
            return Result::Cancelled();
    }
    // 64-bit, because the product of the two counts can exceed an int.
    const long long nil = (long long)inl.set.size(), nxl = (long long)xl.set.size();
    const std::string where = "（道头第" + std::to_string(options.ilineByte) + "/" + std::to_string(options.xlineByte) + "字节）";
    if (traces == 1)
        return Result::Fail(SegyNotAGrid, "文件只有一道：三维数据体每个方向至少需要2个节点。");
    // Tested before the general case of repeated traces, so that varying offsets are reported as
    // the cause.
    if (offMin != offMax && nil * nxl < traces)
        return Result::Fail(SegyNotAGrid, "这是叠前道集（同一测线位置有多个偏移距的道），不是叠后三维数据体。");
    if (nil == 1 && nxl == 1)
        return Result::Fail(SegyNotAGrid, "所有道的主测线号和联络测线号都相同" + where +
                                              "：这是二维测线，或测线号不在这两个字节位置。");
    if (nil == 1 || nxl == 1)
        return Result::Fail(SegyNotAGrid, std::string("只有一条") + (nil == 1 ? "主测线" : "联络测线") + where +
                                              "：这是二维测线，不是三维数据体（每个方向至少需要2个节点）。");
    if (nil * nxl < traces)
        return Result::Fail(SegyNotAGrid, "有重复的道：" + std::to_string(nil) + "条主测线×" + std::to_string(nxl) +
                                              "条联络测线只有" + std::to_string(nil * nxl) + "个位置，文件却有" +
                                              std::to_string(traces) + "道。");
    // Past this point the traces are exactly as many as the grid positions. A repeat could still
    // be balanced by a gap; the second pass finds that.
    if (nil * nxl > traces)
        return Result::Fail(SegyNotAGrid, "缺道：" + std::to_string(nil) + "条主测线×" + std::to_string(nxl) +
                                              "条联络测线应有" + std::to_string(nil * nxl) + "道，文件只有" +
                                              std::to_string(traces) + "道。");

    // The sets iterate in ascending order, so a position in these lists is the node index and
    // IndexOf can search them by halves.
    const std::vector<std::int32_t> ils(inl.set.begin(), inl.set.end()), xls(xl.set.begin(), xl.set.end());
    GridHeader h;
    h.nx = std::int32_t(nil);
    h.ny = ns;
    h.nz = std::int32_t(nxl);
    if (!GridCountsUsable(h.nx, h.ny, h.nz))
        return Bad("数据体太大（" + std::to_string(nil) + "×" + std::to_string(ns) + "×" + std::to_string(nxl) + "个节点）。");
    // In order of preference: the binary header, the first trace header, then 4000 microseconds.
    // The file's values are in microseconds, and the division below makes them milliseconds.
    double dt = L.intervalMicro > 0 ? L.intervalMicro : traceInterval > 0 ? traceInterval : 4000.0;
    if (traceInterval < 0 && L.intervalMicro <= 0)
        return Bad("采样间隔为负（" + std::to_string(int(traceInterval)) + "）。");
    dt /= 1000.0;
    // Time runs downwards: a delay of 100 ms and 251 samples at 4 ms give yMax = -100 and yMin =
    // -1100.
    h.yMax = 0.0 - delayMs; // +0, not -0, for a delay of 0
    h.yMin = 0.0 - (delayMs + dt * (ns - 1));
    // Line numbers serve as coordinates until world coordinates replace them at the end.
    h.xMin = ils.front();
    h.xMax = ils.back();
    h.zMin = xls.front();
    h.zMax = xls.back();

    std::vector<float> values;
    // One bit per grid position, set when its trace arrives; make_unique starts them all at zero.
    // The word count is rounded up, so 65 positions take two words.
    std::unique_ptr<std::atomic<std::uint64_t>[]> filled;
    const std::size_t cells = std::size_t(nil) * std::size_t(nxl);
    try {
        values.resize(h.NodeCount());
        filled = std::make_unique<std::atomic<std::uint64_t>[]>((cells + 63) / 64);
    } catch (const std::bad_alloc&) {
        return Result::Fail(SegyNoMemory, "分配内存失败！");
    }
    AxisCoords worldX, worldZ;
    if (options.worldCoordinates) {
        worldX.Init(std::size_t(nil));
        worldZ.Init(std::size_t(nxl));
    }

    // Second pass: every trace into its column, sample ns-1-j at node j.
    // Blocks of traces on every core, each worker with a handle of its own on
    // the same file; a trace writes only its own column, so the values are
    // those of one thread. World coordinates are gathered on one thread.
    constexpr int kBlock = 256;
    const std::size_t blocks = (std::size_t(traces) + kBlock - 1) / kBlock;
    // AxisCoords and anyCdp are changed without any locking, which is why world coordinates allow
    // one worker only.
    const std::size_t workers = options.worldCoordinates ? 1 : ParallelWorkers(blocks);
    struct Worker {
        segy_file* fp = nullptr;
        std::vector<unsigned char> trace;
        char th[kTraceHeader];
        // Crossed over, so a worker that met no values does not affect the merged range.
        double lo = INFINITY, hi = -INFINITY;
        int failed = 0; // 1 read error, 2 the file changed, 3 a duplicate trace
    };
    std::vector<Worker> ws(workers);
    std::vector<SegyPtr> handles;
    try {
        for (std::size_t w = 0; w < workers; ++w) {
            // No supported format needs more than 4 bytes per sample, so this fits them all.
            ws[w].trace.resize(std::size_t(ns) * 4);
            // The first worker borrows the handle already open; the others get their own, closed
            // by `handles`.
            if (w == 0) {
                ws[w].fp = fp.get();
                continue;
            }
            handles.emplace_back(segy_open(self.c_str(), "rb"));
            if (!handles.back() || segy_set_format(handles.back().get(), L.format | (L.lsb ? SEGY_LSB : SEGY_MSB)) != SEGY_OK)
                return Result::Fail(SegyOpenError, "打开文件出错！");
            ws[w].fp = handles.back().get();
        }
    } catch (const std::bad_alloc&) {
        return Result::Fail(SegyNoMemory, "分配内存失败！");
    }
    // Node (i, j, k) lies at i + nx * j + plane * k, so neighbouring samples of one trace are nx
    // apart.
    const std::size_t nx = std::size_t(nil), plane = std::size_t(nil) * std::size_t(ns);
    bool anyCdp = false;
    // Unlike `field`, takes the header as an argument, so each worker can read its own.
    auto fieldOf = [](const char* hdr, int byte) {
        std::int32_t v = 0;
        segy_get_field(hdr, byte, &v);
        return v;
    };
    // Errors are noted in the worker's own record instead of being returned. The loop condition
    // makes that worker skip its remaining blocks, while the others carry on; the records are
    // merged after the loop.
    auto body = [&](std::size_t block, std::size_t worker) {
        Worker& w = ws[worker];
        const int last = int(std::min<std::size_t>(std::size_t(traces), (block + 1) * kBlock));
        for (int t = int(block * kBlock); t < last && !w.failed; ++t) {
            if (segy_traceheader(w.fp, t, w.th, L.trace0, bodyBytes) != SEGY_OK) {
                w.failed = 1;
                return;
            }
            const int i = IndexOf(ils, fieldOf(w.th, options.ilineByte));
            const int k = IndexOf(xls, fieldOf(w.th, options.xlineByte));
            // The first pass saw every line number, so an unknown one means that the file has
            // changed since.
            if (i < 0 || k < 0) {
                w.failed = 2;
                return;
            }
            const std::size_t cell = std::size_t(k) * nx + std::size_t(i);
            const std::uint64_t bit = 1ull << (cell % 64);
            // fetch_or returns the previous word, so exactly one of two traces for the same
            // position finds the bit clear and the other stops before touching the column. Relaxed
            // order is enough, since the bit passes no other data between threads. With as many
            // traces as positions, no repeat also means no gap.
            if (filled[cell / 64].fetch_or(bit, std::memory_order_relaxed) & bit) {
                w.failed = 3;
                return;
            }
            if (options.worldCoordinates) {
                const std::int32_t scalar = fieldOf(w.th, SEGY_TR_SOURCE_GROUP_SCALAR);
                const std::int32_t cx = fieldOf(w.th, SEGY_TR_CDP_X), cy = fieldOf(w.th, SEGY_TR_CDP_Y);
                // Tells a file without CDP coordinates, all zeros, from one whose coordinates do
                // not fit the axes.
                anyCdp = anyCdp || cx != 0 || cy != 0;
                worldX.See(i, Scaled(cx, scalar), "CDP X不只随主测线变化（测网旋转，或与坐标轴不平行）");
                worldZ.See(k, Scaled(cy, scalar), "CDP Y不只随联络测线变化（测网旋转，或与坐标轴不平行）");
            }
            // segy_readtrace reads the whole body. With additional headers that length covers more
            // than the samples and would overrun the buffer, so exactly `ns` samples are asked for
            // instead.
            const int r = L.extraHeaders == 0
                              ? segy_readtrace(w.fp, t, w.trace.data(), dataTrace0, bodyBytes)
                              : segy_readsubtr(w.fp, t, 0, ns, 1, w.trace.data(), nullptr, dataTrace0, bodyBytes);
            // Turns the samples into host numbers in place, IBM floats included, so format 1 can
            // be read as float below.
            if (r != SEGY_OK || segy_to_native(L.format, ns, w.trace.data()) != SEGY_OK) {
                w.failed = 1;
                return;
            }
            // Starts at the top node, j = ns - 1, for sample 0 and moves down one node per sample.
            float* column = values.data() + std::size_t(i) + plane * std::size_t(k) + nx * std::size_t(ns - 1);
            auto put = [&](const auto* s) {
                for (int n = 0; n < ns; ++n, column -= nx) {
                    float v = float(s[n]);
                    // The negated comparison is also true for NaN. Minus infinity passes it, hence
                    // the separate test. Blanks stay out of the value range.
                    if (!(v < float(kNoValue)) || std::isinf(v))
                        v = kBlankValue;
                    else if (v != kBlankValue) {
                        w.lo = std::min(w.lo, double(v));
                        w.hi = std::max(w.hi, double(v));
                    }
                    *column = v;
                }
            };
            // The default covers formats 1 and 5; CheckLayout has let no others through.
            switch (L.format) {
            case 2: put(reinterpret_cast<const std::int32_t*>(w.trace.data())); break;
            case 3: put(reinterpret_cast<const std::int16_t*>(w.trace.data())); break;
            case 8: put(reinterpret_cast<const std::int8_t*>(w.trace.data())); break;
            default: put(reinterpret_cast<const float*>(w.trace.data())); break;
            }
        }
    };
    try {
        // Counting goes on from the first pass. The last block may be short, so the product is
        // capped at the trace count: 600 traces make 3 blocks, or 768 without the cap. Throwing is
        // how the callback ends the loop when the user stops it.
        ParallelFor(blocks, body, [&](std::size_t done) {
            if (!progress.Advance(traces + std::min<long long>(traces, (long long)done * kBlock))) // after the first pass
                throw WorkCancelled{};
        }, workers);
    } catch (const WorkCancelled&) {
        return Result::Cancelled();
    }
    int failed = 0;
    double lo = INFINITY, hi = -INFINITY;
    for (const Worker& w : ws) {
        // When workers failed in different ways, the highest code is the one reported.
        failed = std::max(failed, w.failed);
        lo = std::min(lo, w.lo);
        hi = std::max(hi, w.hi);
    }
    if (failed == 1)
        return Result::Fail(SegyReadError, "读取文件出错！");
    if (failed == 2)
        return Result::Fail(SegyReadError, "读取文件出错！文件在读入时被改动。");
    // Which worker meets a repeat first depends on timing, so the one it stopped at cannot be
    // named. The scan runs on this thread with the shared header buffer.
    if (failed == 3) {
        // Which position comes twice, found again in file order so that the message is always the same.
        std::vector<std::uint64_t> seen((cells + 63) / 64, 0);
        for (int t = 0; t < traces; ++t) {
            if (!header(t))
                return Result::Fail(SegyReadError, "读取文件出错！");
            const int i = IndexOf(ils, field(options.ilineByte)), k = IndexOf(xls, field(options.xlineByte));
            if (i < 0 || k < 0)
                return Result::Fail(SegyReadError, "读取文件出错！文件在读入时被改动。");
            const std::size_t cell = std::size_t(k) * nx + std::size_t(i);
            if (seen[cell / 64] & (1ull << (cell % 64)))
                return Result::Fail(SegyNotAGrid, "有重复的道：主测线" + std::to_string(ils[std::size_t(i)]) + "、联络测线" +
                                                      std::to_string(xls[std::size_t(k)]) + "出现不止一次（因而缺少别的道）。");
            seen[cell / 64] |= 1ull << (cell % 64);
        }
        // Reached only if the second look finds no repeat after all.
        return Result::Fail(SegyNotAGrid, "有重复的道（因而缺少别的道）。");
    }

    // Unusable world coordinates are no error: the volume still opens with line numbers as X and
    // Z, and the notice gives the reason.
    std::string notice;
    if (options.worldCoordinates) {
        // Set before Check, which returns at once when there already is a reason.
        if (!anyCdp)
            worldX.why = "道头中没有CDP坐标（第181/185字节都为0）";
        worldX.Check("CDP X随主测线号减小", "CDP X随主测线不是等间距");
        if (!worldX.why)
            worldZ.Check("CDP Y随联络测线号减小", "CDP Y随联络测线不是等间距");
        // A reason on X takes precedence. Both axes must pass, since world values on one and line
        // numbers on the other would not belong together.
        if (const char* why = worldX.why ? worldX.why : worldZ.why) {
            notice = std::string("未使用CDP坐标：") + why + "；X、Z仍为测线号。";
        } else {
            h.xMin = worldX.at.front();
            h.xMax = worldX.at.back();
            h.zMin = worldZ.at.front();
            h.zMax = worldZ.at.back();
        }
    }
    // Not so when every node is blank; the header then keeps its initial value range.
    if (lo <= hi) {
        h.valueMin = lo;
        h.valueMax = hi;
    }
    out.header = h;
    out.values = std::move(values);
    out.description = DecodeText(head, fp.get());
    out.notice = std::move(notice);
    return Result::Ok();
}

namespace {

// ASCII to EBCDIC (code page 037) for the printable characters of a card.
unsigned char ToEbcdic(char c)
{
    static const char* ascii = " .<(+|&!$*);-/,%_>?`:#@'=\"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static const unsigned char code[] = {
        0x40, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x60, 0x61, 0x6B, 0x6C, 0x6D,
        0x6E, 0x6F, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
        0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
        0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9,
        0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9,
        0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9,
        0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9};
    // strchr also finds the terminating zero, hence the test of c below, which keeps the index
    // within the table.
    const char* at = std::strchr(ascii, c);
    return c && at ? code[at - ascii] : 0x40;
}

// Whole line numbers first + n*step for an extent, when both ends are whole
// numbers at a whole step; else 1..n.
void LineNumbers(double lo, double hi, int n, std::int32_t& first, std::int32_t& step)
{
    const double s = (hi - lo) / double(n - 1);
    const bool whole = std::fabs(lo) < 1e9 && std::fabs(hi) < 1e9 && lo == std::floor(lo) && hi == std::floor(hi) &&
                       s == std::floor(s) && s >= 1;
    first = whole ? std::int32_t(lo) : 1;
    step = whole ? std::int32_t(s) : 1;
}

} // namespace

Result WriteSegyFile(const std::string& path, const GridHeader& h, const float* values, ProgressReporter* progress)
{
    if (!values)
        return Result::Fail(SegyWriteError, "写入SEG-Y文件出错！");
    // The temporary store lives until the call returns, so it covers the whole write.
    return WriteSegyStore(path, MemoryStore(h, values), progress);
}

// Checks everything the headers must hold before the file is opened. The commit comes last, after
// all slabs are written and the store reports no error.
Result WriteSegyStore(const std::string& path, const VolumeStore& store, ProgressReporter* progress)
{
    const GridHeader& h = store.header();
    // Two nodes per direction are needed because the spacings are divided by n - 1.
    if (h.nx < 2 || h.ny < 2 || h.nz < 2)
        return Result::Fail(SegyWriteError, "写入SEG-Y文件出错！");
    if (h.ny > 32767)
        return Result::Fail(SegyWriteError, "写入SEG-Y文件出错！每道最多32767个采样点，数据体有" + std::to_string(h.ny) + "个。");
    const double dtMs = (h.yMax - h.yMin) / double(h.ny - 1);
    // The header holds whole microseconds, so a spacing of 2.5 is stored as 2500 and finer parts
    // are rounded away.
    const double dtMicro = std::round(dtMs * 1000.0);
    // The negated form refuses NaN along with values out of range.
    if (!(dtMicro >= 1 && dtMicro <= 32767))
        return Result::Fail(SegyWriteError, "写入SEG-Y文件出错！采样间隔（Y方向节点间距" + std::to_string(dtMs) +
                                                "）超出SEG-Y的范围（0.001到32.767）。");
    // The reverse of the reader's yMax = -delay, rounded to whole milliseconds.
    const double delay = std::round(-h.yMax);
    if (!(std::fabs(delay) <= 32767))
        return Result::Fail(SegyWriteError, "写入SEG-Y文件出错！第一个采样点的位置（" + std::to_string(-h.yMax) +
                                                "）超出SEG-Y延迟时间的范围。");

    std::int32_t il0, ilStep, xl0, xlStep;
    LineNumbers(h.xMin, h.xMax, h.nx, il0, ilStep);
    LineNumbers(h.zMin, h.zMax, h.nz, xl0, xlStep);
    // CDP coordinates in hundredths where they fit, else whole units.
    const double reach = std::max({std::fabs(h.xMin), std::fabs(h.xMax), std::fabs(h.zMin), std::fabs(h.zMax)});
    // A reach of 50000 becomes 5 million and takes the scalar -100, which readers divide by; 30
    // million would become 3e9, too much for 32 bits, so whole units are used.
    const std::int32_t scalar = reach * 100 < 2e9 ? -100 : 1;
    const double mult = scalar == -100 ? 100.0 : 1.0;
    // If not even whole units fit, the CDP fields stay zero, which ReadSegyFile takes as no
    // coordinates.
    const bool cdpFits = reach * mult < 2e9;

    AtomicFile file(path);
    std::vector<unsigned char> text(kTextSize);
    {
        std::string cards[40];
        cards[0] = "C 1 3D VOLUME: " + std::to_string(h.nx) + " INLINES X " + std::to_string(h.nz) + " CROSSLINES X " +
                   std::to_string(h.ny) + " SAMPLES";
        cards[1] = "C 2 INLINE " + std::to_string(il0) + " STEP " + std::to_string(ilStep) + "  CROSSLINE " +
                   std::to_string(xl0) + " STEP " + std::to_string(xlStep);
        cards[2] = "C 3 SAMPLE INTERVAL " + std::to_string(int(dtMicro)) + " US  DELAY " + std::to_string(int(delay)) + " MS";
        cards[3] = "C 4 INLINE BYTE 189  CROSSLINE BYTE 193  CDP X/Y BYTES 181/185 SCALAR BYTE 71";
        cards[4] = "C 5 IEEE FLOAT SAMPLES, FORMAT 5";
        for (int c = 5; c < 40; ++c) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "C%2d", c + 1);
            cards[c] = buf;
        }
        cards[38] = "C39 SEG Y REV1";
        cards[39] = "C40 END TEXTUAL HEADER";
        for (int c = 0; c < 40; ++c) {
            // Pads short cards and cuts long ones, so every card fills its 80 bytes.
            cards[c].resize(80, ' ');
            for (int b = 0; b < 80; ++b)
                text[std::size_t(c) * 80 + std::size_t(b)] = ToEbcdic(cards[c][std::size_t(b)]);
        }
    }
    char bin[SEGY_BINARY_HEADER_SIZE] = {};
    // Traces of one inline follow each other, so there are nz to a line.
    segy_set_bfield(bin, SEGY_BIN_TRACES, h.nz);
    segy_set_bfield(bin, SEGY_BIN_INTERVAL, std::int32_t(dtMicro));
    segy_set_bfield(bin, SEGY_BIN_INTERVAL_ORIG, std::int32_t(dtMicro));
    segy_set_bfield(bin, SEGY_BIN_SAMPLES, h.ny);
    segy_set_bfield(bin, SEGY_BIN_SAMPLES_ORIG, h.ny);
    segy_set_bfield(bin, SEGY_BIN_FORMAT, SEGY_IEEE_FLOAT_4_BYTE);
    segy_set_bfield(bin, SEGY_BIN_ENSEMBLE_FOLD, 1);
    segy_set_bfield(bin, SEGY_BIN_SORTING_CODE, 4);
    segy_set_bfield(bin, SEGY_BIN_MEASUREMENT_SYSTEM, 1);
    // Stored as bytes 01 00, which CheckLayout reads as revision 1.
    segy_set_bfield(bin, SEGY_BIN_SEGY_REVISION, 0x0100);
    segy_set_bfield(bin, SEGY_BIN_TRACE_FLAG, 1);
    segy_set_bfield(bin, SEGY_BIN_EXT_HEADERS, 0);
    file.write(text.data(), text.size());
    file.write(bin, sizeof bin);

    // Trace (i, k) is number i * nz + k of the file: a slab's traces of one
    // inline lie side by side, written in one piece at their place.
    const std::int32_t layers = WriterSlabLayers(store, 2);
    const std::int32_t slabs = SlabCount(h.nz, layers);
    std::optional<ProgressScope> scope;
    // One step per run written, that is, per inline and slab.
    if (progress)
        scope.emplace(*progress, "写入数据...", 0, int(std::min<long long>(INT_MAX, (long long)h.nx * slabs)), 1);
    const std::size_t nx = std::size_t(h.nx), ny = std::size_t(h.ny), plane = nx * ny;
    const std::size_t traceBytes = kTraceHeader + ny * 4;
    const std::uint64_t dataStart = std::uint64_t(kTextSize) + SEGY_BINARY_HEADER_SIZE;
    std::vector<char> run;
    std::vector<float> trace(ny);
    char th[kTraceHeader];
    const double dx = (h.xMax - h.xMin) / (h.nx - 1), dz = (h.zMax - h.zMin) / (h.nz - 1);
    bool written = file.ok();
    for (std::int32_t z = 0; z < h.nz && written; z += layers) {
        ZSlab slab;
        if (Result r = store.ReadSlab(z, std::min(h.nz, z + layers), 0, slab); !r)
            return r;
        const std::int32_t count = slab.zEnd - slab.zBegin;
        try {
            run.resize(traceBytes * std::size_t(count));
        } catch (const std::bad_alloc&) {
            return Result::Fail(SegyNoMemory, "分配内存失败！");
        }
        for (std::int32_t i = 0; i < h.nx && written; ++i) {
            for (std::int32_t k = z; k < slab.zEnd; ++k) {
                // Counts from 1 in file order: with nz = 4, trace i = 2, k = 1 has number 10.
                const std::int32_t seq = i * h.nz + k + 1;
                std::memset(th, 0, sizeof th);
                segy_set_field(th, SEGY_TR_SEQ_LINE, seq);
                segy_set_field(th, SEGY_TR_SEQ_FILE, seq);
                segy_set_field(th, SEGY_TR_ENSEMBLE, seq);
                segy_set_field(th, SEGY_TR_NUM_IN_ENSEMBLE, 1);
                segy_set_field(th, SEGY_TR_TRACE_ID, 1);
                segy_set_field(th, SEGY_TR_DATA_USE, 1);
                segy_set_field(th, SEGY_TR_SOURCE_GROUP_SCALAR, scalar);
                segy_set_field(th, SEGY_TR_DELAY_REC_TIME, std::int32_t(delay));
                segy_set_field(th, SEGY_TR_SAMPLE_COUNT, h.ny);
                segy_set_field(th, SEGY_TR_SAMPLE_INTER, std::int32_t(dtMicro));
                if (cdpFits) {
                    // Multiplied here to match the scalar, which makes a reader divide by the same
                    // 100.
                    segy_set_field(th, SEGY_TR_CDP_X, std::int32_t(std::llround((h.xMin + i * dx) * mult)));
                    segy_set_field(th, SEGY_TR_CDP_Y, std::int32_t(std::llround((h.zMin + k * dz) * mult)));
                }
                segy_set_field(th, SEGY_TR_INLINE, il0 + i * ilStep);
                segy_set_field(th, SEGY_TR_CROSSLINE, xl0 + k * xlStep);
                // The slab's data starts at layer `slab.first`, so k has to be taken relative to
                // that.
                const float* column = slab.data + std::size_t(i) + plane * std::size_t(k - slab.first);
                for (std::size_t s = 0; s < ny; ++s) {
                    // Top node first, the reverse of how ReadSegyFile fills a column.
                    const float v = column[nx * (ny - 1 - s)];
                    trace[s] = IsBlank(v) ? kBlankValue : v;
                }
                // Converts to the file's byte order in place. `trace` is filled anew for each
                // trace, so nothing of this carries over.
                segy_from_native(SEGY_IEEE_FLOAT_4_BYTE, (long long)ny, trace.data());
                char* to = run.data() + traceBytes * std::size_t(k - z);
                std::memcpy(to, th, sizeof th);
                std::memcpy(to + sizeof th, trace.data(), ny * 4);
            }
            // The inline's traces start at i * nz, and this slab's part of them z traces further
            // on. With nz = 100, i = 2 and z = 16 the run begins at trace 216, counted from 0.
            const std::uint64_t at = dataStart + traceBytes * (std::uint64_t(i) * std::uint64_t(h.nz) + std::uint64_t(z));
            written = WriteAt(file, run.data(), run.size(), at);
            if (scope)
                scope->Step();
        }
    }
    if (!written)
        return Result::Fail(SegyWriteError, "写入SEG-Y文件出错！");
    // Checked before the commit, so that a volume read from a failing source does not become the
    // finished file.
    if (Result r = store.Status(); !r) // a file read in place that shrank meanwhile
        return r;
    if (!file.commit())
        return Result::Fail(SegyWriteError, "写入SEG-Y文件出错！");
    return Result::Ok();
}

} // namespace vox

/*
 * Keeps the process's memory budget and the bytes a command needs per node in two atomics, and
 * turns down a volume whose need is above the budget. CheckWholeVolume multiplies the node count
 * by the need and compares it with MemoryBudget, which falls back on half of what the system
 * reports as available. Both values must be set before the check to have an effect on it.
 */
#include "core/store/budget.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "core/base/numbers.h"

namespace vox {

namespace {
// 0 means not set: MemoryBudget then works the default out anew at each call, so it follows the
// memory available at that moment.
std::atomic<std::uint64_t> gBudget{0};
std::atomic<double> gWholeNeed{0};

// A size for a message: KB below 1 MB, MB with one decimal below 100 MB,
// rounded up (a need) or down (a budget), so that the two never read as equal.
std::string SizeText(double bytes, bool up)
{
    const bool kb = bytes < double(1 << 20);
    // 10.01 MB reads as 10.1 MB when it is a need and as 10.0 MB when it is a budget.
    const double units = bytes / double(kb ? 1 << 10 : 1 << 20), scale = !kb && units < 100 ? 10 : 1;
    const double shown = (up ? std::ceil(units * scale) : std::floor(units * scale)) / scale;
    char text[40];
    std::snprintf(text, sizeof text, scale > 1 ? "%.1f %s" : "%.0f %s", shown, kb ? "KB" : "MB");
    return text;
}
} // namespace


bool ParseMemorySize(const std::string& text, std::uint64_t& bytes)
{
    if (text.empty() || text.size() > 32)
        return false;
    std::size_t pos = 0;
    // Only digits and points belong to the number: "-1" leaves it empty, and "1e3" leaves the unit
    // "E3", so both are refused.
    while (pos < text.size() && (std::isdigit(static_cast<unsigned char>(text[pos])) || text[pos] == '.'))
        ++pos;
    const std::string number = text.substr(0, pos);
    if (number.empty() || std::count(number.begin(), number.end(), '.') > 1 || number == ".")
        return false;
    std::string unit = text.substr(pos);
    for (char& c : unit)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    double scale = 1;
    if (unit.empty() || unit == "B")
        scale = 1;
    else {
        const char u = unit[0];
        // After upper-casing, "2g", "2GB" and "2GiB" all come to the same scale.
        const std::string rest = unit.substr(1);
        if (!(rest.empty() || rest == "B" || rest == "IB"))
            return false;
        if (u == 'K')
            scale = 1024.0;
        else if (u == 'M')
            scale = 1024.0 * 1024;
        else if (u == 'G')
            scale = 1024.0 * 1024 * 1024;
        else if (u == 'T')
            scale = 1024.0 * 1024 * 1024 * 1024;
        else
            return false;
    }
    double v = 0;
    if (!ReadFiniteNumber(number, v) || !(v > 0))
        return false;
    // "1.5K" gives 1536, while "0.5" without a unit floors to 0 and is refused. The upper bound
    // keeps the cast below within 64 bits.
    const double b = std::floor(v * scale);
    if (b < 1 || b > 9.0e18)
        return false;
    bytes = std::uint64_t(b);
    return true;
}

std::uint64_t DefaultMemoryBudget()
{
    std::uint64_t avail = 0;
    if (std::ifstream in("/proc/meminfo"); in) {
        std::string key;
        std::uint64_t kb = 0;
        std::string unit;
        while (in >> key >> kb >> unit)
            if (key == "MemAvailable:") {
                avail = kb * 1024;
                break;
            }
    }
    // A control-group limit lower than the machine's memory.
    if (std::ifstream cg("/sys/fs/cgroup/memory.max"); cg) {
        std::string limit;
        cg >> limit;
        std::uint64_t l = 0;
        // "max" means no limit. A limit counts only when it is the lower one, or when nothing was
        // read from meminfo.
        if (limit != "max" && ParseMemorySize(limit, l) && (avail == 0 || l < avail))
            avail = l;
    }
    // Neither source gave a figure: 2 GiB is assumed, which makes a budget of 1 GiB.
    if (avail == 0)
        avail = 2ull << 30;
    // With 100 MiB available the half would be 50 MiB; the floor makes it 64 MiB.
    return std::max<std::uint64_t>(avail / 2, 64ull << 20);
}

std::uint64_t MemoryBudget()
{
    const std::uint64_t b = gBudget.load();
    return b ? b : DefaultMemoryBudget();
}

void SetMemoryBudget(std::uint64_t bytes) { gBudget.store(bytes); }

void SetWholeVolumeNeed(double bytesPerNode) { gWholeNeed.store(std::max(bytesPerNode, 0.0)); }
double WholeVolumeNeed() { return gWholeNeed.load(); }

Result CheckWholeVolume(std::uint64_t nodes, bool estimated, bool read)
{
    // Worked out in double, so a huge node count cannot wrap round to a small need. With no need
    // set the product is 0 and passes.
    const double need = double(nodes) * WholeVolumeNeed();
    const std::uint64_t budget = MemoryBudget();
    if (need <= double(budget))
        return Result::Ok();
    return Result::Fail(-4, std::string("数据体太大：整体放入内存需要") + (estimated ? "至少约" : "约") + SizeText(need, true) +
                                "，超过内存预算（" + SizeText(double(budget), false) +
                                (read ? "）。请用--memory-budget提高预算，或先用convert转换为多尺度数据（.zarr）再处理。"
                                      : "）。请用--memory-budget提高预算，或减少网格线数。"));
}

} // namespace vox

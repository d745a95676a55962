/*
 * Turns the text of list rows and edits into operations on the document's slices and into playback
 * settings. ParseWholeNumber is the common gate: the numbers it yields are range-checked before
 * they become list positions or ints. Row numbers count from 1, while the slice lists count from
 * 0.
 */
#include "core/dialogs/slicer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/base/ui.h"

namespace vox {

// " 12 " gives 12, while "12a" and blank text fail. Callers must not use out after a failure,
// because strtoll may already have written to it.
bool ParseWholeNumber(const std::string& text, long long& out)
{
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    if (b == e)
        return false;
    const std::string t = text.substr(b, e - b);
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // reject a good number.
    errno = 0;
    out = std::strtoll(t.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

int SlicerPageModel::nodeCount() const
{
    const GridHeader& g = doc_.grid;
    return axis_ == 0 ? g.nx : axis_ == 1 ? g.ny : g.nz;
}

std::vector<SliceRow> SlicerPageModel::Rows() const
{
    const GridHeader& g = doc_.grid;
    const double lo = axis_ == 0 ? g.xMin : axis_ == 1 ? g.yMin : g.zMin;
    const double hi = axis_ == 0 ? g.xMax : axis_ == 1 ? g.yMax : g.zMax;
    // n nodes span n - 1 intervals: from 0 to 590 with 60 nodes, index 3 lies at 30. On an axis
    // with one node, index 0 is also the last, which avoids dividing by zero.
    const int n = nodeCount();
    std::vector<SliceRow> rows;
    char buf[64];
    for (int i = 0; i < doc_.slices.count(axis_); ++i) {
        const VolumeSlice& s = doc_.slices.lists[std::size_t(axis_)][std::size_t(i)];
        SliceRow r;
        r.number = std::to_string(i + 1);
        r.index = std::to_string(s.index);
        // The last index gives the axis maximum itself.
        const double at = s.index == n - 1 ? hi : lo + s.index * (hi - lo) / (n - 1);
        std::snprintf(buf, sizeof buf, "%f", at);
        r.position = buf;
        rows.push_back(std::move(r));
    }
    return rows;
}

bool SlicerPageModel::Add(int p)
{
    // The result has three cases: negative is a failure with a message, 0 means nothing was added,
    // and positive is success.
    const int added = doc_.slices.Add(axis_, p, doc_.grid);
    if (added < 0)
        Ui::message("分配内存失败！");
    return added > 0;
}

bool SlicerPageModel::Delete(const std::string& number, const std::string& index)
{
    long long s = 0, p = 0;
    // The bounds are checked before s - 1 is used as an index below.
    if (!ParseWholeNumber(number, s) || !ParseWholeNumber(index, p) || s <= 0 || s > doc_.slices.count(axis_))
        return false;
    if (doc_.slices.lists[std::size_t(axis_)][std::size_t(s - 1)].index != p)
        return false; // the list no longer shows this slice
    return doc_.slices.Remove(axis_, int(s - 1));
}

bool SlicerPageModel::Select(const std::string& number)
{
    long long s = 0;
    if (!ParseWholeNumber(number, s) || s <= 0 || s > doc_.slices.count(axis_))
        return false;
    return doc_.slices.Select(axis_, int(s - 1));
}

bool SlicerPageModel::Tilt(const std::string& text)
{
    // Selected takes no axis, so the tilt goes to the document's selected slice whichever page
    // asks.
    VolumeSlice* s = doc_.slices.Selected();
    if (!s)
        return false;
    long long degrees = 0;
    if (!ParseWholeNumber(text, degrees) || degrees < -2147483647LL || degrees > 2147483647LL) {
        Ui::message("请输入一个整数。");
        return false;
    }
    if (degrees < kTiltMin || degrees > kTiltMax)
        Ui::message("请输入一个介于-90和90之间的整数。");
    s->Rotate(double(degrees) * kSliceDegree);
    doc_.slices.Touch();
    return true;
}

bool SlicePlayModel::Apply(SlicePlayback& p) const
{
    long long delay = 0;
    // A failed parse returns before either setting is stored, so p stays whole; a delay of 0 or -5
    // later becomes 1.
    if (!ParseWholeNumber(delayText, delay) || delay > 2147483647LL || delay < -2147483647LL) {
        Ui::message("请输入一个整数。");
        return false;
    }
    p.descending = descending;
    p.delay = delay < 1 ? 1 : int(delay);
    return true;
}

} // namespace vox

#pragma once
// The logic of the slicer sheet's pages and of the playback settings dialog
// "切片播放参数", without a window.
#include <string>
#include <vector>

#include "core/model/voxdoc.h"

namespace vox {

// One row of a page's list: "序号" (from 1), "切片号" (the node index) and
// "切片位置" (the index's coordinate on the axis, "%f").
struct SliceRow {
    std::string number, index, position;
};

class SlicerPageModel {
public:
    static constexpr int kColumnWidths[3] = {40, 60, 80};
    static constexpr const char* kHeaders[3] = {"序号", "切片号", "切片位置"};
    static constexpr int kTiltMin = -90, kTiltMax = 90;

    // axis: 0, 1, 2 for the pages "X方向切片", "Y方向切片", "Z方向切片".
    SlicerPageModel(CVoxDoc& doc, int axis) : doc_(doc), axis_(axis) {}
    int axis() const { return axis_; }
    // Node count along the page's axis (the scroll bar runs 0 .. n - 1).
    int nodeCount() const;
    std::vector<SliceRow> Rows() const;

    // Adds a slice at position p; false when nothing was added (outside the
    // axis, taken, or memory short: then "分配内存失败！" was shown).
    bool Add(int p);
    // Deletes the slice whose row reads (number, index); false when the row
    // is not a slice of this page.
    bool Delete(const std::string& number, const std::string& index);
    // Selects (and highlights) the slice of the row numbered `number`.
    bool Select(const std::string& number);

    // The tilt edit: whole degrees. Not a whole number: "请输入一个整数。"
    // and the tilt stays. Outside -90 .. 90: the range message, then the
    // value is applied all the same (the slice holds its tilt within ±90°).
    // With no selected slice nothing happens. Returns whether a slice was tilted.
    bool Tilt(const std::string& text);

private:
    CVoxDoc& doc_;
    int axis_;
};

// "切片播放参数": the order (radio 1107 "升序" / 1108 "降序") and the delay in
// milliseconds (edit 1109).
class SlicePlayModel {
public:
    explicit SlicePlayModel(const SlicePlayback& p) : descending(p.descending), delayText(std::to_string(p.delay)) {}
    bool descending = false;
    std::string delayText;
    // "确定": the delay must be a whole number ("请输入一个整数。" otherwise,
    // and false); below 1 ms it is taken as 1 ms. Stores both into p.
    bool Apply(SlicePlayback& p) const;
};

// Parses a whole number as the dialogs take it (spaces around allowed).
bool ParseWholeNumber(const std::string& text, long long& out);

} // namespace vox

#pragma once
// "点位标注": the file step that finds and counts the Post file, and the
// model of the dialog "标注" (132) that chooses its columns, reads the
// points and sets how they are drawn. The dialog works on a copy of the
// document's annotations; "确定" hands the copy back, "关闭" drops it, and
// "删除" clears the document's annotations. Colours chosen in the dialog go
// into the document at once.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dialogs/fieldcheck.h"
#include "core/model/annotations.h"
#include "core/model/gridheader.h"

namespace vox {

inline constexpr const char* kPostMarkCaption = "标注";

// The file step. `set` is the dialog's copy of the document's annotations;
// chooseFile asks the user for a Post file with kPostFileFilter ("" on
// cancel). A stored path whose file exists is counted again (the file may
// have changed since); a stored path whose file is gone asks
// "找不到粘贴文件\n\n%s\n\n是否要继续?" ("查找文件？", Yes/No) before the file
// dialog. Returns true when the dialog is to be shown with the counted file.
bool PostFileStep(AnnotationSet& set, const std::function<std::string()>& chooseFile);

class PostMarkModel {
public:
    // which column a list chooses
    enum Column { X = 0, Y = 1, Z = 2, Text = 3 };

    // working: the copy the file step counted; document: the document's own
    // set, which receives colours at once; box: the extents of what is shown.
    PostMarkModel(AnnotationSet working, AnnotationSet& document, const GridHeader& box);

    AnnotationSet set;        // the dialog's copy
    std::string rangesText;   // control 1017
    std::string caption = kPostMarkCaption;

    // "None" and then one entry per column of the file.
    std::vector<std::string> ColumnEntries() const;
    // The list index each list shows (its column choice).
    int Choice(Column c) const;

    // Opening: the lists show the choices (z "None" when the file has fewer
    // than three columns), the data are read and their ranges shown.
    int Open();
    // A list changed: the choice is taken; x, y and z read the data again.
    void OnColumnChanged(Column c, int index);
    // "正面" / "反面".
    void SetSide(int side) { set.postSide = side; }
    void SetSymbolColor(Rgb c);
    void SetFontColor(Rgb c);

    // The edit fields in the order they are checked, their texts, and taking
    // a text back (false with the standard message when the check refuses it).
    static std::vector<int> CheckedFields();
    std::string FieldText(int id) const;
    bool SetField(int id, std::string_view text, std::string* message);

    // "确定": reads the data again with the settings; no points resets the
    // copy, otherwise it is confirmed (postOn). The caller stores `set` in
    // the document. Returns the points read.
    int OnOK();
    // "删除": asks "是否从视图中删除当前点位数据？" ("警告！", Yes/No); Yes
    // resets the document's annotations. Returns true when they were reset.
    bool OnDelete();

private:
    AnnotationSet& document_;
    GridHeader box_;
    void Read();
};

} // namespace vox

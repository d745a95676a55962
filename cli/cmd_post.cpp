// post: the annotation file step and read of "点位标注" without the dialog.
#include <algorithm>
#include <cstdio>

#include "cli/commands.h"
#include "cli/json.h"
#include "core/service/shown.h"
#include "core/formats/postfile.h"

namespace vox::cli {

// One AnnotationSet runs through the whole command: CountPostFile fills in the columns and lines,
// the options then change the column choice and decimals, and LoadPostData reads the points by
// that choice. The order matters, as the choice is checked against the counted columns and must
// stand before the points are read.
int CmdPost(const std::vector<std::string>& argv)
{
    const char* usage = "post FILE [--columns X,Y,Z,TEXT] [--decimals N]";
    Args a = ParseArgs(argv, {"columns", "decimals"});
    if (auto stop = CheckArgs(a, usage, "Counts and reads a Post file as \"点位标注\" does and prints what it found as JSON:\n"
                    "columns, lines (data lines, the header not counted), header (bool), names (the\n"
                    "column names the dialog lists), count (points read), labels (one per point\n"
                    "while a label column is chosen) and ranges ({\"x\": [min, max], ...} for each\n"
                    "chosen coordinate).\n"
                    "  --columns X,Y,Z,TEXT  1-based columns, 0 for none (default 1,0,3,0, as the dialog)\n"
                    "  --decimals N          digits kept after the point of numeric labels, 0..10 (default 1)\n",
                    1, "expected one Post file"))
        return *stop;
    std::vector<double> cols;
    const auto columns = a.get("columns");
    // The limits are tested before the conversion to int, so int(c) is applied to values from 0 to
    // 9999. A fraction such as 2.5 differs from its int value and is refused.
    if (columns && (!ParseNumberList(*columns, 4, cols) ||
                    std::any_of(cols.begin(), cols.end(), [](double c) { return c < 0 || c > 9999 || c != int(c); })))
        return UsageError(usage, "--columns takes four whole numbers X,Y,Z,TEXT (0 for none)");
    std::vector<double> decimals;
    // The list is looked at only after it parsed as one number; it stays empty without the option,
    // which is how the set's own default survives below.
    if (auto d = a.get("decimals"); d && (!ParseNumberList(*d, 1, decimals) || decimals[0] < 0 ||
                                          decimals[0] > 10 || decimals[0] != int(decimals[0])))
        return UsageError(usage, "--decimals takes a whole number from 0 to 10");

    AnnotationSet set;
    const std::string path = a.positional[0];
    if (CountPostFile(path, set) != 0)
        return kExitFailed;
    if (columns) {
        // Column 0 means none and passes. Column 5 in a file of 4 columns ends with the usage exit
        // code, before the set is changed.
        for (double c : cols)
            if (c > set.postColumns) {
                std::fprintf(stderr, "voxmira-cli: the file has %d columns\n", set.postColumns);
                return kExitUsage;
            }
        set.postColX = int(cols[0]);
        set.postColY = int(cols[1]);
        set.postColZ = int(cols[2]);
        set.postColText = int(cols[3]);
    } else if (set.postColumns < 3) {
        // The default Z is column 3, which a file of one or two columns does not have. An explicit
        // --columns skips this.
        set.postColZ = 0; // as the dialog opens on such a file
    }
    if (!decimals.empty())
        set.postDecimals = int(decimals[0]);
    // Taken before LoadPostData receives the set to fill, so the JSON gives the figure of the
    // counting pass.
    const int lines = set.postLines;
    if (LoadPostData(set) < 0)
        return kExitFailed;
    const AnnotationSet& s = set;

    Json j;
    j.beginObject();
    j.key("columns").value(s.postColumns);
    j.key("lines").value(lines);
    j.key("header").boolean(s.postHasHeader);
    j.key("names").beginArray();
    for (const std::string& n : PostColumnNames(s))
        j.value(n);
    j.endArray();
    j.key("count").value(s.postCount);
    j.key("labels").beginArray();
    for (const std::string& l : s.postLabels)
        j.value(l);
    j.endArray();
    j.key("ranges").beginObject();
    const PostRanges r = PostDataRanges(s);
    const char* names[3] = {"x", "y", "z"};
    // A coordinate without a column gets no key at all, so with the default choice 1,0,3,0 on a
    // wide enough file "y" is absent.
    for (int k = 0; k < 3; ++k)
        if (r.chosen[k])
            j.key(names[k]).beginArray().value(r.min[k]).value(r.max[k]).endArray();
    j.endObject();
    j.endObject();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

} // namespace vox::cli

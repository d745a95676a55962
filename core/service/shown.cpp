/*
 * Wraps readers and writers that return a Result in functions that show a failure through Ui and
 * return a plain number. The usual pattern is one call inside ShowResult, then a count, 0 or 1 for
 * success and -1 for failure. WriteVrml and WriteSceneFile return codes of their own enums
 * instead, and ReadPointFile adds Ui's progress and bad-line question where the caller set none.
 */
#include "core/service/shown.h"

#include "core/base/ui.h"
#include "core/formats/colorfile.h"
#include "core/formats/pointtable.h"
#include "core/formats/postfile.h"
#include "core/formats/slicefile.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/scene/scenefile.h"
#include "core/scene/vrml.h"

namespace vox {

BadLineAnswer AskBadLineThroughUi(const std::string& text, const std::string& caption)
{
    switch (Ui::message(text, caption, MsgButtons::AbortRetryIgnore)) {
    case MsgResult::Retry: return BadLineAnswer::Retry;
    case MsgResult::Ignore: return BadLineAnswer::Ignore;
    // Covers Abort and any other answer, so the read goes on only after an explicit Retry or
    // Ignore.
    default: return BadLineAnswer::Abort;
    }
}

int PrescanPointFile(const std::string& path, PrescanSource source, PointFileInfo& info)
{
    WaitCursor wait;
    return ShowResult(PrescanPointData(path, source, info)) ? 0 : -1;
}

int ReadPointFile(PointSet& points, const PointFileInfo& info, const PointReadOptions& options,
                  PointReadResult& result)
{
    PointReadOptions asked = options;
    if (!asked.progress)
        asked.progress = &Ui::progress();
    if (!asked.askBadLine)
        asked.askBadLine = AskBadLineThroughUi;
    const Result r = ReadPointData(points, info, asked, result);
    // A read stopped at a bad line was answered by the user: its text was shown.
    if (r.code != PointReadAborted)
        ShowResult(r);
    // A read aborted at a bad line also ends here with -1, just without a second message.
    return r ? result.kept : -1;
}

int CountPostFile(const std::string& path, AnnotationSet& set)
{
    WaitCursor wait;
    return ShowResult(CountPostData(path, set)) ? 0 : -1;
}

int LoadPostData(AnnotationSet& set)
{
    // ReadPostPoints is given no path and works from what the set already holds; postCount is
    // looked at after the read.
    return ShowResult(ReadPostPoints(set, &Ui::progress())) ? set.postCount : -1;
}

int ReadColorFile(const std::string& path, ColorScale& scale)
{
    int entries = 0;
    // The condition is evaluated first, so entries already holds the reader's count when it is
    // returned.
    return ShowResult(ReadColorData(path, scale, entries)) ? entries : -1;
}

int WriteClrFile(const std::string& path, const ColorScale& scale)
{
    return ShowResult(WriteClrData(path, scale)) ? scale.UsedCount() : -1;
}

int WriteLvlFile(const std::string& path, const ColorScale& scale)
{
    return ShowResult(WriteLvlData(path, scale)) ? scale.UsedCount() : -1;
}

int WriteSliceGrid(const std::string& path, const VolumeSlice& slice, const VolumeGrid& grid)
{
    return ShowResult(WriteSliceGridData(path, slice, grid)) ? 1 : -1;
}

int WriteSliceTable(const std::string& path, const VolumeSlice& slice, const VolumeGrid& grid)
{
    return ShowResult(WriteSliceTableData(path, slice, grid)) ? 1 : -1;
}

int WriteSliceByName(const std::string& path, const VolumeSlice& slice, const VolumeGrid& grid)
{
    return ShowResult(WriteSliceDataByName(path, slice, grid)) ? 1 : -1;
}

long long WritePointTable(const std::string& path, const VolumeGrid& grid)
{
    long long written = 0;
    return ShowResult(WritePointTableData(path, grid, written), kPointTableCaption) ? written : -1;
}

int WriteVrml(const std::string& path, const CVoxDoc& doc, const ViewState& view)
{
    bool written = false;
    // Having nothing to export counts as success, so the written flag is what tells VrmlNothing
    // (0) from VrmlWritten (1).
    if (!ShowResult(WriteVrmlData(path, doc, view, written)))
        return VrmlFailed;
    return written ? VrmlWritten : VrmlNothing;
}

int WriteSceneFile(const std::string& path, const CVoxDoc& doc, const ViewState& view)
{
    const Result r = WriteSceneData(path, doc, view, &Ui::progress());
    // Asked before ShowResult so that a stop by the user returns its own code and brings up no
    // message.
    if (r.cancelled())
        return SceneCancelled;
    return ShowResult(r) ? SceneOk : r.code;
}

} // namespace vox

#pragma once
// The readers and writers of core/formats and core/scene as the window and
// the batch tool call them: progress on Ui's indicator, a question asked
// through Ui, the result's message shown through Ui (a message box in the
// window, stderr in the batch tool), and the codes these callers have always
// tested. The readers and writers themselves show nothing; a caller with its
// own way to report (the Python module, a job on another thread) calls them
// directly with its own progress object.
#include <string>

#include "core/base/result.h"
#include "core/formats/pointfile.h"

namespace vox {

struct AnnotationSet;
class ColorScale;
class CVoxDoc;
struct ViewState;
struct VolumeGrid;
class VolumeSlice;

// A bad line of a point file put to the user through Ui (终止/重试/忽略).
BadLineAnswer AskBadLineThroughUi(const std::string& text, const std::string& caption);

// PrescanPointData with the wait cursor, the message shown; 0 or -1.
int PrescanPointFile(const std::string& path, PrescanSource source, PointFileInfo& info);
// ReadPointData with Ui's indicator and, where `options` asks nobody, the
// bad-line question asked through Ui; the message shown. Returns the number
// of points kept, or -1.
int ReadPointFile(PointSet& points, const PointFileInfo& info, const PointReadOptions& options,
                  PointReadResult& result);

// CountPostData with the wait cursor, the message shown; 0 or -1.
int CountPostFile(const std::string& path, AnnotationSet& set);
// ReadPostPoints on Ui's indicator, the message shown; postCount or -1.
int LoadPostData(AnnotationSet& set);

// ReadColorData, the message shown; the number of entries read, or -1.
int ReadColorFile(const std::string& path, ColorScale& scale);
// WriteClrData / WriteLvlData, the message shown; the entries written, or -1.
int WriteClrFile(const std::string& path, const ColorScale& scale);
int WriteLvlFile(const std::string& path, const ColorScale& scale);

// The slice writers, the message shown; 1, or -1.
int WriteSliceGrid(const std::string& path, const VolumeSlice& slice, const VolumeGrid& grid);
int WriteSliceTable(const std::string& path, const VolumeSlice& slice, const VolumeGrid& grid);
int WriteSliceByName(const std::string& path, const VolumeSlice& slice, const VolumeGrid& grid);

// WritePointTableData, the message shown under its caption; the nodes
// written, or -1.
long long WritePointTable(const std::string& path, const VolumeGrid& grid);

// WriteVrmlData, the message shown; VrmlWritten, VrmlNothing or VrmlFailed.
int WriteVrml(const std::string& path, const CVoxDoc& doc, const ViewState& view);

// WriteSceneData on Ui's indicator, the message shown; SceneOk, a failure,
// or SceneCancelled (no message).
int WriteSceneFile(const std::string& path, const CVoxDoc& doc, const ViewState& view);

} // namespace vox

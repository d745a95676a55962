#pragma once
// The scene file (".G3D"): the volume, its colour table, the camera, every
// display setting, the point annotations, the slices, the layer states, the
// terrain and the scene objects, little-endian and packed. Version 1288 is
// written; 8197 (without transparency, layer states, terrain and objects)
// is read too.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"

namespace vox {

constexpr std::int32_t kSceneVersion = 1288;
constexpr std::int32_t kSceneVersionOld = 8197;
constexpr std::int32_t kSceneColorMarker = 767;
// A node that is not drawn (no value, or cut away) is stored as this value.
constexpr float kSceneHiddenValue = 2.0e10f;

// Results of the writer and the reader.
enum SceneResult {
    SceneOk = 1,
    SceneCannotCreate = -1, // "创建文件失败!"
    SceneWriteFailed = -2,  // "保存文件失败！": the previous file is kept
    SceneCannotOpen = -3,   // "打开文件失败！"
    SceneUnknownVersion = -4, // "不支持的文件类型！"
    SceneDamaged = -5,      // "读取文件错误！": short, or a count that cannot be right
    SceneNoMemory = -6,     // "内存不足！请释放更多内存！"
    SceneObjectFailed = -7, // an object record was refused with its own message
    SceneCancelled = -8,    // the user stopped the read: no message, nothing changed
};

// What a read file held beyond the document and the view.
struct SceneFileInfo {
    std::int32_t version = 0;
    bool colorsStored = false;        // the colour marker was 767
    std::vector<int> layerStates;     // as stored (1288 only)
    bool terrainPresent = false;      // 1288 only
    int objectCount = 0;              // 1288 only
    int objectResult = 0;             // ReadObject's result when an object record was refused
};

// Writes the scene through a temporary file renamed into place. The document
// is not changed: nodes whose class is negative are written as 2e10 in the
// file only. A failure carries its SceneResult code and message; a write the
// user stopped on `progress` ("写入数据...", with "取消"; nullptr: none) is
// Result::Cancelled(), the old file as it was. A volume whose extents or
// value range are no finite single-precision numbers is not written
// (SceneWriteFailed). Shows nothing (WriteSceneFile in core/service/shown.h
// shows it).
Result WriteSceneData(const std::string& path, const CVoxDoc& doc, const ViewState& view,
                      ProgressReporter* progress = nullptr);
// The bytes the writer writes (for the batch tool and tests).
std::vector<std::uint8_t> SceneFileBytes(const CVoxDoc& doc, const ViewState& view);

// Reads a scene file all-or-nothing: the file is read into a new document
// (which starts with the current document's settings, as everything the
// file does not hold stays) and a copy of the view; only when every field was
// read and checked are they put in place. Nothing is classified or built:
// the open service (ReadSceneFile in core/service/open.h) prepares the
// volume and applies info.layerStates. A refused file leaves the document
// and the view untouched. Shows nothing: the result carries the SceneResult
// code and the program's message.
// progress: "读入数据..." with "取消" (nullptr: none); a stopped read is
// Result::Cancelled() and changes nothing.
Result ReadSceneData(const std::string& path, CVoxDoc& doc, ViewState& view, SceneFileInfo& info,
                     ProgressReporter* progress = nullptr);

// The reading itself, from bytes in memory into next/nextView (which the
// caller has prepared from the current document and view). Reports nothing.
int ParseSceneFile(std::span<const std::uint8_t> file, CVoxDoc& next, ViewState& nextView, SceneFileInfo& info);

// The message of a failed read or write ("" for SceneObjectFailed, whose
// message comes with the object record's result).
const char* SceneResultMessage(int result);

} // namespace vox

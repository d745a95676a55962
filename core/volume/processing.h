#pragma once
// "数据处理": edge detection and filtering of the whole volume or of the
// selected slice, coherence (coherence.h) as a whole-volume step, and the one
// level of undo.
//
// A whole-volume step keeps the values it started from as the undo copy,
// computes every node whose window holds no blank node (the others get no
// value, kNoValue), maps the computed results onto the volume's value range
// (RescaleToDataRange) and leaves the rebuild of classes, groups and meshes
// to RebuildAfterProcessing.
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/base/blank.h"
#include "core/base/result.h"
#include "core/model/processing.h"
#include "core/volume/coherence.h"
#include "core/volume/nodestate.h"

namespace vox {

class CVoxDoc;
class VolumeSlice;
class ProgressReporter;
class VolumeStore;
struct ViewState;
struct ZSlab;

// The volume kernels: read `in` (nx*ny*nz values, X fastest), write `out` at
// the nodes they compute and nowhere else. Interior nodes only (one node
// from every face); a node is computed when it and every node the operator
// reads are Usable (a blank node stays blank). Sums are taken in double.
//
// Edge detection: |Gx| + |Gy| + |Gz| of the 3 x 3 x 3 Sobel operator (each
// plane x +- 1, y +- 1, z +- 1 weighted 4 at its centre, 2 at its edge
// neighbours and 1 at its corners); it reads the 26 neighbours, not the node.
// report(planes done), when given, runs on the calling thread between node
// planes; what it throws stops the kernel (see WorkCancelled).
using LayerReport = std::function<void(std::size_t planesDone)>;
void EdgeDetectVolume(const float* in, float* out, int nx, int ny, int nz, const LayerReport& report = {});
// Filter of `window` points (7 the node and its face neighbours, 19 the
// 3 x 3 x 3 block without its corners, 27 the block): type 1 high-pass
// |centre - mean|, 2 band-pass largest minus smallest, 3 low-pass the mean.
void FilterVolume(const float* in, float* out, int nx, int ny, int nz, int type, int window,
                  const LayerReport& report = {});

// Maps the computed nodes (those not kNotComputed) of out[0 .. n) from
// their range (as stored) onto valueMin .. valueMax; when every computed
// value is equal they all become valueMin. Every other node becomes
// kNoValue. rmin and rmax get the range; without a computed node they stay
// as given.
void RescaleToDataRange(float* out, std::size_t n, double valueMin, double valueMax, double& rmin, double& rmax);
// The range and count of the computed results (those not kNotComputed),
// gathered block by block in any order: what the rescale maps from.
struct ResultRange {
    bool any = false;
    double lo = 0, hi = 0;
    long long count = 0;
    void Add(const float* results, std::size_t n);
};
// The mapping of that rescale with the range lo .. hi given (the range of
// every computed node of the whole volume when `out` is one block of it):
// NaN nodes become `notComputed`, the others are mapped.
void MapOntoRange(float* out, std::size_t n, double lo, double hi, double valueMin, double valueMax,
                  float notComputed = float(kNoValue));

enum class VolumeStep { EdgeDetection, Filter, Coherence };

// One whole-volume step's kernel with its parameters, run on z-slabs: the
// results of a slab's layers [zBegin, zEnd) need Margin() layers on each
// side of them and are then those of the whole volume, however the volume is
// cut into slabs (one slab of every layer included).
class VolumeKernel {
public:
    VolumeKernel(VolumeStep step, const ProcessingParams& p);
    VolumeStep step() const { return step_; }
    // 1 for edge detection and the filters, the coherence width w.
    int Margin() const;
    // The working buffers for slabs of up to `layers` layers, margins
    // included; false when memory ran out.
    bool Allocate(int layers);
    // The results of layers [slab.zBegin, slab.zEnd) into out, which is laid
    // out as the slab (slab.layers layers from slab.first; nodes not
    // computed are left alone). progress, when given, shows "计算中..." (with
    // "取消" when cancellable: a stop throws WorkCancelled).
    void Run(const ZSlab& slab, int nx, int ny, float* out, ProgressReporter* progress = nullptr,
             bool cancellable = false) const;

private:
    VolumeStep step_;
    int filterType_, filterWindow_;
    CoherenceRun coherence_;
};

// The message of a step whose new array could not be allocated; the window
// shows it under the caption StepFailureCaption gives.
inline constexpr const char* kStepNoMemory = "内存不足，该操作无法完成！";
// "失败！" for a whole-volume step's failure with kStepNoMemory, else empty.
std::string StepFailureCaption(const Result& failure);

// The steps below show nothing themselves: a failure comes back with the
// message to show (empty when the isosurface build showed its own), and
// their progress goes to the `progress` object of the call (nullptr: none).

// The whole-volume step with the document's processing parameters: the
// kernel into a new array (progress "计算中..."), the rescale, then the old
// values become the undo copy (the previous one goes), undo available (and
// coherence done after coherence); `applied` says so (nothing happens
// without a volume). Fails with -1 and kStepNoMemory when the new array
// could not be allocated and -2 with "内存不足！" when the window buffers
// could not; nothing has changed then.
Result RunVolumeStep(CVoxDoc& doc, VolumeStep step, ProgressReporter* progress = nullptr, bool* applied = nullptr);

// The step as the window runs it: RunVolumeStep, then the classes, groups
// and (in isosurface mode) meshes of the new values, all built beside the
// document, each stage with its progress and, when cancellable, "取消" (and
// Escape). Only when everything is built does it replace the document's
// values, classes, groups and meshes (no slices, fresh layer states) and set
// `applied` (false without a volume). A stop is Result::Cancelled(), a
// failure -1 / -2 with its message: then the document, its undo copy and so
// the picture are exactly as before.
Result ProcessVolume(CVoxDoc& doc, ViewState& view, VolumeStep step, ProgressReporter* progress, bool cancellable,
                     bool& applied);

// "撤消" as the window runs it, built beside the document as ProcessVolume
// builds a step; `applied` is false when there was nothing to undo. A stop
// (the step stays, and so does its undo copy) is Result::Cancelled(), a
// failure -1 with its message.
Result UndoVolume(CVoxDoc& doc, ViewState& view, ProgressReporter* progress, bool cancellable, bool& applied);

// "撤消" on the volume: the undo copy back into the values; undo and
// coherence done are cleared. Returns 1, or 0 when there was nothing to undo.
int UndoVolumeStep(CVoxDoc& doc);

// After a step or its undo: classes from the values, no slices, then the
// groups (and in isosurface mode the meshes) and the layer states; `rebuilt`
// is false when the display mode draws neither isosurfaces nor voxels.
Result RebuildAfterProcessing(CVoxDoc& doc, ViewState& view, ProgressReporter* progress = nullptr,
                              bool* rebuilt = nullptr);

// ---- slice steps

// The slice's image: m rows (sweep layers) of n samples; a sample outside
// the grid reads valueMin.
std::vector<float> SliceImage(const CVoxDoc& doc, const VolumeSlice& slice);
// The same read from a store (whole array or z-slabs), `fill` where the
// slice leaves the grid; fails with the store's message.
Result SliceImage(const VolumeStore& store, const VolumeSlice& slice, float fill, std::vector<float>& image);
// Edge detection of an m x n image with the edge parameters; elements not
// computed hold kNoValue (blank elements are never computed). Then, unless
// every computed result is equal, the computed ones are mapped onto
// valueMin .. valueMax and the others become valueMin, except the blank
// ones, which keep kNoValue.
std::vector<float> EdgeDetectImage(const std::vector<float>& image, int m, int n, const ProcessingParams& p,
                                   double valueMin, double valueMax);
// The slice filter (5 or 9 points); not rescaled, the border keeps kNoValue.
std::vector<float> FilterImage(const std::vector<float>& image, int m, int n, int type, int window);
// Runs edge detection or filtering on the slice into its processed image and
// marks it processed. Fails with -1 and kStepNoMemory (shown without a
// caption; the slice then has no processed image).
Result RunSliceStep(CVoxDoc& doc, VolumeSlice& slice, bool edgeDetection);

} // namespace vox

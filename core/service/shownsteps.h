#pragma once
// Classification, cutting and the processing steps as the window and the
// batch tool call them: progress on Ui's indicator where these callers have
// always shown it, a failure's message shown through Ui (a message box in the
// window, stderr in the batch tool), and the codes these callers test. The
// steps themselves show nothing; a caller with its own way to report (the
// Python module, a job on another thread) calls them with its own progress
// object and reads the message from their result.
#include "core/volume/processing.h"

namespace vox {

class CVoxDoc;
class VolumeSlice;
struct ViewState;

// ClassifyNodes, on Ui's indicator with "取消" when cancellable; 0, -1 or kWorkCancelled.
int ClassifyShown(CVoxDoc& doc, bool cancellable = false);

// CutCommand with its grouping on Ui's indicator; 1 when the layers were
// rebuilt, 0 when nothing (more) was done, -1 or -2 after the message.
int CutCommandShown(CVoxDoc& doc, ViewState& view);

// RunVolumeStep on Ui's indicator; 1, 0 without a volume, -1 or -2 after the message.
int RunVolumeStepShown(CVoxDoc& doc, VolumeStep step);
// ProcessVolume and UndoVolume on Ui's indicator; 1, 0 when nothing was
// done, kWorkCancelled, or -1 / -2 after the message.
int ProcessVolumeShown(CVoxDoc& doc, ViewState& view, VolumeStep step, bool cancellable);
int UndoVolumeShown(CVoxDoc& doc, ViewState& view, bool cancellable);
// PrepareVolumeDisplay on Ui's indicator ("取消" when cancellable); 0,
// kWorkCancelled, or -1 after the message.
int PrepareVolumeDisplayShown(CVoxDoc& doc, ViewState& view, bool settleAxes = true, bool cancellable = false);

// RunSliceStep; 1, or -1 after the message.
int RunSliceStepShown(CVoxDoc& doc, VolumeSlice& slice, bool edgeDetection);

} // namespace vox

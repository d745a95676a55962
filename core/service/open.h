#pragma once
// Opening a file into the document: the one road the window's loading
// controller, every batch command and the Python module take. The readers
// below it return plain data and a result; here the data is put in place
// and, for the window and the batch tool, the result shown through Ui.
#include <string>

#include "core/base/result.h"
#include "core/formats/registry.h"
#include "core/formats/volumedata.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/scene/scenefile.h"

namespace vox {

// Replaces the document's volume with `data`: no slices yet, the colour
// scale spread over the value range (also marks the data as changed).
void InstallVolume(CVoxDoc& doc, VolumeData&& data);

// Opens any volume format the registry opens (told by content) into the
// document. A failure leaves the document as it was, except that when
// memory runs short while it still holds a volume, that volume is released
// and the read tried once more (a second failure then leaves no volume).
// A file of another kind is refused with a message that says what it is
// and where it opens. Shows nothing.
Result OpenVolume(CVoxDoc& doc, const std::string& path, const OpenOptions& options);

// OpenVolume with progress on Ui's indicator (the user may stop the read)
// and the message shown through Ui; returns the result's code (0 on success).
int OpenVolumeShown(CVoxDoc& doc, const std::string& path, const std::string& var = {});

// What File Open does with a volume file when the graphics-control dialog
// is confirmed with display mode `mode` (0 iso, 1 voxel, 2 volume
// rendering): OpenVolumeShown, then the classes, groups and (in
// isosurface mode) surfaces built and the layers reset. Returns 0, or the
// failing step's code (its message shown).
int OpenAndPrepareShown(CVoxDoc& doc, ViewState& view, const std::string& path, int mode,
                        const std::string& var = {});

// The program's own grid file into the document, as the grid reader always
// did: message through Ui, showMagic: the four bytes read are shown before
// "文件格式不对！" when they are printable text. A folder holding a chunked
// store (core/store/zarrstore.h) is read too: its finest level, whole.
// Returns a GridResult.
int ReadGridFile(CVoxDoc& doc, const std::string& path, bool showMagic);
// A ".vti" file into the document (default array): message through Ui. Returns a VtiResult.
int ReadVtiFile(CVoxDoc& doc, const std::string& path);

// A scene file into the document and the view (ReadSceneData), then the
// volume's classes, groups and (in isosurface mode) surfaces rebuilt and the
// stored layer states applied. Shows the message of a failure; returns
// SceneOk or a failure. info may be nullptr.
int ReadSceneFile(const std::string& path, CVoxDoc& doc, ViewState& view, SceneFileInfo* info = nullptr);

// The document's volume in a grid file / as VTK image data, progress on Ui's
// indicator (the user may stop it: the old file stays); GridResult / VtiResult.
int WriteGridFile(const std::string& path, const CVoxDoc& doc);
int WriteVtiFile(const std::string& path, const CVoxDoc& doc);

} // namespace vox

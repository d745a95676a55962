/*
 * Brings files into the document and writes its volume back out. Volume readers fill a separate
 * VolumeData, which InstallVolume moves into the document once the read has succeeded; a chunked
 * store and a scene are put in place by their own readers. ReadSceneFile then rebuilds the display
 * and lays the stored layer states over it. Read failures are shown through Ui, except in
 * OpenVolume, which leaves that to its caller.
 */
#include "core/service/shownsteps.h"
#include "core/service/open.h"

#include "core/base/inputfile.h"
#include "core/base/ui.h"
#include "core/formats/gridfile.h"
#include "core/formats/vtifile.h"
#include "core/store/storedoc.h"
#include "core/store/zarrstore.h"
#include "core/volume/loading.h"

namespace vox {

// The order matters: the header must be in place before ResetSliceState sizes the occupancy, and
// the values before SpreadColorScale works over their range. The values are moved out, so the
// caller must not count on them afterwards.
void InstallVolume(CVoxDoc& doc, VolumeData&& data)
{
    doc.ClearVolume();
    doc.grid.SetHeader(data.header);
    doc.grid.values = std::move(data.values);
    doc.ResetSliceState(); // no slices yet, occupancy sized for the new grid
    doc.SpreadColorScale(); // also marks the data as changed
}

namespace {

// Memory short while the document still holds a volume: release it and try once more.
template <class Read>
Result ReadReleasingOnShortage(CVoxDoc& doc, const Read& read, int noMemoryCode)
{
    Result r = read();
    // The read is repeated at most once, and not at all when the document has no volume to give
    // up. Both tries use the same callable, so the second fills the same VolumeData.
    if (r.code == noMemoryCode && !r.message.empty() && doc.HasVolume()) {
        doc.ClearVolume();
        r = read();
    }
    return r;
}

} // namespace

Result OpenVolume(CVoxDoc& doc, const std::string& path, const OpenOptions& options)
{
    VolumeData data;
    // Every volume reader says "分配内存失败！" with its own code -4.
    const Result r = ReadReleasingOnShortage(doc, [&] { return OpenVolumeFile(path, options, data); }, -4);
    if (r)
        InstallVolume(doc, std::move(data));
    return r;
}

int OpenVolumeShown(CVoxDoc& doc, const std::string& path, const std::string& var)
{
    OpenOptions options;
    options.var = var;
    options.progress = &Ui::progress();
    options.cancellable = true;
    const Result r = OpenVolume(doc, path, options);
    if (!r.ok() && !r.message.empty())
        Ui::message(r.message);
    return r.code;
}

int OpenAndPrepareShown(CVoxDoc& doc, ViewState& view, const std::string& path, int mode, const std::string& var)
{
    if (const int r = OpenVolumeShown(doc, path, var); r != 0)
        return r;
    // Set between the two steps: a failed open keeps the old mode, and the preparation needs the
    // new one to know whether surfaces are built.
    doc.display.displayMode = mode;
    return PrepareVolumeDisplayShown(doc, view);
}

int ReadGridFile(CVoxDoc& doc, const std::string& path, bool showMagic)
{
    // A chunked store (a folder): its finest level becomes the volume.
    if (IsZarrStore(path)) {
        const Result r = ReadStoreLevel(doc, path, 0, &Ui::progress());
        return r.cancelled() ? GridCancelled : ShowResult(r) ? GridOk : r.code;
    }
    OpenOptions options;
    options.progress = &Ui::progress();
    options.cancellable = true;
    VolumeData data;
    const Result r = ReadReleasingOnShortage(doc, [&] { return ReadGridData(path, options, data); }, GridNoMemory);
    if (r.cancelled())
        return GridCancelled;
    if (!r) {
        if (r.code == GridBadMagic && showMagic) {
            // The bytes read are shown first, when they are text at all.
            char magic[4] = {0, 0, 0, 0};
            InputFile file(path);
            const std::size_t got = file.ok() ? file.ReadAt(0, magic, sizeof magic) : 0;
            // One byte outside 0x20..0x7E among those read is enough to show nothing. A file of
            // two bytes is judged by those two, and with got at 0 nothing is shown.
            bool printable = got > 0;
            for (std::size_t i = 0; i < got; ++i)
                printable = printable && magic[i] >= 0x20 && magic[i] < 0x7f;
            if (printable)
                Ui::message(std::string(magic, got));
        }
        Ui::message(r.message);
        return r.code;
    }
    InstallVolume(doc, std::move(data));
    return GridOk;
}

// Tries once, without releasing the old volume when memory is short, so a failed read leaves the
// document as it was.
int ReadVtiFile(CVoxDoc& doc, const std::string& path)
{
    OpenOptions options;
    options.progress = &Ui::progress();
    options.cancellable = true; // a large image takes a while to expand
    VolumeData data;
    const Result r = ReadVtiData(path, options, data);
    if (r.cancelled())
        return VtiCancelled;
    if (!r) {
        Ui::message(r.message);
        return r.code;
    }
    InstallVolume(doc, std::move(data));
    return VtiOk;
}

int WriteGridFile(const std::string& path, const CVoxDoc& doc)
{
    // The writer gets a bare pointer that carries no length, so the array has to match the node
    // count before it is passed on.
    if (doc.grid.values.size() != doc.NodeCount())
        return GridWriteError;
    return WriteGridFile(path, doc.grid.Header(), doc.grid.values.data(), "DSGD", &Ui::progress());
}

int WriteVtiFile(const std::string& path, const CVoxDoc& doc)
{
    if (doc.grid.values.size() != doc.NodeCount())
        return VtiWriteError;
    return WriteVtiFile(path, doc.grid.Header(), doc.grid.values.data(), &Ui::progress());
}

int ReadSceneFile(const std::string& path, CVoxDoc& doc, ViewState& view, SceneFileInfo* infoOut)
{
    SceneFileInfo info;
    const Result r = ReadSceneData(path, doc, view, info, &Ui::progress());
    if (r.cancelled())
        return SceneCancelled;
    if (!r) {
        Ui::message(r.message);
        return r.code;
    }
    WaitCursor wait;
    // Has to run before the stored states are copied, as it rebuilds the layer list. A version
    // 8197 file stores no states, so the rebuilt ones remain.
    PrepareVolumeDisplayShown(doc, view, /*settleAxes=*/false);
    // The stored layer states replace those of the rebuilt list.
    for (std::size_t l = 0; l < info.layerStates.size(); ++l)
        view.layerStates[l] = info.layerStates[l];
    if (infoOut)
        *infoOut = std::move(info);
    return SceneOk;
}

} // namespace vox

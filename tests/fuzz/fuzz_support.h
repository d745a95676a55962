#pragma once
// Shared parts of the fuzz targets: the input as a file the readers can
// open, a document that already holds data (so that a refused file that
// loses anything shows), a snapshot to compare with, and the document's
// invariants. A broken invariant aborts, which the fuzzer and the replay
// driver both report as a crash.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/base/recording.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/objects/sceneobject.h"

namespace vox::fuzz {

// The fuzzer's bytes as a file: a memory file reached through /proc/self/fd,
// so that the readers open, stat and read it as they open a user's file.
class InputFile {
public:
    explicit InputFile(std::span<const std::uint8_t> bytes);
    InputFile(const std::uint8_t* data, std::size_t size) : InputFile(std::span(data, size)) {}
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// Aborts with `what` on stderr unless `ok`.
void Require(bool ok, const char* what);

// Fills a fresh document as earlier work leaves it: a small classified
// volume, a colour scale spread over it, a slice, scattered points and
// point annotations.
void FillDocument(CVoxDoc& doc);

// Everything a reader may touch, as bytes: equal documents give equal snapshots.
std::string Snapshot(const CVoxDoc& doc);
// The same for a scene object and for the view.
std::string Snapshot(const SceneObject& object);
std::string Snapshot(const ViewState& view);

// Reads a file into a new object as the object commands do (read(object)
// returns the count read, or below 0 when the file is refused); a refusal
// must say why and leave the object as new. Returns what read returned.
template <class Read>
int ReadIntoNewObject(SceneObject& object, Read&& read, const char* noMessage, const char* filled)
{
    const std::string fresh = Snapshot(object);
    const int count = read(object);
    if (count < 0) {
        Require(!object.messageText.empty(), noMessage);
        Require(Snapshot(object) == fresh, filled);
    }
    return count;
}

// A small surface of 3 x 2 nodes with an overlay, as "添加Surfer GRID曲面" leaves it.
SceneObject SurfaceFixture();

// One input of a target that reads a file into the document: the input as
// a file, a recording Ui, the filled document and its snapshot from before.
struct DocumentRun {
    DocumentRun(const std::uint8_t* data, std::size_t size) : file(data, size) { FillDocument(doc); before = Snapshot(doc); }
    bool Unchanged() const { return Snapshot(doc) == before; }

    InputFile file;
    RecordingUi ui;
    CVoxDoc doc;
    std::string before;
};

// Counts match array sizes, the scale's count is usable, indices stay inside.
void CheckDocument(const CVoxDoc& doc);
void CheckScale(const ColorScale& scale);
void CheckPoints(const PointSet& points);
void CheckAnnotations(const AnnotationSet& set);
// An object's value arrays match its counts for its type.
void CheckObject(const SceneObject& object);
// Every progress indicator that was begun was ended, the wait cursor too.
void CheckUiSettled(const RecordingUi& ui);

} // namespace vox::fuzz

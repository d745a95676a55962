// Saving and reading when things go wrong: a full disk, a failed write, a
// killed save, links and modes of the file replaced; files that shrink while
// they are read, that are no files (FIFOs, folders, devices), that hold binary
// content or absurd lines, or whose geometry is not made of finite numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/service/shownsteps.h"
#include "core/service/shown.h"
#include "core/formats/colorfile.h"
#include "core/base/atomicfile.h"
#include "core/base/binio.h"
#include "core/base/filebytes.h"
#include "core/base/filelines.h"
#include "core/base/inputfile.h"
#include "core/base/mappedfile.h"
#include "core/base/recording.h"
#include "core/formats/filetypes.h"
#include "core/formats/gdalraster.h"
#include "core/formats/netcdffile.h"
#include "core/formats/gridfile.h"
#include "core/store/gridfilestore.h"
#include "core/store/zarrstore.h"
#include "core/formats/pointfile.h"
#include "core/formats/pointtable.h"
#include "core/formats/postfile.h"
#include "core/formats/registry.h"
#include "core/scene/scenefile.h"
#include "core/objects/sceneobject_record.h"
#include "core/formats/slicefile.h"
#include "core/formats/texture.h"
#include "core/scene/vrml.h"
#include "core/formats/vtifile.h"
#include "core/service/open.h"
#include "core/model/toolbox.h"
#include "core/model/voxdoc.h"
#include "core/objects/sceneobject.h"
#include "core/objects/solid.h"
#include "core/objects/surface.h"
#include "core/objects/welllog.h"
#include "core/volume/loading.h"
#include "core/model/slice.h"
#include "tests/support/tempdir.h"

namespace vox {
namespace {

namespace fs = std::filesystem;

// As the program does at its start: a NetCDF write that failed must not
// crash this process at its exit.
const bool kHdf5Quiet = (KeepHdf5FromCleaningUpAtExit(), true);

// A file that can't be opened gives an empty string, not an exception, so a target that a failed
// save has lost shows up as a plain mismatch with the old bytes.
std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// A classified volume of n^3 nodes shown as voxels: every writer has something to write.
void MakeVolume(CVoxDoc& doc, ViewState& view, int n)
{
    // The dimensions are set first because the value array below is sized from the node count.
    // Extents and value range are typed in, not computed, so they hold for any n.
    doc.grid.nx = doc.grid.ny = doc.grid.nz = n;
    doc.grid.xMin = 0, doc.grid.xMax = 100, doc.grid.yMin = -50, doc.grid.yMax = 50, doc.grid.zMin = -10,
    doc.grid.zMax = 0, doc.grid.valueMin = 0, doc.grid.valueMax = 1;
    doc.grid.values.resize(doc.NodeCount());
    // The values run 0/96, 1/96 up to 96/96 and then start again, so they stay inside the value
    // range of 0 to 1. Both ends occur once there are at least 97 nodes; with n = 4 there are 64
    // and the largest value is 63/96.
    for (std::size_t i = 0; i < doc.grid.values.size(); ++i)
        doc.grid.values[i] = float(i % 97) / 96.0f;
    doc.SpreadColorScale();
    doc.ResetSliceState();
    doc.display.displayMode = 1;
    // A failed ASSERT leaves only this helper, which is why it returns void. The calling test goes
    // on, with the failure already recorded.
    ASSERT_EQ(PrepareVolumeDisplayShown(doc, view), 0);
}

// Every writer of the program, each saving the document to a path; true when it said it succeeded.
struct Writer {
    // The label goes into SCOPED_TRACE, so a failure inside the loops tells which writer it
    // belongs to.
    const char* name;
    // The extension matters as much as the name. The SEG-Y and NetCDF rows make the very same
    // WriteVolumeFile call and differ only in the path they pass.
    const char* file;
    // Each lambda turns its writer's own result into one bool. Some writers succeed with an enum
    // value, some with 1, and some with any number from 0 up, so a new row has to follow the
    // convention of its writer.
    std::function<bool(const std::string&, const CVoxDoc&, const ViewState&)> write;
};

// The safety tests below loop over this table. A writer added here is at once tested against a
// failed write, a full disk, a long name and a replaced file's mode.
std::vector<Writer> EveryWriter()
{
    return {
        {"grid file", "v.grd", [](const std::string& p, const CVoxDoc& d, const ViewState&) { return WriteGridFile(p, d) == GridOk; }},
        {"VTK image data", "v.vti", [](const std::string& p, const CVoxDoc& d, const ViewState&) { return WriteVtiFile(p, d) == VtiOk; }},
        {"SEG-Y", "v.sgy", [](const std::string& p, const CVoxDoc& d, const ViewState&) { return bool(WriteVolumeFile(p, d.grid.Header(), d.grid.values.data())); }},
        {"NetCDF", "v.nc", [](const std::string& p, const CVoxDoc& d, const ViewState&) { return bool(WriteVolumeFile(p, d.grid.Header(), d.grid.values.data())); }},
        {"scene file", "v.g3d", [](const std::string& p, const CVoxDoc& d, const ViewState& v) { return WriteSceneFile(p, d, v) == SceneOk; }},
        {"VRML world", "v.wrl", [](const std::string& p, const CVoxDoc& d, const ViewState& v) { return WriteVrml(p, d, v) == VrmlWritten; }},
        {"point table", "v.dat", [](const std::string& p, const CVoxDoc& d, const ViewState&) { return WritePointTable(p, d.grid) >= 0; }},
        {"slice grid", "s.grd",
         [](const std::string& p, const CVoxDoc& d, const ViewState&) {
             VolumeSlice s(d.grid.Header());
             s.Init(2, 1);
             return WriteSliceGrid(p, s, d.grid) == 1;
         }},
        {"slice table", "s.txt",
         [](const std::string& p, const CVoxDoc& d, const ViewState&) {
             VolumeSlice s(d.grid.Header());
             s.Init(0, 1);
             return WriteSliceTable(p, s, d.grid) == 1;
         }},
        {"colour file", "c.clr", [](const std::string& p, const CVoxDoc& d, const ViewState&) { return WriteClrFile(p, d.colorScale) >= 0; }},
        {"BMP picture", "p.bmp",
         [](const std::string& p, const CVoxDoc&, const ViewState&) {
             // The buffer is 64 * 48 * 3 = 9216 bytes, three per pixel for the 24 bits passed
             // below. A row takes 192 bytes, a multiple of four, so no row padding is involved.
             std::vector<std::uint8_t> pixels(64 * 48 * 3, 0x5a);
             CTexture t;
             return t.CreateFromPixels(pixels.data(), 64, 48, 24) && t.WriteBmp(p);
         }},
        {"GeoTIFF raster", "h.tif",
         [](const std::string& p, const CVoxDoc&, const ViewState&) {
             SurferGrid g;
             // With 40 columns over 0 to 39 and 30 rows over 0 to 29 the nodes lie exactly one
             // unit apart. The raster is built here, and the document passed in is not used.
             g.nCol = 40, g.nRow = 30;
             g.xMin = 0, g.xMax = 39, g.yMin = 0, g.yMax = 29;
             g.values.resize(40 * 30);
             for (std::size_t i = 0; i < g.values.size(); ++i)
                 g.values[i] = double(i % 13);
             return WriteGeoTiff(p, g).ok();
         }},
    };
}

// The old file a save replaces: distinct bytes, larger than any write limit below.
std::string OldBytes() { return "old file " + std::string(20000, 'o') + " end"; }

// A failed save must leave the folder as it was: the old file, byte for byte, and nothing else.
void ExpectOldFileAlone(const test::TempDir& dir, const std::string& path, const std::string& old,
                        const std::vector<std::string>& others = {})
{
    // Comparing the content catches a writer that truncates or overwrites in place. Comparing the
    // names below catches temporary files left next to the target.
    EXPECT_EQ(ReadAll(path), old) << "the old file was touched";
    std::vector<std::string> names = dir.names(), want = others;
    want.push_back(fs::path(path).filename().string());
    // A folder is listed in no fixed order, so both lists are sorted before they are compared.
    std::sort(names.begin(), names.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want) << "a failed save left a file behind";
}

// Writes fail beyond `bytes` in any file for as long as it lives (the
// process's file size limit): a writer that writes into the old file in
// place destroys it.
class FileSizeLimit {
public:
    // The limit holds for the whole process and not just for the writer under test, so an instance
    // should live only as long as the one save it is meant to break.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond
        // the limit returns an error instead, and that error is what the writers have to notice.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit is copied unchanged, since a process
        // without privileges could not raise it again and the destructor would then fail to
        // restore the old state.
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    // The limit is lifted before the old signal handling returns, so there is no moment at which a
    // write could still raise a SIGXFSZ that is no longer ignored.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

// Each writer first saves over an old file under a limit of 200 bytes, which must fail and change
// nothing. It then repeats the same save without the limit, which shows that the limit alone
// caused the failure.
TEST(SafeSaving, EveryWriterKeepsTheOldFileWhenAWriteFails)
{
    CVoxDoc doc;
    ViewState view;
    // 24^3 gives 13824 nodes, or 55296 bytes as floats, so a volume written in binary goes far
    // beyond the 200 bytes allowed.
    MakeVolume(doc, view, 24);
    for (const Writer& w : EveryWriter()) {
        SCOPED_TRACE(w.name);
        RecordingUi ui;
        test::TempDir dir;
        const std::string path = dir.write(w.file, OldBytes());
        // Declared outside the block so that the result outlives the limit. The expectations run
        // once the limit is gone, because test output sent to a file would be subject to it too.
        bool wrote;
        {
            const FileSizeLimit limit(200);
            wrote = w.write(path, doc, view);
        }
        EXPECT_FALSE(wrote) << "a failed write reported as success";
        ExpectOldFileAlone(dir, path, OldBytes());
        // Without the limit the same save goes through.
        EXPECT_TRUE(w.write(path, doc, view));
        // The success reported above is not enough: the content must differ from the old bytes, or
        // a save that did nothing would pass.
        EXPECT_NE(ReadAll(path), OldBytes());
        EXPECT_EQ(dir.names().size(), 1u);
    }
}

// A small tmpfs filled up to the last block: a real full disk. Needs the
// right to mount (root outside a restricted container); skipped elsewhere.
class FullDisk {
public:
    FullDisk()
    {
        // The error code overload keeps a failure from throwing. If the folder is missing the
        // mount fails as well, and mounted() reports both cases.
        std::error_code ec;
        fs::create_directories(dir_.path() / "disk", ec);
        mounted_ = ::mount("tmpfs", disk().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m") == 0;
    }
    // The destructor body runs before dir_ is destroyed, so the disk is detached before the
    // temporary folder beneath it is cleaned up. MNT_DETACH lets this succeed even if a file on
    // the disk is still open.
    ~FullDisk()
    {
        if (mounted_)
            ::umount2(disk().c_str(), MNT_DETACH);
    }
    // Must be checked before Fill(). Without the mount, disk() is an ordinary folder, and Fill()
    // would go on writing into the file system that holds it.
    bool mounted() const { return mounted_; }
    std::string disk() const { return (dir_.path() / "disk").string(); }
    // Fills what is left with one file.
    void Fill()
    {
        const int fd = ::open((disk() + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char> block(4096, 'f');
        // Whole blocks go first for speed. A short write still counts as progress, and the loop
        // ends when a write returns an error. The loop after it then takes single bytes until not
        // even one fits.
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }

private:
    test::TempDir dir_;
    bool mounted_ = false;
};

TEST(SafeSaving, EveryWriterOnAFullDiskSaysSoAndKeepsTheOldFile)
{
    CVoxDoc doc;
    ViewState view;
    // 1000 nodes are 4000 bytes as floats, small beside the 2 MiB disk, which also has to hold the
    // old file and the new one at the same time during the second save.
    MakeVolume(doc, view, 10); // every file fits the disk once there is room
    for (const Writer& w : EveryWriter()) {
        SCOPED_TRACE(w.name);
        // Each writer gets a fresh disk, so neither the filler nor a file from the previous round
        // takes part.
        FullDisk disk;
        // GTEST_SKIP returns from the whole test, so a mount that is refused for the first writer
        // skips the others as well.
        if (!disk.mounted())
            GTEST_SKIP() << "no right to mount a tmpfs here";
        RecordingUi ui;
        const std::string path = disk.disk() + "/" + w.file;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file. The old bytes are therefore on the disk before Fill() takes the rest of the
        // space.
        std::ofstream(path, std::ios::binary) << OldBytes();
        disk.Fill();
        EXPECT_FALSE(w.write(path, doc, view)) << "a save onto a full disk reported as success";
        EXPECT_EQ(ReadAll(path), OldBytes());
        std::vector<std::string> names;
        // The mounted disk is listed directly, because the TempDir that holds it is private to
        // FullDisk.
        for (const auto& e : fs::directory_iterator(disk.disk()))
            names.push_back(e.path().filename().string());
        std::vector<std::string> want = {"filler", w.file};
        std::sort(names.begin(), names.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names, want);
        ::unlink((disk.disk() + "/filler").c_str());
        EXPECT_TRUE(w.write(path, doc, view)) << "with room again the save goes through";
    }
}

TEST(SafeSaving, EveryWriterSavesALongNameAndKeepsTheModeOfTheFileItReplaces)
{
    CVoxDoc doc;
    ViewState view;
    MakeVolume(doc, view, 6);
    for (const Writer& w : EveryWriter()) {
        SCOPED_TRACE(w.name);
        RecordingUi ui;
        // substr(1) drops the one-letter stem of the table's file name, so "v.grd" becomes 250
        // times 'n' plus ".grd". That makes 254 bytes, just under the usual limit of 255 for one
        // name.
        test::TempDir dir;
        // 250 bytes before the extension: any temporary name longer than the target's fails.
        const std::string path = dir.write(std::string(250, 'n') + std::string(w.file).substr(1), OldBytes());
        // 0600 is not what a newly created file gets under a common umask such as 022, which would
        // give 0644. A writer that forgets to carry the mode over is therefore noticed.
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        EXPECT_TRUE(w.write(path, doc, view));
        EXPECT_NE(ReadAll(path), OldBytes());
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // st_mode also holds the file type; the mask 07777 leaves just the permission bits and the
        // set-id and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(dir.names().size(), 1u) << "a save left a file behind";
    }
}

// The save has to follow the links to the real file and replace that one. Replacing the path as
// given would turn the link itself into a regular file and leave the target with its old content.
TEST(SafeSaving, ASaveThroughASymlinkReplacesItsTargetAndKeepsModeAndLink)
{
    RecordingUi ui;
    test::TempDir dir;
    CVoxDoc doc;
    ViewState view;
    MakeVolume(doc, view, 4);
    fs::create_directories(dir / "data");
    const std::string target = dir.write("data/real.grd", OldBytes());
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // A chain: link -> relative link -> the file.
    fs::create_symlink("data/real.grd", dir / "near.grd");
    fs::create_symlink(dir / "near.grd", dir / "far.grd");
    ASSERT_EQ(WriteGridFile(dir.file("far.grd"), doc), GridOk);
    EXPECT_TRUE(fs::is_symlink(dir / "far.grd"));
    EXPECT_TRUE(fs::is_symlink(dir / "near.grd"));
    // read_symlink returns the stored text, so this also shows that the link is still relative and
    // was not recreated with a resolved path.
    EXPECT_EQ(fs::read_symlink(dir / "near.grd"), "data/real.grd");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // 4^3 = 64 nodes of four bytes follow the header, so the target must be exactly 256 bytes
    // longer than the header. The 20013 old bytes can't pass for that.
    EXPECT_EQ(std::size_t(st.st_size), kGridHeaderSize + 4 * doc.NodeCount());
    EXPECT_EQ(fs::directory_iterator(dir / "data")->path().filename(), "real.grd");

    // A link to a file not there yet creates that file; a new file takes 0666 less the umask.
    fs::create_symlink("data/new.grd", dir / "dangling.grd");
    // The umask is pinned so that the expected mode doesn't depend on the environment: 0666 less
    // 022 is 0644. umask returns the former value, which is put back after the save.
    const mode_t mask = ::umask(022);
    ASSERT_EQ(WriteGridFile(dir.file("dangling.grd"), doc), GridOk);
    ::umask(mask);
    // The link text "data/new.grd" is relative to the folder of the link, so the new file must
    // appear there and not relative to the working directory.
    ASSERT_EQ(::stat(dir.file("data/new.grd").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.grd"));
}

// Two names share one file at first. The save puts a new file under the saved name, so the other
// name keeps the old one. Writing in place would change what both names show.
TEST(SafeSaving, AHardLinkKeepsTheOldContentWhileTheSavedNameGetsTheNew)
{
    test::TempDir dir;
    const std::string path = dir.write("a.txt", "old");
    fs::create_hard_link(path, dir / "b.txt");
    AtomicFile f(path);
    ASSERT_TRUE(f.write(std::string("new")) && f.commit());
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(ReadAll(dir.file("b.txt")), "old");
}

TEST(SafeSaving, ALargeBlockIsSavedWholeWhileItsPiecesGoToTheDisk)
{
    // Blocks of several pieces, after a small head: every byte in its place.
    test::TempDir dir;
    const std::string path = dir.write("big.grd", "old");
    // Nine mebibytes and three bytes: too long for a single small piece, and with an odd
    // remainder, so the last piece can't be a full one either.
    std::string block((std::size_t(9) << 20) + 3, '\0');
    // The bytes change with their index, so a lost, repeated or shifted byte is noticed, which a
    // constant fill would hide.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = char((i * 2654435761u) >> 13);
    AtomicFile f(path);
    // The four bytes of "head" shift the large block off any round offset, and the five bytes
    // after it show that the write position is right once the block is done. The file should have
    // 9437196 bytes.
    ASSERT_TRUE(f.write(std::string("head")) && f.write(block) && f.write(block.data(), 5) && f.commit());
    // EXPECT_TRUE on the comparison, and not EXPECT_EQ, keeps a failure from printing more than
    // nine mebibytes twice.
    EXPECT_TRUE(ReadAll(path) == "head" + block + block.substr(0, 5));
}

TEST(SafeSaving, LongNamesSaveAndAnUncommittedSaveLeavesNothing)
{
    test::TempDir dir;
    const std::string path = dir.file(std::string(250, 'n') + ".grd");
    {
        // The inner scope ends without commit(), so the destructor has to drop the data. The
        // folder is empty during the save as well as after it, since the data gets a name only at
        // the commit.
        AtomicFile f(path);
        ASSERT_TRUE(f.ok());
        ASSERT_TRUE(f.write(std::string("abc")));
        EXPECT_TRUE(dir.names().empty()) << "the temporary file has a name";
    }
    EXPECT_TRUE(dir.names().empty());
    AtomicFile f(path);
    ASSERT_TRUE(f.write(std::string("abc")) && f.commit());
    EXPECT_EQ(ReadAll(path), "abc");
    // Nothing to replace that is not a file: a folder keeps its place.
    fs::create_directories(dir / "folder.grd");
    // The refusal comes from the constructor, so a caller learns through ok() that the target
    // can't be replaced before it has written anything.
    EXPECT_FALSE(AtomicFile(dir.file("folder.grd")).ok());
}

TEST(SafeSaving, HiddenFilesOfInterruptedSavesAreRemovedOnceTheirProcessIsGone)
{
    test::TempDir dir;
    // A process id that is surely gone: a child that has ended.
    const pid_t gone = ::fork();
    // The child leaves through _exit, which runs no exit handlers and flushes no copied stdio
    // buffers of the test program. The parent then waits for it, because an unreaped child would
    // still occupy its process id.
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // The hidden names carry the id of the process that saves, followed by a counter. The id
    // decides whether the file is stale: the ended child's file may go, while the one with this
    // process's own id belongs to a save that could still be running.
    const std::string stale = ".~vox" + std::to_string(gone) + "-3.tmp";
    const std::string live = ".~vox" + std::to_string(::getpid()) + "-999.tmp";
    dir.write(stale, "x");
    dir.write(live, "y");
    // Begins and ends like the others but has no number where the process id belongs, so no owner
    // can be looked up and the file must stay.
    dir.write(".~voxnot-a-pid.tmp", "z");
    EXPECT_EQ(RemoveStaleSaveFiles(dir.path().string()), 1);
    std::vector<std::string> names = dir.names();
    std::sort(names.begin(), names.end());
    // Digits sort before letters, so the name with the process id comes ahead of the one with
    // "not-a-pid".
    EXPECT_EQ(names, (std::vector<std::string>{live, ".~voxnot-a-pid.tmp"}));
}

TEST(SafeSaving, ASaveKilledHalfwayLeavesTheOldFileAndNothingElse)
{
    test::TempDir dir;
    const std::string path = dir.write("big.grd", OldBytes());
    // The pipe lets the parent wait until the child has really written its data. Killing it after
    // a fixed delay might hit before the first write and prove nothing.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        AtomicFile f(path);
        const std::string block(1 << 20, 'n');
        for (int i = 0; i < 8; ++i)
            f.write(block);
        // Pushes what is still in the stdio buffer to the kernel before the child reports ready,
        // so that all eight mebibytes are written when the kill arrives.
        std::fflush(f.handle());
        (void)!::write(ready[1], "r", 1);
        // The child must not leave this block: returning would run the destructor of f, which
        // cleans up in an orderly way, and would carry on with the test in a second process.
        for (;;)
            ::pause(); // killed before the commit
    }
    char c;
    // Blocks until the child has sent its byte. SIGKILL can't be caught, so no code of the child
    // tidies up afterwards and the unfinished data has to vanish by itself.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ExpectOldFileAlone(dir, path, OldBytes());
}

TEST(SafeSaving, AStoppedSaveKeepsTheOldFileAndLeavesNothing)
{
    CVoxDoc doc;
    ViewState view;
    MakeVolume(doc, view, 8);
    const GridHeader h = doc.grid.Header();
    // Points into the document's own array, so doc must stay alive and its values must not be
    // resized while the cases run.
    const float* v = doc.grid.values.data();
    struct Case {
        const char* name;
        const char* file;
        std::function<int(const std::string&, RecordingProgress&)> write;
        // The code this writer returns for a stop by the user, which is kept apart from the code
        // of a failed write.
        int cancelled;
    };
    // The first two writers are handed the indicator directly. The scene writer has no such
    // parameter and ignores the argument, so for it the stop comes through the RecordingUi that is
    // alive during the call.
    const std::vector<Case> cases = {
        {"grid file", "v.grd", [&](const std::string& p, RecordingProgress& r) { return WriteGridFile(p, h, v, "DSGD", &r); }, GridCancelled},
        {"VTK image data", "v.vti", [&](const std::string& p, RecordingProgress& r) { return WriteVtiFile(p, h, v, &r); }, VtiCancelled},
        {"scene file", "v.g3d", [&](const std::string& p, RecordingProgress&) { return WriteSceneFile(p, doc, view); }, SceneCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        RecordingUi ui;
        ui.progressRec.cancelAtPoll = 1;
        const std::string path = dir.write(c.file, OldBytes());
        EXPECT_EQ(c.write(path, ui.progressRec), c.cancelled);
        EXPECT_TRUE(ui.progressRec.cancellable());
        // The user asked for the stop, so it must not be announced as an error.
        EXPECT_TRUE(ui.messages.empty());
        ExpectOldFileAlone(dir, path, OldBytes());
    }
}

// ---------------------------------------------------------------- reading

TEST(SafeReading, AStoppedReadOfAnImageOrASceneChangesNothing)
{
    CVoxDoc source;
    ViewState sourceView;
    MakeVolume(source, sourceView, 8);
    test::TempDir dir;
    ASSERT_EQ(WriteVtiFile(dir.file("v.vti"), source.grid.Header(), source.grid.values.data()), VtiOk);
    {
        // This recorder serves only the write of the scene and is gone before the loop below
        // creates the ones that cancel.
        RecordingUi quiet;
        ASSERT_EQ(WriteSceneFile(dir.file("v.g3d"), source, sourceView), SceneOk);
    }
    // Each entry tells whether the reader returned its own code for a cancelled read, so a refusal
    // for another reason does not count as a stop.
    const std::function<int(CVoxDoc&)> reads[] = {
        [&](CVoxDoc& d) { return ReadVtiFile(d, dir.file("v.vti")) == VtiCancelled; },
        [&](CVoxDoc& d) {
            ViewState v;
            return ReadSceneFile(dir.file("v.g3d"), d, v) == SceneCancelled;
        },
    };
    for (const auto& read : reads) {
        RecordingUi ui;
        ui.progressRec.cancelAtPoll = 1;
        CVoxDoc doc;
        // Eight values of 5 can't be mistaken for the file's content, which has 512 nodes between
        // 0 and 1. A reader that stores into the document before it has finished would change
        // them.
        doc.grid.values.assign(8, 5.0f);
        EXPECT_TRUE(read(doc));
        EXPECT_TRUE(ui.progressRec.cancellable());
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(doc.grid.values, std::vector<float>(8, 5.0f));
        // An indicator that was begun must also be ended when the read is stopped, or it would
        // stay on the screen.
        EXPECT_EQ(ui.progressRec.begins(), ui.progressRec.ends());
    }
}

// What every reader is asked to read in the tests below; true when it refused.
struct Reader {
    const char* name;
    // Refusal is expressed in the terms of each reader: some return an enum other than Ok, some a
    // negative number, the colour reader zero or less, and the identification a null pointer.
    std::function<bool(const std::string&)> refuses;
};

std::vector<Reader> EveryReader()
{
    // The "file kind" row returns true whatever the result is, through the comma operator, because
    // for it only the time matters: it must come back without waiting for the file.
    return {
        {"grid file", [](const std::string& p) { CVoxDoc d; return ReadGridFile(d, p, false) != GridOk; }},
        {"VTK image data", [](const std::string& p) { CVoxDoc d; return ReadVtiFile(d, p) != VtiOk; }},
        {"scene file", [](const std::string& p) { CVoxDoc d; ViewState v; return ReadSceneFile(p, d, v) != SceneOk; }},
        {"point file", [](const std::string& p) { PointFileInfo i; return PrescanPointFile(p, PrescanSource::Menu, i) != 0; }},
        {"Post file", [](const std::string& p) { AnnotationSet s; return CountPostFile(p, s) != 0; }},
        {"Post data", [](const std::string& p) { AnnotationSet s; s.postPath = p; s.postColumns = 3; return LoadPostData(s) < 0; }},
        {"surface", [](const std::string& p) { SceneObject o; return ReadSurferGrid(o, p) < 0; }},
        {"3D solid", [](const std::string& p) { SceneObject o; return ReadGrid3D(o, p) < 0; }},
        {"well log", [](const std::string& p) { SceneObject o; return ReadWellLog(o, p) < 0; }},
        {"colour file", [](const std::string& p) { ColorScale s; return ReadColorFile(p, s) <= 0; }},
        {"texture bytes", [](const std::string& p) { std::string b; return ReadFileBytes(p, b) != 0; }},
        {"file kind", [](const std::string& p) { return FileKindOfFile(p), true; }}, // by extension; must not wait
        {"identification", [](const std::string& p) { return IdentifyFile(p) == nullptr; }},
        {"open any volume", [](const std::string& p) { VolumeData v; return !OpenVolumeFile(p, {}, v).ok(); }},
    };
}

// Runs `reader` in a child process and waits at most a few seconds: a reader
// that waits on a FIFO would hang the test. 0 refused, 1 read, 2 hung.
int RefusedInTime(const std::function<bool()>& reader)
{
    // The reader runs in a child because a blocked open or an endless read can't be interrupted
    // from within. The parent stays free to count the time and end the child.
    const pid_t child = ::fork();
    if (child == 0) {
        RecordingUi ui;
        ::_exit(reader() ? 0 : 1);
    }
    // 300 rounds of 10 ms make about three seconds. WNOHANG returns 0 while the child is still
    // running, so the loop ends early as soon as the reader is done.
    for (int waited = 0; waited < 300; ++waited) {
        int status = 0;
        // A child ended by a signal gives 3, so a crash in a reader is told apart from a refusal,
        // a successful read and a hang.
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return 2;
}

TEST(SafeReading, EveryReaderRefusesAFifoAFolderAndADeviceAtOnce)
{
    test::TempDir dir;
    const std::string fifo = dir.file("pipe.grd");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir / "folder.g3d");
    // Each target fails in its own way if it is opened carelessly: a FIFO without a writer blocks
    // in open, a folder opens but can't be read, and /dev/zero never comes to an end.
    const std::string targets[] = {fifo, dir.file("folder.g3d"), "/dev/zero"};
    for (const Reader& r : EveryReader())
        for (const std::string& t : targets)
            EXPECT_EQ(RefusedInTime([&] { return r.refuses(t); }), 0) << r.name << " on " << t;
}

TEST(SafeReading, PathsNamedInsideFilesAreCheckedBeforeTheyAreOpened)
{
    test::TempDir dir;
    const std::string fifo = dir.file("texture.bmp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(IsRegularFile(fifo));
    EXPECT_FALSE(IsRegularFile(dir.path().string()));
    // Two bytes are enough for true: the check looks at the kind of file and not at whether the
    // content is a valid picture.
    EXPECT_TRUE(IsRegularFile(dir.write("t.bmp", "BM")));
    // A stored Post path that names a FIFO: its points are not read, at once.
    EXPECT_EQ(RefusedInTime([&] {
                  AnnotationSet s;
                  s.postPath = fifo;
                  s.postColumns = 3;
                  s.postColX = 1;
                  return LoadPostData(s) < 0;
              }),
              0);
}

// A progress indicator that cuts the file being read short at its n-th step:
// the file shrinks under the reader, as when a copy or a full disk truncates it.
class CuttingUi : public RecordingUi {
public:
    class Cutter : public ProgressReporter {
    public:
        std::string path;
        // The length in bytes that the file keeps after the cut.
        off_t to = 0;
        int atStep = 1;
        // Becomes true only when truncate succeeded. The test checks it afterwards, because a
        // reader that makes fewer steps than atStep would otherwise pass without ever meeting a
        // shortened file.
        bool cut = false;
        void Begin(const std::string&, int, int, int) override {}
        int Step() override
        {
            // The counter goes up on the left of the &&, so steps are counted after the cut as
            // well. It equals atStep just once, hence there is one attempt to cut.
            if (++steps_ == atStep && !cut)
                cut = ::truncate(path.c_str(), to) == 0;
            return steps_;
        }
        void End() override {}

    private:
        int steps_ = 0;
    };
    Cutter cutter;
    // Hands the readers the cutter in place of the recording indicator, so the cut happens inside
    // their own progress calls, in the middle of the read.
    ProgressReporter& progress() override { return cutter; }
};

TEST(SafeReading, AFileCutShortWhileItIsReadIsRefusedAsDamagedAndChangesNothing)
{
    CVoxDoc source;
    ViewState sourceView;
    // 128^3 = 2097152 nodes take eight mebibytes as floats, so the early steps come while most of
    // the data is still unread.
    MakeVolume(source, sourceView, 128); // 2 million nodes: several blocks of every reader
    test::TempDir dir;
    struct Case {
        const char* name;
        const char* file;
        std::function<bool(const std::string&)> write;
        std::function<int(const std::string&, CVoxDoc&)> read;
        int damaged;
        std::vector<int> steps; // the indicator's steps at which the file is cut
    };
    const std::vector<Case> cases = {
        {"grid file", "v.grd", [&](const std::string& p) { return WriteGridFile(p, source) == GridOk; },
         [](const std::string& p, CVoxDoc& d) { return ReadGridFile(d, p, false); }, GridBadFormat, {1, 2, 1000}},
        {"VTK image data", "v.vti", [&](const std::string& p) { return WriteVtiFile(p, source) == VtiOk; },
         [](const std::string& p, CVoxDoc& d) { return ReadVtiFile(d, p); }, VtiBadFormat, {1, 2, 1000}},
        {"scene file", "v.g3d", [&](const std::string& p) { return WriteSceneFile(p, source, sourceView) == SceneOk; },
         [](const std::string& p, CVoxDoc& d) {
             ViewState v;
             return ReadSceneFile(p, d, v);
         },
         SceneDamaged, {1, 2}},
    };
    for (const Case& c : cases) {
        // The file is written anew for each step, since the previous round has left it at a third
        // of its length.
        for (const int step : c.steps) {
            SCOPED_TRACE(std::string(c.name) + ", cut at step " + std::to_string(step));
            const std::string path = dir.file(c.file);
            ASSERT_TRUE(c.write(path));
            const off_t size = off_t(fs::file_size(path));
            CuttingUi ui;
            ui.cutter.path = path;
            ui.cutter.to = size / 3;
            ui.cutter.atStep = step;
            CVoxDoc doc;
            // The document starts as a valid 2 x 2 x 2 volume whose eight values match its
            // dimensions. A reader that changed it before noticing the damage would leave other
            // values.
            doc.grid.nx = doc.grid.ny = doc.grid.nz = 2;
            doc.grid.values.assign(8, 5.0f);
            EXPECT_EQ(c.read(path, doc), c.damaged);
            EXPECT_TRUE(ui.cutter.cut) << "the file was not cut while it was read";
            ASSERT_FALSE(ui.messages.empty());
            EXPECT_EQ(doc.grid.values, std::vector<float>(8, 5.0f)) << "the document changed";
        }
    }
}

// Values read through a mapping while the file is cut short under it: the
// pages past the new end read as zeros instead of killing the program, and
// the reader learns of it; a fault in a mapping that is not ours still ends
// the program as it would have.
TEST(SafeReading, AMappedFileCutShortReadsAsZerosAndSaysSo)
{
    test::TempDir dir;
    // 64 pages filled with ones, so a zero read later can't come from the file but only from a
    // page past its new end.
    const std::string path = dir.write("m.bin", std::string(64 * 4096, '\x01'));
    {
        InputFile in(path);
        MappedFile map;
        ASSERT_TRUE(map.Map(in.fd(), in.size()));
        ASSERT_TRUE(map.Populate(0, map.size()));
        EXPECT_EQ(map.data()[map.size() - 1], 1);
        ASSERT_EQ(::truncate(path.c_str(), 16 * 4096), 0);
        EXPECT_EQ(map.data()[16 * 4096 - 1], 1) << "before the cut";
        // No page past the cut has been touched yet. Cutting the file does not by itself set the
        // flag; it is raised by the first access that goes wrong.
        EXPECT_FALSE(map.Shrank());
        EXPECT_EQ(map.data()[40 * 4096], 0) << "past the cut";
        EXPECT_EQ(map.data()[map.size() - 1], 0);
        // A zero is also a legitimate value, so code that reads through the mapping has to ask
        // Shrank() afterwards before it trusts what it got.
        EXPECT_TRUE(map.Shrank());
        EXPECT_FALSE(map.Populate(0, 4096)) << "a shrunk mapping reads nothing more";
    }
    {
        // The size taken before the cut: the pages past the end are refused before they are touched.
        MappedFile map;
        InputFile in(path);
        // The file now has 16 pages, but the mapping is made with the old size of 64, as if the
        // cut had come between taking the size and mapping. Mapping succeeds; only Populate finds
        // out.
        ASSERT_TRUE(map.Map(in.fd(), 64 * 4096));
        EXPECT_TRUE(map.Populate(0, 16 * 4096));
        EXPECT_FALSE(map.Populate(20 * 4096, 4096));
        EXPECT_TRUE(map.Shrank());
    }
    // Ended by the fault: killed by SIGBUS, or by a sanitizer's report of it (never a zero read on).
    const auto endedByTheFault = [](int status) {
        // The statement below exits with 0 or 2 if the read returns at all. Neither is accepted
        // here, so the test passes only if the access itself ended the process.
        return WIFSIGNALED(status) ? WTERMSIG(status) == SIGBUS : WIFEXITED(status) && WEXITSTATUS(status) == 1;
    };
    // The child maps the file with plain mmap, so the fault on page 40 lies outside every
    // MappedFile and must not be covered up. The volatile pointer keeps the compiler from dropping
    // the read.
    EXPECT_EXIT(
        {
            const int fd = ::open(path.c_str(), O_RDONLY);
            auto* p = static_cast<volatile unsigned char*>(::mmap(nullptr, 64 * 4096, PROT_READ, MAP_SHARED, fd, 0));
            std::_Exit(p[40 * 4096] == 0 ? 0 : 2);
        },
        endedByTheFault, "");
}

// Where no mapping can be had (here: every slot of the SIGBUS handler taken),
// the grid reader and the grid-file store read with pread, value for value.
TEST(SafeReading, WithoutAMappingGridFilesAreReadWithPread)
{
    test::TempDir dir;
    GridHeader h;
    h.nx = 300;
    h.ny = 200;
    h.nz = 20; // several pieces of the reader
    h.xMax = h.yMax = h.zMax = 1;
    h.valueMin = 0;
    h.valueMax = 1;
    std::vector<float> values(h.NodeCount());
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = float(i % 1000) / 1000.0f;
    // Lies far outside the value range of 0 to 1 and must come back as kBlankValue from each of
    // the paths below, so the replacement is tested along with the plain values.
    values[12345] = 2e10f; // a file's "no value"
    const std::string path = dir.file("p.grd");
    ASSERT_EQ(WriteGridFile(path, h, values.data()), GridOk);
    std::vector<float> expected = values;
    expected[12345] = kBlankValue;
    InputFile in(path);
    std::vector<std::unique_ptr<MappedFile>> taken;
    // Maps the same file again and again until a mapping is refused. The objects are kept in the
    // vector, because destroying one would free its slot and let the code under test map after
    // all. The cap of 10000 ends the loop if there is no limit.
    for (;;) {
        auto m = std::make_unique<MappedFile>();
        if (!m->Map(in.fd(), in.size()))
            break;
        taken.push_back(std::move(m));
        ASSERT_LT(taken.size(), 10000u);
    }
    // At least one mapping must have worked; otherwise the refusal would have nothing to do with
    // the slots being used up.
    ASSERT_FALSE(taken.empty());
    VolumeData v;
    ASSERT_TRUE(ReadGridData(path, {}, v));
    EXPECT_EQ(v.values, expected);
    GridFileStore store;
    ASSERT_TRUE(store.Open(path));
    // Without a mapping there is no memory to point a slab into, so ReadSlab has to copy the
    // values. This also confirms that the store really took the other path.
    EXPECT_FALSE(store.CanLend());
    ZSlab slab;
    ASSERT_TRUE(store.ReadSlab(0, h.nz, 0, slab));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), slab.data));
    // Regions of whole rows and of part rows, and a conversion to a chunked store, by pread as well.
    for (const std::int64_t x0 : {0, 7}) {
        // x0 = 0 selects the full rows 0 to 300 with y from 41 to 190 and z from 0 to 19, or
        // 849300 values. x0 = 7 selects x from 7 to 250, y from 3 to 190 and z from 2 to 19, or
        // 772497 values. Upper bounds are exclusive.
        const std::int64_t x1 = x0 ? 250 : h.nx, y0 = x0 ? 3 : 41, y1 = 190, z0 = x0 ? 2 : 0, z1 = 19;
        std::vector<float> region(std::size_t((x1 - x0) * (y1 - y0) * (z1 - z0)));
        ASSERT_TRUE(store.ReadRegion(x0, x1, y0, y1, z0, z1, region.data()));
        std::size_t differ = 0, at = 0;
        for (std::int64_t k = z0; k < z1; ++k)
            for (std::int64_t j = y0; j < y1; ++j)
                for (std::int64_t i = x0; i < x1; ++i)
                    differ += region[at++] != expected[std::size_t(i + h.nx * (j + h.ny * k))];
        EXPECT_EQ(differ, 0u) << x0;
    }
    const std::string zarr = dir.file("p.zarr");
    ASSERT_TRUE(ConvertGridFileToZarr(path, zarr, {}));
    ZarrStore converted;
    ASSERT_TRUE(converted.Open(zarr));
    std::vector<float> back(expected.size());
    ASSERT_TRUE(converted.ReadRegion(0, 0, h.nx, 0, h.ny, 0, h.nz, back.data()));
    EXPECT_EQ(back, expected);
}

// A grid file streamed in place: a slab handed out straight from the mapping
// is read after the file was cut short (as a streaming pass would); the store
// then fails with the damaged file's message, and so does every later read.
TEST(SafeReading, AGridFileStoreSeesAFileCutShortUnderItsSlabs)
{
    test::TempDir dir;
    GridHeader h;
    h.nx = 40;
    h.ny = 30;
    h.nz = 20;
    h.xMax = h.yMax = h.zMax = 1;
    h.valueMin = 0;
    h.valueMax = 1;
    const std::vector<float> values(h.NodeCount(), 0.5f);
    const std::string path = dir.file("s.grd");
    // Cut to a quarter of the values, and by one value (inside the last page, which stays readable).
    for (const off_t cut : {off_t(values.size()), off_t(values.size()) * 4 - 4}) {
        SCOPED_TRACE("cut to " + std::to_string(cut) + " bytes of values");
        ASSERT_EQ(WriteGridFile(path, h, values.data()), GridOk);
        GridFileStore store;
        ASSERT_TRUE(store.Open(path));
        ZSlab slab;
        ASSERT_TRUE(store.ReadSlab(0, h.nz, 0, slab));
        // An empty owned buffer means that slab.data points into the mapping, which is the case
        // this test is about. A copied slab would not notice the cut at all.
        EXPECT_TRUE(slab.owned.empty()) << "the slab is not read from the mapping";
        ASSERT_EQ(::truncate(path.c_str(), kGridHeaderSize + cut), 0);
        double sum = 0;
        for (std::size_t i = 0; i < values.size(); ++i)
            sum += slab.data[i];
        // The whole file would add up to 12000. After the first cut only 6000 values of 0.5 are
        // left, after the second the sum is 11999.5, because what lies past the end reads as zero.
        EXPECT_LT(sum, 0.5 * double(values.size())) << "the values past the cut are the file's";
        // Asked after the values were read, since the slab itself can't tell. In the case with one
        // value missing no access faults, so the store has to notice the shorter file in another
        // way.
        const Result status = store.Status();
        EXPECT_FALSE(status);
        EXPECT_EQ(status.message, "文件格式不对！");
        // The first layer takes 4800 bytes and is still in the file after either cut, yet it is
        // refused: once damaged, the store stays failed.
        EXPECT_FALSE(store.ReadSlab(0, 1, 0, slab));
    }
    // Cut after the open, before the walk: refused at once, nothing visited.
    ASSERT_EQ(WriteGridFile(path, h, values.data()), GridOk);
    GridFileStore again;
    ASSERT_TRUE(again.Open(path));
    // Half of the values remain, so the first layers could still be read. The walk must
    // nevertheless fail before its first callback, so that no consumer works on part of a damaged
    // file.
    ASSERT_EQ(::truncate(path.c_str(), kGridHeaderSize + off_t(values.size()) * 2), 0);
    int visited = 0;
    const Result walk = ForEachSlab(again, 2, 1, [&](const ZSlab&) {
        ++visited;
        return Result::Ok();
    });
    EXPECT_FALSE(walk);
    EXPECT_EQ(walk.message, "文件格式不对！");
    EXPECT_EQ(visited, 0);
}

TEST(SafeReading, TextReadersRefuseBinaryContentAndAbsurdLinesBeforeHoldingThem)
{
    test::TempDir dir;
    std::string binary = "1 2 3 4\n";
    // The explicit length keeps the NUL bytes, where the literal would otherwise end. The literal
    // is split after \x7f because E is a hexadecimal digit and would be taken into the escape.
    binary += std::string("\x7f" "ELF\0\0\0\0", 8) + std::string(100000, '\x01');
    std::string columns;
    for (int i = 0; i < 10001; ++i)
        columns += "1 ";
    // Six characters and 2^20 digits, so the line is just over a mebibyte even without its line
    // end.
    const std::string longLine = "1 2 3 " + std::string(std::size_t(1) << 20, '4') + "\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"binary", binary, "文件格式不对！这不是文本文件。"},
        {"binary without a NUL byte", "1 2 3 4\n" + std::string(2000, '\x01') + "\xff\x80", "文件格式不对！这不是文本文件。"},
        {"a line over a mebibyte", longLine, "文件格式不对！文件中有超过1 MiB的行。"},
        {"a last line over a mebibyte without a line end", longLine.substr(0, longLine.size() - 1),
         "文件格式不对！文件中有超过1 MiB的行。"},
        {"10001 columns", columns + "\n1 2 3 4\n", "文件格式不对！第一行数据超过10000列。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("f.dat", c.bytes);
        {
            // Each reader gets its own recorder, so the comparison below shows that it gave
            // exactly one message and that both readers use the same words.
            RecordingUi ui;
            PointFileInfo info;
            EXPECT_EQ(PrescanPointFile(path, PrescanSource::Menu, info), -1);
            EXPECT_EQ(ui.texts(), std::vector<std::string>{c.message});
        }
        {
            RecordingUi ui;
            AnnotationSet set;
            EXPECT_EQ(CountPostFile(path, set), -1);
            EXPECT_EQ(ui.texts(), std::vector<std::string>{c.message});
        }
    }
    // At the limits the files are read.
    std::string wide;
    for (int i = 0; i < 10000; ++i)
        wide += "1 ";
    RecordingUi ui;
    PointFileInfo info;
    EXPECT_EQ(PrescanPointFile(dir.write("w.dat", wide + "\n"), PrescanSource::Menu, info), 0);
    EXPECT_EQ(info.columnCount, 10000);
    // Six characters, 2^20 - 7 digits and the line end make exactly one mebibyte, the longest line
    // these readers are meant to accept.
    EXPECT_EQ(PrescanPointFile(dir.write("l.dat", "1 2 3 " + std::string((1 << 20) - 7, '4') + "\n"),
                               PrescanSource::Menu, info),
              0);
}

TEST(SafeReading, BinaryIsToldFromTextInEitherEncoding)
{
    std::string noise;
    // A fixed start value gives the same bytes in every run. The unsigned product wraps by
    // definition, and % 255 plus 1 yields 1 to 255, so the noise has to be recognised without the
    // help of a NUL.
    for (unsigned v = 12345; noise.size() < 4096; v = v * 1103515245u + 12345u)
        noise.push_back(char(((v >> 16) % 255) + 1)); // random bytes, no NUL
    const struct {
        const char* name;
        std::string bytes;
        bool binary;
    } cases[] = {
        {"ASCII table", "x y z v\r\n1 2 3 4\t\f\n", false},
        {"UTF-8 Chinese", "深度 值\n1 2\n", false},
        {"GBK Chinese", "\xc9\xee\xb6\xc8 \xd6\xb5\n1 2\n", false},
        {"a damaged line among text", "1 2 3 4\n" + std::string("\x01\x02\xff", 3) + std::string(200, 'G') + "\n", false},
        {"a NUL byte", std::string("1 2 3 4\n\0", 9), true},
        {"random bytes", noise, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LooksBinary(c.bytes), c.binary) << c.name;
}

// ---------------------------------------------------------------- geometry

GridHeader Header(double x0, double x1, double v0 = 0, double v1 = 1)
{
    // Only the x extent and the value range come from the caller. The other axes are always
    // usable, so a refusal can be traced to the number under test. Three nodes per axis make the x
    // spacing half the extent.
    GridHeader h;
    h.nx = h.ny = h.nz = 3;
    h.xMin = x0, h.xMax = x1, h.yMin = 0, h.yMax = 1, h.zMin = 0, h.zMax = 1;
    h.valueMin = v0, h.valueMax = v1;
    return h;
}

struct BadGeometry {
    const char* name;
    GridHeader header;
};

std::vector<BadGeometry> BadGeometries()
{
    // Finite ends are not enough: -1.5e308 to 1.5e308 spans 3e308, beyond the largest double of
    // about 1.8e308. At the other end, 1e-310 over two cells gives 5e-311, below the smallest
    // normal double of about 2.2e-308.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    return {
        {"NaN extent", Header(nan, 1)},
        {"infinite extent", Header(0, inf)},
        {"span beyond a double", Header(-1.5e308, 1.5e308)},
        {"subnormal spacing", Header(0, 1e-310)},
        {"NaN value range", Header(0, 1, nan, 1)},
        {"infinite value range", Header(0, 1, 0, inf)},
        {"value range wider than a double", Header(0, 1, -1.7e308, 1.7e308)},
    };
}

TEST(SafeGeometry, GridAndVtiWritersRefuseAndReadersRefuseNonFiniteOrOverflowingGeometry)
{
    test::TempDir dir;
    const std::vector<float> values(27, 1.0f);
    EXPECT_TRUE(GeometryUsable(Header(0, 1)));
    EXPECT_TRUE(GeometryUsable(Header(5, 5))); // a flat axis is no overflow
    for (const BadGeometry& b : BadGeometries()) {
        SCOPED_TRACE(b.name);
        EXPECT_FALSE(GeometryUsable(b.header));
        EXPECT_EQ(WriteGridFile(dir.file("w.grd"), b.header, values.data()), GridWriteError);
        EXPECT_EQ(WriteVtiFile(dir.file("w.vti"), b.header, values.data()), VtiWriteError);
        // The writers must refuse before they create anything, so not even an empty file may
        // appear.
        EXPECT_TRUE(dir.names().empty());

        // The same header written by hand is refused by the grid reader.
        BinWriter w;
        w.bytes("DSGD", 4);
        for (std::int32_t n : {3, 3, 3})
            w.i32(n);
        for (double d : {b.header.xMin, b.header.xMax, b.header.yMin, b.header.yMax, b.header.zMin, b.header.zMax,
                         b.header.valueMin, b.header.valueMax})
            w.f64(d);
        w.bytes(values.data(), values.size() * 4);
        RecordingUi ui;
        CVoxDoc doc;
        EXPECT_EQ(ReadGridFile(doc, dir.write("bad.grd", w.data()), false), GridBadFormat);
        EXPECT_EQ(ui.texts(), std::vector<std::string>{"文件格式不对！"});
        // "添加3D 图元" reads the same file: extents that are no numbers are refused there too.
        const GridHeader& g = b.header;
        // Only the three cases with an unusable x extent are put to this reader. The subnormal
        // spacing and the value range cases are left out.
        if (!std::isfinite(g.xMin) || !std::isfinite(g.xMax) || !std::isfinite(g.xMax - g.xMin)) {
            SceneObject solid;
            EXPECT_LT(ReadGrid3D(solid, dir.file("bad.grd")), 0);
        }
        // Keeps the folder empty for the next round, whose check that the writers left no file
        // would otherwise find this one.
        std::filesystem::remove(dir / "bad.grd");
    }
}

TEST(SafeGeometry, SurferGridsWithUnusableCornersAreRefused)
{
    test::TempDir dir;
    const double nan = std::nan("");
    const struct {
        const char* name;
        double x0, x1;
    } cases[] = {{"NaN corner", nan, 1}, {"span beyond a double", -1.5e308, 1.5e308}, {"subnormal spacing", 0, 1e-320}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A complete 3 x 3 grid in the binary Surfer layout: signature, two 16-bit counts, six
        // doubles and nine floats. Since nothing else is missing, the refusal must come from the x
        // corners.
        BinWriter w;
        w.bytes("DSBB", 4);
        w.i16(3);
        w.i16(3);
        for (double d : {c.x0, c.x1, 0.0, 1.0, 0.0, 1.0})
            w.f64(d);
        for (int i = 0; i < 9; ++i)
            w.f32(float(i));
        RecordingUi ui;
        SceneObject o;
        EXPECT_LT(ReadSurferGrid(o, dir.write("s.grd", w.data())), 0);
    }
}

TEST(SafeGeometry, VtiReaderRefusesOriginsAndSpacingsThatAreNoUsableNumbers)
{
    test::TempDir dir;
    struct Case {
        const char* name;
        const char* origin;
        const char* spacing;
    };
    // WholeExtent runs from 0 to 2 in x, so a spacing of 1e308 gives a span of 2e308, which a
    // double can't hold although the spacing itself is finite.
    const Case cases[] = {
        {"NaN origin", "nan 0 0", "1 1 1"},
        {"infinite origin", "0 inf 0", "1 1 1"},
        {"spacing whose extent overflows", "0 0 0", "1e308 1 1"},
        {"subnormal spacing", "0 0 0", "1 1e-320 1"},
        {"origin plus span overflowing", "1.7e308 0 0", "1e308 1 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extents describe 3 x 2 x 2 nodes and the array holds twelve values, so apart from
        // origin and spacing the file is consistent and can't be refused for its size.
        const std::string xml = std::string("<?xml version=\"1.0\"?>\n<VTKFile type=\"ImageData\" version=\"1.0\">\n"
                                            "<ImageData WholeExtent=\"0 2 0 1 0 1\" Origin=\"") +
                                c.origin + "\" Spacing=\"" + c.spacing +
                                "\">\n<Piece Extent=\"0 2 0 1 0 1\"><PointData Scalars=\"v\">"
                                "<DataArray type=\"Float32\" Name=\"v\" format=\"ascii\">1 2 3 4 5 6 7 8 9 10 11 12"
                                "</DataArray></PointData></Piece></ImageData></VTKFile>\n";
        RecordingUi ui;
        CVoxDoc doc;
        EXPECT_EQ(ReadVtiFile(doc, dir.write("g.vti", xml)), VtiBadFormat);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_FALSE(doc.HasVolume());
    }
}

TEST(SafeGeometry, SceneFilesWithNonFiniteHeadsAreNeitherWrittenNorRead)
{
    RecordingUi ui;
    test::TempDir dir;
    CVoxDoc doc;
    ViewState view;
    MakeVolume(doc, view, 3);
    // A valid scene serves as the template. Each case works on a copy with one field overwritten,
    // so the damages don't add up.
    const std::vector<std::uint8_t> good = SceneFileBytes(doc, view);
    // The head holds single-precision extents and value range from byte 20 on.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const struct {
        const char* name;
        int field; // 0..7: xMin yMin zMin xMax yMax zMax valueMin valueMax
        float value;
    } cases[] = {{"NaN xMin", 0, nan}, {"infinite zMax", 5, inf}, {"NaN valueMax", 7, nan},
                 {"minus infinite xMax", 3, -inf}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = good;
        // Field 5, for example, lies at byte 20 + 4 * 5 = 40. memcpy is used because the byte
        // buffer promises no alignment for a float.
        std::memcpy(bytes.data() + 20 + 4 * c.field, &c.value, 4);
        CVoxDoc next;
        ViewState nextView;
        SceneFileInfo info;
        EXPECT_EQ(ParseSceneFile(bytes, next, nextView, info), SceneDamaged);
    }
    // A volume whose extent does not fit the file's single precision is not written.
    doc.grid.xMax = 1e300;
    // The same recorder has been alive since the start of the test, so earlier messages are
    // dropped before the exact comparison below.
    ui.messages.clear();
    EXPECT_EQ(WriteSceneFile(dir.file("s.g3d"), doc, view), SceneWriteFailed);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"保存文件失败！"});
    EXPECT_TRUE(dir.names().empty());
}

TEST(SafeGeometry, SceneObjectsWhoseGeometryIsNoNumberAreRefused)
{
    SceneObjectRecord base;
    base.type = 1; // a surface
    base.nRow = 2, base.nCol = 3;
    base.xSize = base.ySize = 1;
    // Two rows of three columns need six node values; the counts must agree or the object would be
    // refused for another reason.
    base.nodeValues.assign(6, 1.0);
    base.colorScale.SetDefault();
    {
        BinWriter w;
        WriteObject(w, base);
        BinReader r(w.data());
        SceneObjectRecord back;
        // The undamaged record must survive being written and read. Only then do the refusals
        // below prove anything about the single field that each case spoils.
        ASSERT_EQ(ReadObject(r, back), ObjectRead);
    }
    const double nan = std::nan("");
    const std::vector<std::pair<const char*, std::function<void(SceneObjectRecord&)>>> cases = {
        {"NaN corner", [=](SceneObjectRecord& o) { o.xLL = nan; }},
        {"infinite spacing", [](SceneObjectRecord& o) { o.ySize = std::numeric_limits<double>::infinity(); }},
        {"scene extent beyond a double", [](SceneObjectRecord& o) { o.sceneXMin = -1.7e308, o.sceneXMax = 1.7e308; }},
        {"NaN scale", [=](SceneObjectRecord& o) { o.scaleZ = nan; }},
        {"NaN colour range", [=](SceneObjectRecord& o) { o.colorMax = nan; }},
    };
    for (const auto& [name, damage] : cases) {
        SCOPED_TRACE(name);
        SceneObjectRecord o = base;
        damage(o);
        BinWriter w;
        // The object is written with its damaged field as it stands, so it is the reader that has
        // to find the unusable number.
        WriteObject(w, o);
        BinReader r(w.data());
        SceneObjectRecord back;
        EXPECT_EQ(ReadObject(r, back), ObjectOutOfRange);
    }
}

} // namespace
} // namespace vox

#pragma once
// Saving a file so that it is either the old file or the whole new one,
// whatever happens meanwhile (a full disk, a failed write, the program
// killed, the power cut).
//
// The new content goes into a temporary file in the target's folder: an
// unnamed one (O_TMPFILE) where the file system offers it, so that a killed
// program leaves nothing behind; elsewhere a short hidden name
// (".~vox<pid>-<n>.tmp", short enough that a target name of 250 bytes can
// still be saved), which the next save into that folder, and the window at
// its next start in the folders of the files last used, remove once the
// process that made it is gone. commit() flushes the file to the disk
// (fsync), gives it its name (linkat for an unnamed file), renames it over
// the target and flushes the folder. Destroyed without a commit, or after a
// failed step, it leaves the old file byte for byte and no other file.
//
// The target: a symbolic link is followed (the link stays, the file it
// points to is replaced, also through a chain of links); an existing file
// keeps its permission bits and, where the process may set them, its owner
// and group; a new file gets 0666 less the umask.
//
// Hard links: the saved name gets the new file; other names of the old file
// keep the old content. Keeping them would mean writing into the old file
// in place, which no failure can undo.
#include <cstddef>
#include <cstdio>
#include <string>

namespace vox {

class AtomicFile {
public:
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool ok() const { return file_ != nullptr && ok_; }
    bool write(const void* data, std::size_t size);
    bool write(const std::string& s) { return write(s.data(), s.size()); }
    // printf-style text output.
    bool printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    std::FILE* handle() { return file_; }
    // Puts the new file in place. False, with the old file untouched and the
    // temporary file gone, when any step failed (also an earlier write).
    bool commit();
    // The file that is replaced: the target with its links followed.
    const std::string& target() const { return target_; }

private:
    void Discard();
    std::string target_, dir_, named_; // named_: the temporary's name, once it has one
    int dirFd_ = -1;
    std::FILE* file_ = nullptr;
    bool ok_ = true;
    bool committed_ = false;
    long long startedTo_ = 0; // bytes whose writeback write() has started
};

// The target a save to `path` replaces: symbolic links followed to the file
// they name (existing or not). A loop or too long a chain gives `path`.
std::string FollowLinks(const std::string& path);

// Removes the hidden temporary files that interrupted saves left in a folder
// (those whose process is gone). Called by every save into that folder;
// returns how many were removed.
int RemoveStaleSaveFiles(const std::string& folder);

} // namespace vox

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// Writes one file so that a reader (or a crash) only ever sees the old file or the complete new
// one, never a mix and never a cut file. The bytes go into a temporary file in the destination's
// own directory (".phonarium-<pid>-<random>-<name>"), which is flushed, fsynced and renamed over
// the destination only when everything was written; until then the old file is untouched.
//
// A destination that is a symbolic link to a regular file has that file replaced (atomically, the
// temporary file in the target's folder); the link stays, as with an editor or a shell. A link is
// never replaced by our file. A folder, a read-only file, a link that leads nowhere and anything
// that is not a regular file (a pipe, a device, an open descriptor such as /dev/stdout) are
// refused: those can only be written through, which the caller does (WriteDestination). Every write, the
// flush and the rename are checked; problem() then says what failed, where, in plain words.
//
// Temporary files whose process is gone (a crash, SIGKILL) are removed the next time a file is
// written into the same directory.
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path destination);
    ~AtomicFile();  // a file that was not committed leaves no temporary file behind

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Checks the destination and creates the temporary file; false with problem() set otherwise.
    bool open();
    // Appends bytes; false (and nothing more is written) once any write has failed.
    bool write(const void* bytes, std::size_t count);
    // Writes bytes at an offset of the temporary file (e.g. to patch a header).
    bool writeAt(std::uint64_t offset, const void* bytes, std::size_t count);
    // Flushes, fsyncs and renames the temporary file over the destination.
    bool commit();
    // Asked before commit: when the file it would replace already holds exactly the bytes written,
    // commit leaves that file as it is and drops the temporary one; nothing is synced or renamed.
    // For a file rewritten at every run with the same contents (the sources' tables): a sync waits
    // for every other program's pending writes to reach the disk, a fifth of a second and more
    // while one writes heavily. Files up to 1 MiB are compared; larger ones are always replaced.
    void keepIdenticalFile(bool keep) { keepIdentical_ = keep; }
    // After a successful commit: true when the old file was kept because it was the same.
    bool keptIdentical() const { return keptIdentical_; }
    // Drops the temporary file; the destination stays as it was.
    void abandon();

    const std::string& problem() const { return problem_; }
    const std::filesystem::path& destination() const { return destination_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }
    std::uint64_t bytesWritten() const { return written_; }

    // Writes `count` bytes to `destination` in one go; false with `problem` set on failure.
    static bool writeWhole(const std::filesystem::path& destination, const void* bytes, std::size_t count,
                           std::string* problem);
    // Copies the file `source` to `destination` atomically.
    static bool copyFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                         std::string* problem);

    // Removes, from `directory`, temporary files named "<prefix><pid><separator>..." whose process
    // no longer exists; returns how many went. Used for our own and the recording spool's files.
    static std::size_t removeStaleTemporaries(const std::filesystem::path& directory,
                                              const std::string& prefix, char separator);
    // The prefix our temporary files start with.
    static constexpr const char* temporaryPrefix = ".phonarium-";
    // True when no process with this id exists (another user's process counts as alive).
    static bool processIsGone(long pid);

private:
    bool fail(const std::string& what, int error);
    bool targetHoldsTheSameBytes() const;

    std::filesystem::path destination_;
    std::filesystem::path target_;  // the file replaced: the destination, or the file it links to
    std::filesystem::path temporary_;
    std::string problem_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
    bool failed_ = false;
    bool keepIdentical_ = false;
    bool keptIdentical_ = false;
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// An input file a user can replace (an area function, a glottal recording), opened so that nothing
// the user puts in its place can hang or exhaust the program. The open never blocks: a named pipe
// opened for reading without O_NONBLOCK waits for a writer for ever, so the file is opened with it
// and then inspected through the descriptor (no window between the check and the use). Only a
// regular file is read; a folder, a pipe, a device or a socket is refused with a reason. Reads are
// positioned (pread) and bounded by the caller, so a sparse file whose header claims gigabytes is
// never read further than the caller allows.
class InputFile {
public:
    // Missing: nothing by that name. Unreadable: it exists but cannot be read as a file (permission,
    // a loop of symbolic links, not a regular file, an input/output error). Unusable: it was read and
    // its content was refused (set by the reader that parsed it, see refuse()).
    enum class Status { Ready, Missing, Unreadable, Unusable };

    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens `path` for reading; false with status() and problem() set when it cannot be read.
    bool open(const std::filesystem::path& path);
    void close();

    // Up to `count` bytes from `offset`: fewer only at the end of the file or on an error (which
    // sets status() to Unreadable). Never blocks on anything but the disk.
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count);
    // The whole file into `bytes` if it holds at most `limit` bytes; otherwise false with the
    // file refused as too large (nothing beyond the limit is read or allocated).
    bool readAll(std::string& bytes, std::uint64_t limit);

    // Marks the file as read but unusable, with the reason in plain words ("it holds no samples").
    void refuse(std::string reason);

    bool isOpen() const { return fd_ >= 0; }
    std::uint64_t size() const { return size_; }
    Status status() const { return status_; }
    // Why the file cannot be used, in plain words without the file's name ("it is a named pipe,
    // not a regular file"); empty while the file is usable.
    const std::string& problem() const { return problem_; }

    // "missing", "unreadable" or "unusable" (empty for Ready), for messages.
    static const char* statusWord(Status status);

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    Status status_ = Status::Missing;
    std::string problem_ = "it was not opened";
};

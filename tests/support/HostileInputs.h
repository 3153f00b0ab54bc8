#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

// Files a user can put where the program expects an input, made in a scratch directory: a named
// pipe, a sparse file far larger than the bytes it occupies, a loop of symbolic links.

// A named pipe at `path` (parent folders created). Opening it for reading blocks until a writer
// comes, unless the opener asks not to.
inline void makeParent(const std::filesystem::path& path) {
    if (!path.parent_path().empty()) std::filesystem::create_directories(path.parent_path());
}

inline bool makeFifo(const std::filesystem::path& path) {
    makeParent(path);
    return ::mkfifo(path.c_str(), 0644) == 0;
}

// A file of `size` bytes that starts with `head` and is a hole after it: it takes no disk space
// and reads as zeros.
inline bool makeSparse(const std::filesystem::path& path, const std::vector<std::uint8_t>& head,
                       std::uint64_t size) {
    makeParent(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                         ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    return ::close(fd) == 0 && written;
}

// Two symbolic links at `path` and beside it that point at each other.
inline bool makeLinkLoop(const std::filesystem::path& path) {
    makeParent(path);
    const std::filesystem::path other = path.string() + ".other";
    std::error_code error;
    std::filesystem::create_symlink(other.filename(), path, error);
    if (error) return false;
    std::filesystem::create_symlink(path.filename(), other, error);
    return !error;
}

// Runs `work`, which must not block on the pipe at `fifo`. A watchdog, not a timing check: if the
// work is still inside the pipe after a generous minute, a writer is opened so that it comes
// back, and the result says it hung, instead of the test hanging for ever.
inline bool returnsWithoutAWriter(const std::filesystem::path& fifo, const std::function<void()>& work) {
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready) {
        done.get();
        return true;
    }
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    done.wait();
    return false;
}

// The peak resident memory of this process so far, in bytes.
inline std::uint64_t peakResidentBytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024u;
}

/*
 * Opens a user-replaceable input file without blocking, checks through the descriptor that it is a
 * regular file, and reads it with positioned reads. open() must succeed before readAt or readAll
 * return any bytes. Each failure leaves a Status and a plain-words problem, which statusWord and
 * the callers turn into a message. refuse() lets a parser mark readable content as unusable.
 * close() runs at each open and in the destructor, so one object can be reopened.
 */
#include "area/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The kind of a file that is not a regular one, in the words a user knows.
std::string notARegularFile(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (S_ISFIFO(mode)) return "it is a named pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
    if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
    return "it is not a regular file";
}

// ENOENT and ENOTDIR share a reason because open() files both under Missing.
std::string openFailure(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "it does not exist";
        case ELOOP:
            return "its symbolic links form a loop";
        case EACCES:
        case EPERM:
            return "permission denied";
        case ENXIO:
            return "it is a socket or a device without a driver, not a regular file";
        default:
            return std::strerror(error);
    }
}

}  // namespace

InputFile::~InputFile() {
    close();
}

void InputFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool InputFile::open(const std::filesystem::path& path) {
    // Closing and zeroing the size first means a failed reopen keeps neither the previous
    // descriptor nor its size.
    close();
    size_ = 0;
    // O_NONBLOCK: a pipe with no writer, or a device, answers at once instead of holding the
    // thread (and the signals it would otherwise handle) for ever.
    int fd = -1;
    // A signal during open() retries it instead of counting as a failure.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        status_ = error == ENOENT || error == ENOTDIR ? Status::Missing : Status::Unreadable;
        problem_ = openFailure(error);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        problem_ = std::strerror(errno);
        status_ = Status::Unreadable;
        ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        problem_ = notARegularFile(info.st_mode);
        status_ = Status::Unreadable;
        ::close(fd);
        return false;
    }
    // A regular file never blocks; reads go back to the ordinary blocking mode.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    // A negative st_size is taken as an empty file.
    size_ = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    status_ = Status::Ready;
    problem_.clear();
    return true;
}

std::size_t InputFile::readAt(std::uint64_t offset, void* buffer, std::size_t count) {
    if (fd_ < 0) return 0;
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // Each pass asks only for the rest, at offset + done, so a short read continues where the
        // last one stopped.
        const ssize_t n = ::pread(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            status_ = Status::Unreadable;
            problem_ = std::string("reading it failed: ") + std::strerror(errno);
            break;
        }
        // Zero bytes means end of file, which can come early if the file shrank after open().
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool InputFile::readAll(std::string& bytes, std::uint64_t limit) {
    bytes.clear();
    if (fd_ < 0) return false;
    // Checked against the size from open() before allocating: with a limit of 4096, a 5000-byte
    // file is refused as Unusable and nothing is read.
    if (size_ > limit) {
        refuse("it holds " + std::to_string(size_) + " bytes, more than the " + std::to_string(limit) +
               " such a file may hold");
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size_));
    const std::size_t n = readAt(0, bytes.data(), bytes.size());
    // The buffer is trimmed to the bytes actually read; a read error is reported through the
    // status, not the length.
    bytes.resize(n);
    return status_ == Status::Ready;
}

void InputFile::refuse(std::string reason) {
    status_ = Status::Unusable;
    problem_ = std::move(reason);
}

const char* InputFile::statusWord(Status status) {
    switch (status) {
        case Status::Ready:
            return "";
        case Status::Missing:
            return "missing";
        case Status::Unreadable:
            return "unreadable";
        case Status::Unusable:
            return "unusable";
    }
    // Reached only by a value outside the four enumerators.
    return "";
}

#include "audiofile/WriteDestination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMostLinks = 40;

bool allDigits(const std::string& text) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The entries of /proc/PID/fd (and /proc/PID/task/TID/fd) are not ordinary links: they stand for
// an open descriptor of process PID, whatever its text says ("pipe:[1234]", a deleted file...).
// True when `link` is one; `pid` and `descriptor` then say whose and which.
bool isDescriptorLink(const fs::path& link, long& pid, int& descriptor) {
    std::error_code error;
    const fs::path folder =
        fs::canonical(link.parent_path().empty() ? fs::path(".") : link.parent_path(), error);
    const std::string name = link.filename().string();
    if (error || !allDigits(name)) return false;
    std::vector<std::string> parts;
    for (const fs::path& part : folder) parts.push_back(part.string());
    // "/", "proc", PID, "fd"  or  "/", "proc", PID, "task", TID, "fd"
    const bool plain = parts.size() == 4 && parts[3] == "fd";
    const bool task = parts.size() == 6 && parts[3] == "task" && allDigits(parts[4]) && parts[5] == "fd";
    if (!(plain || task) || parts[1] != "proc" || !allDigits(parts[2])) return false;
    pid = std::stol(parts[2]);
    descriptor = std::stoi(name);
    return true;
}

WriteDestination refuse(WriteDestination where, std::string reason) {
    where.kind = WriteDestination::Kind::Refused;
    where.reason = std::move(reason);
    return where;
}

// An open descriptor: written through, never replaced. Our own descriptor is written to as it
// stands (its offset and append mode kept); another program's is opened through its name, unless
// it is a file (that would write into the middle of another program's file).
WriteDestination descriptorDestination(WriteDestination where, const fs::path& link, long pid,
                                       int descriptor) {
    struct stat behind {};
    if (::stat(link.c_str(), &behind) != 0)
        return refuse(where, "it leads to " + link.string() + ", a descriptor that is not open");
    const bool ours = pid == static_cast<long>(::getpid());
    where.what = "an open descriptor";
    where.descriptorIsFile = S_ISREG(behind.st_mode);
    if (ours) {
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags < 0)
            return refuse(where, "it leads to " + link.string() + ", a descriptor that is not open");
        if ((flags & O_ACCMODE) == O_RDONLY)
            return refuse(where, "it leads to descriptor " + std::to_string(descriptor) +
                                     ", which is open only for reading");
        where.kind = WriteDestination::Kind::Stream;
        where.descriptor = descriptor;
        return where;
    }
    if (S_ISFIFO(behind.st_mode) || S_ISCHR(behind.st_mode)) {
        where.kind = WriteDestination::Kind::Stream;
        return where;
    }
    return refuse(where, "it leads to another program's open descriptor " + link.string());
}

}  // namespace

WriteDestination WriteDestination::inspect(const fs::path& path) {
    WriteDestination where;
    where.path = path;
    if (path.empty()) return refuse(where, "no file name was given");
    fs::path current = path;
    bool linked = false;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) {
            const int error = errno;
            if (error == ENOENT && !linked) {
                where.kind = Kind::Absent;
                where.target = path;
                return where;
            }
            long pid = 0;
            int descriptor = -1;
            if (error == ENOENT && isDescriptorLink(current, pid, descriptor))
                return refuse(where, "it leads to " + current.string() + ", a descriptor that is not open");
            if (error == ENOENT)
                return refuse(where, "it is a link to " + current.string() + ", which does not exist");
            return refuse(where, std::strerror(error));
        }
        if (S_ISLNK(status.st_mode)) {
            long pid = 0;
            int descriptor = -1;
            if (isDescriptorLink(current, pid, descriptor))
                return descriptorDestination(where, current, pid, descriptor);
            std::error_code error;
            const fs::path text = fs::read_symlink(current, error);
            if (error) return refuse(where, "its link cannot be read: " + error.message());
            current = text.is_absolute() ? text : current.parent_path() / text;
            linked = true;
            continue;
        }
        if (S_ISREG(status.st_mode)) {
            where.kind = linked ? Kind::LinkToRegularFile : Kind::RegularFile;
            where.target = current;
            return where;
        }
        if (S_ISDIR(status.st_mode))
            return refuse(where, linked ? "it is a link to a folder" : "it is a folder");
        if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
            where.kind = Kind::Stream;
            where.what = S_ISFIFO(status.st_mode) ? "a pipe" : "a terminal or device";
            return where;
        }
        return refuse(where, "it is not a regular file");
    }
    return refuse(where, "its links lead round in a loop");
}

int WriteDestination::openStream() const {
    if (kind != Kind::Stream) {
        errno = EINVAL;
        return -1;
    }
    if (descriptor >= 0) return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    // No O_CREAT, no O_TRUNC: whatever is there is written to, never made anew.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

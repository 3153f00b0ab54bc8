#include "audiofile/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <vector>

#include "audiofile/WriteDestination.h"

namespace fs = std::filesystem;

namespace {

// Name bytes kept from the destination in the temporary name, well inside the 255 a name may have.
constexpr std::size_t kNameKept = 180;
constexpr int kNameDraws = 64;

fs::path directoryOf(const fs::path& file) {
    const fs::path parent = file.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Makes the rename itself durable: the directory entry is on disk when commit returns.
void syncDirectory(const fs::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // some file systems cannot sync a directory; the rename has happened either way
    ::close(fd);
}

}  // namespace

AtomicFile::AtomicFile(fs::path destination) : destination_(std::move(destination)) {}

AtomicFile::~AtomicFile() {
    abandon();
}

bool AtomicFile::fail(const std::string& what, int error) {
    if (problem_.empty()) {
        problem_ = what;
        if (error != 0) problem_ += ": " + std::string(std::strerror(error));
    }
    failed_ = true;
    return false;
}

bool AtomicFile::processIsGone(long pid) {
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::size_t AtomicFile::removeStaleTemporaries(const fs::path& directory, const std::string& prefix,
                                               char separator) {
    std::size_t removed = 0;
    std::error_code error;
    const long self = static_cast<long>(::getpid());
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        std::size_t at = prefix.size();
        long pid = 0;
        while (at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < 100000000) {
            pid = pid * 10 + (name[at] - '0');
            ++at;
        }
        if (at == prefix.size() || at >= name.size() || name[at] != separator) continue;
        if (pid == self || !processIsGone(pid)) continue;
        std::error_code ignored;
        if (it->is_symlink(ignored) || !it->is_regular_file(ignored)) continue;
        if (fs::remove(it->path(), ignored)) ++removed;
    }
    return removed;
}

bool AtomicFile::open() {
    if (fd_ >= 0 || destination_.empty()) return fail("no file name to write", 0);
    std::error_code ignored;
    const fs::path absolute = fs::absolute(destination_, ignored);
    const std::string name = absolute.empty() ? destination_.string() : absolute.string();

    // What the name leads to decides whether, and what, may be replaced. A link to a regular file
    // has the file it points at replaced, in that file's folder; the link stays. Pipes, devices and
    // open descriptors cannot be replaced at all: they are refused here (a caller that can write
    // through them does so itself, see WriteDestination).
    const WriteDestination where = WriteDestination::inspect(destination_);
    if (where.refused()) return fail("cannot write " + name + ": " + where.reason, 0);
    if (where.writesThrough())
        return fail("cannot write " + name + ": it is " + where.what + ", not a file that can be replaced",
                    0);
    target_ = where.target;
    const fs::path directory = directoryOf(target_);
    struct stat existing {};
    const bool replacesFile = where.kind != WriteDestination::Kind::Absent;
    if (replacesFile) {
        if (::stat(target_.c_str(), &existing) != 0) return fail("cannot write " + name, errno);
        // A file nobody may write is the user's way to keep it, also from root.
        if ((existing.st_mode & 0222) == 0)
            return fail("cannot replace " + name + ": the file is read-only", 0);
        if (::access(target_.c_str(), W_OK) != 0) return fail("cannot replace " + name, errno);
    }

    removeStaleTemporaries(directory, temporaryPrefix, '-');

    std::random_device seed;
    std::mt19937 draw(seed());
    const std::string kept = target_.filename().string().substr(0, kNameKept);
    for (int attempt = 0; attempt < kNameDraws; ++attempt) {
        char middle[48];
        std::snprintf(middle, sizeof middle, "%ld-%08x-", static_cast<long>(::getpid()),
                      static_cast<unsigned>(draw()));
        const fs::path candidate = directory / (std::string(temporaryPrefix) + middle + kept);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail("cannot write " + name, errno);
        }
        fd_ = fd;
        temporary_ = candidate;
        // The new file keeps the permissions of the one it replaces.
        if (replacesFile) ::fchmod(fd_, existing.st_mode & 07777);
        return true;
    }
    return fail("cannot write " + name + ": no free temporary name in " + directory.string(), 0);
}

bool AtomicFile::write(const void* bytes, std::size_t count) {
    if (fd_ < 0 || failed_) return false;
    const char* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(fd_, at, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write " + destination_.string(), errno);
        }
        if (n == 0) return fail("cannot write " + destination_.string(), EIO);
        at += n;
        count -= static_cast<std::size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool AtomicFile::writeAt(std::uint64_t offset, const void* bytes, std::size_t count) {
    if (fd_ < 0 || failed_) return false;
    const char* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = ::pwrite(fd_, at, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write " + destination_.string(), errno);
        }
        if (n == 0) return fail("cannot write " + destination_.string(), EIO);
        at += n;
        offset += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFile::targetHoldsTheSameBytes() const {
    constexpr std::uint64_t largestCompared = 1u << 20;
    if (written_ > largestCompared || temporary_.empty()) return false;
    // Never a blocking open: the target was a regular file at open(), but may have been swapped.
    const int old = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (old < 0) return false;
    struct stat status {};
    bool same = ::fstat(old, &status) == 0 && S_ISREG(status.st_mode) &&
                static_cast<std::uint64_t>(status.st_size) == written_;
    const int fresh = same ? ::open(temporary_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    // The new file's own size too: a patch past the end (writeAt) makes it longer than written_.
    same = same && fresh >= 0 && ::fstat(fresh, &status) == 0 &&
           static_cast<std::uint64_t>(status.st_size) == written_;
    // Reads `count` bytes, fewer only at the end of the file; -1 on an error.
    auto readUpTo = [](int fd, char* into, std::size_t count) -> ssize_t {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::read(fd, into + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(done);
    };
    std::vector<char> a(1u << 16), b(1u << 16);
    std::uint64_t compared = 0;
    while (same && compared < written_) {
        const ssize_t n = readUpTo(old, a.data(), a.size());
        const ssize_t m = readUpTo(fresh, b.data(), b.size());
        same = n > 0 && n == m && std::memcmp(a.data(), b.data(), static_cast<std::size_t>(n)) == 0;
        compared += same ? static_cast<std::uint64_t>(n) : 0;
    }
    if (fresh >= 0) ::close(fresh);
    ::close(old);
    return same && compared == written_;
}

bool AtomicFile::commit() {
    if (fd_ < 0) return fail("cannot write " + destination_.string() + ": the file was not opened", 0);
    if (failed_) {
        abandon();
        return false;
    }
    keptIdentical_ = false;
    if (keepIdentical_ && targetHoldsTheSameBytes()) {
        // The destination already is the file: nothing to sync, nothing to put in place.
        abandon();
        keptIdentical_ = true;
        return true;
    }
    // A full disk may only show at fsync or close (delayed allocation, network file systems).
    if (::fsync(fd_) != 0 && errno != EINVAL) {
        fail("cannot write " + destination_.string(), errno);
        abandon();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        fail("cannot write " + destination_.string(), errno);
        abandon();
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail("cannot put " + destination_.string() + " in place", errno);
        abandon();
        return false;
    }
    temporary_.clear();
    syncDirectory(directoryOf(target_));
    return true;
}

void AtomicFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool AtomicFile::writeWhole(const fs::path& destination, const void* bytes, std::size_t count,
                            std::string* problem) {
    AtomicFile file(destination);
    if (file.open() && file.write(bytes, count) && file.commit()) return true;
    if (problem) *problem = file.problem();
    return false;
}

bool AtomicFile::copyFile(const fs::path& source, const fs::path& destination, std::string* problem) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        if (problem) *problem = "cannot read " + source.string() + ": " + std::strerror(errno);
        return false;
    }
    AtomicFile file(destination);
    bool good = file.open();
    std::vector<char> block(1 << 16);
    while (good) {
        const ssize_t n = ::read(in, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            file.fail("cannot read " + source.string(), errno);
            good = false;
            break;
        }
        if (n == 0) break;
        good = file.write(block.data(), static_cast<std::size_t>(n));
    }
    ::close(in);
    if (good && file.commit()) return true;
    if (problem) *problem = file.problem();
    return false;
}

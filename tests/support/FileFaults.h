#pragma once

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// Faults the file system can throw at a writer, made small and local for tests.

// Writes that would make any file of this process larger than `bytes` fail with EFBIG, as a
// full disk fails them with ENOSPC: the kernel's file-size limit, so no root and no mount is
// needed. SIGXFSZ is ignored meanwhile (it would kill the process). Restored on destruction.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t previous_ = SIG_DFL;
};

// Makes a directory refuse new files. As root (who may write anywhere) the directory is bind-
// mounted read-only over itself; otherwise its write permission is taken away. usable() is false
// when neither works here (then the test skips).
class ReadOnlyDirectory {
public:
    explicit ReadOnlyDirectory(std::filesystem::path directory) : path_(std::move(directory)) {
        if (::geteuid() == 0) {
            mounted_ = ::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) == 0;
            if (mounted_ &&
                ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
                ::umount2(path_.c_str(), MNT_DETACH);
                mounted_ = false;
            }
        } else {
            chmodded_ = ::chmod(path_.c_str(), 0555) == 0;
        }
    }
    ~ReadOnlyDirectory() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        if (chmodded_) ::chmod(path_.c_str(), 0755);
    }
    ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
    ReadOnlyDirectory& operator=(const ReadOnlyDirectory&) = delete;

    bool usable() const {
        const std::filesystem::path probe = path_ / ".probe";
        const bool refused = !std::ofstream(probe).is_open();
        if (!refused) std::filesystem::remove(probe);
        return (mounted_ || chmodded_) && refused;
    }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    bool chmodded_ = false;
};

// A tmpfs of `bytes` mounted at `directory` (root only; usable() false elsewhere): a real full disk.
class TinyDisk {
public:
    TinyDisk(std::filesystem::path directory, std::size_t bytes) : path_(std::move(directory)) {
        std::filesystem::create_directories(path_);
        const std::string options = "size=" + std::to_string(bytes);
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~TinyDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;
    bool usable() const { return mounted_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
};

// The id of a process that has certainly ended (a child that exited and was reaped).
inline long deadProcessId() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<long>(child);
}

inline std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Names in `directory` that a writer leaves only by mistake: its temporary and scratch files.
inline std::vector<std::string> leftoverTemporaries(const std::filesystem::path& directory) {
    std::vector<std::string> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("WavData_", 0) == 0 || name.rfind(".phonarium-", 0) == 0) found.push_back(name);
    }
    return found;
}

#include "PrivateWorkingDirectory.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "audiofile/AtomicFile.h"

namespace {

// A program killed outright (SIGKILL, a crash) leaves its directory behind; the next run of it
// removes those whose process is gone. remove_all does not follow the InputFiles link.
void removeStaleDirectories(const std::filesystem::path& temporary, const std::string& prefix) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(temporary, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        char* rest = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &rest, 10);
        std::error_code ignored;
        if (rest == name.c_str() + prefix.size() || *rest != '-' || !AtomicFile::processIsGone(pid) ||
            it->is_symlink(ignored) || !it->is_directory(ignored))
            continue;
        std::filesystem::remove_all(it->path(), ignored);
    }
}

}  // namespace

PrivateWorkingDirectory::PrivateWorkingDirectory(const std::string& prefix) {
    std::error_code error;
    userDirectory_ = std::filesystem::current_path(error);
    if (error) {
        error_ = "cannot tell the current directory: " + error.message();
        return;
    }
    // TMPDIR as the user set it, named in any message (temp_directory_path throws its name away).
    const char* variable = std::getenv("TMPDIR");
    const std::filesystem::path temporary = variable && *variable ? variable : "/tmp";
    const std::string where = std::string(variable && *variable ? "TMPDIR " : "") + temporary.string();
    if (!std::filesystem::is_directory(temporary, error)) {
        error_ = "cannot make a temporary directory: " + where +
                 (error ? " cannot be used (" + error.message() + ")" : " is not a folder");
        return;
    }
    removeStaleDirectories(temporary, prefix);
    // The process id in the name tells a later run whether this one is still going.
    std::string pattern =
        (temporary / (prefix + std::to_string(static_cast<long>(::getpid())) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot make a temporary directory in " + where + ": " + std::strerror(errno);
        return;
    }
    path_ = pattern;
    const std::filesystem::path inputs = userDirectory_ / "InputFiles";
    if (std::filesystem::is_directory(inputs, error))
        std::filesystem::create_directory_symlink(inputs, path_ / "InputFiles", error);
    std::filesystem::current_path(path_, error);
    if (error) {
        error_ = "cannot enter the temporary directory " + path_.string() + ": " + error.message();
        std::filesystem::remove_all(path_, error);
        return;
    }
    ready_ = true;
}

PrivateWorkingDirectory::~PrivateWorkingDirectory() {
    std::error_code ignored;
    if (ready_) std::filesystem::current_path(userDirectory_, ignored);
    // remove_all does not follow the InputFiles link: the user's files stay untouched.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

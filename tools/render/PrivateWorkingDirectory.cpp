#include "PrivateWorkingDirectory.h"

#include <stdlib.h>
#include <unistd.h>

#include <system_error>

#include "audiofile/AtomicFile.h"

namespace {

constexpr const char* kPrefix = "phonarium-render-";

// A render killed outright (SIGKILL, a crash) leaves its directory behind; the next render
// removes those whose process is gone. remove_all does not follow the InputFiles link.
void removeStaleDirectories(const std::filesystem::path& temporary) {
    std::error_code error;
    const std::string prefix = kPrefix;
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

PrivateWorkingDirectory::PrivateWorkingDirectory() {
    std::error_code error;
    userDirectory_ = std::filesystem::current_path(error);
    if (error) {
        error_ = "cannot tell the current directory: " + error.message();
        return;
    }
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (!error) removeStaleDirectories(temporary);
    // The process id in the name tells a later render whether this one is still running.
    std::string pattern =
        (temporary / (kPrefix + std::to_string(static_cast<long>(::getpid())) + "-XXXXXX")).string();
    if (error || ::mkdtemp(pattern.data()) == nullptr) {
        error_ =
            "cannot make a temporary directory in " + std::filesystem::temp_directory_path(error).string();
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

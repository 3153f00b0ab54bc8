#include "PrivateWorkingDirectory.h"

#include <stdlib.h>

#include <system_error>

PrivateWorkingDirectory::PrivateWorkingDirectory() {
    std::error_code error;
    userDirectory_ = std::filesystem::current_path(error);
    if (error) {
        error_ = "cannot tell the current directory: " + error.message();
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path(error) / "phonarium-render-XXXXXX").string();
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

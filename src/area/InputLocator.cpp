#include "area/InputLocator.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace InputLocator {

std::filesystem::path hostPath(const std::string& name) {
    std::string converted = name;
    std::replace(converted.begin(), converted.end(), '\\', '/');
    // ".\InputFiles\..." is the working directory's InputFiles; drop the leading "./".
    while (converted.rfind("./", 0) == 0) converted.erase(0, 2);
    return std::filesystem::path(converted);
}

std::filesystem::path dataDirectory() {
    // A program that is not ours (the Python interpreter running the module) names the data
    // directory in the environment.
    if (const char* named = std::getenv("PHONARIUM_DATA_DIR"); named != nullptr && *named != '\0')
        return std::filesystem::path(named);
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.empty()) return {};
    return exe.parent_path().parent_path() / "share" / "phonarium";
}

std::filesystem::path resolve(const std::string& name, bool* installed) {
    if (installed) *installed = false;
    const std::filesystem::path relative = hostPath(name);
    if (relative.is_absolute()) return relative;
    // Anything by that name below the working directory is the user's file, even a link that
    // leads nowhere or into a loop, or a name that cannot be looked at: the reader then reports
    // what is wrong with it instead of quietly playing the installed copy.
    std::error_code error;
    const std::filesystem::file_status here = std::filesystem::symlink_status(relative, error);
    if (std::filesystem::exists(here) ||
        (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory))
        return relative;
    const std::filesystem::path data = dataDirectory();
    if (!data.empty()) {
        const std::filesystem::path beside = data / relative;
        if (std::filesystem::exists(beside, error)) {
            if (installed) *installed = true;
            return beside;
        }
    }
    return relative;
}

}  // namespace InputLocator

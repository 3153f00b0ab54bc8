#include "area/InputLocator.h"

#include <algorithm>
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
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.empty()) return {};
    return exe.parent_path().parent_path() / "share" / "phonarium";
}

std::filesystem::path resolve(const std::string& name) {
    const std::filesystem::path relative = hostPath(name);
    std::error_code error;
    if (relative.is_absolute() || std::filesystem::exists(relative, error)) return relative;
    const std::filesystem::path data = dataDirectory();
    if (!data.empty()) {
        const std::filesystem::path beside = data / relative;
        if (std::filesystem::exists(beside, error)) return beside;
    }
    return relative;
}

}  // namespace InputLocator

#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// The engine writes its recording and source files into the working directory; a measurement must
// not leave them in the user's folder, so it runs inside a fresh temporary directory that goes
// away with this object.
class TemporaryWorkingDirectory {
public:
    explicit TemporaryWorkingDirectory(const std::string& prefix)
        : previous_(std::filesystem::current_path()) {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(seed()));
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    ~TemporaryWorkingDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryWorkingDirectory(const TemporaryWorkingDirectory&) = delete;
    TemporaryWorkingDirectory& operator=(const TemporaryWorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

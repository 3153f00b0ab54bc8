#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/TestCleanup.h"

// A fresh temporary directory that becomes the working directory for the duration of a test, so
// that files the code writes into "." (recordings, temporary spool files) never touch the source
// tree and every test starts from an empty directory. Removed with its contents afterwards, and
// by TestCleanup's handlers when the test program dies before the destructor runs.
class ScratchDirectory {
public:
    ScratchDirectory() : previous_(std::filesystem::current_path()) {
        std::random_device seed;
        TestCleanup::removeOrphans(prefix);
        TestCleanup::removeOrphans("phonarium-audio-pid");
        path_ =
            std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()) + "-" +
                                                      std::to_string(seed()) + "-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
        TestCleanup::addFolder(path_);
        std::filesystem::current_path(path_);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
        TestCleanup::forgetFolder(path_);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `content` to a file below the directory, creating parent folders.
    void writeFile(const std::string& relative, const std::string& content) const {
        const std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }

private:
    static constexpr const char* prefix = "phonarium-test-pid";
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// Fixture form: every test of the suite runs inside its own scratch directory.
class ScratchDirectoryTest : public ::testing::Test {
protected:
    ScratchDirectory scratch;
};

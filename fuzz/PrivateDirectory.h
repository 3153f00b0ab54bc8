#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// The readers open files by name relative to the working directory, so each fuzz target moves,
// once, into a fresh directory of its own and writes every input there under a fixed name. Two
// fuzzers (or two jobs of one) never share a file, and nothing lands in the source tree.
//
// libFuzzer opens its corpus files and writes its crash files relative to the directory it was
// started in, after the move. So the move first rewrites the command line: corpus and input
// paths become absolute, and crash files go to the starting directory unless -artifact_prefix
// says otherwise. The private directory is removed when the fuzzer exits normally.
class PrivateDirectory {
public:
    // Call from LLVMFuzzerInitialize with its arguments.
    static void enter(int* argc, char*** argv) {
        static PrivateDirectory directory(argc, argv);
        (void)directory;
    }

    // Replaces `relative` with exactly the given bytes, creating its parent folders once.
    static bool writeFile(const std::filesystem::path& relative, const std::uint8_t* data, std::size_t size) {
        std::FILE* file = std::fopen(relative.c_str(), "wb");
        if (!file) {
            std::error_code ignored;
            std::filesystem::create_directories(relative.parent_path(), ignored);
            file = std::fopen(relative.c_str(), "wb");
            if (!file) return false;
        }
        const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
        return std::fclose(file) == 0 && written;
    }

private:
    PrivateDirectory(int* argc, char*** argv) {
        const std::filesystem::path start = std::filesystem::current_path();
        bool artifactPrefix = false;
        for (int i = 0; i < *argc; ++i) {
            std::string argument = (*argv)[i];
            if (i > 0 && !argument.empty() && argument[0] != '-')
                argument = (start / argument).lexically_normal().string();
            if (argument.rfind("-artifact_prefix=", 0) == 0) artifactPrefix = true;
            arguments_.push_back(std::move(argument));
        }
        if (!artifactPrefix) arguments_.push_back("-artifact_prefix=" + (start / "").string());
        for (std::string& argument : arguments_) pointers_.push_back(argument.data());
        pointers_.push_back(nullptr);
        *argc = static_cast<int>(arguments_.size());
        *argv = pointers_.data();

        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/phonarium-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()) || ::chdir(pattern.c_str()) != 0) {
            std::perror("phonarium fuzz: cannot make a private working directory");
            std::abort();
        }
        path_ = pattern;
    }
    ~PrivateDirectory() {
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    std::vector<std::string> arguments_;
    std::vector<char*> pointers_;
    std::filesystem::path path_;
};

#pragma once

#include <fstream>
#include <iterator>
#include <string>

// What a program run as a subprocess left behind: its exit status and what it printed.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The whole of a small text file (a program's captured output); empty when it does not exist.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#pragma once

#include <filesystem>
#include <string>

// Finds the program's input files. Names are given the way the tract data names them, relative
// and with backslashes ("InputFiles\Glottal\LFVib750ms44100.wav"); they are looked up below the
// working directory first, then in the data directory beside the program (<prefix>/share/phonarium
// for <prefix>/bin/program), so the program also works when started from elsewhere.
namespace InputLocator {

// Turns a backslash-separated relative name into a host path ("a\b\c.txt" -> "a/b/c.txt").
std::filesystem::path hostPath(const std::string& name);

// The first existing file among the search places; if none exists, the working-directory path
// (so that opening it fails in the ordinary way and the caller reports the name the user knows).
// An entry below the working directory is taken whatever it is (a dangling link, a loop of links,
// a pipe): the installed copy stands in only where the working directory has nothing by that
// name, and `installed` (when given) says whether it did.
std::filesystem::path resolve(const std::string& name, bool* installed = nullptr);

// The data directory: PHONARIUM_DATA_DIR when the environment names one (the Python module sets
// it), else the one beside the running executable, or an empty path if it cannot be told.
std::filesystem::path dataDirectory();

}  // namespace InputLocator

#pragma once

#include <filesystem>
#include <string>

// A fresh temporary directory that is the working directory while the engine runs. The model
// writes its files ("Output.wav", "RaisedCosine.wav", temporary spool files) into the working
// directory; running it here keeps them out of the user's directory, and the renderer moves out
// only what was asked for. Input files are still found: an "InputFiles" folder in the user's
// directory is linked in (it is looked up below the working directory first), and the data
// directory beside the program is found as before. The directory is removed on destruction; its
// name carries the program's prefix and the process id ("phonarium-render-<pid>-XXXXXX"), so that
// the directory of a run that was killed outright is removed by the next run of the program. It is
// made with mkdtemp in TMPDIR (else /tmp): a fresh, private folder, never one that was there.
// Ctrl-C and SIGTERM reach it through InterruptSignals: the program stops and unwinds, and this
// object removes the directory on its way out.
class PrivateWorkingDirectory {
public:
    // `prefix`: the program's, e.g. "phonarium-render-".
    explicit PrivateWorkingDirectory(const std::string& prefix);
    ~PrivateWorkingDirectory();

    PrivateWorkingDirectory(const PrivateWorkingDirectory&) = delete;
    PrivateWorkingDirectory& operator=(const PrivateWorkingDirectory&) = delete;

    // False when the directory could not be made; error() then says why.
    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }

    const std::filesystem::path& path() const { return path_; }
    // The working directory from before, where the user's relative paths point.
    const std::filesystem::path& userDirectory() const { return userDirectory_; }

private:
    std::filesystem::path path_;
    std::filesystem::path userDirectory_;
    bool ready_ = false;
    std::string error_;
};

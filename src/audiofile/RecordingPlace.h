#pragma once

#include <filesystem>
#include <string>

// Where the panel's recording goes. The file belongs in the working directory ("Output.wav");
// when that place cannot take it (a read-only folder, a folder or a read-only file of that name)
// the recording goes to the user's data folder ($XDG_DATA_HOME/phonarium, else
// ~/.local/share/phonarium) or, failing that, the home folder, and the note says where and why.
// The check is a real one: a temporary file is created beside the destination and removed.
struct RecordingPlace {
    std::filesystem::path path;  // the file the recording is written to
    std::string note;            // empty when `path` is the wanted file; else where it went and why

    bool movedAway() const { return !note.empty(); }

    // `wanted` itself when it can be written, else the first fallback that can.
    static RecordingPlace choose(const std::filesystem::path& wanted);
    // True when a file can be put at `file`; otherwise `why` says what stands in the way.
    static bool canWrite(const std::filesystem::path& file, std::string* why);
};

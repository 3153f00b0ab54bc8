/*
 * Picks a recording's file by trial: canWrite creates and drops an AtomicFile temporary beside the
 * candidate, and choose tries the wanted path, then data and home folders, keeping the wanted
 * path's refusal as the note's reason.
 */
#include "audiofile/RecordingPlace.h"

#include <cstdlib>
#include <system_error>
#include <vector>

#include "audiofile/AtomicFile.h"

namespace fs = std::filesystem;

bool RecordingPlace::canWrite(const fs::path& file, std::string* why) {
    AtomicFile probe(file);
    const bool writable = probe.open();
    if (!writable && why) *why = probe.problem();
    probe.abandon();
    return writable;
}

RecordingPlace RecordingPlace::choose(const fs::path& wanted) {
    std::string why;
    if (canWrite(wanted, &why)) return {wanted, {}};

    std::vector<fs::path> folders;
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Unset or relative variables add no fallback folder.
    if (data && fs::path(data).is_absolute()) folders.push_back(fs::path(data) / "phonarium");
    if (home && fs::path(home).is_absolute()) {
        folders.push_back(fs::path(home) / ".local" / "share" / "phonarium");
        folders.push_back(fs::path(home));
    }
    for (const fs::path& folder : folders) {
        std::error_code ignored;
        // A folder that cannot be made is not reported; its probe simply fails.
        fs::create_directories(folder, ignored);
        const fs::path file = folder / wanted.filename();
        if (canWrite(file, nullptr))
            return {file, "The recording goes to " + file.string() + " (" + why + ")."};
    }
    return {wanted, {}};  // nowhere better: the failure is reported when the file is written
}

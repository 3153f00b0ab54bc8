/*
 * Decides whether a window can be shown: true when a display or platform variable is set in the
 * environment, or when the command line names a platform.
 */
#include "panel/DisplayCheck.h"

#include <cstdlib>
#include <cstring>

namespace {

// A variable that is set but empty counts as unset.
bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

bool displayAvailable(int argc, char** argv) {
    if (environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY") || environmentSet("QT_QPA_PLATFORM"))
        return true;
    // An explicit platform (e.g. -platform offscreen) needs no display either.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
    return false;
}

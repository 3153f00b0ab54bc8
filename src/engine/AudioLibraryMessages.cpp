/*
 * Installs process-wide ALSA and JACK message handlers: either sinks that swallow every message,
 * or ALSA's default printer and a JACK printer that writes each message as one line on stderr,
 * chosen by the caller's flag or the environment.
 */
#include "engine/AudioLibraryMessages.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void dropJackMessage(const char*) {}

void printJackMessage(const char* message) {
    std::fprintf(stderr, "%s\n", message);
}

}  // namespace

bool AudioLibraryMessages::requestedByEnvironment() {
    const char* value = std::getenv("PHONARIUM_VERBOSE_AUDIO");
    // Unset, empty and "0" all count as off; any other value turns the messages on.
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

void AudioLibraryMessages::route(bool show) {
    show = show || requestedByEnvironment();
    // ALSA's default handler (restored by null) prints "ALSA lib file:line:(function) ...".
    snd_lib_error_set_handler(show ? nullptr : &dropAlsaMessage);
    jack_set_error_function(show ? &printJackMessage : &dropJackMessage);
    jack_set_info_function(show ? &printJackMessage : &dropJackMessage);
}

#pragma once

// Where the audio libraries under PortAudio send their own messages. On a machine without a
// sound card ALSA and JACK each explain at length, on stderr, every device they could not find
// (some eighty lines per stream opened), burying the one line that matters; the program says
// that line itself. So by default their messages are dropped; with `show` (the tools' --verbose,
// or PHONARIUM_VERBOSE_AUDIO=1 in the environment) they go to stderr as the libraries print them.
//
// The handlers are the libraries' process-wide ones: call before Pa_Initialize, from the thread
// that opens the stream.
class AudioLibraryMessages {
public:
    // Routes ALSA's and JACK's messages: to stderr when `show` or the environment asks for
    // them, nowhere otherwise.
    static void route(bool show);
    // True when PHONARIUM_VERBOSE_AUDIO is set to something other than "" or "0".
    static bool requestedByEnvironment();
};

#pragma once

#include <thread>

// Keeps PortAudio initialised for as long as it lives, so that the streams opened meanwhile skip
// the library's start-up. That start-up asks every host library (ALSA, JACK, ...) for its devices
// and took 240 to 370 ms on the build machine, most of the time from Run to the first sound; with
// the library kept open an AudioOutput's own initialisation only counts up. It starts on a thread
// of its own at construction, so that the window appears meanwhile; waitUntilReady() must come
// before any other PortAudio call (the engine's start). The devices are those present when the
// session started: a sound card plugged in later is seen by the next program start.
class AudioLibrarySession {
public:
    // `showMessages`: ALSA's and JACK's own messages go to stderr (see AudioLibraryMessages).
    explicit AudioLibrarySession(bool showMessages);
    ~AudioLibrarySession();  // waits for the start-up, then lets the library go

    AudioLibrarySession(const AudioLibrarySession&) = delete;
    AudioLibrarySession& operator=(const AudioLibrarySession&) = delete;

    void waitUntilReady();

private:
    std::thread starting_;
    bool initialised_ = false;  // written by starting_, read after it was joined
};

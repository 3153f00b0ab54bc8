/*
 * Routes the libraries' messages and calls Pa_Initialize on a worker thread; waitUntilReady and
 * the destructor join it, and Pa_Terminate follows only a successful start-up.
 */
#include "engine/AudioLibrarySession.h"

#include <portaudio.h>

#include "engine/AudioLibraryMessages.h"

AudioLibrarySession::AudioLibrarySession(bool showMessages) {
    starting_ = std::thread([this, showMessages] {
        AudioLibraryMessages::route(showMessages);
        initialised_ = Pa_Initialize() == paNoError;
    });
}

AudioLibrarySession::~AudioLibrarySession() {
    waitUntilReady();
    if (initialised_) Pa_Terminate();
}

void AudioLibrarySession::waitUntilReady() {
    if (starting_.joinable()) starting_.join();
}

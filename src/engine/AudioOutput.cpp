#include "engine/AudioOutput.h"

#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <chrono>

#include "engine/AudioLibraryMessages.h"
#include "realtime/CallbackTimes.h"

namespace {

std::string withReason(const std::string& what, PaError error) {
    return what + " (PortAudio: " + Pa_GetErrorText(error) + ").";
}

}  // namespace

struct AudioOutput::Callback {
    static int run(const void* /*input*/, void* output, unsigned long frames,
                   const PaStreamCallbackTimeInfo* /*timeInfo*/, PaStreamCallbackFlags statusFlags,
                   void* self) {
        static_cast<AudioOutput*>(self)->serveBuffer(static_cast<float*>(output), frames,
                                                     (statusFlags & paOutputUnderflow) != 0);
        return paContinue;  // the stream runs until it is closed
    }
};

AudioOutput::~AudioOutput() {
    close();
}

bool AudioOutput::open(double sampleRate, RenderFunction render, void* context) {
    if (stream_ != nullptr || initialised_) return false;
    render_ = render;
    context_ = context;
    problem_.clear();
    nanosecondsPerFrame_ = sampleRate > 0.0 ? 1e9 / sampleRate : 0.0;

    // PortAudio asks every host library for its devices here: route their messages first.
    AudioLibraryMessages::route(showLibraryMessages_);
    const PaError initError = Pa_Initialize();
    if (initError != paNoError) {
        problem_ = withReason("No sound: the audio system could not be started", initError);
        return false;
    }
    initialised_ = true;

    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (info == nullptr) {
        problem_ =
            "No sound: this computer has no default audio output device (connect or enable one, "
            "then start again).";
        close();
        return false;
    }

    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = channelCount;
    parameters.sampleFormat = paFloat32;  // interleaved: no paNonInterleaved flag
    parameters.suggestedLatency = info->defaultLowOutputLatency;
    parameters.hostApiSpecificStreamInfo = nullptr;

    PaStream* stream = nullptr;
    const PaError openError = Pa_OpenStream(&stream, nullptr, &parameters, sampleRate, framesPerBuffer,
                                            paClipOff, &Callback::run, this);
    if (openError != paNoError) {
        problem_ = withReason("No sound: the audio output \"" + std::string(info->name) +
                                  "\" could not be opened at " +
                                  std::to_string(static_cast<long>(sampleRate)) + " Hz",
                              openError);
        close();
        return false;
    }
    stream_ = stream;
    // With 16-frame buffers the callback has well under a millisecond to deliver; any ordinary
    // process that runs in the meantime makes a gap. Ask for the real-time scheduling audio
    // threads get (where the system allows it; otherwise the stream runs at normal priority).
    const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
    if (host != nullptr && host->type == paALSA) PaAlsa_EnableRealtimeScheduling(stream, 1);
    return true;
}

bool AudioOutput::start() {
    if (stream_ == nullptr) return false;
    const PaError error = Pa_StartStream(static_cast<PaStream*>(stream_));
    if (error != paNoError) {
        problem_ = withReason("No sound: the audio output could not be started", error);
        return false;
    }
    return true;
}

void AudioOutput::close() {
    if (stream_ != nullptr) {
        // Closing an active stream aborts it first; it returns after the last callback.
        Pa_CloseStream(static_cast<PaStream*>(stream_));
        stream_ = nullptr;
    }
    if (initialised_) {
        Pa_Terminate();
        initialised_ = false;
    }
}

double AudioOutput::longestCallbackSeconds() const {
    return static_cast<double>(longestCallbackNanoseconds_.load(std::memory_order_relaxed)) * 1e-9;
}

void AudioOutput::serveBuffer(float* interleaved, unsigned long frames, bool underflowed) {
    const auto begin = std::chrono::steady_clock::now();
    if (underflowed)
        underflows_.store(underflows_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    render_(context_, interleaved, frames);
    const std::int64_t took =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin)
            .count();
    if (times_ != nullptr) times_->record(took);
    // Only this thread writes, so plain loads and stores are enough.
    if (took > longestCallbackNanoseconds_.load(std::memory_order_relaxed))
        longestCallbackNanoseconds_.store(took, std::memory_order_relaxed);
    callbacks_.store(callbacks_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (static_cast<double>(took) > static_cast<double>(frames) * nanosecondsPerFrame_)
        lateCallbacks_.store(lateCallbacks_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

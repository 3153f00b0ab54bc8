#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class CallbackTimes;

// The program's one door to the sound card, through PortAudio v19: a stereo, interleaved, 32-bit
// float output stream on the system's default output device at the run's sample rate, 16 frames
// per buffer and the lowest latency the device offers, so that a slider move or a vowel change is
// heard at once. PortAudio calls back on a thread of its own; each callback hands the buffer to
// the render function it was opened with and does nothing else but watch the time it took and the
// underflows the device reports.
//
// PortAudio is initialised when the stream is opened and terminated when it is closed, one
// Pa_Terminate for every successful Pa_Initialize: PortAudio counts them, so several outputs may
// exist at once and a run can follow a run in the same process. Closing returns only after the
// last callback has finished; after that the render function is never called again.
class AudioOutput {
public:
    // Fills `frames` interleaved stereo frames. Called on the audio thread: must not block.
    using RenderFunction = void (*)(void* context, float* interleaved, unsigned long frames);

    static constexpr int channelCount = 2;
    static constexpr unsigned long framesPerBuffer = 16;

    AudioOutput() = default;
    ~AudioOutput();

    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Whether ALSA's and JACK's own messages reach stderr while the stream is opened (they are
    // dropped by default; see AudioLibraryMessages).
    void showLibraryMessages(bool show) { showLibraryMessages_ = show; }

    // Opens the stream; the render function is not called before start(). On failure returns
    // false and problem() says in plain words what went wrong.
    bool open(double sampleRate, RenderFunction render, void* context);
    // Starts the callbacks. On failure returns false and problem() says why.
    bool start();
    // Stops at once (pending audio is dropped) and closes; safe to call more than once.
    void close();

    bool isOpen() const { return stream_ != nullptr; }
    // Empty while all is well.
    const std::string& problem() const { return problem_; }

    // Callbacks in which the device reported that it ran out of audio (an audible gap).
    std::uint64_t underflowCount() const { return underflows_.load(std::memory_order_relaxed); }
    // The longest wall-clock time one callback took, in seconds.
    double longestCallbackSeconds() const;
    // Callbacks so far, and those that took longer than the audio they delivered lasts: the
    // device's buffers absorb a few, but a run of them is heard as a gap.
    std::uint64_t callbackCount() const { return callbacks_.load(std::memory_order_relaxed); }
    std::uint64_t lateCallbackCount() const { return lateCallbacks_.load(std::memory_order_relaxed); }
    // Where every callback also files its duration (a probe of the distribution), or null for
    // nowhere (the default). Set before start(); it must outlive the stream.
    void watchCallbackTimes(CallbackTimes* times) { times_ = times; }

private:
    struct Callback;  // PortAudio's callback, defined beside the PortAudio calls
    void serveBuffer(float* interleaved, unsigned long frames, bool underflowed);

    RenderFunction render_ = nullptr;
    void* context_ = nullptr;
    CallbackTimes* times_ = nullptr;
    void* stream_ = nullptr;  // PaStream*; PortAudio's header stays inside AudioOutput.cpp
    bool initialised_ = false;
    bool showLibraryMessages_ = false;
    std::string problem_;
    std::atomic<std::uint64_t> underflows_{0};
    std::atomic<std::int64_t> longestCallbackNanoseconds_{0};
    std::atomic<std::uint64_t> callbacks_{0};
    std::atomic<std::uint64_t> lateCallbacks_{0};
    double nanosecondsPerFrame_ = 0.0;
};

#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

// Stands in for the sound card when there is none: a thread of its own asks for the same 16-frame
// stereo buffers the device would, through the same render function, at the run's sample rate in
// real time, and throws them away. Whatever advances with the audio (glides, the sliders'
// feedback, the analysis tap, the recording) then advances as it would with sound; only nothing
// is heard.
//
// Like a sound card's driver it wakes once per period (256 frames, as the JACK dummy clock does)
// and renders the buffers whose time has come, one after another. When it falls more than a
// fifth of a second behind (a machine too slow for the configuration) it forgets the backlog and
// counts the buffers it skipped instead of racing to catch up; a device would have underflowed.
class PacedClock {
public:
    // Fills `frames` interleaved stereo frames (the signature of AudioOutput's render function).
    using RenderFunction = void (*)(void* context, float* interleaved, unsigned long frames);
    enum class Priority { Normal, RealTime };

    static constexpr unsigned long framesPerBuffer = 16;
    static constexpr unsigned long framesPerPeriod = 256;

    PacedClock() = default;
    ~PacedClock();  // stops

    PacedClock(const PacedClock&) = delete;
    PacedClock& operator=(const PacedClock&) = delete;

    // Starts the thread. Priority::RealTime asks for the real-time scheduling an audio thread gets
    // (where the system allows it; otherwise it runs at normal priority). False when the rate is
    // not positive, no function is given or the clock already runs.
    bool start(double sampleRate, RenderFunction render, void* context, Priority priority = Priority::Normal);
    // Returns after the last buffer has been rendered; safe to call more than once.
    void stop();

    bool running() const { return thread_.joinable(); }
    // True when the thread got real-time scheduling.
    bool realTime() const { return realTime_.load(std::memory_order_relaxed); }

    // Buffers rendered so far; buffers dropped because the clock fell too far behind; the longest
    // time one buffer took to render.
    std::uint64_t bufferCount() const { return buffers_.load(std::memory_order_relaxed); }
    std::uint64_t skippedBufferCount() const { return skipped_.load(std::memory_order_relaxed); }
    double longestBufferSeconds() const;

private:
    void run(double sampleRate, Priority priority);

    RenderFunction render_ = nullptr;
    void* context_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> realTime_{false};
    std::atomic<std::uint64_t> buffers_{0};
    std::atomic<std::uint64_t> skipped_{0};
    std::atomic<std::int64_t> longestBufferNanoseconds_{0};
};

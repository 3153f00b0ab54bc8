#include "engine/PacedClock.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Behind by more than this, the backlog is dropped instead of rendered.
constexpr std::chrono::milliseconds largestBacklog{200};

}  // namespace

PacedClock::~PacedClock() {
    stop();
}

bool PacedClock::start(double sampleRate, RenderFunction render, void* context, Priority priority) {
    if (running() || render == nullptr || !(sampleRate > 0.0)) return false;
    render_ = render;
    context_ = context;
    stopping_.store(false);
    thread_ = std::thread([this, sampleRate, priority] { run(sampleRate, priority); });
    return true;
}

void PacedClock::stop() {
    if (!thread_.joinable()) return;
    stopping_.store(true);
    thread_.join();
}

double PacedClock::longestBufferSeconds() const {
    return static_cast<double>(longestBufferNanoseconds_.load(std::memory_order_relaxed)) * 1e-9;
}

void PacedClock::run(double sampleRate, Priority priority) {
    if (priority == Priority::RealTime) {
        // The middle of the FIFO range, as audio servers use; refused without the privilege.
        sched_param parameter{};
        parameter.sched_priority =
            (sched_get_priority_min(SCHED_FIFO) + sched_get_priority_max(SCHED_FIFO)) / 2;
        realTime_.store(pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0);
    }
    const auto bufferDuration = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(framesPerBuffer) / sampleRate));
    const auto periodDuration = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(framesPerPeriod) / sampleRate));
    // The frames go nowhere, but they are made exactly as for the device.
    float buffer[2 * framesPerBuffer];
    // Frames are counted from the start, so the buffers' times do not drift with rounding.
    const Clock::time_point begin = Clock::now();
    std::uint64_t rendered = 0;
    std::uint64_t skipped = 0;
    auto dueAt = [&](std::uint64_t index) {
        return begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                           static_cast<double>(index * framesPerBuffer) / sampleRate));
    };
    while (!stopping_.load(std::memory_order_relaxed)) {
        Clock::time_point now = Clock::now();
        while (dueAt(rendered + skipped) <= now && !stopping_.load(std::memory_order_relaxed)) {
            if (now - dueAt(rendered + skipped) > largestBacklog) {
                const auto behind = now - dueAt(rendered + skipped);
                const std::uint64_t drop = static_cast<std::uint64_t>(behind / bufferDuration);
                skipped += drop;
                skipped_.store(skipped, std::memory_order_relaxed);
                continue;
            }
            render_(context_, buffer, framesPerBuffer);
            const Clock::time_point after = Clock::now();
            const std::int64_t took =
                std::chrono::duration_cast<std::chrono::nanoseconds>(after - now).count();
            // Only this thread writes, so plain loads and stores are enough.
            if (took > longestBufferNanoseconds_.load(std::memory_order_relaxed))
                longestBufferNanoseconds_.store(took, std::memory_order_relaxed);
            buffers_.store(++rendered, std::memory_order_relaxed);
            now = after;
        }
        // Sleep until a period's worth of buffers is due (at least one buffer).
        const Clock::time_point next = dueAt(rendered + skipped);
        std::this_thread::sleep_until(std::max(next, Clock::now()) +
                                      std::max(periodDuration - bufferDuration, Clock::duration::zero()));
    }
}

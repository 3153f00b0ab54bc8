#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/PacedClock.h"

// The clock that stands in for a sound card: it asks for 16-frame buffers through the render
// function until it is stopped, and never after. No timing is asserted: the machine may be busy.

namespace {

struct Counter {
    std::atomic<std::uint64_t> calls{0};
    std::atomic<std::uint64_t> frames{0};
    std::atomic<bool> wrongSize{false};
};

void count(void* context, float* out, unsigned long frames) {
    auto* counter = static_cast<Counter*>(context);
    if (frames != PacedClock::framesPerBuffer) counter->wrongSize = true;
    for (unsigned long i = 0; i < 2 * frames; ++i) out[i] = 0.5f;  // the whole buffer is writable
    counter->frames.fetch_add(frames);
    counter->calls.fetch_add(1);
}

}  // namespace

TEST(PacedClockTest, RendersSixteenFrameBuffersUntilStoppedAndNeverAfter) {
    Counter counter;
    PacedClock clock;
    ASSERT_TRUE(clock.start(22050.0, &count, &counter));
    EXPECT_TRUE(clock.running());
    EXPECT_FALSE(clock.start(22050.0, &count, &counter)) << "a running clock does not start twice";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (counter.calls.load() < 100 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    clock.stop();
    EXPECT_FALSE(clock.running());
    const std::uint64_t calls = counter.calls.load();
    ASSERT_GE(calls, 100u) << "the clock did not advance";
    EXPECT_FALSE(counter.wrongSize.load());
    EXPECT_EQ(counter.frames.load(), calls * PacedClock::framesPerBuffer);
    EXPECT_EQ(clock.bufferCount(), calls);

    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(counter.calls.load(), calls) << "no buffer after stop";
    clock.stop();  // a second stop does nothing
}

TEST(PacedClockTest, RefusesWhatItCannotPace) {
    Counter counter;
    PacedClock clock;
    EXPECT_FALSE(clock.start(0.0, &count, &counter));
    EXPECT_FALSE(clock.start(-44100.0, &count, &counter));
    EXPECT_FALSE(clock.start(44100.0, nullptr, &counter));
    EXPECT_FALSE(clock.running());
    EXPECT_EQ(counter.calls.load(), 0u);
}

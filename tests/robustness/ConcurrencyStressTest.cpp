// The engine under fire from three threads at once, the way a running program meets it: an audio
// thread pulls frames through renderFrames 16 at a time, a window thread fires every panel action
// (vowels, area sliders, area power, switches, balance, volume) as fast as it can, and a third
// thread drains the slider mailbox that the model fills during vowel glides. The test wants no
// data race (it runs under ThreadSanitizer in CI), no deadlock, and every frame finite and within
// the gain the user set (the model clips its samples to -1 .. 1 before the gain).
//
// A watchdog stands over the threads: if one of them stops making progress, the test reports
// which one and ends the process rather than hanging the suite.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "PanelUser.h"
#include "StressClock.h"
#include "settings/SliderMailbox.h"
#include "engine/SynthEngine.h"
#include "models/TractModel.h"
#include "support/PanelRunSettings.h"
#include "support/ScratchDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;

struct StressCase {
    std::uint16_t dimension;
    std::uint32_t sampleRate;
};

std::string nameOf(const StressCase& c) {
    return (c.dimension == 1 ? "Chain" : "Mesh") + std::to_string(c.sampleRate);
}

void PrintTo(const StressCase& c, std::ostream* out) {
    *out << nameOf(c);
}

// A thread's heartbeat: how much it has done, read by the watchdog.
struct Progress {
    std::atomic<std::uint64_t> count{0};
    std::atomic<bool> done{false};
};

class ConcurrencyStressTest : public ScratchDirectoryTest,
                              public ::testing::WithParamInterface<StressCase> {};

TEST_P(ConcurrencyStressTest, ThreeThreadsHammeringTheEngineStayFiniteAndNeverDeadlock) {
    const StressCase c = GetParam();
    PanelRunSettings run(c.dimension, c.sampleRate);
    SynthEngine engine;
    engine.start(&run.settings, SynthEngine::Output::Offline);
    ASSERT_NE(engine.model(), nullptr);
    run.afterStart(true);
    run.settings.noiseOn = true;

    const double seconds = StressClock::secondsFromEnvironment("PHONARIUM_STRESS_SECONDS", 3.0);
    std::atomic<bool> stop{false};
    Progress audio, window, mailbox;

    // Failures found on the worker threads; reported on the test thread.
    std::atomic<std::uint64_t> badFrames{0}, badPositions{0}, soundingFrames{0};
    std::atomic<float> firstBadFrame{0.0f};
    std::array<std::atomic<std::uint64_t>, PanelUser::actionCount> actions{};

    PanelUser user(engine, run, 20261215u + c.dimension);

    std::thread audioThread([&] {
        std::array<float, 32> frames{};
        while (!stop.load(std::memory_order_relaxed)) {
            engine.renderFrames(frames.data(), 16);
            // The gain in force is at most the loudest one the user has set so far.
            const float bound = user.loudestGain();
            for (const float value : frames) {
                if (value != 0.0f) soundingFrames.fetch_add(1, std::memory_order_relaxed);
                if (!std::isfinite(value) || std::fabs(value) > bound * 1.000001f) {
                    if (badFrames.fetch_add(1) == 0) firstBadFrame = value;
                }
            }
            audio.count.fetch_add(16, std::memory_order_relaxed);
        }
        audio.done = true;
    });

    std::thread windowThread([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            const PanelUser::Action action = user.act();
            actions[action].fetch_add(1, std::memory_order_relaxed);
            window.count.fetch_add(1, std::memory_order_relaxed);
        }
        window.done = true;
    });

    std::thread mailboxThread([&] {
        std::array<std::int32_t, SliderMailbox::capacity> positions{};
        while (!stop.load(std::memory_order_relaxed)) {
            const int count = run.sliders.take(positions);
            for (int i = 0; i < count; ++i)
                if (positions[i] < 0 || positions[i] >= run.settings.sliderRange) badPositions.fetch_add(1);
            mailbox.count.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::yield();
        }
        mailbox.done = true;
    });

    // The watchdog: a thread that does nothing for this long is stuck (a deadlock, or a wait
    // that never ends); ThreadSanitizer slows everything down, but not by seconds per step.
    const auto stallLimit = std::chrono::seconds(15);
    const struct {
        const char* name;
        Progress* progress;
    } threads[] = {{"audio", &audio}, {"window", &window}, {"mailbox", &mailbox}};
    std::array<std::uint64_t, 3> lastCount{};
    std::array<Clock::time_point, 3> lastChange{};
    const auto begin = Clock::now();
    lastChange.fill(begin);
    const auto stopAt =
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto now = Clock::now();
        if (now >= stopAt) stop = true;
        bool allDone = true;
        for (std::size_t t = 0; t < 3; ++t) {
            const std::uint64_t count = threads[t].progress->count.load();
            if (count != lastCount[t]) lastCount[t] = count, lastChange[t] = now;
            allDone = allDone && threads[t].progress->done.load();
            if (!threads[t].progress->done.load() && now - lastChange[t] > stallLimit) {
                // Joining would hang the suite; the process ends here with the reason.
                std::fprintf(stderr, "\nFAILED: the %s thread made no progress for %lld s (deadlock?)\n",
                             threads[t].name, static_cast<long long>(stallLimit.count()));
                std::fflush(nullptr);
                std::_Exit(1);
            }
        }
        if (allDone) break;
    }
    audioThread.join();
    windowThread.join();
    mailboxThread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();

    EXPECT_EQ(badFrames.load(), 0u) << "first bad frame: " << firstBadFrame.load();
    EXPECT_EQ(badPositions.load(), 0u) << "slider positions outside 0 .. 1999 reached the panel";
    for (std::size_t a = 0; a < actions.size(); ++a)
        EXPECT_GT(actions[a].load(), 0u) << "action " << a << " never ran";
    EXPECT_GT(soundingFrames.load(), 0u) << "the engine never made a sound";

    const double actionsPerSecond = static_cast<double>(window.count.load()) / elapsed;
    const double framesPerSecond = static_cast<double>(audio.count.load()) / elapsed;
    RecordProperty("actionsPerSecond", std::to_string(static_cast<long long>(actionsPerSecond)));
    RecordProperty("framesPerSecond", std::to_string(static_cast<long long>(framesPerSecond)));
    std::printf(
        "%s at %u Hz: %.1f s, %.0f panel actions/s, %.0f frames/s (%.2f x real time), %llu mailbox takes\n",
        c.dimension == 1 ? "chain" : "mesh", c.sampleRate, elapsed, actionsPerSecond, framesPerSecond,
        framesPerSecond / c.sampleRate, static_cast<unsigned long long>(mailbox.count.load()));
}

INSTANTIATE_TEST_SUITE_P(BothModels, ConcurrencyStressTest,
                         ::testing::Values(StressCase{1, 44100}, StressCase{2, 44100}),
                         [](const auto& info) { return nameOf(info.param); });

}  // namespace

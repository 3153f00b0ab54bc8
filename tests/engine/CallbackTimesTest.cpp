#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "realtime/CallbackTimes.h"

// Counts every allocation of this test program (a real-time path must make none).
#include "support/AllocationCount.h"

namespace {

constexpr std::int64_t us = 1000;
constexpr std::int64_t ms = 1000 * us;

// The nearest-rank percentile of the samples themselves: what the histogram approximates.
std::int64_t truePercentile(std::vector<std::int64_t> samples, double fraction) {
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(samples.size())));
    return samples[std::max<std::size_t>(rank, 1) - 1];
}

// A percentile read from the bins is never below the true one and at most one bin's width above.
void expectClose(std::int64_t got, std::int64_t truth, const char* what) {
    EXPECT_GE(got, truth) << what;
    EXPECT_LE(static_cast<double>(got), static_cast<double>(truth) * (1.0 + 1.0 / 64.0) + 1.0) << what;
}

}  // namespace

// The bins tile every duration without gap or overlap, each at most 1/64 of its lower edge wide
// (exact below 128 ns), and every duration lands in the bin whose edges hold it.
TEST(CallbackTimesTest, BinsTileTheDurationsWithoutGapsAndWithinOneSixtyFourth) {
    EXPECT_EQ(CallbackTimes::lowestIn(0), 0);
    for (int bin = 0; bin + 1 < CallbackTimes::binCount; ++bin) {
        ASSERT_EQ(CallbackTimes::lowestIn(bin + 1), CallbackTimes::highestIn(bin) + 1) << bin;
        const std::int64_t low = CallbackTimes::lowestIn(bin);
        const std::int64_t width = CallbackTimes::highestIn(bin) - low + 1;
        ASSERT_LE(width * 64, std::max<std::int64_t>(low, 64)) << bin;
        ASSERT_EQ(CallbackTimes::binOf(low), bin);
        ASSERT_EQ(CallbackTimes::binOf(CallbackTimes::highestIn(bin)), bin);
    }
    const std::int64_t durations[] = {0,
                                      1,
                                      127,
                                      128,
                                      129,
                                      255,
                                      256,
                                      20 * us,
                                      90703,
                                      189 * us,
                                      5898 * us,
                                      57 * ms,
                                      3600'000 * ms,
                                      std::numeric_limits<std::int64_t>::max()};
    for (std::int64_t d : durations) {
        const int bin = CallbackTimes::binOf(d);
        ASSERT_GE(bin, 0) << d;
        ASSERT_LT(bin, CallbackTimes::binCount) << d;
        EXPECT_LE(CallbackTimes::lowestIn(bin), d) << d;
        EXPECT_GE(CallbackTimes::highestIn(bin), d) << d;
    }
    EXPECT_EQ(CallbackTimes::binOf(-5), 0);
}

// Percentiles of known samples: the shapes a probe meets (steady work, rare stalls, a long tail).
TEST(CallbackTimesTest, PercentilesOfKnownSamplesMatchTheSortedSamples) {
    std::mt19937_64 random(7);
    std::lognormal_distribution<double> tail(std::log(20e3), 0.8);
    struct Case {
        const char* name;
        std::vector<std::int64_t> samples;
    };
    std::vector<Case> cases;
    {
        std::vector<std::int64_t> ramp;  // 1 .. 1000 us
        for (int i = 1; i <= 1000; ++i) ramp.push_back(i * us);
        cases.push_back({"ramp", ramp});
    }
    {
        std::vector<std::int64_t> oneStall(999, 20 * us);  // one buffer in a thousand stalls
        oneStall.push_back(50 * ms);
        cases.push_back({"one stall in 1000", oneStall});
        std::vector<std::int64_t> twoStalls(998, 20 * us);  // two: the 99.9th is a stall
        twoStalls.push_back(30 * ms);
        twoStalls.push_back(50 * ms);
        cases.push_back({"two stalls in 1000", twoStalls});
    }
    {
        std::vector<std::int64_t> lognormal;
        for (int i = 0; i < 200000; ++i) lognormal.push_back(static_cast<std::int64_t>(tail(random)));
        cases.push_back({"log-normal", lognormal});
    }
    cases.push_back({"small and exact", {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5}});
    cases.push_back({"one sample", {90703}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit, as a buffer's duration would be, at the median: exactly the longer half is over it.
        const std::int64_t limit = truePercentile(c.samples, 0.5);
        auto times = std::make_unique<CallbackTimes>(limit);
        for (std::int64_t s : c.samples) times->record(s);
        const CallbackTimes::Summary summary = times->summary();
        EXPECT_EQ(summary.count, c.samples.size());
        EXPECT_EQ(summary.overLimit, std::count_if(c.samples.begin(), c.samples.end(),
                                                   [&](std::int64_t s) { return s > limit; }));
        EXPECT_EQ(summary.longest, *std::max_element(c.samples.begin(), c.samples.end()));
        expectClose(summary.median, truePercentile(c.samples, 0.5), "median");
        expectClose(summary.p99, truePercentile(c.samples, 0.99), "99 %");
        expectClose(summary.p999, truePercentile(c.samples, 0.999), "99.9 %");
        EXPECT_EQ(times->percentile(1.0), summary.longest);
        expectClose(times->percentile(0.25), truePercentile(c.samples, 0.25), "25 %");
    }
}

TEST(CallbackTimesTest, NothingRecordedReadsAsZeroAndANegativeDurationAsZero) {
    auto times = std::make_unique<CallbackTimes>();
    const CallbackTimes::Summary empty = times->summary();
    EXPECT_EQ(empty.count, 0u);
    EXPECT_EQ(empty.median, 0);
    EXPECT_EQ(empty.p999, 0);
    EXPECT_EQ(empty.longest, 0);
    EXPECT_EQ(empty.overLimit, 0u);
    times->record(-40);  // a clock that stepped back
    EXPECT_EQ(times->count(), 1u);
    EXPECT_EQ(times->percentile(0.5), 0);
}

// The audio thread's side: a million callbacks, from 1 ns to an hour, allocate nothing.
TEST(CallbackTimesTest, RecordingAllocatesNothing) {
    auto times = std::make_unique<CallbackTimes>();
    std::int64_t d = 1;
    const std::uint64_t before = allocationCount();
    for (int i = 0; i < 1000000; ++i) {
        times->record(d);
        d = d < 3600'000 * ms ? d * 3 / 2 + 1 : 1;
    }
    EXPECT_EQ(allocationCount(), before);
    EXPECT_EQ(times->count(), 1000000u);
}

// A reader takes summaries while the audio thread records: every summary is a consistent,
// ordered one, and the last one holds every callback.
TEST(CallbackTimesTest, ASummaryReadWhileRecordingIsOrderedAndTheLastHoldsEverything) {
    auto times = std::make_unique<CallbackTimes>();
    constexpr int callbacks = 300000;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 0; i < callbacks; ++i) times->record(i % 500 == 499 ? 2 * ms : 20 * us + i % 7);
        done = true;
    });
    std::uint64_t lastCount = 0;
    while (!done.load()) {
        const CallbackTimes::Summary s = times->summary();
        ASSERT_GE(s.count, lastCount);
        ASSERT_LE(s.median, s.p99);
        ASSERT_LE(s.p99, s.p999);
        ASSERT_LE(s.p999, s.longest);
        lastCount = s.count;
    }
    audio.join();
    const CallbackTimes::Summary s = times->summary();
    EXPECT_EQ(s.count, static_cast<std::uint64_t>(callbacks));
    EXPECT_EQ(s.longest, 2 * ms);
    expectClose(s.p999, 2 * ms, "99.9 %");  // 600 stalls in 300 000 callbacks: the 99.9th is one
}

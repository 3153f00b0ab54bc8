#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

// How long the audio thread's callbacks took, as a distribution: a fixed histogram that the audio
// thread fills (one relaxed counter increment per callback, no allocation, no lock, no system
// call) and any other thread reads, during the run or after it.
//
// Durations are kept in nanoseconds in logarithmic bins with 64 steps per doubling: below 128 ns
// every nanosecond has a bin of its own, above it a bin spans at most 1/64 (1.6 %) of its lower
// edge. That keeps a median of 20 us and a stall of 50 ms to the same relative precision in 18 KB.
// The longest duration is kept exactly beside the bins.
//
// One thread records; readers see each counter as it was at some moment, so a summary taken
// while the thread records may be a few callbacks behind, never torn.
class CallbackTimes {
public:
    static constexpr int stepsPerDoubling = 64;
    // Durations of 2^41 ns (about 37 minutes) and more share the last bin.
    static constexpr int binCount = stepsPerDoubling * 36;

    // Callbacks longer than `limitNanoseconds` (the buffer's duration) are also counted exactly.
    explicit CallbackTimes(std::int64_t limitNanoseconds = std::numeric_limits<std::int64_t>::max())
        : limit_(limitNanoseconds) {}

    // The bin a duration falls into, and the smallest and largest duration of a bin.
    static int binOf(std::int64_t nanoseconds) noexcept {
        if (nanoseconds < 2 * stepsPerDoubling) return nanoseconds > 0 ? static_cast<int>(nanoseconds) : 0;
        const std::uint64_t n = static_cast<std::uint64_t>(nanoseconds);
        // The shift that brings n into [64, 128): the bin's width is 2^shift.
        const int shift = std::bit_width(n) - 7;
        const int bin = stepsPerDoubling * (shift + 1) + static_cast<int>(n >> shift) - stepsPerDoubling;
        return bin < binCount ? bin : binCount - 1;
    }
    static std::int64_t lowestIn(int bin);
    static std::int64_t highestIn(int bin);

    // Audio thread: files one callback's duration (negative counts as 0).
    void record(std::int64_t nanoseconds) noexcept {
        const std::uint64_t n = nanoseconds > 0 ? static_cast<std::uint64_t>(nanoseconds) : 0;
        // Only this thread writes, so a plain load and store are enough. The longest and the count
        // over the limit go first and the bin is released after them: a reader that sees the bin
        // (acquire) sees them too, so no percentile it reads exceeds the longest it reads.
        if (n > longest_.load(std::memory_order_relaxed)) longest_.store(n, std::memory_order_relaxed);
        if (static_cast<std::int64_t>(n) > limit_)
            overLimit_.store(overLimit_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        std::atomic<std::uint64_t>& bin =
            bins_[static_cast<std::size_t>(binOf(static_cast<std::int64_t>(n)))];
        bin.store(bin.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // What the distribution says, in nanoseconds. A percentile is the largest duration of the bin
    // in which that share of the callbacks is reached (never above the longest): at most 1.6 %
    // above the true value, never below it.
    struct Summary {
        std::uint64_t count = 0;
        std::int64_t median = 0;
        std::int64_t p99 = 0;
        std::int64_t p999 = 0;
        std::int64_t longest = 0;
        std::uint64_t overLimit = 0;  // longer than the limit given at construction
    };
    Summary summary() const;

    // The duration below or at which `fraction` (0 < fraction <= 1) of the callbacks lie, as
    // Summary describes; 0 when nothing was recorded.
    std::int64_t percentile(double fraction) const;
    std::uint64_t count() const;
    std::int64_t longest() const {
        return static_cast<std::int64_t>(longest_.load(std::memory_order_relaxed));
    }

private:
    using Counts = std::array<std::uint64_t, binCount>;
    Counts read(std::uint64_t& total) const;

    std::array<std::atomic<std::uint64_t>, binCount> bins_{};
    std::atomic<std::uint64_t> longest_{0};
    std::atomic<std::uint64_t> overLimit_{0};
    std::int64_t limit_;
};

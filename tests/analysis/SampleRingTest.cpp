#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "analysis/SampleRing.h"

namespace {

TEST(SampleRing, RoundsItsCapacityUpToAPowerOfTwo) {
    EXPECT_EQ(SampleRing(1).capacity(), 2u);
    EXPECT_EQ(SampleRing(1000).capacity(), 1024u);
    EXPECT_EQ(SampleRing(1024).capacity(), 1024u);
}

TEST(SampleRing, ReturnsSamplesInOrderAcrossTheWrap) {
    SampleRing ring(8);
    float out[8];
    float next = 0.0f, expected = 0.0f;
    // Uneven pushes and pops walk the indices around the block many times.
    for (int round = 0; round < 50; ++round) {
        const int pushes = 1 + round % 7;
        for (int i = 0; i < pushes; ++i) ASSERT_TRUE(ring.push(next++));
        EXPECT_EQ(ring.available(), static_cast<std::size_t>(pushes));
        const std::size_t got = ring.pop(out, 8);
        ASSERT_EQ(got, static_cast<std::size_t>(pushes));
        for (std::size_t i = 0; i < got; ++i) ASSERT_EQ(out[i], expected++);
    }
    EXPECT_EQ(ring.dropped(), 0u);
}

TEST(SampleRing, WhenFullDropsTheNewestAndKeepsWhatTheReaderHasNotTaken) {
    SampleRing ring(4);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(ring.push(static_cast<float>(i)));
    EXPECT_FALSE(ring.push(99.0f));
    EXPECT_FALSE(ring.push(98.0f));
    EXPECT_EQ(ring.dropped(), 2u);

    float out[4];
    ASSERT_EQ(ring.pop(out, 2), 2u);  // taking only part frees only that part
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_TRUE(ring.push(4.0f));
    EXPECT_TRUE(ring.push(5.0f));
    EXPECT_FALSE(ring.push(6.0f));
    ASSERT_EQ(ring.pop(out, 4), 4u);
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], 3.0f);
    EXPECT_EQ(out[2], 4.0f);
    EXPECT_EQ(out[3], 5.0f);
    EXPECT_EQ(ring.pop(out, 4), 0u);
}

// A producer pushes a counting sequence as fast as it can while a consumer drains in uneven
// bites. Every sample the consumer sees must be exactly one more than the one before, except
// across drops, and the drops must account for every missing number: nothing reordered, nothing
// torn, nothing invented. (Run under ThreadSanitizer to check the ordering of the handover too.)
TEST(SampleRing, ProducerAndConsumerThreadsHandOverAnUnbrokenOrderedSequence) {
    SampleRing ring(256);
    constexpr std::uint32_t total = 2'000'000;  // exact in a float up to 2^24
    std::atomic<bool> done{false};

    std::thread producer([&] {
        for (std::uint32_t i = 0; i < total; ++i) ring.push(static_cast<float>(i));
        done.store(true, std::memory_order_release);
    });

    std::vector<float> bite(97);
    std::uint64_t received = 0, gaps = 0, missing = 0;
    double last = -1.0;
    bool ordered = true;
    for (;;) {
        const bool finished = done.load(std::memory_order_acquire);
        const std::size_t count = ring.pop(bite.data(), 1 + received % bite.size());
        for (std::size_t i = 0; i < count; ++i) {
            const double value = bite[i];
            if (value <= last) ordered = false;
            if (value != last + 1.0) {
                ++gaps;
                missing += static_cast<std::uint64_t>(value - last - 1.0);
            }
            last = value;
        }
        received += count;
        if (finished && count == 0 && ring.available() == 0) break;
    }
    producer.join();

    EXPECT_TRUE(ordered);
    EXPECT_EQ(last, static_cast<double>(total - 1));
    EXPECT_EQ(received + ring.dropped(), total);
    EXPECT_EQ(missing, ring.dropped());
    EXPECT_LE(gaps, ring.dropped());
}

}  // namespace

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

    // Discarding empties the ring and the next samples come out first.
    ring.push(7.0f);
    ring.push(8.0f);
    EXPECT_EQ(ring.discard(), 2u);
    EXPECT_EQ(ring.available(), 0u);
    ring.push(9.0f);
    ASSERT_EQ(ring.pop(out, 4), 1u);
    EXPECT_EQ(out[0], 9.0f);
}

// A producer thread pushes a counting sequence while the consumer drains it in uneven bites.
// Every sample the consumer sees must be larger than the one before, the numbers it misses must
// be exactly those the producer reports as dropped, and a producer that waits for room (which the
// audio thread never does, but a test may) must get every number through. (Run under
// ThreadSanitizer to check the memory ordering of the handover as well.)
struct Handover {
    std::uint64_t received = 0;
    std::uint64_t missing = 0;  // numbers skipped between two received ones, or after the last
    bool ordered = true;
};

Handover runProducerAndConsumer(SampleRing& ring, std::uint32_t total, bool producerWaitsForRoom) {
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (std::uint32_t i = 0; i < total; ++i) {
            while (!ring.push(static_cast<float>(i)) && producerWaitsForRoom) std::this_thread::yield();
        }
        done.store(true, std::memory_order_release);
    });

    Handover result;
    std::vector<float> bite(97);
    double last = -1.0;
    for (;;) {
        const bool finished = done.load(std::memory_order_acquire);
        const std::size_t count = ring.pop(bite.data(), 1 + result.received % bite.size());
        for (std::size_t i = 0; i < count; ++i) {
            const double value = bite[i];
            if (value <= last) result.ordered = false;
            result.missing += static_cast<std::uint64_t>(value - last - 1.0);
            last = value;
        }
        result.received += count;
        if (finished && count == 0) break;
    }
    producer.join();
    result.missing += static_cast<std::uint64_t>(total - 1 - last);
    return result;
}

TEST(SampleRing, ProducerAndConsumerThreadsHandOverAnOrderedSequenceAndAccountForEveryDrop) {
    constexpr std::uint32_t total = 1'000'000;  // exact in a float (below 2^24)
    {
        SampleRing ring(64);
        const Handover lossless = runProducerAndConsumer(ring, total, true);
        EXPECT_TRUE(lossless.ordered);
        EXPECT_EQ(lossless.received, total);
        EXPECT_EQ(lossless.missing, 0u);
    }
    {
        SampleRing ring(256);
        const Handover dropping = runProducerAndConsumer(ring, total, false);
        EXPECT_TRUE(dropping.ordered);
        EXPECT_EQ(dropping.received + ring.dropped(), total);
        EXPECT_EQ(dropping.missing, ring.dropped());
        EXPECT_GT(dropping.received, 0u);
    }
}

}  // namespace

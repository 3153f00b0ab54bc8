/*
 * Allocates the ring's zero-filled block and implements the consumer's pop(); the producer side
 * and the other counters are inline in the header.
 */
#include "analysis/SampleRing.h"

#include <algorithm>

namespace {

std::size_t powerOfTwoAtLeast(std::size_t value) {
    // Starting at 2 means a request of 0 or 1 still gets 2 slots; 1000 becomes 1024.
    std::size_t power = 2;
    while (power < value) power <<= 1;
    return power;
}

}  // namespace

SampleRing::SampleRing(std::size_t minimumCapacity)
    : samples_(new float[powerOfTwoAtLeast(minimumCapacity)]()),
      mask_(powerOfTwoAtLeast(minimumCapacity) - 1) {}

std::size_t SampleRing::pop(float* out, std::size_t maximum) {
    const std::uint64_t read = read_.load(std::memory_order_relaxed);
    // Acquire pairs with the release in push(), so every sample counted in written_ is visible
    // before it is copied.
    const std::uint64_t written = written_.load(std::memory_order_acquire);
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(written - read, maximum));
    // At most two contiguous pieces: up to the end of the block, then from its start.
    const std::size_t start = static_cast<std::size_t>(read & mask_);
    const std::size_t first = std::min(count, capacity() - start);
    std::copy_n(samples_.get() + start, first, out);
    std::copy_n(samples_.get(), count - first, out + first);
    // Release publishes the freed space only after both copies are done, so the producer cannot
    // overwrite samples still being read.
    read_.store(read + count, std::memory_order_release);
    return count;
}

/*
 * Implements the lock-free ring with its storage rounded up to a power of two, so a slot is a
 * 64-bit counter masked to the ring. push fills a whole block and then publishes the new written
 * count with release. pop reads that count with acquire before copying, then publishes its own
 * read count the same way.
 */
#include "audiofile/SpoolRing.h"

#include <algorithm>

namespace {

// Smallest power of two not below n: 5 gives 8 and 8 gives 8. The constructor passes at least 1,
// so the ring is never empty of slots.
std::size_t powerOfTwoAtLeast(std::size_t n) {
    std::size_t size = 1;
    while (size < n) size <<= 1;
    return size;
}

}  // namespace

SpoolRing::SpoolRing(std::size_t samples)
    : samples_(std::make_unique<double[]>(powerOfTwoAtLeast(std::max<std::size_t>(samples, 1)))),
      mask_(powerOfTwoAtLeast(std::max<std::size_t>(samples, 1)) - 1) {}

bool SpoolRing::push(const double* samples, std::size_t count, double gain) {
    const std::uint64_t written = written_.load(std::memory_order_relaxed);
    const std::uint64_t read = read_.load(std::memory_order_acquire);
    // Free room is the capacity minus the unsigned gap between the counters. With capacity 8,
    // written 10 and read 5, three samples fit, so a block of 4 is refused whole.
    if (count > capacity() - static_cast<std::size_t>(written - read)) return false;
    for (std::size_t i = 0; i < count; ++i)
        samples_[static_cast<std::size_t>(written + i) & mask_] = samples[i] * gain;
    written_.store(written + count, std::memory_order_release);
    return true;
}

std::size_t SpoolRing::pop(double* out, std::size_t count) {
    const std::uint64_t read = read_.load(std::memory_order_relaxed);
    const std::uint64_t written = written_.load(std::memory_order_acquire);
    const std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(written - read));
    for (std::size_t i = 0; i < n; ++i) out[i] = samples_[static_cast<std::size_t>(read + i) & mask_];
    read_.store(read + n, std::memory_order_release);
    return n;
}

std::size_t SpoolRing::size() const {
    return static_cast<std::size_t>(written_.load(std::memory_order_acquire) -
                                    read_.load(std::memory_order_acquire));
}

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// A fixed ring of samples between one producer (the audio thread) and one consumer (the thread
// that writes them to disk), without locks: each side owns one counter and only reads the other's.
// push() copies a whole block or nothing and never waits, allocates or calls the system; pop()
// takes what has arrived, oldest first. Sized once; a block that does not fit is refused, so the
// producer can tell that the consumer fell behind instead of losing samples unnoticed.
class SpoolRing {
public:
    // Room for at least `samples` samples (rounded up to a power of two). The memory is written
    // here, so that the audio thread's first pass through it does not fault pages in.
    explicit SpoolRing(std::size_t samples);

    SpoolRing(const SpoolRing&) = delete;
    SpoolRing& operator=(const SpoolRing&) = delete;

    // Producer: appends samples[0 .. count) times `gain`, or nothing when they do not all fit.
    bool push(const double* samples, std::size_t count, double gain);
    // Consumer: moves up to `count` of the oldest samples to `out` and returns how many.
    std::size_t pop(double* out, std::size_t count);

    std::size_t capacity() const { return mask_ + 1; }
    // Samples waiting (exact for either side about its own view; a snapshot for anyone else).
    std::size_t size() const;

private:
    std::unique_ptr<double[]> samples_;
    std::size_t mask_;
    // Each counter counts samples ever pushed or popped; they wrap only after 2^64 samples.
    alignas(64) std::atomic<std::uint64_t> written_{0};
    alignas(64) std::atomic<std::uint64_t> read_{0};
};

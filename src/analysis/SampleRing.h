#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// Carries the model's output samples from the audio thread to the analysis on the window thread.
// One producer (the audio callback) and one consumer (the analysis timer), no lock and no waiting
// on either side: the producer writes into a fixed block allocated up front and publishes its
// write count with release ordering; the consumer reads what has been published and hands the
// space back the same way. When the consumer falls behind (a hidden window, a slow repaint) the
// ring fills up and the producer drops the newest samples rather than overwrite ones the consumer
// may be reading: the audio thread never waits, and what the consumer reads is always an unbroken,
// ordered run of samples. The drops are counted so that the consumer can tell a gap from a run.
// "Single producer" means one thread pushing at a time: the engine hands the ring to one audio
// stream, and a new stream only starts after the old one has closed.
class SampleRing {
public:
    // Room for at least `minimumCapacity` samples (rounded up to a power of two, at least 2).
    explicit SampleRing(std::size_t minimumCapacity);

    SampleRing(const SampleRing&) = delete;
    SampleRing& operator=(const SampleRing&) = delete;

    std::size_t capacity() const { return mask_ + 1; }

    // Producer: appends one sample; returns false (and counts a drop) when the ring is full.
    bool push(float sample) {
        const std::uint64_t write = written_.load(std::memory_order_relaxed);
        if (write - readCache_ > mask_) {
            readCache_ = read_.load(std::memory_order_acquire);
            if (write - readCache_ > mask_) {
                dropped_.store(dropped_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
                return false;
            }
        }
        samples_[write & mask_] = sample;
        written_.store(write + 1, std::memory_order_release);
        return true;
    }

    // Consumer: moves up to `maximum` of the oldest unread samples into `out`; returns how many.
    std::size_t pop(float* out, std::size_t maximum);

    // Consumer: throws away everything published so far (stale sound from before a pause);
    // returns how many samples that was.
    std::size_t discard() {
        const std::uint64_t written = written_.load(std::memory_order_acquire);
        const std::uint64_t read = read_.load(std::memory_order_relaxed);
        read_.store(written, std::memory_order_release);
        return static_cast<std::size_t>(written - read);
    }

    // Consumer: samples published and not yet read.
    std::size_t available() const {
        return static_cast<std::size_t>(written_.load(std::memory_order_acquire) -
                                        read_.load(std::memory_order_relaxed));
    }

    // Samples the producer had to drop because the ring was full, since construction.
    std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    std::unique_ptr<float[]> samples_;
    std::size_t mask_ = 0;
    // The two counters run freely (64 bits never wrap in practice) and are reduced to a slot by
    // the mask. Each sits on its own cache line so the two threads do not fight over one line.
    alignas(64) std::atomic<std::uint64_t> written_{0};  // written by the producer only
    std::uint64_t readCache_ = 0;                        // producer's last view of read_
    std::atomic<std::uint64_t> dropped_{0};              // written by the producer only
    alignas(64) std::atomic<std::uint64_t> read_{0};     // written by the consumer only

    static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the audio thread must never lock");
};

#pragma once

#include <atomic>

// A single flag or word that the window thread writes while the audio thread reads it once per
// sample. Relaxed ordering is enough: each value stands alone, and the audio thread only needs to
// see the old or the new value, never a torn one. Reads and writes look like plain assignments.
template <typename T>
class RelaxedAtomic {
public:
    RelaxedAtomic(T value = T{}) : value_(value) {}
    RelaxedAtomic(const RelaxedAtomic&) = delete;
    RelaxedAtomic& operator=(const RelaxedAtomic&) = delete;

    operator T() const { return value_.load(std::memory_order_relaxed); }
    T load() const { return value_.load(std::memory_order_relaxed); }
    RelaxedAtomic& operator=(T value) {
        value_.store(value, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> value_;
    static_assert(std::atomic<T>::is_always_lock_free, "the audio thread must never take a hidden lock");
};

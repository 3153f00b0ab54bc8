#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

// The lock that keeps the window thread and the audio thread apart while the tract's shape,
// glides and coefficients change. A POSIX mutex with priority inheritance where the system
// allows it: when the audio thread (real-time priority) waits for a window thread (normal
// priority) that holds the lock, the holder runs at the audio thread's priority until it lets go,
// so that no ordinary process on the machine can keep the audio thread waiting behind it. The
// kernel also hands a released lock straight to its waiter, so a window thread that takes the
// lock again and again cannot starve the audio thread. Where priority inheritance is not
// available it falls back to a plain mutex.
//
// Usable with std::lock_guard and std::unique_lock (lock, unlock, try_lock). The audio thread
// enters through lockFromAudioThread, which spins for a few microseconds before it blocks (the
// window thread holds the lock only briefly) and keeps the longest time it had to wait: an
// uncontended lock costs nothing extra, a contended one two clock reads.
class EngineLock {
public:
    enum class Protocol { InheritPriority, Plain };

    explicit EngineLock(Protocol protocol = Protocol::InheritPriority);
    ~EngineLock();

    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

    void lock();
    void unlock();
    bool try_lock();

    // Takes the lock like lock(); when someone else holds it, measures how long it waited.
    // Only one thread (the audio thread) may use it at a time.
    void lockFromAudioThread();

    // The longest wait of lockFromAudioThread so far, and how often it had to wait at all.
    double longestAudioWaitSeconds() const;
    std::uint64_t audioWaitCount() const { return waits_.load(std::memory_order_relaxed); }
    // Waits longer than longWait: more than half of the shortest buffer (90.7 us at 176.4 kHz).
    static constexpr std::int64_t longWaitNanoseconds = 50000;
    std::uint64_t longAudioWaitCount() const { return longWaits_.load(std::memory_order_relaxed); }
    // Starts the figures again (the probe does this after warming up).
    void resetAudioWaitFigures();

    // True when the lock inherits priority; false on the plain fallback.
    bool inheritsPriority() const { return inheritsPriority_; }

private:
    pthread_mutex_t mutex_;
    bool inheritsPriority_ = false;
    std::atomic<std::int64_t> longestWaitNanoseconds_{0};
    std::atomic<std::uint64_t> waits_{0};
    std::atomic<std::uint64_t> longWaits_{0};
};

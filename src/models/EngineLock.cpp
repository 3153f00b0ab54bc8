/*
 * Wraps one pthread mutex, with priority inheritance when it is asked for and can be set up. The
 * audio thread's lock times only the acquisitions that had to block. For those it keeps their
 * count, the longest wait and how many waits passed longWaitNanoseconds, in atomic counters that
 * other readers load.
 */
#include "models/EngineLock.h"

#include <time.h>

namespace {

std::int64_t monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds are scaled to nanoseconds and the fraction is added. CLOCK_MONOTONIC does not
    // jump when the wall clock is changed.
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

EngineLock::EngineLock(Protocol protocol) {
    if (protocol == Protocol::InheritPriority) {
        pthread_mutexattr_t attributes;
        if (pthread_mutexattr_init(&attributes) == 0) {
            if (pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) == 0 &&
                pthread_mutex_init(&mutex_, &attributes) == 0)
                inheritsPriority_ = true;
            pthread_mutexattr_destroy(&attributes);
        }
    }
    // If any attribute step fails, the mutex is made with default attributes and inheritsPriority_
    // stays false.
    if (!inheritsPriority_) pthread_mutex_init(&mutex_, nullptr);
}

EngineLock::~EngineLock() {
    pthread_mutex_destroy(&mutex_);
}

void EngineLock::lock() {
    pthread_mutex_lock(&mutex_);
}

void EngineLock::unlock() {
    pthread_mutex_unlock(&mutex_);
}

bool EngineLock::try_lock() {
    return pthread_mutex_trylock(&mutex_) == 0;
}

void EngineLock::lockFromAudioThread() {
    // An uncontended lock returns here, so the figures count only waits.
    if (pthread_mutex_trylock(&mutex_) == 0) return;
    const std::int64_t begin = monotonicNanoseconds();
    pthread_mutex_lock(&mutex_);
    const std::int64_t waited = monotonicNanoseconds() - begin;
    // One writer (the audio thread): plain loads and stores are enough.
    if (waited > longestWaitNanoseconds_.load(std::memory_order_relaxed))
        longestWaitNanoseconds_.store(waited, std::memory_order_relaxed);
    waits_.store(waits_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (waited > longWaitNanoseconds)
        longWaits_.store(longWaits_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

double EngineLock::longestAudioWaitSeconds() const {
    // A wait of 2 500 000 ns reads as 0.0025 s.
    return static_cast<double>(longestWaitNanoseconds_.load(std::memory_order_relaxed)) * 1e-9;
}

void EngineLock::resetAudioWaitFigures() {
    longestWaitNanoseconds_.store(0, std::memory_order_relaxed);
    waits_.store(0, std::memory_order_relaxed);
    longWaits_.store(0, std::memory_order_relaxed);
}

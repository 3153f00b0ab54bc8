#include "realtime/EngineLock.h"

#include <time.h>

namespace {

// About 5 us of pause instructions on current x86 processors.
constexpr int spinAttempts = 64;

std::int64_t monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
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
    if (pthread_mutex_trylock(&mutex_) == 0) return;
    const std::int64_t begin = monotonicNanoseconds();
    // The window thread holds the lock for a few hundred nanoseconds at a time: spinning for a
    // few microseconds usually gets it without the sleep and wake-up of a blocked thread, which
    // on a virtual machine alone can take tens of microseconds. Only then block (and lend the
    // holder this thread's priority).
    bool taken = false;
    for (int attempt = 0; attempt < spinAttempts && !taken; ++attempt) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        taken = pthread_mutex_trylock(&mutex_) == 0;
    }
    if (!taken) pthread_mutex_lock(&mutex_);
    const std::int64_t waited = monotonicNanoseconds() - begin;
    // One writer (the audio thread): plain loads and stores are enough.
    if (waited > longestWaitNanoseconds_.load(std::memory_order_relaxed))
        longestWaitNanoseconds_.store(waited, std::memory_order_relaxed);
    waits_.store(waits_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (waited > longWaitNanoseconds)
        longWaits_.store(longWaits_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

double EngineLock::longestAudioWaitSeconds() const {
    return static_cast<double>(longestWaitNanoseconds_.load(std::memory_order_relaxed)) * 1e-9;
}

void EngineLock::resetAudioWaitFigures() {
    longestWaitNanoseconds_.store(0, std::memory_order_relaxed);
    waits_.store(0, std::memory_order_relaxed);
    longWaits_.store(0, std::memory_order_relaxed);
}

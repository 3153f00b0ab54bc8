#pragma once

#include <atomic>

// Ctrl-C (SIGINT) and SIGTERM ask a command-line tool to stop: the handler only sets a flag, and
// the program's loops and waits look at it, stop, clean up after themselves and exit with 130.
// The handlers are installed without SA_RESTART, so a wait in the kernel (a pipe nobody reads, a
// full pipe, a sleep) returns with EINTR at the signal instead of going on. The flag is a
// lock-free atomic, so the recording's writer can be handed it and stop between blocks.
class InterruptSignals {
public:
    // Installs the handlers; also ignores SIGPIPE and SIGXFSZ, so that a reader going away or the
    // file-size limit make a write fail with a reason we report instead of killing us silently.
    static void install();
    static bool raised() { return flag().load(std::memory_order_relaxed); }
    static const std::atomic<bool>& flag();
    // The exit status of an interrupted run, as shells expect (128 + SIGINT).
    static constexpr int exitStatus = 130;
};

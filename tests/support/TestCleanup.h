#pragma once

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>

// The last line of defence for what a test program started: helper processes (the JACK server of
// the headless audio device) and scratch folders register here while they exist. Their owners
// remove them in their destructors; when a destructor never runs because the program dies (an
// abort, a crash, a time-out's SIGTERM, Ctrl-C, exit() in the middle of a test), a signal handler
// and an exit handler stop the processes and delete the folders, then let the program end as it
// would have. Everything the handler does is async-signal-safe: kill, waitpid, nanosleep, and
// fork + exec of "rm -rf" for the folders.
namespace TestCleanup {

namespace detail {

constexpr int places = 32;
constexpr std::size_t pathBytes = 1024;

struct Registry {
    std::atomic<pid_t> processes[places]{};
    std::atomic<bool> folderUsed[places]{};
    char folders[places][pathBytes]{};
    struct sigaction previous[NSIG] {};
    pid_t owner = ::getpid();  // only this process cleans up (see onForkChild)
    std::mutex changes;        // registering and forgetting (never taken by the handlers)
};

inline Registry& registry() {
    static Registry* instance = new Registry;  // never destroyed: the handlers may run at exit
    return *instance;
}

inline void pause(long milliseconds) {
    timespec delay{0, milliseconds * 1000000L};
    ::nanosleep(&delay, nullptr);
}

// Asks a process to end (SIGTERM lets the JACK server remove its sockets and shared memory),
// insisting after two seconds.
inline void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int waited = 0; waited < 200; ++waited) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        pause(10);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

inline void removeFolder(const char* path) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/rm", "rm", "-rf", "--", path, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (child > 0) ::waitpid(child, nullptr, 0);
}

inline void cleanUpEverything() {
    Registry& r = registry();
    if (::getpid() != r.owner) return;
    for (auto& slot : r.processes) {
        const pid_t pid = slot.exchange(0);
        if (pid > 0) stop(pid);
    }
    for (int i = 0; i < places; ++i)
        if (r.folderUsed[i].exchange(false)) removeFolder(r.folders[i]);
}

constexpr int fatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTERM, SIGINT, SIGHUP, SIGQUIT};

inline void onFatalSignal(int signal) {
    cleanUpEverything();
    // Let the program end the way it would have: the previous handler (a sanitizer's report, or
    // the default action) gets the signal again.
    ::sigaction(signal, &registry().previous[signal], nullptr);
    ::raise(signal);
}

// A forked child starts with nothing to clean up: what it inherited belongs to its parent.
inline void onForkChild() {
    Registry& r = registry();
    for (auto& slot : r.processes) slot.store(0);
    for (auto& used : r.folderUsed) used.store(false);
    new (&r.changes) std::mutex;  // another thread may have held it at the fork
    r.owner = ::getpid();
}

inline void installOnce() {
    static const bool installed = [] {
        Registry& r = registry();
        ::pthread_atfork(nullptr, nullptr, onForkChild);
        struct sigaction action {};
        action.sa_handler = onFatalSignal;
        ::sigemptyset(&action.sa_mask);
        for (int signal : fatalSignals) ::sigaction(signal, &action, &r.previous[signal]);
        std::atexit(cleanUpEverything);
        return true;
    }();
    (void)installed;
}

}  // namespace detail

// Folders named "<prefix><pid>-..." in the temporary directory whose program no longer runs: what
// a test program killed outright (SIGKILL, which no handler sees) left behind. The next test
// program that makes such a folder removes them.
inline void removeOrphans(const std::string& prefix) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || *end != '-' || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

inline void addProcess(pid_t pid) {
    detail::installOnce();
    for (auto& slot : detail::registry().processes) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) return;
    }
}

// The owner has stopped the process itself.
inline void forgetProcess(pid_t pid) {
    for (auto& slot : detail::registry().processes) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0)) return;
    }
}

inline void addFolder(const std::filesystem::path& folder) {
    detail::installOnce();
    detail::Registry& r = detail::registry();
    const std::string text = folder.string();
    if (text.size() >= detail::pathBytes) return;
    std::lock_guard<std::mutex> guard(r.changes);
    for (int i = 0; i < detail::places; ++i) {
        if (r.folderUsed[i].load()) continue;
        std::memcpy(r.folders[i], text.c_str(), text.size() + 1);
        r.folderUsed[i].store(true);
        return;
    }
}

// The owner has removed the folder itself.
inline void forgetFolder(const std::filesystem::path& folder) {
    detail::Registry& r = detail::registry();
    const std::string text = folder.string();
    std::lock_guard<std::mutex> guard(r.changes);
    for (int i = 0; i < detail::places; ++i) {
        if (r.folderUsed[i].load() && text == r.folders[i]) {
            r.folderUsed[i].store(false);
            return;
        }
    }
}

}  // namespace TestCleanup

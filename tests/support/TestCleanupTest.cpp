// The test support cleans up what a test started however the test program ends: a test program
// that aborts, crashes, is terminated, calls exit() in the middle of a test or is killed outright
// leaves no JACK server and no scratch folder behind. Each case forks a child that brings up the
// headless audio device and a scratch directory, reports what it made, and then ends that way.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/HeadlessAudioDevice.h"
#include "support/ScratchDirectory.h"

namespace {

enum class Ending { Abort, Crash, Terminated, ExitMidTest, Killed };

struct EndingCase {
    const char* label;
    Ending ending;
};

// AddressSanitizer catches SIGSEGV itself: its handler (which ours hands the signal back to)
// prints the report and ends the program with a failure status instead of the signal.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSanitizerReportsCrashes = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool addressSanitizerReportsCrashes = true;
#else
constexpr bool addressSanitizerReportsCrashes = false;
#endif
#else
constexpr bool addressSanitizerReportsCrashes = false;
#endif

bool processGone(pid_t pid) {
    // The server is the child's child: once the child is gone it is reparented and reaped by init,
    // which takes a moment after it exits.
    for (int waited = 0; waited < 1000; ++waited) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class TestCleanupTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(TestCleanupTest, NothingOutlivesTheTestProgram) {
    const Ending ending = GetParam().ending;
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);  // the server must not hold it open
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        HeadlessAudioDevice device(HeadlessAudioDevice::Kind::Paced);
        ScratchDirectory scratch;
        scratch.writeFile("some/file.txt", "a test's file");
        const std::string made = std::to_string(device.ready() ? device.serverProcess() : -1) + "\n" +
                                 device.directory().string() + "\n" + scratch.path().string() + "\n";
        if (::write(report[1], made.data(), made.size()) != static_cast<ssize_t>(made.size())) ::_exit(3);
        ::close(report[1]);
        switch (ending) {
            case Ending::Abort:
                std::abort();
            case Ending::Crash:
                std::raise(SIGSEGV);
                break;
            case Ending::ExitMidTest:
                std::exit(1);
            case Ending::Terminated:
            case Ending::Killed:
                ::pause();  // until the parent ends it
                break;
        }
        ::_exit(0);
    }
    ::close(report[1]);
    std::string made;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) made.append(buffer, got);
    ::close(report[0]);
    if (ending == Ending::Terminated) ::kill(child, SIGTERM);
    if (ending == Ending::Killed) ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    std::size_t first = made.find('\n');
    std::size_t second = made.find('\n', first + 1);
    ASSERT_NE(second, std::string::npos) << "the child reported what it made: " << made;
    const pid_t server = static_cast<pid_t>(std::stol(made.substr(0, first)));
    const std::filesystem::path audioFolder = made.substr(first + 1, second - first - 1);
    const std::filesystem::path scratchFolder = made.substr(second + 1, made.size() - second - 2);
    if (server <= 0) GTEST_SKIP() << "the JACK dummy server could not be started here";

    switch (ending) {
        case Ending::Abort:
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
            break;
        case Ending::Crash:
            if (addressSanitizerReportsCrashes)
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
            else
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
            break;
        case Ending::Terminated:
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
            break;
        case Ending::ExitMidTest:
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
            break;
        case Ending::Killed:
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            break;
    }
    EXPECT_TRUE(processGone(server)) << "the JACK server " << server << " outlived its test program";
    if (ending == Ending::Killed) {
        // No handler sees SIGKILL: the next scratch folder or device of any test program sweeps
        // away the folders of programs that no longer run.
        ScratchDirectory next;
    }
    EXPECT_FALSE(std::filesystem::exists(audioFolder)) << audioFolder;
    EXPECT_FALSE(std::filesystem::exists(scratchFolder)) << scratchFolder;
}

INSTANTIATE_TEST_SUITE_P(Endings, TestCleanupTest,
                         ::testing::Values(EndingCase{"abort", Ending::Abort},
                                           EndingCase{"crash", Ending::Crash},
                                           EndingCase{"sigterm", Ending::Terminated},
                                           EndingCase{"exit", Ending::ExitMidTest},
                                           EndingCase{"sigkill", Ending::Killed}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace

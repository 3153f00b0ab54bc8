#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/TestCleanup.h"

extern char** environ;

// A stand-in for a sound card, so that tests can drive a real PortAudio stream on any machine,
// including build servers without one. It writes a private ALSA configuration, points
// ALSA_CONFIG_PATH at it (PortAudio reads it at Pa_Initialize, so create the device first), and
// restores the environment when it goes away.
//
//  - Kind::Paced: the default device is ALSA's file plugin in front of a JACK server with the
//    dummy driver. JACK's clock paces the stream like a real card (bursts of one 256-frame JACK
//    period), and the file plugin keeps a bit-exact copy of every frame the callback delivered
//    (float32, interleaved stereo, at the stream's rate). The server runs in a process of its own
//    under a unique name, so tests may run in parallel, and is stopped by the destructor; if the
//    test program dies first, TestCleanup's handlers stop it, and the kernel sends it SIGTERM
//    when its parent is gone (even after a SIGKILL), so no server outlives its test.
//  - Kind::Unpaced: the default device is ALSA's null device: it accepts audio as fast as the
//    callback makes it, with no clock (quick functional tests, useless for timing).
//  - Kind::Missing: the default device names a sound card that does not exist, so opening the
//    default output fails (on a machine without sound cards PortAudio then has no device at all).
//
// Every configuration defines pcm.!default: without it PortAudio's ALSA device list aborts.
class HeadlessAudioDevice {
public:
    enum class Kind { Paced, Unpaced, Missing };

    explicit HeadlessAudioDevice(Kind kind) : kind_(kind) {
        std::random_device seed;
        const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(seed() % 1000000u);
        TestCleanup::removeOrphans("phonarium-audio-pid");
        directory_ = std::filesystem::temp_directory_path() / ("phonarium-audio-pid" + tag);
        std::filesystem::create_directories(directory_);
        TestCleanup::addFolder(directory_);
        serverName_ = "phonarium-" + tag;

        remember("ALSA_CONFIG_PATH");
        remember("JACK_DEFAULT_SERVER");
        remember("JACK_NO_START_SERVER");
        remember("JACK_NO_AUDIO_RESERVATION");
        const std::filesystem::path config = directory_ / "asound.conf";
        std::ofstream(config) << configuration();
        ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        // PortAudio's JACK host and ALSA's jack plugin both look for this server; neither may
        // start a server of its own.
        ::setenv("JACK_DEFAULT_SERVER", serverName_.c_str(), 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);

        if (kind_ == Kind::Paced)
            startServer();
        else
            ready_ = true;
    }

    ~HeadlessAudioDevice() {
        stopServer();
        for (const auto& [name, value] : previous_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        TestCleanup::forgetFolder(directory_);
    }

    HeadlessAudioDevice(const HeadlessAudioDevice&) = delete;
    HeadlessAudioDevice& operator=(const HeadlessAudioDevice&) = delete;

    // False when the paced device could not be brought up; failure() then says why.
    bool ready() const { return ready_; }
    const std::string& failure() const { return failure_; }

    // Kind::Paced: the frames captured since the stream was last opened, interleaved left/right,
    // without the silence PortAudio puts in front of the first callback (everything before the
    // first non-zero sample is dropped).
    std::vector<float> capturedFrames() const {
        std::vector<float> samples;
        std::ifstream in(directory_ / "capture.raw", std::ios::binary);
        float value = 0.0f;
        while (in.read(reinterpret_cast<char*>(&value), sizeof value)) samples.push_back(value);
        std::size_t first = 0;
        while (first < samples.size() && samples[first] == 0.0f) ++first;
        first -= first % 2;  // keep whole frames
        return std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(first), samples.end());
    }

    const std::filesystem::path& directory() const { return directory_; }
    // Kind::Paced: the JACK server's process while it runs, else -1.
    pid_t serverProcess() const { return server_; }

private:
    std::string configuration() const {
        switch (kind_) {
            case Kind::Paced:
                return "pcm.!default {\n"
                       "  type file\n"
                       "  file \"" +
                       (directory_ / "capture.raw").string() +
                       "\"\n"
                       "  format \"raw\"\n"
                       "  slave.pcm {\n"
                       "    type plug\n"
                       "    slave.pcm {\n"
                       "      type jack\n"
                       "      playback_ports { 0 system:playback_1 1 system:playback_2 }\n"
                       "      capture_ports { 0 system:capture_1 }\n"
                       "    }\n"
                       "  }\n"
                       "}\n";
            case Kind::Unpaced:
                return "pcm.!default { type null }\n";
            case Kind::Missing:
                return "pcm.!default { type hw card 97 device 0 }\n";
        }
        return {};
    }

    void remember(const char* name) {
        const char* value = std::getenv(name);
        previous_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    // Runs a program with its messages appended to `log` and its standard output to `output`
    // (also the log when none is given).
    static pid_t spawn(const std::vector<std::string>& arguments, const std::filesystem::path& log,
                       const std::filesystem::path& output = {}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        if (output.empty())
            posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    void startServer() {
        const std::filesystem::path log = directory_ / "jackd.log";
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        // No real-time scheduling is needed for a dummy clock; a 256-frame period keeps it steady.
        server_ = spawnServer({"jackd", "--no-realtime", "--name", serverName_, "-d", "dummy", "-r", "44100",
                               "-p", "256", "-C", "0", "-P", "2"},
                              log);
        if (server_ > 0) TestCleanup::addProcess(server_);
        if (server_ <= 0) {
            failure_ = "could not start jackd (is the jackd2 package installed?)";
            return;
        }
        // "jack_wait --wait" gives up at once when it connects while the server is still setting
        // up, so ask "--check" (it prints "running" or "not running") until the server answers.
        const std::filesystem::path answer = directory_ / "jack_wait.out";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (true) {
            if (::waitpid(server_, nullptr, WNOHANG) != 0) {
                TestCleanup::forgetProcess(server_);
                server_ = -1;  // jackd has exited
                break;
            }
            const pid_t checker = spawn({"jack_wait", "--server", serverName_, "--check"}, log, answer);
            if (checker > 0) ::waitpid(checker, nullptr, 0);
            std::ifstream in(answer);
            std::string word;
            if (std::getline(in, word) && word == "running") {
                ready_ = true;
                return;
            }
            if (checker <= 0 || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::ifstream in(log);
        failure_ = "the JACK dummy server did not come up: " +
                   std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        stopServer();
    }

    // Like spawn(), for the server: in a process that the kernel ends (SIGTERM) as soon as the
    // test program is gone, however it ended.
    static pid_t spawnServer(const std::vector<std::string>& arguments, const std::filesystem::path& log) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        // The child: only async-signal-safe calls until exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(1);  // the parent died before the line above
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }

    void stopServer() {
        if (server_ <= 0) return;
        TestCleanup::forgetProcess(server_);
        ::kill(server_, SIGTERM);
        for (int waited = 0; waited < 300; ++waited) {
            if (::waitpid(server_, nullptr, WNOHANG) == server_) {
                server_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(server_, SIGKILL);
        ::waitpid(server_, nullptr, 0);
        server_ = -1;
    }

    Kind kind_;
    std::filesystem::path directory_;
    std::string serverName_;
    std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
    pid_t server_ = -1;
    bool ready_ = false;
    std::string failure_;
};

// phonarium-render: runs the synthesis engine without the control panel, either offline into a
// WAV file (faster than real time, no sound card needed) or through the real audio device for a
// fixed time (--play), which is how the real-time performance of a configuration is checked.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "InterruptSignals.h"
#include "PrivateWorkingDirectory.h"
#include "ProgressBar.h"
#include "RenderOptions.h"
#include "area/AreaFunction.h"
#include "audiofile/AtomicFile.h"
#include "audiofile/WriteDestination.h"
#include "control/RenderRun.h"
#include "engine/SynthEngine.h"
#include "engine/VowelTable.h"
#include "models/TractModel.h"
#include "realtime/CallbackTimes.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* programName = "phonarium-render";

constexpr const char* privatePrefix = "phonarium-render-";

bool interrupted() {
    return InterruptSignals::raised();
}

double processorSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
    return 1;
}

// Ctrl-C or SIGTERM: the recording is dropped (the destination stays as it was) and the exit
// status says the run was interrupted, as shells expect (128 + SIGINT).
int abandon(SynthEngine& engine) {
    engine.discardRecording();
    std::fprintf(stderr, "%s: interrupted; nothing written\n", programName);
    return InterruptSignals::exitStatus;
}

// Where the recording goes. A regular file (or a name not yet taken, or a link to a regular file)
// is written by the model through a temporary file that is renamed over it. What cannot be
// renamed over (the standard output "-", a pipe, a terminal, a device, an open descriptor such as
// /dev/stdout and links to them) is written through: the finished file is streamed into it.
struct Destination {
    fs::path recording;
    fs::path directory;
    bool streamed = false;  // written through (see WriteDestination)
    bool toStdout = false;
    WriteDestination where;
};

std::string describeModel(const RenderOptions& options) {
    return std::string(options.dimension == 1 ? "1D waveguide chain" : "2D waveguide mesh") + " at " +
           std::to_string(options.sampleRate) + " Hz";
}

// Copies a file the model wrote in the private directory to where the user wants it, through a
// temporary file beside the destination, and removes the private copy.
bool moveFile(const fs::path& from, const fs::path& to, std::string& error) {
    if (!AtomicFile::copyFile(from, to, &error)) return false;
    std::error_code ignored;
    fs::remove(from, ignored);
    return true;
}

// Opens a stream destination. A pipe that nobody reads yet is waited for (a reader may come, e.g.
// a player started after us), without blocking in open, so that Ctrl-C ends the wait.
int openStream(const Destination& destination, bool quiet, const std::string& where, std::string& error) {
    bool announced = false;
    for (;;) {
        const int out = destination.where.openStream();
        if (out >= 0) return out;
        if (errno == ENXIO && !interrupted()) {
            if (!announced && !quiet)
                std::fprintf(stderr, "%s: waiting for a program to read %s (Ctrl-C stops)\n", programName,
                             where.c_str());
            announced = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (errno == EINTR && !interrupted()) continue;
        if (!interrupted()) error = "cannot write " + where + ": " + std::strerror(errno);
        return -1;
    }
}

// Streams a finished file into the standard output, a pipe, a device or an open descriptor.
bool streamFile(const fs::path& from, const Destination& destination, bool quiet, std::string& error) {
    const std::string where = destination.toStdout ? "the standard output" : destination.recording.string();
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) error = "cannot read the rendered file: " + std::string(std::strerror(errno));
    const int out = in >= 0 ? openStream(destination, quiet, where, error) : -1;
    bool good = in >= 0 && out >= 0;
    char block[1 << 16];
    while (good && !interrupted()) {
        const ssize_t n = ::read(in, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) error = "cannot read the rendered file: " + std::string(std::strerror(errno));
            good = n == 0;
            break;
        }
        for (ssize_t done = 0; good && done < n && !interrupted();) {
            const ssize_t w = ::write(out, block + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;  // a signal: the loop looks at the flag
            if (w <= 0) {
                error = "cannot write " + where + ": " + std::strerror(w < 0 ? errno : EIO);
                good = false;
            }
            done += w > 0 ? w : 0;
        }
    }
    if (in >= 0) ::close(in);
    if (out >= 0 && ::close(out) != 0 && good && errno != EINTR) {
        error = "cannot write " + where + ": " + std::strerror(errno);
        good = false;
    }
    std::error_code ignored;
    fs::remove(from, ignored);
    return good && !interrupted();
}

// Ctrl-C or SIGTERM while the finished recording was written: the writing stopped. A file that is
// replaced keeps its old contents; a stream has what was written before the signal.
int stopped(const Destination& destination) {
    std::fprintf(stderr, "%s: interrupted while the recording was written; %s\n", programName,
                 destination.streamed ? "the output is cut short" : "the old file is kept");
    return InterruptSignals::exitStatus;
}

// A descriptor 0, 1 or 2 that was closed when we started would be given to the next file we open,
// and whatever is printed would land in it: /dev/null takes its place.
void reserveStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0) continue;
        const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
}

bool checkDestination(const RenderOptions& options, Destination& destination, std::string& error) {
    std::error_code code;
    if (options.outputPath == "-") {
        destination.streamed = destination.toStdout = true;
        destination.directory = fs::current_path(code);
        const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            error = "cannot write the standard output: it is closed";
            return false;
        }
        destination.where.kind = WriteDestination::Kind::Stream;
        destination.where.descriptor = STDOUT_FILENO;
        return true;
    }
    destination.recording = fs::absolute(options.outputPath, code);
    if (code) {
        error = "cannot use the output name " + options.outputPath;
        return false;
    }
    destination.directory = destination.recording.parent_path();
    const bool folder = fs::is_directory(destination.directory, code);
    if (code && code != std::errc::no_such_file_or_directory) {
        // The folder may well exist: say what is wrong with reaching it (too long a name, no access).
        error = "cannot write " + options.outputPath + ": the folder " + destination.directory.string() +
                " cannot be reached (" + code.message() + ")";
        return false;
    }
    if (!folder) {
        error = "cannot write " + options.outputPath + ": the folder " + destination.directory.string() +
                " does not exist";
        return false;
    }
    destination.where = WriteDestination::inspect(destination.recording);
    if (destination.where.refused()) {
        const bool isFolder = destination.where.reason == "it is a folder";
        error = "cannot write " + options.outputPath + ": " + destination.where.reason +
                (isFolder ? "; name a .wav file" : "");
        return false;
    }
    destination.streamed = destination.where.writesThrough();
    // Our own standard output under another name (/dev/stdout): the summary goes to stderr.
    destination.toStdout = destination.where.descriptor == STDOUT_FILENO;
    return true;
}

// Stops the engine (the model writes its recording, or says why it could not) and moves the
// requested files out.
bool collectFiles(std::unique_ptr<SynthEngine>& engine, const RenderOptions& options,
                  const Destination& destination, bool recording, std::string& error) {
    const std::string report = engine->finishRecording();
    engine.reset();
    if (recording && !report.empty()) {
        error = report;
        return false;
    }
    if (recording && destination.streamed && !streamFile("Output.wav", destination, options.quiet, error))
        return false;
    if (options.keepSourceFiles) {
        for (const char* name : {"RaisedCosine.wav", "LFInput.wav", "Noise.wav"}) {
            if (fs::exists(name) && !moveFile(name, destination.directory / name, error)) return false;
        }
    }
    return true;
}

// Starts the run as the panel does at Run; false with the problems in `error` (one per line,
// each after the program's name) when it cannot go on. Notes go to the error stream either way.
bool startRun(RenderRun& run, const Destination& destination, SynthEngine::Output output, bool record,
              std::string& error) {
    const std::string recording = !destination.recording.empty() && !destination.streamed
                                      ? destination.recording.string()
                                      : std::string();
    const bool started = run.start(output, recording, record, error);
    for (const std::string& note : run.engine().notes())
        std::cerr << programName << ": note: " << note << '\n';
    for (std::size_t at = error.find('\n'); at != std::string::npos; at = error.find('\n', at + 1))
        error.insert(at + 1, std::string(programName) + ": ");
    return started;
}

int renderOffline(const RenderOptions& options, const Destination& destination) {
    PrivateWorkingDirectory directory(privatePrefix);
    if (!directory.ready()) return fail(directory.error());

    RenderRun run(options);
    std::string error;
    if (!startRun(run, destination, SynthEngine::Output::Offline, true, error)) return fail(error);
    std::unique_ptr<SynthEngine>& engine = run.engineOwner();
    // Ctrl-C while the file is written stops the writing; the old file stays.
    engine->model()->setRecordingStop(&InterruptSignals::flag());

    ProgressBar progress(!options.quiet);
    const auto begin = Clock::now();
    const double processorBegin = processorSeconds();
    const std::uint64_t total =
        interrupted() ? 0 : run.renderSequence([&](std::uint64_t done, std::uint64_t all) {
            if (done % 4096 < 16) progress.update(static_cast<double>(done) / static_cast<double>(all));
            return !interrupted();
        });
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const double processor = processorSeconds() - processorBegin;
    progress.finish();
    if (interrupted()) return abandon(*engine);

    // A signal that comes after the file was complete changes nothing: the take is there.
    if (!collectFiles(engine, options, destination, true, error))
        return interrupted() ? stopped(destination) : fail(error);
    if (!options.quiet) {
        const double audio = static_cast<double>(total) / options.sampleRate;
        // The wall-clock factor is what the user waits; the processor-time factor is what the
        // model costs, undisturbed by whatever else the machine is doing.
        // With the recording on the standard output, the summary goes to the error stream.
        std::fprintf(
            destination.toStdout ? stderr : stdout,
            "%s: %.2f s of the %s, rendered in %.3f s (%.1f x real time; %.1f x per processor second)\n",
            destination.toStdout ? "(standard output)" : options.outputPath.c_str(), audio,
            describeModel(options).c_str(), seconds, seconds > 0.0 ? audio / seconds : 0.0,
            processor > 0.0 ? audio / processor : 0.0);
    }
    return 0;
}

int playOnDevice(const RenderOptions& options, const Destination& destination) {
    PrivateWorkingDirectory directory(privatePrefix);
    if (!directory.ready()) return fail(directory.error());

    RenderRun run(options);
    std::string error;
    // Playing through the device is the point: without one the run fails instead of going on
    // silently on the engine's own clock.
    if (!startRun(run, destination, SynthEngine::Output::DeviceOnly, options.outputGiven, error))
        return fail(error);
    std::unique_ptr<SynthEngine>& engine = run.engineOwner();
    engine->model()->setRecordingStop(&InterruptSignals::flag());

    const std::vector<std::uint64_t> frames = run.stepFrames();
    // The live voice is steered every few milliseconds while the device plays.
    const auto voiceTick = std::chrono::milliseconds(options.liveVoice ? 2 : 50);
    ProgressBar progress(!options.quiet);
    const auto begin = Clock::now();
    auto at = [&](std::uint64_t frame) {
        return begin + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(static_cast<double>(frame) / options.sampleRate));
    };
    for (std::size_t step = 0; step <= options.sequence.size() && !interrupted(); ++step) {
        while (Clock::now() < at(frames[step]) && !interrupted()) {
            std::this_thread::sleep_until(std::min(at(frames[step]), Clock::now() + voiceTick));
            // The live voice and the score (which sings with it) are steered as time passes.
            if (options.liveVoice) run.advanceTo(std::chrono::duration<double>(Clock::now() - begin).count());
            progress.update(std::chrono::duration<double>(Clock::now() - begin).count() * options.sampleRate /
                            static_cast<double>(frames.back()));
        }
        if (step < options.sequence.size() && !interrupted()) run.beginStep(step);
    }
    const double played = std::chrono::duration<double>(Clock::now() - begin).count();
    progress.finish();
    const std::uint64_t underflows = engine->underflowCount();
    const double longest = engine->longestCallbackSeconds();
    const std::uint64_t callbacks = engine->callbackCount();
    const std::uint64_t late = engine->lateCallbackCount();
    const double lockWait = engine->longestLockWaitSeconds();
    // Read before the engine goes (collectFiles ends it).
    const CallbackTimes::Summary times =
        engine->callbackTimes() ? engine->callbackTimes()->summary() : CallbackTimes::Summary{};
    if (interrupted()) {
        // What was measured is still worth printing; the recording of a cut run is not kept.
        std::fprintf(stderr, "%s: played %.2f s, %llu underflows\n", programName, played,
                     static_cast<unsigned long long>(underflows));
        return abandon(*engine);
    }
    if (!collectFiles(engine, options, destination, options.outputGiven, error))
        return interrupted() ? stopped(destination) : fail(error);

    const double buffer = 16.0 / options.sampleRate;
    // Underflows are what is heard, so they decide. A callback longer than its buffer is not a
    // gap by itself (the device's buffers absorb it); the figures show how close it came.
    const bool keptUp = underflows == 0;
    if (!options.quiet) {
        std::printf("Played %.2f s of the %s%s.\n", played, describeModel(options).c_str(),
                    interrupted() ? " (interrupted)" : "");
        std::printf("Underflows: %llu\n", static_cast<unsigned long long>(underflows));
        std::printf("Longest callback: %.4f ms of the %.4f ms a 16-frame buffer lasts (%.0f %%)\n",
                    longest * 1e3, buffer * 1e3, 100.0 * longest / buffer);
        std::printf("Callbacks longer than their buffer: %llu of %llu\n",
                    static_cast<unsigned long long>(late), static_cast<unsigned long long>(callbacks));
        std::printf("Longest wait for the engine lock: %.4f ms\n", lockWait * 1e3);
        if (options.callbackTimes)
            std::printf(
                "Callback times (us): median %.1f, 99 %% %.1f, 99.9 %% %.1f, longest %.1f, over %.1f: "
                "%llu of %llu\n",
                1e-3 * static_cast<double>(times.median), 1e-3 * static_cast<double>(times.p99),
                1e-3 * static_cast<double>(times.p999), 1e-3 * static_cast<double>(times.longest),
                buffer * 1e6, static_cast<unsigned long long>(times.overLimit),
                static_cast<unsigned long long>(times.count));
        std::printf("%s\n",
                    keptUp ? "Real time: kept up." : "Real time: did NOT keep up: the device underflowed.");
    }
    return keptUp ? 0 : 3;
}

void listVowels() {
    std::printf("Index  Name         Shape\n");
    for (std::uint32_t index = 0; index < VowelTable::vowelIndexCount; ++index) {
        for (const VowelTable::Entry& entry : VowelTable::entries()) {
            if (entry.vowelIndex != static_cast<int>(index)) continue;
            std::string file = entry.name;
            std::replace(file.begin(), file.end(), '\\', '/');
            std::string label = "#";
            label += std::to_string(index);
            std::printf("%5s  %-11s  %s\n", label.c_str(), entry.caption, file.c_str());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const RenderCommand command = parseRenderCommand(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.action) {
        case RenderCommand::Action::Help:
            std::fputs(renderUsage().c_str(), stdout);
            return 0;
        case RenderCommand::Action::Version:
            std::printf("%s %s\n", programName, PHONARIUM_VERSION);
            return 0;
        case RenderCommand::Action::ListVowels:
            listVowels();
            return 0;
        case RenderCommand::Action::Error:
            std::fprintf(stderr, "%s: %s\nTry '%s --help' for the options.\n", programName,
                         command.error.c_str(), programName);
            return 2;
        case RenderCommand::Action::Run:
            break;
    }

    RenderOptions options = command.options;
    if (!options.scorePath.empty()) {
        std::string error;
        if (!Score::load(options.scorePath, options.score, error)) return fail(error);
        if (options.sequence.size() == 1 && !options.lengthGiven) {
            options.sequence[0].seconds = options.score.lengthSeconds;
            options.lengthGiven = true;
        }
    }
    if (const std::string silence = options.silenceReason(); !silence.empty()) return fail(silence);
    // The render runs in a private working directory: a MIDI file is named from where the user is.
    if (!options.midiPath.empty()) {
        std::error_code code;
        const fs::path absolute = fs::absolute(options.midiPath, code);
        options.midiOpenPath = code ? options.midiPath : absolute.string();
    }
    Destination destination;
    std::string error;
    if ((!options.play || options.outputGiven || options.keepSourceFiles) &&
        !checkDestination(options, destination, error))
        return fail(error);

    reserveStandardDescriptors();
    InterruptSignals::install();
    return options.play ? playOnDevice(options, destination) : renderOffline(options, destination);
}

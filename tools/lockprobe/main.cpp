// phonarium-lock-probe: measures the longest time the audio thread waits for the engine lock
// while the window thread works the panel's commands. A paced clock plays the audio thread (the
// same 16-frame buffers in real time, with the real-time scheduling a sound card's thread gets
// where the system allows it); the window thread plays the user under one of three loads:
//
//   idle       no commands: the machine's own hiccups, the floor under every figure
//   realistic  slider moves at 60 Hz, a vowel every 0.6 s, the shape read back at 30 Hz
//   hammer     the same commands back to back, as fast as the window thread can issue them
//   hogs       hammer, with CPU hogs on every core besides (two on the usual two-core machine)
//
// It prints figures, not a verdict: the longest wait, how often the audio thread had to wait at
// all, and the longest buffer. docs/performance.md lists what it measured.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "area/AreaFunction.h"
#include "engine/PacedClock.h"
#include "engine/RunSetup.h"
#include "engine/SynthEngine.h"
#include "engine/VowelTable.h"
#include "models/TractModel.h"
#include "settings/SliderMailbox.h"
#include "settings/SynthSettings.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* programName = "phonarium-lock-probe";

struct Options {
    std::uint32_t sampleRate = 176400;
    std::vector<int> dimensions{1, 2};
    double seconds = 10.0;
    std::vector<std::string> loads{"realistic", "hammer", "hogs"};
    int hogs = 2;
    bool plainLock = false;
    bool realTime = true;
    std::string offending;  // the argument parse stopped at
};

const char* usage =
    "Usage: phonarium-lock-probe [options]\n"
    "Measures the audio thread's longest wait for the engine lock under load.\n"
    "  -r, --rate HZ          22050, 44100, 88200 or 176400 (default 176400)\n"
    "  -d, --dimension 1|2    one model only (default: both)\n"
    "      --seconds S        measured seconds per case (default 10)\n"
    "      --load NAME        idle, realistic, hammer or hogs (default: the last three)\n"
    "      --hogs N           CPU hogs for the hogs load (default 2)\n"
    "      --plain-lock       a plain mutex instead of one that inherits priority\n"
    "      --no-realtime      the audio thread at normal priority\n"
    "  -h, --help             this text\n"
    "      --version          the program's version\n";

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        options.offending = name;
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (name == "-h" || name == "--help") {
            std::fputs(usage, stdout);
            std::exit(0);
        } else if (name == "--version") {
            std::printf("%s %s\n", programName, PHONARIUM_VERSION);
            std::exit(0);
        } else if (name == "-r" || name == "--rate") {
            const char* v = value();
            if (!v) return false;
            options.sampleRate = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10));
            if (!SynthEngine::isSupportedRate(options.sampleRate)) return false;
        } else if (name == "-d" || name == "--dimension") {
            const char* v = value();
            if (!v || (std::string(v) != "1" && std::string(v) != "2")) return false;
            options.dimensions = {std::atoi(v)};
        } else if (name == "--seconds") {
            const char* v = value();
            if (!v) return false;
            options.seconds = std::strtod(v, nullptr);
            if (!(options.seconds > 0.0 && options.seconds <= 3600.0)) return false;
        } else if (name == "--load") {
            const char* v = value();
            if (!v) return false;
            const std::string load = v;
            if (load != "idle" && load != "realistic" && load != "hammer" && load != "hogs") return false;
            options.loads = {load};
        } else if (name == "--hogs") {
            const char* v = value();
            if (!v) return false;
            options.hogs = std::atoi(v);
            if (options.hogs < 0 || options.hogs > 64) return false;
        } else if (name == "--plain-lock") {
            options.plainLock = true;
        } else if (name == "--no-realtime") {
            options.realTime = false;
        } else {
            return false;
        }
    }
    return true;
}

// Burns one core until told to stop, as any busy program on the machine would.
void hog(const std::atomic<bool>& stop) {
    volatile std::uint64_t sink = 0;
    while (!stop.load(std::memory_order_relaxed))
        for (int i = 0; i < 100000; ++i) sink = sink + static_cast<std::uint64_t>(i);
}

// The panel's commands, one at a time: what its slider handler, vowel buttons, area power slider
// and shape display do.
class WindowThread {
public:
    WindowThread(SynthEngine& engine, const SynthSettings& settings) : engine_(engine), settings_(settings) {
        for (std::uint32_t index = 0; index < VowelTable::vowelIndexCount; ++index)
            if (engine.vowelTable()->shapeForVowel(index) != nullptr) vowels_.push_back(index);
        profile_.reserve(4096);
    }

    void moveSlider() {
        const int slider = static_cast<int>(random_() % static_cast<unsigned>(settings_.sliderCount));
        const auto point =
            static_cast<std::uint16_t>(settings_.sectionsPerSlider * static_cast<float>(slider));
        std::uniform_real_distribution<float> value(20.0f, 200.0f);
        engine_.setSectionArea(value(random_), point, 0.01f);
    }
    void nextVowel() { engine_.changeVowel(vowels_[next_++ % vowels_.size()], 0.5f); }
    void refresh() { engine_.refreshShape(); }
    // Copies the working shape under the lock, as the shape display and the analysis do.
    void readShape() {
        std::lock_guard<EngineLock> hold(engine_.lock());
        const AreaFunction& shape = engine_.model()->workingShape();
        profile_.assign(shape.profile().data(), shape.profile().data() + shape.profile().count());
    }

private:
    SynthEngine& engine_;
    const SynthSettings& settings_;
    std::vector<std::uint32_t> vowels_;
    std::size_t next_ = 0;
    std::minstd_rand random_{12345};
    std::vector<float> profile_;
};

struct Figures {
    double longestWait = 0.0;
    std::uint64_t waits = 0;
    std::uint64_t longWaits = 0;
    std::uint64_t buffers = 0;
    std::uint64_t skipped = 0;
    double longestBuffer = 0.0;
    std::uint64_t commands = 0;
    bool realTime = false;
    bool inherits = false;
};

void renderInto(void* engine, float* out, unsigned long frames) {
    static_cast<SynthEngine*>(engine)->renderFrames(out, frames);
}

Figures probe(const Options& options, int dimension, const std::string& load) {
    SynthSettings settings;
    SliderMailbox sliders;
    RunSetup::setStartUpGeometry(settings, &sliders);
    RunSetup::setSourceConstants(settings);
    settings.glottalMix = 1.0f;
    settings.sampleRate = options.sampleRate;
    settings.dimension = static_cast<std::uint16_t>(dimension);
    settings.areaPower = 2.0f;
    settings.glottisOn = true;
    SynthEngine engine(options.plainLock ? EngineLock::Protocol::Plain
                                         : EngineLock::Protocol::InheritPriority);
    engine.start(&settings, SynthEngine::Output::Offline);
    Figures figures;
    if (engine.model() == nullptr) return figures;
    RunSetup::setSliderGeometry(settings);
    figures.inherits = engine.lock().inheritsPriority();

    PacedClock clock;
    clock.start(options.sampleRate, &renderInto, &engine,
                options.realTime ? PacedClock::Priority::RealTime : PacedClock::Priority::Normal);
    std::atomic<bool> stopHogs{false};
    std::vector<std::thread> hogs;
    if (load == "hogs")
        for (int i = 0; i < options.hogs; ++i) hogs.emplace_back(hog, std::cref(stopHogs));

    WindowThread window(engine, settings);
    std::array<std::int32_t, SliderMailbox::capacity> positions{};
    const auto warmUp = Clock::now() + std::chrono::milliseconds(500);
    bool measuring = false;
    const auto begin = Clock::now();
    const auto end =
        warmUp + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
    std::uint64_t tick = 0;
    while (Clock::now() < end) {
        if (!measuring && Clock::now() >= warmUp) {
            engine.lock().resetAudioWaitFigures();
            measuring = true;
        }
        if (load == "idle") {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (load == "realistic") {
            // One tick per 60th of a second: a slider event; every 36th tick (0.6 s) a vowel; every
            // other tick the shape is read back and the mailbox drained, as the panel's timer does.
            std::this_thread::sleep_until(begin + std::chrono::microseconds(16667) * (tick + 1));
            window.moveSlider();
            if (tick % 36 == 0) window.nextVowel();
            if (tick % 2 == 0) {
                window.readShape();
                sliders.take(positions);
            }
            figures.commands += 1 + (tick % 36 == 0);
        } else {
            window.moveSlider();
            window.nextVowel();
            window.refresh();
            window.readShape();
            sliders.take(positions);
            figures.commands += 4;
        }
        ++tick;
    }
    clock.stop();
    stopHogs = true;
    for (std::thread& thread : hogs) thread.join();

    figures.longestWait = engine.longestLockWaitSeconds();
    figures.waits = engine.lockWaitCount();
    figures.longWaits = engine.lock().longAudioWaitCount();
    figures.buffers = clock.bufferCount();
    figures.skipped = clock.skippedBufferCount();
    figures.longestBuffer = clock.longestBufferSeconds();
    figures.realTime = clock.realTime();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "%s: unknown option or bad value: %s\nTry '%s --help' for the options.\n",
                     programName, options.offending.c_str(), programName);
        return 2;
    }
    const double buffer = 16.0 / options.sampleRate;
    std::printf(
        "Audio thread's waits for the engine lock at %u Hz, %.0f s per case; a 16-frame buffer "
        "lasts %.1f us\n",
        options.sampleRate, options.seconds, buffer * 1e6);
    std::printf("%-5s %-10s %13s %9s %9s %9s %16s %9s %11s\n", "model", "load", "longest (us)", "waits",
                ">50 us", "buffers", "longest buf (us)", "skipped", "commands");
    bool realTime = false;
    bool inherits = false;
    for (int dimension : options.dimensions) {
        for (const std::string& load : options.loads) {
            const Figures f = probe(options, dimension, load);
            realTime = f.realTime;
            inherits = f.inherits;
            std::printf(
                "%-5s %-10s %13.1f %9llu %9llu %9llu %16.1f %9llu %11llu\n", dimension == 1 ? "1D" : "2D",
                load.c_str(), f.longestWait * 1e6, static_cast<unsigned long long>(f.waits),
                static_cast<unsigned long long>(f.longWaits), static_cast<unsigned long long>(f.buffers),
                f.longestBuffer * 1e6, static_cast<unsigned long long>(f.skipped),
                static_cast<unsigned long long>(f.commands));
            std::fflush(stdout);
        }
    }
    std::printf("Audio thread: %s; engine lock: %s.\n",
                realTime ? "real-time (SCHED_FIFO)" : "normal priority",
                inherits ? "inherits priority" : "plain mutex");
    return 0;
}

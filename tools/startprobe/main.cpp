// phonarium-start-probe: times Run as the control panel does it (settings, engine start, stream)
// for every rate, dimension and acoustics, and prints where the time to the first buffer went:
// the vowel table, the model, its excitation sources, its first coefficients, the files written
// before the stream (the raised-cosine dump, the recorder's ring), the stream (or the paced clock
// when there is no device: the wait for its opening, which runs beside the phases before it, and
// its start), and the wait for the first callback; "open" is how long the opening itself took. Each
// configuration runs --repeat times (default 3) in a fresh working directory and the median is printed.
//
//   phonarium-start-probe [--repeat N] [--clock] [--rate HZ] [--dimension 1|2] [--physical|--classic]
//                         [--keep-library] [--fresh-folder]
//
// --clock uses the engine's paced clock instead of the default audio device; --rate, --dimension
// and --physical or --classic keep only those configurations; --keep-library keeps the audio
// library open across the runs, as the control panel does (AudioLibrarySession); --fresh-folder
// runs each start in an empty folder, as the first Run in a folder is (the sources' table file is
// written anew there; after it, a run that would write the same file leaves it). Without a sound card:
//   PHONARIUM_RENDER=build/bin/phonarium-start-probe tools/render/play-headless.sh --rate 44100

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/AudioLibrarySession.h"
#include "engine/RunSetup.h"
#include "engine/SynthEngine.h"
#include "settings/SliderMailbox.h"
#include "settings/SynthSettings.h"

namespace {

struct Sample {
    SynthEngine::StartTimes phases;
    double firstBuffer = -1.0;
    bool device = false;
};

Sample runOnce(std::uint16_t dimension, std::uint32_t rate, Acoustics acoustics, SynthEngine::Output output) {
    SynthSettings settings;
    SliderMailbox sliders;
    RunSetup::setStartUpGeometry(settings, &sliders);
    RunSetup::setSourceConstants(settings);
    settings.glottalMix = 1.0f;
    settings.sampleRate = rate;
    settings.dimension = dimension;
    settings.areaPower = 2.0f;
    settings.glottisOn = true;
    settings.acoustics = acoustics;
    settings.audioLibraryMessages = false;

    Sample sample;
    SynthEngine engine;
    engine.start(&settings, output);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (engine.secondsToFirstBuffer() < 0.0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    sample.phases = engine.startTimes();
    sample.firstBuffer = engine.secondsToFirstBuffer();
    sample.device = !engine.runsOnClock();
    engine.discardRecording();
    return sample;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 3;
    SynthEngine::Output output = SynthEngine::Output::Device;
    std::uint32_t onlyRate = 0;
    int onlyDimension = 0;
    int onlyAcoustics = -1;
    bool keepLibrary = false;
    bool freshFolder = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("phonarium-start-probe %s\n", PHONARIUM_VERSION);
            return 0;
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
            onlyRate = static_cast<std::uint32_t>(std::atol(argv[++i]));
        } else if (std::strcmp(argv[i], "--dimension") == 0 && i + 1 < argc) {
            onlyDimension = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--physical") == 0 || std::strcmp(argv[i], "--classic") == 0) {
            onlyAcoustics = std::strcmp(argv[i], "--physical") == 0 ? 1 : 0;
        } else if (std::strcmp(argv[i], "--fresh-folder") == 0) {
            freshFolder = true;
        } else if (std::strcmp(argv[i], "--keep-library") == 0) {
            keepLibrary = true;
        } else if (std::strcmp(argv[i], "--play") == 0) {
            output = SynthEngine::Output::Device;  // as phonarium-render says it (play-headless.sh)
        } else if (std::strcmp(argv[i], "--clock") == 0) {
            output = SynthEngine::Output::Clock;
        } else {
            std::fprintf(stderr, "phonarium-start-probe: unknown option %s\n", argv[i]);
            return 2;
        }
    }

    // The sources write their dump files into the working directory, as the panel's do.
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                          ("phonarium-start-probe-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(scratch);
    std::filesystem::current_path(scratch);

    std::unique_ptr<AudioLibrarySession> library;
    if (keepLibrary && output == SynthEngine::Output::Device) {
        library = std::make_unique<AudioLibrarySession>(false);
        library->waitUntilReady();
    }
    std::printf("%-9s %-6s %-9s %8s %8s %8s %8s %8s %8s %8s %8s %8s  (ms, median of %d)\n", "model", "rate",
                "acoustics", "vowels", "model", "sources", "shape", "files", "stream", "wait", "first",
                "open", repeat);
    bool anyDevice = false;
    for (std::uint16_t dimension : {1, 2}) {
        for (Acoustics acoustics : {Acoustics::Classic, Acoustics::Physical}) {
            for (std::uint32_t rate : {22050u, 44100u, 88200u, 176400u}) {
                if ((onlyRate != 0 && rate != onlyRate) ||
                    (onlyDimension != 0 && dimension != onlyDimension) ||
                    (onlyAcoustics >= 0 && (acoustics == Acoustics::Physical) != (onlyAcoustics == 1)))
                    continue;
                std::vector<double> vowels, model, sources, shape, files, stream, wait, first, open;
                for (int r = 0; r < repeat; ++r) {
                    if (freshFolder) {
                        static int runs = 0;
                        const std::filesystem::path folder = scratch / ("run-" + std::to_string(++runs));
                        std::filesystem::create_directories(folder);
                        std::filesystem::current_path(folder);
                    }
                    const Sample s = runOnce(dimension, rate, acoustics, output);
                    anyDevice = anyDevice || s.device;
                    const double before = s.phases.vowels + s.phases.model + s.phases.sources +
                                          s.phases.shape + s.phases.files + s.phases.output;
                    vowels.push_back(1e3 * s.phases.vowels);
                    model.push_back(1e3 * s.phases.model);
                    sources.push_back(1e3 * s.phases.sources);
                    shape.push_back(1e3 * s.phases.shape);
                    files.push_back(1e3 * s.phases.files);
                    stream.push_back(1e3 * s.phases.output);
                    wait.push_back(1e3 * std::max(0.0, s.firstBuffer - before));
                    first.push_back(1e3 * s.firstBuffer);
                    open.push_back(1e3 * s.phases.opening);
                }
                std::printf("%-9s %-6u %-9s %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f\n",
                            dimension == 1 ? "chain" : "mesh", rate,
                            acoustics == Acoustics::Physical ? "physical" : "classic", median(vowels),
                            median(model), median(sources), median(shape), median(files), median(stream),
                            median(wait), median(first), median(open));
            }
        }
    }
    std::printf("output: %s\n", anyDevice ? "the default audio device" : "the paced clock (no device)");
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return 0;
}

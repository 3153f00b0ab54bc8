#pragma once

// What the benchmarks share: the tract cases (model x rate x still or gliding), run settings sized
// as the engine sizes them, a private working directory for the files a model writes, and the
// timed loop that reports how many seconds of sound one second of one core computes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "area/AreaFunction.h"
#include "engine/RunSetup.h"
#include "engine/TractGrid.h"
#include "realtime/DenormalGuard.h"
#include "settings/SliderMailbox.h"
#include "settings/SynthSettings.h"

namespace tractbench {

struct Case {
    std::uint32_t sampleRate;
    std::uint16_t dimension;
    bool gliding;

    std::string name() const {
        return std::string(dimension == 1 ? "chain/" : "mesh/") + std::to_string(sampleRate) +
               (gliding ? "/gliding" : "/still");
    }
};

inline std::vector<Case> cases() {
    std::vector<Case> all;
    for (std::uint16_t dimension : {1, 2}) {
        for (std::uint32_t rate : {22050u, 44100u, 88200u, 176400u}) {
            for (bool gliding : {false, true}) all.push_back({rate, dimension, gliding});
        }
    }
    return all;
}

// A run as the panel starts it on the panel's 0.175 m x 0.05 m tract, with the grid the engine
// derives for the rate and the dimension, and the excitation the benchmarks use (mostly glottal,
// some noise, lip filter on, nothing recorded). Slider feedback goes to `sliders` when given.
inline void prepare(SynthSettings& settings, std::uint32_t sampleRate, std::uint16_t dimension,
                    SliderMailbox* sliders = nullptr) {
    RunSetup::setStartUpGeometry(settings, sliders);
    RunSetup::setSourceConstants(settings);
    const TractGrid grid =
        TractGrid::derive(dimension, sampleRate, settings.tractLength, settings.tractWidth);
    settings.sampleRate = sampleRate;
    settings.dimension = dimension;
    settings.spatialStep = static_cast<float>(grid.spatialStep);
    settings.tractSections = static_cast<std::uint16_t>(grid.tractSections);
    settings.tractWidthJunctions = static_cast<std::uint16_t>(grid.tractWidthJunctions);
    settings.sectionsPerSlider = static_cast<float>(settings.tractSections + 1) / settings.sliderCount;
    settings.sliderScale = 1e-6f;
    settings.areaPower = 2.0f;
    settings.glottalMix = 0.8f;
    settings.glottisOn = true;
    settings.noiseOn = true;
    settings.lipFilterOn = true;
    settings.writeOutput = false;
}

// A fresh temporary working directory for as long as it lives: the models write their
// recordings and the width weighting there instead of wherever the benchmark was started.
class WorkingDirectory {
public:
    WorkingDirectory() : previous_(std::filesystem::current_path()) {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() / ("phonarium-bench-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    ~WorkingDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// Times one sample per iteration, as the model benchmark does. A gliding case glides back and
// forth between an open and a closed vowel for half a second each, so that the shape (and with it
// every coefficient) changes on every sample, as while the user plays vowels. realtime_factor:
// seconds of sound computed per second of processor time.
template <typename Tract>
void run(benchmark::State& state, Tract& tract, SynthSettings& settings, bool gliding) {
    AreaFunction bart("MRI\\Additional\\A-bart", settings.tractSections);
    AreaFunction beet("MRI\\Additional\\i-beet", settings.tractSections);
    const AreaFunction* targets[] = {&beet, &bart};
    int nextTarget = 0;
    const std::uint32_t glideLength = settings.sampleRate / 2;
    DenormalGuard flushDenormals;
    for (auto _ : state) {
        if (gliding && !tract.shapeGlideActive()) {
            tract.beginShapeGlide(targets[nextTarget], glideLength);
            nextTarget = 1 - nextTarget;
        }
        benchmark::DoNotOptimize(tract.nextSample());
    }
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / settings.sampleRate, benchmark::Counter::kIsRate);
}

}  // namespace tractbench

// Speed of the tract models: one TractModel::nextSample per iteration, for the chain and the mesh
// at every rate, with the shape still and while vowels glide one after another (so the
// coefficients are recomputed on every sample). Each case reports its real-time factor: seconds
// of audio computed per second of processor time. Below 1 the model cannot keep up with the
// sound card at that rate. The ".../velum" cases play with the velum open (1 cm²), so that the
// nasal branch computes on every sample too.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include "TractBenchSupport.h"
#include "area/AreaFunction.h"
#include "settings/SliderMailbox.h"
#include "settings/SynthSettings.h"
#include "models/DenormalGuard.h"
#include "models/TractModel.h"
#include "models/VectorUnit.h"
#include "models/WaveguideChain.h"
#include "models/WaveguideMesh.h"

namespace {

// `unit` picks the vector unit of the mesh's inner loop; by default the widest the processor has.
template <typename Model>
void runModel(benchmark::State& state, std::uint32_t sampleRate, bool gliding,
              std::optional<VectorUnit> unit = std::nullopt, float velumArea = 0.0f) {
    const std::uint16_t dimension = std::is_same_v<Model, WaveguideMesh> ? 2 : 1;
    tractbench::WorkingDirectory directory;
    SliderMailbox sliders;
    SynthSettings settings;
    tractbench::prepare(settings, sampleRate, dimension, &sliders);
    settings.velumArea = velumArea;

    std::mutex engineLock;
    Model model(&settings);
    model.buildSources();
    model.shapeChanged();
    model.setEngineLock(&engineLock);
    if constexpr (std::is_same_v<Model, WaveguideMesh>) {
        if (unit) model.useVectorUnit(*unit);
        state.SetLabel(vectorUnitName(model.vectorUnit()));
    }
    if (!model.missingInputs().empty()) {
        state.SkipWithError(("missing input: " + model.missingInputs().front()).c_str());
        return;
    }

    // Glide back and forth between two open and closed vowels for half a second each.
    AreaFunction bart("MRI\\Additional\\A-bart", settings.tractSections);
    AreaFunction beet("MRI\\Additional\\i-beet", settings.tractSections);
    const AreaFunction* targets[] = {&beet, &bart};
    int nextTarget = 0;
    const std::uint32_t glideLength = sampleRate / 2;

    DenormalGuard flushDenormals;
    for (auto _ : state) {
        if (gliding && !model.shapeGlideActive()) {
            std::lock_guard<std::mutex> hold(engineLock);
            model.beginShapeGlide(targets[nextTarget], glideLength);
            nextTarget = 1 - nextTarget;
        }
        benchmark::DoNotOptimize(model.nextSample());
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / sampleRate, benchmark::Counter::kIsRate);
}

const bool registered = [] {
    for (const char* model : {"chain", "mesh"}) {
        for (std::uint32_t rate : {22050u, 44100u, 88200u, 176400u}) {
            for (bool gliding : {false, true}) {
                const std::string name =
                    std::string(model) + "/" + std::to_string(rate) + (gliding ? "/gliding" : "/still");
                if (std::string(model) == "chain") {
                    benchmark::RegisterBenchmark(name.c_str(), [rate, gliding](benchmark::State& state) {
                        runModel<WaveguideChain>(state, rate, gliding);
                    });
                } else {
                    benchmark::RegisterBenchmark(name.c_str(), [rate, gliding](benchmark::State& state) {
                        runModel<WaveguideMesh>(state, rate, gliding);
                    });
                    // What a processor without AVX2 gets (every x86-64 has this baseline).
                    if (vectorUnitAvailable(VectorUnit::Avx2)) {
                        benchmark::RegisterBenchmark(
                            (name + "/baseline").c_str(), [rate, gliding](benchmark::State& state) {
                                runModel<WaveguideMesh>(state, rate, gliding, VectorUnit::Baseline);
                            });
                    }
                }
            }
        }
    }
    // The worst cases with the nasal tract open.
    for (std::uint32_t rate : {44100u, 176400u}) {
        std::string suffix = "/";
        suffix += std::to_string(rate);
        suffix += "/gliding/velum";
        benchmark::RegisterBenchmark((std::string("chain") += suffix).c_str(),
                                     [rate](benchmark::State& state) {
                                         runModel<WaveguideChain>(state, rate, true, std::nullopt, 1.0f);
                                     });
        benchmark::RegisterBenchmark((std::string("mesh") += suffix).c_str(),
                                     [rate](benchmark::State& state) {
                                         runModel<WaveguideMesh>(state, rate, true, std::nullopt, 1.0f);
                                     });
    }
    return true;
}();

}  // namespace

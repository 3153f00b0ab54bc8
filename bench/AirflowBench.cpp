// Cost of the airflow in the physical chain and mesh: one TractModel::nextSample per iteration with a
// fricative sounding (/s/ held, the glottis spread) and while the tract glides between /s/ and /A/
// (the constriction, its resistances and the cavity recomputed on every sample), with the airflow
// on and, for comparison, off. Reports the real-time factor (seconds of audio per processor second).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>

#include "TractBenchSupport.h"
#include "area/AreaFunction.h"
#include "engine/ConsonantShapes.h"
#include "engine/VowelTable.h"
#include "models/airflow/Airflow.h"
#include "models/classic/WaveguideChain.h"
#include "models/classic/WaveguideMesh.h"
#include "realtime/DenormalGuard.h"
#include "realtime/EngineLock.h"
#include "settings/SliderMailbox.h"
#include "settings/SynthSettings.h"

namespace {

template <class Model>
void runFricative(benchmark::State& state, std::uint32_t sampleRate, bool airflow, bool gliding) {
    tractbench::WorkingDirectory directory;
    SliderMailbox sliders;
    SynthSettings settings;
    constexpr std::uint16_t dimension = std::is_same_v<Model, WaveguideMesh> ? 2 : 1;
    tractbench::prepare(settings, sampleRate, dimension, &sliders);
    settings.acoustics = Acoustics::Physical;
    settings.airflow = airflow;
    settings.glottisAirway = static_cast<int>(GlottisAirway::Spread);

    const VowelTable table(settings.tractSections, AreaFunction::Placement::Centred);
    const ConsonantShapes shapes(table, settings.tractSections, AreaFunction::Placement::Centred,
                                 100.0 * static_cast<double>(settings.spatialStep));
    const AreaFunction* targets[] = {shapes.shape('s'), table.shapeForVowel(2)};

    EngineLock engineLock;
    Model model(&settings);
    model.buildSources();
    model.setEngineLock(&engineLock);
    {
        std::lock_guard<EngineLock> hold(engineLock);
        model.beginShapeGlide(targets[0], 0);
    }
    for (int i = 0; i < 8; ++i) model.nextSample();
    int nextTarget = 1;
    DenormalGuard flushDenormals;
    for (auto _ : state) {
        if (gliding && !model.shapeGlideActive()) {
            std::lock_guard<EngineLock> hold(engineLock);
            model.beginShapeGlide(targets[nextTarget], sampleRate / 4);
            nextTarget = 1 - nextTarget;
        }
        benchmark::DoNotOptimize(model.nextSample());
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / sampleRate, benchmark::Counter::kIsRate);
}

const bool registered = [] {
    for (std::uint32_t rate : {44100u, 176400u}) {
        for (bool gliding : {false, true}) {
            for (bool airflow : {false, true}) {
                const std::string name = "chain-physical/" + std::to_string(rate) +
                                         (gliding ? "/s-A-gliding" : "/s-held") + (airflow ? "/airflow" : "");
                benchmark::RegisterBenchmark(name.c_str(), [rate, airflow, gliding](benchmark::State& state) {
                    runFricative<WaveguideChain>(state, rate, airflow, gliding);
                });
            }
        }
    }
    // The mesh at the rates the consonants are measured and played at most finely.
    for (std::uint32_t rate : {88200u, 176400u}) {
        for (bool gliding : {false, true}) {
            for (bool airflow : {false, true}) {
                const std::string name = "mesh-physical/" + std::to_string(rate) +
                                         (gliding ? "/s-A-gliding" : "/s-held") + (airflow ? "/airflow" : "");
                benchmark::RegisterBenchmark(name.c_str(), [rate, airflow, gliding](benchmark::State& state) {
                    runFricative<WaveguideMesh>(state, rate, airflow, gliding);
                });
            }
        }
    }
    return true;
}();

}  // namespace

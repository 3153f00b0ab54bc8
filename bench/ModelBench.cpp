// Speed of the tract models: one model sample per iteration (made in blocks of
// TractModel::lockedFrames, as the audio callback makes them), for the chain and the mesh
// at every rate, with the shape still and while vowels glide one after another (so the
// coefficients are recomputed on every sample). Each case reports its real-time factor: seconds
// of audio computed per second of processor time. Below 1 the model cannot keep up with the
// sound card at that rate. The "-physical" cases run the physical acoustics (walls, losses, lip
// radiation). The ".../velum" cases play with the velum open (1 cm²), so that the nasal branch
// computes on every sample too. A plain name runs the mesh (or the physical chain) on the widest
// vector unit the processor has; ".../avx2" and ".../baseline" run the same case on the narrower
// units it also has: AVX2, and the SSE2 baseline, what a processor without AVX2 gets.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "TractBenchSupport.h"
#include "area/AreaFunction.h"
#include "models/TractModel.h"
#include "models/classic/WaveguideChain.h"
#include "models/classic/WaveguideMesh.h"
#include "realtime/DenormalGuard.h"
#include "realtime/EngineLock.h"
#include "realtime/VectorUnit.h"
#include "settings/SliderMailbox.h"
#include "settings/SynthSettings.h"

namespace {

// What the shape does while the model runs: nothing; a vowel glide on every sample; a vowel glide
// and, at the same time, a slider glide of 0.01 s after another (a hand dragging an area slider
// during a vowel change), which moves the shape twice per sample and must not cost twice.
enum class Motion { Still, Gliding, GlidingWithSlider };

// `unit` picks the vector unit of the mesh's inner loop; by default the widest the processor has.
template <typename Model>
void runModel(benchmark::State& state, std::uint32_t sampleRate, Motion motion,
              std::optional<VectorUnit> unit = std::nullopt, Acoustics acoustics = Acoustics::Classic,
              float velumArea = 0.0f) {
    const bool gliding = motion != Motion::Still;
    const std::uint16_t dimension = std::is_same_v<Model, WaveguideMesh> ? 2 : 1;
    tractbench::WorkingDirectory directory;
    SliderMailbox sliders;
    SynthSettings settings;
    tractbench::prepare(settings, sampleRate, dimension, &sliders);
    settings.acoustics = acoustics;
    settings.velumArea = velumArea;

    EngineLock engineLock;
    Model model(&settings);
    model.buildSources();
    model.shapeChanged();
    model.setEngineLock(&engineLock);
    if (unit) model.useVectorUnit(*unit);
    // The classic chain's loop is compiled for the baseline alone; the physical tube's and the
    // mesh's are chosen per processor.
    if (std::is_same_v<Model, WaveguideMesh> || acoustics == Acoustics::Physical)
        state.SetLabel(vectorUnitName(model.vectorUnit()));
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
    const std::uint32_t sliderLength = sampleRate / 100;
    std::uint16_t sliderPoint = 0;

    DenormalGuard flushDenormals;
    // As the audio callback makes them: blocks of samples, one hold of the engine lock each; an
    // iteration is still one sample.
    float block[TractModel::lockedFrames];
    while (state.KeepRunningBatch(TractModel::lockedFrames)) {
        if (gliding && !model.shapeGlideActive()) {
            std::lock_guard<EngineLock> hold(engineLock);
            model.beginShapeGlide(targets[nextTarget], glideLength);
            nextTarget = 1 - nextTarget;
        }
        if (motion == Motion::GlidingWithSlider && !model.sectionGlideActive()) {
            std::lock_guard<EngineLock> hold(engineLock);
            sliderPoint = static_cast<std::uint16_t>((sliderPoint + 3) % settings.tractSections);
            model.beginSectionGlide(sliderPoint, sliderPoint % 2 ? 40.0f : 120.0f, sliderLength);
        }
        model.nextSamples(block, TractModel::lockedFrames);
        benchmark::DoNotOptimize(block);
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / sampleRate, benchmark::Counter::kIsRate);
}

// The units narrower than the widest one here, each registered as a variant "NAME/UNIT" of a case.
std::vector<VectorUnit> narrowerUnits() {
    std::vector<VectorUnit> units;
    for (VectorUnit unit : {VectorUnit::Avx2, VectorUnit::Baseline})
        if (vectorUnitAvailable(unit) && unit != bestVectorUnit()) units.push_back(unit);
    return units;
}

// Registers `run` under `name` on the widest unit and under "name/unit" on each narrower one.
template <typename Run>
void registerOnEveryUnit(const std::string& name, Run run) {
    benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& state) { run(state, std::nullopt); });
    for (VectorUnit unit : narrowerUnits()) {
        benchmark::RegisterBenchmark((name + "/" + vectorUnitName(unit)).c_str(),
                                     [run, unit](benchmark::State& state) { run(state, unit); });
    }
}

const bool registered = [] {
    for (const char* model : {"chain", "mesh"}) {
        for (std::uint32_t rate : {22050u, 44100u, 88200u, 176400u}) {
            for (Motion motion : {Motion::Still, Motion::Gliding, Motion::GlidingWithSlider}) {
                const char* what = motion == Motion::Still     ? "/still"
                                   : motion == Motion::Gliding ? "/gliding"
                                                               : "/gliding+slider";
                const std::string name = std::string(model) + "/" + std::to_string(rate) + what;
                if (std::string(model) == "chain") {
                    benchmark::RegisterBenchmark(name.c_str(), [rate, motion](benchmark::State& state) {
                        runModel<WaveguideChain>(state, rate, motion);
                    });
                } else if (motion == Motion::GlidingWithSlider) {
                    benchmark::RegisterBenchmark(name.c_str(), [rate, motion](benchmark::State& state) {
                        runModel<WaveguideMesh>(state, rate, motion);
                    });
                } else {
                    registerOnEveryUnit(
                        name, [rate, motion](benchmark::State& state, std::optional<VectorUnit> unit) {
                            runModel<WaveguideMesh>(state, rate, motion, unit);
                        });
                }
            }
        }
    }
    // The worst cases with the nasal tract open.
    for (std::uint32_t rate : {44100u, 176400u}) {
        std::string suffix = "/";
        suffix += std::to_string(rate);
        suffix += "/gliding/velum";
        benchmark::RegisterBenchmark((std::string("chain") += suffix).c_str(), [rate](
                                                                                   benchmark::State& state) {
            runModel<WaveguideChain>(state, rate, Motion::Gliding, std::nullopt, Acoustics::Classic, 1.0f);
        });
        registerOnEveryUnit(
            std::string("mesh") += suffix, [rate](benchmark::State& state, std::optional<VectorUnit> unit) {
                runModel<WaveguideMesh>(state, rate, Motion::Gliding, unit, Acoustics::Classic, 1.0f);
            });
    }
    for (const char* model : {"chain-physical", "mesh-physical"}) {
        for (std::uint32_t rate : {22050u, 44100u, 88200u, 176400u}) {
            for (bool gliding : {false, true}) {
                const std::string name =
                    std::string(model) + "/" + std::to_string(rate) + (gliding ? "/gliding" : "/still");
                const bool chain = std::string(model) == "chain-physical";
                registerOnEveryUnit(
                    name, [rate, gliding, chain](benchmark::State& state, std::optional<VectorUnit> unit) {
                        const Motion motion = gliding ? Motion::Gliding : Motion::Still;
                        if (chain) {
                            runModel<WaveguideChain>(state, rate, motion, unit, Acoustics::Physical);
                        } else {
                            runModel<WaveguideMesh>(state, rate, motion, unit, Acoustics::Physical);
                        }
                    });
            }
        }
    }
    // The physical models with their nasal branch open at 1 cm².
    for (std::uint32_t rate : {44100u, 176400u}) {
        const std::string chainName = "chain-physical/" + std::to_string(rate) + "/gliding/velum";
        benchmark::RegisterBenchmark(chainName.c_str(), [rate](benchmark::State& state) {
            runModel<WaveguideChain>(state, rate, Motion::Gliding, std::nullopt, Acoustics::Physical, 1.0f);
        });
        const std::string meshName = "mesh-physical/" + std::to_string(rate) + "/gliding/velum";
        registerOnEveryUnit(meshName, [rate](benchmark::State& state, std::optional<VectorUnit> unit) {
            runModel<WaveguideMesh>(state, rate, Motion::Gliding, unit, Acoustics::Physical, 1.0f);
        });
    }
    return true;
}();

}  // namespace

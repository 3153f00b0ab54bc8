/*
 * Runs one offline engine with the given shape and velum area, drives it with its noise source
 * alone, and records the noise beside the total output and the nostril output, one entry per
 * sample. analyse then turns each pair into peaks and dips. measure fills the settings before
 * start, and sets the geometry, vowel and velum after it.
 */
#include "NasalMeasurement.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "analysis/WelchTransferFunction.h"
#include "engine/RunSetup.h"
#include "engine/SynthEngine.h"
#include "models/classic/WaveguideChain.h"
#include "models/classic/WaveguideMesh.h"
#include "models/nose/NasalBranch.h"
#include "models/nose/PhysicalNasalBranch.h"
#include "models/physical/PhysicalChain.h"
#include "models/physical/PhysicalMeshEnds.h"
#include "settings/SliderMailbox.h"
#include "settings/SynthSettings.h"
#include "sources/NoiseSource.h"

namespace {

// The Welch segment length grows with the rate, rounded to a whole multiple of 4096: 4096 at 44100
// and 48000 Hz (1.09 + 0.5 truncates to 1), and 8192 at 88200 Hz.
NasalMeasurement::Response analyse(const std::vector<double>& in, const std::vector<double>& out,
                                   double rate) {
    const WelchTransferFunction response =
        WelchTransferFunction::estimate(in, out, 4096 * static_cast<std::size_t>(rate / 44100.0 + 0.5), rate);
    return {response.peaks(80.0, 5000.0, 1.5, 100.0), response.dips(80.0, 5000.0, 10.0, 300.0)};
}

}  // namespace

NasalMeasurement NasalMeasurement::measure(std::uint32_t vowelIndex, float velumArea, const Setup& setup) {
    NasalMeasurement result;

    SynthSettings settings;
    SliderMailbox sliders;
    RunSetup::setStartUpGeometry(settings, &sliders);
    RunSetup::setSourceConstants(settings);
    settings.sampleRate = setup.sampleRate;
    settings.dimension = setup.dimension;
    settings.acoustics = setup.acoustics;
    settings.sinuses = setup.sinuses;
    settings.areaPower = 2.0f;
    // With the glottal mix at zero and noise on, the noise table is the only drive, so it can
    // serve as the measured input.
    settings.glottalMix = 0.0f;
    settings.noiseOn = true;
    settings.lipFilterOn = true;

    SynthEngine engine;
    engine.start(&settings, SynthEngine::Output::Offline);
    result.problems = engine.problems();
    TractModel* model = engine.model();
    // Without a model the result carries only the engine's problems, and both responses stay
    // empty.
    if (model == nullptr) return result;
    const auto* chain = dynamic_cast<const WaveguideChain*>(model);
    const auto* mesh = dynamic_cast<const WaveguideMesh*>(model);
    const NasalBranch& branch = chain ? chain->nasalBranch() : mesh->nasalBranch();
    // The physical chain radiates through its own nostrils, and the physical mesh's branch gives its
    // nostrils' volume velocity, over the output's reference area as the mesh's lips.
    const PhysicalChain* physical = chain ? chain->physical() : nullptr;
    const PhysicalNasalBranch* meshNostrils = mesh ? mesh->physicalNasalBranch() : nullptr;
    // The mesh scales what the nostrils radiate by their diameter, as it scales the lips'.
    const double nostrilScale = chain ? 1.0 : 20.0 / branch.nostrilValue();
    // Geometry, vowel and velum are set only after start has built the model.
    RunSetup::setSliderGeometry(settings);
    engine.changeVowel(vowelIndex, 0.0f);
    engine.setVelumArea(velumArea);

    // The noise the model reads: the same seeded table, scaled by 0.4, one entry per sample.
    const NoiseSource noise(&settings, 2.0f);
    const CountedArray<double>& table = noise.table();
    // At 44100 Hz the defaults give 22050 settling samples and 88200 measured ones.
    const auto settle = static_cast<std::size_t>(setup.settleSeconds * setup.sampleRate);
    const auto count = static_cast<std::size_t>(setup.seconds * setup.sampleRate);
    std::vector<double> in, out, nasal;
    for (std::size_t n = 0; n < settle + count; ++n) {
        // The stop flag is read every 4096 samples; stopping returns the problems with empty
        // responses.
        if (n % 4096 == 0 && setup.stop && setup.stop->load(std::memory_order_relaxed)) return result;
        const float y = model->nextSample();
        // Settling samples are still rendered so the model's state moves on, but they are not
        // recorded.
        if (n < settle) continue;
        // n counts the settling samples too, so the table entry matches the one the model read at
        // that sample, wrapping when the table runs out.
        in.push_back(static_cast<float>(table.get(static_cast<std::int32_t>(n % table.count()))) * 0.4);
        out.push_back(y);
        if (meshNostrils) {
            nasal.push_back(meshNostrils->nostrilFlow() / PhysicalMeshEnds::referenceArea);
        } else {
            nasal.push_back(physical ? physical->nostrilOutput() : branch.nostrilOutput() * nostrilScale);
        }
    }
    result.everything = analyse(in, out, setup.sampleRate);
    // Both analyses share the same input, so they differ only in which output they measure.
    result.nostrils = analyse(in, nasal, setup.sampleRate);
    return result;
}

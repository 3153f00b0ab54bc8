#include "control/VowelMeasurement.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>

#include "analysis/SteadyFormants.h"
#include "analysis/TransferFunction.h"
#include "area/AreaFunction.h"
#include "engine/RunSetup.h"
#include "engine/SynthEngine.h"
#include "models/SpeakerScale.h"
#include "models/TractModel.h"
#include "settings/SliderMailbox.h"
#include "settings/SynthSettings.h"
#include "sources/NoiseSource.h"

VowelMeasurement VowelMeasurement::measure(std::uint32_t vowelIndex, const Setup& setup) {
    VowelMeasurement result;

    // The settings as the panel writes them at start-up and at Run (volume 50 %, area power 2).
    SynthSettings settings;
    SliderMailbox sliders;
    RunSetup::setStartUpGeometry(settings, &sliders);
    RunSetup::setSourceConstants(settings);
    settings.sampleRate = setup.sampleRate;
    settings.dimension = setup.dimension;
    settings.areaPower = 2.0f;
    const bool voice = setup.excitation == Excitation::Voice;
    settings.glottalMix = voice ? 1.0f : 0.0f;
    settings.glottisOn = voice;
    settings.noiseOn = !voice;
    settings.lipFilterOn = setup.lipFilter;
    settings.writeOutput = false;
    settings.acoustics = setup.acoustics;
    settings.piriformFossae = setup.piriformFossae;
    settings.speaker = setup.speaker;
    if (!setup.recordingPath.empty()) {
        settings.recordingPath = setup.recordingPath;
        settings.sourceDumpFolder = std::filesystem::path(setup.recordingPath).parent_path().string();
    }

    SynthEngine engine;
    engine.start(&settings, SynthEngine::Output::Offline);
    result.problems = engine.problems();
    if (engine.model() == nullptr) return result;
    result.tractSections = settings.tractSections;
    result.spatialStep = settings.spatialStep;
    RunSetup::setSliderGeometry(settings);
    engine.model()->setGain(0.5f * 2.0f);
    // A shape of the caller's own, resampled as the vowel table's shapes are for this acoustics and
    // laid out as the speaker's tract, as the table's (measured, adult male) shapes are.
    std::unique_ptr<AreaFunction> shape;
    if (!setup.areas.empty()) {
        shape = std::make_unique<AreaFunction>(setup.areas, settings.tractSections,
                                               setup.acoustics == Acoustics::Physical
                                                   ? AreaFunction::Placement::Centred
                                                   : AreaFunction::Placement::Spread,
                                               "(areas)");
        SpeakerScale::of(settings.speaker).apply(*shape);
        engine.changeShape(shape.get(), 0.0f);
    } else {
        engine.changeVowel(vowelIndex, 0.0f);
    }

    const std::size_t settle = static_cast<std::size_t>(setup.settleSeconds * setup.sampleRate);
    // With noise, at least one whole period of the noise table (two seconds), for its transfer function.
    const std::size_t count =
        std::max(static_cast<std::size_t>(setup.seconds * setup.sampleRate),
                 voice ? std::size_t{0} : static_cast<std::size_t>(2 * setup.sampleRate));
    std::vector<float> stereo(2 * 4096);
    std::vector<float> mono;
    mono.reserve(count);
    std::uint32_t noiseStart = 0;
    for (std::size_t done = 0; done < settle + count;) {
        if (setup.stop && setup.stop->load(std::memory_order_relaxed)) return result;
        if (done == settle) noiseStart = static_cast<std::uint32_t>(engine.model()->noisePos.load());
        std::size_t frames = std::min<std::size_t>(4096, settle + count - done);
        if (done < settle) frames = std::min(frames, settle - done);
        engine.renderFrames(stereo.data(), frames);
        for (std::size_t i = 0; i < frames; ++i) {
            if (done + i >= settle) mono.push_back(stereo[2 * i]);
        }
        done += frames;
    }

    const SteadyFormants::Result steady = SteadyFormants::measure(mono.data(), mono.size(), setup.sampleRate);
    result.formants = steady.formants;
    result.frames = steady.frames;
    double sum = 0.0;
    for (float y : mono) sum += static_cast<double>(y) * y;
    result.rmsDb = 10.0 * std::log10(std::max(sum / std::max<std::size_t>(mono.size(), 1), 1e-30));

    if (!voice) {
        // The model read its noise table (the same seeded table built here) from noiseStart on,
        // one entry per sample; the first analysed output sample is the answer to that entry.
        NoiseSource noise(&settings, 2.0f, settings.noiseSeed);
        const CountedArray<double>& table = noise.table();
        const std::size_t length = static_cast<std::size_t>(table.count());
        if (length > 0 && length <= mono.size()) {
            std::vector<double> input(length);
            for (std::size_t i = 0; i < length; ++i)
                input[i] = table.get(static_cast<std::int32_t>((noiseStart + i) % length));
            const auto power = TransferFunction::exact(input.data(), mono.data(), length);
            result.binHz = static_cast<double>(setup.sampleRate) / static_cast<double>(length);
            result.transfer = TransferFunction::resonances(power, result.binHz, 150.0, 5000.0);
            if (setup.keepResponse) result.response = power;
        }
    }
    engine.discardRecording();  // a measurement leaves no recording behind
    return result;
}

/*
 * Renders one vowel through the synthesis engine offline and measures the formants of its settled
 * output. measure first builds the settings the way the panel does at start-up and at Run, then
 * starts the engine and applies the slider geometry and the vowel. It then pulls stereo frames in
 * blocks of 4096, drops the settle interval, keeps only the left channel and hands it to
 * SteadyFormants. A TemporaryWorkingDirectory lives for the whole call, so every file the engine
 * writes goes into a new temporary folder that is deleted when measure returns.
 */
#include "VowelMeasurement.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "analysis/SteadyFormants.h"
#include "area/AreaFunction.h"
#include "engine/RunSetup.h"
#include "settings/SliderMailbox.h"
#include "engine/SynthEngine.h"
#include "settings/SynthSettings.h"
#include "models/TractModel.h"

namespace {

// The model writes its recording and source files into the working directory; measuring must
// not leave them in the user's folder. The engine runs inside a fresh temporary directory.
class TemporaryWorkingDirectory {
public:
    // The current directory is saved before the switch so the destructor can go back to it. The
    // random suffix keeps runs from sharing a folder. These calls use the overloads without
    // error_code, so a failure here throws out of measure.
    TemporaryWorkingDirectory() : previous_(std::filesystem::current_path()) {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() / ("phonarium-formants-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    // Uses the error_code overloads so nothing throws during destruction. The old directory is
    // restored before remove_all, so the folder being deleted is no longer the current one.
    ~TemporaryWorkingDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryWorkingDirectory(const TemporaryWorkingDirectory&) = delete;
    TemporaryWorkingDirectory& operator=(const TemporaryWorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace

VowelMeasurement VowelMeasurement::measure(std::uint32_t vowelIndex, const Setup& setup) {
    VowelMeasurement result;
    TemporaryWorkingDirectory workingDirectory;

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

    SynthEngine engine;
    engine.start(&settings, SynthEngine::Output::Offline);
    result.problems = engine.problems();
    // If the engine made no model, the result carries only the problems and no formants.
    if (engine.model() == nullptr) return result;
    result.tractSections = settings.tractSections;
    result.spatialStep = settings.spatialStep;
    RunSetup::setSliderGeometry(settings);
    engine.model()->setGain(0.5f * 2.0f);
    engine.changeVowel(vowelIndex, 0.0f);

    // Both are frame counts at the sample rate. For example, 2 s at 44100 Hz gives count = 88200.
    const std::size_t settle = static_cast<std::size_t>(setup.settleSeconds * setup.sampleRate);
    const std::size_t count = static_cast<std::size_t>(setup.seconds * setup.sampleRate);
    std::vector<float> stereo(2 * 4096);
    std::vector<float> mono;
    mono.reserve(count);
    for (std::size_t done = 0; done < settle + count;) {
        // The last block is shorter when settle + count is not a multiple of 4096, so the stereo
        // buffer is never overrun.
        const std::size_t frames = std::min<std::size_t>(4096, settle + count - done);
        engine.renderFrames(stereo.data(), frames);
        for (std::size_t i = 0; i < frames; ++i) {
            // Only frames past the settle point are kept. The left channel is the even index of
            // each interleaved pair.
            if (done + i >= settle) mono.push_back(stereo[2 * i]);
        }
        done += frames;
    }

    const SteadyFormants::Result steady = SteadyFormants::measure(mono.data(), mono.size(), setup.sampleRate);
    result.formants = steady.formants;
    result.frames = steady.frames;
    return result;
}

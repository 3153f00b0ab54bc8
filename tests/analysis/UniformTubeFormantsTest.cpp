// The analysis on the real model: a uniform tube, closed at the glottis and open at the lips,
// resonates at its quarter-wave frequencies (2n - 1) c / 4L, and the analysis must find them.

#include <gtest/gtest.h>

#include <vector>

#include "analysis/SteadyFormants.h"
#include "engine/SynthEngine.h"
#include "models/TractModel.h"
#include "support/PanelRunSettings.h"
#include "support/ScratchDirectory.h"

namespace {

struct TubeCase {
    std::uint16_t dimension;
    std::uint32_t sampleRate;
};

class UniformTubeFormants : public ::testing::TestWithParam<TubeCase> {
protected:
    ScratchDirectory scratch;  // the model writes its recordings into the working directory
};

// Noise excitation gives a continuous spectrum, and the lips reflect plainly (lip filter off), so
// the tube's resonances are what the analysis sees. The tube of the model is its grid: N sections
// of one spatial step, N h = 17.1 cm at 44.1 kHz in 1D (the 17.5 cm tract truncated to whole
// sections).
TEST_P(UniformTubeFormants, FindsTheQuarterWaveResonancesWithinThreePerCent) {
    const TubeCase tube = GetParam();
    PanelRunSettings run(tube.dimension, tube.sampleRate);
    run.settings.glottisOn = false;
    run.settings.noiseOn = true;
    run.settings.glottalMix = 0.0f;
    run.settings.lipFilterOn = false;
    SynthEngine engine;
    engine.start(&run.settings, SynthEngine::Output::Offline);
    ASSERT_NE(engine.model(), nullptr);
    run.afterStart(false);
    engine.changeVowel(0, 0.0f);  // "QWR": 3 cm² all along

    const unsigned long settle = tube.sampleRate / 4, count = tube.sampleRate * 3 / 2;
    std::vector<float> frames(2 * (settle + count));
    engine.renderFrames(frames.data(), settle + count);
    std::vector<float> output(count);
    for (unsigned long i = 0; i < count; ++i) output[i] = frames[2 * (settle + i)];

    const SteadyFormants::Result measured = SteadyFormants::measure(output.data(), count, tube.sampleRate);
    ASSERT_GE(measured.formants.size(), 4u);
    const double length = run.settings.tractSections * static_cast<double>(run.settings.spatialStep);
    for (std::size_t n = 0; n < 4; ++n) {
        const double quarterWave = (2.0 * n + 1.0) * 343.0 / (4.0 * length);
        EXPECT_NEAR(measured.formants[n].frequency, quarterWave, 0.03 * quarterWave) << "F" << n + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(ChainAndMesh, UniformTubeFormants,
                         ::testing::Values(TubeCase{1, 22050}, TubeCase{1, 44100}, TubeCase{1, 88200},
                                           TubeCase{2, 44100}, TubeCase{2, 88200}),
                         [](const auto& info) {
                             return std::to_string(info.param.dimension) + "D_" +
                                    std::to_string(info.param.sampleRate) + "Hz";
                         });

}  // namespace

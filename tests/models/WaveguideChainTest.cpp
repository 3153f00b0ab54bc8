// The 1D waveguide chain: the echo of an impulse in an even tube, the lip filter's part in the
// lip reflection, the coefficients of a shaped tract, and the resonances of a uniform tube.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "area/AreaFunction.h"
#include "models/ModelTestSupport.h"
#include "models/classic/WaveguideChain.h"
#include "settings/SynthSettings.h"

using namespace modeltest;

namespace {

using Chain = Driven<WaveguideChain>;

class WaveguideChainTest : public ScratchDirectoryTest {
protected:
    // A chain on a uniform tube, built as the engine builds it, driven by `excitation`.
    std::unique_ptr<Chain> uniformChain(std::uint32_t sampleRate, const std::vector<double>& excitation) {
        prepare(settings, sampleRate, 1);
        writeUniformTube(scratch);
        auto chain = std::make_unique<Chain>(&settings);
        chain->buildSources();
        chain->shapeChanged();
        chain->feedGlottal(&settings, excitation);
        settings.glottisOn = true;
        settings.glottalMix = 1.0f;
        return chain;
    }

    SynthSettings settings;
};

TEST_F(WaveguideChainTest, ChainWithEqualAreasEchoesTheImpulseAtTheLips) {
    auto chain = uniformChain(22050, impulse(1000, 0.5));
    const int n = settings.tractSections;
    for (float r : chain->reflection()) ASSERT_EQ(r, 0.0f);

    std::vector<float> out;
    for (int i = 0; i <= 3 * n; ++i) out.push_back(chain->nextSample());
    for (int i = 0; i <= 3 * n; ++i) {
        if (i == n) {
            EXPECT_NEAR(out[i], 0.925, 5e-5);  // 0.5 through the open lips: 0.5 x 1.85
        } else if (i == 3 * n) {
            EXPECT_NEAR(out[i], -0.5897, 5e-5);  // back from the lips and the glottis: x -0.85 x 0.75
        } else {
            EXPECT_EQ(out[i], 0.0f) << "sample " << i;
        }
    }
}

TEST_F(WaveguideChainTest, LipFilterReflectsTheFilteredWaveAndOutputsTheDifference) {
    auto chain = uniformChain(22050, impulse(1000, 0.5));
    settings.lipFilterOn = true;
    EXPECT_EQ(chain->lipFilter().gain, WaveguideChain::lipReflection);
    const int n = settings.tractSections;
    std::vector<float> out;
    for (int i = 0; i <= n + 1; ++i) out.push_back(chain->nextSample());
    // The lips send back -0.85 x b0 x 0.5 and let through the difference.
    const double reflected = -0.85 * 0.17832625 * 0.5;
    EXPECT_NEAR(out[n], 0.5 - reflected, 1e-5);
    // Next sample: the filter's memory of the wave (b1 x 0.5 and its own ungained output) still
    // comes back from the lips, and the output is its negative.
    const double next = -0.85 * (0.17832625 * 0.5 - -0.64334750 * (0.17832625 * 0.5));
    EXPECT_NEAR(out[n + 1], -next, 1e-5);
}

TEST_F(WaveguideChainTest, SwitchingTheLipFilterOffFreezesItsHistory) {
    auto chain = uniformChain(22050, impulse(1000, 0.5));
    settings.lipFilterOn = true;
    const int n = settings.tractSections;
    for (int i = 0; i <= n; ++i) chain->nextSample();
    const BiquadFilter before = chain->lipFilter();
    settings.lipFilterOn = false;
    for (int i = 0; i < 50; ++i) chain->nextSample();
    EXPECT_EQ(chain->lipFilter().y1, before.y1);
    EXPECT_EQ(chain->lipFilter().x1, before.x1);
}

TEST_F(WaveguideChainTest, NarrowingTowardsTheLipsGivesPositiveCoefficientsThatFollowTheAreaPower) {
    prepare(settings, 22050, 1);
    writeStartingShape(scratch, {4.0, 2.0, 1.0, 0.5});  // narrowing all the way: z rises
    WaveguideChain chain(&settings);
    chain.shapeChanged();
    for (std::size_t i = 0; i < chain.reflection().size(); ++i) {
        const double z0 = std::pow(chain.workingShape().value(static_cast<std::int32_t>(i)), 2.0);
        const double z1 = std::pow(chain.workingShape().value(static_cast<std::int32_t>(i) + 1), 2.0);
        EXPECT_GT(chain.reflection()[i], 0.0f) << i;
        EXPECT_NEAR(chain.reflection()[i], (z1 - z0) / (z1 + z0), 1e-6) << i;
    }
    // A higher power sharpens every contrast.
    const std::vector<float> squared = chain.reflection();
    settings.areaPower = 4.0f;
    chain.shapeChanged();
    for (std::size_t i = 0; i < squared.size(); ++i) EXPECT_GT(chain.reflection()[i], squared[i]) << i;
}

// A uniform tube closed at the glottis and open at the lips resonates at odd multiples of a
// quarter wavelength: f_k = (2k - 1) c / 4L.
class ChainResonanceTest : public WaveguideChainTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(ChainResonanceTest, UniformTubeResonatesAtTheQuarterWaveFrequencies) {
    const std::uint32_t rate = GetParam();
    const std::size_t length = 1 << 16;
    auto chain = uniformChain(rate, impulse(length));
    std::vector<double> response;
    for (std::size_t i = 0; i < length; ++i) response.push_back(chain->nextSample());

    const double tubeLength = settings.tractSections * spatialStep(rate, 1);
    const std::vector<double> peaks = resonancePeaks(magnitudeSpectrum(response), double(rate) / length, 3);
    ASSERT_EQ(peaks.size(), 3u);
    for (int k = 1; k <= 3; ++k) {
        const double expected = (2 * k - 1) * 343.0 / (4.0 * tubeLength);
        EXPECT_NEAR(peaks[k - 1], expected, 0.03 * expected) << "resonance " << k;
    }
}

TEST_P(ChainResonanceTest, UniformTubeStillResonatesThroughTheLipFilter) {
    // The lip filter takes the highs out of the reflection but keeps -0.85 of the lows, so the
    // tube's first resonance stays sharp. The filter's phase lag acts like the end correction of
    // a radiating mouth and lowers it by about a tenth.
    const std::uint32_t rate = GetParam();
    const std::size_t length = 1 << 16;
    auto chain = uniformChain(rate, impulse(length));
    settings.lipFilterOn = true;
    std::vector<double> response;
    for (std::size_t i = 0; i < length; ++i) response.push_back(chain->nextSample());

    const double binHz = double(rate) / length;
    const std::vector<double> spectrum = magnitudeSpectrum(response);
    const std::vector<double> peaks = resonancePeaks(spectrum, binHz, 2);
    ASSERT_EQ(peaks.size(), 2u);
    const double tubeLength = settings.tractSections * spatialStep(rate, 1);
    const double first = 343.0 / (4.0 * tubeLength);
    EXPECT_NEAR(peaks[0], 0.9 * first, 0.05 * first);
    // Peak against the trough between the first two resonances: at least 10 dB (a lip reflection
    // of only a tenth, with the gain inside the filter's loop, leaves about 1 dB).
    const auto bin = [&](double hz) { return static_cast<std::size_t>(hz / binHz + 0.5); };
    double peak = 0.0, trough = 1e300;
    for (std::size_t b = bin(0.8 * first); b <= bin(1.2 * first); ++b) peak = std::max(peak, spectrum[b]);
    for (std::size_t b = bin(1.7 * first); b <= bin(2.3 * first); ++b) trough = std::min(trough, spectrum[b]);
    EXPECT_GT(20.0 * std::log10(peak / trough), 10.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, ChainResonanceTest, ::testing::Values(22050u, 44100u, 176400u),
                         ::testing::PrintToStringParamName());

}  // namespace

// The 1D waveguide chain: the echo of an impulse in an even tube, the lip filter's part in the
// lip reflection, the coefficients of a shaped tract, and the resonances of a uniform tube.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

#include "area/AreaFunction.h"
#include "models/ModelTestSupport.h"
#include "models/classic/WaveguideChain.h"
#include "models/reference/TractScript.h"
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

namespace {

// Behind closed or nearly closed lips the pressure is at its highest while almost nothing flows
// out: what the mouth radiates follows the flow, so a closed mouth is quieter than an open vowel
// instead of the loudest sound the chain makes.
class ClosedLipsTest : public WaveguideChainTest,
                       public ::testing::WithParamInterface<std::tuple<std::uint32_t, bool>> {
protected:
    // RMS and peak of the chain's output (before the clip) over the second half of a second,
    // on the open /A/-like tube with the last `closedPoints` areas replaced by `lipArea` cm².
    std::pair<double, double> level(double lipArea, int closedPoints, double amplitude = 1.0) {
        const auto [rate, lipFilter] = GetParam();
        prepare(settings, rate, 1);
        std::vector<double> areas = {0.45, 0.26, 0.32, 1.05, 0.63, 0.26, 0.23, 0.29, 0.40, 1.20, 1.62,
                                     2.56, 2.86, 3.75, 5.09, 6.55, 6.27, 5.28, 3.87, 4.25, 4.69, 5.03};
        for (int k = 0; k < closedPoints; ++k) areas[areas.size() - 1 - k] = lipArea;
        writeStartingShape(scratch, areas);
        Chain chain(&settings);
        chain.buildSources();
        chain.shapeChanged();
        // The derivative of a train of raised-cosine flow pulses at 110 Hz, as the glottal table
        // holds the derivative of the glottal flow (no mean, so nothing builds up at 0 Hz).
        const std::size_t period = rate / 110;
        const std::size_t open = period / 2;
        std::vector<double> pulses(period * 4, 0.0);
        for (std::size_t p = 0; p < pulses.size(); p += period)
            for (std::size_t k = 0; k < open; ++k)
                pulses[p + k] = amplitude * std::sin(2.0 * std::numbers::pi * static_cast<double>(k) /
                                                     static_cast<double>(open));
        chain.feedGlottal(&settings, pulses);
        settings.glottisOn = true;
        settings.lipFilterOn = lipFilter;
        settings.writeOutput = false;
        double sum = 0.0, peak = 0.0;
        const std::size_t total = rate;
        for (std::size_t i = 0; i < total; ++i) {
            const double y = chain.nextSample();
            if (i < total / 2) continue;
            sum += y * y;
            peak = std::max(peak, std::fabs(y));
        }
        return {std::sqrt(sum / (total / 2)), peak};
    }
};

TEST_P(ClosedLipsTest, AClosedMouthIsQuieterThanTheOpenVowelAndDoesNotClip) {
    const auto [openRms, openPeak] = level(5.03, 0);
    ASSERT_GT(openRms, 0.0);
    ASSERT_LT(openPeak, 1.0);
    // /m/ and the hold of /p/: lips shut (the closed profile value), or a hair apart.
    for (const double lipArea : {0.0, 0.001}) {
        const auto [rms, peak] = level(lipArea, 3);
        EXPECT_LT(rms, openRms) << lipArea << " cm2";
        EXPECT_LT(peak, 1.0) << lipArea << " cm2";
    }
    // Shut lips radiate next to nothing: more than 30 dB below the vowel.
    EXPECT_LT(level(0.0, 3).first, openRms * std::pow(10.0, -30.0 / 20.0));
}

TEST_P(ClosedLipsTest, ClosingLipsGrowQuieterWithoutAStep) {
    // A weak excitation, so that nothing reaches the clip and the levels compare as they are.
    constexpr double weak = 0.001;
    // Below 0.2 cm² the level falls steadily as the lips close, though the pressure behind them
    // still rises; at 0.2 cm² the flow rule hands over to the open lips' output without a step.
    double previous = level(0.2, 3, weak).first;
    for (const double lipArea : {0.1, 0.05, 0.02, 0.005, 0.0}) {
        const double rms = level(lipArea, 3, weak).first;
        EXPECT_LT(rms, previous) << lipArea << " cm2";
        previous = rms;
    }
    EXPECT_NEAR(level(0.199, 1, weak).first / level(0.201, 1, weak).first, 1.0, 0.03);
}

INSTANTIATE_TEST_SUITE_P(RatesAndLipFilter, ClosedLipsTest,
                         ::testing::Combine(::testing::Values(22050u, 44100u, 176400u), ::testing::Bool()));

}  // namespace

namespace {

// A shut mouth no longer lets the tract's energy out through the lips, so the yielding walls
// must take it: what the glottis stored in the closed tube has to drain away at least at the
// walls' own rate, R / 2M per second, or it bursts out when the lips part again. Held shut with
// the glottis sounding, then silent for a while, then opened at once: the burst after a wait of
// d seconds longer is at most exp(-R d / 2M) of the earlier one (the glottis end only adds its
// own loss to that; without the walls it would take about four times as long).
class ClosedTractTest : public WaveguideChainTest,
                        public ::testing::WithParamInterface<std::tuple<std::uint32_t, bool>> {
protected:
    // Peak output within 20 ms of opening shut lips onto the /A/-like tube, `waitSeconds` after
    // the glottis fell silent (after 0.3 s of sounding behind the closure).
    double burstAfter(double waitSeconds) {
        const auto [rate, lipFilter] = GetParam();
        prepare(settings, rate, 1);
        std::vector<double> areas = open;
        for (int k = 0; k < 3; ++k) areas[areas.size() - 1 - k] = 0.0;
        writeStartingShape(scratch, areas);
        Chain chain(&settings);
        chain.buildSources();
        chain.shapeChanged();
        const std::vector<float> openAreas(open.begin(), open.end());
        const AreaFunction openShape(openAreas, settings.tractSections, AreaFunction::Placement::Spread,
                                     "open");
        const std::size_t period = rate / 110;
        std::vector<double> pulses(period * 4, 0.0);
        for (std::size_t p = 0; p < pulses.size(); p += period)
            for (std::size_t k = 0; k < period / 2; ++k)
                pulses[p + k] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) /
                                                     static_cast<double>(period / 2));
        chain.feedGlottal(&settings, pulses);
        settings.glottisOn = true;
        settings.lipFilterOn = lipFilter;
        settings.writeOutput = false;
        for (std::size_t i = 0; i < rate * 3 / 10; ++i) chain.nextSample();
        settings.glottisOn = false;
        const auto wait = static_cast<std::size_t>(waitSeconds * rate);
        for (std::size_t i = 0; i < wait; ++i) chain.nextSample();
        chain.beginShapeGlide(&openShape, 1);
        double peak = 0.0;
        for (std::size_t i = 0; i < rate / 50; ++i)
            peak = std::max(peak, std::fabs(double(chain.nextSample())));
        return peak;
    }

    const std::vector<double> open = {0.45, 0.26, 0.32, 1.05, 0.63, 0.26, 0.23, 0.29, 0.40, 1.20, 1.62,
                                      2.56, 2.86, 3.75, 5.09, 6.55, 6.27, 5.28, 3.87, 4.25, 4.69, 5.03};
};

TEST_P(ClosedTractTest, WhatTheGlottisStoredBehindShutLipsDrainsAtTheWallsRate) {
    // From 5 ms on: the glottis's last pulse has then entered the tube whole.
    constexpr double start = 0.005;
    const double first = burstAfter(start);
    ASSERT_GT(first, 1e-4) << "the closure stored nothing to test with";
    constexpr double wallDecayPerSecond = 1600.0 / (2.0 * 1.5);
    for (const double wait : {0.01, 0.02, 0.03}) {
        const double later = burstAfter(wait);
        EXPECT_LT(later, first * std::exp(-wallDecayPerSecond * (wait - start))) << wait << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndLipFilter, ClosedTractTest,
                         ::testing::Combine(::testing::Values(22050u, 44100u, 88200u), ::testing::Bool()));

}  // namespace

namespace {

// Lips that shut and part again in the sequences people say: the closing and the release of a
// closure must not clip, and nowhere from the start of the closing glide to 0.1 s after the
// release glide may the output peak more than 3 dB above the loudest steady sound around it: the
// open vowels on either side, or the nasal murmur held during an /m/ (a stop's hold is silent).
// Bursts on closing and release went up to full scale before. At three rates, the lip filter on
// and off.
struct ClosureCase {
    const char* name;
    double pitchHz;
    std::vector<tractscript::Step> script;
    double closingStarts;  // s: the glide onto the closure begins
    double releaseEnds;    // s: the glide away from it ends
    double holdFrom;       // s: a stretch of the closure held steady
    double holdTo;
    double seconds;  // the run's length; the last 0.2 s are the following vowel held
};

std::vector<ClosureCase> closureCases() {
    using A = tractscript::Step::Action;
    const std::string open = "MRI\\Additional\\A-bart";
    const std::string p = "MRI\\JASAPaper\\p-pet";
    const std::string m = "MRI\\JASAPaper\\m-mit";
    return {
        // --say "A:0.4, p-pet:0.3, A:0.5" with the 0.5 s and the 0.1 s glide.
        {"ApA_glide05",
         110.0,
         {{0.4, A::Vowel, p, 0.5f}, {0.7, A::Vowel, open, 0.5f}},
         0.4,
         1.2,
         0.5,
         0.7,
         1.6},
        {"ApA_glide01",
         110.0,
         {{0.4, A::Vowel, p, 0.1f}, {0.7, A::Vowel, open, 0.1f}},
         0.4,
         0.8,
         0.5,
         0.7,
         1.2},
        // The /ama/: the velum lowers with the closure and rises with the release.
        {"AmA",
         110.0,
         {{0.4, A::Velum, {}, 0.0f, 0.0, 1.0, 1.0f},
          {0.4, A::Vowel, m, 0.5f},
          {0.7, A::Vowel, open, 0.5f},
          {0.7, A::Velum, {}, 0.0f, 0.0, 1.0, 0.0f}},
         0.4,
         1.2,
         0.5,
         0.7,
         1.6},
        // --pitch 150 --say "bart:0.5, beet:0.2, pet:0.3, bart:0.5": the closure interrupts a glide.
        {"bart_beet_pet_bart",
         150.0,
         {{0.5, A::Vowel, "MRI\\Additional\\i-beet", 0.5f},
          {0.7, A::Vowel, p, 0.5f},
          {1.0, A::Vowel, open, 0.5f}},
         0.7,
         1.5,
         0.8,
         1.0,
         1.9},
    };
}

class ClosureReleaseTest
    : public ScratchDirectoryTest,
      public ::testing::WithParamInterface<std::tuple<std::uint32_t, bool, ClosureCase>> {};

TEST_P(ClosureReleaseTest, ClosingAndReleaseAreNoLouderThanTheVowelsAroundThem) {
    const auto& [rate, lipFilter, sequence] = GetParam();
    SynthSettings settings;
    prepare(settings, rate, 1);
    settings.nasalLength = 0.11f;
    settings.glottalFrequency = static_cast<float>(sequence.pitchHz);
    settings.glottisOn = true;
    settings.lipFilterOn = lipFilter;
    settings.writeOutput = false;
    const tractscript::Shapes shapes(sequence.script, settings.tractSections);
    Chain chain(&settings);
    chain.buildSources();
    chain.shapeChanged();
    std::vector<float> out;
    tractscript::play(chain, settings, sequence.script, shapes,
                      tractscript::samplesOf(settings, sequence.seconds), [&](float y) { out.push_back(y); });

    const auto peakOf = [&](double from, double to) {
        double peak = 0.0;
        for (std::size_t n = tractscript::samplesOf(settings, from); n < tractscript::samplesOf(settings, to);
             ++n)
            peak = std::max(peak, std::fabs(static_cast<double>(out[n])));
        return peak;
    };
    const double before = peakOf(sequence.closingStarts - 0.2, sequence.closingStarts);
    const double after = peakOf(sequence.seconds - 0.2, sequence.seconds);
    const double held = peakOf(sequence.holdFrom, sequence.holdTo);
    ASSERT_GT(std::min(before, after), 0.01) << "the vowels must sound";
    const double gesture = peakOf(sequence.closingStarts, sequence.releaseEnds + 0.1);
    EXPECT_LT(gesture, 0.999) << "clipped";
    EXPECT_LT(gesture, std::max({before, after, held}) * std::pow(10.0, 3.0 / 20.0))
        << "closure peak " << gesture << " against the vowels' " << before << " and " << after
        << " and the hold's " << held;
}

INSTANTIATE_TEST_SUITE_P(SequencesRatesAndLipFilter, ClosureReleaseTest,
                         ::testing::Combine(::testing::Values(22050u, 44100u, 88200u), ::testing::Bool(),
                                            ::testing::ValuesIn(closureCases())),
                         [](const auto& info) {
                             return std::get<2>(info.param).name + std::string("_") +
                                    std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_filter" : "_nofilter");
                         });

}  // namespace

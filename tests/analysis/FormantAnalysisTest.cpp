#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/OutputAnalyzer.h"
#include "analysis/PolynomialRoots.h"
#include "analysis/SteadyFormants.h"

namespace {

constexpr double pi = std::numbers::pi;

struct Resonance {
    double frequency;
    double bandwidth;
};

enum class Excitation { Voice, Noise };

// A test signal whose resonances are known exactly: an impulse train at 110 Hz (the program's
// voice) or white noise, made smoother by a glottal-like low-pass, then passed through a cascade
// of two-pole resonators.
std::vector<float> resonatorSignal(double rate, Excitation excitation,
                                   const std::vector<Resonance>& resonances, std::size_t length) {
    std::vector<double> signal(length, 0.0);
    if (excitation == Excitation::Voice) {
        const double period = rate / 110.0;
        for (double t = 0.0; t < static_cast<double>(length); t += period)
            signal[static_cast<std::size_t>(t)] = 1.0;
    } else {
        std::mt19937 generator(12345);
        std::normal_distribution<double> gaussian;
        for (double& x : signal) x = gaussian(generator);
    }
    // -6 dB per octave above 100 Hz, about the slope of a glottal pulse after lip radiation.
    const double pole = std::exp(-2.0 * pi * 100.0 / rate);
    double state = 0.0;
    for (double& x : signal) x = state = x + pole * state;
    for (const Resonance& r : resonances) {
        const double radius = std::exp(-pi * r.bandwidth / rate);
        const double a1 = 2.0 * radius * std::cos(2.0 * pi * r.frequency / rate);
        const double a2 = -radius * radius;
        const double gain = 1.0 - a1 - a2;  // unity at 0 Hz
        double y1 = 0.0, y2 = 0.0;
        for (double& x : signal) {
            const double y = gain * x + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            x = y;
        }
    }
    double peak = 0.0;
    for (double x : signal) peak = std::max(peak, std::abs(x));
    std::vector<float> out(length);
    for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<float>(0.5 * signal[i] / peak);
    return out;
}

std::vector<float> voicedSignal(double rate, const std::vector<Resonance>& resonances, std::size_t length) {
    return resonatorSignal(rate, Excitation::Voice, resonances, length);
}

struct VowelCase {
    const char* name;
    std::vector<Resonance> resonances;
};

const std::vector<VowelCase> vowels = {
    {"UniformTube", {{490, 60}, {1470, 80}, {2450, 100}, {3430, 120}}},
    {"FrontVowel", {{300, 50}, {2250, 90}, {2950, 110}, {3700, 150}}},
    {"OpenBackVowel", {{750, 80}, {1100, 90}, {2650, 110}, {3500, 150}}},
};

class FormantsOfKnownResonators
    : public ::testing::TestWithParam<std::tuple<std::uint32_t, int, Excitation>> {};

// A single frame of a 110 Hz voice (the live display) and one second of noise averaged over its
// frames (the measurement). With noise the spectrum is continuous and the predictor finds each
// resonance within 3 %. With a voice the spectrum exists only at the harmonics, and linear
// prediction pulls a narrow resonance towards the strongest harmonic next to it: the error may
// then reach a quarter of the harmonic spacing (27.5 Hz), which matters only for F1 and shows in
// the live display as F1 stepping between harmonics during a slow glide.
TEST_P(FormantsOfKnownResonators, FindsEachResonanceWithinThreePerCentOrAQuarterHarmonic) {
    const auto [rate, vowelIndex, excitation] = GetParam();
    const VowelCase& vowel = vowels[static_cast<std::size_t>(vowelIndex)];
    std::vector<Formant> found;
    if (excitation == Excitation::Voice) {
        OutputAnalyzer analyzer(rate);
        const std::vector<float> signal = voicedSignal(rate, vowel.resonances, 3 * analyzer.frameLength());
        analyzer.append(signal.data(), signal.size());
        ASSERT_TRUE(analyzer.analyze());
        found = analyzer.formants();
    } else {
        const std::vector<float> signal = resonatorSignal(rate, excitation, vowel.resonances, rate);
        const SteadyFormants::Result result = SteadyFormants::measure(signal.data(), signal.size(), rate);
        EXPECT_GT(result.frames, 40u);
        found = result.formants;
    }
    ASSERT_GE(found.size(), 4u) << vowel.name << " at " << rate << " Hz";
    for (std::size_t i = 0; i < 4; ++i) {
        const double expected = vowel.resonances[i].frequency;
        const double tolerance =
            excitation == Excitation::Noise ? 0.03 * expected : std::max(0.03 * expected, 110.0 / 4.0);
        EXPECT_NEAR(found[i].frequency, expected, tolerance)
            << vowel.name << " F" << i + 1 << " at " << rate << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRateOfTheProgram, FormantsOfKnownResonators,
                         ::testing::Combine(::testing::Values(22050u, 44100u, 88200u, 176400u),
                                            ::testing::Values(0, 1, 2),
                                            ::testing::Values(Excitation::Voice, Excitation::Noise)),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) + "Hz_Resonator" +
                                    std::to_string(std::get<1>(info.param)) +
                                    (std::get<2>(info.param) == Excitation::Voice ? "_Voice" : "_Noise");
                         });

TEST(OutputAnalyzer, EnvelopeFollowsTheSpectrumAndPeaksAtTheFormants) {
    const std::uint32_t rate = 44100;
    OutputAnalyzer analyzer(rate);
    const std::vector<float> signal = voicedSignal(rate, vowels[0].resonances, 2 * analyzer.frameLength());
    analyzer.append(signal.data(), signal.size());
    ASSERT_TRUE(analyzer.analyze());

    // Near each formant the envelope is a local maximum, and its level there lies within a few dB
    // of the strongest harmonic nearby: the envelope is drawn on the spectrum's own scale.
    for (const Formant& formant : analyzer.formants()) {
        if (formant.frequency > 4000.0) break;
        const double peak = analyzer.envelopeDb(formant.frequency);
        EXPECT_GT(peak, analyzer.envelopeDb(formant.frequency - 150.0));
        EXPECT_GT(peak, analyzer.envelopeDb(formant.frequency + 150.0));
        double strongest = -300.0;
        for (std::size_t k = 0; k < analyzer.binCount(); ++k) {
            if (std::abs(k * analyzer.binHz() - formant.frequency) < 110.0) {
                strongest = std::max(strongest, analyzer.spectrumDb()[k]);
            }
        }
        EXPECT_NEAR(peak, strongest, 6.0) << "at " << formant.frequency << " Hz";
    }
}

TEST(OutputAnalyzer, FullScaleSineReadsZeroDecibels) {
    const std::uint32_t rate = 22050;
    OutputAnalyzer analyzer(rate);
    const double frequency = 100.0 * analyzer.binHz();  // on a bin, so no scalloping
    std::vector<float> sine(analyzer.frameLength());
    for (std::size_t n = 0; n < sine.size(); ++n)
        sine[n] = static_cast<float>(std::sin(2.0 * pi * frequency * n / rate));
    analyzer.append(sine.data(), sine.size());
    analyzer.analyze();
    EXPECT_NEAR(analyzer.spectrumDb()[100], 0.0, 0.05);
    EXPECT_NEAR(analyzer.levelDb(), 0.0, 0.05);
}

TEST(OutputAnalyzer, SilenceAndShortHistoryGiveNoFormantsAndNoNumbersOutOfNothing) {
    OutputAnalyzer analyzer(88200);
    EXPECT_FALSE(analyzer.analyze());  // nothing received yet
    std::vector<float> silence(analyzer.frameLength(), 0.0f);
    analyzer.append(silence.data(), silence.size());
    EXPECT_FALSE(analyzer.analyze());
    EXPECT_TRUE(analyzer.formants().empty());
    EXPECT_TRUE(std::isnan(analyzer.envelopeDb(1000.0)));
    for (double level : analyzer.spectrumDb()) ASSERT_TRUE(std::isfinite(level));

    // Half a frame of sound after a clear is not yet a frame to analyse.
    analyzer.clear();
    const std::vector<float> voice = voicedSignal(88200, vowels[0].resonances, analyzer.frameLength() / 2);
    analyzer.append(voice.data(), voice.size());
    EXPECT_FALSE(analyzer.analyze());
}

TEST(OutputAnalyzer, AnalysesOnlyTheLatestFrame) {
    // A long stretch of one vowel followed by one frame of another: only the second is seen.
    const std::uint32_t rate = 44100;
    OutputAnalyzer analyzer(rate);
    const std::size_t frame = analyzer.frameLength();
    const std::vector<float> first = voicedSignal(rate, vowels[1].resonances, 5 * frame + 17);
    const std::vector<float> second = voicedSignal(rate, vowels[2].resonances, 2 * frame);
    analyzer.append(first.data(), first.size());
    analyzer.append(second.data(), 700);
    analyzer.append(second.data() + 700, second.size() - 700);
    ASSERT_TRUE(analyzer.analyze());
    ASSERT_GE(analyzer.formants().size(), 2u);
    EXPECT_NEAR(analyzer.formants()[0].frequency, 750.0, 25.0);
    EXPECT_NEAR(analyzer.formants()[1].frequency, 1100.0, 35.0);
    EXPECT_EQ(analyzer.received(), first.size() + second.size());
}

// Polynomials with known roots, expanded from them.
std::vector<double> expand(const std::vector<std::complex<double>>& roots) {
    std::vector<std::complex<double>> c{1.0};
    for (const auto& root : roots) {
        c.push_back(0.0);
        for (std::size_t i = c.size() - 1; i > 0; --i) c[i] -= root * c[i - 1];
    }
    std::vector<double> real;
    for (const auto& value : c) real.push_back(value.real());
    return real;
}

TEST(PolynomialRoots, FindsEveryRootOfPredictorLikePolynomials) {
    const std::vector<std::vector<std::complex<double>>> cases = {
        {{2.0, 0.0}, {-3.0, 0.0}},
        {std::polar(0.97, 0.3), std::polar(0.97, -0.3), {0.5, 0.0}},
        // Conjugate pairs close to the unit circle, like the poles of sharp resonances, plus one
        // real pole for the spectral tilt: the shape of an order-13 predictor.
        {std::polar(0.99, 0.2),
         std::polar(0.99, -0.2),
         std::polar(0.98, 0.8),
         std::polar(0.98, -0.8),
         std::polar(0.97, 1.4),
         std::polar(0.97, -1.4),
         std::polar(0.96, 2.0),
         std::polar(0.96, -2.0),
         std::polar(0.9, 2.6),
         std::polar(0.9, -2.6),
         std::polar(0.6, 1.0),
         std::polar(0.6, -1.0),
         {0.95, 0.0}},
        // A double root converges more slowly but must still be found.
        {{0.5, 0.0}, {0.5, 0.0}, {-0.25, 0.0}},
    };
    for (const auto& roots : cases) {
        const std::vector<std::complex<double>> found = PolynomialRoots::find(expand(roots));
        ASSERT_EQ(found.size(), roots.size());
        for (const auto& root : roots) {
            double nearest = 1e9;
            for (const auto& candidate : found) nearest = std::min(nearest, std::abs(candidate - root));
            EXPECT_LT(nearest, 1e-6) << "root " << root;
        }
    }
    EXPECT_TRUE(PolynomialRoots::find({0.0, 1.0}).empty());
    EXPECT_TRUE(PolynomialRoots::find({1.0}).empty());
}

}  // namespace

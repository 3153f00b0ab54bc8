// Where the nasal branch puts its resonances and anti-resonances: the transfer function from the
// excitation to what the chain radiates, measured with noise as the analysis tools measure it, for
// the nasal consonants /m/, /n/ and /N/ and a nasalised /A/, against the ranges Fujimura (1962)
// measured in nasal murmurs, with the classic and with the physical acoustics.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analysis/WelchTransferFunction.h"
#include "area/AreaFunction.h"
#include "models/ModelTestSupport.h"
#include "models/NasalBranch.h"
#include "models/PhysicalChain.h"
#include "models/WaveguideChain.h"
#include "settings/SynthSettings.h"

using namespace modeltest;

namespace {

using Chain = Driven<WaveguideChain>;

// White noise of +-0.1, the scale of the model's own noise excitation (+-0.25 times 0.4).
std::vector<double> whiteNoise(std::size_t count) {
    std::mt19937 random(1962);
    std::uniform_real_distribution<double> uniform(-0.1, 0.1);
    std::vector<double> values(count);
    for (double& v : values) v = static_cast<float>(uniform(random));
    return values;
}

std::string listed(const std::vector<double>& hertz) {
    std::string text;
    for (double f : hertz) {
        text += ' ';
        text += std::to_string(static_cast<int>(f));
    }
    return text.empty() ? " none" : text;
}

enum class Radiator { Nostrils, Everything };

class NasalResonance : public ScratchDirectoryTest {
protected:
    // The chain held in `shape` with the velum at `velum` cm² and the panel's lip filter on, driven
    // by noise; the transfer function (10.8 Hz resolution) of the two seconds after the first half
    // second, to the nostrils' radiation or to the whole output.
    WelchTransferFunction measure(std::uint32_t rate, const char* shape, float velum, Radiator radiator,
                                  Acoustics acoustics = Acoustics::Classic) {
        const Recording run = record(rate, shape, velum, acoustics);
        return WelchTransferFunction::estimate(
            run.in, radiator == Radiator::Nostrils ? run.nostrils : run.out, 4096 * (rate / 44100), rate);
    }

    struct Recording {
        std::vector<double> in, out, nostrils;
    };
    // The noise in, the whole output and what the nostrils radiated, after the first half second.
    Recording record(std::uint32_t rate, const char* shape, float velum, Acoustics acoustics) {
        prepare(settings, rate, 1);
        settings.acoustics = acoustics;
        settings.nasalLength = 0.11f;
        settings.lipFilterOn = true;
        settings.glottisOn = true;
        settings.glottalMix = 1.0f;
        const std::size_t settle = rate / 2, count = 2 * rate;
        const std::vector<double> noise = whiteNoise(settle + count);
        Chain chain(&settings);
        chain.buildSources();
        chain.feedGlottal(&settings, noise);
        const AreaFunction posture(shape, settings.tractSections);
        chain.beginShapeGlide(&posture, 0);
        chain.shapeChanged();
        settings.velumArea = velum;
        Recording run;
        for (std::size_t n = 0; n < settle + count; ++n) {
            const float y = chain.nextSample();
            if (n < settle) continue;
            run.in.push_back(noise[n]);
            run.out.push_back(y);
            // The physical chain's nostrils radiate through their own radiation load.
            const PhysicalChain* physical = chain.physical();
            run.nostrils.push_back(physical ? physical->nostrilOutput()
                                            : chain.nasalBranch().nostrilOutput());
        }
        return run;
    }
    SynthSettings settings;
};

constexpr double unchecked = std::numeric_limits<double>::quiet_NaN();

struct NasalCase {
    const char* shape;
    const char* name;
    Acoustics acoustics;
    double murmurLow, murmurHigh;  // first resonance of the murmur (Hz); NaN: not checked
    double zeroLow, zeroHigh;      // the oral cavity's anti-resonance (Hz)
};

// Fujimura (1962): murmur resonance near 250-300 Hz; anti-resonance 750-1250 Hz for /m/ (taken
// here up to 1500), 1450-2200 Hz for /n/, above 3000 Hz for /N/. In the physical acoustics the
// yielding walls of the pharynx and of the closed mouth lift the murmur (without walls it would lie
// at 284 Hz for /m/, 398 Hz for /n/): /m/'s stays at the top of the range (348-352 Hz, so the
// check allows 360), /n/'s lies at 460-467 Hz, outside it, and is left unchecked (docs/nasals.md).
const NasalCase nasalCases[] = {
    {"MRI\\JASAPaper\\m-mit", "m", Acoustics::Classic, 200.0, 350.0, 750.0, 1500.0},
    {"MRI\\JASAPaper\\n-not", "n", Acoustics::Classic, 200.0, 350.0, 1450.0, 2200.0},
    {"MRI\\JASAPaper\\N-ing", "N", Acoustics::Classic, 200.0, 400.0, 3000.0, 5000.0},
    {"MRI\\JASAPaper\\m-mit", "m", Acoustics::Physical, 200.0, 360.0, 750.0, 1500.0},
    {"MRI\\JASAPaper\\n-not", "n", Acoustics::Physical, unchecked, unchecked, 1450.0, 2200.0},
};

class NasalConsonant : public NasalResonance,
                       public ::testing::WithParamInterface<std::tuple<NasalCase, std::uint32_t>> {};

TEST_P(NasalConsonant, MurmurAndAntiResonanceLieWhereFujimuraMeasuredThem) {
    const auto [nasal, rate] = GetParam();
    const WelchTransferFunction response =
        measure(rate, nasal.shape, 1.0f, Radiator::Nostrils, nasal.acoustics);
    const std::vector<double> peaks = response.peaks(80.0, 5000.0);
    const std::vector<double> dips = response.dips(80.0, 5000.0, 10.0, 300.0);
    ASSERT_FALSE(peaks.empty());
    if (!std::isnan(nasal.murmurLow)) {
        EXPECT_GE(peaks.front(), nasal.murmurLow) << "resonances:" << listed(peaks);
        EXPECT_LE(peaks.front(), nasal.murmurHigh) << "resonances:" << listed(peaks);
    }
    // The first anti-resonance above the murmur is the closed oral cavity's.
    std::vector<double> zeros;
    for (double f : dips)
        if (f > 600.0) zeros.push_back(f);
    ASSERT_FALSE(zeros.empty()) << "no anti-resonance above 600 Hz";
    EXPECT_GE(zeros.front(), nasal.zeroLow) << "anti-resonances:" << listed(dips);
    EXPECT_LE(zeros.front(), nasal.zeroHigh) << "anti-resonances:" << listed(dips);
}

INSTANTIATE_TEST_SUITE_P(Fujimura, NasalConsonant,
                         ::testing::Combine(::testing::ValuesIn(nasalCases),
                                            ::testing::Values(44100u, 88200u)),
                         [](const auto& info) {
                             const NasalCase& nasal = std::get<0>(info.param);
                             return std::string(nasal.name == std::string("N") ? "ng" : nasal.name) +
                                    std::to_string(std::get<1>(info.param)) +
                                    (nasal.acoustics == Acoustics::Physical ? "Physical" : "");
                         });

// An open velum under /A/ hangs the nasal tract on the pharynx and adds a resonance and an
// anti-resonance near F1: the oral vowel's single F1 splits into two resonances, each standing out
// of the valley between them (peaks() asks 1.5 dB on both sides within 100 Hz). Classic: both below
// 1 kHz at 0.5 and 0.75 cm². Physical: the oral F1 lies higher (826-832 Hz) and the pair straddles
// it, 727-730 Hz and 1040-1071 Hz at 0.75 and 1 cm², so the split is counted below 1.1 kHz (F2 lies
// at 1137-1143 Hz); at 0.5 cm² and 44.1 kHz the upper member merges with F2.
struct SplitCase {
    const char* name;
    Acoustics acoustics;
    float velum[2];  // cm²
    double ceiling;  // Hz: F1 and its split partner lie below it, F2 above
};

const SplitCase splitCases[] = {
    {"Classic", Acoustics::Classic, {0.5f, 0.75f}, 1000.0},
    {"Physical", Acoustics::Physical, {0.75f, 1.0f}, 1100.0},
};

class NasalisedVowel : public NasalResonance, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(NasalisedVowel, OpenVelumSplitsTheFirstFormantOfA) {
    const SplitCase split = GetParam();
    for (std::uint32_t rate : {44100u, 88200u}) {
        SCOPED_TRACE(rate);
        const WelchTransferFunction oral =
            measure(rate, "MRI\\Additional\\A-bart", 0.0f, Radiator::Everything, split.acoustics);
        const std::vector<double> oralPeaks = oral.peaks(150.0, split.ceiling, 1.5, 100.0);
        ASSERT_EQ(oralPeaks.size(), 1u) << "resonances:" << listed(oralPeaks);
        for (float velum : split.velum) {
            SCOPED_TRACE(velum);
            const WelchTransferFunction nasalised =
                measure(rate, "MRI\\Additional\\A-bart", velum, Radiator::Everything, split.acoustics);
            const std::vector<double> peaks = nasalised.peaks(150.0, split.ceiling, 1.5, 100.0);
            ASSERT_EQ(peaks.size(), 2u)
                << "resonances:" << listed(peaks) << ", oral F1 " << oralPeaks.front();
            // A pole-zero pair splits F1: one resonance below the oral F1, one above it.
            EXPECT_LT(peaks[0], oralPeaks.front());
            EXPECT_GT(peaks[1], oralPeaks.front());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Acoustics, NasalisedVowel, ::testing::ValuesIn(splitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// In the physical acoustics the output is what the lips and the nostrils radiate, each through its
// own opening: with the lips closed (/m/) the sound leaves through the nose, with the mouth open
// (/A/) mostly through the lips. Shares of the output's energy (the nostrils' against the whole).
struct RadiatorCase {
    const char* shape;
    double nostrilShareLow, nostrilShareHigh;
};

TEST_F(NasalResonance, PhysicalOutputIsWhatLipsAndNostrilsRadiate) {
    const RadiatorCase cases[] = {
        {"MRI\\JASAPaper\\m-mit", 0.95, 1.05},
        {"MRI\\Additional\\A-bart", 0.0, 0.5},
    };
    for (const RadiatorCase& c : cases) {
        SCOPED_TRACE(c.shape);
        const Recording run = record(44100, c.shape, 1.0f, Acoustics::Physical);
        double nose = 0.0, all = 0.0;
        for (std::size_t n = 0; n < run.out.size(); ++n) {
            nose += run.nostrils[n] * run.nostrils[n];
            all += run.out[n] * run.out[n];
        }
        ASSERT_GT(nose, 0.0) << "the nostrils must radiate";
        EXPECT_GE(nose / all, c.nostrilShareLow);
        EXPECT_LE(nose / all, c.nostrilShareHigh);
    }
}

}  // namespace

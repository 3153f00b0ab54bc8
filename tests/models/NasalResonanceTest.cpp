// Where the nasal branch puts its resonances and anti-resonances: the transfer function from the
// excitation to what the chain radiates, measured with noise as the analysis tools measure it, for
// the nasal consonants /m/, /n/ and /N/ and a nasalised /A/, against the ranges Fujimura (1962)
// measured in nasal murmurs.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "analysis/WelchTransferFunction.h"
#include "area/AreaFunction.h"
#include "models/ModelTestSupport.h"
#include "models/NasalBranch.h"
#include "models/WaveguideChain.h"
#include "models/WaveguideMesh.h"
#include "settings/SynthSettings.h"

using namespace modeltest;

namespace {

using Chain = Driven<WaveguideChain>;
using Mesh = Driven<WaveguideMesh>;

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
    // second, to the nostrils' radiation or to the whole output. `dimension` 2 measures the mesh.
    WelchTransferFunction measure(std::uint32_t rate, const char* shape, float velum, Radiator radiator,
                                  std::uint16_t dimension = 1) {
        return dimension == 1 ? measureOn<Chain>(rate, shape, velum, radiator, 1)
                              : measureOn<Mesh>(rate, shape, velum, radiator, 2);
    }

    template <typename Model>
    WelchTransferFunction measureOn(std::uint32_t rate, const char* shape, float velum, Radiator radiator,
                                    std::uint16_t dimension) {
        prepare(settings, rate, dimension);
        settings.nasalLength = 0.11f;
        settings.lipFilterOn = true;
        settings.glottisOn = true;
        settings.glottalMix = 1.0f;
        const std::size_t settle = rate / 2, count = 2 * rate;
        const std::vector<double> noise = whiteNoise(settle + count);
        Model model(&settings);
        model.buildSources();
        model.feedGlottal(&settings, noise);
        const AreaFunction posture(shape, settings.tractSections);
        model.beginShapeGlide(&posture, 0);
        model.shapeChanged();
        settings.velumArea = velum;
        std::vector<double> in, out;
        for (std::size_t n = 0; n < settle + count; ++n) {
            const float y = model.nextSample();
            if (n < settle) continue;
            in.push_back(noise[n]);
            out.push_back(radiator == Radiator::Nostrils ? model.nasalBranch().nostrilOutput() : y);
        }
        return WelchTransferFunction::estimate(in, out, 4096 * (rate / 44100), rate);
    }
    SynthSettings settings;
};

struct NasalCase {
    const char* shape;
    const char* name;
    double murmurLow, murmurHigh;  // first resonance of the murmur (Hz)
    double zeroLow, zeroHigh;      // the oral cavity's anti-resonance (Hz)
};

// Fujimura (1962): murmur resonance near 250-300 Hz; anti-resonance 750-1250 Hz for /m/ (taken
// here up to 1500), 1450-2200 Hz for /n/, above 3000 Hz for /N/.
const NasalCase nasalCases[] = {
    {"MRI\\JASAPaper\\m-mit", "m", 200.0, 350.0, 750.0, 1500.0},
    {"MRI\\JASAPaper\\n-not", "n", 200.0, 350.0, 1450.0, 2200.0},
    {"MRI\\JASAPaper\\N-ing", "N", 200.0, 400.0, 3000.0, 5000.0},
};

class NasalConsonant : public NasalResonance,
                       public ::testing::WithParamInterface<std::tuple<NasalCase, std::uint32_t>> {};

TEST_P(NasalConsonant, MurmurAndAntiResonanceLieWhereFujimuraMeasuredThem) {
    const auto [nasal, rate] = GetParam();
    const WelchTransferFunction response = measure(rate, nasal.shape, 1.0f, Radiator::Nostrils);
    const std::vector<double> peaks = response.peaks(80.0, 5000.0);
    const std::vector<double> dips = response.dips(80.0, 5000.0, 10.0, 300.0);
    ASSERT_FALSE(peaks.empty());
    EXPECT_GE(peaks.front(), nasal.murmurLow) << "resonances:" << listed(peaks);
    EXPECT_LE(peaks.front(), nasal.murmurHigh) << "resonances:" << listed(peaks);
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
                             return std::string(std::get<0>(info.param).name == std::string("N")
                                                    ? "ng"
                                                    : std::get<0>(info.param).name) +
                                    std::to_string(std::get<1>(info.param));
                         });

// An open velum under /A/ hangs the nasal tract on the pharynx and adds a resonance and an
// anti-resonance below 1 kHz: the oral vowel's single F1 there splits into two resonances, each
// standing out of the valley between them (peaks() asks 1.5 dB on both sides within 100 Hz).
TEST_F(NasalResonance, OpenVelumSplitsTheFirstFormantOfA) {
    for (std::uint32_t rate : {44100u, 88200u}) {
        SCOPED_TRACE(rate);
        const WelchTransferFunction oral =
            measure(rate, "MRI\\Additional\\A-bart", 0.0f, Radiator::Everything);
        const std::vector<double> oralPeaks = oral.peaks(150.0, 1000.0, 1.5, 100.0);
        EXPECT_EQ(oralPeaks.size(), 1u) << "resonances:" << listed(oralPeaks);
        for (float velum : {0.5f, 0.75f}) {
            SCOPED_TRACE(velum);
            const WelchTransferFunction nasalised =
                measure(rate, "MRI\\Additional\\A-bart", velum, Radiator::Everything);
            const std::vector<double> peaks = nasalised.peaks(150.0, 1000.0, 1.5, 100.0);
            EXPECT_EQ(peaks.size(), 2u)
                << "resonances:" << listed(peaks) << ", oral F1 " << oralPeaks.front();
        }
    }
}

// The mesh, whose port opens across a whole row (MeshNasalPort.h), at the rates where its grid
// resolves the port row and the oral cavity behind a closure: the murmur of /m/ and the
// anti-resonances of /m/ and /n/ where Fujimura (1962) found them, and a split F1 in a nasalised /A/.
// The mesh cannot close a section completely (its side columns keep the widest section's
// impedance), so the closed oral cavity of /m/ is leaky and its anti-resonance shallow: it is asked
// to stand 5 dB below both sides within 300 Hz where the chain's stands 10 dB (it stands 7 to
// 10 dB at 88.2 and 176.4 kHz).
struct MeshNasalCase {
    const char* name;
    const char* shape;
    std::uint32_t rate;
    double murmurLow, murmurHigh;  // first resonance of the murmur (Hz); 0, 0: not asked
    double zeroLow, zeroHigh;      // first anti-resonance above 600 Hz
    double zeroDepthDb;            // how far it stands below both sides
};

const MeshNasalCase meshCases[] = {
    {"m88200", "MRI\\JASAPaper\\m-mit", 88200, 200.0, 350.0, 750.0, 1500.0, 5.0},
    {"m176400", "MRI\\JASAPaper\\m-mit", 176400, 200.0, 350.0, 750.0, 1500.0, 5.0},
    {"n88200", "MRI\\JASAPaper\\n-not", 88200, 0.0, 0.0, 1450.0, 2200.0, 10.0},
    {"n176400", "MRI\\JASAPaper\\n-not", 176400, 0.0, 0.0, 1450.0, 2200.0, 10.0},
};

class MeshNasalConsonant : public NasalResonance, public ::testing::WithParamInterface<MeshNasalCase> {};

TEST_P(MeshNasalConsonant, MurmurAndAntiResonanceLieWhereFujimuraMeasuredThem) {
    const MeshNasalCase nasal = GetParam();
    const WelchTransferFunction response = measure(nasal.rate, nasal.shape, 1.0f, Radiator::Nostrils, 2);
    const std::vector<double> peaks = response.peaks(80.0, 5000.0);
    const std::vector<double> dips = response.dips(80.0, 5000.0, nasal.zeroDepthDb, 300.0);
    ASSERT_FALSE(peaks.empty());
    if (nasal.murmurHigh > 0.0) {
        EXPECT_GE(peaks.front(), nasal.murmurLow) << "resonances:" << listed(peaks);
        EXPECT_LE(peaks.front(), nasal.murmurHigh) << "resonances:" << listed(peaks);
    }
    std::vector<double> zeros;
    for (double f : dips)
        if (f > 600.0) zeros.push_back(f);
    ASSERT_FALSE(zeros.empty()) << "no anti-resonance above 600 Hz";
    EXPECT_GE(zeros.front(), nasal.zeroLow) << "anti-resonances:" << listed(dips);
    EXPECT_LE(zeros.front(), nasal.zeroHigh) << "anti-resonances:" << listed(dips);
}

INSTANTIATE_TEST_SUITE_P(Fujimura, MeshNasalConsonant, ::testing::ValuesIn(meshCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same split of /A/'s F1 in the mesh: one resonance below 1.1 kHz with the velum closed (the
// mesh's F1 near 700 Hz; its F2 lies above 1.2 kHz), two with it open.
TEST_F(NasalResonance, OpenVelumSplitsTheFirstFormantOfAInTheMesh) {
    for (std::uint32_t rate : {88200u, 176400u}) {
        SCOPED_TRACE(rate);
        const WelchTransferFunction oral =
            measure(rate, "MRI\\Additional\\A-bart", 0.0f, Radiator::Everything, 2);
        const std::vector<double> oralPeaks = oral.peaks(150.0, 1100.0, 1.5, 100.0);
        EXPECT_EQ(oralPeaks.size(), 1u) << "resonances:" << listed(oralPeaks);
        for (float velum : {0.5f, 1.0f}) {
            SCOPED_TRACE(velum);
            const WelchTransferFunction nasalised =
                measure(rate, "MRI\\Additional\\A-bart", velum, Radiator::Everything, 2);
            const std::vector<double> peaks = nasalised.peaks(150.0, 1100.0, 1.5, 100.0);
            EXPECT_EQ(peaks.size(), 2u) << "resonances:" << listed(peaks);
        }
    }
}

}  // namespace

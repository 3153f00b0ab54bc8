// The branched tube's calculation of resonances and anti-resonances (the marks of the analysis
// window): a uniform tube's quarter-wave resonances, the quarter-wave zero of a closed oral side
// branch, no zero while the port is closed, the nasal consonants of the data set where Fujimura
// (1962) measured them, and the calculated zeros against those the chain actually sounds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analysis/BranchedTube.h"
#include "analysis/TubeShape.h"
#include "analysis/WelchTransferFunction.h"
#include "area/AreaFunction.h"
#include "models/ModelTestSupport.h"
#include "models/classic/WaveguideChain.h"
#include "models/nose/NasalBranch.h"
#include "settings/SynthSettings.h"

namespace {

constexpr double speedOfSound = 34300.0;  // cm/s, the models' 343 m/s
constexpr const char* bart = "MRI\\Additional\\A-bart";
constexpr const char* mit = "MRI\\JASAPaper\\m-mit";
constexpr const char* net = "MRI\\JASAPaper\\n-not";
constexpr const char* ing = "MRI\\JASAPaper\\N-ing";

std::string listed(const std::vector<double>& hertz) {
    std::string text;
    for (double f : hertz) {
        text += ' ';
        text += std::to_string(static_cast<int>(f + 0.5));
    }
    return text.empty() ? " none" : text;
}

std::vector<double> above(const std::vector<double>& hertz, double lowest) {
    std::vector<double> kept;
    for (double f : hertz)
        if (f > lowest) kept.push_back(f);
    return kept;
}

// The tract and nasal tract of the chain at `rate`: 17.5 cm and 11 cm on its step, the port where
// the model puts it, the shapes as the model loads them.
BranchedTube onChainGrid(const char* shape, std::uint32_t rate, double portArea) {
    const double step = speedOfSound / rate;  // cm
    const auto sections = static_cast<std::uint16_t>(std::trunc(17.5 / step));
    const std::uint16_t nasalPoints = NasalBranch::sectionsFor(0.11f, static_cast<float>(step / 100.0));
    const AreaFunction oral(shape, sections);
    const AreaFunction nasal("XRay\\Nasal", static_cast<std::uint16_t>(nasalPoints - 1));
    return BranchedTube(BranchedTube::fromGrid(TubeShape(oral, step / 100.0).areas(), step,
                                               NasalBranch::portJunctionFor(sections), portArea,
                                               TubeShape(nasal, step / 100.0).areas()),
                        speedOfSound);
}

// A uniform tract of 3 cm² open at the lips, 17.5 cm long: its resonances are the quarter-wave
// ones of the tube lengthened by the baffled piston's end correction, 8 a / (3 pi).
TEST(BranchedTube, UniformTubeResonatesAtTheQuarterWavesOfItsCorrectedLength) {
    BranchedTube::Geometry geometry;
    geometry.glottisSide = {{3.0, 7.0}};
    geometry.lipSide = {{3.0, 10.5}};
    const BranchedTube tube(geometry, speedOfSound);
    const double corrected = 17.5 + 8.0 * std::sqrt(3.0 / std::numbers::pi) / (3.0 * std::numbers::pi);
    const std::vector<double> poles = tube.resonances(4000.0);
    ASSERT_EQ(poles.size(), 4u) << listed(poles);
    for (std::size_t n = 0; n < poles.size(); ++n) {
        const double quarterWave = (2.0 * n + 1.0) * speedOfSound / (4.0 * corrected);
        EXPECT_NEAR(poles[n], quarterWave, 0.015 * quarterWave) << "F" << n + 1;
    }
    EXPECT_TRUE(tube.antiResonances(4000.0).empty());
}

// With the lips closed, the oral cavity in front of the port is a side branch closed at its far
// end; where it is a quarter wave long its impedance at the port is zero, it short-circuits the
// port, and nothing reaches the nostrils (and its odd multiples). Whatever the glottis side, the
// port's area and the nasal tract are.
struct SideBranchCase {
    const char* name;
    double sideLength;     // cm, port to the closed lips
    double glottisLength;  // cm, glottis to the port
    double sideArea;       // cm²
    double portArea;       // cm²
};
const SideBranchCase sideBranchCases[] = {
    {"m", 8.4, 8.0, 3.0, 1.0},  // velum to lips of an adult male
    {"n", 5.6, 8.0, 2.0, 0.5},  // velum to alveolar ridge
    {"long", 10.0, 6.0, 4.0, 2.0},
    {"narrow", 7.0, 9.0, 0.8, 0.2},
};

class ClosedSideBranch : public ::testing::TestWithParam<SideBranchCase> {};

TEST_P(ClosedSideBranch, SilencesTheNostrilsWhereItIsAQuarterWaveLong) {
    const SideBranchCase& side = GetParam();
    BranchedTube::Geometry geometry;
    geometry.glottisSide = {{2.5, side.glottisLength}};
    geometry.lipSide = {{side.sideArea, side.sideLength}, {0.0, 0.0}};  // closed at the lips
    geometry.branch = {{side.portArea, 1.0}, {1.5, 5.0}, {3.0, 4.0}, {0.8, 1.5}};
    const BranchedTube tube(geometry, speedOfSound);
    const std::vector<double> zeros = tube.antiResonances(4000.0);
    std::vector<double> expected;
    for (double n = 1.0; (2.0 * n - 1.0) * speedOfSound / (4.0 * side.sideLength) < 4000.0; n += 1.0)
        expected.push_back((2.0 * n - 1.0) * speedOfSound / (4.0 * side.sideLength));
    ASSERT_EQ(zeros.size(), expected.size()) << listed(zeros);
    for (std::size_t i = 0; i < zeros.size(); ++i) EXPECT_NEAR(zeros[i], expected[i], 0.5) << i;
}

INSTANTIATE_TEST_SUITE_P(QuarterWave, ClosedSideBranch, ::testing::ValuesIn(sideBranchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The velum closed: the tract is one tube again, with resonances and not a single anti-resonance,
// open or closed at the lips; opened, the same shapes gain zeros.
TEST(BranchedTube, AClosedPortLeavesNoAntiResonance) {
    for (const char* shape : {bart, mit, net, ing}) {
        for (const std::uint32_t rate : {22050u, 176400u}) {
            const BranchedTube closed = onChainGrid(shape, rate, 0.0);
            EXPECT_FALSE(closed.branched());
            EXPECT_TRUE(closed.antiResonances(5000.0).empty()) << shape << " " << rate;
            EXPECT_FALSE(closed.resonances(5000.0).empty()) << shape << " " << rate;
            EXPECT_FALSE(onChainGrid(shape, rate, 1.0).antiResonances(5000.0).empty())
                << shape << " " << rate;
        }
    }
}

// The nasal consonants on the chain's grid at every rate, port 1 cm²: the murmur of /m/ and the
// oral cavity's anti-resonance of /m/, /n/ and /N/ where Fujimura (1962) measured them (murmur
// near 250-300 Hz, here 200-350; zero 750-1250 Hz for /m/, 1450-2200 Hz for /n/, above 3 kHz for /N/).
struct ConsonantCase {
    const char* shape;
    const char* name;
    double zeroLow, zeroHigh;
};
const ConsonantCase consonantCases[] = {
    {mit, "m", 750.0, 1250.0},
    {net, "n", 1450.0, 2200.0},
    {ing, "ng", 3000.0, 5000.0},
};

class NasalConsonantZeros : public ::testing::TestWithParam<std::tuple<ConsonantCase, std::uint32_t>> {};

TEST_P(NasalConsonantZeros, LieWhereFujimuraMeasuredThem) {
    const auto [consonant, rate] = GetParam();
    const BranchedTube tube = onChainGrid(consonant.shape, rate, 1.0);
    const std::vector<double> zeros = above(tube.antiResonances(5000.0), 600.0);
    const std::vector<double> poles = tube.resonances(5000.0);
    std::printf("%s at %u Hz: resonances%s, anti-resonances%s\n", consonant.name, rate, listed(poles).c_str(),
                listed(tube.antiResonances(5000.0)).c_str());
    ASSERT_FALSE(zeros.empty());
    EXPECT_GE(zeros.front(), consonant.zeroLow) << listed(zeros);
    EXPECT_LE(zeros.front(), consonant.zeroHigh) << listed(zeros);
    if (consonant.shape == mit) {
        ASSERT_FALSE(poles.empty());
        EXPECT_GE(poles.front(), 200.0) << listed(poles);
        EXPECT_LE(poles.front(), 350.0) << listed(poles);
    }
}

INSTANTIATE_TEST_SUITE_P(Fujimura, NasalConsonantZeros,
                         ::testing::Combine(::testing::ValuesIn(consonantCases),
                                            ::testing::Values(22050u, 44100u, 88200u, 176400u)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// A nasalised /A/: opening the port adds a resonance and an anti-resonance beside F1 and F2, a
// pole-zero pair whose zero climbs as the port widens (from below F1's new place towards F2).
TEST(BranchedTube, OpeningThePortOfAVowelAddsAPoleZeroPairNearF1) {
    const auto countBelow = [](const std::vector<double>& hertz, double top) {
        return std::count_if(hertz.begin(), hertz.end(), [top](double f) { return f < top; });
    };
    const BranchedTube oral = onChainGrid(bart, 44100u, 0.0);
    const long oralPoles = countBelow(oral.resonances(5000.0), 1500.0);
    double lastZero = 0.0;
    for (const double port : {0.05, 0.1, 0.5, 1.0}) {
        const BranchedTube nasalised = onChainGrid(bart, 44100u, port);
        const std::vector<double> poles = nasalised.resonances(5000.0);
        const std::vector<double> zeros = nasalised.antiResonances(5000.0);
        EXPECT_EQ(countBelow(poles, 1500.0), oralPoles + 1) << port << ":" << listed(poles);
        ASSERT_EQ(countBelow(zeros, 1500.0), 1) << port << ":" << listed(zeros);
        EXPECT_GT(zeros.front(), lastZero) << port;
        lastZero = zeros.front();
        if (port <= 0.1) {
            EXPECT_LT(zeros.front(), 1000.0) << port << ":" << listed(zeros);
        }
    }
}

// The calculation is what the chain sounds: the anti-resonances of the nostrils' transfer
// function, measured on the running model with noise (10.8 Hz resolution), are the calculated ones.
class ChainAgreement : public ScratchDirectoryTest,
                       public ::testing::WithParamInterface<std::tuple<const char*, std::uint32_t>> {};

TEST_P(ChainAgreement, CalculatedZerosAreTheChainsMeasuredAntiResonances) {
    const auto [shape, rate] = GetParam();
    SynthSettings settings;
    modeltest::prepare(settings, rate, 1);
    settings.nasalLength = 0.11f;
    settings.lipFilterOn = true;
    settings.glottisOn = true;
    settings.glottalMix = 1.0f;
    const std::size_t settle = rate / 2, count = 2 * rate;
    std::mt19937 random(1960);
    std::uniform_real_distribution<double> uniform(-0.1, 0.1);
    std::vector<double> noise(settle + count);
    for (double& v : noise) v = static_cast<float>(uniform(random));
    modeltest::Driven<WaveguideChain> chain(&settings);
    chain.buildSources();
    chain.feedGlottal(&settings, noise);
    const AreaFunction posture(shape, settings.tractSections);
    chain.beginShapeGlide(&posture, 0);
    chain.shapeChanged();
    settings.velumArea = 1.0f;
    std::vector<double> in, out;
    for (std::size_t n = 0; n < settle + count; ++n) {
        chain.nextSample();
        if (n < settle) continue;
        in.push_back(noise[n]);
        out.push_back(chain.nasalBranch().nostrilOutput());
    }
    const WelchTransferFunction response =
        WelchTransferFunction::estimate(in, out, 4096 * (rate / 44100), rate);
    const std::vector<double> measured = above(response.dips(80.0, 4000.0, 10.0, 300.0), 600.0);
    const std::vector<double> calculated = above(onChainGrid(shape, rate, 1.0).antiResonances(4000.0), 600.0);
    ASSERT_FALSE(calculated.empty());
    ASSERT_FALSE(measured.empty());
    EXPECT_NEAR(measured.front(), calculated.front(), 15.0)
        << "measured" << listed(measured) << ", calculated" << listed(calculated);
}

INSTANTIATE_TEST_SUITE_P(Chain, ChainAgreement,
                         ::testing::Combine(::testing::Values(mit, net), ::testing::Values(44100u, 88200u)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == mit ? "m" : "n") + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace

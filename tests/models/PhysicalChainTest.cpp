// The physical acoustics of the 1D chain against what acoustics says of simple tubes: a uniform
// tube's quarter-wave resonances with the radiation end correction (and its first resonance lifted
// by the yielding walls), a closed tube's wall resonance, the radiated level against the lip
// opening, and the lip radiation's end correction at every rate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "area/AreaFunction.h"
#include "models/ModelTestSupport.h"
#include "models/classic/WaveguideChain.h"
#include "models/classic/WaveguideMesh.h"
#include "models/physical/GlottisTermination.h"
#include "models/physical/LipRadiation.h"
#include "models/physical/PhysicalChain.h"
#include "models/physical/TubeAcoustics.h"
#include "settings/SynthSettings.h"

using namespace modeltest;

namespace {

using Chain = Driven<WaveguideChain>;
using Mesh = Driven<WaveguideMesh>;

// The lowest resonance of a closed tube of this area whose walls yield (Fant 1960): the wall mass
// against its own stiffness and against the air's compliance, w^2 = K / M + rho c^2 S / (A M).
double wallResonance(double area) {
    const double perimeter = 2.0 * std::sqrt(std::numbers::pi * area);
    const double w2 = tube::wallStiffness / tube::wallMass + tube::airDensity * tube::soundSpeed *
                                                                 tube::soundSpeed * perimeter /
                                                                 (area * tube::wallMass);
    return std::sqrt(w2) / (2.0 * std::numbers::pi);
}

class PhysicalChainTest : public ScratchDirectoryTest {
protected:
    // The impulse response (the lip volume velocity, the radiated sound of a flow-derivative
    // excitation) of a chain in physical mode on the shape `areas` (cm^2,
    // glottis to lips), `length` samples.
    template <typename Model = Chain>
    std::vector<double> response(std::uint32_t rate, const std::vector<double>& areas, std::size_t length) {
        prepare(settings, rate, std::is_same_v<Model, Mesh> ? 2 : 1);
        settings.acoustics = Acoustics::Physical;
        writeStartingShape(scratch, areas);
        Model chain(&settings);
        chain.buildSources();
        chain.shapeChanged();
        chain.feedGlottal(&settings, impulse(length, 0.01));
        settings.glottisOn = true;
        settings.glottalMix = 1.0f;
        std::vector<double> out;
        for (std::size_t i = 0; i < length; ++i) out.push_back(chain.nextSample());
        return out;
    }

    SynthSettings settings;
};

class PhysicalTubeTest : public PhysicalChainTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(PhysicalTubeTest, UniformTubeResonatesAtQuarterWavesWithTheEndCorrection) {
    const std::uint32_t rate = GetParam();
    const std::size_t length = 1 << 16;
    const double area = std::numbers::pi;  // radius 1 cm
    const auto flow = response(rate, std::vector<double>(8, area), length);
    const std::vector<double> peaks = resonancePeaks(magnitudeSpectrum(flow), double(rate) / length, 4);
    ASSERT_EQ(peaks.size(), 4u);

    // Open at the lips through the radiation load: the tube is longer by 0.8216 a.
    const double effective = settings.tractSections * spatialStep(rate, 1) * 100.0 + 0.8216 * 1.0;
    for (int k = 2; k <= 4; ++k) {
        const double expected = (2 * k - 1) * tube::soundSpeed / (4.0 * effective);
        EXPECT_NEAR(peaks[k - 1], expected, 0.03 * expected) << "resonance " << k;
    }
    // The yielding walls lift the first resonance: f1^2 = fq^2 + fw^2 (Fant 1972), about 10 % here.
    const double quarter = tube::soundSpeed / (4.0 * effective);
    const double lifted = std::hypot(quarter, wallResonance(area));
    EXPECT_NEAR(peaks[0], lifted, 0.03 * lifted);
    EXPECT_GT(peaks[0], 1.05 * quarter) << "the walls must lift F1";
}

INSTANTIATE_TEST_SUITE_P(Rates, PhysicalTubeTest, ::testing::Values(44100u, 88200u, 176400u));

// The mesh with physical acoustics: one impedance across each row, so a uniform tube carries the
// plane wave of the chain, between the same lips and walls.
class PhysicalMeshTubeTest : public PhysicalChainTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(PhysicalMeshTubeTest, UniformMeshResonatesLikeTheTube) {
    const std::uint32_t rate = GetParam();
    const std::size_t length = 1 << 16;
    const double area = std::numbers::pi;
    const auto flow = response<Mesh>(rate, std::vector<double>(8, area), length);
    const std::vector<double> peaks = resonancePeaks(magnitudeSpectrum(flow), double(rate) / length, 3);
    ASSERT_EQ(peaks.size(), 3u);
    const double effective = settings.tractSections * spatialStep(rate, 2) * 100.0 + 0.8216 * 1.0;
    for (int k = 2; k <= 3; ++k) {
        const double expected = (2 * k - 1) * tube::soundSpeed / (4.0 * effective);
        EXPECT_NEAR(peaks[k - 1], expected, 0.03 * expected) << "resonance " << k;
    }
    const double lifted = std::hypot(tube::soundSpeed / (4.0 * effective), wallResonance(area));
    EXPECT_NEAR(peaks[0], lifted, 0.03 * lifted);
}

INSTANTIATE_TEST_SUITE_P(Rates, PhysicalMeshTubeTest, ::testing::Values(88200u, 176400u));

// The -3 dB width (Hz) of the magnitude peak nearest to `near` Hz.
double peakWidth(const std::vector<double>& spectrum, double binHz, double near) {
    std::size_t top = static_cast<std::size_t>(near / binHz);
    while (top + 1 < spectrum.size() && spectrum[top + 1] > spectrum[top]) ++top;
    while (top > 0 && spectrum[top - 1] > spectrum[top]) --top;
    const double half = spectrum[top] / std::sqrt(2.0);
    std::size_t lo = top, hi = top;
    while (lo > 0 && spectrum[lo] > half) --lo;
    while (hi + 1 < spectrum.size() && spectrum[hi] > half) ++hi;
    return (static_cast<double>(hi) - static_cast<double>(lo)) * binHz;
}

// The mesh's side walls carry the chain's wall load and its viscous and thermal losses, sized so
// that they damp the plane wave as the tube's walls do: the uniform tube's F1 and F2 are as wide
// in the mesh as in the chain, and as wide as speech has them (B1 40 to 160 Hz).
TEST_P(PhysicalMeshTubeTest, UniformMeshDampsItsResonancesLikeTheChain) {
    const std::uint32_t rate = GetParam();
    const std::size_t length = 1 << 17;
    const double binHz = double(rate) / length;
    const std::vector<double> areas(8, std::numbers::pi);
    const std::vector<double> chain = magnitudeSpectrum(response(rate, areas, length));
    const std::vector<double> mesh = magnitudeSpectrum(response<Mesh>(rate, areas, length));
    const std::vector<double> peaks = resonancePeaks(chain, binHz, 2);
    ASSERT_EQ(peaks.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const double inChain = peakWidth(chain, binHz, peaks[k]);
        const double inMesh = peakWidth(mesh, binHz, peaks[k]);
        std::printf("F%zu %.0f Hz: B %.1f Hz in the chain, %.1f Hz in the mesh\n", k + 1, peaks[k], inChain,
                    inMesh);
        EXPECT_NEAR(inMesh, inChain, 0.25 * inChain) << "F" << k + 1;
        if (k == 0) {
            EXPECT_GE(inMesh, 40.0);
            EXPECT_LE(inMesh, 160.0);
        }
    }
}

TEST_F(PhysicalChainTest, ClosedTubeKeepsItsWallResonance) {
    // 5 cm^2 from the glottis, closed at the lips: with rigid walls the lowest mode would be at
    // 0 Hz; the walls' mass against the air's compliance keeps it near 200 Hz.
    const std::uint32_t rate = 44100;
    const std::size_t length = 1 << 16;
    std::vector<double> areas(40, 5.0);
    areas.back() = 0.0;
    // The flow the nearly closed lips let through follows the pressure behind them.
    const auto flow = response(rate, areas, length);
    const std::vector<double> spectrum = magnitudeSpectrum(flow);
    const double binHz = double(rate) / length;
    // The strongest peak between 50 and 600 Hz.
    std::size_t best = static_cast<std::size_t>(50.0 / binHz);
    for (std::size_t k = best; k < static_cast<std::size_t>(600.0 / binHz); ++k)
        if (spectrum[k] > spectrum[best]) best = k;
    const double lowest = best * binHz;
    const double expected = wallResonance(5.0);
    EXPECT_GT(expected, 180.0);
    EXPECT_LT(expected, 210.0);
    EXPECT_NEAR(lowest, expected, 0.08 * expected);
}

TEST_F(PhysicalChainTest, RadiatedLevelRisesWithTheLipOpening) {
    double previous = 0.0;
    for (double lips : {0.2, 0.8, 2.5, 8.0}) {
        std::vector<double> areas(24, 3.0);
        areas[21] = areas[22] = areas[23] = lips;
        const auto out = response(44100, areas, 1 << 14);
        double energy = 0.0;
        for (double y : out) energy += y * y;
        EXPECT_GT(energy, 1.5 * previous) << "lip area " << lips << " cm^2";
        previous = energy;
    }
}

// The glottis is a flow source behind its own impedance: the same glottal flow drives the same
// flow out of the lips whatever the first section's area, in the chain and in the mesh. A pressure
// wave entering the tube instead gained 6 dB with every doubling of that area. Only the first
// three of 24 sections change; measured over the voice's strong band, 50 Hz to 1.5 kHz (above it
// a narrow larynx end sharpens the higher resonances, as acoustics says it should).
class GlottalFlowSourceTest : public PhysicalChainTest, public ::testing::WithParamInterface<int> {
protected:
    double bandLevelDb(double firstArea) {
        std::vector<double> areas(24, 3.0);
        areas[0] = areas[1] = areas[2] = firstArea;
        const auto out =
            GetParam() == 1 ? response<Chain>(88200, areas, 1 << 14) : response<Mesh>(88200, areas, 1 << 14);
        const auto spectrum = magnitudeSpectrum(out);
        const double binHz = 88200.0 / static_cast<double>(out.size());
        double energy = 0.0;
        for (auto bin = static_cast<std::size_t>(50.0 / binHz);
             bin <= static_cast<std::size_t>(1500.0 / binHz); ++bin)
            energy += spectrum[bin] * spectrum[bin];
        return 10.0 * std::log10(energy);
    }
};

TEST_P(GlottalFlowSourceTest, TheLevelDoesNotFollowTheFirstSectionsArea) {
    const double narrow = bandLevelDb(0.45);
    for (double area : {0.9, 1.8}) EXPECT_NEAR(bandLevelDb(area), narrow, 1.5) << area << " cm^2";
}

INSTANTIATE_TEST_SUITE_P(ChainAndMesh, GlottalFlowSourceTest, ::testing::Values(1, 2));

TEST_F(PhysicalChainTest, OpenVowelsAreLouderThanCloseOnesByTheirRadiation) {
    // The vowel table's shapes driven by the same flow: the open /A/ and /ae/ radiate more than the
    // close /i/ and /u/, and the uniform tube (3 cm^2 from glottis to lips, a wide glottal end)
    // no longer outsounds them all.
    const auto level = [&](const std::string& name) {
        const AreaFunction shape(name, 44, AreaFunction::Placement::Centred);
        std::vector<double> areas;
        for (std::int32_t i = 0; i < shape.pointCount(); ++i) {
            const double d = 100.0 / shape.value(i);
            areas.push_back(std::numbers::pi * d * d / 4.0);
        }
        double energy = 0.0;
        for (double y : response(88200, areas, 1 << 14)) energy += y * y;
        return 10.0 * std::log10(energy);
    };
    const double open = std::min(level("MRI\\Additional\\A-bart"), level("MRI\\JASAPaper\\ae-bat"));
    const double close = std::max(level("MRI\\Additional\\i-beet"), level("MRI\\Additional\\u-food"));
    EXPECT_GT(open, close + 3.0);
    EXPECT_LT(level("QWR"), open + 3.0);
}

// The delay of the lips' reflection at low frequencies, in seconds: -phase / w of -Gamma.
double lowFrequencyDelay(const LipRadiation& lips, double rate) {
    const double w = 2.0 * std::numbers::pi * 50.0 / rate;
    const std::complex<double> z = std::polar(1.0, -w);
    const std::complex<double> gamma = (lips.n0() + lips.n1() * z) / (1.0 + lips.d1() * z);
    return -std::arg(-gamma) / (2.0 * std::numbers::pi * 50.0);
}

TEST(LipRadiationTest, ReflectionFollowsTheOpeningWithTheBaffledPistonsEndCorrection) {
    for (double rate : {22050.0, 44100.0, 88200.0, 176400.0}) {
        for (double radius : {0.3, 1.0, 1.8}) {
            LipRadiation lips;
            lips.setRate(rate);
            lips.setRadius(radius);
            // -1 at 0 Hz (open end), (R - Z0) / (R + Z0) at the Nyquist frequency.
            EXPECT_NEAR((lips.n0() + lips.n1()) / (1.0 + lips.d1()), -1.0, 1e-12);
            const double r = 128.0 / (9.0 * std::numbers::pi * std::numbers::pi);
            EXPECT_NEAR((lips.n0() - lips.n1()) / (1.0 - lips.d1()), (r - 1.0) / (r + 1.0), 1e-9);
            // The round trip through the end correction: 2 x 0.8216 a / c, within 4 % (the
            // low-frequency inertance 8 rho a / 3 pi A is 0.849 a of tube).
            const double expected = 2.0 * 0.8216 * radius / tube::soundSpeed;
            EXPECT_NEAR(lowFrequencyDelay(lips, rate), expected, 0.04 * expected)
                << rate << " Hz, a = " << radius;
        }
    }
}

// The glottis' reflection at f Hz: Gamma(z) of the digital filter on the unit circle.
std::complex<double> glottisReflection(const GlottisTermination& glottis, double rate, double f) {
    const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    return (glottis.n0() + glottis.n1() * z) / (1.0 + glottis.d1() * z);
}

// The glottis as the impedance Rg + s Lg against the first section's rho c / A: at 0 Hz its
// resistance takes its share, (Rg - Z1) / (Rg + Z1); it never gives back more than it receives;
// it closes (|Gamma| -> 1) as the inertance takes over, so a resonance near 2.5 kHz loses at most
// half what F1 loses to it; and between, it follows the analogue impedance at the bilinear transform's
// warped frequency.
TEST(GlottisTerminationTest, AbsorbsAtLowFrequenciesAndClosesAboveTheInertancesCorner) {
    const double rg = GlottisTermination::resistance, lg = GlottisTermination::inertance;
    for (double rate : {22050.0, 44100.0, 88200.0, 176400.0}) {
        for (double area : {0.3, 1.0, 3.0, 8.0}) {
            GlottisTermination glottis;
            glottis.setRate(rate);
            glottis.setArea(area);
            const double z1 = tube::airDensity * tube::soundSpeed / area;
            const std::string where = std::to_string(rate) + " Hz, A = " + std::to_string(area);
            EXPECT_NEAR(glottisReflection(glottis, rate, 0.0).real(), (rg - z1) / (rg + z1), 1e-12) << where;
            for (double f = 10.0; f < 0.5 * rate; f += 10.0)
                ASSERT_LE(std::abs(glottisReflection(glottis, rate, f)), 1.0 + 1e-12) << where << ", " << f;
            const double lossAtF1 = 1.0 - std::norm(glottisReflection(glottis, rate, 500.0));
            const double lossAtF3 = 1.0 - std::norm(glottisReflection(glottis, rate, 2500.0));
            EXPECT_GT(lossAtF1, 2.0 * lossAtF3) << where;
            for (double f : {300.0, 1000.0, 3000.0}) {
                if (f > 0.2 * rate) continue;
                const double warped = 2.0 * rate * std::tan(std::numbers::pi * f / rate);
                const std::complex<double> zg(rg, warped * lg);
                const std::complex<double> analogue = (zg - z1) / (zg + z1);
                EXPECT_NEAR(std::abs(glottisReflection(glottis, rate, f) - analogue), 0.0, 1e-9)
                    << where << ", " << f;
            }
        }
    }
}

}  // namespace

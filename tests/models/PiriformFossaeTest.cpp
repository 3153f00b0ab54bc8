// The piriform fossae in the physical acoustics: where their anti-resonance lies, what they do to
// the back vowels' F2 (Dang and Honda 1997: a zero at 4-5 kHz; the formants above F1 pulled down),
// and that the branch neither makes energy (a closed, lossless mesh keeps an impulse's energy with
// the fossae on its row) nor lets the chain ring on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "area/AreaFunction.h"
#include "models/ModelTestSupport.h"
#include "models/classic/WaveguideChain.h"
#include "models/classic/WaveguideMesh.h"
#include "models/physical/PhysicalChain.h"
#include "models/physical/PhysicalMeshEnds.h"
#include "models/physical/PiriformFossae.h"
#include "settings/SynthSettings.h"

using namespace modeltest;

namespace {

using Chain = Driven<WaveguideChain>;
using Mesh = Driven<WaveguideMesh>;

const PiriformFossae* fossaeOf(const Chain& chain) {
    return chain.physical() ? chain.physical()->piriformFossae() : nullptr;
}
const PiriformFossae* fossaeOf(const Mesh& mesh) {
    return mesh.physical() ? mesh.physical()->fossae() : nullptr;
}

class PiriformFossaeTest : public ScratchDirectoryTest {
protected:
    // The impulse response of the physical model held in `shape` (a vowel's area function),
    // `seconds` long, with or without the fossae.
    template <typename Model>
    std::vector<double> response(std::uint32_t rate, const char* shape, bool fossae, double seconds) {
        prepare(settings, rate, std::is_same_v<Model, Mesh> ? 2 : 1);
        settings.acoustics = Acoustics::Physical;
        settings.piriformFossae = fossae;
        settings.glottisOn = true;
        settings.glottalMix = 1.0f;
        writeUniformTube(scratch, 3.0);
        const std::size_t length = static_cast<std::size_t>(seconds * rate);
        Model model(&settings);
        model.buildSources();
        model.feedGlottal(&settings, impulse(length + 1, 0.01));
        std::unique_ptr<AreaFunction> posture;
        if (shape) {
            posture = std::make_unique<AreaFunction>(shape, settings.tractSections,
                                                     AreaFunction::Placement::Centred);
            model.beginShapeGlide(posture.get(), 0);
        }
        model.shapeChanged();
        EXPECT_EQ(fossaeOf(model) != nullptr, fossae);
        std::vector<double> out;
        out.reserve(length);
        for (std::size_t n = 0; n < length; ++n) out.push_back(model.nextSample());
        if (fossaeOf(model)) zero = fossaeOf(model)->zeroFrequency();
        return out;
    }

    SynthSettings settings;
    double zero = 0.0;  // the fossae's own anti-resonance in the last run with them
};

struct ZeroCase {
    std::uint32_t rate;
    std::uint16_t dimension;
    const char* shape;
    const char* name;
};

class FossaZero : public PiriformFossaeTest, public ::testing::WithParamInterface<ZeroCase> {};

// A vowel with and without the fossae: their ratio has its deepest dip between 4 and 5 kHz at the
// fossae's quarter-wave frequency, and the dip is deep. (On the uniform tube, whose glottis end
// is nearly closed at 4 kHz, the opening 2 cm up lies near the pressure node of the quarter wave
// below it at some rates, and the pole beside the zero then all but cancels it:
// docs/design/acoustics-speaker.md.)
TEST_P(FossaZero, AntiResonanceLiesBetweenFourAndFiveKilohertz) {
    const ZeroCase c = GetParam();
    const double seconds = 0.5;
    std::vector<double> with, without;
    if (c.dimension == 1) {
        with = response<Chain>(c.rate, c.shape, true, seconds);
        without = response<Chain>(c.rate, c.shape, false, seconds);
    } else {
        with = response<Mesh>(c.rate, c.shape, true, seconds);
        without = response<Mesh>(c.rate, c.shape, false, seconds);
    }
    EXPECT_GE(zero, 4000.0);
    EXPECT_LE(zero, 5000.0);
    const std::vector<double> on = magnitudeSpectrum(with), off = magnitudeSpectrum(without);
    const double binHz = static_cast<double>(c.rate) / static_cast<double>(with.size());
    double deepest = 1.0, at = 0.0;
    for (std::size_t k = static_cast<std::size_t>(3000.0 / binHz);
         k < static_cast<std::size_t>(6000.0 / binHz); ++k) {
        const double ratio = on[k] / off[k];
        if (ratio < deepest) {
            deepest = ratio;
            at = static_cast<double>(k) * binHz;
        }
    }
    EXPECT_NEAR(at, zero, 60.0);
    EXPECT_LT(20.0 * std::log10(deepest), -15.0) << "the dip at " << at << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Runs, FossaZero,
                         ::testing::Values(ZeroCase{44100, 1, "MRI\\JASAPaper\\O-ball", "O"},
                                           ZeroCase{88200, 1, "MRI\\JASAPaper\\O-ball", "O"},
                                           ZeroCase{176400, 1, "MRI\\JASAPaper\\O-ball", "O"},
                                           ZeroCase{88200, 1, "MRI\\JASAPaper\\E-bet", "E"},
                                           ZeroCase{44100, 2, "MRI\\JASAPaper\\O-ball", "O"},
                                           ZeroCase{88200, 2, "MRI\\JASAPaper\\O-ball", "O"},
                                           ZeroCase{88200, 2, "MRI\\Additional\\i-beet", "i"}),
                         [](const auto& info) {
                             return std::string(info.param.dimension == 1 ? "Chain" : "Mesh") +
                                    std::to_string(info.param.rate) + info.param.name;
                         });

struct VowelCase {
    const char* shape;
    const char* name;
    std::uint16_t dimension;
};

class FossaVowel : public PiriformFossaeTest, public ::testing::WithParamInterface<VowelCase> {};

// The back vowels /V/, /O/ and the central /3/, whose pressure near the glottis is high at F2: the
// fossae's compliance there lowers F2 by some 5 to 20 %, and F1 by less than F2.
TEST_P(FossaVowel, SecondFormantFallsWithTheFossae) {
    const VowelCase c = GetParam();
    const std::uint32_t rate = 88200;
    const double seconds = 1.0;
    std::vector<double> with, without;
    if (c.dimension == 1) {
        with = response<Chain>(rate, c.shape, true, seconds);
        without = response<Chain>(rate, c.shape, false, seconds);
    } else {
        with = response<Mesh>(rate, c.shape, true, seconds);
        without = response<Mesh>(rate, c.shape, false, seconds);
    }
    const double binHz = 1.0 / seconds;
    const std::vector<double> on = resonancePeaks(magnitudeSpectrum(with), binHz, 2, 150.0);
    const std::vector<double> off = resonancePeaks(magnitudeSpectrum(without), binHz, 2, 150.0);
    ASSERT_EQ(on.size(), 2u);
    ASSERT_EQ(off.size(), 2u);
    const double f2Change = on[1] / off[1] - 1.0;
    EXPECT_LT(f2Change, -0.05) << "F2 " << off[1] << " -> " << on[1] << " Hz";
    EXPECT_GT(f2Change, -0.20) << "F2 " << off[1] << " -> " << on[1] << " Hz";
    EXPECT_LT(std::abs(on[0] / off[0] - 1.0), std::abs(f2Change))
        << "F1 " << off[0] << " -> " << on[0] << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Vowels, FossaVowel,
                         ::testing::Values(VowelCase{"MRI\\JASAPaper\\V-but", "V", 1},
                                           VowelCase{"MRI\\JASAPaper\\O-ball", "O", 1},
                                           VowelCase{"MRI\\JASAPaper\\3-bird", "3", 1},
                                           VowelCase{"MRI\\JASAPaper\\O-ball", "O", 2}),
                         [](const auto& info) {
                             return std::string(info.param.dimension == 1 ? "Chain" : "Mesh") +
                                    info.param.name;
                         });

class FossaPassivity : public PiriformFossaeTest, public ::testing::WithParamInterface<std::uint32_t> {};

// The chain with the fossae at every rate: an impulse dies away (the last tenth of a second holds
// less than 1e-8 of the response's energy) and leaves the fossae still.
TEST_P(FossaPassivity, ChainRingsDownWithTheFossae) {
    const std::uint32_t rate = GetParam();
    prepare(settings, rate, 1);
    const std::vector<double> out = response<Chain>(rate, "MRI\\JASAPaper\\O-ball", true, 1.0);
    double total = 0.0, tail = 0.0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        total += out[n] * out[n];
        if (n >= out.size() - rate / 10) tail += out[n] * out[n];
    }
    ASSERT_GT(total, 0.0);
    EXPECT_LT(tail, 1e-8 * total);
}

INSTANTIATE_TEST_SUITE_P(Rates, FossaPassivity, ::testing::Values(22050u, 44100u, 88200u, 176400u));

class ClosedMeshWithFossae : public PiriformFossaeTest,
                             public ::testing::WithParamInterface<std::uint32_t> {};

// The physical mesh made lossless (glottis and lips closed rigidly, rigid walls, no friction, the
// fossae's lines without loss) on /A/'s uneven rows: an impulse from the glottis spreads through the
// mesh and into the fossae and back, and the energy, every wave squared over its impedance plus the
// fossae's lines in the mesh's units, stays what it was.
TEST_P(ClosedMeshWithFossae, ImpulseKeepsItsEnergy) {
    const std::uint32_t rate = GetParam();
    prepare(settings, rate, 2);
    settings.acoustics = Acoustics::Physical;
    settings.piriformFossae = true;
    settings.glottisOn = true;
    settings.glottalMix = 1.0f;
    const std::size_t count = 20000;
    std::vector<double> excitation(count + 4, 0.0);
    excitation[1] = 1.0;
    Mesh mesh(&settings);
    ASSERT_NE(mesh.physical(), nullptr);
    ASSERT_NE(mesh.physical()->fossae(), nullptr);
    mesh.buildSources();
    mesh.feedGlottal(&settings, excitation);
    const AreaFunction posture("MRI\\Additional\\A-bart", settings.tractSections,
                               AreaFunction::Placement::Centred);
    mesh.beginShapeGlide(&posture, 0);
    mesh.shapeChanged();
    mesh.makeLossless();
    for (int n = 0; n < 3; ++n) mesh.nextSample();
    const double start = mesh.waveEnergy();
    ASSERT_GT(start, 0.0);
    double worst = 0.0, mostInFossae = 0.0;
    for (std::size_t n = 0; n < count; ++n) {
        mesh.nextSample();
        worst = std::max(worst, std::abs(mesh.waveEnergy() - start) / start);
        mostInFossae = std::max(mostInFossae, mesh.physical()->fossae()->energy());
    }
    EXPECT_LT(worst, 1e-4) << "the mesh and its fossae made or lost energy";
    EXPECT_GT(mostInFossae, 0.0) << "the impulse must reach the fossae";
}

INSTANTIATE_TEST_SUITE_P(Rates, ClosedMeshWithFossae, ::testing::Values(44100u, 88200u));

}  // namespace

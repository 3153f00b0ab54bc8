// The paranasal sinus as a digital Helmholtz resonator: where it resonates, that it is passive and
// keeps its energy when lossless, and where the sinuses hang on the nasal branch.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "models/nose/ParanasalSinus.h"
#include "models/physical/TubeAcoustics.h"

namespace {

constexpr double rhoC = tube::airDensity * tube::soundSpeed;

// The amplitude of the flow a sinus draws from a steady sine of pressure at `frequency`.
double flowAmplitude(ParanasalSinus sinus, double frequency, double rate) {
    sinus.clear();
    const std::size_t count = static_cast<std::size_t>(rate);  // one second: the transient dies out
    double peak = 0.0;
    for (std::size_t n = 0; n < count; ++n) {
        const double p = std::sin(2.0 * tube::pi * frequency * static_cast<double>(n) / rate);
        const double flow = sinus.gain() * p + sinus.history();
        sinus.advance(p);
        if (n > count / 2) peak = std::max(peak, std::abs(flow));
    }
    return peak;
}

class SinusAtRate : public ::testing::TestWithParam<double> {};

// A series mass-compliance branch admits most flow at its resonance, c / 2 pi sqrt(S / V l): the
// digital one too, at every rate (the bilinear transform's warping is 0.1 % at 500 Hz and 22 kHz),
// and the amplitude there is P / R, the neck's resistance alone.
TEST_P(SinusAtRate, AdmitsMostFlowAtItsHelmholtzFrequency) {
    const double rate = GetParam();
    for (const ParanasalSinus::Anatomy& anatomy : ParanasalSinus::adultSinuses()) {
        const ParanasalSinus sinus(anatomy, rate);
        const double f0 = sinus.helmholtzFrequency();
        const double atResonance = flowAmplitude(sinus, f0, rate);
        for (double ratio : {0.9, 0.97, 1.03, 1.1})
            EXPECT_LT(flowAmplitude(sinus, ratio * f0, rate), atResonance)
                << ratio << " times " << f0 << " Hz";
        EXPECT_NEAR(atResonance, rhoC / sinus.resistance(), 0.02 * rhoC / sinus.resistance());
        // Far below resonance the cavity's compliance rules: U = 2 pi f C P.
        const double low = 0.05 * f0;
        EXPECT_NEAR(flowAmplitude(sinus, low, rate), rhoC * 2.0 * tube::pi * low * sinus.compliance(),
                    0.01 * rhoC * 2.0 * tube::pi * low * sinus.compliance());
    }
}

// With the resistance out, what the resonator holds after each sample is exactly the work the
// pressure did on it, sum P q; with it, the resonator holds less (it is passive) and the rest is
// the heat of the neck.
TEST_P(SinusAtRate, HoldsTheWorkDoneOnItAndLosesOnlyToItsResistance) {
    const double rate = GetParam();
    std::mt19937 random(1994);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (bool lossless : {true, false}) {
        ParanasalSinus sinus(ParanasalSinus::adultSinuses()[1], rate);
        if (lossless) sinus.makeLossless();
        double work = 0.0, worst = 0.0;
        for (int n = 0; n < 20000; ++n) {
            const double p = n < 200 ? uniform(random) : 0.0;  // a burst, then free ringing
            work += p * (sinus.gain() * p + sinus.history());
            sinus.advance(p);
            worst = std::max(worst, std::abs(sinus.energy() - work) / work);
            ASSERT_LE(sinus.energy(), work * (1.0 + 1e-12))
                << "a passive resonator gives back no more than it took";
        }
        if (lossless) {
            EXPECT_LT(worst, 1e-9) << "the stored energy is not the work done on it";
        } else {
            EXPECT_LT(sinus.energy(), 0.01 * work) << "the neck's resistance damps the ringing";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, SinusAtRate, ::testing::Values(22050.0, 44100.0, 88200.0, 176400.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

// Each sinus hangs from the junction nearest its opening, never the port's own, and sinuses that
// fall on one junction of a coarse grid load it together.
TEST(ParanasalSinuses, HangAtTheJunctionsNearestTheirOpenings) {
    struct Grid {
        std::size_t junctions;
        double sectionLength;  // cm
    };
    for (const Grid grid : {Grid{7, 1.556}, Grid{14, 0.778}, Grid{56, 0.1945}, Grid{2, 5.0}}) {
        const ParanasalSinuses sinuses(grid.junctions, grid.sectionLength, 44100.0);
        ASSERT_EQ(sinuses.count(), 3u);
        for (std::size_t i = 0; i < sinuses.count(); ++i) {
            const std::size_t j = sinuses.loaded(sinuses.loadOf(i));
            const double place = ParanasalSinus::adultSinuses()[i].place;
            EXPECT_GE(j, 1u);
            EXPECT_LT(j, grid.junctions);
            if (grid.junctions > 2) {
                EXPECT_LE(std::abs(static_cast<double>(j + 1) * grid.sectionLength - place),
                          0.5 * grid.sectionLength)
                    << "sinus " << i << " on " << grid.junctions << " junctions";
            }
        }
        for (std::size_t l = 1; l < sinuses.loadedCount(); ++l)
            EXPECT_LT(sinuses.loaded(l - 1), sinuses.loaded(l));
    }
    // The coarse branch of two junctions: every sinus on its last, as one load.
    const ParanasalSinuses coarse(2, 5.0, 44100.0);
    EXPECT_EQ(coarse.loadedCount(), 1u);
    double gain = 0.0;
    for (std::size_t i = 0; i < 3; ++i) gain += coarse.sinus(i).gain();
    EXPECT_DOUBLE_EQ(coarse.gain(0), gain);
}

}  // namespace

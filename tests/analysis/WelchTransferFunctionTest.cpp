// The transfer-function measurement on systems whose poles and zeros are known in closed form.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/WelchTransferFunction.h"

namespace {

constexpr double rate = 44100.0;

std::vector<double> noise(std::size_t count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> values(count);
    for (double& v : values) v = uniform(random);
    return values;
}

// A two-pole resonator at `poleHz` (radius 0.995) followed by a pair of zeros on the unit circle at
// `zeroHz`: one resonance and one anti-resonance, with the level of the zero at minus infinity.
std::vector<double> poleAndZero(const std::vector<double>& x, double poleHz, double zeroHz) {
    const double r = 0.995;
    const double a1 = -2.0 * r * std::cos(2.0 * std::numbers::pi * poleHz / rate), a2 = r * r;
    const double b1 = -2.0 * std::cos(2.0 * std::numbers::pi * zeroHz / rate);
    std::vector<double> y(x.size());
    double y1 = 0.0, y2 = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double v = x[n] + (n >= 1 ? b1 * x[n - 1] : 0.0) + (n >= 2 ? x[n - 2] : 0.0);
        y[n] = v - a1 * y1 - a2 * y2;
        y2 = y1;
        y1 = y[n];
    }
    return y;
}

TEST(WelchTransferFunction, FindsTheResonanceAndTheAntiResonanceOfAKnownFilter) {
    struct Case {
        double pole, zero;
    };
    for (const Case c : {Case{300.0, 1100.0}, Case{2000.0, 1500.0}, Case{700.0, 3300.0}}) {
        const std::vector<double> x = noise(2 * 44100);
        const WelchTransferFunction h =
            WelchTransferFunction::estimate(x, poleAndZero(x, c.pole, c.zero), 4096, rate);
        const std::vector<double> peaks = h.peaks(100.0, 5000.0);
        const std::vector<double> dips = h.dips(100.0, 5000.0, 10.0, 300.0);
        ASSERT_EQ(peaks.size(), 1u) << c.pole;
        ASSERT_EQ(dips.size(), 1u) << c.zero;
        // The neighbouring zeros tilt the peak of |H| a little off the pole angle.
        EXPECT_NEAR(peaks[0], c.pole, 0.03 * c.pole);
        EXPECT_NEAR(dips[0], c.zero, 0.01 * c.zero);
    }
}

// Two resonators in cascade (0.8 and 2 kHz) leave a valley between them; a pair of zeros just
// inside the unit circle (3.5 kHz) makes a dip too. Only the zero turns the phase upwards: antiResonances()
// names it and not the valley, which dips() alone would also report.
TEST(WelchTransferFunction, AZeroTurnsThePhaseAndAValleyBetweenResonancesDoesNot) {
    const std::vector<double> x = noise(4 * 44100);
    std::vector<double> y = x;
    const auto resonate = [&](double hz) {
        const double r = 0.99, a1 = -2.0 * r * std::cos(2.0 * std::numbers::pi * hz / rate), a2 = r * r;
        double y1 = 0.0, y2 = 0.0;
        for (double& v : y) {
            const double out = v - a1 * y1 - a2 * y2;
            y2 = y1;
            y1 = out;
            v = out;
        }
    };
    resonate(800.0);
    resonate(2000.0);
    const double r = 0.98, b1 = -2.0 * r * std::cos(2.0 * std::numbers::pi * 3500.0 / rate), b2 = r * r;
    std::vector<double> z(y.size());
    for (std::size_t i = 0; i < y.size(); ++i)
        z[i] = y[i] + (i >= 1 ? b1 * y[i - 1] : 0.0) + (i >= 2 ? b2 * y[i - 2] : 0.0);
    const WelchTransferFunction h = WelchTransferFunction::estimate(x, z, 4096, rate);

    const std::vector<double> dips = h.dips(500.0, 5000.0, 3.0, 500.0);
    ASSERT_EQ(dips.size(), 2u);
    EXPECT_GT(dips[0], 1000.0);
    EXPECT_LT(dips[0], 2000.0);  // the valley
    EXPECT_GT(h.groupDelay(dips[0]), 0.0);
    const std::vector<double> zeros = h.antiResonances(500.0, 5000.0, 3.0, 500.0);
    ASSERT_EQ(zeros.size(), 1u);
    EXPECT_NEAR(zeros[0], 3500.0, 30.0);
    EXPECT_LT(h.groupDelay(zeros[0]), 0.0);
}

TEST(WelchTransferFunction, GainOfAPlainScaleIsFlat) {
    const std::vector<double> x = noise(44100);
    std::vector<double> y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) y[n] = 0.5 * x[n];
    const WelchTransferFunction h = WelchTransferFunction::estimate(x, y, 1024, rate);
    for (double level : h.levelDb()) EXPECT_NEAR(level, 20.0 * std::log10(0.5), 1e-9);
    EXPECT_TRUE(h.peaks(100.0, 20000.0).empty());
    EXPECT_TRUE(h.dips(100.0, 20000.0).empty());
}

TEST(WelchTransferFunction, TooLittleSignalGivesNoLevels) {
    const std::vector<double> x = noise(100);
    const WelchTransferFunction h = WelchTransferFunction::estimate(x, x, 1024, rate);
    EXPECT_TRUE(h.peaks(100.0, 20000.0).empty());
    EXPECT_EQ(h.levelDb().size(), 513u);
}

}  // namespace

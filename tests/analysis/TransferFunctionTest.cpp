// The transfer-function measurement of phonarium-formants: the response of known resonators to one
// period of a repeating noise table, and the resonances and bandwidths found on it.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/TransferFunction.h"

namespace {

struct Resonance {
    double frequency;
    double bandwidth;
};

// One period (`length` samples) of the steady output of resonators in series (two-pole sections,
// radius exp(-pi B / fs)) driven by a noise table that repeats every `length` samples.
std::vector<float> steadyResponse(const std::vector<double>& table, const std::vector<Resonance>& resonators,
                                  double rate) {
    const std::size_t length = table.size();
    std::vector<float> out(length);
    std::vector<double> y1(resonators.size(), 0.0), y2(resonators.size(), 0.0);
    for (std::size_t n = 0; n < 3 * length; ++n) {
        double x = table[n % length];
        for (std::size_t k = 0; k < resonators.size(); ++k) {
            const double r = std::exp(-std::numbers::pi * resonators[k].bandwidth / rate);
            const double a1 = -2.0 * r * std::cos(2.0 * std::numbers::pi * resonators[k].frequency / rate);
            const double y = x - a1 * y1[k] - r * r * y2[k];
            y2[k] = y1[k];
            y1[k] = y;
            x = y;
        }
        if (n >= 2 * length) out[n - 2 * length] = static_cast<float>(x * 1e-3);
    }
    return out;
}

TEST(TransferFunctionTest, FindsTheResonancesAndBandwidthsOfKnownResonators) {
    const double rate = 44100.0;
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<double> table(88200);
    for (double& value : table) value = uniform(generator);

    const std::vector<std::vector<Resonance>> cases = {
        {{500.0, 60.0}, {1500.0, 100.0}, {2500.0, 150.0}},
        {{300.0, 45.0}, {2300.0, 40.0}, {3000.0, 200.0}},  // /i/-like: low F1, close F2 and F3
        {{750.0, 90.0}, {1100.0, 80.0}, {2700.0, 120.0}},  // /A/-like: close F1 and F2
    };
    for (const auto& resonators : cases) {
        const auto response = TransferFunction::exact(
            table.data(), steadyResponse(table, resonators, rate).data(), table.size());
        const auto found = TransferFunction::resonances(response, rate / table.size(), 150.0, 5000.0);
        ASSERT_EQ(found.size(), resonators.size()) << "first resonator at " << resonators[0].frequency;
        for (std::size_t k = 0; k < resonators.size(); ++k) {
            EXPECT_NEAR(found[k].frequency, resonators[k].frequency, 0.01 * resonators[k].frequency);
            EXPECT_NEAR(found[k].bandwidth, resonators[k].bandwidth, 0.15 * resonators[k].bandwidth)
                << "at " << resonators[k].frequency << " Hz";
        }
    }
}

}  // namespace

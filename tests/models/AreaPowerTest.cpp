// The quarter-step road to the area power lands on the same float as the general power function.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "models/AreaPower.h"

namespace {

// Each exponent in the suite below runs both tests with its own AreaPower, so every exponent is
// checked on the same spread of values.
class AreaPowerTest : public ::testing::TestWithParam<double> {};

TEST_P(AreaPowerTest, MatchesTheGeneralPowerFunctionOnProfileValues) {
    const double power = GetParam();
    const AreaPower raise(power);
    // Profile values are inverse diameters: from about 5 (a 20 cm pipe) to 10000 (a closed point).
    int mismatches = 0;
    for (int i = 0; i <= 200000; ++i) {
        // Values grow geometrically as 5 * 2000^(i/200000): i = 0 gives 5 and i = 200000 gives
        // 10000, so every octave of the range gets about the same number of samples.
        const float value = static_cast<float>(5.0 * std::pow(2000.0, i / 200000.0));
        // The expected value is computed in double and then rounded to float, and the check below
        // needs the very same float, with no tolerance.
        const float expected = static_cast<float>(std::pow(static_cast<double>(value), power));
        if (raise(value) != expected) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0) << "power " << power;
}

TEST_P(AreaPowerTest, WholeProfileAtOnceGivesTheSameFloatsAsOneByOne) {
    const AreaPower raise(GetParam());
    // An odd count, so that the vector loops also run their remainder.
    std::vector<float> values(20001);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<float>(5.0 * std::pow(2000.0, static_cast<double>(i) / (values.size() - 1)));
    }
    std::vector<float> raised(values.size());
    // The whole array is raised in one call and then compared bit for bit with raising each value
    // on its own.
    raise.raiseAll(values.data(), raised.data(), values.size());
    int mismatches = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (raised[i] != raise(values[i])) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(PanelPowersAndOthers, AreaPowerTest,
                         ::testing::Values(1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0, 3.25, 3.5, 3.75,
                                           4.0, 2.1, 0.5, 5.0),
                         [](const auto& info) {
                             // The name comes from hundredths of the exponent: 2.25 gives 225 and
                             // so "Power2_25", while 1.0 gives "Power1_0".
                             const int hundredths = static_cast<int>(std::lround(info.param * 100.0));
                             return "Power" + std::to_string(hundredths / 100) + "_" +
                                    std::to_string(hundredths % 100);
                         });

TEST(AreaPowerProfileTest, PointsPastTheEndOfTheProfileReadAsZero) {
    CountedArray<float> profile(3);
    for (std::int32_t i = 0; i < 3; ++i) profile.set(i, 4.0f * static_cast<float>(i + 1));
    // Filling with -1 shows that the two entries past the profile's end are really written as
    // zero, not just left alone.
    std::vector<float> raised(5, -1.0f);
    AreaPower(1.5).raiseProfile(profile, raised.data(), raised.size());
    // The profile holds 4, 8 and 12, and 4^1.5 is exactly 8.
    EXPECT_EQ(raised, (std::vector<float>{8.0f, static_cast<float>(std::pow(8.0, 1.5)),
                                          static_cast<float>(std::pow(12.0, 1.5)), 0.0f, 0.0f}));
}

}  // namespace

/*
 * Tests the uniform integer generator behind the noise source and the noise table it fills. The
 * raw draws are checked for range and mean. The table must then be white noise within ±0.25, with
 * seconds × sample rate entries. It must repeat for the same seed, write Noise.wav only when
 * dumpSources is set, and be empty for lengths it cannot use. The fixture runs each test in a
 * scratch directory, so the files a source writes can be listed afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "WavProbe.h"
#include "settings/SynthSettings.h"
#include "sources/NoiseSource.h"
#include "sources/RandomIntegers.h"
#include "support/ScratchDirectory.h"

namespace {

class NoiseSourceTest : public ScratchDirectoryTest {
protected:
    // The rate must be set before a source is built, because the table length is seconds times
    // this rate.
    NoiseSourceTest() { settings.sampleRate = 44100; }
    SynthSettings settings;
};

// The mean of a uniform draw over 0..32767 is 16383.5. Over a million draws its standard error is
// about 32768 / sqrt(12) / 1000 ≈ 9.5, so the 50 tolerance is roughly five standard errors.
TEST(RandomIntegers, DrawsUniformlyOverTheWholeRange) {
    RandomIntegers random;
    // Both extremes start at the far end of the range, so the first draw moves each of them.
    int lowest = RandomIntegers::kMax;
    int highest = 0;
    double sum = 0.0;
    constexpr int kDraws = 1000000;
    for (int i = 0; i < kDraws; ++i) {
        const int r = random.next();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
        sum += r;
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
    EXPECT_NEAR(sum / kDraws, 16383.5, 50.0);
}

TEST_F(NoiseSourceTest, TwoSecondsAt44100HzAreUniformWhiteNoiseWithinAQuarter) {
    const NoiseSource noise(&settings, 2.0f);
    // 2.0 s at 44100 Hz gives 88200 entries.
    ASSERT_EQ(noise.length(), 88200);
    ASSERT_EQ(noise.table().count(), 88200);
    EXPECT_EQ(noise.sampleRate(), 44100);

    const double* values = noise.table().data();
    const auto [low, high] = std::minmax_element(values, values + noise.length());
    EXPECT_GE(*low, -0.25);
    EXPECT_LE(*high, 0.25);
    // Reaching within 0.001 of both bounds shows the values span the whole ±0.25 width and not a
    // narrower band.
    EXPECT_LT(*low, -0.249);
    EXPECT_GT(*high, 0.249);

    // A uniform distribution of width 0.5 has mean 0 and variance 0.5^2 / 12; white noise has no
    // correlation between neighbours.
    double sum = 0.0, squares = 0.0, lagged = 0.0;
    for (std::int32_t i = 0; i < noise.length(); ++i) {
        sum += values[i];
        squares += values[i] * values[i];
        if (i > 0) lagged += values[i] * values[i - 1];
    }
    const double mean = sum / noise.length();
    // The population variance is the mean of the squares minus the square of the mean.
    const double variance = squares / noise.length() - mean * mean;
    EXPECT_NEAR(mean, 0.0, 0.003);
    EXPECT_NEAR(variance, 0.25 / 12.0, 0.001);
    // The lag-one sum divided by the count and by the variance is the neighbour correlation. For
    // independent draws it spreads by about 1 / sqrt(88200) ≈ 0.0034, well inside 0.02.
    EXPECT_NEAR(lagged / noise.length() / variance, 0.0, 0.02);
}

TEST_F(NoiseSourceTest, SeedMakesTheNoiseRepeatable) {
    const NoiseSource first(&settings, 0.1f);
    const NoiseSource again(&settings, 0.1f);
    // The first two sources use the default seed and must match each other. An explicit seed of
    // 12345 must give a different table; 0.1 s gives 4410 entries.
    const NoiseSource other(&settings, 0.1f, 12345u);
    ASSERT_EQ(first.length(), 4410);
    const double* a = first.table().data();
    EXPECT_TRUE(std::equal(a, a + first.length(), again.table().data()));
    EXPECT_FALSE(std::equal(a, a + first.length(), other.table().data()));
}

TEST_F(NoiseSourceTest, NoiseWavIsWrittenOnlyWhenDumpSourcesIsSet) {
    { const NoiseSource quiet(&settings, 2.0f); }
    EXPECT_TRUE(filesInWorkingDirectory().empty());

    settings.dumpSources = true;
    const NoiseSource dumped(&settings, 2.0f);
    const WavProbe file = WavProbe::read("Noise.wav");
    ASSERT_TRUE(file.valid);
    EXPECT_EQ(file.sampleRate, 44100u);
    ASSERT_EQ(file.samples.size(), 88200u);
    // Peak-normalised: the loudest entry becomes full scale, the others keep their proportion.
    const double* values = dumped.table().data();
    const double peak = std::fabs(*std::max_element(
        values, values + dumped.length(), [](double x, double y) { return std::fabs(x) < std::fabs(y); }));
    for (std::size_t i : {0u, 1u, 4410u, 88199u}) {
        // Each expected sample is the entry divided by the peak, times 32767, truncated toward
        // zero. An entry at half the peak gives trunc(16383.5) = 16383. The indices checked are
        // the first two, the one at 0.1 s and the last.
        EXPECT_EQ(file.samples[i], static_cast<std::int16_t>(std::trunc(values[i] * (1.0 / peak) * 32767.0)))
            << i;
    }
    EXPECT_EQ(filesInWorkingDirectory(), std::vector<std::string>{"Noise.wav"});
}

TEST_F(NoiseSourceTest, UnusableLengthGivesAnEmptyTable) {
    // At 44100 Hz, 1.0e9 s would need 4.41e13 entries, far past the int32 length. Zero, negative,
    // NaN and infinite lengths make no sense at all.
    for (const float seconds : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(), 1.0e9f}) {
        const NoiseSource noise(&settings, seconds);
        EXPECT_EQ(noise.length(), 0) << seconds;
        EXPECT_TRUE(noise.table().empty()) << seconds;
    }
}

}  // namespace

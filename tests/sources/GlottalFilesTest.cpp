// The recorded glottal trains shipped in InputFiles/Glottal: what the model reads from them, and
// that they are what tools/glottal makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "VibratoPulseTrain.h"
#include "WavProbe.h"
#include "settings/SynthSettings.h"
#include "sources/RecordedGlottalSource.h"
#include "support/FileFaults.h"
#include "support/ScratchDirectory.h"

namespace {

std::string shippedFile(std::uint32_t rate) {
    return std::string(PHONARIUM_SOURCE_DIR) + "/InputFiles/Glottal/" + VibratoPulseTrain::fileName(rate);
}

// The sample index of each pulse's main excitation: the deepest point of every excursion below
// half the negative peak.
std::vector<std::int32_t> excitationInstants(const CountedArray<double>& table) {
    std::vector<std::int32_t> instants;
    const double threshold = -0.25;
    std::int32_t deepest = -1;
    for (std::int32_t i = 0; i < table.count(); ++i) {
        if (table.get(i) < threshold) {
            if (deepest < 0 || table.get(i) < table.get(deepest)) deepest = i;
        } else if (deepest >= 0) {
            instants.push_back(deepest);
            deepest = -1;
        }
    }
    if (deepest >= 0) instants.push_back(deepest);
    return instants;
}

class GlottalFilesTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
    GlottalFilesTest() { settings.sampleRate = GetParam(); }
    SynthSettings settings;
    const VibratoPulseTrain::Parameters parameters;
};

TEST_P(GlottalFilesTest, ReadsAsAFullScaleTrainOfWholePulsesAroundZero) {
    const std::uint32_t rate = GetParam();
    const RecordedGlottalSource source(shippedFile(rate), &settings);
    ASSERT_FALSE(source.fileMissing()) << shippedFile(rate);
    EXPECT_EQ(source.length(), VibratoPulseTrain(parameters, rate).sampleCount());
    EXPECT_NEAR(source.length(), 0.75 * rate, 0.01 * rate) << "about 750 ms";

    const double* values = source.table().data();
    const auto [low, high] = std::minmax_element(values, values + source.length());
    // Peak normalisation truncates, so the loudest sample is 32767 or, by a rounding hair, 32766.
    EXPECT_NEAR(*low, -32767.0 / 65535.0, 1.5 / 65535.0) << "full scale at the negative peak";
    EXPECT_GT(*high, 0.1);
    EXPECT_LE(*high, 0.5);
    double sum = 0.0;
    for (std::int32_t i = 0; i < source.length(); ++i) sum += values[i];
    EXPECT_LT(std::fabs(sum / source.length()), 1e-3) << "no net flow, so no DC";

    const WavProbe header = WavProbe::read(shippedFile(rate));
    EXPECT_EQ(header.sampleRate, rate);
    EXPECT_EQ(header.channels, 1);
    EXPECT_EQ(header.bitsPerSample, 16);
}

// Played cyclically, the train must run on across the wrap as if it were longer: the interval
// from the last pulse to the first one of the next pass is a period like the others, and the
// step from the last sample to the first is as small as anywhere in the closing return phase.
TEST_P(GlottalFilesTest, LoopsWithoutAClickAndKeepsItsVibratoAcrossTheWrap) {
    const std::uint32_t rate = GetParam();
    const RecordedGlottalSource source(shippedFile(rate), &settings);
    ASSERT_GT(source.length(), 0);
    const std::vector<std::int32_t> instants = excitationInstants(source.table());
    ASSERT_EQ(static_cast<std::int32_t>(instants.size()), parameters.pulses);

    std::vector<double> periods;
    for (std::size_t i = 1; i < instants.size(); ++i) periods.push_back(instants[i] - instants[i - 1]);
    const double wrapPeriod = instants.front() + source.length() - instants.back();

    const double meanPeriod = rate / parameters.fundamental;
    const double shortest = meanPeriod / (1.0 + parameters.vibratoDepth) - 1.5;
    const double longest = meanPeriod / (1.0 - parameters.vibratoDepth) + 1.5;
    for (const double period : periods) {
        EXPECT_GE(period, shortest);
        EXPECT_LE(period, longest);
    }
    EXPECT_GE(wrapPeriod, shortest);
    EXPECT_LE(wrapPeriod, longest);
    // The vibrato really moves the pitch: the periods span most of the +-3 % range.
    const auto [fastest, slowest] = std::minmax_element(periods.begin(), periods.end());
    EXPECT_GT(*slowest / *fastest, 1.04);

    const double last = source.table().get(source.length() - 1);
    const double first = source.table().get(0);
    EXPECT_EQ(first, 0.0) << "each pass starts at the opening of a pulse";
    EXPECT_LT(std::fabs(first - last), 0.002);
}

TEST_P(GlottalFilesTest, ShippedFileIsWhatTheGeneratorMakes) {
    const std::uint32_t rate = GetParam();
    const ScratchDirectory scratch;
    ASSERT_TRUE(VibratoPulseTrain(parameters, rate).write("regenerated.wav"));
    const WavProbe made = WavProbe::read("regenerated.wav");
    const WavProbe shipped = WavProbe::read(shippedFile(rate));
    ASSERT_TRUE(made.valid);
    ASSERT_TRUE(shipped.valid);
    EXPECT_EQ(made.sampleRate, shipped.sampleRate);
    ASSERT_EQ(made.samples.size(), shipped.samples.size());
    // One step of the last bit is allowed for a different maths library.
    for (std::size_t i = 0; i < made.samples.size(); ++i) {
        ASSERT_LE(std::abs(made.samples[i] - shipped.samples[i]), 1) << "sample " << i;
    }
}

// The generator replaces a glottal file only with a complete one: on a full disk the old file
// stays and the reason comes back for the one-line message.
TEST(GlottalFileWriting, AFullDiskKeepsTheOldFileAndGivesTheReason) {
    ScratchDirectory scratch;
    scratch.writeFile("LFVib750ms44100.wav", "the shipped file");
    std::string problem;
    {
        FileSizeLimit full(8 * 1024);
        EXPECT_FALSE(
            VibratoPulseTrain(VibratoPulseTrain::Parameters(), 44100).write("LFVib750ms44100.wav", &problem));
    }
    EXPECT_NE(problem.find("File too large"), std::string::npos) << problem;
    EXPECT_EQ(fileText("LFVib750ms44100.wav"), "the shipped file");
    EXPECT_TRUE(leftoverTemporaries(".").empty());
}

INSTANTIATE_TEST_SUITE_P(Rates, GlottalFilesTest, ::testing::Values(22050u, 44100u, 88200u, 176400u),
                         ::testing::PrintToStringParamName());

}  // namespace

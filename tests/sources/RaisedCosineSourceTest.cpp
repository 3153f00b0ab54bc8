/*
 * Tests RaisedCosineSource, which build() fills with one weight per tract-width junction and which
 * writes RaisedCosine.wav on every build. A parameterised suite checks the weights and the written
 * file for several widths, including one and zero. A second fixture compares the file's inode
 * across runs. It shows that a run producing the same bytes leaves the file alone, while a change
 * of width or rate replaces it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "WavProbe.h"
#include "settings/SynthSettings.h"
#include "sources/RaisedCosineSource.h"
#include "support/ScratchDirectory.h"

namespace {

// The listed weights equal (1 − cos(2π·d/n)) / 2, where d is the distance from index n/2. For n =
// 5, d = 2 gives (1 + 0.809) / 2 ≈ 0.9045.
struct WidthCase {
    std::uint16_t junctions;
    std::vector<double> weights;
};

class RaisedCosineSourceFileTest : public ScratchDirectoryTest {};

class RaisedCosineSourceTest : public ScratchDirectoryTest,
                               public ::testing::WithParamInterface<WidthCase> {};

// The weighting is written at every build, whatever dumpSources says, with one sample per junction.
TEST_P(RaisedCosineSourceTest, WeightsRiseFromTheCentreTowardsTheWallsAndAreAlwaysWritten) {
    const WidthCase c = GetParam();
    SynthSettings settings;
    settings.sampleRate = 44100;
    settings.tractWidthJunctions = c.junctions;
    // dumpSources is turned off so the test shows the weighting file does not depend on it.
    settings.dumpSources = false;
    RaisedCosineSource source(&settings);
    // The table is empty until build() runs; the lengths are only checked after it.
    source.build();

    ASSERT_EQ(source.length(), static_cast<std::int32_t>(c.weights.size()));
    ASSERT_EQ(source.table().count(), source.length());
    for (std::size_t i = 0; i < c.weights.size(); ++i) {
        EXPECT_NEAR(source.table().get(static_cast<std::int32_t>(i)), c.weights[i], 5e-5) << i;
    }

    const WavProbe file = WavProbe::read("RaisedCosine.wav");
    ASSERT_TRUE(file.valid);
    EXPECT_EQ(file.sampleRate, 44100u);
    ASSERT_EQ(file.samples.size(), c.weights.size());
    if (!c.weights.empty()) {
        // Index n/2 holds weight 0, so its 16-bit sample must be exactly 0. For four junctions
        // that is index 2 and for one junction index 0. Zero junctions have no centre, hence the
        // guard.
        EXPECT_EQ(file.samples[c.weights.size() / 2], 0) << "silent centre column";
    }
    EXPECT_EQ(filesInWorkingDirectory(), std::vector<std::string>{"RaisedCosine.wav"});
}

INSTANTIATE_TEST_SUITE_P(
    Widths, RaisedCosineSourceTest,
    ::testing::Values(WidthCase{5, {0.9045, 0.3455, 0.0, 0.3455, 0.9045}},
                      WidthCase{7, {0.9505, 0.6113, 0.1883, 0.0, 0.1883, 0.6113, 0.9505}},
                      WidthCase{4, {1.0, 0.5, 0.0, 0.5}}, WidthCase{1, {0.0}}, WidthCase{0, {}}),
    [](const auto& info) { return std::to_string(info.param.junctions) + "Junctions"; });

// Every run writes the weighting; a run that would write the very same file (same rate, same
// width) leaves the one there as it is, and any other run replaces it.
TEST_F(RaisedCosineSourceFileTest, ARunThatWouldWriteTheSameFileKeepsTheOneThere) {
    // Builds one source and returns the inode of the file it leaves. A different inode means a new
    // file took the old name.
    auto write = [](std::uint32_t rate, std::uint16_t junctions) {
        SynthSettings settings;
        settings.sampleRate = rate;
        settings.tractWidthJunctions = junctions;
        RaisedCosineSource source(&settings);
        source.build();
        EXPECT_TRUE(source.dumpProblem().empty()) << source.dumpProblem();
        struct stat file {};
        EXPECT_EQ(::stat("RaisedCosine.wav", &file), 0);
        return file.st_ino;
    };
    const ino_t first = write(44100, 7);
    EXPECT_EQ(write(44100, 7), first) << "the same bytes: the file is kept";
    const ino_t wider = write(44100, 9);
    EXPECT_NE(wider, first) << "another width: replaced";
    EXPECT_NE(write(88200, 9), wider) << "another rate in the header: replaced";
    EXPECT_EQ(WavProbe::read("RaisedCosine.wav").sampleRate, 88200u);
    EXPECT_EQ(filesInWorkingDirectory(), std::vector<std::string>{"RaisedCosine.wav"});
}

}  // namespace

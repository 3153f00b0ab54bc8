/*
 * Checks that TractGrid::derive turns a grid dimension, a sample rate and the tract's length and
 * width in metres into a spatial step, a count of sections along the tract and a count of
 * junctions across it. It covers all eight dimension and rate pairs, the float rounding of the
 * length, and zero sections for bad input.
 */
#include <gtest/gtest.h>

#include "engine/TractGrid.h"

// The grid of every dimension and rate the panel offers, for the panel's 0.175 m by 0.05 m tract.
TEST(TractGridTest, DerivesStepSectionsAndOddWidthForAllEightRuns) {
    const struct {
        unsigned dimension;
        std::uint32_t rate;
        double stepMillimetres;
        std::uint32_t sections;
        std::uint32_t across;
    } cases[] = {
        {1, 22050, 15.55556, 11, 3},  {1, 44100, 7.77778, 22, 7},   {1, 88200, 3.88889, 44, 13},
        {1, 176400, 1.94444, 89, 25}, {2, 22050, 21.99888, 7, 3},   {2, 44100, 10.99944, 15, 5},
        {2, 88200, 5.49972, 31, 9},   {2, 176400, 2.74986, 63, 19},
    };
    for (const auto& c : cases) {
        // The sections are the length over the step, cut down to a whole number: at 1D and 44100
        // Hz, 0.175 m / 7.77778 mm is 22.5, which gives 22.
        const TractGrid grid = TractGrid::derive(c.dimension, c.rate, 0.175f, 0.05f);
        SCOPED_TRACE(std::to_string(c.dimension) + "D at " + std::to_string(c.rate) + " Hz");
        EXPECT_NEAR(grid.spatialStep * 1000.0, c.stepMillimetres, 0.00001);
        EXPECT_EQ(grid.tractSections, c.sections);
        EXPECT_EQ(grid.tractWidthJunctions, c.across);
        EXPECT_EQ(grid.tractWidthJunctions % 2, 1u);
    }
}

TEST(TractGridTest, LengthIsTakenAsItsThirtyTwoBitValue) {
    // 0.175 as a double gives exactly 90 sections at 176.4 kHz; the settings' float gives 89.
    EXPECT_EQ(TractGrid::derive(1, 176400, 0.175f, 0.05f).tractSections, 89u);
    EXPECT_EQ(TractGrid::derive(1, 176400, 0.1751f, 0.05f).tractSections, 90u);
}

TEST(TractGridTest, NoGridForNonsenseInput) {
    EXPECT_EQ(TractGrid::derive(0, 44100, 0.175f, 0.05f).tractSections, 0u);
    EXPECT_EQ(TractGrid::derive(1, 0, 0.175f, 0.05f).tractSections, 0u);
    EXPECT_EQ(TractGrid::derive(1, 44100, -0.175f, 0.05f).tractSections, 0u);
    // A length this large still yields no grid, as zero does.
    EXPECT_EQ(TractGrid::derive(1, 44100, 1e30f, 0.05f).tractSections, 0u);
}

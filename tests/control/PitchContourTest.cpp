#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "control/PitchContour.h"

TEST(PitchContourTest, GlidesOnALogScaleBetweenPointsAndHoldsOutside) {
    PitchContour contour;
    std::string error;
    ASSERT_TRUE(PitchContour::parse(" 110:0.5, 220:1.0 ,165:1.5, 165:2,330:2,", contour, error)) << error;
    ASSERT_EQ(contour.points().size(), 5u);
    const struct {
        double seconds, hz;
    } cases[] = {
        {0.0, 110.0},
        {0.5, 110.0},
        {0.75, 110.0 * std::sqrt(2.0)},  // half way: the geometric mean
        {1.0, 220.0},
        {1.25, std::sqrt(220.0 * 165.0)},
        {1.9, 165.0},
        {2.0, 330.0},
        {9.0, 330.0},  // equal times make a jump; after the end, the last pitch
    };
    for (const auto& c : cases) EXPECT_NEAR(contour.hzAt(c.seconds), c.hz, 1e-9) << c.seconds;
    EXPECT_EQ(contour.lastSeconds(), 2.0);
}

TEST(PitchContourTest, BadContoursAreRefusedWithTheOffendingItem) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "empty item"},
        {"110", "is not HZ:SECONDS"},
        {"110:x", "is not HZ:SECONDS"},
        {"abc:1", "is not HZ:SECONDS"},
        {"10:0", "outside 20 to 2000 Hz"},
        {"3000:0", "outside"},
        {"110:1, 220:0.5", "never go back"},
        {"110:-1", "never go back"},
        {"110:0,,220:1", "empty item"},
        {"nan:0", "is not HZ:SECONDS"},
    };
    for (const auto& c : cases) {
        PitchContour contour;
        std::string error;
        EXPECT_FALSE(PitchContour::parse(c.text, contour, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
    }
}

// A long contour (10 000 points, an hour) gives, at every instant, the pitch of the segment that
// holds it: the same numbers as going through the points one by one, jumps included.
TEST(PitchContourTest, ALongContourGivesTheSegmentsPitchEverywhere) {
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        const double seconds = 0.36 * i - (i % 100 == 50 ? 0.36 : 0.0);  // some equal times: jumps
        text += std::to_string(80 + (i * 37) % 900) + ":" + std::to_string(seconds) + ",";
    }
    PitchContour contour;
    std::string error;
    ASSERT_TRUE(PitchContour::parse(text, contour, error)) << error;
    const auto& points = contour.points();
    ASSERT_EQ(points.size(), 10000u);
    // The plain way: the first point after the instant, scanned from the start.
    const auto scanned = [&](double seconds) {
        if (seconds <= points.front().seconds) return points.front().hz;
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (seconds >= points[i].seconds) continue;
            const double fraction =
                (seconds - points[i - 1].seconds) / (points[i].seconds - points[i - 1].seconds);
            return points[i - 1].hz * std::pow(points[i].hz / points[i - 1].hz, fraction);
        }
        return points.back().hz;
    };
    for (double seconds = -1.0; seconds < 3610.0; seconds += 0.7919)
        ASSERT_EQ(contour.hzAt(seconds), scanned(seconds)) << seconds;
    for (const PitchContour::Point& point : points)
        ASSERT_EQ(contour.hzAt(point.seconds), scanned(point.seconds));
}

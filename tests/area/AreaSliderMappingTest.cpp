// The mapping between area slider positions and the tract's profile values, in both directions.

#include <gtest/gtest.h>

#include <cmath>

#include "area/AreaSliderMapping.h"

namespace {

// Inverse diameters (1/m) of a plausible vowel table: 10 mm at the widest, 2.5 mm at the
// narrowest section.
constexpr float widest = 100.0f;     // minArea: the smallest profile value
constexpr float narrowest = 400.0f;  // maxArea: the largest profile value
constexpr int range = 2000;

}  // namespace

TEST(AreaSliderMapping, ScaleSpansTheTableExtremesOverTheRange) {
    const float scale = AreaSliderMapping::sliderScale(narrowest, widest, 2.0f, range);
    EXPECT_FLOAT_EQ(scale, static_cast<float>((1.0 / (100.0 * 100.0) - 1.0 / (400.0 * 400.0)) / 2000.0));
    // Swapping the extremes gives the same magnitude.
    EXPECT_FLOAT_EQ(AreaSliderMapping::sliderScale(widest, narrowest, 2.0f, range), scale);
}

TEST(AreaSliderMapping, AMissingVowelTableGivesNoScale) {
    EXPECT_EQ(AreaSliderMapping::sliderScale(0.0f, 0.0f, 2.0f, range), 0.0f);
    EXPECT_EQ(AreaSliderMapping::sliderScale(400.0f, 0.0f, 2.0f, range), 0.0f);
    // Without a scale no position stands for a value, and nothing is shown below the top.
    EXPECT_EQ(AreaSliderMapping::valueFor(1000, 0.0f, 2.0f, range), 0.0f);
    EXPECT_EQ(AreaSliderMapping::positionFor(1.0e4, 0.0f, range), 0);
    EXPECT_EQ(AreaSliderMapping::positionFor(0.0, 1.0e-5f, range), 0);
}

TEST(AreaSliderMapping, WideSectionsSitAtTheTopAndConstrictionsLower) {
    for (float power : {1.0f, 2.0f, 4.0f}) {
        const float scale = AreaSliderMapping::sliderScale(narrowest, widest, power, range);
        const int wide = AreaSliderMapping::positionFor(std::pow(widest, power), scale, range);
        const int middle = AreaSliderMapping::positionFor(std::pow(200.0, power), scale, range);
        const int narrow = AreaSliderMapping::positionFor(std::pow(narrowest, power), scale, range);
        // The widest section lands beyond the top and is held there by the clamp.
        EXPECT_EQ(wide, 0) << power;
        EXPECT_LT(wide, middle) << power;
        EXPECT_LT(middle, narrow) << power;
        EXPECT_LE(narrow, range - 1) << power;
    }
    // A profile value far beyond the table's narrowest is held at the bottom.
    const float scale = AreaSliderMapping::sliderScale(narrowest, widest, 1.0f, range);
    EXPECT_EQ(AreaSliderMapping::positionFor(1.0e9, scale, range), range - 1);
}

TEST(AreaSliderMapping, APositionAndTheValueItSetsMapBackToTheSamePosition) {
    for (float power : {1.0f, 1.75f, 2.0f, 4.0f}) {
        const float scale = AreaSliderMapping::sliderScale(narrowest, widest, power, range);
        for (int position = 0; position < range; position += 37) {
            const float value = AreaSliderMapping::valueFor(position, scale, power, range);
            ASSERT_GT(value, 0.0f);
            const int shown =
                AreaSliderMapping::positionFor(std::pow(static_cast<double>(value), power), scale, range);
            // Truncation in both directions may cost one step, never more.
            EXPECT_NEAR(shown, position, 1) << "power " << power << ", position " << position;
        }
        // Moving a slider down asks for a larger profile value: a narrower section.
        EXPECT_LT(AreaSliderMapping::valueFor(100, scale, power, range),
                  AreaSliderMapping::valueFor(1900, scale, power, range));
    }
}

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "analysis/TubeShape.h"
#include "area/AreaFunction.h"
#include "support/ScratchDirectory.h"

namespace {

TEST(TubeShape, TurnsInverseDiametersIntoAreasAndGridPointsIntoDistances) {
    // 50 1/m is a 2 cm diameter: pi cm². 100 1/m is 1 cm: pi/4 cm².
    const float values[] = {50.0f, 100.0f, 25.0f, 0.0f};
    const TubeShape tube(values, 4, 343.0 / 44100.0);
    ASSERT_EQ(tube.size(), 4u);
    EXPECT_NEAR(tube.area(0), std::numbers::pi, 1e-12);
    EXPECT_NEAR(tube.area(1), std::numbers::pi / 4.0, 1e-12);
    EXPECT_NEAR(tube.area(2), 4.0 * std::numbers::pi, 1e-12);
    EXPECT_EQ(tube.area(3), 0.0);  // a value that stands for no tube, not an infinite area
    EXPECT_NEAR(tube.distance(3), 3.0 * 34300.0 / 44100.0, 1e-12);
    EXPECT_NEAR(tube.length(), tube.distance(3), 1e-12);
    EXPECT_NEAR(tube.largestArea(), 4.0 * std::numbers::pi, 1e-12);
}

class TubeShapeFile : public ScratchDirectoryTest {};

TEST_F(TubeShapeFile, SavesOneAreaPerLineEachEndedByALineFeed) {
    const float values[] = {static_cast<float>(100.0 / (2.0 * std::sqrt(3.0 / std::numbers::pi))), 200.0f};
    const TubeShape tube(values, 2, 0.01);
    std::string problem;
    ASSERT_TRUE(tube.save("shape.txt", &problem)) << problem;
    std::ifstream in("shape.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "3\n0.19635\n");  // 3 cm², then pi (0.25 cm)² to six digits
}

// The point of saving: a shape made with the sliders comes back, point for point, when the saved
// file is loaded like any vowel file at the same grid (and spread over any other grid).
TEST_F(TubeShapeFile, SavedShapeLoadsBackThroughTheAreaFunctionLoader) {
    std::filesystem::create_directories("InputFiles/VowelAreaFunctions/Mine");
    constexpr std::uint16_t sections = 22;  // 1D at 44.1 kHz
    AreaFunction shape("MRI\\Additional\\A-bart", sections);
    ASSERT_FALSE(shape.fileMissing());
    // Reshape it as sliders and glides would: a constriction in the middle, wide open lips.
    shape.setValue(10, 400.0f);
    shape.setValue(sections, 30.0f);

    const TubeShape tube(shape, 343.0 / 44100.0);
    std::string problem;
    ASSERT_TRUE(tube.save("InputFiles/VowelAreaFunctions/Mine/Reshaped.txt", &problem)) << problem;

    const AreaFunction loaded("Mine\\Reshaped", sections);
    ASSERT_FALSE(loaded.fileMissing());
    EXPECT_EQ(loaded.readCount(), sections + 1);
    for (std::int32_t i = 0; i <= sections; ++i) {
        EXPECT_NEAR(loaded.value(i), shape.value(i), 2e-5 * shape.value(i)) << "point " << i;
    }

    // At another rate the saved points are spread over the new grid: the ends stay the ends.
    const AreaFunction finer("Mine\\Reshaped", 44);
    EXPECT_NEAR(finer.value(0), shape.value(0), 2e-5 * shape.value(0));
    EXPECT_NEAR(finer.value(44), 30.0f, 2e-5 * 30.0f);
    EXPECT_NEAR(finer.value(20), 400.0f, 2e-5 * 400.0f);
}

TEST_F(TubeShapeFile, SayingWhyWhenTheFileCannotBeWrittenOrThereIsNothingToSave) {
    const float values[] = {50.0f};
    std::string problem;
    EXPECT_FALSE(TubeShape(values, 1, 0.01).save("no/such/folder/shape.txt", &problem));
    EXPECT_NE(problem.find("no/such/folder/shape.txt"), std::string::npos) << problem;
    EXPECT_FALSE(TubeShape().save("empty.txt", &problem));
    EXPECT_FALSE(std::filesystem::exists("empty.txt"));
}

}  // namespace

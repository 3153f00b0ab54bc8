#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "analysis/TubeShape.h"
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

TEST_F(TubeShapeFile, SayingWhyWhenTheFileCannotBeWrittenOrThereIsNothingToSave) {
    const float values[] = {50.0f};
    std::string problem;
    EXPECT_FALSE(TubeShape(values, 1, 0.01).save("no/such/folder/shape.txt", &problem));
    EXPECT_NE(problem.find("no/such/folder/shape.txt"), std::string::npos) << problem;
    EXPECT_FALSE(TubeShape().save("empty.txt", &problem));
    EXPECT_FALSE(std::filesystem::exists("empty.txt"));
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "area/AreaFunction.h"
#include "support/ScratchDirectory.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Writes an area file under the working directory's input folder.
void writeAreas(const ScratchDirectory& scratch, const std::string& relative, const std::string& text) {
    scratch.writeFile("InputFiles/VowelAreaFunctions/" + relative + ".txt", text);
}

std::vector<float> profileOf(const AreaFunction& shape) {
    std::vector<float> values;
    for (std::int32_t i = 0; i < shape.profile().count(); ++i) values.push_back(shape.value(i));
    return values;
}

// 1/d of an area in cm², as the resampling computes a single raw point.
double inverseDiameter(double area) {
    return 1.0 / (0.02 * std::sqrt(area * static_cast<double>(0.31830987f)));
}

// Every test that loads a shape works in a scratch directory of its own.
class AreaFunctionTest : public ScratchDirectoryTest {};

}  // namespace

TEST(CountedArrayTest, ReadsOutsideTheRangeAsZeroAndIgnoresWritesThere) {
    CountedArray<float> values(3);
    values.set(0, 1.5f);
    values.set(2, 2.5f);
    values.set(-1, 9.0f);
    values.set(3, 9.0f);
    EXPECT_EQ(values.count(), 3);
    EXPECT_EQ(values.get(0), 1.5f);
    EXPECT_EQ(values.get(1), 0.0f);
    EXPECT_EQ(values.get(2), 2.5f);
    EXPECT_EQ(values.get(-1), 0.0f);
    EXPECT_EQ(values.get(3), 0.0f);

    const CountedArray<double> empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.get(0), 0.0);
}

// --- Resampling -------------------------------------------------------------------------------

struct ResampleCase {
    const char* label;
    std::string text;
    std::uint16_t sections;
    std::vector<float> expected;
    float tolerance;
};

class ResampleTest : public ScratchDirectoryTest, public ::testing::WithParamInterface<ResampleCase> {};

TEST_P(ResampleTest, SpreadsTheRawAreasEvenlyAsInverseDiameters) {
    const ResampleCase& c = GetParam();
    writeAreas(scratch, "shape", c.text);
    const AreaFunction shape("shape", c.sections);

    ASSERT_EQ(shape.pointCount(), c.sections + 1);
    const std::vector<float> profile = profileOf(shape);
    ASSERT_EQ(profile.size(), c.expected.size());
    for (std::size_t i = 0; i < profile.size(); ++i)
        EXPECT_NEAR(profile[i], c.expected[i], c.tolerance) << "point " << i;
    EXPECT_FALSE(shape.fileMissing());
}

std::string areasText(std::initializer_list<double> areas) {
    std::string text;
    for (double area : areas) text += std::to_string(area) + "\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResampleTest,
    ::testing::Values(
        // Diameters 2 cm and 4 cm; the middle point interpolates the diameters, not the areas.
        ResampleCase{
            "TwoAreasOntoThreePoints", areasText({kPi, 4 * kPi}), 2, {50.0f, 33.333336f, 25.0f}, 1e-4f},
        // A zero area enters the third point through its 0.1 mm diameter.
        ResampleCase{
            "ZeroAreaInsideTheRange", "2\n4\n1\n0\n3\n", 3, {62.6657f, 53.1736f, 261.2378f, 51.1663f}, 1e-4f},
        // One value: every point is that section.
        ResampleCase{"OneValue", "2\n", 4, std::vector<float>(5, static_cast<float>(inverseDiameter(2.0))),
                     1e-4f},
        // As many values as points: each point is its own section.
        ResampleCase{"AsManyValuesAsPoints",
                     "1\n2\n3\n",
                     2,
                     {static_cast<float>(inverseDiameter(1.0)), static_cast<float>(inverseDiameter(2.0)),
                      static_cast<float>(inverseDiameter(3.0))},
                     1e-4f},
        // Only the sampled sections count; those in between are skipped, not averaged.
        ResampleCase{"MoreValuesThanPointsSkipsSections",
                     "1\n100\n2\n100\n3\n",
                     2,
                     {static_cast<float>(inverseDiameter(1.0)), static_cast<float>(inverseDiameter(2.0)),
                      static_cast<float>(inverseDiameter(3.0))},
                     1e-4f}),
    [](const ::testing::TestParamInfo<ResampleCase>& info) { return std::string(info.param.label); });

TEST_F(AreaFunctionTest, ExtremesDescribeTheShapeAsLoaded) {
    writeAreas(scratch, "shape", areasText({kPi, 4 * kPi}));
    AreaFunction shape("shape", 2);
    EXPECT_FLOAT_EQ(shape.maxValue(), 50.0f);
    EXPECT_FLOAT_EQ(shape.minValue(), 25.0f);

    // Glides and sliders edit the profile in place; the extremes stay those of the loaded shape.
    shape.setValue(1, 1000.0f);
    EXPECT_EQ(shape.value(1), 1000.0f);
    EXPECT_FLOAT_EQ(shape.maxValue(), 50.0f);
}

TEST_F(AreaFunctionTest, ElevenSectionsGiveTwelvePointsWhateverTheFileHolds) {
    std::string many;
    for (int i = 1; i <= 44; ++i) many += std::to_string(0.5 * i) + "\n";
    for (const std::string& text : {std::string("2\n"), many}) {
        writeAreas(scratch, "shape", text);
        const AreaFunction shape("shape", 11);
        EXPECT_EQ(shape.pointCount(), 12);
        EXPECT_EQ(shape.profile().count(), 12);
        EXPECT_EQ(shape.value(12), 0.0f);  // one past the lips reads as nothing
    }
}

TEST_F(AreaFunctionTest, LastPointIsTheLastSectionDespiteRounding) {
    // 44 values onto 12 points: the step 43/11 is not exact in single precision.
    std::string text;
    for (int i = 0; i < 43; ++i) text += "1\n";
    text += "5\n";
    writeAreas(scratch, "shape", text);
    const AreaFunction shape("shape", 11);
    EXPECT_NEAR(shape.value(11), inverseDiameter(5.0), 1e-3);
    EXPECT_NEAR(shape.value(0), inverseDiameter(1.0), 1e-4);
}

// --- Loading ----------------------------------------------------------------------------------

struct LoadCase {
    const char* label;
    std::string text;
    std::uint16_t readCount;
};

class LoadTest : public ScratchDirectoryTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, CountsOnlyNumbersFollowedByWhiteSpaceUpToTheFirstText) {
    writeAreas(scratch, "shape", GetParam().text);
    // With as many points as values, each point shows the value read at its index.
    const AreaFunction shape("shape", static_cast<std::uint16_t>(GetParam().readCount - 1));
    ASSERT_EQ(shape.readCount(), GetParam().readCount);
    const float expected[] = {1.5f, 2.0f, 3.25f};
    for (std::int32_t i = 0; i < shape.readCount(); ++i)
        EXPECT_NEAR(shape.value(i), inverseDiameter(expected[i]), 1e-3) << "value " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadTest,
    ::testing::Values(LoadCase{"FinalLineEnd", "1.5\n2.0\n3.25\n", 3},
                      LoadCase{"NoFinalLineEndDropsTheLastNumber", "1.5\n2.0\n3.25", 2},
                      LoadCase{"LetterStopsReading", "1.5\nx\n2.0\n", 1},
                      LoadCase{"AnyWhiteSpaceAndNumberForm", "  1.5\t2e0 \r\n325e-2\n", 3}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.label); });

TEST_F(AreaFunctionTest, FileWithoutNumbersGivesTheFallbackTubeAndSaysSo) {
    writeAreas(scratch, "empty", "");
    writeAreas(scratch, "words", "closed\n");
    const float tube = static_cast<float>(1.0 / (0.02 * std::sqrt(3.0 * static_cast<double>(0.31830987f))));
    for (const char* name : {"absent", "empty", "words"}) {
        const AreaFunction shape(name, 11);
        EXPECT_EQ(shape.readCount(), 0) << name;
        EXPECT_TRUE(shape.fileMissing()) << name;
        ASSERT_EQ(shape.profile().count(), 12) << name;
        for (std::int32_t i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(shape.value(i), tube) << name << " point " << i;
        EXPECT_FLOAT_EQ(shape.maxValue(), tube) << name;
        EXPECT_FLOAT_EQ(shape.minValue(), tube) << name;
    }
}

TEST_F(AreaFunctionTest, NameWithDirectoryLevelsIsLookedUpBelowThePrefix) {
    writeAreas(scratch, "MRI/Additional/A-test", "2\n");
    const AreaFunction shape("MRI\\Additional\\A-test", 3);
    EXPECT_EQ(shape.readCount(), 1);
    EXPECT_FALSE(shape.fileMissing());
    EXPECT_EQ(shape.path(), "InputFiles/VowelAreaFunctions/MRI/Additional/A-test.txt");
}

TEST_F(AreaFunctionTest, NegativeAreaIsTakenAsClosedNotAsNaN) {
    writeAreas(scratch, "shape", "-2\n");
    const AreaFunction shape("shape", 2);
    for (std::int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(shape.value(i), 10000.0f);
}

TEST_F(AreaFunctionTest, ShippedShapesLoadFromBesideTheProgram) {
    // Nothing below the scratch directory: the data directory beside the test program is used,
    // as an installed program started from anywhere would.
    const AreaFunction shape("MRI\\Additional\\A-bart", 11);
    EXPECT_FALSE(shape.fileMissing());
    EXPECT_GT(shape.readCount(), 0);
    EXPECT_NE(shape.path().find("share/phonarium/InputFiles/VowelAreaFunctions/MRI/Additional/A-bart.txt"),
              std::string::npos);
    EXPECT_GT(shape.minValue(), 0.0f);
    EXPECT_GE(shape.maxValue(), shape.minValue());
}

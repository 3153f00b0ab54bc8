#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "area/AreaFunction.h"
#include "support/HostileInputs.h"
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

// The physical acoustics' placement: the file's sections laid end to end over the tract, each
// point reading the tube where it lies. A point that falls on a section's centre reads that
// section; the end points read the end sections (each section keeps its length, where the spread
// placement would give the first and last only the grid's half sections).
class CentredResampleTest : public ScratchDirectoryTest,
                            public ::testing::WithParamInterface<ResampleCase> {};

TEST_P(CentredResampleTest, PutsEachSectionWhereItLiesAlongTheTube) {
    const ResampleCase& c = GetParam();
    writeAreas(scratch, "shape", c.text);
    const AreaFunction shape("shape", c.sections, AreaFunction::Placement::Centred);
    ASSERT_EQ(shape.pointCount(), c.sections + 1);
    const std::vector<float> profile = profileOf(shape);
    ASSERT_EQ(profile.size(), c.expected.size());
    for (std::size_t i = 0; i < profile.size(); ++i)
        EXPECT_NEAR(profile[i], c.expected[i], c.tolerance) << "point " << i;
}

// Inverse diameters of 1, 2, 3 and 4 cm, and of their midpoints.
constexpr float d1 = 100.0f, d2 = 50.0f, d3 = 100.0f / 3.0f, d4 = 25.0f;
constexpr float d15 = 100.0f / 1.5f, d25 = 40.0f, d35 = 100.0f / 3.5f;

INSTANTIATE_TEST_SUITE_P(
    Cases, CentredResampleTest,
    ::testing::Values(
        // Four sections over eight: the odd points lie on the centres, the even ones between.
        ResampleCase{"FourSectionsOntoNinePoints",
                     areasText({0.25 * kPi, kPi, 2.25 * kPi, 4 * kPi}),
                     8,
                     {d1, d1, d15, d2, d25, d3, d35, d4, d4},
                     1e-3f},
        // Four sections over four: every inner point lies where two sections meet.
        ResampleCase{"FourSectionsOntoFivePoints",
                     areasText({0.25 * kPi, kPi, 2.25 * kPi, 4 * kPi}),
                     4,
                     {d1, d15, d25, d35, d4},
                     1e-3f},
        // Four sections over two: the middle point is where the second and third meet.
        ResampleCase{"FourSectionsOntoThreePoints",
                     areasText({0.25 * kPi, kPi, 2.25 * kPi, 4 * kPi}),
                     2,
                     {d1, d25, d4},
                     1e-3f}),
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

TEST_P(LoadTest, CountsOnlyNumbersFollowedByWhiteSpace) {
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
                      // Some editors begin a UTF-8 file with a byte-order mark; it is not part of a number.
                      LoadCase{"ByteOrderMark",
                               "\xEF\xBB\xBF"
                               "1.5\n2.0\n3.25\n",
                               3},
                      LoadCase{"AnyWhiteSpaceAndNumberForm", "  1.5\t2e0 \r\n325e-2\n", 3},
                      // A plus sign is read as a stream reads it, as ".5" is.
                      LoadCase{"PlusSigns", "+1.5\n+2e0\n+3.25\n", 3}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.label); });

// A number too small for a double is a closed section, however it is written: with an exponent or
// with five thousand zeros after the point.
TEST_F(AreaFunctionTest, TinyNumbersAreClosedSectionsHoweverTheyAreWritten) {
    for (const std::string& tiny : {std::string("1e-5000"), "0." + std::string(5000, '0') + "1",
                                    "+0." + std::string(400, '0') + "25e10"}) {
        writeAreas(scratch, "shape", "2\n" + tiny + "\n3\n");
        const AreaFunction shape("shape", 2);
        EXPECT_EQ(shape.status(), InputFile::Status::Ready) << shape.problem();
        EXPECT_EQ(shape.readCount(), 3) << tiny.substr(0, 12);
    }
}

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

// --- Refused files ---------------------------------------------------------------------------

// A file whose words are not all areas is refused as a whole: the uniform tube stands in (as for a
// missing file) and the problem names the line, instead of the shape being cut off or read as
// another shape.
struct RefusedCase {
    const char* label;
    std::string text;
    const char* problem;  // what problem() must contain
};

class RefusedAreaFileTest : public ScratchDirectoryTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedAreaFileTest, GivesTheTubeAndNamesTheProblem) {
    writeAreas(scratch, "shape", GetParam().text);
    const AreaFunction shape("shape", 11);
    EXPECT_TRUE(shape.fileMissing());
    EXPECT_EQ(shape.status(), InputFile::Status::Unusable);
    EXPECT_NE(shape.problem().find(GetParam().problem), std::string::npos) << shape.problem();
    EXPECT_EQ(shape.readCount(), 0);
    const float tube = static_cast<float>(inverseDiameter(3.0));
    for (std::int32_t i = 0; i < 12; ++i) EXPECT_NEAR(shape.value(i), tube, 1e-3) << "point " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedAreaFileTest,
    ::testing::Values(
        RefusedCase{"Letter", "1.5\nx\n2.0\n", "line 2: \"x\" is not a number"},
        RefusedCase{"NumberAndWord", "3 abc\n", "line 1: \"abc\" is not a number"},
        RefusedCase{"CommaDecimal", "1,2\n", "line 1: \"1,2\" uses a comma as the decimal mark"},
        RefusedCase{"CommaDecimalLater", "2.5\n3\n0,75\n", "line 3: \"0,75\""},
        RefusedCase{"NanPartWay", "2\n3\nnan\n4\n", "line 3: \"nan\" is not a finite area"},
        RefusedCase{"InfPartWay", "2\ninf\n", "line 2: \"inf\" is not a finite area"},
        RefusedCase{"BeyondAFloat", "2\n1e308\n3\n", "line 2: \"1e308\" is too large"},
        RefusedCase{"BeyondADouble", "2\n1e999\n", "line 2: \"1e999\" is too large"},
        RefusedCase{"Negative", "2\n-2\n", "line 2: \"-2\" is a negative area"},
        RefusedCase{"AllZeros", "0\n0\n0.0\n", "every area in it is zero"},
        RefusedCase{"Empty", "", "holds no areas"},
        RefusedCase{"OnlyWhiteSpace", " \n\t\n", "holds no areas"},
        RefusedCase{"Binary", std::string("\x7f\x01\xfe\n2\n", 5), "line 1: \"???\" is not a number"},
        RefusedCase{"BeyondADoubleWithoutAnExponent", "2\n1" + std::string(400, '0') + "\n", "is too large"},
        // Text saved as UTF-16 is named as such, with or without its byte-order mark.
        RefusedCase{"Utf16LittleEndian",
                    std::string("\xFF\xFE"
                                "2\0.\0"
                                "5\0\n\0",
                                10),
                    "UTF-16 text (little-endian)"},
        RefusedCase{"Utf16BigEndian",
                    std::string("\xFE\xFF\0"
                                "2\0\n",
                                6),
                    "UTF-16 text (big-endian)"},
        RefusedCase{"Utf16WithoutMark",
                    std::string("2\0\n\0"
                                "3\0\n\0",
                                8),
                    "UTF-16 text"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.label); });

TEST_F(AreaFunctionTest, MissingUnreadableAndUnusableAreToldApart) {
    ASSERT_TRUE(makeFifo("InputFiles/VowelAreaFunctions/pipe.txt"));
    std::filesystem::create_directories("InputFiles/VowelAreaFunctions/folder.txt");
    writeAreas(scratch, "words", "closed\n");
    const struct {
        const char* name;
        InputFile::Status status;
        const char* problem;
    } cases[] = {{"absent", InputFile::Status::Missing, "does not exist"},
                 {"pipe", InputFile::Status::Unreadable, "named pipe"},
                 {"folder", InputFile::Status::Unreadable, "folder"},
                 {"words", InputFile::Status::Unusable, "\"closed\" is not a number"}};
    for (const auto& c : cases) {
        bool returned = returnsWithoutAWriter("InputFiles/VowelAreaFunctions/pipe.txt", [&] {
            const AreaFunction shape(c.name, 11);
            EXPECT_EQ(shape.status(), c.status) << c.name;
            EXPECT_NE(shape.problem().find(c.problem), std::string::npos)
                << c.name << ": " << shape.problem();
            EXPECT_TRUE(shape.fileMissing()) << c.name;
        });
        EXPECT_TRUE(returned) << c.name << " hung";
    }
}

TEST_F(AreaFunctionTest, AFileLargerThanSixteenMegabytesIsRefusedUnread) {
    // Sparse: 64 MiB that take no disk space.
    ASSERT_TRUE(makeSparse("InputFiles/VowelAreaFunctions/vast.txt", {'2', '\n'}, 64ull << 20));
    const AreaFunction shape("vast", 11);
    EXPECT_EQ(shape.status(), InputFile::Status::Unusable);
    EXPECT_NE(shape.problem().find("more than the"), std::string::npos) << shape.problem();
}

TEST_F(AreaFunctionTest, ALoopOfLinksIsReportedNotReplacedByTheInstalledCopy) {
    // The shipped A-bart exists beside the program; a broken one here must not be quietly
    // swapped for it.
    ASSERT_TRUE(makeLinkLoop("InputFiles/VowelAreaFunctions/MRI/Additional/A-bart.txt"));
    const AreaFunction shape("MRI\\Additional\\A-bart", 11);
    EXPECT_FALSE(shape.usedInstalledCopy());
    EXPECT_EQ(shape.status(), InputFile::Status::Unreadable);
    EXPECT_NE(shape.problem().find("loop"), std::string::npos) << shape.problem();
    EXPECT_EQ(shape.path(), "InputFiles/VowelAreaFunctions/MRI/Additional/A-bart.txt");
}

TEST_F(AreaFunctionTest, ShippedShapesLoadFromBesideTheProgram) {
    // Nothing below the scratch directory: the data directory beside the test program is used,
    // as an installed program started from anywhere would.
    const AreaFunction shape("MRI\\Additional\\A-bart", 11);
    EXPECT_FALSE(shape.fileMissing());
    EXPECT_TRUE(shape.usedInstalledCopy());
    EXPECT_GT(shape.readCount(), 0);
    EXPECT_NE(shape.path().find("share/phonarium/InputFiles/VowelAreaFunctions/MRI/Additional/A-bart.txt"),
              std::string::npos);
    EXPECT_GT(shape.minValue(), 0.0f);
    EXPECT_GE(shape.maxValue(), shape.minValue());
}

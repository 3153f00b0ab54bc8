#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "area/AreaFunction.h"
#include "engine/VowelTable.h"
#include "support/ScratchDirectory.h"

namespace {

std::string fileOf(const VowelTable::Entry& entry) {
    std::string name = entry.name;
    for (char& c : name)
        if (c == '\\') c = '/';
    return name + ".txt";
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every shape of the table as a two-section tube of one area (cm²), written below the scratch
// directory, where the loader looks first.
void writeUniformShapes(const ScratchDirectory& scratch, double area) {
    for (const VowelTable::Entry& entry : VowelTable::entries())
        scratch.writeFile("InputFiles/VowelAreaFunctions/" + fileOf(entry),
                          std::to_string(area) + "\n" + std::to_string(area) + "\n");
}

void writeShape(const ScratchDirectory& scratch, int loadPosition, const std::string& text) {
    scratch.writeFile("InputFiles/VowelAreaFunctions/" + fileOf(VowelTable::entries()[loadPosition]), text);
}

class VowelTableTest : public ScratchDirectoryTest {};

}  // namespace

TEST_F(VowelTableTest, LoadsAllTwentyShapesOfTheDataOntoTheRunsGrid) {
    // No files in the scratch directory: the shipped data beside the test program is used.
    const VowelTable table(11);
    for (int position = 0; position < VowelTable::shapeCount; ++position) {
        EXPECT_EQ(table.shapeAt(position).pointCount(), 12) << VowelTable::entries()[position].name;
        EXPECT_FALSE(table.shapeAt(position).fileMissing()) << table.shapeAt(position).path();
    }
    EXPECT_TRUE(table.missingFiles().empty());
    EXPECT_GT(table.maxArea(), table.minArea());
}

TEST_F(VowelTableTest, ExtremesCoverReferenceNasalTractAndVowelsButNotTheConsonants) {
    writeUniformShapes(scratch, 3.0);
    writeShape(scratch, 1, "0.5\n0.5\n");     // nasal tract: the narrowest counted shape
    writeShape(scratch, 8, "12.0\n12.0\n");   // "beet - i": the widest counted shape
    writeShape(scratch, 13, "0.05\n0.05\n");  // "k-cat": narrower than all of them
    writeShape(scratch, 19, "40.0\n40.0\n");  // "t-tip": wider than all of them
    const VowelTable table(7);

    // Profile values are inverse diameters: the narrowest tube has the largest value.
    EXPECT_EQ(table.maxArea(), table.shapeAt(1).maxValue());
    EXPECT_EQ(table.minArea(), table.shapeAt(8).minValue());
    EXPECT_GT(table.shapeAt(13).maxValue(), table.maxArea());
    EXPECT_LT(table.shapeAt(19).minValue(), table.minArea());
}

TEST_F(VowelTableTest, EveryVowelIndexNamesItsShapeWithTipAndPetSwapped) {
    const char* expected[VowelTable::vowelIndexCount] = {
        "QWR.txt",    "3-bird.txt", "A-bart.txt", "ae-bat.txt", "O-ball.txt", "V-but.txt", "E-bet.txt",
        "i-beet.txt", "I-bit.txt",  "Q-bod.txt",  "u-food.txt", "U-foot.txt", "k-cat.txt", "l-Leg.txt",
        "m-mit.txt",  "N-ing.txt",  "n-not.txt",  "t-tip.txt",  "p-pet.txt"};
    const VowelTable table(11);
    for (std::uint32_t index = 0; index < VowelTable::vowelIndexCount; ++index) {
        const AreaFunction* shape = table.shapeForVowel(index);
        ASSERT_NE(shape, nullptr) << index;
        EXPECT_TRUE(endsWith(shape->path(), std::string("/") + expected[index]))
            << index << ": " << shape->path();
    }
    EXPECT_EQ(table.shapeForVowel(19), nullptr);
    EXPECT_EQ(table.shapeForVowel(0xFFFFFFFFu), nullptr);
}

TEST_F(VowelTableTest, UnreadableShapeIsNamedInWordsAndStillTakesPart) {
    writeUniformShapes(scratch, 3.0);
    writeShape(scratch, 11, "");  // "food - u": an empty file
    const VowelTable table(11);

    ASSERT_EQ(table.missingFiles().size(), 1u);
    const std::string message = table.missingFiles().front();
    EXPECT_NE(message.find("u-food.txt"), std::string::npos) << message;
    EXPECT_NE(message.find("food - u"), std::string::npos) << message;
    EXPECT_EQ(table.shapeForVowel(10)->pointCount(), 12);
}

// Symbols and words win over numbers ("3" is the symbol of "bird - 3"); "#3" is always index 3, and
// a bare number that is no symbol is an index too. The shapes' file names find them as well.
TEST(VowelNamesTest, FindsVowelsByCaptionWordSymbolFileNameOrIndex) {
    const struct {
        const char* name;
        int index;  // -1: not a vowel
    } cases[] = {
        {"bart - A", 2},
        {"bart-A", 2},
        {"  beet  -  i ", 7},
        {"BEET", 7},
        {"i", 7},
        {"I", 8},
        {"u", 10},
        {"U", 11},
        {"foot", 11},
        {"3", 1},
        {"#3", 3},
        {"ae", 3},
        {"QWR", 0},
        {"#0", 0},
        {"#18", 18},
        {"#19", -1},
        {"#i", -1},
        {"#", -1},
        {"tip", 17},
        {"pet - p", 18},
        {"n", 16},
        {"N", 15},
        {"18", 18},
        {"0", 0},
        {"19", -1},
        {"-1", -1},
        {"", -1},
        {"beat", -1},
        {"AE", -1},
        {"bart - i", -1},
        // The shapes' file names, as the area functions are called.
        {"m-mit", 14},
        {"n-not", 16},
        {"N-ing", 15},
        {"A-bart", 2},
        {"I-bit", 8},
        {"i-bit", -1},
    };
    for (const auto& c : cases) {
        const auto found = VowelTable::findVowel(c.name);
        if (c.index < 0)
            EXPECT_FALSE(found.has_value()) << '"' << c.name << '"';
        else
            EXPECT_EQ(found.value_or(99), static_cast<std::uint32_t>(c.index)) << '"' << c.name << '"';
    }
    EXPECT_EQ(VowelTable::captionOf(17), "tip - t");
    EXPECT_EQ(VowelTable::captionOf(19), "");
}

// Every name --list-vowels prints finds its shape: the caption, the shape's file as listed
// ("MRI/JASAPaper/l-Leg", with either slash) and its last part ("l-Leg", with its capital).
TEST(VowelTableNames, EveryNameTheListPrintsIsAccepted) {
    int checked = 0;
    for (const VowelTable::Entry& entry : VowelTable::entries()) {
        if (entry.vowelIndex < 0) continue;
        const auto index = static_cast<std::uint32_t>(entry.vowelIndex);
        std::string file = entry.name;
        std::replace(file.begin(), file.end(), '\\', '/');
        const std::string stem = file.substr(file.rfind('/') + 1);
        for (const std::string& name : {std::string(entry.caption), file, stem, std::string(entry.name)}) {
            EXPECT_EQ(VowelTable::findVowel(name).value_or(99), index) << '"' << name << '"';
            ++checked;
        }
    }
    EXPECT_EQ(checked, 4 * static_cast<int>(VowelTable::vowelIndexCount));
    EXPECT_EQ(VowelTable::findVowel("l-Leg").value_or(99), 13u);
    EXPECT_FALSE(VowelTable::findVowel("MRI/JASAPaper/l-Le").has_value());
}

#include <gtest/gtest.h>

#include <string>

#include "analysis/PublishedComparison.h"
#include "analysis/PublishedFormants.h"
#include "support/ScratchDirectory.h"

namespace {

const char* vowelShapes[] = {"3-bird", "ae-bat", "O-ball", "V-but",  "E-bet",
                             "i-beet", "I-bit",  "U-foot", "A-bart", "u-food"};

class PublishedFormantsFile : public ScratchDirectoryTest {};

// Run from an empty working directory, so the table must be found beside the program.
TEST_F(PublishedFormantsFile, TheInstalledTableHoldsBothKindsForTheMeasuredVowels) {
    PublishedFormants table;
    std::string problem;
    ASSERT_TRUE(table.loadInstalled(&problem)) << problem;
    for (const char* shape : vowelShapes) {
        for (const char* kind : {"measured", "calculated"}) {
            const auto entry = table.find(shape, kind);
            ASSERT_TRUE(entry) << shape << " " << kind;
            // Every adult vowel has F1 < F2 < F3 inside the speech range.
            EXPECT_LT(200.0, entry->f1);
            EXPECT_LT(entry->f1, entry->f2);
            EXPECT_LT(entry->f2, entry->f3);
            EXPECT_LT(entry->f3, 4000.0);
        }
    }
    const auto beet = table.find("i-beet", "measured");
    EXPECT_EQ(beet->f1, 333.0);
    EXPECT_EQ(beet->f2, 2332.0);
    EXPECT_EQ(beet->f3, 2986.0);
    EXPECT_FALSE(table.find("Q-bod", "measured"));  // a constructed shape: nothing published
}

// The Analysis window names the published vowel nearest to what the model sounds: each vowel's own
// measured F1 and F2 find it, so do values a few per cent off, and /l/ is never one of them.
TEST_F(PublishedFormantsFile, TheNearestVowelIsTheOneWhoseSpeechFormantsLieClosest) {
    PublishedFormants table;
    ASSERT_TRUE(table.loadInstalled());
    const PublishedComparison comparison(table);
    EXPECT_EQ(comparison.vowels().size(), std::size(vowelShapes));
    for (const PublishedComparison::Vowel& vowel : comparison.vowels()) {
        EXPECT_NE(vowel.shape, "l-Leg");
        ASSERT_TRUE(vowel.calculated) << vowel.shape;
        const PublishedComparison::Vowel* found = comparison.nearest(vowel.measured.f1, vowel.measured.f2);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->shape, vowel.shape);
    }
    // /A/ of the physical chain without the fossae: 11 % high in F1, 3 % low in F2.
    const PublishedComparison::Vowel* a = comparison.nearest(837.0, 1165.0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->shape, "A-bart");
    EXPECT_NEAR(PublishedComparison::percent(837.0, a->measured.f1), 11.0, 0.1);
    EXPECT_EQ(comparison.nearest(0.0, 1000.0), nullptr);
    // The vowel chosen, by its file: /A/ and /V/ lie close enough to be taken for each other.
    ASSERT_NE(comparison.find("/data/InputFiles/VowelAreaFunctions/MRI\\Additional\\A-bart.txt"), nullptr);
    EXPECT_EQ(comparison.find("MRI\\Additional\\A-bart.txt")->shape, "A-bart");
    EXPECT_EQ(comparison.find("V-but")->shape, "V-but");
    EXPECT_EQ(comparison.find("MRI\\Additional\\Q-bod.txt"), nullptr);
}

TEST_F(PublishedFormantsFile, ReportsAMissingFileAndAMalformedRowInPlainWords) {
    PublishedFormants table;
    std::string problem;
    EXPECT_FALSE(table.load("nowhere.csv", &problem));
    EXPECT_NE(problem.find("nowhere.csv"), std::string::npos);

    scratch.writeFile("bad.csv",
                      "shape,kind,F1,F2,F3,source\n"
                      "i-beet,measured,333,2332,2986,a paper, with a comma\n"
                      "I-bit,measured,518,two thousand,2605,a paper\n");
    EXPECT_FALSE(table.load("bad.csv", &problem));
    EXPECT_NE(problem.find("Line 3"), std::string::npos) << problem;
    EXPECT_TRUE(table.entries().empty());

    scratch.writeFile(
        "good.csv", "shape,kind,F1,F2,F3,source\r\ni-beet,measured,333,2332,2986,a paper, with a comma\r\n");
    ASSERT_TRUE(table.load("good.csv", &problem)) << problem;
    ASSERT_EQ(table.entries().size(), 1u);
    EXPECT_EQ(table.entries()[0].source, "a paper, with a comma");
}

TEST(PublishedFormants, SymbolIsTheNameBeforeTheDash) {
    EXPECT_EQ(PublishedFormants::symbolOf("ae-bat"), "ae");
    EXPECT_EQ(PublishedFormants::symbolOf("3-bird"), "3");
    EXPECT_EQ(PublishedFormants::symbolOf("QWR"), "QWR");
}

}  // namespace

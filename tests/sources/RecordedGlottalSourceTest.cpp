#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/SynthSettings.h"
#include "sources/RecordedGlottalSource.h"
#include "support/ScratchDirectory.h"

namespace {

const std::string kGlottalName = ".\\InputFiles\\Glottal\\LFVib750ms44100.wav";
const std::string kGlottalFile = "InputFiles/Glottal/LFVib750ms44100.wav";

void putU16(std::string& bytes, std::uint32_t value) {
    bytes += static_cast<char>(value & 0xff);
    bytes += static_cast<char>((value >> 8) & 0xff);
}
void putU32(std::string& bytes, std::uint32_t value) {
    putU16(bytes, value & 0xffff);
    putU16(bytes, value >> 16);
}

// A 16-bit mono PCM file at 44.1 kHz; `declaredFrames` may lie about how many samples follow.
std::string wav16(const std::vector<std::int16_t>& samples, std::uint32_t declaredFrames) {
    std::string bytes = "RIFF";
    putU32(bytes, 36 + 2 * declaredFrames);
    bytes += "WAVEfmt ";
    putU32(bytes, 16);
    putU16(bytes, 1);
    putU16(bytes, 1);
    putU32(bytes, 44100);
    putU32(bytes, 88200);
    putU16(bytes, 2);
    putU16(bytes, 16);
    bytes += "data";
    putU32(bytes, 2 * declaredFrames);
    for (const std::int16_t s : samples) putU16(bytes, static_cast<std::uint16_t>(s));
    return bytes;
}

class RecordedGlottalSourceTest : public ScratchDirectoryTest {
protected:
    RecordedGlottalSourceTest() { settings.sampleRate = 44100; }
    SynthSettings settings;
};

TEST_F(RecordedGlottalSourceTest, ReadsTheFileNamedWithBackslashesScaledToHalfFullScale) {
    const std::vector<std::int16_t> samples{0, 32767, -32768, 1000, -1};
    scratch.writeFile(kGlottalFile, wav16(samples, 5));
    const RecordedGlottalSource source(kGlottalName, &settings);

    EXPECT_FALSE(source.fileMissing());
    EXPECT_EQ(source.path(), kGlottalName);
    EXPECT_EQ(source.sampleRate(), 44100);
    ASSERT_EQ(source.length(), 5);
    for (std::int32_t i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(source.table().get(i), samples[static_cast<std::size_t>(i)] / 65535.0) << i;
    }
}

TEST_F(RecordedGlottalSourceTest, FileShorterThanItsHeaderClaimsGivesTheFramesPresent) {
    scratch.writeFile(kGlottalFile, wav16({100, 200, 300}, 1000000));
    const RecordedGlottalSource source(kGlottalName, &settings);
    EXPECT_FALSE(source.fileMissing());
    ASSERT_EQ(source.length(), 3);
    EXPECT_DOUBLE_EQ(source.table().get(2), 300 / 65535.0);
}

TEST_F(RecordedGlottalSourceTest, MissingFileGivesSilenceAndSaysSo) {
    // A name found neither here nor in the data directory beside the program.
    const RecordedGlottalSource source(".\\InputFiles\\Glottal\\NoSuchTrain.wav", &settings);
    EXPECT_TRUE(source.fileMissing());
    EXPECT_EQ(source.length(), 0);
    EXPECT_TRUE(source.table().empty());
    EXPECT_EQ(source.table().get(0), 0.0);
}

TEST_F(RecordedGlottalSourceTest, UnusableFileGivesSilenceAndSaysSo) {
    std::string notRiff = wav16({1, 2, 3}, 3);
    notRiff.replace(0, 4, "RIFX");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},           {"text", "this is not a sound file at all, just words in a text file"},
        {"not RIFF", notRiff},        {"header cut short", wav16({1, 2, 3}, 3).substr(0, 30)},
        {"no samples", wav16({}, 0)},
    };
    for (const auto& c : cases) {
        scratch.writeFile(kGlottalFile, c.bytes);
        const RecordedGlottalSource source(kGlottalName, &settings);
        EXPECT_TRUE(source.fileMissing()) << c.what;
        EXPECT_EQ(source.length(), 0) << c.what;
        EXPECT_TRUE(source.table().empty()) << c.what;
    }
}

TEST(RecordedGlottalFileName, EachSupportedRateHasItsOwnFile) {
    EXPECT_EQ(RecordedGlottalSource::fileNameFor(22050), ".\\InputFiles\\Glottal\\LFVib750ms22050.wav");
    EXPECT_EQ(RecordedGlottalSource::fileNameFor(176400), ".\\InputFiles\\Glottal\\LFVib750ms176400.wav");
    EXPECT_EQ(RecordedGlottalSource::fileNameFor(48000), "");
}

}  // namespace

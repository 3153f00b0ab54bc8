/*
 * Tests RecordedGlottalSource, which loads a glottal recording named by a backslashed relative
 * path into a table. Full-scale 16-bit samples read as about ±0.5. WAV bytes are built by hand or
 * with WavEncoder inside a scratch directory. Each source's status (Ready, Missing, Unusable,
 * Unreadable), its problem text and its table are then checked. Every refusal must leave the table
 * empty, so the run gets silence. Further cases cover truncated and oversized sparse files, an
 * unsupported rate, channel count or bit depth, and a pipe, folder or link loop in place of the
 * file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audiofile/WavEncoder.h"
#include "settings/SynthSettings.h"
#include "sources/RecordedGlottalSource.h"
#include "support/HostileInputs.h"
#include "support/ScratchDirectory.h"

namespace {

// This is the name the source is given. The next constant is the same file as a forward-slash
// path, which is where the tests write it.
const std::string kGlottalName = ".\\InputFiles\\Glottal\\LFVib750ms44100.wav";
const std::string kGlottalFile = "InputFiles/Glottal/LFVib750ms44100.wav";

// WAV fields are little-endian, low byte first.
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
    // The RIFF size counts the 36 bytes of the WAVE tag, the fmt chunk and the data chunk header,
    // plus the data that follows.
    putU32(bytes, 36 + 2 * declaredFrames);
    bytes += "WAVEfmt ";
    putU32(bytes, 16);
    // Format tag 1 (PCM), then one channel.
    putU16(bytes, 1);
    putU16(bytes, 1);
    putU32(bytes, 44100);
    // Byte rate 44100 × 2 and block align 2 follow from mono 16-bit samples.
    putU32(bytes, 88200);
    putU16(bytes, 2);
    putU16(bytes, 16);
    bytes += "data";
    // The data size comes from declaredFrames, not from the samples actually appended, so a header
    // can promise more than the file holds.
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
        // Dividing by 65535 maps 32767 to just under 0.5 and −32768 to just over −0.5.
        EXPECT_DOUBLE_EQ(source.table().get(i), samples[static_cast<std::size_t>(i)] / 65535.0) << i;
    }
}

TEST_F(RecordedGlottalSourceTest, FileCutShortIsRefusedRatherThanPlayedAsABuzz) {
    // A 100-byte cut of a real train held 28 samples and looped them as a buzz.
    scratch.writeFile(kGlottalFile, wav16({100, 200, 300}, 32875));
    const RecordedGlottalSource source(kGlottalName, &settings);
    EXPECT_TRUE(source.fileMissing());
    EXPECT_EQ(source.status(), InputFile::Status::Unusable);
    EXPECT_NE(source.problem().find("cut short: its header promises 32875 samples, the file holds 3"),
              std::string::npos)
        << source.problem();
    EXPECT_EQ(source.length(), 0);
}

// Glottal files in every encoding the reader takes play the same train; files that cannot be
// played as the run's excitation are refused with the reason.
struct GlottalCase {
    const char* label;
    WavEncoding encoding;
    std::uint16_t channels;
    std::uint32_t rate;
    const char* refusal;  // nullptr: accepted
};

// This makes gtest print a case by its label instead of dumping the struct's bytes.
void PrintTo(const GlottalCase& c, std::ostream* out) {
    *out << c.label;
}

class GlottalEncodingTest : public RecordedGlottalSourceTest,
                            public ::testing::WithParamInterface<GlottalCase> {};

TEST_P(GlottalEncodingTest, PlaysOrIsRefusedWithTheReason) {
    const GlottalCase& c = GetParam();
    WavEncoder encoder(c.encoding, c.channels, c.rate);
    // Each of the 100 frames holds one sample per channel, written interleaved.
    for (int i = 0; i < 100 * c.channels; ++i) {
        const double x = std::sin(0.1 * i) * 0.9;
        if (c.encoding.kind == WavEncoding::Kind::Float)
            encoder.real(x);
        else
            encoder.pcm(static_cast<std::int64_t>(std::ldexp(x, c.encoding.bits - 1)));
    }
    std::filesystem::create_directories(std::filesystem::path(kGlottalFile).parent_path());
    encoder.file().save(kGlottalFile);
    const RecordedGlottalSource source(kGlottalName, &settings);
    if (c.refusal) {
        EXPECT_EQ(source.status(), InputFile::Status::Unusable);
        EXPECT_NE(source.problem().find(c.refusal), std::string::npos) << source.problem();
        EXPECT_EQ(source.length(), 0);
        return;
    }
    ASSERT_EQ(source.status(), InputFile::Status::Ready) << source.problem();
    ASSERT_EQ(source.length(), 100);
    for (std::int32_t i = 0; i < 100; ++i)
        EXPECT_EQ(source.table().get(i), encoder.expected()[static_cast<std::size_t>(i)]) << "sample " << i;
    // Every encoding reads at the level of the 16-bit file: about half of 0.9.
    double peak = 0.0;
    for (std::int32_t i = 0; i < 100; ++i) peak = std::max(peak, std::fabs(source.table().get(i)));
    // A 0.9 sine read at half scale peaks near 0.45, whatever the encoding.
    EXPECT_NEAR(peak, 0.45, 0.01);
}

WavEncoding encoded(WavEncoding::Kind kind, std::uint16_t bits, bool extensible = false) {
    WavEncoding e;
    e.kind = kind;
    e.bits = bits;
    e.extensible = extensible;
    return e;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlottalEncodingTest,
    ::testing::Values(GlottalCase{"Pcm8", encoded(WavEncoding::Kind::Pcm, 8), 1, 44100, nullptr},
                      GlottalCase{"Pcm24", encoded(WavEncoding::Kind::Pcm, 24), 1, 44100, nullptr},
                      GlottalCase{"Pcm32", encoded(WavEncoding::Kind::Pcm, 32), 1, 44100, nullptr},
                      GlottalCase{"Float32", encoded(WavEncoding::Kind::Float, 32), 1, 44100, nullptr},
                      GlottalCase{"Float64Extensible", encoded(WavEncoding::Kind::Float, 64, true), 1, 44100,
                                  nullptr},
                      GlottalCase{"Stereo", encoded(WavEncoding::Kind::Pcm, 16), 2, 44100,
                                  "2 channels; a glottal recording must be mono"},
                      GlottalCase{"OtherRate", encoded(WavEncoding::Kind::Pcm, 16), 1, 22050,
                                  "recorded at 22050 Hz, but this run is at 44100 Hz"},
                      GlottalCase{"TwelveBit", encoded(WavEncoding::Kind::Pcm, 12), 1, 44100, "12-bit PCM"}),
    [](const ::testing::TestParamInfo<GlottalCase>& info) { return std::string(info.param.label); });

TEST_F(RecordedGlottalSourceTest, ASparseFileClaimingGigabytesIsRefusedBeforeAnythingIsAllocated) {
    // 256 MiB of zeros that take no disk space behind a header claiming 0xFFFFFFFF bytes: the
    // reader used to allocate a double for every 16-bit sample, four bytes per byte of file (1 GiB here).
    std::string head = wav16({}, 0);
    // Bytes 40 to 43 hold the data chunk's size; here all four are 0xFF.
    for (int i = 40; i < 44; ++i) head[static_cast<std::size_t>(i)] = '\xff';
    // 256ull << 20 is 256 MiB.
    ASSERT_TRUE(makeSparse(kGlottalFile, std::vector<std::uint8_t>(head.begin(), head.end()), 256ull << 20));
    const std::uint64_t before = peakResidentBytes();
    const RecordedGlottalSource source(kGlottalName, &settings);
    // The reader may grow peak memory by at most 32 MiB while refusing the file.
    EXPECT_LT(peakResidentBytes() - before, 32ull << 20);
    EXPECT_EQ(source.status(), InputFile::Status::Unusable);
    // 3043 s matches 256 MiB of 16-bit mono at 44100 Hz (88200 bytes a second), not the header's
    // claim. The reported length therefore follows the file's real size.
    EXPECT_NE(source.problem().find("holds 3043 s of sound; a glottal recording may hold at most 60 s"),
              std::string::npos)
        << source.problem();
    EXPECT_EQ(source.length(), 0);
}

TEST_F(RecordedGlottalSourceTest, APipeOrAFolderInPlaceOfTheFileNeverHangs) {
    const std::filesystem::path fifo = kGlottalFile;
    for (const char* kind : {"pipe", "folder", "loop"}) {
        // The tree is cleared each round so the previous kind does not stay in the way of the
        // next.
        std::filesystem::remove_all("InputFiles");
        if (std::string(kind) == "pipe") {
            ASSERT_TRUE(makeFifo(fifo));
        } else if (std::string(kind) == "folder") {
            std::filesystem::create_directories(fifo);
        } else {
            ASSERT_TRUE(makeLinkLoop(fifo));
        }
        // The construction runs inside returnsWithoutAWriter. Its result says whether the
        // construction came back, which matters because a pipe with no writer could block an open.
        const bool returned = returnsWithoutAWriter(fifo, [&] {
            const RecordedGlottalSource source(kGlottalName, &settings);
            EXPECT_EQ(source.status(), InputFile::Status::Unreadable) << kind;
            // A path that exists but cannot be read as a file is reported as it is. It is not
            // replaced by an installed copy.
            EXPECT_FALSE(source.usedInstalledCopy()) << kind;
            EXPECT_NE(source.problem().find(std::string(kind) == "pipe"     ? "named pipe"
                                            : std::string(kind) == "folder" ? "folder"
                                                                            : "loop"),
                      std::string::npos)
                << source.problem();
            EXPECT_EQ(source.length(), 0);
        });
        EXPECT_TRUE(returned) << kind << " hung";
    }
}

TEST_F(RecordedGlottalSourceTest, MissingFileGivesSilenceAndSaysSo) {
    // A name found neither here nor in the data directory beside the program.
    const RecordedGlottalSource source(".\\InputFiles\\Glottal\\NoSuchTrain.wav", &settings);
    EXPECT_TRUE(source.fileMissing());
    EXPECT_EQ(source.status(), InputFile::Status::Missing);
    EXPECT_EQ(source.problem(), "it does not exist");
    EXPECT_EQ(source.length(), 0);
    EXPECT_TRUE(source.table().empty());
    // Reading past the end of an empty table gives 0.0, so playback is silent.
    EXPECT_EQ(source.table().get(0), 0.0);
}

TEST_F(RecordedGlottalSourceTest, UnusableFileGivesSilenceAndSaysSo) {
    std::string notRiff = wav16({1, 2, 3}, 3);
    // The RIFX tag replaces RIFF, so an otherwise well-formed file must still be refused.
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
        // fileMissing() is true for an unusable file as well as for an absent one.
        EXPECT_TRUE(source.fileMissing()) << c.what;
        EXPECT_EQ(source.status(), InputFile::Status::Unusable) << c.what;
        EXPECT_FALSE(source.problem().empty()) << c.what;
        EXPECT_EQ(source.length(), 0) << c.what;
        EXPECT_TRUE(source.table().empty()) << c.what;
    }
}

TEST(RecordedGlottalFileName, EachSupportedRateHasItsOwnFile) {
    EXPECT_EQ(RecordedGlottalSource::fileNameFor(22050), ".\\InputFiles\\Glottal\\LFVib750ms22050.wav");
    EXPECT_EQ(RecordedGlottalSource::fileNameFor(176400), ".\\InputFiles\\Glottal\\LFVib750ms176400.wav");
    // 48000 Hz has no recording, so the name is empty.
    EXPECT_EQ(RecordedGlottalSource::fileNameFor(48000), "");
}

}  // namespace

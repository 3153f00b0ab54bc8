/*
 * Checks the program's WAV reader and writer against header bytes built independently by WavBytes.
 * Writing goes open, writeHeader with a format, seekToData, writeBytes, then writeHeader with only
 * a frame count, which rewrites the two size fields. Reading goes open, then readHeader, which
 * fills the format and a frame count that is bounded by the bytes actually present. Malformed
 * headers, calls made without a stream and frame counts that would overflow the 32-bit size fields
 * must all fail without writing partial results.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "audiofile/WavBytes.h"
#include "audiofile/WaveFile.h"
#include "support/ScratchDirectory.h"

namespace {

// Builds 16-bit mono, so one frame is two bytes; at the default 22050 Hz the byte rate is 44100.
WaveFormat monoSixteenBit(std::uint32_t rate = 22050) {
    WaveFormat format;
    format.channels = 1;
    format.sampleRate = rate;
    format.byteRate = 2 * rate;
    format.blockAlign = 2;
    format.bitsPerSample = 16;
    return format;
}

class WaveFileTest : public ScratchDirectoryTest {};

}  // namespace

// The RIFF size of 36 counts the four "WAVE" bytes, the 24-byte "fmt " chunk and the eight-byte
// "data" chunk header.
TEST_F(WaveFileTest, EmptyMonoFileIsExactlyTheFortyFourByteHeader) {
    WaveFile wave;
    ASSERT_TRUE(wave.open("empty.wav", true));
    const WaveFormat format = monoSixteenBit(22050);
    ASSERT_TRUE(wave.writeHeader(0, &format));
    ASSERT_TRUE(wave.close());

    const std::vector<std::uint8_t> expected = WavBytes()
                                                   .tag("RIFF")
                                                   .u32(36)
                                                   .tag("WAVE")
                                                   .tag("fmt ")
                                                   .u32(16)
                                                   .u16(1)
                                                   .u16(1)
                                                   .u32(22050)
                                                   .u32(44100)
                                                   .u16(2)
                                                   .u16(16)
                                                   .tag("data")
                                                   .u32(0)
                                                   .bytes;
    EXPECT_EQ(fileBytes("empty.wav"), expected);
}

TEST_F(WaveFileTest, PatchingTheSizesReturnsToTheEndOfTheData) {
    WaveFile wave;
    ASSERT_TRUE(wave.open("growing.wav", true));
    const WaveFormat format = monoSixteenBit();
    ASSERT_TRUE(wave.writeHeader(0, &format));
    ASSERT_TRUE(wave.seekToData());
    const std::vector<std::uint8_t> tenFrames(20, 0x11);
    ASSERT_TRUE(wave.writeBytes(tenFrames.data(), tenFrames.size()));
    // This is called with no format, so it reuses the format from the first writeHeader; it
    // changes only the two size fields, 36 + 20 = 56 and 20.
    ASSERT_TRUE(wave.writeHeader(10));
    // The next bytes land right after the ten frames (byte 64), not over the header.
    const std::uint8_t marker[2] = {0xAB, 0xCD};
    ASSERT_TRUE(wave.writeBytes(marker, 2));
    ASSERT_TRUE(wave.close());

    // That gives 44 header bytes, 20 data bytes starting at byte 44, and the marker at bytes 64
    // and 65.
    const std::vector<std::uint8_t> bytes = fileBytes("growing.wav");
    ASSERT_EQ(bytes.size(), 66u);
    EXPECT_EQ(u32At(bytes, 4), 56u);
    EXPECT_EQ(u32At(bytes, 40), 20u);
    EXPECT_EQ(bytes[44], 0x11);
    EXPECT_EQ(bytes[64], 0xAB);
    EXPECT_EQ(bytes[65], 0xCD);
}

TEST_F(WaveFileTest, ReadsBackAStandardHeaderAndLeavesTheStreamWhereItWas) {
    // Two channels of 24 bits make six-byte frames, so the 30 data bytes hold five frames.
    WavBytes wav = WavBytes::header(2, 24, 6 * 5, 16, {}, 48000);
    wav.raw(std::vector<std::uint8_t>(30, 0));
    wav.save("standard.wav");

    WaveFile wave;
    ASSERT_TRUE(wave.open("standard.wav", false));
    WaveFormat format;
    std::uint32_t frames = 0;
    ASSERT_TRUE(wave.readHeader(&format, &frames));
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.sampleRate, 48000u);
    EXPECT_EQ(format.byteRate, 48000u * 6);
    EXPECT_EQ(format.blockAlign, 6);
    EXPECT_EQ(format.bitsPerSample, 24);
    EXPECT_EQ(frames, 5u);
    EXPECT_EQ(wave.dataStart(), 44);
    EXPECT_EQ(wave.format().blockAlign, 6);

    // readHeader must restore the stream position, so the first four bytes read afterwards are
    // still "RIFF".
    char start[4];
    ASSERT_TRUE(wave.readBytes(start, 4));
    EXPECT_EQ(std::memcmp(start, "RIFF", 4), 0);
    EXPECT_TRUE(wave.close());
    // A second close fails because the stream is already gone.
    EXPECT_FALSE(wave.close());
}

TEST_F(WaveFileTest, StepsOverAChunkBetweenFormatAndData) {
    // The extra chunk is 12 bytes: its tag, its size field and a four-byte body. That moves the
    // "data" tag to byte 48 and the samples to byte 56.
    const std::vector<std::uint8_t> list = WavBytes().tag("LIST").u32(4).tag("INFO").bytes;
    WavBytes wav = WavBytes::header(1, 16, 8, 16, list);
    wav.raw({1, 0, 2, 0, 3, 0, 4, 0});
    wav.save("list.wav");

    WaveFile wave;
    ASSERT_TRUE(wave.open("list.wav", false));
    WaveFormat format;
    std::uint32_t frames = 0;
    ASSERT_TRUE(wave.readHeader(&format, &frames));
    EXPECT_EQ(frames, 4u);
    EXPECT_EQ(wave.dataStart(), 56);
    ASSERT_TRUE(wave.seekToData());
    std::uint8_t first[2];
    ASSERT_TRUE(wave.readBytes(first, 2));
    EXPECT_EQ(first[0], 1);
}

TEST_F(WaveFileTest, AnEighteenByteFormatChunkIsWalkedOverByItsSize) {
    // The "data" tag lies two bytes off the word steps counted from offset 36: a reader that
    // searched for it in steps of four called this valid file missing.
    WavBytes wav = WavBytes::header(1, 16, 4, 18);
    // The samples start at 46, which is 12 bytes of RIFF header, 8 + 18 for "fmt ", then 8 for the
    // "data" header.
    wav.raw({1, 0, 2, 0}).save("fmt18.wav");
    WaveFile wave;
    ASSERT_TRUE(wave.open("fmt18.wav", false));
    WaveFormat format;
    std::uint32_t frames = 0;
    ASSERT_TRUE(wave.readHeader(&format, &frames));
    EXPECT_EQ(frames, 2u);
    EXPECT_EQ(wave.dataStart(), 46);
}

struct RejectCase {
    const char* label;
    std::vector<std::uint8_t> bytes;
};

// Each case writes its bytes to a file named after its label, and that label also names the test
// instance.
class WaveFileRejectTest : public ScratchDirectoryTest, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(WaveFileRejectTest, RejectsTheHeader) {
    const std::string name = std::string(GetParam().label) + ".wav";
    WavBytes{GetParam().bytes}.save(name);
    WaveFile wave;
    ASSERT_TRUE(wave.open(name, false));
    WaveFormat format;
    std::uint32_t frames = 0;
    EXPECT_FALSE(wave.readHeader(&format, &frames));
    // The frame count must stay zero when the header is rejected.
    EXPECT_EQ(frames, 0u);
}

// Adds count bytes of sample data after the header.
std::vector<std::uint8_t> withSamples(WavBytes wav, std::size_t count) {
    wav.raw(std::vector<std::uint8_t>(count, 0x7f));
    return wav.bytes;
}

// Cuts the file short; at 30 bytes the cut falls inside the "fmt " chunk.
std::vector<std::uint8_t> cutAfter(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Starts from a valid header and sample data, then replaces only the leading "RIFF" tag.
std::vector<std::uint8_t> startingWith(const char* tag) {
    std::vector<std::uint8_t> bytes = withSamples(WavBytes::header(1, 16, 8), 8);
    std::memcpy(bytes.data(), tag, 4);
    return bytes;
}

// With zero channels the block alignment is zero, so frames cannot be counted. The NoDataTag
// header ends on a "LIST" tag that has no size and no body.
INSTANTIATE_TEST_SUITE_P(
    Cases, WaveFileRejectTest,
    ::testing::Values(RejectCase{"NotRiff", startingWith("RIFX")},
                      RejectCase{"ZeroBlockAlign", withSamples(WavBytes::header(0, 16, 8), 8)},
                      RejectCase{"TruncatedInsideTheHeader",
                                 cutAfter(withSamples(WavBytes::header(1, 16, 8), 8), 30)},
                      RejectCase{"NoDataTag", WavBytes()
                                                  .tag("RIFF")
                                                  .u32(28)
                                                  .tag("WAVE")
                                                  .tag("fmt ")
                                                  .u32(16)
                                                  .u16(1)
                                                  .u16(1)
                                                  .u32(8000)
                                                  .u32(16000)
                                                  .u16(2)
                                                  .u16(16)
                                                  .tag("LIST")
                                                  .bytes},
                      RejectCase{"EmptyFile", {}}),
    [](const ::testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.label); });

// The frame count is the smaller of the claimed size and the bytes present, divided by two and
// rounded down. So 0xFFFFFFF0 claimed with 20 present gives 10, 400 claimed with 21 present gives
// 10 (the odd byte is dropped), and 6 claimed with 20 present gives 3.
TEST_F(WaveFileTest, FramesAreBoundedByTheBytesTheFileHolds) {
    struct Case {
        std::uint32_t claimedBytes;
        std::size_t presentBytes;
        std::uint32_t frames;
    };
    // A header may lie: a reader must never loop or allocate for data that is not there.
    for (const Case& c :
         {Case{0xFFFFFFF0u, 20, 10}, Case{0xFFFFFFFFu, 0, 0}, Case{400, 21, 10}, Case{6, 20, 3}}) {
        WavBytes wav = WavBytes::header(1, 16, c.claimedBytes);
        wav.raw(std::vector<std::uint8_t>(c.presentBytes, 0));
        wav.save("liar.wav");
        WaveFile wave;
        ASSERT_TRUE(wave.open("liar.wav", false));
        WaveFormat format;
        // The nonzero start value shows that readHeader really stores the count, including zero.
        std::uint32_t frames = 12345;
        ASSERT_TRUE(wave.readHeader(&format, &frames));
        EXPECT_EQ(frames, c.frames) << "claimed " << c.claimedBytes << ", present " << c.presentBytes;
    }
}

// No open has been made yet, so every call below has no stream to work on.
TEST_F(WaveFileTest, EveryOperationFailsWithoutAStream) {
    WaveFile wave;
    WaveFormat format;
    std::uint8_t byte = 0;
    EXPECT_FALSE(wave.writeHeader(0, &format));
    EXPECT_FALSE(wave.writeBytes(&byte, 1));
    EXPECT_FALSE(wave.readBytes(&byte, 1));
    EXPECT_FALSE(wave.seekToData());
    EXPECT_FALSE(wave.readHeader(&format));
    EXPECT_FALSE(wave.close());
    // Opening fails when the directory or, for reading, the file does not exist.
    EXPECT_FALSE(wave.open("missing/dir/file.wav", true));
    EXPECT_FALSE(wave.open("absent.wav", false));

    ASSERT_TRUE(wave.open("first.wav", true));
    // A WaveFile that already holds an open stream refuses another open.
    EXPECT_FALSE(wave.open("second.wav", true));
    EXPECT_FALSE(wave.readHeader(nullptr));
}

// The header's sizes are 32-bit: 2^31 frames of 16-bit mono (3.4 h at 176.4 kHz) would wrap the
// data size to 0. The largest count that fits is accepted; one more is refused, never wrapped.
TEST_F(WaveFileTest, FrameCountsWhoseSizesWouldWrapAreRefused) {
    const WaveFormat format = monoSixteenBit(176400);
    // For two-byte frames this is (0xffffffff − 36) / 2 = 2147483629. The RIFF size is then 36 +
    // 4294967258 = 4294967294, which still fits in 32 bits.
    const std::uint64_t largest = WaveFile::maxFrames(format.blockAlign);
    EXPECT_EQ(largest, (0xffffffffull - 36) / 2);
    WaveFile::Header header{};
    ASSERT_TRUE(WaveFile::encodeHeader(format, largest, header));
    EXPECT_EQ(u32At(std::vector<std::uint8_t>(header.begin(), header.end()), 4), 36u + 2u * largest);
    // largest + 1 would need a RIFF size of 4294967296, which is one past the 32-bit range.
    for (const std::uint64_t frames : {largest + 1, std::uint64_t{1} << 31, std::uint64_t{1} << 32}) {
        WaveFile::Header untouched{};
        EXPECT_FALSE(WaveFile::encodeHeader(format, frames, untouched)) << frames;
        // A refused encode must leave the caller's header buffer all zero, not partly filled.
        EXPECT_EQ(untouched, WaveFile::Header{}) << frames;
    }

    WaveFile wave;
    ASSERT_TRUE(wave.open("long.wav", true));
    // The refused count writes nothing to the file, and a later header of zero frames still
    // succeeds.
    EXPECT_FALSE(wave.writeHeader(0x80000000u, &format));
    EXPECT_TRUE(wave.writeHeader(0));
    ASSERT_TRUE(wave.close());
}

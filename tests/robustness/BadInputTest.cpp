// Input files a user may hand the program by mistake or on purpose: area files that are binary,
// enormous or hold meaningless areas, and WAV files whose headers do not fit their bytes. Each
// gives a clear result (a usable shape, a rejected header, silence) and never a crash, a hang or
// a value that would blow up the tract models. The plain cases (an empty file, a single number, a
// lying data size, an eighteen-byte format chunk) are in the area and audiofile suites.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "area/AreaFunction.h"
#include "audiofile/SampleSpool.h"
#include "audiofile/WavBytes.h"
#include "audiofile/WaveFile.h"
#include "support/ScratchDirectory.h"

namespace {

// Inverse diameters of a closed (0.1 mm) and of the widest (10 m) section the loader admits.
constexpr float kClosed = 10000.0f;
constexpr float kWidest = 0.1f;

// The models raise profile values to the area power (1 .. 4) in single precision and form
// (z1 - z0) / (z1 + z0): every powered value must be a finite, non-zero float.
void expectUsableByTheModels(const AreaFunction& shape, const std::string& label) {
    ASSERT_EQ(shape.profile().count(), shape.pointCount()) << label;
    for (std::int32_t i = 0; i < shape.pointCount(); ++i) {
        const float value = shape.value(i);
        EXPECT_GE(value, kWidest) << label << " point " << i;
        EXPECT_LE(value, kClosed * 1.0001f) << label << " point " << i;
        for (const double power : {1.0, 2.0, 4.0}) {
            const auto powered = static_cast<float>(std::pow(static_cast<double>(value), power));
            EXPECT_TRUE(std::isfinite(powered) && powered >= std::numeric_limits<float>::min())
                << label << " point " << i << " power " << power;
        }
    }
}

struct AreaFileCase {
    const char* label;
    std::string text;
    std::uint16_t sections;
    std::uint16_t readCount;
    bool fallback;  // the file gave no number: the uniform stand-in tube
};

void PrintTo(const AreaFileCase& c, std::ostream* out) {
    *out << c.label;
}

class BadAreaFileTest : public ScratchDirectoryTest, public ::testing::WithParamInterface<AreaFileCase> {};
class HugeAreaFileTest : public ScratchDirectoryTest {};

TEST_P(BadAreaFileTest, GivesAShapeTheModelsCanUse) {
    const AreaFileCase& c = GetParam();
    scratch.writeFile("InputFiles/VowelAreaFunctions/bad.txt", c.text);
    const AreaFunction shape("bad", c.sections);
    EXPECT_EQ(shape.readCount(), c.readCount);
    EXPECT_EQ(shape.fileMissing(), c.fallback);
    EXPECT_EQ(shape.pointCount(), c.sections + 1);
    expectUsableByTheModels(shape, c.label);
}

std::string binaryNoise() {
    std::string bytes;
    std::uint32_t state = 12345;
    for (int i = 0; i < 4096; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes.push_back(static_cast<char>(state >> 24));
    }
    bytes[0] = '\x7f';  // not a digit, so the stream stops at once, as for any binary file
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadAreaFileTest,
    ::testing::Values(AreaFileCase{"Binary", binaryNoise(), 11, 0, true},
                      // Text that looks like a number to a person but not to the stream.
                      AreaFileCase{"NotANumber", "nan\ninf\n", 11, 0, true},
                      AreaFileCase{"NegativeAmongPositive", "2\n-1\n3\n-0\n", 22, 4, false},
                      // Found by the area-loader fuzzer: a section of 1e-41 cm² beside a closed one vanished
                      // in the interpolation of the diameters (1e-4 m + 3.6e-23 m - 1e-4 m = 0) and the last
                      // point became 1/0. Sections narrower than 0.1 mm now count as closed.
                      AreaFileCase{"VanishingSectionBesideAClosedOne",
                                   "0\n-3\n5-3\n-1\n0\n-3\n0\n-3\n1e-41e-4\n", 10, 10, false},
                      AreaFileCase{"TinyAreasEverywhere", "1e-30\n1e-38\n1e-45\n", 89, 3, false},
                      // A diameter of kilometres: its inverse raised to the power 4 underflowed a float to a
                      // zero impedance, and two zero impedances meet as 0/0.
                      AreaFileCase{"AstronomicalAreas", "3e38\n1e30\n2\n", 63, 3, false},
                      // Numbers too large for a float stop the reading like text does.
                      AreaFileCase{"OverflowingNumber", "2\n1e39\n3\n", 7, 1, false}),
    [](const ::testing::TestParamInfo<AreaFileCase>& info) { return std::string(info.param.label); });

TEST_F(HugeAreaFileTest, AFileOfMillionsOfNumbersLoadsItsFirstSixtyFiveThousandQuickly) {
    // Four million areas (about 10 MB). The count is kept in 16 bits, so the reader stops at
    // 65535 values; what matters is that the shape is right for those and the load stays short.
    std::string text;
    text.reserve(4'000'000 * 3);
    for (int i = 0; i < 4'000'000; ++i) text += (i % 2 ? "2\n" : "4\n");
    scratch.writeFile("InputFiles/VowelAreaFunctions/huge.txt", text);

    const auto begin = std::chrono::steady_clock::now();
    const AreaFunction shape("huge", 89);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(shape.readCount(), 65535);
    EXPECT_FALSE(shape.fileMissing());
    expectUsableByTheModels(shape, "huge");
    // How long it took depends on the machine and its load: a figure, not a verdict.
    std::printf("loading the first 65535 of four million areas took %.3f s\n", seconds);
}

// --- WAV files ---------------------------------------------------------------------------------

struct WavCase {
    const char* label;
    WavBytes wav;
    bool accepted;
    std::uint32_t frames;
    std::vector<double> expected;  // what a reader with one unit gain gets, frames and beyond
};

WavBytes withBytes(WavBytes wav, const std::vector<std::uint8_t>& more) {
    wav.raw(more);
    return wav;
}

// A header whose fields are set one by one, for combinations the canonical maker refuses.
WavBytes rawHeader(std::uint16_t channels, std::uint32_t rate, std::uint16_t blockAlign, std::uint16_t bits,
                   std::uint32_t dataSize) {
    WavBytes wav;
    wav.tag("RIFF").u32(36 + dataSize).tag("WAVE").tag("fmt ").u32(16);
    wav.u16(1).u16(channels).u32(rate).u32(rate * blockAlign).u16(blockAlign).u16(bits);
    wav.tag("data").u32(dataSize);
    return wav;
}

WavBytes cutAfter(WavBytes wav, std::size_t size) {
    wav.bytes.resize(size);
    return wav;
}

// Test names and failure messages show the case's label rather than its bytes.
void PrintTo(const WavCase& c, std::ostream* out) {
    *out << c.label;
}

class BadWavFileTest : public ScratchDirectoryTest, public ::testing::WithParamInterface<WavCase> {};

TEST_P(BadWavFileTest, ReadsAsTheHeaderAllowsAndSilenceBeyond) {
    const WavCase& c = GetParam();
    c.wav.save("bad.wav");
    SampleSpool spool(SampleSpool::Mode::Read);
    spool.fileName = "bad.wav";
    spool.setChannelGain(0, 1.0);
    ASSERT_EQ(spool.openRead(), c.accepted);
    EXPECT_EQ(spool.frameCount(), c.frames);
    if (!c.accepted) return;
    std::vector<double> samples(c.expected.size(), -9.0);
    ASSERT_TRUE(spool.read(samples.data(), samples.size()));
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_DOUBLE_EQ(samples[i], c.expected[i]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadWavFileTest,
    ::testing::Values(
        // A 20-byte format chunk puts "data" back on a word step: the file reads correctly.
        WavCase{"TwentyByteFormatChunk",
                withBytes(WavBytes::header(1, 16, 4, 20), {0x00, 0x40, 0x00, 0xc0}),
                true,
                2,
                {16384.0 / 65535, -16384.0 / 65535, 0.0}},
        // No channels but two bytes a frame: frames pass, but there is nothing in them to hear.
        WavCase{"ZeroChannels",
                withBytes(rawHeader(0, 22050, 2, 16, 4), {0xff, 0x7f, 0xff, 0x7f}),
                true,
                2,
                {0.0, 0.0, 0.0}},
        WavCase{"ZeroBits",
                withBytes(rawHeader(1, 22050, 2, 0, 4), {0xff, 0x7f, 0xff, 0x7f}),
                true,
                2,
                {0.0, 0.0}},
        WavCase{"SixtyFourBits",
                withBytes(rawHeader(1, 22050, 8, 64, 8), std::vector<std::uint8_t>(8, 0x7f)),
                true,
                1,
                {0.0, 0.0}},
        WavCase{"SevenBits", withBytes(rawHeader(1, 22050, 1, 7, 2), {0x7f, 0x01}), true, 2, {0.0, 0.0}},
        // A frame narrower than one of its samples: nothing whole to decode.
        WavCase{"FrameNarrowerThanASample",
                withBytes(rawHeader(1, 22050, 1, 32, 4), {1, 2, 3, 4}),
                true,
                4,
                {0.0, 0.0, 0.0, 0.0, 0.0}},
        // 65535 channels of 16 bits need 131070 bytes a frame; the field holds what it holds.
        WavCase{"MaximumChannels",
                withBytes(rawHeader(65535, 22050, 65535, 16, 4), {0x00, 0x40, 0, 0}),
                true,
                0,
                {0.0}},
        WavCase{"CutInsideTheSizeField", cutAfter(WavBytes::header(1, 16, 4), 42), false, 0, {}},
        WavCase{"OnlyTheRiffTag", WavBytes().tag("RIFF"), false, 0, {}}),
    [](const ::testing::TestParamInfo<WavCase>& info) { return std::string(info.param.label); });

}  // namespace

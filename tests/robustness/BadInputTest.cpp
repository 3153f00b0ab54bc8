// Input files a user may hand the program by mistake or on purpose: area files that are binary,
// enormous or hold meaningless areas, and WAV files whose headers do not fit their bytes. Each
// gives a clear result (a usable shape, a rejected header, silence) and never a crash, a hang or
// a value that would blow up the tract models. The plain cases (an empty file, a single number, a
// lying data size, an eighteen-byte format chunk) are in the area and audiofile suites.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "area/AreaFunction.h"
#include "audiofile/SampleSpool.h"
#include "audiofile/WavBytes.h"
#include "audiofile/WaveFile.h"
#include "engine/SynthEngine.h"
#include "support/HostileInputs.h"
#include "support/PanelRunSettings.h"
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
                      // A negative area is refused (it used to be read as a closed section); -0 is zero.
                      AreaFileCase{"NegativeAmongPositive", "2\n-1\n3\n-0\n", 22, 0, true},
                      AreaFileCase{"NegativeZero", "2\n-0\n3\n", 22, 3, false},
                      // Found by the area-loader fuzzer: a section of 1e-41 cm² beside a closed one vanished
                      // in the interpolation of the diameters (1e-4 m + 3.6e-23 m - 1e-4 m = 0) and the last
                      // point became 1/0. Sections narrower than 0.1 mm now count as closed.
                      AreaFileCase{"VanishingSectionBesideAClosedOne", "0\n3\n5\n1\n0\n3\n0\n3\n0\n1e-41\n",
                                   10, 10, false},
                      AreaFileCase{"TinyAreasEverywhere", "1e-30\n1e-38\n1e-45\n", 89, 3, false},
                      // A diameter of kilometres: its inverse raised to the power 4 underflowed a float to a
                      // zero impedance, and two zero impedances meet as 0/0.
                      AreaFileCase{"AstronomicalAreas", "3e38\n1e30\n2\n", 63, 3, false},
                      // Numbers too large for a float refuse the file (they used to cut the shape off).
                      AreaFileCase{"OverflowingNumber", "2\n1e39\n3\n", 7, 0, true}),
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
    if (!c.accepted) {
        EXPECT_EQ(spool.readStatus(), InputFile::Status::Unusable);
        EXPECT_FALSE(spool.readProblem().empty());
        return;
    }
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
        // What the reader cannot decode is refused with a reason (it used to read as silence):
        // no channels, depths that are not 8, 16, 24 or 32 bits, frames narrower than a sample,
        // 65535 channels.
        WavCase{
            "ZeroChannels", withBytes(rawHeader(0, 22050, 2, 16, 4), {0xff, 0x7f, 0xff, 0x7f}), false, 0, {}},
        WavCase{"ZeroBits", withBytes(rawHeader(1, 22050, 2, 0, 4), {0xff, 0x7f, 0xff, 0x7f}), false, 0, {}},
        WavCase{"SixtyFourBits",
                withBytes(rawHeader(1, 22050, 8, 64, 8), std::vector<std::uint8_t>(8, 0x7f)),
                false,
                0,
                {}},
        WavCase{"SevenBits", withBytes(rawHeader(1, 22050, 1, 7, 2), {0x7f, 0x01}), false, 0, {}},
        WavCase{
            "FrameNarrowerThanASample", withBytes(rawHeader(1, 22050, 1, 32, 4), {1, 2, 3, 4}), false, 0, {}},
        WavCase{"MaximumChannels",
                withBytes(rawHeader(65535, 22050, 65535, 16, 4), {0x00, 0x40, 0, 0}),
                false,
                0,
                {}},
        WavCase{"CutInsideTheSizeField", cutAfter(WavBytes::header(1, 16, 4), 42), false, 0, {}},
        WavCase{"OnlyTheRiffTag", WavBytes().tag("RIFF"), false, 0, {}}),
    [](const ::testing::TestParamInfo<WavCase>& info) { return std::string(info.param.label); });

// --- What the user is told -----------------------------------------------------------------------

// Damaged inputs in place of the files a run reads: the run starts without hanging, and the
// problems the panel's status line shows (and the tools print) name each file, say whether it is
// missing, unreadable or unusable, and why, one line each.
struct RunInputCase {
    const char* label;
    std::function<void(const ScratchDirectory&)> damage;
    std::vector<std::string> expected;  // every one must be in the single problem line
};

void PrintTo(const RunInputCase& c, std::ostream* out) {
    *out << c.label;
}

class DamagedRunInputTest : public ScratchDirectoryTest,
                            public ::testing::WithParamInterface<RunInputCase> {};

const char* const kGlottal44 = "InputFiles/Glottal/LFVib750ms44100.wav";
const char* const kStartShape = "InputFiles/VowelAreaFunctions/MRI/Additional/A-bart.txt";
const char* const kFoodShape = "InputFiles/VowelAreaFunctions/MRI/Additional/u-food.txt";

TEST_P(DamagedRunInputTest, IsNamedWithItsProblemInOneLine) {
    GetParam().damage(scratch);
    PanelRunSettings run(1, 44100);
    std::vector<std::string> problems;
    const bool returned = returnsWithoutAWriter(kGlottal44, [&] {
        SynthEngine engine;
        engine.start(&run.settings, SynthEngine::Output::Offline);
        EXPECT_NE(engine.model(), nullptr);
        problems = engine.problems();
    });
    ASSERT_TRUE(returned) << "the run hung";
    // The starting shape is also a vowel of the table: it may be named once for each use.
    ASSERT_FALSE(problems.empty());
    for (const std::string& problem : problems) {
        for (const std::string& part : GetParam().expected)
            EXPECT_NE(problem.find(part), std::string::npos) << problem << "\nlacks: " << part;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    }
}

std::string wavOf(std::uint16_t channels, std::uint32_t rate, std::size_t frames) {
    WavBytes wav =
        WavBytes::header(channels, 16, static_cast<std::uint32_t>(2 * channels * frames), 16, {}, rate);
    wav.raw(std::vector<std::uint8_t>(2 * channels * frames, 1));
    return std::string(wav.bytes.begin(), wav.bytes.end());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedRunInputTest,
    ::testing::Values(
        RunInputCase{"GlottalPipe",
                     [](const ScratchDirectory&) { makeFifo(kGlottal44); },
                     {kGlottal44, "unreadable", "named pipe", "glottal pulse is silent"}},
        RunInputCase{
            "GlottalCutTo100Bytes",
            [](const ScratchDirectory& s) { s.writeFile(kGlottal44, wavOf(1, 44100, 32875).substr(0, 100)); },
            {kGlottal44, "unusable", "cut short"}},
        RunInputCase{"GlottalOtherRate",
                     [](const ScratchDirectory& s) { s.writeFile(kGlottal44, wavOf(1, 22050, 500)); },
                     {kGlottal44, "unusable", "22050 Hz"}},
        RunInputCase{"GlottalStereo",
                     [](const ScratchDirectory& s) { s.writeFile(kGlottal44, wavOf(2, 44100, 500)); },
                     {kGlottal44, "unusable", "mono"}},
        RunInputCase{"GlottalFolder",
                     [](const ScratchDirectory&) { std::filesystem::create_directories(kGlottal44); },
                     {kGlottal44, "unreadable", "folder"}},
        RunInputCase{"StartShapeCommaDecimals",
                     [](const ScratchDirectory& s) { s.writeFile(kStartShape, "1,5\n2,25\n"); },
                     {kStartShape, "unusable", "line 1", "comma", "a uniform tube"}},
        RunInputCase{"StartShapeRandomBytes",
                     [](const ScratchDirectory& s) { s.writeFile(kStartShape, binaryNoise()); },
                     {kStartShape, "unusable", "not a number"}},
        RunInputCase{"VowelShapeNanPartWay",
                     [](const ScratchDirectory& s) { s.writeFile(kFoodShape, "2\n3\nnan\n4\n"); },
                     {"u-food.txt", "unusable", "line 3", "not a finite area", "food - u"}},
        RunInputCase{"VowelShapeLinkLoop",
                     [](const ScratchDirectory&) { makeLinkLoop(kFoodShape); },
                     {"u-food.txt", "unreadable", "loop"}}),
    [](const ::testing::TestParamInfo<RunInputCase>& info) { return std::string(info.param.label); });

}  // namespace

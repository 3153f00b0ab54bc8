// The WAV reader against files a user may hand it: every valid arrangement and encoding it must
// decode exactly, every file it must refuse with a reason, and files that must never hang it or
// make it allocate for bytes that are not there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audiofile/WavBytes.h"
#include "audiofile/WavEncoder.h"
#include "audiofile/WaveFile.h"
#include "audiofile/WaveReader.h"
#include "support/HostileInputs.h"
#include "support/ScratchDirectory.h"

namespace {

using Kind = WavEncoding::Kind;

// Reads every frame of `path` and beyond; the values, interleaved.
std::vector<double> readAll(WaveReader& reader) {
    std::vector<double> values(static_cast<std::size_t>(reader.frameCount() + 3) * reader.channels(), -9.0);
    const std::size_t frames = reader.readFrames(values.data(), reader.frameCount() + 3);
    values.resize(frames * reader.channels());
    return values;
}

struct ValidCase {
    const char* label;
    WavEncoding encoding;
    std::uint16_t channels;
};

void PrintTo(const ValidCase& c, std::ostream* out) {
    *out << c.label;
}

class ValidWavTest : public ScratchDirectoryTest, public ::testing::WithParamInterface<ValidCase> {};

// Extreme and ordinary values of the encoding: both ends of the range, zero, small steps.
WavEncoder filled(const ValidCase& c) {
    WavEncoder encoder(c.encoding, c.channels, 22050);
    if (c.encoding.kind == Kind::Pcm) {
        const std::int64_t top = (std::int64_t{1} << (c.encoding.bits - 1)) - 1;
        for (const std::int64_t v :
             {-top - 1, top, std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, top / 3})
            encoder.pcm(v);
    } else {
        for (const double v : {-1.0, 1.0, 0.0, 0.25, -0.123456789, 1e-30}) encoder.real(v);
    }
    return encoder;
}

TEST_P(ValidWavTest, ReadsEverySampleExactly) {
    const ValidCase& c = GetParam();
    const WavEncoder encoder = filled(c);
    encoder.file().save("in.wav");

    WaveReader reader;
    ASSERT_TRUE(reader.open("in.wav")) << reader.problem();
    EXPECT_EQ(reader.status(), InputFile::Status::Ready);
    EXPECT_EQ(reader.channels(), c.channels);
    EXPECT_EQ(reader.format().sampleRate, 22050u);
    EXPECT_EQ(reader.frameCount(), encoder.expected().size() / c.channels);
    const std::vector<double> values = readAll(reader);
    ASSERT_EQ(values.size(), encoder.expected().size());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i], encoder.expected()[i]) << "value " << i;

    // The header reader used by the writer's side finds the same samples.
    WaveFile wave;
    ASSERT_TRUE(wave.open("in.wav", false));
    WaveFormat format;
    std::uint32_t frames = 0;
    ASSERT_TRUE(wave.readHeader(&format, &frames));
    EXPECT_EQ(frames, reader.frameCount());
    EXPECT_EQ(static_cast<std::uint64_t>(wave.dataStart()), reader.layout().dataStart);
}

WavEncoding pcm(std::uint16_t bits) {
    WavEncoding e;
    e.bits = bits;
    return e;
}
WavEncoding real(std::uint16_t bits) {
    WavEncoding e;
    e.kind = Kind::Float;
    e.bits = bits;
    e.fmtSize = 18;  // float files carry the extension size
    return e;
}
template <typename Change>
WavEncoding with(WavEncoding e, Change change) {
    change(e);
    return e;
}

INSTANTIATE_TEST_SUITE_P(
    Variants, ValidWavTest,
    ::testing::Values(
        ValidCase{"Pcm8", pcm(8), 1}, ValidCase{"Pcm16", pcm(16), 1}, ValidCase{"Pcm24", pcm(24), 1},
        ValidCase{"Pcm32", pcm(32), 1}, ValidCase{"Float32", real(32), 1}, ValidCase{"Float64", real(64), 1},
        ValidCase{"Float32Fmt16", with(real(32), [](WavEncoding& e) { e.fmtSize = 16; }), 1},
        ValidCase{"Pcm16Fmt18", with(pcm(16), [](WavEncoding& e) { e.fmtSize = 18; }), 1},
        ValidCase{"ExtensiblePcm16", with(pcm(16), [](WavEncoding& e) { e.extensible = true; }), 1},
        ValidCase{"ExtensiblePcm24Valid20",
                  with(pcm(24), [](WavEncoding& e) { e.extensible = true, e.validBits = 20; }), 1},
        ValidCase{"ExtensibleFloat32", with(real(32), [](WavEncoding& e) { e.extensible = true; }), 1},
        ValidCase{"ExtensibleFloat64", with(real(64), [](WavEncoding& e) { e.extensible = true; }), 2},
        ValidCase{"FormatAfterData", with(pcm(16), [](WavEncoding& e) { e.fmtAfterData = true; }), 1},
        // Three bytes of 8-bit data end the chunk on an odd size: the pad byte must be skipped.
        ValidCase{"OddListChunkBefore", with(pcm(8), [](WavEncoding& e) { e.oddListBefore = true; }), 1},
        ValidCase{"OddDataThenFormat",
                  with(pcm(24), [](WavEncoding& e) { e.fmtAfterData = true, e.oddListBefore = true; }), 1},
        ValidCase{"TrailingChunk", with(pcm(16), [](WavEncoding& e) { e.trailingChunk = true; }), 1},
        ValidCase{"Stereo24", pcm(24), 2}),
    [](const ::testing::TestParamInfo<ValidCase>& info) { return std::string(info.param.label); });

// --- Refused files -----------------------------------------------------------------------------

struct RefusedCase {
    const char* label;
    WavBytes wav;
    const char* reason;  // what problem() must contain
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.label;
}

class RefusedWavTest : public ScratchDirectoryTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedWavTest, IsUnusableWithTheReason) {
    GetParam().wav.save("in.wav");
    WaveReader reader;
    EXPECT_FALSE(reader.open("in.wav"));
    EXPECT_EQ(reader.status(), InputFile::Status::Unusable);
    EXPECT_NE(reader.problem().find(GetParam().reason), std::string::npos) << reader.problem();
    EXPECT_EQ(reader.frameCount(), 0u);
}

// A plain format chunk with the fields given one by one, then four data bytes.
WavBytes formatted(std::uint16_t tag, std::uint16_t channels, std::uint16_t blockAlign, std::uint16_t bits,
                   std::uint32_t rate = 22050) {
    WavBytes wav;
    wav.tag("RIFF").u32(40).tag("WAVE").tag("fmt ").u32(16);
    wav.u16(tag).u16(channels).u32(rate).u32(rate * blockAlign).u16(blockAlign).u16(bits);
    wav.tag("data").u32(4).u32(0x12345678);
    return wav;
}

WavBytes extensibleWithGuid(std::uint8_t last) {
    WavEncoding e = pcm(16);
    e.extensible = true;
    WavEncoder encoder(e, 1, 22050);
    encoder.pcm(5);
    WavBytes wav = encoder.file();
    wav.bytes[12 + 8 + 39] = last;  // the last byte of the sub-format GUID
    return wav;
}

WavBytes dataOnlyInsideList() {
    WavBytes wav;
    wav.tag("RIFF").u32(60).tag("WAVE").tag("fmt ").u32(16);
    wav.u16(1).u16(1).u32(22050).u32(44100).u16(2).u16(16);
    wav.tag("LIST").u32(16).tag("INFO").tag("data").u32(4).u32(0x7fff7fff);
    return wav;
}

WavBytes withoutFormat() {
    WavBytes wav;
    wav.tag("RIFF").u32(16).tag("WAVE").tag("data").u32(4).u32(0);
    return wav;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedWavTest,
    ::testing::Values(RefusedCase{"SevenBitPcm", formatted(1, 1, 1, 7), "7-bit PCM"},
                      RefusedCase{"TwelveBitPcm", formatted(1, 1, 2, 12), "12-bit PCM"},
                      RefusedCase{"SixtyFourBitPcm", formatted(1, 1, 8, 64), "64-bit PCM"},
                      RefusedCase{"SixteenBitFloat", formatted(3, 1, 2, 16), "16-bit floating point"},
                      RefusedCase{"Adpcm", formatted(2, 1, 2, 4), "ADPCM"},
                      RefusedCase{"MuLaw", formatted(7, 1, 1, 8), "mu-law"},
                      RefusedCase{"ZeroChannels", formatted(1, 0, 2, 16), "no channels"},
                      RefusedCase{"MaximumChannels", formatted(1, 65535, 65535, 16), "65535 channels"},
                      RefusedCase{"FrameNarrowerThanASample", formatted(1, 1, 1, 32), "do not fit"},
                      RefusedCase{"ZeroRate", formatted(1, 1, 2, 16, 0), "0 Hz"},
                      RefusedCase{"ExtensibleUnknownSubFormat", extensibleWithGuid(0x00), "sub-format"},
                      RefusedCase{"DataOnlyInsideList", dataOnlyInsideList(), "no data chunk"},
                      RefusedCase{"NoFormatChunk", withoutFormat(), "no format chunk"},
                      RefusedCase{"Riffx", WavBytes().tag("RIFX").u32(4).tag("WAVE"), "RIFX"},
                      RefusedCase{"Text", WavBytes().tag("this").tag(" is ").tag("text"), "not a WAV file"},
                      RefusedCase{"Empty", WavBytes(), "empty"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.label); });

// --- Files that are not what they seem ---------------------------------------------------------

class WaveReaderTest : public ScratchDirectoryTest {};

TEST_F(WaveReaderTest, APipeAFolderAndNothingAreToldApartWithoutBlocking) {
    ASSERT_TRUE(makeFifo("pipe.wav"));
    std::filesystem::create_directory("folder.wav");
    ASSERT_TRUE(makeLinkLoop("loop.wav"));
    const struct {
        const char* name;
        InputFile::Status status;
        const char* reason;
    } cases[] = {{"pipe.wav", InputFile::Status::Unreadable, "named pipe"},
                 {"folder.wav", InputFile::Status::Unreadable, "folder"},
                 {"loop.wav", InputFile::Status::Unreadable, "loop"},
                 {"absent.wav", InputFile::Status::Missing, "does not exist"}};
    for (const auto& c : cases) {
        const bool returned = returnsWithoutAWriter("pipe.wav", [&] {
            WaveReader reader;
            EXPECT_FALSE(reader.open(c.name)) << c.name;
            EXPECT_EQ(reader.status(), c.status) << c.name;
            EXPECT_NE(reader.problem().find(c.reason), std::string::npos)
                << c.name << ": " << reader.problem();
            // The header reader of the writer's side refuses it too, rather than blocking.
            WaveFile wave;
            EXPECT_FALSE(wave.open(c.name, false)) << c.name;
        });
        EXPECT_TRUE(returned) << c.name << " hung";
    }
}

TEST_F(WaveReaderTest, ASparseFileClaimingFourGigabytesIsReadInSmallBlocks) {
    // 64 MiB that take no disk space, behind a header that claims 0xFFFFFFFF bytes of data.
    ASSERT_TRUE(makeSparse("sparse.wav", WavBytes::header(1, 16, 0xFFFFFFFFu).bytes, 64ull << 20));
    const std::uint64_t before = peakResidentBytes();
    WaveReader reader;
    ASSERT_TRUE(reader.open("sparse.wav")) << reader.problem();
    // The frames the file holds, not the ones its header claims.
    EXPECT_EQ(reader.frameCount(), ((64ull << 20) - 44) / 2);
    EXPECT_FALSE(reader.layout().cutShort());  // 0xFFFFFFFF is what streaming writers leave
    std::vector<double> block(4096);
    std::uint64_t frames = 0;
    for (std::size_t n = 0; (n = reader.readFrames(block.data(), block.size())) > 0;) frames += n;
    EXPECT_EQ(frames, reader.frameCount());
    // Nothing in proportion to the file was allocated: far less than the 256 MiB of doubles it holds.
    EXPECT_LT(peakResidentBytes() - before, 32ull << 20);
}

}  // namespace

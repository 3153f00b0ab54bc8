// Round trips as properties over random signals: whatever the writer makes, and every valid file
// in each encoding the reader accepts, reads back to the same samples. Seeded, so a failure
// repeats; lengths cross the reader's block sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "audiofile/SampleSpool.h"
#include "audiofile/WavEncoder.h"
#include "audiofile/WaveReader.h"
#include "support/ScratchDirectory.h"

namespace {

class RoundTripTest : public ScratchDirectoryTest {
protected:
    std::mt19937 random{20261215};

    std::size_t randomLength() {
        // Empty, tiny, and across the 1024-frame and 16 KiB blocks of the reading side.
        const std::size_t lengths[] = {0, 1, 2, 3, 1023, 1024, 1025, 8191, 8193, 20000};
        return std::uniform_int_distribution<std::size_t>(0, std::size(lengths) - 1)(random) == 0
                   ? lengths[random() % std::size(lengths)]
                   : std::uniform_int_distribution<std::size_t>(0, 12000)(random);
    }
};

// What the writer stores for sample x of a recording whose loudest sample is `peak`: the 16-bit
// value trunc(x (1 / peak) 32767), which the reader scales by 1/65535.
double written(double x, double peak) {
    return std::trunc(x * (1.0 / peak) * 32767.0) * (1.0 / 65535.0);
}

TEST_F(RoundTripTest, AnythingTheWriterMakesReadsBackAsWritten) {
    for (int trial = 0; trial < 40; ++trial) {
        const std::size_t length = randomLength();
        std::vector<double> signal(length);
        std::normal_distribution<double> normal(0.0, std::ldexp(1.0, static_cast<int>(random() % 20) - 10));
        double peak = 0.0;
        for (double& x : signal) {
            x = normal(random);
            peak = std::max(peak, std::fabs(x));
        }

        SampleSpool recorder(SampleSpool::Mode::Record);
        ASSERT_TRUE(recorder.openTemp());
        ASSERT_TRUE(recorder.append(signal.data(), signal.size()));
        ASSERT_TRUE(recorder.closeTemp());
        recorder.fileName = "take.wav";
        const std::uint32_t rate = trial % 2 ? 176400 : 22050;
        ASSERT_TRUE(recorder.finalise(rate));

        SampleSpool reader(SampleSpool::Mode::Read);
        reader.fileName = "take.wav";
        ASSERT_TRUE(reader.openRead()) << reader.readProblem();
        EXPECT_EQ(reader.readFormat().sampleRate, rate);
        ASSERT_EQ(reader.frameCount(), length) << "trial " << trial;
        std::vector<double> back(length);
        ASSERT_TRUE(reader.read(back.data(), back.size()));
        for (std::size_t i = 0; i < length; ++i)
            ASSERT_EQ(back[i], written(signal[i], peak)) << "trial " << trial << ", sample " << i;
    }
}

TEST_F(RoundTripTest, EveryEncodingTheReaderAcceptsReadsBackExactly) {
    using Kind = WavEncoding::Kind;
    const struct {
        Kind kind;
        std::uint16_t bits;
    } depths[] = {{Kind::Pcm, 8},  {Kind::Pcm, 16},   {Kind::Pcm, 24},
                  {Kind::Pcm, 32}, {Kind::Float, 32}, {Kind::Float, 64}};
    for (int trial = 0; trial < 120; ++trial) {
        const auto& depth = depths[static_cast<std::size_t>(trial) % std::size(depths)];
        WavEncoding encoding;
        encoding.kind = depth.kind;
        encoding.bits = depth.bits;
        // Every arrangement of the chunks a valid file may have.
        encoding.extensible = random() % 3 == 0;
        encoding.fmtSize = random() % 2 ? 18 : 16;
        encoding.fmtAfterData = random() % 4 == 0;
        encoding.oddListBefore = random() % 3 == 0;
        encoding.trailingChunk = random() % 3 == 0;
        const auto channels = static_cast<std::uint16_t>(1 + random() % 3);
        WavEncoder encoder(encoding, channels, 44100);

        const std::size_t frames = randomLength() / 2;
        // The integer range of a PCM depth (float depths use only the real values).
        const int pcmBits = depth.kind == Kind::Pcm ? depth.bits : 32;
        const std::int64_t top = (std::int64_t{1} << (pcmBits - 1)) - 1;
        std::uniform_int_distribution<std::int64_t> integers(-top - 1, top);
        std::uniform_real_distribution<double> reals(-1.0, 1.0);
        for (std::size_t i = 0; i < frames * channels; ++i) {
            if (depth.kind == Kind::Pcm)
                encoder.pcm(integers(random));
            else
                encoder.real(reals(random));
        }
        encoder.file().save("in.wav");

        const std::string label = "trial " + std::to_string(trial) + ", " + std::to_string(depth.bits) +
                                  (depth.kind == Kind::Pcm ? "-bit PCM" : "-bit float") +
                                  (encoding.extensible ? " extensible" : "") + ", " +
                                  std::to_string(channels) + " ch";
        WaveReader reader;
        ASSERT_TRUE(reader.open("in.wav")) << label << ": " << reader.problem();
        ASSERT_EQ(reader.frameCount(), frames) << label;
        std::vector<double> back(frames * channels + channels, -9.0);
        ASSERT_EQ(reader.readFrames(back.data(), frames + 1), frames) << label;
        for (std::size_t i = 0; i < frames * channels; ++i)
            ASSERT_EQ(back[i], encoder.expected()[i]) << label << ", value " << i;
    }
}

}  // namespace

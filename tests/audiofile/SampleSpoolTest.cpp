/*
 * Tests SampleSpool's two paths: recording, where openTemp, append, closeTemp and finalise must
 * come in that order, and reading, where openRead and read mix a WAV's channels into one value per
 * frame. A recording's samples pass through a scratch file named WavData_<pid>_<hex>.tmp and are
 * written as 16-bit mono PCM, scaled so the loudest sample becomes 32767, and the scratch file is
 * then removed. Checks on the output decode its bytes at the fixed offsets of a 44-byte header.
 * Fault tests use a size limit, a stop flag and a renamed folder, and in each case the old
 * destination is kept and no scratch file is left. Name tests script the random draws so that
 * names collide.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "audiofile/SampleSpool.h"
#include "audiofile/WavBytes.h"
#include "support/FileFaults.h"
#include "support/ScratchDirectory.h"

namespace fs = std::filesystem;

namespace {

// Used only in the silencing case: a NaN is silenced, while an infinity at either sign silences
// the whole take.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs each test in a fresh scratch directory, so relative names such as "out.wav" and the
// WavData_ scan only see files the test itself made.
class SampleSpoolTest : public ScratchDirectoryTest {
protected:
    // Records `samples` into `name` and returns the file's bytes.
    std::vector<std::uint8_t> record(const std::vector<double>& samples,
                                     const std::string& name = "out.wav") {
        // Calls come in the order the spool requires; finalise is last because it scales
        // everything appended by the peak it finds.
        SampleSpool spool(SampleSpool::Mode::Record);
        EXPECT_TRUE(spool.openTemp());
        EXPECT_TRUE(spool.append(samples.data(), samples.size()));
        EXPECT_TRUE(spool.closeTemp());
        spool.fileName = name;
        EXPECT_TRUE(spool.finalise(44100));
        // Bytes are read after the spool has written them, so a failed expectation above still
        // leaves something to compare.
        return fileBytes(name);
    }

    // Starts at byte 44, the end of the canonical header, and reads little-endian 16-bit values;
    // the at + 1 bound drops any odd trailing byte.
    static std::vector<std::int16_t> pcmOf(const std::vector<std::uint8_t>& bytes) {
        std::vector<std::int16_t> values;
        for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) values.push_back(i16At(bytes, at));
        return values;
    }

    // rfind with position 0 is a prefix test, so any file whose name starts with WavData_ counts,
    // whichever process or draw made it.
    std::vector<fs::path> temporaryFiles() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(scratch.path()))
            if (entry.path().filename().string().rfind("WavData_", 0) == 0) found.push_back(entry.path());
        return found;
    }
};

// A spool whose random draws are scripted, to force name collisions.
class ScriptedSpool : public SampleSpool {
public:
    // Plays back the given draws in order, so a test decides which names openTemp tries and in
    // what order.
    explicit ScriptedSpool(std::deque<std::uint32_t> draws)
        : SampleSpool(Mode::Record), draws_(std::move(draws)) {}

    // Called for each draw: lets a test create a file just after the directory has been listed.
    std::function<void(const std::string&)> onDraw;

protected:
    // Once the script is used up every draw is 0. onDraw gets the name before the draw is
    // returned, so a test can create that file after the spool has listed the directory but before
    // it creates its own file.
    std::uint32_t drawTemporaryNumber() override {
        const std::uint32_t draw = draws_.empty() ? 0 : draws_.front();
        if (!draws_.empty()) draws_.pop_front();
        if (onDraw) onDraw(temporaryName(draw));
        return draw;
    }

private:
    // Consumed from the front, one entry per draw.
    std::deque<std::uint32_t> draws_;
};

}  // namespace

// --- Recording --------------------------------------------------------------------------------

TEST_F(SampleSpoolTest, LoudestSampleBecomesFullScaleAndTheTemporaryFileGoes) {
    // Peak 0.5 maps to 32767; -0.25 gives trunc(-16383.5) = -16383. The file is 44 + 3 × 2 = 50
    // bytes, the RIFF size is 50 - 8 = 42, and the byte rate is 44100 × 2 for mono 16-bit.
    const std::vector<std::uint8_t> bytes = record({0.5, -0.25, 0.25});
    ASSERT_EQ(bytes.size(), 50u);
    EXPECT_EQ(u32At(bytes, 4), 42u);
    EXPECT_EQ(u32At(bytes, 24), 44100u);  // sample rate
    EXPECT_EQ(u32At(bytes, 28), 88200u);  // byte rate
    EXPECT_EQ(u32At(bytes, 40), 6u);
    EXPECT_EQ(pcmOf(bytes), (std::vector<std::int16_t>{32767, -16383, 16383}));
    EXPECT_TRUE(temporaryFiles().empty());
}

// With no samples only the header remains: RIFF size 36 and data size 0.
TEST_F(SampleSpoolTest, EmptyRecordingGivesAHeaderDeclaringNoFrames) {
    const std::vector<std::uint8_t> bytes = record({});
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(u32At(bytes, 4), 36u);
    EXPECT_EQ(u32At(bytes, 40), 0u);
    EXPECT_TRUE(temporaryFiles().empty());
}

// The expected values show that a NaN becomes 0 and that the peak comes from the other samples
// (0.5 → 32767). An infinity anywhere zeroes every sample, and an all-zero take stays zero, with
// no division by a zero peak.
TEST_F(SampleSpoolTest, SamplesThatAreNotNumbersAreSilencedAndInfinitySilencesAll) {
    struct Case {
        std::vector<double> samples;
        std::vector<std::int16_t> expected;
    };
    for (const Case& c : {Case{{kNaN, 0.5, -0.25}, {0, 32767, -16383}}, Case{{0.5, kInf, -0.25}, {0, 0, 0}},
                          Case{{-kInf, 0.5}, {0, 0}}, Case{{0.0, 0.0}, {0, 0}}}) {
        EXPECT_EQ(pcmOf(record(c.samples)), c.expected);
    }
}

// 2^20 samples. The peak is the -0.5 at the front, so -0.5 → -32767, 0.25 → trunc(16383.5) =
// 16383, and the last 0.125 → trunc(8191.75) = 8191. The data size is 2 × 2^20 = 2097152.
TEST_F(SampleSpoolTest, ExactlyOneBlockOfSamplesIsDeclaredWhole) {
    std::vector<double> samples(1048576, 0.25);
    samples.front() = -0.5;
    samples.back() = 0.125;
    const std::vector<std::uint8_t> bytes = record(samples);
    ASSERT_EQ(bytes.size(), 44u + 2u * 1048576u);
    EXPECT_EQ(u32At(bytes, 40), 2u * 1048576u);
    EXPECT_EQ(u32At(bytes, 4), 36u + 2u * 1048576u);
    EXPECT_EQ(i16At(bytes, 44), -32767);
    EXPECT_EQ(i16At(bytes, 46), 16383);
    EXPECT_EQ(i16At(bytes, bytes.size() - 2), 8191);
}

// The only non-zero sample, -1.0, lies 2^20 + 1 samples in. It is the peak and must be at its own
// offset, 44 + 2 × (2^20 + 1), and come out as -32767.
TEST_F(SampleSpoolTest, ARecordingOverTwoBlocksKeepsEverySample) {
    std::vector<double> samples(1048576 + 3, 0.0);
    samples[1048576 + 1] = -1.0;
    const std::vector<std::uint8_t> bytes = record(samples);
    ASSERT_EQ(bytes.size(), 44u + 2u * samples.size());
    EXPECT_EQ(u32At(bytes, 40), 2u * samples.size());
    EXPECT_EQ(i16At(bytes, 44 + 2 * (1048576 + 1)), -32767);
}

// The same spool is reused after a finalise. The second file is scaled by 0.1, its own peak, not
// by the first take's 0.5: 0.1 → 32767 and -0.05 → -16383. It also replaces the first out.wav.
TEST_F(SampleSpoolTest, ASecondRecordingIsNormalisedToItsOwnPeak) {
    SampleSpool spool(SampleSpool::Mode::Record);
    spool.fileName = "out.wav";
    const double loud[] = {0.5};
    ASSERT_TRUE(spool.openTemp());
    spool.append(loud, 1);
    spool.closeTemp();
    ASSERT_TRUE(spool.finalise(22050));

    const double quiet[] = {0.1, -0.05};
    ASSERT_TRUE(spool.openTemp());
    spool.append(quiet, 2);
    spool.closeTemp();
    ASSERT_TRUE(spool.finalise(22050));
    EXPECT_EQ(pcmOf(fileBytes("out.wav")), (std::vector<std::int16_t>{32767, -16383}));
}

// Each call must match the spool's state. append, closeTemp and finalise fail before openTemp. A
// second openTemp fails, and finalise fails while the scratch file is open. append fails after
// closeTemp, and finalise fails a second time.
TEST_F(SampleSpoolTest, OperationsOutOfOrderFailAndDoNothing) {
    SampleSpool spool(SampleSpool::Mode::Record);
    spool.fileName = "out.wav";
    const double sample = 0.5;
    EXPECT_FALSE(spool.append(&sample, 1));
    EXPECT_FALSE(spool.closeTemp());
    EXPECT_FALSE(spool.finalise(44100));

    ASSERT_TRUE(spool.openTemp());
    EXPECT_FALSE(spool.openTemp());
    EXPECT_FALSE(spool.finalise(44100));  // still recording
    // scanPeak reports 0.0 while the scratch file is still open and 0.5 once it is closed, which
    // covers the one 0.5 appended.
    EXPECT_EQ(spool.scanPeak(), 0.0);
    EXPECT_TRUE(spool.append(&sample, 1));
    ASSERT_TRUE(spool.closeTemp());
    EXPECT_FALSE(spool.append(&sample, 1));
    EXPECT_EQ(spool.scanPeak(), 0.5);
    EXPECT_TRUE(spool.finalise(44100));
    EXPECT_FALSE(spool.finalise(44100));
    // A successful finalise clears the scratch name.
    EXPECT_TRUE(spool.tempName().empty());

    SampleSpool reader(SampleSpool::Mode::Read);
    // A Read-mode spool refuses to record, and no scratch file is made.
    EXPECT_FALSE(reader.openTemp());
    EXPECT_TRUE(temporaryFiles().empty());
}

// The inner block destroys the spool before the check. Whether or not closeTemp ran, the scratch
// file goes with it and no out.wav is written, which leaves the directory empty.
TEST_F(SampleSpoolTest, AnUnfinishedRecordingLeavesNoFile) {
    const double samples[] = {0.1, 0.2, 0.3};
    for (const bool closed : {false, true}) {
        {
            SampleSpool spool(SampleSpool::Mode::Record);
            spool.fileName = "out.wav";
            ASSERT_TRUE(spool.openTemp());
            ASSERT_TRUE(spool.append(samples, 3));
            if (closed) spool.closeTemp();
            EXPECT_EQ(temporaryFiles().size(), 1u);
        }
        EXPECT_TRUE(fs::is_empty(scratch.path())) << (closed ? "closed" : "recording");
    }
}

// A second openTemp after closeTemp leaves just one scratch file. The first name survives only if
// the new file was given that same name.
TEST_F(SampleSpoolTest, ReopeningDropsTheUnfinishedTemporaryFile) {
    SampleSpool spool(SampleSpool::Mode::Record);
    ASSERT_TRUE(spool.openTemp());
    const std::string first = spool.tempName();
    spool.closeTemp();
    ASSERT_TRUE(spool.openTemp());
    EXPECT_EQ(temporaryFiles().size(), 1u);
    EXPECT_EQ(fs::exists(first), first == spool.tempName());
}

// The destination's folder does not exist, so finalise fails, and the scratch directory is still
// empty afterwards.
TEST_F(SampleSpoolTest, AWavFileThatCannotBeCreatedIsReportedAndTheTemporaryFileStillGoes) {
    SampleSpool spool(SampleSpool::Mode::Record);
    spool.fileName = "no-such-dir/out.wav";
    const double sample = 0.5;
    ASSERT_TRUE(spool.openTemp());
    spool.append(&sample, 1);
    spool.closeTemp();
    EXPECT_FALSE(spool.finalise(44100));
    EXPECT_TRUE(fs::is_empty(scratch.path()));
}

// --- Faults while recording ---------------------------------------------------------------------

// The scratch data goes beside the file it becomes, not into the working directory.
TEST_F(SampleSpoolTest, ScratchDataLivesBesideTheDestinationAndGoesAfterwards) {
    // The scratch file's parent is the destination's folder, "takes", and neither that folder nor
    // the working directory keeps a scratch file afterwards.
    fs::create_directory("takes");
    SampleSpool spool(SampleSpool::Mode::Record);
    spool.fileName = "takes/out.wav";
    ASSERT_TRUE(spool.openTemp());
    EXPECT_EQ(fs::path(spool.tempName()).parent_path(), fs::path("takes"));
    const double samples[] = {0.5, -0.25};
    ASSERT_TRUE(spool.append(samples, 2));
    ASSERT_TRUE(spool.closeTemp());
    ASSERT_TRUE(spool.finalise(22050)) << spool.problem();
    EXPECT_EQ(pcmOf(fileBytes("takes/out.wav")), (std::vector<std::int16_t>{32767, -16383}));
    EXPECT_TRUE(leftoverTemporaries("takes").empty());
    EXPECT_TRUE(leftoverTemporaries(".").empty());
}

// A recording that reaches the header's size limit stops there cleanly: what came before is
// kept whole and the spool says the limit was reached (a small limit stands in for 4 GiB).
TEST_F(SampleSpoolTest, ARecordingStopsCleanlyAtTheSizeLimit) {
    // Limit of 5 frames. The first append of 3 fits. The next append of 4 fails, yet framesKept
    // shows 2 of its samples were kept. Any append after that fails too. limitReached is set, not
    // failed, so finalise still writes the 5 frames.
    SampleSpool spool(SampleSpool::Mode::Record);
    spool.setFrameLimit(5);
    ASSERT_TRUE(spool.openTemp());
    const double samples[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
    EXPECT_TRUE(spool.append(samples, 3));
    EXPECT_FALSE(spool.append(samples + 3, 4));
    EXPECT_FALSE(spool.append(samples, 1));
    EXPECT_TRUE(spool.limitReached());
    EXPECT_FALSE(spool.failed());
    ASSERT_TRUE(spool.closeTemp());
    spool.fileName = "out.wav";
    ASSERT_TRUE(spool.finalise(44100)) << spool.problem();
    EXPECT_EQ(pcmOf(fileBytes("out.wav")).size(), 5u);
    EXPECT_EQ(spool.framesKept(), 5u);
    // The RIFF size field is 32 bits and counts 36 header bytes plus 2 per frame, so (4294967295 -
    // 36) / 2 = 2147483629 frames.
    EXPECT_EQ(SampleSpool::formatFrameLimit(), (0xffffffffull - 36) / 2);
}

// Writes that fail (a full disk) spoil the take: the good old file stays, the reason is given.
// The limit is set before the recording (the scratch file fails) or before finalise (the WAV fails).
TEST_F(SampleSpoolTest, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    // Placed inside the loop, the limit applies either to the appends (failed() becomes true) or
    // only to finalise, where the 200000 samples would need a WAV of 400044 bytes, over the 100000
    // limit. "File too large" is the standard message for EFBIG.
    const std::vector<double> samples(200000, 0.25);
    for (const bool whileRecording : {true, false}) {
        scratch.writeFile("out.wav", "the good old take");
        SampleSpool spool(SampleSpool::Mode::Record);
        spool.fileName = "out.wav";
        std::optional<FileSizeLimit> limit;
        if (whileRecording) limit.emplace(100000);
        ASSERT_TRUE(spool.openTemp());
        spool.append(samples.data(), samples.size());
        spool.closeTemp();
        EXPECT_EQ(spool.failed(), whileRecording);
        if (!whileRecording) limit.emplace(100000);
        EXPECT_FALSE(spool.finalise(44100));
        // The limit is lifted before the old file is read back, so the check itself is not
        // limited.
        limit.reset();
        EXPECT_NE(spool.problem().find("File too large"), std::string::npos) << spool.problem();
        EXPECT_EQ(fileText("out.wav"), "the good old take") << whileRecording;
        EXPECT_TRUE(leftoverTemporaries(".").empty()) << whileRecording;
    }
}

// Ctrl-C while the take is written: the writer stops at its next block, the old file stays and no
// temporary file is left; normalised (the peak is scanned first) or at a fixed gain alike.
TEST_F(SampleSpoolTest, AStopWhileTheFileIsWrittenKeepsTheOldFile) {
    // 1.5 × 2^20 samples. The flag is raised after closeTemp, so only finalise sees it. The two
    // gains cover the normalised and fixed-gain paths named above.
    const std::vector<double> samples(3 * 1048576 / 2, 0.25);
    for (const double gain : {0.0, 1.0}) {
        // Each pass writes the old take again, so both gains are checked against it.
        scratch.writeFile("out.wav", "the good old take");
        std::atomic<bool> stop{false};
        SampleSpool spool(SampleSpool::Mode::Record);
        spool.fileName = "out.wav";
        spool.fixedGain = gain;
        spool.setStopFlag(&stop);
        ASSERT_TRUE(spool.openTemp());
        ASSERT_TRUE(spool.append(samples.data(), samples.size()));
        ASSERT_TRUE(spool.closeTemp());
        stop = true;
        EXPECT_FALSE(spool.finalise(44100)) << gain;
        EXPECT_TRUE(spool.stopped());
        EXPECT_NE(spool.problem().find("stopped"), std::string::npos) << spool.problem();
        EXPECT_EQ(fileText("out.wav"), "the good old take") << gain;
        EXPECT_TRUE(leftoverTemporaries(".").empty()) << gain;
    }
    // Without the signal the same take is written whole.
    std::atomic<bool> calm{false};
    // The same spool setup, with a flag that is never raised, gives the full 44 + 2 × 1572864
    // bytes, so the failures above come from the flag alone.
    SampleSpool spool(SampleSpool::Mode::Record);
    spool.fileName = "out.wav";
    spool.setStopFlag(&calm);
    ASSERT_TRUE(spool.openTemp());
    ASSERT_TRUE(spool.append(samples.data(), samples.size()));
    ASSERT_TRUE(spool.closeTemp());
    EXPECT_TRUE(spool.finalise(44100)) << spool.problem();
    EXPECT_EQ(fileBytes("out.wav").size(), 44u + 2u * samples.size());
}

// The destination's folder renamed during the recording: the take cannot go where it was asked
// (the reason says so), and the scratch file, which followed the folder, is still removed.
TEST_F(SampleSpoolTest, AFolderRenamedDuringTheRecordingKeepsNoOrphanedScratchFile) {
    // The folder is renamed after closeTemp, so the scratch file moves with it to "renamed".
    // finalise must report the requested path, must not call the samples lost, and must remove the
    // scratch file from its new place.
    std::filesystem::create_directory("takes");
    SampleSpool spool(SampleSpool::Mode::Record);
    spool.fileName = "takes/out.wav";
    ASSERT_TRUE(spool.openTemp());
    const std::vector<double> samples(50000, 0.25);
    ASSERT_TRUE(spool.append(samples.data(), samples.size()));
    ASSERT_TRUE(spool.closeTemp());
    std::filesystem::rename("takes", "renamed");
    EXPECT_FALSE(spool.finalise(44100));
    EXPECT_NE(spool.problem().find("takes/out.wav"), std::string::npos) << spool.problem();
    EXPECT_EQ(spool.problem().find("lost"), std::string::npos)
        << "the samples were there: " << spool.problem();
    EXPECT_TRUE(std::filesystem::is_empty("renamed")) << "the scratch file was left behind";
    EXPECT_FALSE(std::filesystem::exists("takes"));
}

// A dump written as the renderer writes it ends on silence instead of a click.
TEST_F(SampleSpoolTest, TheFadeBringsTheLastSamplesDownToSilence) {
    // Twelve full-scale samples with a 4-frame fade: the first 8 stay at 32767. The last four
    // match factors (1 + cos(πk/4)) / 2 for k = 1 to 4, times 32767 and truncated: 0.8536 → 27968,
    // 0.5 → 16383, 0.1464 → 4798, 0 → 0.
    const std::vector<double> samples(12, 1.0);
    SampleSpool spool(SampleSpool::Mode::Record);
    spool.setFadeOutFrames(4);
    ASSERT_TRUE(spool.openTemp());
    ASSERT_TRUE(spool.append(samples.data(), samples.size()));
    ASSERT_TRUE(spool.closeTemp());
    spool.fileName = "out.wav";
    ASSERT_TRUE(spool.finalise(44100));
    const std::vector<std::int16_t> pcm = pcmOf(fileBytes("out.wav"));
    ASSERT_EQ(pcm.size(), 12u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(pcm[i], 32767) << i;
    // Half a cosine over the last four: 0.854, 0.5, 0.146, 0.
    EXPECT_EQ(pcm[8], 27968);
    EXPECT_EQ(pcm[9], 16383);
    EXPECT_EQ(pcm[10], 4798);
    EXPECT_EQ(pcm[11], 0);
}

// --- Temporary names --------------------------------------------------------------------------

TEST(SampleSpoolNameTest, DrawsSpreadOverTheThirtyTwoBitRangeInHexadecimalAfterTheProcessId) {
    // The hex part fits draw × 0x20004, printed in lowercase without padding: 0 → 0, 1 → 20004,
    // 32767 × 131076 = 4294967292 = fffffffc. The second argument gives the process id in the
    // name.
    EXPECT_EQ(SampleSpool::temporaryName(0, 77), "WavData_77_0.tmp");
    EXPECT_EQ(SampleSpool::temporaryName(32767, 77), "WavData_77_fffffffc.tmp");
    EXPECT_EQ(SampleSpool::temporaryName(1, 4321), "WavData_4321_20004.tmp");
    // With one argument the name carries the current process id.
    EXPECT_EQ(SampleSpool::temporaryName(1), "WavData_" + std::to_string(::getpid()) + "_20004.tmp");
}

// A file with the name of draw 5 is already there, so both draws of 5 are refused, draw 9 is used,
// and the existing file keeps its size.
TEST_F(SampleSpoolTest, AnExistingFileWithTheDrawnNameIsNeverOverwritten) {
    const std::string taken = SampleSpool::temporaryName(5);
    scratch.writeFile(taken, "someone else's data");

    ScriptedSpool spool({5, 5, 9});
    ASSERT_TRUE(spool.openTemp());
    EXPECT_EQ(spool.tempName(), SampleSpool::temporaryName(9));
    EXPECT_EQ(fileBytes(taken).size(), std::string("someone else's data").size());
}

// onDraw creates the file for draw 7 after the listing, so the spool must still notice it when
// creating. It moves on to draw 8 and leaves the 5-byte "raced" file alone.
TEST_F(SampleSpoolTest, AFileAppearingAfterTheListingIsNotClobbered) {
    ScriptedSpool spool({7, 8});
    // The first name is taken by another program right after it was drawn, after the listing.
    spool.onDraw = [this](const std::string& name) {
        if (name == SampleSpool::temporaryName(7)) scratch.writeFile(name, "raced");
    };
    ASSERT_TRUE(spool.openTemp());
    EXPECT_EQ(spool.tempName(), SampleSpool::temporaryName(8));
    EXPECT_EQ(fileBytes(SampleSpool::temporaryName(7)).size(), 5u);
}

// Both spools draw 3 in the same directory. The second finds that name taken and uses its next
// draw, 4, which leaves two separate scratch files.
TEST_F(SampleSpoolTest, TwoSpoolsWithTheSameDrawGetDifferentNames) {
    ScriptedSpool first({3});
    ScriptedSpool second({3, 4});
    ASSERT_TRUE(first.openTemp());
    ASSERT_TRUE(second.openTemp());
    EXPECT_NE(first.tempName(), second.tempName());
    EXPECT_EQ(temporaryFiles().size(), 2u);
}

// --- Reading ----------------------------------------------------------------------------------

struct ReadCase {
    // Used as the test-name suffix by the generator in INSTANTIATE_TEST_SUITE_P.
    const char* label;
    std::uint16_t bits;
    // Raw sample bytes that follow the header, for one channel.
    std::vector<std::uint8_t> data;
    // One value per frame, after the unit gain on channel 0.
    std::vector<double> expected;
};

// Runs each ReadCase in its own scratch directory.
class SampleSpoolReadTest : public ScratchDirectoryTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SampleSpoolReadTest, DecodesEachDepthScaledByItsFullRange) {
    const ReadCase& c = GetParam();
    WavBytes wav = WavBytes::header(1, c.bits, static_cast<std::uint32_t>(c.data.size()));
    wav.raw(c.data).save("in.wav");

    SampleSpool spool(SampleSpool::Mode::Read);
    spool.fileName = "in.wav";
    spool.setChannelGain(0, 1.0);
    ASSERT_TRUE(spool.openRead());
    EXPECT_EQ(spool.frameCount(), c.expected.size());
    std::vector<double> samples(c.expected.size() + 2, -9.0);
    ASSERT_TRUE(spool.read(samples.data(), samples.size()));
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_DOUBLE_EQ(samples[i], c.expected[i]) << "sample " << i;
    // Past the end of the file the reader gets silence.
    EXPECT_EQ(samples[c.expected.size()], 0.0);
    EXPECT_EQ(samples[c.expected.size() + 1], 0.0);
    EXPECT_TRUE(spool.closeRead());
}

// Each depth is divided by 2^bits - 1. 8-bit is unsigned with 128 as zero, so byte 0 → -128/255.
// The wider depths are signed little-endian, for example 16-bit 0x8000 → -32768/65535.
INSTANTIATE_TEST_SUITE_P(
    Depths, SampleSpoolReadTest,
    ::testing::Values(ReadCase{"Eight", 8, {0, 128, 255}, {-128.0 / 255, 0.0, 127.0 / 255}},
                      ReadCase{"Sixteen",
                               16,
                               {0x00, 0x80, 0xff, 0x7f, 0xff, 0xff},
                               {-32768.0 / 65535, 32767.0 / 65535, -1.0 / 65535}},
                      ReadCase{"TwentyFour",
                               24,
                               {0x00, 0x00, 0x80, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff},
                               {-8388608.0 / 16777215, 8388607.0 / 16777215, -1.0 / 16777215}},
                      ReadCase{"ThirtyTwo",
                               32,
                               {0x00, 0x00, 0x00, 0x80, 0xff, 0xff, 0xff, 0x7f, 0x02, 0x00, 0x00, 0x00},
                               {-2147483648.0 / 4294967295, 2147483647.0 / 4294967295, 2.0 / 4294967295}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

// Each output is the sum of gain × channel value over the frame's channels, divided by 65535. The
// case with gains {0.0, 1.0} picks the right channel alone: 2000 and 600.
TEST_F(SampleSpoolTest, StereoFramesMixWithTheirChannelGains) {
    // Frames (L, R): (1000, 2000), (-4000, 600).
    WavBytes wav = WavBytes::header(2, 16, 8);
    // A data size of 8 bytes holds 2 stereo 16-bit frames. The cast stores -4000 as its
    // two's-complement bits.
    wav.u16(1000).u16(2000).u16(static_cast<std::uint16_t>(-4000)).u16(600).save("stereo.wav");

    struct Case {
        std::vector<double> gains;  // set in order; empty = none set
        double first, second;       // expected before scaling by 1/65535
    };
    // Unset gains: the first channel is heard at unit gain, the others are silent.
    for (const Case& c : {Case{{1.0, 0.5}, 1000 + 0.5 * 2000, -4000 + 0.5 * 600}, Case{{1.0}, 1000, -4000},
                          Case{{}, 1000, -4000}, Case{{0.0, 1.0}, 2000, 600}}) {
        SampleSpool spool(SampleSpool::Mode::Read);
        spool.fileName = "stereo.wav";
        for (std::size_t j = 0; j < c.gains.size(); ++j) spool.setChannelGain(j, c.gains[j]);
        ASSERT_TRUE(spool.openRead());
        double samples[2];
        ASSERT_TRUE(spool.read(samples, 2));
        EXPECT_NEAR(samples[0], c.first / 65535.0, 1e-12) << c.gains.size() << " gains";
        EXPECT_NEAR(samples[1], c.second / 65535.0, 1e-12) << c.gains.size() << " gains";
    }
}

// Only channel 2 gets a gain, 0.25, so channels 0 and 1 are heard at unit gain: (10 + 20 + 0.25 ×
// 40) / 255 = 40/255.
TEST_F(SampleSpoolTest, SettingALaterGainGivesTheChannelsBeforeItUnitGain) {
    WavBytes wav = WavBytes::header(3, 8, 3);
    wav.raw({128 + 10, 128 + 20, 128 + 40}).save("three.wav");
    SampleSpool spool(SampleSpool::Mode::Read);
    spool.fileName = "three.wav";
    ASSERT_TRUE(spool.setChannelGain(2, 0.25));
    ASSERT_TRUE(spool.openRead());
    double sample = 0.0;
    ASSERT_TRUE(spool.read(&sample, 1));
    EXPECT_NEAR(sample, (10 + 20 + 0.25 * 40) / 255.0, 1e-12);

    SampleSpool recorder(SampleSpool::Mode::Record);
    // A Record-mode spool refuses channel gains.
    EXPECT_FALSE(recorder.setChannelGain(0, 0.5));
}

// crowded declares 4 channels of 16 bits but a block align of 2, and its RIFF size 40 covers the
// WAVE tag, the 24-byte fmt chunk and the 12-byte data chunk. twelveBit changes byte 34, the
// bits-per-sample field, to 12. truncated declares 2^30 data bytes but holds one sample.
TEST_F(SampleSpoolTest, HeadersThatDoNotMatchTheirFramesReadSafely) {
    struct Case {
        const char* label;
        WavBytes wav;
        bool accepted;
        std::uint32_t frames;
    };
    // More channels than a frame holds and a depth the reader does not know are refused with a
    // reason (they used to read as silence); a truncated file reads the frames it holds.
    WavBytes crowded = WavBytes()
                           .tag("RIFF")
                           .u32(40)
                           .tag("WAVE")
                           .tag("fmt ")
                           .u32(16)
                           .u16(1)
                           .u16(4)
                           .u32(8000)
                           .u32(16000)
                           .u16(2)
                           .u16(16)
                           .tag("data")
                           .u32(4)
                           .u16(100)
                           .u16(200);
    WavBytes twelveBit = WavBytes::header(1, 16, 4).u16(100).u16(200);
    twelveBit.bytes[34] = 12;
    WavBytes truncated = WavBytes::header(1, 16, 1u << 30).u16(300);
    for (const Case& c : {Case{"crowded", crowded, false, 0}, Case{"twelve-bit", twelveBit, false, 0},
                          Case{"truncated", truncated, true, 1}}) {
        c.wav.save("odd.wav");
        SampleSpool spool(SampleSpool::Mode::Read);
        spool.fileName = "odd.wav";
        ASSERT_EQ(spool.openRead(), c.accepted) << c.label;
        EXPECT_EQ(spool.frameCount(), c.frames) << c.label;
        if (!c.accepted) {
            // Refused files report Unusable with a non-empty reason, and their frame count stays
            // 0.
            EXPECT_EQ(spool.readStatus(), InputFile::Status::Unusable) << c.label;
            EXPECT_FALSE(spool.readProblem().empty()) << c.label;
            continue;
        }
        // The truncated file reads its single frame, 300/65535, and the rest of the 8-slot buffer
        // comes back as silence.
        EXPECT_TRUE(spool.readLayout().cutShort()) << c.label;
        std::vector<double> samples(8, -9.0);
        ASSERT_TRUE(spool.read(samples.data(), samples.size())) << c.label;
        EXPECT_DOUBLE_EQ(samples[0], 300.0 / 65535) << c.label;
        EXPECT_EQ(samples.back(), 0.0) << c.label;
    }
}

// Without a name, read and closeRead fail as well as openRead. A missing file or a file with a
// RIFX header gives 0 frames.
TEST_F(SampleSpoolTest, ReadingFailsCleanlyWithoutAFile) {
    SampleSpool spool(SampleSpool::Mode::Read);
    double sample = 1.0;
    EXPECT_FALSE(spool.openRead());  // no name
    EXPECT_FALSE(spool.read(&sample, 1));
    EXPECT_FALSE(spool.closeRead());

    spool.fileName = "absent.wav";
    EXPECT_FALSE(spool.openRead());
    EXPECT_EQ(spool.frameCount(), 0u);

    scratch.writeFile("garbage.wav", "RIFX and nothing else of use");
    spool.fileName = "garbage.wav";
    EXPECT_FALSE(spool.openRead());
    EXPECT_EQ(spool.frameCount(), 0u);

    // A valid header with no data opens. A second openRead on the open spool fails. Reading 0 or 1
    // values succeeds, and the 1 read is silence.
    WavBytes::header(1, 16, 0).save("empty.wav");
    spool.fileName = "empty.wav";
    ASSERT_TRUE(spool.openRead());
    EXPECT_FALSE(spool.openRead());
    EXPECT_TRUE(spool.read(&sample, 0));
    EXPECT_TRUE(spool.read(&sample, 1));
    EXPECT_EQ(sample, 0.0);
}

// 1.0 is written as 32767 and reads back as 32767/65535, about half scale, because reading divides
// by 2^16 - 1. -0.5 → -16383/65535.
TEST_F(SampleSpoolTest, ARecordingReadsBackAtHalfScale) {
    record({1.0, -0.5, 0.0}, "loop.wav");
    SampleSpool spool(SampleSpool::Mode::Read);
    spool.fileName = "loop.wav";
    spool.setChannelGain(0, 1.0);
    ASSERT_TRUE(spool.openRead());
    EXPECT_EQ(spool.readFormat().sampleRate, 44100u);
    double samples[3];
    ASSERT_TRUE(spool.read(samples, 3));
    EXPECT_DOUBLE_EQ(samples[0], 32767.0 / 65535.0);
    EXPECT_DOUBLE_EQ(samples[1], -16383.0 / 65535.0);
    EXPECT_EQ(samples[2], 0.0);
}

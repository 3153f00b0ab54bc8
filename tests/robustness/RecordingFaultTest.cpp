// The run's recording as the panel's Run and Stop drive it (engine, model, spool): a failure is
// never silent and never destroys a good take; two recorders never splice; nothing is left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/SynthEngine.h"
#include "models/TractModel.h"
#include "support/FileFaults.h"
#include "support/PanelRunSettings.h"
#include "support/ScratchDirectory.h"

namespace fs = std::filesystem;

namespace {

const std::string kGoodTake = "a good take from an earlier run";

// One recorded run of the waveguide chain, rendered offline for `frames` frames.
struct RecordedRun {
    PanelRunSettings run;
    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();

    explicit RecordedRun(std::uint32_t rate = 22050, const std::string& path = "Output.wav") : run(1, rate) {
        run.settings.recordingPath = path;
        run.settings.writeOutput = true;
        engine->start(&run.settings, SynthEngine::Output::Offline);
        run.afterStart(true);
    }
    void render(std::uint64_t frames) {
        float buffer[2 * 64];
        for (std::uint64_t done = 0; done < frames; done += 64) engine->renderFrames(buffer, 64);
    }
    std::string stop() { return engine->finishRecording(); }
};

class RecordingFaultTest : public ScratchDirectoryTest {};

// Disk full, first while recording (the scratch data fails), then while the WAV file is written.
TEST_F(RecordingFaultTest, AFullDiskKeepsTheEarlierTakeAndSaysWhatFailedAndWhatWasKept) {
    for (const bool whileRecording : {true, false}) {
        scratch.writeFile("Output.wav", kGoodTake);
        std::string report;
        {
            RecordedRun run;
            std::optional<FileSizeLimit> full;
            if (whileRecording) full.emplace(64 * 1024);
            run.render(22050);  // 1 s: 176 kB of scratch data, 44 kB of WAV
            if (!whileRecording) full.emplace(16 * 1024);
            report = run.stop();
        }
        EXPECT_NE(report.find("Recording not saved"), std::string::npos) << report;
        EXPECT_NE(report.find("File too large"), std::string::npos) << report;
        EXPECT_NE(report.find("earlier Output.wav is unchanged"), std::string::npos) << report;
        EXPECT_EQ(fileText("Output.wav"), kGoodTake) << whileRecording;
        EXPECT_TRUE(leftoverTemporaries(".").empty()) << whileRecording;
    }
}

// Places the recording cannot go: the report names the file and the reason, nothing is harmed.
struct PlaceCase {
    const char* name;
    const char* reason;
};

class UnwritablePlaceTest : public RecordingFaultTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(UnwritablePlaceTest, TheTakeIsNotLostSilently) {
    const std::string kind = GetParam().name;
    fs::create_directory("here");
    std::optional<ReadOnlyDirectory> locked;
    if (kind == "Folder") fs::create_directory("here/Output.wav");
    if (kind == "ReadOnlyFile" || kind == "ReadOnlyFolder") scratch.writeFile("here/Output.wav", kGoodTake);
    if (kind == "ReadOnlyFile") fs::permissions("here/Output.wav", fs::perms::owner_read);
    if (kind == "ReadOnlyFolder") {
        locked.emplace(scratch.path() / "here");
        if (!locked->usable()) GTEST_SKIP() << "cannot make a read-only folder here";
    }
    RecordedRun run(22050, "here/Output.wav");
    run.render(2048);
    const std::string report = run.stop();
    EXPECT_NE(report.find("Recording not saved"), std::string::npos) << report;
    EXPECT_NE(report.find("here/Output.wav"), std::string::npos) << report;
    EXPECT_NE(report.find(GetParam().reason), std::string::npos) << report;
    if (kind == "Folder") {
        EXPECT_TRUE(fs::is_directory("here/Output.wav"));
    } else {
        EXPECT_EQ(fileText("here/Output.wav"), kGoodTake);
    }
    EXPECT_TRUE(leftoverTemporaries("here").empty());
    EXPECT_TRUE(leftoverTemporaries(".").empty());
}

INSTANTIATE_TEST_SUITE_P(Places, UnwritablePlaceTest,
                         ::testing::Values(PlaceCase{"Folder", "it is a folder"},
                                           PlaceCase{"ReadOnlyFile", "read-only"},
                                           PlaceCase{"ReadOnlyFolder", "Read-only file system"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A symlinked Output.wav keeps pointing at its file, which gets the take, whole.
TEST_F(RecordingFaultTest, ASymlinkedOutputKeepsItsLinkAndItsFileGetsTheTake) {
    fs::create_directory("elsewhere");
    scratch.writeFile("elsewhere/precious.wav", kGoodTake);
    fs::create_symlink("elsewhere/precious.wav", "Output.wav");
    RecordedRun run;
    run.render(2048);
    EXPECT_EQ(run.stop(), "");
    EXPECT_TRUE(fs::is_symlink("Output.wav"));
    EXPECT_EQ(fs::file_size("elsewhere/precious.wav"), 44u + 2u * 2048u);
    EXPECT_TRUE(leftoverTemporaries("elsewhere").empty());
}

// RaisedCosine.wav is written at every Run: through a link, its file is replaced atomically (a
// complete table, never a cut one), and the link stays.
TEST_F(RecordingFaultTest, TheTableWrittenAtEveryRunReplacesTheLinkedFileWholeAndKeepsTheLink) {
    scratch.writeFile("elsewhere/precious.wav", kGoodTake);
    fs::create_symlink("elsewhere/precious.wav", "RaisedCosine.wav");
    {
        RecordedRun run;
        EXPECT_TRUE(run.engine->problems().empty());
    }
    EXPECT_TRUE(fs::is_symlink("RaisedCosine.wav"));
    EXPECT_GT(fs::file_size("elsewhere/precious.wav"), 44u);
    EXPECT_EQ(fileText("elsewhere/precious.wav").substr(0, 4), "RIFF");
    EXPECT_TRUE(leftoverTemporaries("elsewhere").empty());
}

// A recorder killed mid-take leaves its scratch and temporary files; the next run sweeps them
// (their process is gone) and leaves those of a live recorder alone.
TEST_F(RecordingFaultTest, TheNextRunRemovesWhatACrashedRecorderLeft) {
    const std::string dead = std::to_string(deadProcessId());
    const std::string live = std::to_string(::getppid());
    scratch.writeFile("WavData_" + dead + "_3ffe.tmp", std::string(4096, 'x'));
    scratch.writeFile(".phonarium-" + dead + "-00c0ffee-Output.wav", "RIFF");
    scratch.writeFile("WavData_" + live + "_3ffe.tmp", "busy");
    {
        RecordedRun run;
        run.render(256);
        EXPECT_EQ(run.stop(), "");
    }
    EXPECT_EQ(leftoverTemporaries("."), std::vector<std::string>{"WavData_" + live + "_3ffe.tmp"});
}

// A take that would pass the WAV header's 4 GiB stops at the limit, keeps what came before and
// says so (a limit of 1000 frames stands in for the 2^31 of 16-bit mono).
TEST_F(RecordingFaultTest, ATakeStopsAtTheSizeLimitAndSaysSo) {
    RecordedRun run;
    run.engine->model()->setRecordingFrameLimit(1000);
    run.render(4096);
    const std::string report = run.stop();
    EXPECT_NE(report.find("largest size a WAV file can hold"), std::string::npos) << report;
    EXPECT_EQ(fs::file_size("Output.wav"), 44u + 2000u);
}

// Two runs recording into one folder at once: each has its own scratch and temporary file and
// the rename is atomic, so Output.wav is one take or the other, never a splice of both.
TEST_F(RecordingFaultTest, TwoRecordersInOneFolderNeverSplice) {
    const std::uint64_t frames = 30000;
    std::vector<std::string> alone;
    for (const std::uint32_t rate : {22050u, 44100u}) {
        RecordedRun run(rate, "alone" + std::to_string(rate) + ".wav");
        run.render(frames);
        ASSERT_EQ(run.stop(), "");
        alone.push_back(fileText("alone" + std::to_string(rate) + ".wav"));
    }
    ASSERT_NE(alone[0], alone[1]);
    for (int trial = 0; trial < 3; ++trial) {
        std::vector<std::string> reports(2);
        std::thread first([&] {
            RecordedRun run(22050);
            run.render(frames);
            reports[0] = run.stop();
        });
        std::thread second([&] {
            RecordedRun run(44100);
            run.render(frames);
            reports[1] = run.stop();
        });
        first.join();
        second.join();
        EXPECT_EQ(reports, (std::vector<std::string>{"", ""}));
        const std::string result = fileText("Output.wav");
        EXPECT_TRUE(result == alone[0] || result == alone[1]) << "trial " << trial << ": a splice";
        EXPECT_TRUE(leftoverTemporaries(".").empty());
    }
}

}  // namespace

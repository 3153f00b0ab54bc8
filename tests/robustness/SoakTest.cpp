// A long session, faster than real time: the offline engine plays for minutes while a simulated
// user does something every few tens of milliseconds (vowels, sliders, area power, switches,
// volume, recording on and off), in every model and at every rate. Nothing may go wrong slowly:
// the output stays finite, the process does not grow, and at the end "Output.wav" holds exactly
// the samples that were recorded while recording was on, and the temporary spool file is gone.
//
// The ten simulated minutes (PHONARIUM_SOAK_SECONDS, default 600) are split evenly among the eight
// runs, 75 s of sound each; sanitizer builds play a tenth of it. Recording is on throughout, except
// that the user may switch it off, and switches it on again at the next action.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "PanelUser.h"
#include "StressClock.h"
#include "audiofile/WavBytes.h"
#include "engine/SynthEngine.h"
#include "support/PanelRunSettings.h"
#include "support/ScratchDirectory.h"

namespace fs = std::filesystem;

namespace {

struct SoakCase {
    std::uint16_t dimension;
    std::uint32_t sampleRate;
    double share;  // this run's part of the whole simulated time
};

std::string nameOf(const SoakCase& c) {
    return (c.dimension == 1 ? "Chain" : "Mesh") + std::to_string(c.sampleRate);
}

void PrintTo(const SoakCase& c, std::ostream* out) {
    *out << nameOf(c);
}

// Resident memory of this process in bytes.
std::uint64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

std::vector<fs::path> temporarySpoolFiles() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().filename().string().rfind("WavData_", 0) == 0) found.push_back(entry.path());
    return found;
}

class SoakTest : public ScratchDirectoryTest, public ::testing::WithParamInterface<SoakCase> {};

TEST_P(SoakTest, MinutesOfRandomUseKeepTheOutputFiniteTheMemoryFlatAndEveryRecordedSample) {
    const SoakCase c = GetParam();
    const double total = StressClock::secondsFromEnvironment("PHONARIUM_SOAK_SECONDS", 600.0) /
                         (StressClock::sanitized ? 10.0 : 1.0);
    const auto frames = static_cast<std::uint64_t>(total * c.share * c.sampleRate);

    std::uint64_t recorded = 0;
    std::uint64_t badFrames = 0;
    std::uint64_t actions = 0;
    std::uint64_t warmResident = 0, finalResident = 0;
    {
        PanelRunSettings run(c.dimension, c.sampleRate);
        SynthEngine engine;
        engine.start(&run.settings, SynthEngine::Output::Offline);
        ASSERT_NE(engine.model(), nullptr);
        run.afterStart(true);
        PanelUser user(engine, run, 600u + c.sampleRate + c.dimension);

        // The user acts every 1 .. 80 ms of sound, 40 ms on average.
        std::mt19937 random(c.sampleRate);
        std::uniform_int_distribution<std::uint64_t> pause(c.sampleRate / 1000, c.sampleRate * 80 / 1000);
        std::uint64_t nextAction = pause(random);
        std::array<float, 32> buffer{};
        std::array<std::int32_t, SliderMailbox::capacity> positions{};
        const std::uint64_t warmUp = frames / 10;

        for (std::uint64_t done = 0; done < frames; done += 16) {
            // Recording follows the switch as it stands for the whole buffer: the user acts
            // between buffers, as the window thread's changes land between callbacks.
            const bool recording = run.settings.writeOutput;
            engine.renderFrames(buffer.data(), 16);
            if (recording) recorded += 16;
            const float bound = user.loudestGain() * 1.000001f;
            for (const float value : buffer)
                if (!std::isfinite(value) || std::fabs(value) > bound) ++badFrames;

            if (done >= nextAction) {
                if (!run.settings.writeOutput) user.act(PanelUser::Record);
                user.act();
                ++actions;
                run.sliders.take(positions);  // the panel's timer
                nextAction = done + pause(random);
            }
            if (warmResident == 0 && done >= warmUp) warmResident = residentBytes();
        }
        finalResident = residentBytes();
    }  // Stop: the engine goes, and the model writes "Output.wav"

    EXPECT_EQ(badFrames, 0u);
    EXPECT_TRUE(temporarySpoolFiles().empty()) << "the temporary spool file outlived the run";

    // Every recorded sample is in the file, and the header says so.
    ASSERT_TRUE(fs::exists("Output.wav"));
    const std::uint64_t fileSize = fs::file_size("Output.wav");
    EXPECT_EQ(fileSize, 44 + 2 * recorded);
    std::vector<std::uint8_t> header(44);
    std::ifstream("Output.wav", std::ios::binary).read(reinterpret_cast<char*>(header.data()), 44);
    EXPECT_EQ(u32At(header, 40), 2 * recorded);
    EXPECT_EQ(u32At(header, 24), c.sampleRate);

    // The engine allocates its tables at start; a long session must not add to them. The bound
    // leaves room for the allocator's own bookkeeping, far below what a per-action or per-buffer
    // leak would add over tens of thousands of actions and millions of buffers.
    const double grownMiB =
        (static_cast<double>(finalResident) - static_cast<double>(warmResident)) / 1048576.0;
    if (!StressClock::sanitized) {
        EXPECT_LT(grownMiB, 8.0) << "resident memory grew during the session";
    }

    std::printf(
        "%s at %u Hz: %.1f s of sound, %llu actions, %.1f s recorded, memory %+.2f MiB after warm-up\n",
        c.dimension == 1 ? "chain" : "mesh", c.sampleRate, static_cast<double>(frames) / c.sampleRate,
        static_cast<unsigned long long>(actions), static_cast<double>(recorded) / c.sampleRate, grownMiB);
}

INSTANTIATE_TEST_SUITE_P(EveryModelAndRate, SoakTest,
                         ::testing::Values(SoakCase{1, 22050, 0.125}, SoakCase{1, 44100, 0.125},
                                           SoakCase{1, 88200, 0.125}, SoakCase{1, 176400, 0.125},
                                           SoakCase{2, 22050, 0.125}, SoakCase{2, 44100, 0.125},
                                           SoakCase{2, 88200, 0.125}, SoakCase{2, 176400, 0.125}),
                         [](const auto& info) { return nameOf(info.param); });

}  // namespace

// Engine commands with values the panel would never send, but another caller of the engine could
// (a tool, a script, a slider mapping divided by a scale of zero): targets that are not numbers, infinite,
// zero, negative or astronomically large, points past the lips, vowels that do not exist, glide times of no
// length or of centuries. Each must leave the run playing: finite output within the gain, and sound again
// once a real vowel is chosen. So must reshaping the tract faster than any hand can move.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "PanelUser.h"
#include "engine/SynthEngine.h"
#include "engine/VowelTable.h"
#include "models/TractModel.h"
#include "support/PanelRunSettings.h"
#include "support/ScratchDirectory.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct HostileCase {
    const char* label;
    std::function<void(SynthEngine&)> command;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.label;
}

struct Rendered {
    std::size_t bad = 0;
    double energy = 0.0;
};

// Renders `seconds` of sound 16 frames at a time, counting frames that are not finite or exceed
// the model's gain (its samples are clipped to -1 .. 1 before the gain).
Rendered render(SynthEngine& engine, std::uint32_t rate, double seconds) {
    Rendered result;
    float frames[32];
    const auto count = static_cast<std::uint64_t>(seconds * rate);
    const float bound = engine.model()->gain() * 1.000001f;
    for (std::uint64_t done = 0; done < count; done += 16) {
        engine.renderFrames(frames, 16);
        for (const float value : frames) {
            if (!std::isfinite(value) || std::fabs(value) > bound)
                ++result.bad;
            else
                result.energy += static_cast<double>(value) * value;
        }
    }
    return result;
}

class HostileCommandTest : public ScratchDirectoryTest,
                           public ::testing::WithParamInterface<std::tuple<std::uint16_t, HostileCase>> {};

TEST_P(HostileCommandTest, LeavesTheRunPlaying) {
    const auto& [dimension, c] = GetParam();
    PanelRunSettings run(dimension, 22050);
    SynthEngine engine;
    engine.start(&run.settings, SynthEngine::Output::Offline);
    ASSERT_NE(engine.model(), nullptr);
    run.afterStart(true);

    c.command(engine);
    const Rendered during = render(engine, 22050, 0.3);
    EXPECT_EQ(during.bad, 0u) << "frames not finite or beyond the gain after the command";

    engine.changeVowel(0, 0.05f);
    const Rendered after = render(engine, 22050, 0.3);
    EXPECT_EQ(after.bad, 0u) << "frames not finite or beyond the gain after a real vowel";
    EXPECT_GT(after.energy, 0.0) << "the run fell silent for good";
}

// Found by the stress test: reshaping the tract and changing the area power many times per
// millisecond pumps energy into the waves (a pressure wave crossing into a section of another
// impedance is scaled by up to 2, and with impedances that keep jumping the scalings no longer
// cancel) until they overflow, and NaN then filled the waves for the rest of the run. A model
// whose output runs away now starts again from silence.
class RunawayTest : public ScratchDirectoryTest, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(RunawayTest, ReshapingFasterThanAnyHandCanMoveNeverLeavesTheRunSilentForGood) {
    PanelRunSettings run(GetParam(), 44100);
    SynthEngine engine;
    engine.start(&run.settings, SynthEngine::Output::Offline);
    ASSERT_NE(engine.model(), nullptr);
    run.afterStart(false);
    run.settings.noiseOn = true;

    // Twenty random panel actions per 16 frames, for 11 s of sound: without the guard the waves
    // of both models overflowed after about 5 s.
    PanelUser user(engine, run, 1);
    float frames[32];
    std::size_t bad = 0;
    for (int buffer = 0; buffer < 30000; ++buffer) {
        engine.renderFrames(frames, 16);
        for (const float value : frames) bad += std::isfinite(value) ? 0 : 1;
        for (int i = 0; i < 20; ++i) user.act();
    }
    EXPECT_EQ(bad, 0u);

    engine.changeVowel(0, 0.05f);
    const Rendered after = render(engine, 44100, 0.3);
    EXPECT_EQ(after.bad, 0u);
    EXPECT_GT(after.energy, 0.0) << "the run fell silent for good";
}

INSTANTIATE_TEST_SUITE_P(BothModels, RunawayTest, ::testing::Values<std::uint16_t>(1, 2),
                         [](const auto& info) { return std::string(info.param == 1 ? "Chain" : "Mesh"); });

// Every input file replaced by garbage in the working directory, where the program looks first:
// binary area files and glottal recordings that are not WAV files. The run must start, name what
// it could not read, and play (uniform tubes, noise) through a busy user's actions. With every
// shape the same uniform tube the slider scale is zero: the sliders have nothing to map to.
class GarbageInputTest : public ScratchDirectoryTest, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(GarbageInputTest, ARunOnGarbageInputFilesPlaysAndNamesThem) {
    std::string garbage(3000, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919u) >> 3);
    std::vector<std::string> names = {"MRI/Additional/A-bart"};
    for (const VowelTable::Entry& entry : VowelTable::entries()) {
        std::string name = entry.name;
        for (char& c : name) c = c == '\\' ? '/' : c;
        names.push_back(name);
    }
    for (const std::string& name : names)
        scratch.writeFile("InputFiles/VowelAreaFunctions/" + name + ".txt", garbage);
    for (const char* rate : {"22050", "44100", "88200", "176400"})
        scratch.writeFile(std::string("InputFiles/Glottal/LFVib750ms") + rate + ".wav", "RIFF" + garbage);

    PanelRunSettings run(GetParam(), 22050);
    SynthEngine engine;
    engine.start(&run.settings, SynthEngine::Output::Offline);
    ASSERT_NE(engine.model(), nullptr);
    run.afterStart(true);
    run.settings.noiseOn = true;
    EXPECT_EQ(run.settings.sliderScale.load(), 0.0f) << "every shape should be the same stand-in tube";

    const std::vector<std::string> problems = engine.problems();
    auto mentions = [&](const std::string& text) {
        for (const std::string& problem : problems)
            if (problem.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(mentions("A-bart")) << "the starting shape is not named";
    EXPECT_TRUE(mentions("LFVib750ms22050.wav")) << "the glottal recording is not named";

    // Two seconds of a user acting every 8 buffers; the last quarter second must still sound.
    PanelUser user(engine, run, 7);
    float frames[32];
    std::size_t bad = 0;
    double lastEnergy = 0.0;
    const int buffers = 22050 / 16 * 2;
    for (int buffer = 0; buffer < buffers; ++buffer) {
        engine.renderFrames(frames, 16);
        for (const float value : frames) {
            if (!std::isfinite(value))
                ++bad;
            else if (buffer >= buffers - buffers / 8)
                lastEnergy += static_cast<double>(value) * value;
        }
        if (buffer % 8 == 0) user.act();
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_GT(lastEnergy, 0.0) << "the run fell silent: the stand-in tract should still sound";
}

INSTANTIATE_TEST_SUITE_P(BothModels, GarbageInputTest, ::testing::Values<std::uint16_t>(1, 2),
                         [](const auto& info) { return std::string(info.param == 1 ? "Chain" : "Mesh"); });

const std::vector<HostileCase>& hostileCases() {
    static const std::vector<HostileCase> cases = {
        {"SectionNotANumber", [](SynthEngine& e) { e.setSectionArea(kNaN, 3, 0.01f); }},
        {"SectionInfinite", [](SynthEngine& e) { e.setSectionArea(kInf, 3, 0.01f); }},
        {"SectionMinusInfinite", [](SynthEngine& e) { e.setSectionArea(-kInf, 3, 0.01f); }},
        {"SectionZero", [](SynthEngine& e) { e.setSectionArea(0.0f, 3, 0.01f); }},
        {"SectionNegative", [](SynthEngine& e) { e.setSectionArea(-50.0f, 3, 0.01f); }},
        {"SectionAstronomical", [](SynthEngine& e) { e.setSectionArea(1e30f, 3, 0.01f); }},
        {"SectionTiny", [](SynthEngine& e) { e.setSectionArea(1e-30f, 3, 0.01f); }},
        {"EverySectionClosed",
         [](SynthEngine& e) {
             for (std::uint16_t i = 0; i < 16; ++i) e.setSectionArea(1e30f, i, 0.0f);
         }},
        {"PointPastTheLips", [](SynthEngine& e) { e.setSectionArea(100.0f, 65535, 0.01f); }},
        {"SectionGlideOfNoTime", [](SynthEngine& e) { e.setSectionArea(100.0f, 2, kNaN); }},
        {"SectionGlideOfCenturies", [](SynthEngine& e) { e.setSectionArea(100.0f, 2, 1e30f); }},
        {"VowelPastTheTable", [](SynthEngine& e) { e.changeVowel(19, 0.5f); }},
        {"VowelIndexHuge", [](SynthEngine& e) { e.changeVowel(0xFFFFFFFFu, 0.5f); }},
        {"VowelGlideNegative", [](SynthEngine& e) { e.changeVowel(3, -1.0f); }},
        {"VowelGlideInfinite", [](SynthEngine& e) { e.changeVowel(3, kInf); }},
        {"ManyRefreshes",
         [](SynthEngine& e) {
             for (int i = 0; i < 1000; ++i) e.refreshShape();
         }},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BothModels, HostileCommandTest,
                         ::testing::Combine(::testing::Values<std::uint16_t>(1, 2),
                                            ::testing::ValuesIn(hostileCases())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == 1 ? "Chain" : "Mesh") +
                                    std::get<1>(info.param).label;
                         });

}  // namespace

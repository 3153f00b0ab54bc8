/*
 * Checks the synthesis engine without a sound device: what start() writes into the run's settings,
 * the gain and glide-length arithmetic, vowel, section and velum glides, how rendered frames
 * relate to the recording, refused settings and missing inputs, teardown, the mesh's level across
 * rates, and a clock-paced take against an offline one. Most tests build a PanelRunSettings, start
 * a SynthEngine with Output::Offline, call afterStart, and then pull frames through render() as
 * the audio callback would. Model state such as the working shape is read under the engine's lock.
 * The recording is read back with WavSamples by its relative name once the engine is destroyed or
 * finishRecording has returned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "area/AreaFunction.h"
#include "engine/RunSetup.h"
#include "engine/SynthEngine.h"
#include "engine/VowelTable.h"
#include "models/TractModel.h"
#include "models/classic/WaveguideChain.h"
#include "models/nose/NasalBranch.h"
#include "settings/SynthSettings.h"
#include "support/PanelRunSettings.h"
#include "support/ScratchDirectory.h"
#include "support/WavSamples.h"

namespace {

// True as soon as any message holds text as a substring, and false for an empty list, so a refusal
// is recognised by a few key words rather than its full wording.
bool containsText(const std::vector<std::string>& messages, const std::string& text) {
    for (const std::string& message : messages)
        if (message.find(text) != std::string::npos) return true;
    return false;
}

// Copies the shape's value at each profile index into a vector, so two shapes compare element by
// element with exact float equality.
std::vector<float> profileOf(const AreaFunction& shape) {
    std::vector<float> values;
    for (std::int32_t i = 0; i < shape.profile().count(); ++i) values.push_back(shape.value(i));
    return values;
}

// Pulls frames the way the audio callback does, 16 at a time.
std::vector<float> render(SynthEngine& engine, unsigned long frames) {
    // Output is interleaved stereo, two floats a frame. The last call gets the remainder: 4410
    // frames make 275 calls of 16 and one of 10.
    std::vector<float> out(2 * frames);
    for (unsigned long done = 0; done < frames; done += 16)
        engine.renderFrames(out.data() + 2 * done, std::min<unsigned long>(16, frames - done));
    return out;
}

// Tests on this fixture can use the scratch member of ScratchDirectoryTest to write input files
// before the engine starts.
class SynthEngineTest : public ScratchDirectoryTest {};

}  // namespace

TEST_F(SynthEngineTest, StartWritesTheGridAndTheSliderRangeIntoTheSettingsForAllEightRuns) {
    const struct {
        std::uint16_t dimension;
        std::uint32_t rate;
        std::uint16_t sections;
        std::uint16_t across;
    } cases[] = {{1, 22050, 11, 3}, {1, 44100, 22, 7}, {1, 88200, 44, 13}, {1, 176400, 89, 25},
                 {2, 22050, 7, 3},  {2, 44100, 15, 5}, {2, 88200, 31, 9},  {2, 176400, 63, 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dimension) + "D at " + std::to_string(c.rate) + " Hz");
        PanelRunSettings run(c.dimension, c.rate);
        SynthEngine engine;
        engine.start(&run.settings, SynthEngine::Output::Offline);
        ASSERT_NE(engine.model(), nullptr);
        EXPECT_TRUE(engine.problems().empty()) << engine.problems().front();
        // The step is sqrt(dimension) x 343 / rate, computed in double and then narrowed to float.
        // At 2D and 44100 Hz that is about 11.0 mm.
        EXPECT_FLOAT_EQ(run.settings.spatialStep,
                        static_cast<float>(std::sqrt(double(c.dimension)) * 343.0 / c.rate));
        EXPECT_EQ(run.settings.tractSections, c.sections);
        EXPECT_EQ(run.settings.tractWidthJunctions, c.across);
        ASSERT_NE(run.settings.currentArea, nullptr);
        // The shape must carry one more point than there are sections, for example 12 points for
        // the 11 sections at 1D and 22050 Hz.
        EXPECT_EQ(run.settings.currentArea->pointCount(), c.sections + 1);
        EXPECT_EQ(run.settings.maxArea, engine.vowelTable()->maxArea());
        EXPECT_EQ(run.settings.minArea, engine.vowelTable()->minArea());
        EXPECT_FALSE(run.settings.streamOpen) << "an offline run opens no stream";
    }
}

// The volume's gain: volume x area power / 100 in the classic acoustics, where the power shapes the
// impedances; the physical acoustics ignore the power, and so does their gain (that of power 2).
TEST(RunSetupTest, TheOutputGainFollowsTheAreaPowerOnlyWhereThePowerApplies) {
    SynthSettings settings;
    for (const float power : {1.0f, 2.0f, 3.25f, 4.0f}) {
        settings.areaPower = power;
        settings.acoustics = Acoustics::Classic;
        // Classic gain is volume / 100 x power: volume 50 with power 3.25 gives 1.625, and volume
        // 0 gives 0 whatever the power.
        EXPECT_FLOAT_EQ(RunSetup::outputGain(settings, 50), 0.5f * power);
        EXPECT_FLOAT_EQ(RunSetup::outputGain(settings, 0), 0.0f);
        settings.acoustics = Acoustics::Physical;
        // Physical gain is volume / 50 for every power, which is the classic gain at power 2.
        EXPECT_FLOAT_EQ(RunSetup::outputGain(settings, 50), 1.0f);
        EXPECT_FLOAT_EQ(RunSetup::outputGain(settings, 100), 2.0f);
    }
}

TEST(SynthEngineGlideTest, GlideLastsTheRateTimesTheThirtyTwoBitSeconds) {
    const struct {
        std::uint32_t rate;
        float seconds;
        std::uint32_t samples;
    } cases[] = {{22050, 0.5f, 11025},       {44100, 0.5f, 22050}, {88200, 0.5f, 44100},
                 {176400, 0.5f, 88200},      {22050, 0.01f, 220},  {176400, 0.01f, 1763},
                 {44100, 0.0f, 0},           {44100, -1.0f, 0},    {44100, NAN, 0},
                 {44100, 1e30f, 0xFFFFFFFFu}};
    for (const auto& c : cases)
        EXPECT_EQ(SynthEngine::glideSamples(c.rate, c.seconds), c.samples)
            << c.rate << " Hz, " << c.seconds << " s";
}

TEST_F(SynthEngineTest, VowelIndexGlidesToItsTableShapeAndAnIndexOutsideTheTableIsIgnored) {
    const struct {
        std::uint32_t index;
        const char* file;  // the shape the working shape must end on
    } cases[] = {
        {17, "t-tip.txt"}, {18, "p-pet.txt"}, {7, "i-beet.txt"}, {19, "A-bart.txt"}, {1000, "A-bart.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("vowel index " + std::to_string(c.index));
        PanelRunSettings run(1, 22050);
        SynthEngine engine;
        engine.start(&run.settings, SynthEngine::Output::Offline);
        ASSERT_NE(engine.model(), nullptr);
        run.afterStart();
        // Rendering 400 frames outlasts the 220-sample glide, so the shape has settled by the time
        // it is checked.
        engine.changeVowel(c.index, 0.01f);  // 220 samples
        render(engine, 400);

        const AreaFunction* expected = nullptr;
        // The expected shape is found by file name among the table's shapes. The length check and
        // the "/" prefix reject a path that is only the bare name or merely ends in it, such as
        // "xi-beet.txt".
        for (int position = 0; position < VowelTable::shapeCount; ++position) {
            const std::string path = engine.vowelTable()->shapeAt(position).path();
            if (path.size() > std::string(c.file).size() && path.ends_with(std::string("/") + c.file))
                expected = &engine.vowelTable()->shapeAt(position);
        }
        ASSERT_NE(expected, nullptr);
        // The working shape is read only while the engine's lock is held, the same way the model
        // is inspected while a stream runs.
        std::lock_guard<EngineLock> guard(engine.lock());
        EXPECT_EQ(profileOf(engine.model()->workingShape()), profileOf(*expected));
    }
}

TEST_F(SynthEngineTest, SectionAreaGlidesOnePointToTheValue) {
    PanelRunSettings run(1, 44100);
    SynthEngine engine;
    engine.start(&run.settings, SynthEngine::Output::Offline);
    ASSERT_NE(engine.model(), nullptr);
    run.afterStart();
    const std::vector<float> before = profileOf(engine.model()->workingShape());
    // 0.01 s at 44100 Hz is 441 samples, and 600 frames outlast it. Only point 5 may change, and
    // every other point must equal its value before the call.
    engine.setSectionArea(123.0f, 5, 0.01f);  // 441 samples
    render(engine, 600);
    std::vector<float> expected = before;
    expected[5] = 123.0f;
    std::lock_guard<EngineLock> guard(engine.lock());
    EXPECT_EQ(profileOf(engine.model()->workingShape()), expected);
}

TEST_F(SynthEngineTest, VelumAreaIsHeldToTheRangeOfThePortAndOpensTheChainsNasalTract) {
    PanelRunSettings run(1, 44100);
    SynthEngine engine;
    // Called before start(), while no settings are attached. After start() the settings must still
    // show a closed velum of 0.
    engine.setVelumArea(1.0f);  // before start: no settings yet, nothing happens
    engine.start(&run.settings, SynthEngine::Output::Offline);
    ASSERT_NE(engine.model(), nullptr);
    run.afterStart();
    EXPECT_EQ(run.settings.velumArea, 0.0f);
    const struct {
        float asked, held;
    } cases[] = {{1.2f, 1.2f}, {2.0f, 2.0f}, {7.0f, 2.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}, {INFINITY, 2.0f}};
    for (const auto& c : cases) {
        engine.setVelumArea(c.asked);
        EXPECT_EQ(run.settings.velumArea, c.held) << c.asked;
    }
    engine.setVelumArea(1.0f);
    // 4410 frames at 44100 Hz are 100 ms, twice the port's glide.
    render(engine, 4410);  // the port glides open in 50 ms
    std::lock_guard<EngineLock> guard(engine.lock());
    // A 1D run must be a WaveguideChain, since the cast is required to succeed before the nasal
    // branch is inspected.
    const auto* chain = dynamic_cast<WaveguideChain*>(engine.model());
    ASSERT_NE(chain, nullptr);
    EXPECT_TRUE(chain->nasalBranch().open());
    EXPECT_EQ(chain->nasalBranch().sectionCount(), 14) << "0.11 m on the 7.78 mm grid, as the readouts count";
}

TEST_F(SynthEngineTest, FramesAreGainTimesTheRecordedSampleOnBothChannelsAndMuteSilencesOnlyTheStream) {
    PanelRunSettings run(1, 22050);
    auto engine = std::make_unique<SynthEngine>();
    engine->start(&run.settings, SynthEngine::Output::Offline);
    ASSERT_NE(engine->model(), nullptr);
    run.afterStart();

    // Three stretches of 4000 frames: gain 1, gain 0.25, then muted. framesRendered must count the
    // muted stretch too.
    const unsigned long part = 4000;
    engine->model()->setGain(1.0f);
    std::vector<float> frames = render(*engine, part);
    engine->model()->setGain(0.25f);
    const std::vector<float> quieter = render(*engine, part);
    frames.insert(frames.end(), quieter.begin(), quieter.end());
    engine->model()->muted = true;
    const std::vector<float> muted = render(*engine, part);
    EXPECT_EQ(engine->framesRendered(), 3 * part);
    engine.reset();  // writes Output.wav

    const WavSamples recording = WavSamples::read("Output.wav");
    ASSERT_EQ(recording.sampleRate, 22050u);
    ASSERT_EQ(recording.samples.size(), 3 * part) << "every rendered frame is recorded, and nothing else";

    // Undo the gains; the recording is normalised to its peak, so the two agree up to one scale
    // (taken at the loudest frame) and the 16-bit rounding.
    std::vector<double> model;
    std::size_t loudest = 0;
    for (unsigned long i = 0; i < 2 * part; ++i) {
        ASSERT_EQ(frames[2 * i], frames[2 * i + 1]) << "frame " << i;
        // Dividing by the stretch's gain recovers the ungained signal. A frame of 0.1 in the
        // quieter stretch becomes 0.4 and should then match the recording at one scale.
        model.push_back(frames[2 * i] / (i < part ? 1.0 : 0.25));
        if (std::abs(model[i]) > std::abs(model[loudest])) loudest = i;
    }
    ASSERT_GT(std::abs(model[loudest]), 0.0) << "the glottis is on: the run must sound";
    // Taking the scale at the loudest frame keeps its relative rounding error smallest. The 1.5
    // tolerance then covers the 16-bit rounding of that frame and of each compared one.
    const double scale = recording.samples[loudest] / model[loudest];
    for (unsigned long i = 0; i < 2 * part; ++i)
        ASSERT_NEAR(model[i] * scale, recording.samples[i], 1.5) << "frame " << i;

    double recordedWhileMuted = 0.0;
    // Muted frames must be zero on both channels, while recording samples 2 x part onward, the
    // same stretch, must still be loud.
    for (unsigned long i = 0; i < part; ++i) {
        ASSERT_EQ(muted[2 * i], 0.0f);
        ASSERT_EQ(muted[2 * i + 1], 0.0f);
        recordedWhileMuted = std::max(recordedWhileMuted, std::abs(double(recording.samples[2 * part + i])));
    }
    EXPECT_GT(recordedWhileMuted, 1000.0) << "the recording continues while the stream is muted";
}

TEST_F(SynthEngineTest, RefusedSettingsAreExplainedAndEveryOperationIsHarmless) {
    const struct {
        std::uint16_t dimension;
        std::uint32_t rate;
        const char* words;
    } cases[] = {{3, 44100, "1 or 2"}, {0, 44100, "1 or 2"}, {1, 48000, "48000 Hz"}, {2, 0, "0 Hz"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        PanelRunSettings run(c.dimension, c.rate);
        {
            SynthEngine engine;
            engine.start(&run.settings, SynthEngine::Output::Device);
            EXPECT_EQ(engine.model(), nullptr);
            EXPECT_TRUE(containsText(engine.problems(), c.words)) << engine.problems().front();
            EXPECT_FALSE(run.settings.streamOpen);
            EXPECT_EQ(run.settings.currentArea, nullptr);
            // With no model, every control call must do nothing, rendering must give silence
            // without counting underflows, and teardown must write no recording.
            engine.changeVowel(7, 0.5f);
            engine.setSectionArea(50.0f, 3, 0.01f);
            engine.refreshShape();
            const std::vector<float> frames = render(engine, 32);
            for (float value : frames) EXPECT_EQ(value, 0.0f);
            EXPECT_EQ(engine.underflowCount(), 0u);
        }
        EXPECT_FALSE(std::filesystem::exists("Output.wav")) << "no model, no recording";
    }
}

TEST_F(SynthEngineTest, MissingShapeFileIsReportedByNameAndTheRunGoesOn) {
    // An empty k-cat.txt stands in the folder where the shape is read from. The engine must name
    // it as its single problem and still produce sound.
    scratch.writeFile("InputFiles/VowelAreaFunctions/MRI/JASAPaper/k-cat.txt", "");
    PanelRunSettings run(1, 22050);
    SynthEngine engine;
    engine.start(&run.settings, SynthEngine::Output::Offline);
    ASSERT_NE(engine.model(), nullptr);
    ASSERT_EQ(engine.problems().size(), 1u);
    EXPECT_NE(engine.problems().front().find("k-cat.txt"), std::string::npos) << engine.problems().front();
    run.afterStart();
    const std::vector<float> frames = render(engine, 2000);
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](float v) { return v != 0.0f; }));
}

TEST_F(SynthEngineTest, InstalledInputsStandingInForAFolderOfOneSOwnAreNoted) {
    // The same settings serve both engines. The first runs where no InputFiles folder exists and
    // must produce neither problems nor notes.
    PanelRunSettings run(1, 22050);
    {
        // No InputFiles folder here: the installed inputs are the ones meant, and nothing is said.
        SynthEngine engine;
        engine.start(&run.settings, SynthEngine::Output::Offline);
        EXPECT_TRUE(engine.problems().empty());
        EXPECT_TRUE(engine.notes().empty()) << engine.notes().front();
    }
    // A folder of one's own with a single shape in it: the other 19 shapes, the starting shape and
    // the glottal recording come from beside the program, and one line says so.
    scratch.writeFile("InputFiles/VowelAreaFunctions/MRI/Additional/i-beet.txt", "2\n3\n");
    SynthEngine engine;
    engine.start(&run.settings, SynthEngine::Output::Offline);
    EXPECT_TRUE(engine.problems().empty());
    ASSERT_EQ(engine.notes().size(), 1u);
    const std::string note = engine.notes().front();
    EXPECT_NE(
        note.find("20 input files are not in this folder's InputFiles, so the installed copies are used"),
        std::string::npos)
        << note;
    EXPECT_NE(note.find("share/phonarium/InputFiles/"), std::string::npos) << note;
}

TEST_F(SynthEngineTest, TeardownLeavesNoDanglingWorkingShapeAndAStartedEngineIgnoresASecondStart) {
    PanelRunSettings run(2, 22050);
    {
        SynthEngine engine;
        engine.start(&run.settings, SynthEngine::Output::Offline);
        TractModel* model = engine.model();
        ASSERT_NE(model, nullptr);
        // A second start on a started engine must keep the same model object.
        engine.start(&run.settings, SynthEngine::Output::Offline);
        EXPECT_EQ(engine.model(), model);
    }
    // After teardown the settings must no longer point at the destroyed model's shape, and both
    // wave files must exist.
    EXPECT_EQ(run.settings.currentArea, nullptr);
    EXPECT_TRUE(std::filesystem::exists("Output.wav"));
    EXPECT_TRUE(std::filesystem::exists("RaisedCosine.wav"));
}

// The mesh's output level, with the panel's settings (volume 50 %, area power 2, /A/ voiced): at
// its default rate, 44.1 kHz, the sum over the grid's three inner lip columns; at the other rates
// the same level, since their inner columns (1, 7 and 17) carry the same plane wave and are
// averaged and counted as three. An average alone left the default rate 9.5 dB (3 times) below its
// level; a plain sum would make 176.4 kHz 25 dB louder and clip.
TEST_F(SynthEngineTest, TheMeshPlaysAtTheLevelOfItsDefaultRateAtEveryRate) {
    // Returns the left channel's RMS over the second half of one second, or 0 when the run is
    // refused, so the comparisons below fail instead of dereferencing a null model.
    const auto levelOf = [](std::uint16_t dimension, std::uint32_t rate) {
        PanelRunSettings run(dimension, rate);
        SynthEngine engine;
        engine.start(&run.settings, SynthEngine::Output::Offline);
        EXPECT_NE(engine.model(), nullptr);
        if (engine.model() == nullptr) return 0.0;
        // 0.5 x areaPower is the classic gain at volume 50, as RunSetup computes it.
        engine.model()->setGain(0.5f * run.settings.areaPower);  // the panel's volume of 50 %
        run.afterStart(false);
        const std::vector<float> frames = render(engine, rate);  // one second; the last half counts
        double sum = 0.0, peak = 0.0;
        for (std::size_t i = frames.size() / 2; i < frames.size(); i += 2) {
            sum += double(frames[i]) * frames[i];
            peak = std::max(peak, std::abs(double(frames[i])));
        }
        EXPECT_LT(peak, 1.0) << dimension << "D at " << rate << " Hz clipped";
        // A second of stereo holds 2 x rate floats. Stepping by 2 over the last half visits rate /
        // 2 left samples, which is frames.size() / 4.
        return std::sqrt(sum / (frames.size() / 4));
    };
    // The chain's level is only printed for comparison. Only the mesh's other rates are asserted,
    // within 4 dB of the mesh at 44.1 kHz.
    const double chain = levelOf(1, 44100);
    const double reference = levelOf(2, 44100);
    std::printf(
        "RMS of /A/ at the panel's volume: chain at 44.1 kHz %.4f; mesh at 44.1 kHz %.4f (%+.1f dB)\n", chain,
        reference, 20.0 * std::log10(reference / chain));
    ASSERT_GT(reference, 0.0);
    for (const std::uint32_t rate : {22050u, 88200u, 176400u}) {
        const double level = levelOf(2, rate);
        std::printf("mesh at %u Hz: RMS %.4f, %+.1f dB from 44.1 kHz\n", rate, level,
                    20.0 * std::log10(level / reference));
        EXPECT_NEAR(20.0 * std::log10(level / reference), 0.0, 4.0) << rate << " Hz";
    }
}

// On the paced clock (an audio thread) the take goes through the recorder's ring to its writer
// thread: every sample the run made is in the file, in order, none lost or cut, and the same
// run rendered offline (written without the ring) gives the same take.
TEST_F(SynthEngineTest, ATakeRecordedOnTheAudioThreadHoldsEverySampleTheRunMade) {
    std::uint64_t rendered = 0;
    {
        PanelRunSettings run(1, 44100);
        run.settings.writeOutput = true;  // from the first sample on
        run.settings.recordingPath = "clock.wav";
        SynthEngine engine;
        // Output::Clock paces rendering on a clock thread of the engine's own, with no device. The
        // loop below waits for half a second of frames.
        engine.start(&run.settings, SynthEngine::Output::Clock);
        ASSERT_TRUE(engine.runsOnClock());
        while (engine.framesRendered() < 22050) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(engine.finishRecording(), "");
        // Read after finishRecording, so the offline run below renders exactly this many frames.
        rendered = engine.framesRendered();
    }
    {
        PanelRunSettings run(1, 44100);
        run.settings.writeOutput = true;
        run.settings.recordingPath = "offline.wav";
        SynthEngine engine;
        engine.start(&run.settings, SynthEngine::Output::Offline);
        // The offline run renders the same count in 16-frame calls. Equality below then holds only
        // if both runs make identical samples from identical settings, whatever path each
        // recording takes.
        render(engine, static_cast<unsigned long>(rendered));
        EXPECT_EQ(engine.finishRecording(), "");
    }
    const std::vector<std::int16_t> live = WavSamples::read("clock.wav").samples;
    const std::vector<std::int16_t> offline = WavSamples::read("offline.wav").samples;
    EXPECT_EQ(live.size(), rendered);
    EXPECT_TRUE(live == offline) << "the live take differs from the same run rendered offline";
}

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "analysis/SampleRing.h"
#include "area/AreaFunction.h"
#include "engine/SynthEngine.h"
#include "engine/VowelTable.h"
#include "models/TractModel.h"
#include "realtime/CallbackTimes.h"
#include "realtime/EngineLock.h"
#include "settings/SliderMailbox.h"
#include "support/HeadlessAudioDevice.h"
#include "support/PanelRunSettings.h"
#include "support/ScratchDirectory.h"
#include "support/WavSamples.h"

// Runs the engine through a real PortAudio stream on a device paced by a clock, as the panel
// does, and compares what reached the device with what the model recorded.

namespace {

using std::chrono::milliseconds;

std::vector<float> profileOf(const AreaFunction& shape) {
    std::vector<float> values;
    for (std::int32_t i = 0; i < shape.profile().count(); ++i) values.push_back(shape.value(i));
    return values;
}

// Where in the recording the captured stream begins: the capture starts at the first non-zero
// frame, the recording at the first frame of the run, and the two agree up to one scale.
struct Alignment {
    std::size_t offset = 0;
    double scale = 0.0;
    double worstError = 1e300;  // in 16-bit steps, over the compared stretch
};

Alignment align(const std::vector<float>& left, const std::vector<std::int16_t>& recording,
                std::size_t stretch) {
    Alignment best;
    std::size_t loudest = 0;
    for (std::size_t j = 0; j < stretch; ++j)
        if (std::abs(left[j]) > std::abs(left[loudest])) loudest = j;
    std::size_t firstSound = 0;
    while (firstSound < recording.size() && recording[firstSound] == 0) ++firstSound;
    const std::size_t earliest = firstSound > 4096 ? firstSound - 4096 : 0;
    for (std::size_t offset = earliest; offset <= firstSound && offset + stretch <= recording.size();
         ++offset) {
        const double scale = recording[offset + loudest] / static_cast<double>(left[loudest]);
        double worst = 0.0;
        for (std::size_t j = 0; j < stretch && worst < best.worstError; ++j)
            worst = std::max(worst, std::abs(left[j] * scale - recording[offset + j]));
        if (worst < best.worstError) best = {offset, scale, worst};
    }
    return best;
}

// Lets the device's clock, not the wall clock, measure time: waits until the callback has made
// `seconds` more of sound (a busy machine may slow the dummy clock down).
void playFor(const SynthEngine& engine, double seconds) {
    const std::uint64_t target = engine.framesRendered() + static_cast<std::uint64_t>(seconds * 44100.0);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (engine.framesRendered() < target && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(milliseconds(5));
}

}  // namespace

TEST(SynthEngineDeviceTest, RunStopRunPlaysWhatTheModelRecordsOnBothChannelsAndMuteSilencesOnlyTheStream) {
    HeadlessAudioDevice device(HeadlessAudioDevice::Kind::Paced);
    ASSERT_TRUE(device.ready()) << device.failure();
    ScratchDirectory scratch;

    for (const std::uint32_t vowel : {7u, 10u}) {  // "beet - i", then "food - u"
        SCOPED_TRACE("run gliding to vowel " + std::to_string(vowel));
        PanelRunSettings run(1, 44100);
        // As the panel does: recording is switched on before the stream starts, and the gain stays
        // what the model starts with, so that every frame the device gets is in the recording at
        // one scale, however early the first callbacks come.
        run.settings.writeOutput = true;
        auto engine = std::make_unique<SynthEngine>();
        engine->start(&run.settings);
        ASSERT_NE(engine->model(), nullptr);
        ASSERT_TRUE(engine->problems().empty()) << engine->problems().front();
        EXPECT_TRUE(run.settings.streamOpen);
        run.afterStart();

        playFor(*engine, 0.5);
        engine->changeVowel(vowel, 0.5f);
        playFor(*engine, 0.7);
        {
            std::lock_guard<EngineLock> guard(engine->lock());
            EXPECT_EQ(profileOf(engine->model()->workingShape()),
                      profileOf(*engine->vowelTable()->shapeForVowel(vowel)))
                << "the glide has reached the vowel";
        }
        engine->model()->muted = true;
        playFor(*engine, 0.3);
        EXPECT_GT(engine->longestCallbackSeconds(), 0.0);
        // A machine too busy to keep up makes the device fill the gap with silence of its own;
        // the stream then no longer lines up with the recording sample for sample.
        const std::uint64_t underflows = engine->underflowCount();
        engine.reset();

        const std::vector<float> captured = device.capturedFrames();
        const WavSamples recording = WavSamples::read("Output.wav");
        ASSERT_EQ(recording.sampleRate, 44100u);
        ASSERT_GT(captured.size(), 2u * 44100u) << "over a second of sound reached the device";

        std::vector<float> left;
        std::size_t lastSound = 0;
        for (std::size_t frame = 0; frame < captured.size() / 2; ++frame) {
            ASSERT_EQ(captured[2 * frame], captured[2 * frame + 1]) << "frame " << frame;
            left.push_back(captured[2 * frame]);
            if (left.back() != 0.0f) lastSound = frame;
        }

        // Sound until the mute, silence after it: the muted stretch is about 0.3 s long.
        const std::size_t mutedFrames = left.size() - 1 - lastSound;
        EXPECT_GE(mutedFrames / 44100.0, 0.25);

        const Alignment alignment = align(left, recording.samples, lastSound + 1);
        if (underflows == 0) {
            EXPECT_LE(alignment.worstError, 1.5) << "stream and recording hold the same samples";

            // The recording holds every frame the callback delivered and nothing after: it ends
            // where the stream ends, give or take the one host buffer the close may drop.
            const std::size_t recordedAfterStart = recording.samples.size() - alignment.offset;
            EXPECT_GE(recordedAfterStart, left.size());
            EXPECT_LE(recordedAfterStart, left.size() + 256);
        } else {
            std::cout << underflows << " underflows on a busy machine: stream and recording not compared "
                      << "sample by sample\n";
        }

        // While the stream was muted the recording went on.
        double loudestWhileMuted = 0.0;
        for (std::size_t j = lastSound + 1 + alignment.offset; j < recording.samples.size(); ++j)
            loudestWhileMuted = std::max(loudestWhileMuted, std::abs(double(recording.samples[j])));
        EXPECT_GT(loudestWhileMuted, 1000.0);
    }
}

// Without a device the run goes on on the engine's own clock: the same buffers are made in real
// time, so a vowel glide runs to its end, the sliders are fed, the analysis tap and the recording
// get the samples. Playing through the device only (the renderer's --play) makes no clock.
TEST(SynthEngineDeviceTest, WithoutAnAudioDeviceTheRunGoesOnSilentlyOnItsOwnClock) {
    HeadlessAudioDevice device(HeadlessAudioDevice::Kind::Missing);
    const struct {
        const char* name;
        SynthEngine::Output output;
        bool clock;
        const char* problem;  // the start of the one message, or null for none
    } cases[] = {{"Device", SynthEngine::Output::Device, true, "No sound"},
                 {"Clock", SynthEngine::Output::Clock, true, nullptr},
                 {"DeviceOnly", SynthEngine::Output::DeviceOnly, false, "No sound"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        PanelRunSettings run(2, 22050);
        SampleRing tap(1 << 15);
        std::uint64_t rendered = 0;
        {
            SynthEngine engine;
            // Recording from the first buffer on: the clock starts with the engine.
            run.settings.writeOutput = true;
            engine.start(&run.settings, c.output);
            ASSERT_NE(engine.model(), nullptr) << "the run goes on without sound";
            run.afterStart();
            EXPECT_FALSE(run.settings.streamOpen);
            EXPECT_EQ(run.settings.pacedClock, c.clock);
            EXPECT_EQ(engine.runsOnClock(), c.clock);
            if (c.problem) {
                ASSERT_EQ(engine.problems().size(), 1u);
                const std::string message = engine.problems().front();
                EXPECT_EQ(message.rfind(c.problem, 0), 0u) << message;
                EXPECT_EQ(message.find('\n'), std::string::npos) << "one line";
                EXPECT_EQ(message.find("silently") != std::string::npos, c.clock) << message;
            } else {
                EXPECT_TRUE(engine.problems().empty()) << engine.problems().front();
            }
            engine.setAnalysisTap(&tap);

            const std::uint32_t vowel = 7;
            const AreaFunction* target = engine.vowelTable()->shapeForVowel(vowel);
            ASSERT_NE(target, nullptr);
            engine.changeVowel(vowel, 0.1f);  // 2205 samples
            if (c.clock) {
                // No timing is asserted: the clock is only waited for, generously.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (engine.framesRendered() < 8192 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(milliseconds(10));
                ASSERT_GE(engine.framesRendered(), 8192u) << "the clock did not advance";
                {
                    std::lock_guard<EngineLock> hold(engine.lock());
                    EXPECT_EQ(profileOf(engine.model()->workingShape()), profileOf(*target))
                        << "the glide ran to its end";
                }
                std::array<std::int32_t, SliderMailbox::capacity> positions{};
                EXPECT_EQ(run.sliders.take(positions), 15) << "the sliders were fed";
                EXPECT_GT(tap.available() + tap.dropped(), 0u) << "the analysis got samples";
            } else {
                std::this_thread::sleep_for(milliseconds(50));
                EXPECT_EQ(engine.framesRendered(), 0u);
            }
            engine.setAnalysisTap(nullptr);
            rendered = engine.framesRendered();
        }
        const WavSamples recording = WavSamples::read("Output.wav");
        if (c.clock) {
            // The clock may make a few more buffers between the last look and its stop.
            EXPECT_GE(recording.samples.size(), rendered) << "the recording holds the run";
            double loudest = 0.0;
            for (std::int16_t sample : recording.samples)
                loudest = std::max(loudest, std::abs(double(sample)));
            EXPECT_GT(loudest, 1000.0) << "the recording holds sound";
        } else {
            EXPECT_TRUE(recording.samples.empty());
        }
    }
}

// A sink without a clock (ALSA's null device) pulls sound as fast as the model makes it, seconds
// of it before the recorder's writer thread first wakes. The audio thread still writes nothing to
// disk (the recording goes through the ring), and a take several times longer than the ring is
// kept whole: every frame the device got is in the recording, nothing lost.
TEST(SynthEngineDeviceTest, ASinkWithoutAClockKeepsTheWholeTakeWrittenByTheWriterThread) {
    HeadlessAudioDevice device(HeadlessAudioDevice::Kind::Unpaced);
    ASSERT_TRUE(device.ready()) << device.failure();
    const struct {
        std::uint16_t dimension;
        std::uint32_t sampleRate;
    } runs[] = {{1, 22050}, {1, 88200}, {2, 22050}};
    for (const auto& r : runs) {
        SCOPED_TRACE(std::to_string(r.dimension) + "D at " + std::to_string(r.sampleRate) + " Hz");
        ScratchDirectory scratch;
        PanelRunSettings run(r.dimension, r.sampleRate);
        run.settings.writeOutput = true;
        SynthEngine engine;
        engine.start(&run.settings);
        ASSERT_NE(engine.model(), nullptr);
        ASSERT_TRUE(engine.problems().empty()) << engine.problems().front();
        ASSERT_TRUE(run.settings.streamOpen);
        EXPECT_TRUE(engine.model()->recordsThroughWriterThread()) << "the audio thread writes to disk";
        run.afterStart();
        engine.changeVowel(7, 0.5f);
        // Four seconds of sound, more than twice what the ring holds (about 1.5 s).
        const std::uint64_t wanted = 4ull * r.sampleRate;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (engine.framesRendered() < wanted && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(milliseconds(5));
        ASSERT_GE(engine.framesRendered(), wanted) << "the device did not pull the sound";
        const std::string problem = engine.finishRecording();
        EXPECT_TRUE(problem.empty()) << problem;
        const std::uint64_t rendered = engine.framesRendered();  // the stream is closed now
        const WavSamples recording = WavSamples::read("Output.wav");
        EXPECT_EQ(recording.sampleRate, r.sampleRate);
        EXPECT_EQ(recording.samples.size(), rendered) << "every frame the device got is in the take";
    }
}

// The callback-time distribution is a probe the run asks for: off, the device's callbacks file
// nothing; on, every callback the device made is in it, once.
TEST(SynthEngineDeviceTest, TheCallbackTimesHoldEveryCallbackOnlyWhenAskedFor) {
    HeadlessAudioDevice device(HeadlessAudioDevice::Kind::Unpaced);
    ASSERT_TRUE(device.ready()) << device.failure();
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked for" : "not asked for");
        ScratchDirectory scratch;
        PanelRunSettings run(1, 22050);
        run.settings.callbackTimes = asked;
        SynthEngine engine;
        engine.start(&run.settings);
        ASSERT_TRUE(run.settings.streamOpen);
        run.afterStart(false);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (engine.framesRendered() < 22050 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(milliseconds(5));
        ASSERT_GE(engine.framesRendered(), 22050u) << "the device did not pull the sound";
        engine.discardRecording();  // closes the stream: no callback after this
        if (!asked) {
            EXPECT_EQ(engine.callbackTimes(), nullptr);
            continue;
        }
        ASSERT_NE(engine.callbackTimes(), nullptr);
        const CallbackTimes::Summary times = engine.callbackTimes()->summary();
        EXPECT_EQ(times.count * 16, engine.framesRendered()) << "16 frames a callback, each filed once";
        EXPECT_GT(times.longest, 0);
        EXPECT_LE(times.median, times.p99);
        EXPECT_LE(times.p99, times.p999);
        EXPECT_LE(times.p999, times.longest);
    }
}

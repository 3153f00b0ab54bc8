#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/SynthEngine.h"
#include "models/TractModel.h"
#include "settings/SynthSettings.h"
#include "support/PanelRunSettings.h"
#include "support/PitchTracker.h"
#include "support/ScratchDirectory.h"

// The live voice heard through the whole engine: the pitch the player sets is the pitch of the
// sound that comes out of the tract, for both models at every rate.

namespace {

// A steady live voice: no vibrato, no glide, no breath.
void liveSteady(SynthSettings& settings, float hz) {
    settings.voice.live = true;
    settings.voice.pitchHz = hz;
    settings.voice.vibratoSemitones = 0.0f;
    settings.voice.portamentoSeconds = 0.0f;
    settings.voice.aspiration = 0.0f;
}

// Left channel of `frames` frames, pulled 16 at a time as the audio device does; `perBlock`
// runs before every block (a contour that moves the pitch).
template <typename Block>
std::vector<double> render(SynthEngine& engine, std::size_t frames, Block perBlock) {
    std::vector<double> out;
    out.reserve(frames);
    float buffer[32];
    for (std::size_t done = 0; done < frames; done += 16) {
        perBlock(done);
        const unsigned long count = static_cast<unsigned long>(std::min<std::size_t>(16, frames - done));
        engine.renderFrames(buffer, count);
        for (unsigned long i = 0; i < count; ++i) out.push_back(buffer[2 * i]);
    }
    return out;
}

std::vector<double> render(SynthEngine& engine, std::size_t frames) {
    return render(engine, frames, [](std::size_t) {});
}

double largestStep(const std::vector<double>& x) {
    double largest = 0.0;
    for (std::size_t i = 1; i < x.size(); ++i) largest = std::max(largest, std::fabs(x[i] - x[i - 1]));
    return largest;
}

class LiveVoiceTest : public ScratchDirectoryTest {};

}  // namespace

TEST_F(LiveVoiceTest, OutputPitchIsTheSetPitchWithinOnePercentForEveryRateModelAndNote) {
    const std::uint32_t rates[] = {22050, 44100, 88200, 176400};
    const float pitches[] = {60.0f, 98.0f, 164.8f, 261.6f, 392.0f, 500.0f};
    for (std::uint16_t dimension : {1, 2}) {
        for (std::uint32_t rate : rates) {
            PanelRunSettings run(dimension, rate);
            liveSteady(run.settings, pitches[0]);
            SynthEngine engine;
            engine.start(&run.settings, SynthEngine::Output::Offline);
            ASSERT_NE(engine.model(), nullptr);
            run.afterStart(false);
            // Settle 40 ms, then 40 ms of window plus the longest period searched (25 ms).
            const std::size_t settle = rate / 25, window = rate / 25,
                              frames = settle + window + rate / 40 + 64;
            for (float hz : pitches) {
                run.settings.voice.pitchHz = hz;
                const std::vector<double> out = render(engine, frames);
                const double measured = pitchtrack::fundamental(out, settle, window, rate);
                std::printf("%uD %6u Hz: set %6.1f Hz, measured %8.3f Hz (%+.3f %%)\n", dimension, rate, hz,
                            measured, 100.0 * (measured - hz) / hz);
                EXPECT_NEAR(measured, hz, 0.01 * hz)
                    << dimension << "D at " << rate << " Hz, set " << hz << " Hz, measured " << measured;
            }
        }
    }
}

TEST_F(LiveVoiceTest, AGlideFrom100To300HzStepsNoFurtherThanTheSteadyTonesItPassesThrough) {
    // A click is a step that no steady tone makes. A tone's largest step depends on where its
    // harmonics fall on the formants, so the glide is held against the steady tones of its whole
    // range (every quarter of a semitone from 100 to 300 Hz), not against its two ends alone.
    for (std::uint16_t dimension : {1, 2}) {
        SCOPED_TRACE(std::to_string(dimension) + "D");
        const std::uint32_t rate = 44100;
        auto runAt = [&](std::size_t frames, auto contour) {
            PanelRunSettings run(dimension, rate);
            liveSteady(run.settings, contour(0));
            SynthEngine engine;
            engine.start(&run.settings, SynthEngine::Output::Offline);
            run.afterStart(false);
            return render(engine, frames,
                          [&](std::size_t frame) { run.settings.voice.pitchHz = contour(frame); });
        };
        double steadyLargest = 0.0;
        for (int quarter = 0; quarter <= 4 * 19; ++quarter) {
            const float hz = static_cast<float>(100.0 * std::pow(2.0, quarter / 48.0));
            steadyLargest =
                std::max(steadyLargest, largestStep(runAt(rate / 10, [hz](std::size_t) { return hz; })));
        }
        // 100 Hz for 0.1 s, a log glide to 300 Hz over 0.3 s, 300 Hz to the end.
        const std::vector<double> glide = runAt(rate / 2, [&](std::size_t frame) {
            const double t = static_cast<double>(frame) / rate;
            const double f = std::clamp((t - 0.1) / 0.3, 0.0, 1.0);
            return static_cast<float>(100.0 * std::pow(3.0, f));
        });
        EXPECT_GT(steadyLargest, 0.0);
        EXPECT_LE(largestStep(glide), steadyLargest) << "steady tones' largest step " << steadyLargest;
    }
}

TEST_F(LiveVoiceTest, TheRecordedSourceStaysTheDefaultAndSwitchingBackRestoresIt) {
    // Two runs with the recorded source; in the second the live voice plays for a while in the
    // middle. Switching back continues the recorded train where it stopped, so after the live
    // stretch the recorded run's samples follow on, offset by the live stretch.
    PanelRunSettings a(1, 44100);
    SynthEngine first;
    first.start(&a.settings, SynthEngine::Output::Offline);
    a.afterStart(false);
    EXPECT_FALSE(a.settings.voice.live.load());
    const std::vector<double> recorded = render(first, 4410);

    PanelRunSettings b(1, 44100);
    SynthEngine second;
    second.start(&b.settings, SynthEngine::Output::Offline);
    b.afterStart(false);
    const std::vector<double> before = render(second, 2048);
    EXPECT_EQ(before, std::vector<double>(recorded.begin(), recorded.begin() + 2048));
    b.settings.voice.live = true;
    const std::vector<double> live = render(second, 2048);
    EXPECT_NE(live, std::vector<double>(recorded.begin() + 2048, recorded.begin() + 4096));
    EXPECT_EQ(second.model()->glottalPos.load(), 2048) << "the recorded train stood still";
}

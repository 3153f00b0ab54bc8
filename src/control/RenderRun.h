#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/RunChoices.h"
#include "control/ScorePlayer.h"
#include "control/VoicePerformance.h"
#include "engine/SynthEngine.h"
#include "settings/SliderMailbox.h"
#include "settings/SynthSettings.h"

// One run of the engine driven by a program instead of the panel (phonarium-render, the Python
// module): writes the settings exactly as the panel does at Run, from the choices instead of the
// panel's controls, starts the engine, applies what the panel applies right after the start, and
// plays the sequence of vowels the way the vowel buttons do, and the score, if any, as its events
// fall due. Whatever drives it, a run with the same choices makes the same samples.
//
// The settings and the slider mailbox are declared before the engine, so they outlive it: the
// model reads and posts into them until it is gone.
class RenderRun {
public:
    explicit RenderRun(const RunChoices& choices);

    // Prepares the settings, reads the MIDI file if any (refused when it lasts longer than a run
    // may and the choices give no length of their own), starts the engine with `output` and
    // applies the gain and slider geometry. The recording goes to `recordingPath` (empty: the
    // model's default name) when `record` is set. False with the problems in `error` (one per
    // line) when the run cannot go on; the destination is then left alone.
    bool start(SynthEngine::Output output, const std::string& recordingPath, bool record, std::string& error);

    // The frame at which each step of the sequence begins; the last entry is the end of the run.
    // A MIDI render without a length of its own lasts as long as the file.
    std::vector<std::uint64_t> stepFrames() const;
    // The velum and the vowel of step `step`, as the item begins.
    void beginStep(std::size_t step);
    // Everything due `seconds` into the run: the live voice's contour, the MIDI file, the score.
    void advanceTo(double seconds);
    // Everything due at frame `done` (advanceTo), then `count` stereo frames.
    void renderFrames(std::uint64_t done, float* out, unsigned long count);
    // The whole sequence offline, sixteen frames at a time as the audio device asks for them.
    // After every block `keepGoing(done, total)` is asked; the render stops early on false.
    // Returns the frames rendered.
    std::uint64_t renderSequence(const std::function<bool(std::uint64_t, std::uint64_t)>& keepGoing);

    SynthEngine& engine() { return *engine_; }
    std::unique_ptr<SynthEngine>& engineOwner() { return engine_; }
    SynthSettings& settings() { return settings_; }
    VoicePerformance& voice() { return voice_; }

private:
    const RunChoices& choices_;
    SynthSettings settings_;
    SliderMailbox sliders_;
    VoicePerformance voice_;
    ScorePlayer player_;
    bool scored_ = false;
    std::unique_ptr<SynthEngine> engine_ = std::make_unique<SynthEngine>();
};

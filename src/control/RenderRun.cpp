#include "control/RenderRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/RunSetup.h"
#include "models/SpeakerScale.h"
#include "models/TractModel.h"

namespace {

// The settings exactly as the control panel writes them at Run, from the choices instead of the
// panel's controls; the recording, if any, faded out at its end.
void prepareSettings(const RunChoices& choices, const std::string& recordingPath, SynthSettings& settings,
                     SliderMailbox& sliders) {
    if (!recordingPath.empty()) settings.recordingPath = recordingPath;
    settings.recordingFadeSeconds = static_cast<float>(choices.fadeOutSeconds);
    RunSetup::setStartUpGeometry(settings, &sliders);
    RunSetup::setSourceConstants(settings);
    settings.glottalMix = static_cast<float>(choices.balancePercent * 0.01f);
    settings.sampleRate = choices.sampleRate;
    settings.dumpSources = choices.keepSourceFiles;
    settings.dimension = static_cast<std::uint16_t>(choices.dimension);
    settings.areaPower = choices.areaPower;
    settings.glottisOn = choices.glottisOn;
    settings.noiseOn = choices.noiseOn;
    settings.lipFilterOn = choices.lipFilterOn;
    settings.velumArea = choices.velumArea;
    settings.sinuses = choices.sinuses;
    settings.piriformFossae = choices.piriformFossae;
    settings.speaker = choices.speaker;
    // The live voice starts at the speaker's pitch (a contour, if given, takes over).
    if (choices.speaker != Speaker::Man)
        settings.voice.pitchHz = static_cast<float>(SpeakerScale::of(choices.speaker).pitchHz);
    settings.audioLibraryMessages = choices.verbose;
    settings.callbackTimes = choices.callbackTimes;
    settings.normaliseOutput = choices.normalise;
    settings.acoustics = choices.physicalAcoustics ? Acoustics::Physical : Acoustics::Classic;
    settings.airflow = choices.airflow;
    settings.lungPressure = choices.lungPressure;
}

}  // namespace

RenderRun::RenderRun(const RunChoices& choices)
    : choices_(choices), voice_(choices, settings_), player_(choices.score) {}

bool RenderRun::start(SynthEngine::Output output, const std::string& recordingPath, bool record,
                      std::string& error) {
    prepareSettings(choices_, recordingPath, settings_, sliders_);
    if (!voice_.load(error)) {
        engine_->discardRecording();
        return false;
    }
    // A MIDI file sets the length when the choices do not: it is bounded as a run's length is.
    const bool lengthFromMidi = !choices_.lengthGiven && !choices_.midiPath.empty();
    if (lengthFromMidi && voice_.naturalSeconds() > RunChoices::longestSeconds) {
        char hours[32];
        std::snprintf(hours, sizeof hours, "%.1f hours", voice_.naturalSeconds() / 3600.0);
        error = "the MIDI file " + choices_.midiPath + " lasts " + hours +
                "; a render may last at most an hour (--duration renders its beginning)";
        engine_->discardRecording();
        return false;
    }
    voice_.prepare();
    scored_ = !choices_.score.events.empty();
    if (scored_) ScorePlayer::prepare(settings_);
    engine_->start(&settings_, output);
    const std::vector<std::string> problems = engine_->problems();
    if (engine_->model() == nullptr || !problems.empty()) {
        for (std::size_t i = 0; i < problems.size(); ++i) error += (i ? "\n" : "") + problems[i];
        if (error.empty()) error = "the engine did not start";
        engine_->discardRecording();  // a run that cannot go on leaves the destination alone
        return false;
    }
    // What the panel does right after the engine has started: gain, slider geometry, recording.
    engine_->model()->setGain(RunSetup::outputGain(settings_, choices_.volumePercent));
    RunSetup::setSliderGeometry(settings_);
    settings_.writeOutput = record;
    return true;
}

std::vector<std::uint64_t> RenderRun::stepFrames() const {
    std::vector<std::uint64_t> frames;
    double seconds = 0.0;
    frames.push_back(0);
    const bool lengthFromMidi = !choices_.lengthGiven && !choices_.midiPath.empty();
    for (const RunChoices::Step& step : choices_.sequence) {
        seconds += lengthFromMidi ? voice_.naturalSeconds() : step.seconds;
        frames.push_back(static_cast<std::uint64_t>(std::llround(seconds * choices_.sampleRate)));
    }
    return frames;
}

void RenderRun::beginStep(std::size_t step) {
    // The velum moves as the item begins; the model glides the port there by itself.
    const float velum = choices_.sequence[step].velumArea;
    if (!std::isnan(velum)) engine_->setVelumArea(velum);
    // The first vowel is in place from the start; the others are glided to, like the buttons do.
    engine_->changeVowel(choices_.sequence[step].vowelIndex, step == 0 ? 0.0f : choices_.glideSeconds);
}

void RenderRun::advanceTo(double seconds) {
    voice_.advanceTo(seconds, *engine_);
    if (scored_) player_.advanceTo(seconds, *engine_, settings_);
}

void RenderRun::renderFrames(std::uint64_t done, float* out, unsigned long count) {
    advanceTo(static_cast<double>(done) / choices_.sampleRate);
    engine_->renderFrames(out, count);
}

std::uint64_t RenderRun::renderSequence(const std::function<bool(std::uint64_t, std::uint64_t)>& keepGoing) {
    const std::vector<std::uint64_t> frames = stepFrames();
    const std::uint64_t total = frames.back();
    float buffer[2 * 16];
    std::uint64_t done = 0;
    for (std::size_t step = 0; step < choices_.sequence.size(); ++step) {
        beginStep(step);
        while (done < frames[step + 1]) {
            const unsigned long count =
                static_cast<unsigned long>(std::min<std::uint64_t>(16, frames[step + 1] - done));
            renderFrames(done, buffer, count);
            done += count;
            if (!keepGoing(done, total)) return done;
        }
    }
    return done;
}

#include "control/VoicePerformance.h"

#include "area/AreaSliderMapping.h"
#include "engine/RunSetup.h"
#include "engine/SynthEngine.h"
#include "models/TractModel.h"
#include "settings/SynthSettings.h"

namespace {

// A note's release: the last period finishes and the tract rings out.
constexpr double kReleaseSeconds = 0.3;

}  // namespace

VoicePerformance::VoicePerformance(const RunChoices& options, SynthSettings& settings)
    : options_(options), settings_(settings), control_(settings, &mailbox_) {}

bool VoicePerformance::load(std::string& error) {
    if (options_.midiPath.empty()) return true;
    const std::string& path = options_.midiOpenPath.empty() ? options_.midiPath : options_.midiOpenPath;
    if (MidiFile::read(path, midi_, error)) return true;
    // Name the file as the user did.
    if (const std::size_t at = error.find(path); at != std::string::npos)
        error.replace(at, path.size(), options_.midiPath);
    return false;
}

void VoicePerformance::prepare() {
    VoiceSettings& voice = settings_.voice;
    voice.live = options_.liveVoice;
    if (!options_.liveVoice) return;
    auto setIfGiven = [](RelaxedAtomic<float>& field, float value) {
        if (value >= 0.0f) field = value;
    };
    setIfGiven(voice.rd, options_.voiceQuality);
    setIfGiven(voice.vibratoHz, options_.vibratoHz);
    setIfGiven(voice.vibratoSemitones, options_.vibratoSemitones);
    setIfGiven(voice.aspiration, options_.aspiration);
    setIfGiven(voice.jitterPercent, options_.jitterPercent);
    setIfGiven(voice.shimmerPercent, options_.shimmerPercent);
    // A contour is the glide itself: it is followed exactly unless a portamento is asked for.
    if (!options_.pitch.empty()) {
        voice.portamentoSeconds = 0.0f;
        voice.pitchHz = static_cast<float>(options_.pitch.hzAt(0.0));
    }
    setIfGiven(voice.portamentoSeconds, options_.portamentoSeconds);
    // A MIDI file's voice starts silent and sings its notes.
    if (!options_.midiPath.empty()) settings_.glottisOn = false;
}

double VoicePerformance::naturalSeconds() const {
    return midi_.lengthSeconds() + kReleaseSeconds;
}

void VoicePerformance::advanceTo(double seconds, SynthEngine& engine) {
    if (!options_.pitch.empty()) settings_.voice.pitchHz = static_cast<float>(options_.pitch.hzAt(seconds));
    const auto& messages = midi_.messages();
    while (next_ < messages.size() && messages[next_].seconds <= seconds) control_.handle(messages[next_++]);

    for (int i = 0; i < ControllerMailbox::kSliders; ++i) {
        const int position = mailbox_.takeSlider(i);
        if (position == ControllerMailbox::kNone) continue;
        const float value = AreaSliderMapping::valueFor(position, settings_.sliderScale, settings_.areaPower,
                                                        settings_.sliderRange);
        if (!(value > 0.0f)) continue;
        // As the panel's slider: the profile point at the start of its stretch, a 10 ms glide.
        engine.setSectionArea(
            value, static_cast<std::uint16_t>(settings_.sectionsPerSlider * static_cast<float>(i)), 0.01f);
    }
    const int volume = mailbox_.takeVolume();
    if (volume != ControllerMailbox::kNone && engine.model() != nullptr)
        engine.model()->setGain(RunSetup::outputGain(settings_, volume));
}

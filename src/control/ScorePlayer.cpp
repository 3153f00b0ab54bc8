/*
 * Plays a parsed score into the engine and settings as its events fall due. prepare sets what a
 * score needs before the engine starts. resolveShapes, when called, looks up each shape event's
 * target once. advanceTo then moves forward from the last event applied and applies every event
 * whose time has come.
 */
#include "control/ScorePlayer.h"

#include "engine/SynthEngine.h"
#include "settings/SynthSettings.h"

// A score drives the lungs and the live voice. This turns on airflow and the live voice, makes the
// excitation fully glottal and starts the airway voiced.
void ScorePlayer::prepare(SynthSettings& settings) {
    settings.airflow = true;
    settings.voice.live = true;
    settings.glottisOn = true;
    settings.glottalMix = 1.0f;
    settings.glottisAirway = 0;
}

void ScorePlayer::resolveShapes(const SynthEngine& engine) {
    // targets_ lines up with the events by index; entries for events other than shapes stay null.
    targets_.assign(score_.events.size(), nullptr);
    for (std::size_t i = 0; i < score_.events.size(); ++i)
        if (score_.events[i].kind == ScoreEvent::Kind::Shape)
            targets_[i] = engine.shapeNamed(score_.events[i].shape);
}

void ScorePlayer::advanceTo(double seconds, SynthEngine& engine, SynthSettings& settings) {
    // next_ only grows, so each event is applied once. All events due by `seconds` are applied in
    // score order, even when several fall within one block.
    while (next_ < score_.events.size() && score_.events[next_].atSeconds <= seconds) {
        const std::size_t index = next_++;
        const ScoreEvent& e = score_.events[index];
        switch (e.kind) {
            case ScoreEvent::Kind::Shape:
                // Without resolved targets, the shape is looked up by name at each event.
                if (targets_.empty()) {
                    engine.glideToShape(e.shape, static_cast<float>(e.glideSeconds));
                } else {
                    engine.changeShape(targets_[index], static_cast<float>(e.glideSeconds));  // null: ignored
                }
                break;
            case ScoreEvent::Kind::Glottis: {
                const int airway = static_cast<int>(e.value);
                settings.glottisAirway = airway;
                // The folds vibrate only while voiced.
                settings.glottisOn = airway == 0;
                break;
            }
            case ScoreEvent::Kind::Lung:
                settings.lungPressure = static_cast<float>(e.value);
                break;
            case ScoreEvent::Kind::Velum:
                engine.setVelumArea(static_cast<float>(e.value));
                break;
            case ScoreEvent::Kind::Pitch:
                settings.voice.pitchHz = static_cast<float>(e.value);
                break;
            case ScoreEvent::Kind::Quality:
                settings.voice.rd = static_cast<float>(e.value);
                break;
        }
    }
}

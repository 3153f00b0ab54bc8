#pragma once

#include <cstddef>
#include <vector>

#include "control/Score.h"

class AreaFunction;
class SynthEngine;
class SynthSettings;

// Plays a score into a running engine: called with the time reached (from the renderer's frame
// count, the panel's clock), it carries out every event due by then, in order: shape glides
// through the engine, the glottis' airway, the lung pressure, the velum, the pitch and the voice
// quality through the settings the audio thread reads. The window or render thread calls it;
// the audio thread sees only the glide requests and the atomics.
class ScorePlayer {
public:
    explicit ScorePlayer(Score score) : score_(std::move(score)) {}

    // Before the engine starts: the live voice plays (it stops and starts with the glottis).
    static void prepare(SynthSettings& settings);
    // Finds every shape the score glides to in `engine` now, so that advanceTo finds none itself
    // and neither allocates nor builds a string: for a player the audio thread advances.
    void resolveShapes(const SynthEngine& engine);
    // Everything due by `seconds` into the score.
    void advanceTo(double seconds, SynthEngine& engine, SynthSettings& settings);
    // Back to the start (a loop).
    void rewind() { next_ = 0; }
    bool finished() const { return next_ >= score_.events.size(); }
    const Score& score() const { return score_; }

private:
    Score score_;
    std::size_t next_ = 0;
    std::vector<const AreaFunction*> targets_;  // by event, after resolveShapes (null: no such shape)
};

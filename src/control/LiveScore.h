#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "control/ScorePlayer.h"
#include "engine/LiveCue.h"

class SynthSettings;

// A score played live into a running engine, sample by sample, by the engine's audio callback
// (the panel's Speak window): the same ScorePlayer the renderer and the Python module use, asked
// before every sample for what is due at that sample's time, so every event falls on its sample.
// Looping starts the score again from its beginning the sample after its end; played once, the
// glottis closes at the end (silence until the next play).
//
// Threads: the window thread parses and prepares a player (all the allocation, and finding the
// shapes its glides go to, which builds strings), then hands it over
// under the engine lock in constant time (play, stop). The audio thread takes it up at its next
// sample under the same lock and leaves the player it replaced in a slot the window thread empties
// at its next hand-over, so nothing is freed on the audio thread. Between hand-overs the audio
// thread holds no lock of its own: the player's glides take the engine lock for a few words.
class LiveScore final : public LiveCue {
public:
    explicit LiveScore(SynthSettings& settings) : settings_(settings) {}
    ~LiveScore() override;

    // Plays `score` from its beginning (replacing what plays) in `engine`, the one this cue is set on.
    // Sets the voice up as a score wants it (live voice, glottis on, air through a voiced glottis).
    void play(Score score, SynthEngine& engine);
    // Stops playing: the glottis closes at the next sample.
    void stop(SynthEngine& engine);
    // Forgets every player: before the cue is given to a new engine, while no audio thread calls it.
    void reset();
    // Whether the score starts again at its end; read by the audio thread at the end.
    void setLooping(bool loop) { looping_.store(loop, std::memory_order_relaxed); }
    bool looping() const { return looping_.load(std::memory_order_relaxed); }
    // Samples into the score now (audio thread writes; for display and tests), and the plays done.
    std::uint64_t position() const { return position_.load(std::memory_order_relaxed); }
    std::uint64_t passes() const { return passes_.load(std::memory_order_relaxed); }
    bool playing() const { return playing_.load(std::memory_order_relaxed); }

    void beforeSample(SynthEngine& engine) override;

private:
    void handOver(std::unique_ptr<ScorePlayer> player, SynthEngine& engine);
    void close();

    SynthSettings& settings_;
    // Guarded by the engine lock: the next player (set: `offered_`), and the one it replaced.
    std::unique_ptr<ScorePlayer> offered_;
    bool offer_ = false;
    std::unique_ptr<ScorePlayer> retired_;
    std::atomic<bool> waiting_{false};  // an offer waits (read without the lock)
    // The audio thread's own.
    std::unique_ptr<ScorePlayer> current_;
    std::uint64_t frame_ = 0;
    std::uint64_t length_ = 0;  // the score's length in samples
    double rate_ = 44100.0;
    std::atomic<bool> looping_{false};
    std::atomic<std::uint64_t> position_{0};
    std::atomic<std::uint64_t> passes_{0};
    std::atomic<bool> playing_{false};
};

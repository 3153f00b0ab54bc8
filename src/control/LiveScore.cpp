#include "control/LiveScore.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "engine/SynthEngine.h"
#include "models/airflow/Airflow.h"
#include "realtime/EngineLock.h"
#include "settings/SynthSettings.h"

LiveScore::~LiveScore() = default;

void LiveScore::play(Score score, SynthEngine& engine) {
    auto player = std::make_unique<ScorePlayer>(std::move(score));
    player->resolveShapes(engine);
    // The voice as the renderer's score sets it up; these are atomics the audio thread reads.
    const bool airflow = settings_.airflow;
    ScorePlayer::prepare(settings_);
    settings_.airflow = airflow;  // fixed for the run: the next run keeps what the user chose
    handOver(std::move(player), engine);
}

void LiveScore::stop(SynthEngine& engine) {
    handOver(nullptr, engine);
}

void LiveScore::reset() {
    offered_.reset();
    retired_.reset();
    current_.reset();
    offer_ = false;
    waiting_.store(false, std::memory_order_relaxed);
    frame_ = length_ = 0;
    position_.store(0, std::memory_order_relaxed);
    passes_.store(0, std::memory_order_relaxed);
    playing_.store(false, std::memory_order_relaxed);
}

void LiveScore::handOver(std::unique_ptr<ScorePlayer> player, SynthEngine& engine) {
    std::unique_ptr<ScorePlayer> unused, done;
    {
        // Constant time: three pointer moves.
        std::lock_guard<EngineLock> guard(engine.lock());
        unused = std::exchange(offered_, std::move(player));
        done = std::move(retired_);
        offer_ = true;
        waiting_.store(true, std::memory_order_release);
    }
    // `unused` (an offer the audio thread never took) and `done` are freed here, outside the lock.
}

void LiveScore::close() {
    // The end of a score played once, or a stop: no flow, no voice.
    settings_.glottisOn = false;
    settings_.glottisAirway = static_cast<std::int32_t>(GlottisAirway::Closed);
    playing_.store(false, std::memory_order_relaxed);
}

void LiveScore::beforeSample(SynthEngine& engine) {
    if (waiting_.load(std::memory_order_acquire)) {
        std::lock_guard<EngineLock> guard(engine.lock());
        if (offer_) {
            // The window thread emptied `retired_` when it made this offer.
            const bool wasPlaying = playing_.load(std::memory_order_relaxed);
            retired_ = std::exchange(current_, std::move(offered_));
            offer_ = false;
            frame_ = 0;
            rate_ = static_cast<double>(settings_.sampleRate);
            length_ = current_
                          ? static_cast<std::uint64_t>(std::llround(current_->score().lengthSeconds * rate_))
                          : 0;
            passes_.store(0, std::memory_order_relaxed);
            playing_.store(current_ != nullptr, std::memory_order_relaxed);
            if (!current_ && wasPlaying) close();
        }
        waiting_.store(false, std::memory_order_relaxed);
    }
    if (!current_ || !playing_.load(std::memory_order_relaxed)) return;
    if (frame_ >= length_) {
        passes_.fetch_add(1, std::memory_order_relaxed);
        if (!looping()) {
            close();
            return;
        }
        current_->rewind();
        frame_ = 0;
    }
    current_->advanceTo(static_cast<double>(frame_) / rate_, engine, settings_);
    ++frame_;
    position_.store(frame_, std::memory_order_relaxed);
}

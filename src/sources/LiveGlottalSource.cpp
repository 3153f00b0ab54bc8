#include "sources/LiveGlottalSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "settings/VoiceSettings.h"

namespace {

// Shortest period played: two samples, so that a pulse always has an open and a return phase.
constexpr double kShortestPeriodSamples = 2.0;

double clampedFinite(double value, double low, double high, double fallback) {
    if (!std::isfinite(value)) return fallback;
    return std::clamp(value, low, high);
}

}  // namespace

LiveGlottalSource::LiveGlottalSource(const VoiceSettings* voice, std::uint32_t sampleRate, std::uint32_t seed)
    : voice_(voice), sampleRate_(sampleRate > 0 ? sampleRate : 44100), noiseState_(seed ? seed : 1u) {
    for (int i = 0; i < kShapeCount; ++i) {
        const double rd = VoiceSettings::kMinRd + kRdStep * i;
        shapes_[static_cast<std::size_t>(i)] = NormalisedPulse::forQuality(VoiceQuality::fromRd(rd));
        shapesConverged_ = shapesConverged_ && shapes_[static_cast<std::size_t>(i)].converged;
    }
    shape_ = &shapes_[70];  // Rd 1.0 until the first period reads the settings
    logFrequency_ = glideFrom_ = glideTo_ = targetLogFrequency();
}

const NormalisedPulse& LiveGlottalSource::shapeFor(double rd) const {
    const double index = std::round(
        (clampedFinite(rd, VoiceSettings::kMinRd, VoiceSettings::kMaxRd, 1.0) - VoiceSettings::kMinRd) /
        kRdStep);
    return shapes_[static_cast<std::size_t>(std::clamp(static_cast<int>(index), 0, kShapeCount - 1))];
}

double LiveGlottalSource::targetLogFrequency() const {
    if (voice_ == nullptr) return std::log(110.0);
    const double hz =
        clampedFinite(voice_->pitchHz.load(), VoiceSettings::kMinPitchHz, VoiceSettings::kMaxPitchHz, 110.0);
    const double bend = clampedFinite(voice_->bendSemitones.load(), -24.0, 24.0, 0.0);
    return std::log(hz) + bend * (std::numbers::ln2 / 12.0);
}

// xorshift32: cheap, allocation-free white noise, uniform in -1 .. 1.
double LiveGlottalSource::uniformNoise() {
    std::uint32_t x = noiseState_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noiseState_ = x;
    return static_cast<double>(x) * (2.0 / 4294967295.0) - 1.0;
}

void LiveGlottalSource::beginPeriod() {
    ++periodsBegun_;
    // Pitch: a new target starts a glide from where the pitch is now; a voice starting from
    // silence begins on its note. The glide is linear in log frequency (constant semitones per
    // second), evaluated at the period's start.
    const double target = targetLogFrequency();
    const double portamento = clampedFinite(voice_ ? voice_->portamentoSeconds.load() : 0.0f, 0.0, 10.0, 0.0);
    if (!running_) {
        logFrequency_ = glideFrom_ = glideTo_ = target;
        glideSeconds_ = glideElapsed_ = 0.0;
    } else if (target != glideTo_) {
        glideFrom_ = logFrequency_;
        glideTo_ = target;
        glideElapsed_ = 0.0;
        glideSeconds_ = portamento;
    }
    if (glideElapsed_ >= glideSeconds_) {
        logFrequency_ = glideTo_;
    } else {
        logFrequency_ = glideFrom_ + (glideTo_ - glideFrom_) * (glideElapsed_ / glideSeconds_);
    }

    double logF = logFrequency_;
    if (voice_ != nullptr) {
        const double depth = clampedFinite(voice_->vibratoSemitones.load(), 0.0, 12.0, 0.0);
        logF += depth * (std::numbers::ln2 / 12.0) * std::sin(vibratoPhase_);
    }
    double period = sampleRate_ / std::exp(logF);
    const double jitter = voice_ ? clampedFinite(voice_->jitterPercent.load(), 0.0, 50.0, 0.0) : 0.0;
    if (jitter > 0.0) period *= 1.0 + 0.01 * jitter * uniformNoise();
    periodSamples_ = std::max(period, kShortestPeriodSamples);

    const double seconds = periodSamples_ / sampleRate_;
    glideElapsed_ += seconds;
    const double rate = voice_ ? clampedFinite(voice_->vibratoHz.load(), 0.0, 50.0, 0.0) : 0.0;
    vibratoPhase_ =
        std::fmod(vibratoPhase_ + 2.0 * std::numbers::pi * rate * seconds, 2.0 * std::numbers::pi);

    const double rd =
        voice_ ? clampedFinite(voice_->rd.load(), VoiceSettings::kMinRd, VoiceSettings::kMaxRd, 1.0) : 1.0;
    shape_ = &shapeFor(rd);
    amplitude_ = kPeakLevel;
    const double shimmer = voice_ ? clampedFinite(voice_->shimmerPercent.load(), 0.0, 50.0, 0.0) : 0.0;
    if (shimmer > 0.0) amplitude_ *= 1.0 + 0.01 * shimmer * uniformNoise();
    const double aspiration = voice_ ? clampedFinite(voice_->aspiration.load(), 0.0, 1.0, 0.0) : 0.0;
    breath_ = aspiration * (rd - VoiceSettings::kMinRd) / (VoiceSettings::kMaxRd - VoiceSettings::kMinRd);

    // The recursions, started from exact values. dx is one sample in periods; the open phase's
    // two-pole recursion y[n+1] = 2 r cos(w dx) y[n] - r^2 y[n-1], r = exp(alpha dx), holds for
    // any two consecutive samples of exp(alpha x) sin(omega x), so it is seeded one sample back.
    const double dx = 1.0 / periodSamples_;
    const double x = time_ * dx;
    const NormalisedPulse& p = *shape_;
    const double r = std::exp(p.alpha * dx);
    openC1_ = 2.0 * r * std::cos(p.omega * dx);
    openC2_ = r * r;
    openCur_ = p.e0 * std::exp(p.alpha * x) * std::sin(p.omega * x);
    openPrev_ = p.e0 * std::exp(p.alpha * (x - dx)) * std::sin(p.omega * (x - dx));
    returnStep_ = std::exp(-p.epsilon * dx);
    inReturn_ = false;
    flow_ = 0.0;
    flowStep_ = dx / p.peakFlow;
    running_ = true;
}

float LiveGlottalSource::next(bool voicing) {
    if (running_ && time_ >= periodSamples_) {
        // A period has ended: the folds are closed. Stop here if the glottis was switched off.
        time_ -= periodSamples_;
        if (voicing) {
            beginPeriod();
        } else {
            running_ = false;
        }
    } else if (!running_ && voicing) {
        time_ = 0.0;
        beginPeriod();
    }
    if (!running_) return 0.0f;

    const NormalisedPulse& p = *shape_;
    const double x = time_ / periodSamples_;
    double g;
    if (!inReturn_ && x < p.te) {
        g = openCur_;
        const double next = openC1_ * openCur_ - openC2_ * openPrev_;
        openPrev_ = openCur_;
        openCur_ = next;
    } else {
        if (!inReturn_) {
            inReturn_ = true;
            returnDecay_ = std::exp(-p.epsilon * (x - p.te));
        }
        g = p.returnScale * (returnDecay_ - p.returnFloor);
        returnDecay_ *= returnStep_;
    }
    time_ += 1.0;

    double out = amplitude_ * g;
    if (breath_ > 0.0) {
        flow_ += g * flowStep_;
        const double gate = std::clamp(flow_, 0.0, 1.0);
        out += amplitude_ * breath_ * gate * uniformNoise();
    }
    return static_cast<float>(out);
}

#pragma once

#include <array>
#include <cstdint>

#include "sources/VoiceQuality.h"

struct VoiceSettings;

// The glottis played live: Liljencrants-Fant pulses made one period at a time at the fundamental
// the player sets, so that pitch and voice quality can change at every period boundary. A period
// always starts at the opening of the folds (flow derivative 0) and ends at the end of its return
// phase (0 again), so a new period of another length or shape joins the last one without a step:
// pitch moves without a click.
//
// At every period start the source reads the settings once: the target pitch (plus the bend),
// glided on a logarithmic scale over the portamento time; the vibrato, a sinusoid in semitones;
// the voice quality Rd, which picks the pulse shape from a table solved when the source is built
// (steps of 0.01 in Rd, see VoiceQuality); jitter and shimmer, random changes of the period and
// the amplitude. Within the period the pulse is computed analytically by recursion, a few
// multiplications per sample: the open phase e0 exp(alpha x) sin(omega x) is a growing sinusoid
// (a two-pole recursion), the return phase an exponential (a one-pole recursion), both started
// from exact values at the period's first samples. Nothing allocates after construction.
//
// Aspiration: turbulent noise at the glottis only flows while the folds are apart, so white noise
// is multiplied by the glottal flow (normalised to its peak). Its level is the settings'
// aspiration scaled by how breathy the voice is, from none at Rd 0.3 to all at Rd 2.7.
//
// Voicing: when the glottis is switched off the running period is finished (the folds close) and
// the source falls silent; switched on again, a new period starts at once, at the target pitch.
// The negative peak of a pulse is 0.5, the level of the recorded pulse train.
class LiveGlottalSource {
public:
    static constexpr double kRdStep = 0.01;
    static constexpr int kShapeCount = 241;  // Rd 0.3 .. 2.7 in steps of 0.01
    static constexpr double kPeakLevel = 0.5;

    LiveGlottalSource(const VoiceSettings* voice, std::uint32_t sampleRate, std::uint32_t seed = 22222u);

    // The next excitation sample. `voicing` is the glottis switch. Audio thread.
    float next(bool voicing);

    // Frequency of the period now playing (0 while silent), and the number of periods begun.
    double currentFrequency() const { return running_ ? sampleRate_ / periodSamples_ : 0.0; }
    std::uint64_t periodsBegun() const { return periodsBegun_; }
    // The shape table entry for an Rd (clamped into the table).
    const NormalisedPulse& shapeFor(double rd) const;
    bool shapesConverged() const { return shapesConverged_; }

private:
    void beginPeriod();
    double targetLogFrequency() const;
    double uniformNoise();

    const VoiceSettings* voice_;
    double sampleRate_;
    std::array<NormalisedPulse, kShapeCount> shapes_{};
    bool shapesConverged_ = true;

    // The period now playing.
    const NormalisedPulse* shape_ = nullptr;
    bool running_ = false;
    double periodSamples_ = 1.0;  // T, in samples (fractional)
    double time_ = 0.0;           // position of the next sample within the period, in samples
    double amplitude_ = kPeakLevel;
    double breath_ = 0.0;  // aspiration level of this period
    bool inReturn_ = false;
    double openPrev_ = 0.0;  // open phase: the last two values and the recursion's constants
    double openCur_ = 0.0;
    double openC1_ = 0.0;
    double openC2_ = 0.0;
    double returnDecay_ = 0.0;  // return phase: exp(-epsilon (x - te)) and its per-sample factor
    double returnStep_ = 0.0;
    double flow_ = 0.0;  // glottal flow since the period began, in units of peak flow
    double flowStep_ = 0.0;

    // Pitch glide (log frequency), vibrato and noise.
    double logFrequency_ = 0.0;
    double glideFrom_ = 0.0;
    double glideTo_ = 0.0;
    double glideElapsed_ = 0.0;  // seconds
    double glideSeconds_ = 0.0;
    double vibratoPhase_ = 0.0;  // radians
    std::uint32_t noiseState_;
    std::uint64_t periodsBegun_ = 0;
};

#pragma once

#include <cstdint>

// Timing of one Liljencrants-Fant pulse (seconds until scaled by the oversampling factor).
struct LFParameters {
    float t0 = 0.0f;  // period
    float tc = 0.0f;  // closing instant, end of the return phase
    float te = 0.0f;  // main excitation: negative peak of the flow derivative
    float tp = 0.0f;  // instant of maximum flow
    float ta = 0.0f;  // time constant of the return phase
    float ee = 1.0f;  // excitation amplitude Ee
    float oversampling = 1000.0f;

    // The timing of an LF preset at a fundamental, in seconds. Presets 1-3 are the measured
    // voice qualities; 0 and 6 (and any unknown preset) are the modal voice with no closed phase.
    static LFParameters forPreset(std::uint32_t preset, float glottalFrequency);

    // The same timing with every instant divided by the oversampling factor: the time unit in
    // which the searches' fixed step factor and tolerances are set.
    LFParameters scaled() const;
};

// The Liljencrants-Fant model of the glottal flow derivative for one timing:
//   open phase     g(t) = E0 exp(alpha t) sin(omegaG t)                     0 <= t < te
//   return phase   g(t) = -Ee/(eps ta) (exp(-eps (t-te)) - exp(-eps (tc-te)))  te <= t < tc
//   closed phase   g(t) = 0                                                 tc <= t
// The open phase is a growing sinusoid whose half period ends at tp, the instant of maximum flow;
// at te the vocal folds snap together and the derivative reaches its negative peak -Ee; the return
// phase models the incomplete closure as an exponential recovery with time constant ta.
// Two implicit conditions fix the free constants: eps makes the return phase reach exactly zero at
// tc (eps ta = 1 - exp(-eps (tc - te))), and E0 makes the net flow over a period zero, so that
// the glottis passes no DC flow into the tract.
//
// Both are solved iteratively in the oversampled time unit (LFParameters::scaled). The searches
// are guarded: each has a pass limit and the E0 search never takes the logarithm of a
// non-positive value. When a guard stops a search the last good values stay in place, so a
// strange timing yields an approximate pulse instead of a hang or NaNs. The modal 110 Hz voice
// never reaches a guard.
class LFPulseShape {
public:
    static constexpr int kMaxEpsilonPasses = 1000;
    static constexpr int kMaxAmplitudePasses = 10000;

    explicit LFPulseShape(const LFParameters& scaledTiming);

    double epsilon() const { return epsilon_; }
    double alpha() const { return alpha_; }
    double e0() const { return e0_; }
    double omegaG() const { return omegaG_; }

    // False when a guard stopped the search before it met its tolerance.
    bool epsilonConverged() const { return epsilonConverged_; }
    bool amplitudeConverged() const { return amplitudeConverged_; }
    int epsilonPasses() const { return epsilonPasses_; }
    int amplitudePasses() const { return amplitudePasses_; }

    // The flow derivative at time t of the period (scaled time).
    double value(double t) const;

    // One period sampled on `count` equally spaced instants: out[i] = value(t0 * i / count).
    void fillPeriod(double* out, std::int32_t count) const;

private:
    void solveEpsilon();
    void solveAmplitude();

    LFParameters timing_;
    double epsilon_ = 0.0;
    double alpha_ = 0.0;
    double e0_ = 0.0;
    double omegaG_ = 0.0;
    double returnScale_ = 0.0;
    double returnFloor_ = 0.0;
    bool epsilonConverged_ = false;
    bool amplitudeConverged_ = false;
    int epsilonPasses_ = 0;
    int amplitudePasses_ = 0;
};

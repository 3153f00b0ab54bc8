#pragma once

#include "sources/ExcitationSource.h"

// Timing of one Liljencrants-Fant pulse (seconds until scaled by the oversampling factor).
struct LFParameters {
    float t0 = 0.0f;   // period
    float tc = 0.0f;   // closing instant, end of the return phase
    float te = 0.0f;   // main excitation: negative peak of the flow derivative
    float tp = 0.0f;   // instant of maximum flow
    float ta = 0.0f;   // time constant of the return phase
    float ee = 1.0f;   // excitation amplitude Ee
    float oversampling = 1000.0f;
};

// One period of the LF glottal flow derivative (open phase, exponential return phase, closed
// phase) on a grid 1000 times finer than the output rate, after solving the model's two implicit
// equations: the return-phase decay epsilon and the open-phase amplitude E0 that gives zero net
// flow over the period.
class LFPulseSource : public ExcitationSource {
public:
    explicit LFPulseSource(SynthSettings* settings);
    ~LFPulseSource() override;

    // Runs both searches, fills the table, applies the preset-6 transform and writes the dump.
    void build();

    const LFParameters& params() const { return params_; }
    double e0() const { return e0_; }
    double alpha() const { return alpha_; }
    double omegaG() const { return omegaG_; }
    double epsilon() const { return epsilon_; }
    std::int32_t periodSamples() const { return periodSamples_; }  // n: output samples per period

private:
    LFParameters params_;
    double e0_ = 0.0;
    double alpha_ = 0.0;
    double omegaG_ = 0.0;
    double epsilon_ = 0.0;
    std::int32_t periodSamples_ = 0;
};

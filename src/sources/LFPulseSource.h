#pragma once

#include "sources/ExcitationSource.h"
#include "sources/LFPulseShape.h"

// One period of the LF glottal flow derivative (open phase, exponential return phase, closed
// phase) on a grid 1000 times finer than the output rate, after solving the model's two implicit
// equations: the return-phase decay epsilon and the open-phase amplitude E0 that gives zero net
// flow over the period. The model keeps it for inspection only: with dumpSources set, build()
// writes the pulse train at the output rate to "LFInput.wav"; the heard glottal excitation is the
// recorded train of RecordedGlottalSource.
//
// Preset 6 replaces the pulse by the ratio of its increments to the flow's increments (the
// derivative divided by the flow, a measure of how abruptly the flow changes). A preset without
// a timing of its own uses the modal timing of preset 0. A fundamental below kMinFrequency (under
// the lowest vocal fry, with a table of hundreds of megabytes) or one that leaves no whole output
// sample per period gives an empty table.
class LFPulseSource : public ExcitationSource {
public:
    static constexpr float kMinFrequency = 20.0f;

    explicit LFPulseSource(SynthSettings* settings);
    ~LFPulseSource() override;

    // Runs both searches, fills the table, applies the preset-6 transform and writes the dump.
    // The table is built once; later calls do nothing.
    void build();

    const LFParameters& params() const { return params_; }
    double e0() const { return e0_; }
    double alpha() const { return alpha_; }
    double omegaG() const { return omegaG_; }
    double epsilon() const { return epsilon_; }
    std::int32_t periodSamples() const { return periodSamples_; }  // n: output samples per period

    // False when a search guard stopped the epsilon or the E0 search (see LFPulseShape).
    bool searchesConverged() const { return searchesConverged_; }

private:
    void derivativeOverFlow();
    void writeDump();

    LFParameters params_;
    double e0_ = 0.0;
    double alpha_ = 0.0;
    double omegaG_ = 0.0;
    double epsilon_ = 0.0;
    std::int32_t periodSamples_ = 0;
    std::uint32_t preset_ = 0;
    bool searchesConverged_ = false;
    bool built_ = false;
};

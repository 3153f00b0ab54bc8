#pragma once

#include <memory>
#include <vector>

#include "models/TractModel.h"
#include "models/classic/LipGesture.h"
#include "realtime/VectorUnit.h"

class NasalBranch;
class PhysicalChain;

// The one-dimensional vocal tract: a Kelly-Lochbaum cascade of N scattering junctions joined by
// one-sample delays in both directions (Kelly and Lochbaum 1962). Junction i lies between profile
// points i and i+1 of the working shape; where the tract narrows towards the lips (the impedance
// rises) part of the forward pressure wave is reflected back, the rest passes on. The glottis end
// is a nearly closed end that reflects the backward wave with 0.75 and adds the excitation; the
// lip end reflects with -0.85 (an open end inverts the pressure), either directly or through the
// lip radiation filter. The output is the pressure difference across the lips, the wave that the
// lips let through into the open air; behind nearly closed lips only the part that flows out
// through the opening is radiated (LipOpening.h), and while they glide onto or away from a closure
// the part that flows through the moving lips (LipGesture.h). A nasal branch (NasalBranch.h) opens
// onto one junction when the velum lowers; the nostrils' radiation then adds to the lips'.
//
// The waves live in five contiguous arrays of N floats; one sample is a vectorisable scatter loop
// and two shifted copies, or in a short tube with the velum shut (the 22 050 Hz chain) one scalar
// pass that does both in place. With the physical acoustics chosen for the run, a PhysicalChain of
// the same grid does the work instead (walls, losses, lip radiation; PhysicalChain.h).
class WaveguideChain : public TractModel {
public:
    explicit WaveguideChain(SynthSettings* settings);
    ~WaveguideChain() override;

    // Reflection coefficient of every junction from the powered profile: (z1 - z0) / (z1 + z0).
    void shapeChanged() override;

    const std::vector<float>& reflection() const { return reflection_; }
    // The nasal tract hanging from the velopharyngeal port (silent and skipped while it is closed).
    const NasalBranch& nasalBranch() const { return *nasal_; }
    // The physical tube when the run's acoustics are physical, else null.
    const PhysicalChain* physical() const { return physical_.get(); }
    // The vector unit of the physical tube's loops (VectorUnit.h; the classic chain's one loop is
    // compiled for the baseline only). Every unit computes the same numbers.
    void useVectorUnit(VectorUnit unit);
    VectorUnit vectorUnit() const;
    NoiseSources noiseSources() const override;

    static constexpr float glottisReflection = 0.75f;
    static constexpr float lipReflection = -0.85f;

protected:
    double advance(float e) override;
    void advanceBlock(const float* e, double* y, std::size_t n) override;
    void clearWaves() override;

private:
    // One sample of the classic tube (advance without the physical one), with the lip filter's
    // coefficients taken before.
    double classicStep(float e, const BiquadFilter::Wide& lip);

    std::vector<float> rightIn_;   // forward wave arriving at junction i from the glottis side
    std::vector<float> leftIn_;    // backward wave arriving at junction i from the lip side
    std::vector<float> rightOut_;  // forward wave leaving junction i towards i+1
    std::vector<float> leftOut_;   // backward wave leaving junction i towards i-1
    std::vector<float> reflection_;
    std::vector<float> impedance_;  // profile points raised to areaPower, N + 1 of them
    double lipShare_ = 1.0;         // radiated share of the lip end's wave (LipOpening.h)
    LipGesture lipGesture_;         // the share while the lips close onto or part from a closure
    float closedKeep_ = 1.0f;       // share of each wave the walls leave per sample behind shut lips
    std::unique_ptr<NasalBranch> nasal_;
    std::unique_ptr<PhysicalChain> physical_;
};

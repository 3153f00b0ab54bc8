#pragma once

#include <vector>

#include "models/reference/ReferenceNasal.h"
#include "models/reference/ReferenceTract.h"

// The oracle of the one-dimensional tract: a Kelly-Lochbaum cascade of N junctions, written
// junction by junction. Junction i sits between profile points i and i+1; its reflection
// coefficient compares the impedances (profile value raised to areaPower) on its two sides. The
// glottis end reflects the backward wave with 0.75 and adds the excitation; the lip end reflects
// with -0.85, directly or through the lip filter, and the output is the wave the lips let through,
// plus what the nostrils radiate while the velum is open (ReferenceNasal). Behind lips narrower
// than 0.2 cm² the lips radiate only the part of that wave that flows out: its share is the
// lips' area over 0.2 cm², and the yielding walls damp every wave by exp(-(R / 2M) T) per sample
// times the share of the opening that is shut. While a shape glide runs onto or away from shut
// lips, their share is their area over a ceiling that moves with the lip value from the open
// end's area to 0.2 cm² at the shut end.
class ReferenceChain : public ReferenceTract {
public:
    explicit ReferenceChain(SynthSettings* settings);

    void shapeChanged() override;

    static constexpr float glottisReflection = 0.75f;
    static constexpr float lipReflection = -0.85f;

protected:
    double advance() override;

private:
    std::vector<float> rightIn_;
    std::vector<float> leftIn_;
    std::vector<float> rightOut_;
    std::vector<float> leftOut_;
    std::vector<float> reflection_;
    std::vector<float> impedance_;
    double lipShare_ = 1.0;
    struct Gesture {
        bool begun = false;
        bool active = false;
        const AreaFunction* target = nullptr;
        double startValue = 0.0;
        double targetValue = 0.0;
        double startCeiling = 0.2;
        double endCeiling = 0.2;
    } gesture_;
    float closedKeep_ = 1.0f;
    ReferenceNasal nasal_;
};

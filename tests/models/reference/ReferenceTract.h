#pragma once

#include <cstdint>
#include <memory>

#include "area/AreaFunction.h"

class ExcitationSource;
class SynthSettings;

// The oracle the fast tract models are measured against: the common part of both models written
// as plainly as the acoustics allow, one statement per step, with every intermediate value in
// double precision and every stored wave, coefficient and profile value a 32-bit float. It is
// deliberately slow and obvious; its only job is to say what the right numbers are.
//
// It holds what shapes the sound: the excitation (glottal pulse train and noise, each read one
// entry per sample at its own wrapping position, the noise scaled by 0.4, mixed by glottalMix),
// the lip radiation filter, the working and glide-start shapes, the shape glide toward a vowel
// and the single-point glide of an area slider, the clip to -1 .. 1 and the mute switch. What does
// not change a single output value is left out: no lock, no recording, no slider feedback.
//
// Its sources are built from the same settings as the model under test (same recorded pulse
// train, same seeded noise, same width weighting), so both start from identical tables.
class ReferenceTract {
public:
    // The lip radiation filter: a low-pass in direct form I whose output is scaled by the gain
    // (the lips' reflection factor). The recursion runs on the filter's own ungained history:
    // with the gain inside the loop the lips would reflect barely a tenth of the low frequencies
    // and the chain would stop resonating.
    struct Biquad {
        float gain = 1.0f;
        float a1 = 0.0f, a2 = 0.0f;
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
        float x0 = 0.0f, x1 = 0.0f, x2 = 0.0f;
        float y0 = 0.0f;             // latest output, gained
        float y1 = 0.0f, y2 = 0.0f;  // previous outputs of the recursion, before the gain

        float step(float x);
    };

    explicit ReferenceTract(SynthSettings* settings);
    virtual ~ReferenceTract();

    ReferenceTract(const ReferenceTract&) = delete;
    ReferenceTract& operator=(const ReferenceTract&) = delete;

    // Coefficients from the working shape; call after every change of shape or area power.
    virtual void shapeChanged() = 0;
    // One output sample: advance the waves, run the glide steps, clip, mute.
    float nextSample();

    void beginShapeGlide(const AreaFunction* target, std::uint32_t length);
    void beginSectionGlide(std::uint16_t pointIndex, float value, std::uint32_t length);
    bool shapeGlideActive() const { return shapeGlideActive_; }
    bool sectionGlideActive() const { return sectionGlideActive_; }
    const AreaFunction* glideTarget() const { return targetShape_; }

    AreaFunction& workingShape() { return *workingShape_; }

    bool muted = false;

protected:
    // The model's own step: advance the waves by one sample (taking exactly one excitation
    // value) and return the wave that leaves through the lips.
    virtual double advance() = 0;
    // The excitation value of the current sample; advances the read positions.
    double excitation();

    SynthSettings* settings_;
    std::uint16_t sectionCount_;
    Biquad lipFilter_;
    std::unique_ptr<AreaFunction> workingShape_;
    std::unique_ptr<AreaFunction> startShape_;
    std::unique_ptr<ExcitationSource> raisedCosine_;

private:
    void snapshotShape();
    void shapeGlideStep();
    void sectionGlideStep();

    bool shapeGlideActive_ = false;
    bool sectionGlideActive_ = false;
    std::uint32_t shapeGlideCount_ = 0;
    std::uint32_t shapeGlideLength_ = 0;
    std::uint32_t sectionGlideCount_ = 0;
    std::uint32_t sectionGlideLength_ = 0;
    std::uint32_t shapeGlideFrom_ = 0;    // shape glide's count when the start shape was taken
    std::uint32_t sectionGlideFrom_ = 0;  // the same for the single-point glide
    std::uint16_t sectionGlideIndex_ = 0;
    float sectionGlideValue_ = 0.0f;
    const AreaFunction* targetShape_ = nullptr;

    std::int32_t glottalPos_ = 0;
    std::int32_t noisePos_ = 0;
    std::unique_ptr<ExcitationSource> glottalSource_;
    std::unique_ptr<ExcitationSource> noiseSource_;
};

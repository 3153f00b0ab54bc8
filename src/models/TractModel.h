#pragma once

// PUBLIC CONTRACT (engine and panel code against this part; the models' owner fills in the rest).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/RelaxedAtomic.h"

class AreaFunction;
class SynthSettings;

// Common base of the two acoustic models of the vocal tract. It owns the excitation sources, the
// lip radiation filter, the output recorder, the working and glide-start shapes and the glides
// that move the working shape while sound plays; the derived models turn the shape into
// coefficients (shapeChanged) and advance their waves by one sample (nextSample).
class TractModel {
public:
    explicit TractModel(SynthSettings* settings);
    virtual ~TractModel();

    TractModel(const TractModel&) = delete;
    TractModel& operator=(const TractModel&) = delete;

    // Builds the four sources for the run's rate and sets the lip filter coefficients.
    void buildSources();
    // Recomputes the model's coefficients from the working shape. Call under the engine lock.
    virtual void shapeChanged() {}
    // Advances by one sample and returns the output (clipped to -1 .. 1; 0 when muted).
    // Takes the engine lock for the wave step and the glide steps. Audio thread.
    virtual float nextSample() { return 0.0f; }
    float gain() const { return outputGain; }
    void setGain(float gain) { outputGain = gain; }

    // Glide set-up; the caller holds the engine lock.
    void beginShapeGlide(const AreaFunction* target, std::uint32_t length);
    void beginSectionGlide(std::uint16_t pointIndex, float value, std::uint32_t length);

    void setEngineLock(std::mutex* lock) { engineLock_ = lock; }

    // The shape the coefficients are computed from; read or write it under the engine lock.
    AreaFunction& workingShape();

    // Plain-language names of input files that could not be read while building (the glottal
    // recording, the starting shape); empty when everything was found.
    std::vector<std::string> missingInputs() const;

    // Written by the window thread without the lock (relaxed atomics).
    RelaxedAtomic<bool> muted{false};
    RelaxedAtomic<std::int32_t> glottalPos{0};
    RelaxedAtomic<std::int32_t> noisePos{0};

protected:
    SynthSettings* settings_ = nullptr;
    std::mutex* engineLock_ = nullptr;
    RelaxedAtomic<float> outputGain{0.5f};
};

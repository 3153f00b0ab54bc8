/*
 * Carries the reference tract's shared machinery: it builds the start and working shapes and the
 * excitation sources from the settings, and takes the lip filter's constants by sample rate.
 * nextSample asks the derived model's advance for the lip wave, then moves any running glides.
 * Both glides interpolate from one start shape, which snapshotShape takes whenever either glide
 * begins. Each glide step writes into the working shape and calls shapeChanged, so the model's
 * coefficients follow before the next advance.
 */
#include "models/reference/ReferenceTract.h"

#include <string>

#include "settings/SynthSettings.h"
#include "sources/NoiseSource.h"
#include "sources/RaisedCosineSource.h"
#include "sources/RecordedGlottalSource.h"

namespace {

// The lip filter of each rate: a first-order low-pass at 1500 Hz by the bilinear transform,
// as the 32-bit constants the models are expected to arrive at.
struct LipCoefficients {
    std::uint32_t sampleRate;
    float a1;
    float b;  // b0 = b1
};

// Only the row whose rate equals settings->sampleRate is copied in. b2 and a2 stay zero, so the
// Biquad runs as a first-order filter.
constexpr LipCoefficients lipCoefficients[] = {
    {22050, -0.64334750f, 0.17832625f},
    {44100, -0.80625159f, 0.096874215f},
    {88200, -0.89847100f, 0.050764494f},
    {176400, -0.94794965f, 0.026025172f},
};

// Reads entry `position` of a table (0.0 outside it) and moves the position on by one, wrapping
// at the table's end; the comparison is unsigned, as the read positions of the models are.
double readAndAdvance(const ExcitationSource* source, std::int32_t& position) {
    const CountedArray<double>& table = source->table();
    // Passing through float gives the value the precision of a stored 32-bit value, as the models
    // hold it.
    const float value = static_cast<float>(table.get(position));
    position += 1;
    // A position reaching the count wraps to the start; with 4 entries, position 3 reads entry 3
    // and moves on to 0.
    if (static_cast<std::uint32_t>(position) >= static_cast<std::uint32_t>(table.count())) {
        position -= table.count();
    }
    return value;
}

}  // namespace

float ReferenceTract::Biquad::step(float x) {
    // Sums in double from the float coefficients and histories. The gain scales only the returned
    // y, while y1 keeps the ungained sum for the recursion.
    const double sum = static_cast<double>(b0) * x + static_cast<double>(b1) * x1 +
                       static_cast<double>(b2) * x2 - static_cast<double>(a1) * y1 -
                       static_cast<double>(a2) * y2;
    const float y = static_cast<float>(static_cast<double>(gain) * sum);
    x2 = x1;
    x1 = x;
    x0 = x;
    y2 = y1;
    y1 = static_cast<float>(sum);
    y0 = y;
    return y;
}

ReferenceTract::ReferenceTract(SynthSettings* settings)
    : settings_(settings), sectionCount_(settings->tractSections) {
    const std::string startName = "MRI\\Additional\\A-bart";
    // The physical acoustics take the measured sections where they lie along the tube.
    const auto placement = settings->acoustics == Acoustics::Physical ? AreaFunction::Placement::Centred
                                                                      : AreaFunction::Placement::Spread;
    // Working and start shapes begin as the same shape; snapshotShape overwrites the start shape
    // whenever a glide begins.
    workingShape_ = std::make_unique<AreaFunction>(startName, sectionCount_, placement);
    startShape_ = std::make_unique<AreaFunction>(startName, sectionCount_, placement);

    noiseSource_ = std::make_unique<NoiseSource>(settings, 2.0f);
    const std::string glottalFile =
        ".\\InputFiles\\Glottal\\LFVib750ms" + std::to_string(settings->sampleRate) + ".wav";
    glottalSource_ = std::make_unique<RecordedGlottalSource>(glottalFile, settings);
    auto raised = std::make_unique<RaisedCosineSource>(settings);
    raised->build();
    raisedCosine_ = std::move(raised);

    for (const LipCoefficients& lip : lipCoefficients) {
        if (lip.sampleRate != settings->sampleRate) continue;
        lipFilter_.a1 = lip.a1;
        lipFilter_.b0 = lip.b;
        lipFilter_.b1 = lip.b;
    }
}

ReferenceTract::~ReferenceTract() = default;

double ReferenceTract::excitation() {
    double g = 0.0;
    // A source's position advances only while it is switched on, so after a pause it resumes where
    // it stopped.
    if (settings_->glottisOn) g = readAndAdvance(glottalSource_.get(), glottalPos_);
    double n = 0.0;
    if (settings_->noiseOn) n = readAndAdvance(noiseSource_.get(), noisePos_) * 0.4;
    const double mix = settings_->glottalMix.load();
    // With mix 0.25, the result is a quarter of the pulse value plus three quarters of the already
    // 0.4-scaled noise.
    return n * (1.0 - mix) + mix * g;
}

float ReferenceTract::nextSample() {
    // The waves advance before the glide steps, so a shape written by a glide is first heard on
    // the next sample.
    double y = advance();
    if (shapeGlideActive_) shapeGlideStep();
    if (sectionGlideActive_) sectionGlideStep();
    if (y > 1.0) y = 1.0;
    if (y < -1.0) y = -1.0;
    // Muting zeroes only what is returned; the waves and the glides keep running underneath.
    return muted ? 0.0f : static_cast<float>(y);
}

void ReferenceTract::beginShapeGlide(const AreaFunction* target, std::uint32_t length) {
    // A running glide that has reached its target is over; the new one starts its count afresh.
    if (shapeGlideCount_ >= shapeGlideLength_) shapeGlideCount_ = 0;
    // The snapshot makes the present count the glide's origin. A glide of length 11025 interrupted
    // at count 6615 by another of length 11025 keeps its count and reaches the new target over the
    // remaining 4410 samples.
    snapshotShape();
    shapeGlideLength_ = length;
    shapeGlideActive_ = true;
    targetShape_ = target;
}

void ReferenceTract::beginSectionGlide(std::uint16_t pointIndex, float value, std::uint32_t length) {
    if (sectionGlideCount_ >= sectionGlideLength_) sectionGlideCount_ = 0;
    snapshotShape();
    sectionGlideValue_ = value;
    sectionGlideIndex_ = pointIndex;
    sectionGlideLength_ = length;
    sectionGlideActive_ = true;
}

void ReferenceTract::snapshotShape() {
    for (std::int32_t i = 0; i < startShape_->pointCount(); ++i) {
        startShape_->setValue(i, workingShape_->value(i));
    }
    // Both origins move because both glides interpolate from this single start shape, which has
    // just been replaced by the shape as it now stands.
    shapeGlideFrom_ = shapeGlideCount_;
    sectionGlideFrom_ = sectionGlideCount_;
}

void ReferenceTract::shapeGlideStep() {
    // At count == length frac is 1 and the target is reached; only the following call, with the
    // count past the length, ends the glide and clears its counters.
    if (shapeGlideCount_ > shapeGlideLength_) {
        shapeGlideActive_ = false;
        shapeGlideCount_ = 0;
        shapeGlideFrom_ = 0;
        return;
    }
    // From the start shape at the count it was taken to the target at the glide's length.
    float frac = 1.0f;
    // When the origin is not below the length, frac stays 1 and the shape jumps straight to the
    // target.
    if (shapeGlideLength_ > shapeGlideFrom_) {
        frac = static_cast<float>(static_cast<double>(shapeGlideCount_ - shapeGlideFrom_) /
                                  (shapeGlideLength_ - shapeGlideFrom_));
    }
    for (std::int32_t i = 0; i < startShape_->pointCount(); ++i) {
        const double start = startShape_->value(i);
        const double target = targetShape_->value(i);
        workingShape_->setValue(i, static_cast<float>(start + (target - start) * frac));
    }
    // Called on every step, so the coefficients follow each intermediate shape and not just the
    // target.
    shapeChanged();
    shapeGlideCount_ += 1;
}

void ReferenceTract::sectionGlideStep() {
    if (sectionGlideCount_ > sectionGlideLength_) {
        sectionGlideActive_ = false;
        sectionGlideCount_ = 0;
        sectionGlideFrom_ = 0;
        return;
    }
    float frac = 1.0f;
    if (sectionGlideLength_ > sectionGlideFrom_) {
        frac = static_cast<float>(static_cast<double>(sectionGlideCount_ - sectionGlideFrom_) /
                                  (sectionGlideLength_ - sectionGlideFrom_));
    }
    // Only the one profile point moves. When a shape glide also runs, its step has already written
    // all points, and this step writes that point last.
    const double start = startShape_->value(sectionGlideIndex_);
    const double target = sectionGlideValue_;
    workingShape_->setValue(sectionGlideIndex_, static_cast<float>(start + (target - start) * frac));
    shapeChanged();
    sectionGlideCount_ += 1;
}

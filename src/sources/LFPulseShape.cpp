#include "sources/LFPulseShape.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// Instants of the pulse as fractions of the period, by voice quality.
struct LFRatios {
    double tc, te, tp, ta;
};

// Modal voice without a closed phase: the return phase runs to the end of the period.
constexpr LFRatios kModal{1.0, 0.78, 0.6, 0.028};

LFRatios ratiosFor(std::uint32_t preset) {
    switch (preset) {
        case 1:
            return {0.582, 0.554, 0.413, 0.004};
        case 2:
            return {0.72, 0.596, 0.481, 0.027};
        case 3:
            return {0.771, 0.66, 0.462, 0.027};
        default:  // 0, 6 and any preset without a timing of its own
            return kModal;
    }
}

// |trunc(x)| as an integer, saturating instead of overflowing for absurd differences.
std::int64_t truncatedMagnitude(double x) {
    const double magnitude = std::fabs(std::trunc(x));
    return magnitude < 9.0e18 ? static_cast<std::int64_t>(magnitude) : INT64_C(9000000000000000000);
}

}  // namespace

LFParameters LFParameters::forPreset(std::uint32_t preset, float glottalFrequency) {
    const LFRatios ratios = ratiosFor(preset);
    LFParameters timing;
    timing.t0 = 1.0f / glottalFrequency;
    timing.tc = static_cast<float>(ratios.tc * timing.t0);
    timing.te = static_cast<float>(ratios.te * timing.t0);
    timing.tp = static_cast<float>(ratios.tp * timing.t0);
    timing.ta = static_cast<float>(ratios.ta * timing.t0);
    timing.ee = 1.0f;
    timing.oversampling = 1000.0f;
    return timing;
}

LFParameters LFParameters::scaled() const {
    LFParameters s = *this;
    s.t0 = t0 / oversampling;
    s.tc = tc / oversampling;
    s.te = te / oversampling;
    s.tp = tp / oversampling;
    s.ta = ta / oversampling;
    return s;
}

LFPulseShape::LFPulseShape(const LFParameters& scaledTiming) : timing_(scaledTiming) {
    solveEpsilon();
    solveAmplitude();
    // The return phase's constant factor and the level it decays towards, computed once.
    const double ta = timing_.ta;
    returnScale_ = -(timing_.ee / (epsilon_ * ta));
    returnFloor_ = std::exp(-epsilon_ * (static_cast<double>(timing_.tc) - static_cast<double>(timing_.te)));
}

// The return phase must die out exactly at tc: eps ta = 1 - exp(-eps D), D = tc - te. The fixed
// point eps = (1 - exp(-eps D)) / ta is iterated with a damping step of a hundredth of the last
// change; in the scaled unit eps is in the millions, so "changed by less than 1" is a tight stop.
void LFPulseShape::solveEpsilon() {
    const double ta = timing_.ta;
    const double d = static_cast<double>(timing_.tc) - static_cast<double>(timing_.te);
    double eps = 1.0 / ta;
    epsilon_ = eps;
    std::int64_t counter = 10000;
    epsilonConverged_ = false;
    for (epsilonPasses_ = 0; epsilonPasses_ < kMaxEpsilonPasses;) {
        const double next = (1.0 - std::exp(-eps * d)) * (1.0 / ta);
        if (!std::isfinite(next)) break;  // keep the last finite decay rate
        ++epsilonPasses_;
        epsilon_ = next;
        const double diff = next - eps;
        eps = next;
        const std::int64_t k = truncatedMagnitude(diff) / 100;
        if (diff < 0) eps += static_cast<double>(k);
        if (diff > 0) eps -= static_cast<double>(k);
        counter = truncatedMagnitude(diff);
        if (counter <= 0) {
            epsilonConverged_ = true;
            break;
        }
    }
}

// Zero net flow: the area under the open phase (closed form of the integral of a growing
// sinusoid) must cancel the area of the return phase. alpha is tied to E0 by the condition that
// the open phase reaches -Ee at te; E0 is stepped against the residual with a fixed factor.
void LFPulseShape::solveAmplitude() {
    const double ee = timing_.ee;
    const double te = timing_.te;
    const double ta = timing_.ta;
    const double d = static_cast<double>(timing_.tc) - te;
    omegaG_ = std::numbers::pi / static_cast<double>(timing_.tp);
    const double sinTe = std::sin(omegaG_ * te);
    const double returnArea =
        -(ee / (epsilon_ * epsilon_ * ta)) * (1.0 - std::exp(-epsilon_ * d) * (1.0 + epsilon_ * d));

    double e0 = ee;
    double residual = 1.0;
    e0_ = e0;
    alpha_ = 0.0;
    amplitudeConverged_ = false;
    for (amplitudePasses_ = 0; amplitudePasses_ < kMaxAmplitudePasses;) {
        if (residual >= -1e-14 && residual <= 1e-14) {
            amplitudeConverged_ = true;
            break;
        }
        const double logArgument = -ee / (e0 * sinTe);
        if (!(e0 > 0.0) || !(logArgument > 0.0) || !std::isfinite(logArgument)) break;
        const double alpha = std::log(logArgument) / te;
        const double w2 = alpha * alpha + omegaG_ * omegaG_;
        const double openArea =
            e0 * std::exp(alpha * te) * std::sin(omegaG_ * te - std::atan(omegaG_ / alpha)) / std::sqrt(w2) +
            e0 * omegaG_ / w2;
        const double nextResidual = openArea + returnArea;
        if (!std::isfinite(alpha) || !std::isfinite(nextResidual)) break;
        ++amplitudePasses_;
        // This pass is sound: its alpha and the stepped amplitude become the current result.
        alpha_ = alpha;
        residual = nextResidual;
        const double amplitudeOfThisPass = e0;
        e0 = e0 - 100000.0 * residual;
        e0_ = e0;
        if (!(e0 > 0.0)) {
            // The step overshot through zero: keep the amplitude this alpha belongs to.
            e0_ = amplitudeOfThisPass;
            break;
        }
    }
    if (!amplitudeConverged_ && residual >= -1e-14 && residual <= 1e-14) amplitudeConverged_ = true;
}

double LFPulseShape::value(double t) const {
    const double te = timing_.te;
    if (t >= static_cast<double>(timing_.tc)) return 0.0;
    if (t >= te) return returnScale_ * (std::exp(-epsilon_ * (t - te)) - returnFloor_);
    return e0_ * std::exp(alpha_ * t) * std::sin(omegaG_ * t);
}

void LFPulseShape::fillPeriod(double* out, std::int32_t count) const {
    const double t0 = timing_.t0;
    for (std::int32_t i = 0; i < count; ++i) out[i] = value(t0 * i / count);
}

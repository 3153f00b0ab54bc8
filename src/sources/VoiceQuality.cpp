#include "sources/VoiceQuality.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "settings/VoiceSettings.h"
#include "sources/LFPulseShape.h"

namespace {

// The solver's searches are tuned to the time unit of a 110 Hz pulse oversampled 1000 times
// (LFParameters::scaled); every pulse is solved on that period and rescaled to a period of 1.
constexpr double kSolvePeriodSeconds = 1.0 / 110.0;

}  // namespace

VoiceQuality VoiceQuality::fromRd(double rd) {
    rd = std::clamp(rd, static_cast<double>(VoiceSettings::kMinRd),
                    static_cast<double>(VoiceSettings::kMaxRd));
    VoiceQuality q;
    q.ra = (-1.0 + 4.8 * rd) / 100.0;
    q.rk = (22.4 + 11.8 * rd) / 100.0;
    q.rg = q.rk / (4.0 * (0.11 * rd / (0.5 + 1.2 * q.rk) - q.ra));
    q.tp = 1.0 / (2.0 * q.rg);
    q.te = q.tp * (1.0 + q.rk);
    q.ta = q.ra;
    return q;
}

NormalisedPulse NormalisedPulse::forQuality(const VoiceQuality& quality) {
    LFParameters timing;
    const double t0 = kSolvePeriodSeconds;
    timing.t0 = static_cast<float>(t0);
    timing.tc = static_cast<float>(t0);
    timing.te = static_cast<float>(quality.te * t0);
    timing.tp = static_cast<float>(quality.tp * t0);
    timing.ta = static_cast<float>(quality.ta * t0);
    timing.ee = 1.0f;
    const LFParameters scaled = timing.scaled();
    const LFPulseShape shape(scaled);

    // Time in the solver's unit is x * period: rates scale by the period, amplitudes stay.
    const double period = scaled.t0;
    NormalisedPulse pulse;
    pulse.alpha = shape.alpha() * period;
    pulse.omega = shape.omegaG() * period;
    pulse.e0 = shape.e0();
    pulse.te = static_cast<double>(scaled.te) / period;
    pulse.epsilon = shape.epsilon() * period;
    const double ta = static_cast<double>(scaled.ta) / period;
    pulse.returnScale = -1.0 / (pulse.epsilon * ta);
    pulse.returnFloor = std::exp(-pulse.epsilon * (1.0 - pulse.te));
    pulse.converged = shape.epsilonConverged() && shape.amplitudeConverged();
    // The flow is largest where the derivative crosses zero, at tp = pi / omega:
    //   U(tp) = e0 omega (exp(alpha tp) + 1) / (alpha^2 + omega^2).
    const double tp = std::numbers::pi / pulse.omega;
    pulse.peakFlow = pulse.e0 * pulse.omega * (std::exp(pulse.alpha * tp) + 1.0) /
                     (pulse.alpha * pulse.alpha + pulse.omega * pulse.omega);
    return pulse;
}

double NormalisedPulse::value(double x) const {
    if (x < te) return e0 * std::exp(alpha * x) * std::sin(omega * x);
    return returnScale * (std::exp(-epsilon * (x - te)) - returnFloor);
}

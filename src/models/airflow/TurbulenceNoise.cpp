#include "models/airflow/TurbulenceNoise.h"

#include <algorithm>
#include <cmath>

#include "models/physical/TubeAcoustics.h"

TurbulenceNoise::TurbulenceNoise(double sampleRate, std::uint64_t seed)
    : sampleRate_(sampleRate), bandScale_(std::sqrt(sampleRate / 44100.0)), state_(seed | 1u) {}

double TurbulenceNoise::reynolds(double flow, double area) {
    if (area <= 0.0) return 0.0;
    const double diameter = std::sqrt(4.0 * area / tube::pi);
    return std::fabs(flow) * diameter / (area * (tube::airViscosity / tube::airDensity));
}

double TurbulenceNoise::sourcePressure(double flow, double area) {
    const double re = reynolds(flow, area);
    if (re <= criticalReynolds) return 0.0;
    const double u = std::fabs(flow);
    const double onset = 1.0 - (criticalReynolds * criticalReynolds) / (re * re);
    return strength * u * u * u / (area * area * std::sqrt(area)) * onset;
}

double TurbulenceNoise::uniform() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    // 53 random bits to [-1, 1).
    return static_cast<double>(state_ >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

double TurbulenceNoise::corner(double flow, double area) {
    if (area <= 0.0) return 0.0;
    const double diameter = std::sqrt(4.0 * area / tube::pi);
    return strouhal * std::fabs(flow) / area / diameter;
}

double TurbulenceNoise::next(double pressure, double cornerHz) {
    // One pole at the corner (held between 50 Hz and a quarter of the rate); its gain at 0 Hz is
    // 1, so below the corner the density is the white noise's.
    const double fc = std::clamp(cornerHz, 50.0, 0.25 * sampleRate_);
    // The pole follows the corner; it is recomputed only when the corner has moved by 1 %.
    if (std::fabs(fc - corner_) > 0.01 * corner_) {
        corner_ = fc;
        pole_ = std::exp(-2.0 * tube::pi * fc / sampleRate_);
    }
    const double a = pole_;
    // A uniform value of rms 1 / sqrt(3), scaled to unit rms.
    lowpass_ = a * lowpass_ + (1.0 - a) * std::sqrt(3.0) * uniform();
    const double p = pressure * bandScale_ * lowpass_;
    const double rate = (p - last_) * sampleRate_;
    last_ = p;
    return rate;
}

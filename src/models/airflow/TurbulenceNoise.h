#pragma once

#include <cstdint>

// Turbulence noise where a jet leaves a narrow place (Stevens 1971; Flanagan and Cherry 1969;
// Shadle 1985). Once the jet's Reynolds number Re = U d / (A nu), d the place's equivalent
// diameter, passes its critical value (about 1800), the eddies radiate a broad noise whose source
// pressure grows with the flow as U^3 / A^2.5; the onset is smoothed by Flanagan and Cherry's
// (Re^2 - Rc^2), taken as the fraction 1 - Rc^2 / Re^2 of the full strength:
//
//     p_rms = K U^3 / A^2.5 * max(0, 1 - Rc^2 / Re^2)    (dyn/cm^2, CGS)
//
// Its spectrum is that of jet noise: flat up to a corner near the Strouhal frequency 0.2 v / d of
// the jet (v = U / A its speed) and falling 6 dB an octave above it (one pole); below the corner
// its density is that of white noise of rms p_rms in the band to 22.05 kHz, the same at every
// sample rate. A narrow fast jet (/s/) puts its energy higher than a wide slow one. Beyond this
// the tract in front of the source shapes it; nothing else does. The models' waves
// are driven by a flow derivative, so the pressure source enters as its rate of change, in the
// units the excitation uses (see Airflow::pressureRateScale). A plain xorshift generator: no
// allocation, the same sequence on every run.
class TurbulenceNoise {
public:
    static constexpr double criticalReynolds = 1800.0;
    static constexpr double strouhal = 0.2;
    // K, the one free constant of the airflow: chosen once so that a held /s/ at the default
    // lung pressure sounds about 8 dB below the open vowel /A/ before it (docs/consonants.md);
    // every other level is then a consequence. At 0.35 L/s through 0.1 cm^2 the source is then
    // about 2 % of the jet's dynamic pressure rho v^2 / 2.
    static constexpr double strength = 1.07e-8;  // g s / cm^5

    TurbulenceNoise(double sampleRate, std::uint64_t seed);

    // The rms source pressure (dyn/cm^2) of flow `flow` (cm^3/s) leaving a place of area `area`.
    static double sourcePressure(double flow, double area);
    // Reynolds number of that jet.
    static double reynolds(double flow, double area);

    // The corner frequency (Hz) of the jet of flow `flow` through `area`.
    static double corner(double flow, double area);

    // The next source sample: noise of rms `pressure` (in the white band, see above) with its
    // corner at `cornerHz`, returned as its rate of change in dyn/cm^2/s (the difference to the
    // last sample times the rate).
    double next(double pressure, double cornerHz);
    double lastPressure() const { return last_; }
    void clear() { last_ = lowpass_ = 0.0; }

private:
    double uniform();

    double sampleRate_;
    double bandScale_;  // sqrt(rate / 44100): the same noise density per hertz at every rate
    std::uint64_t state_;
    double last_ = 0.0;
    double lowpass_ = 0.0;  // the one-pole's state, unit white noise filtered
    double corner_ = -1.0;  // Hz, the corner the pole was computed for
    double pole_ = 0.0;
};

#pragma once

// Fant's single voice-quality parameter Rd and the LF pulse it stands for.
//
// Fant (1995, "The LF-model revisited", STL-QPSR 36) found that the three shape ratios of the LF
// pulse measured on real voices move together, and predicted them from one parameter, Rd, the
// "basic shape parameter" (0.3 for a pressed voice, about 1 for a modal one, 2.7 for a breathy
// one):
//   Ra = (-1 + 4.8 Rd) / 100       return phase       Ra = ta / T0
//   Rk = (22.4 + 11.8 Rd) / 100    closing skew        Rk = (te - tp) / tp
//   Rg from Rd = (1 / 0.11) (0.5 + 1.2 Rk) (Rk / (4 Rg) + Ra)   Rg = T0 / (2 tp)
// A larger Rd gives a longer, more symmetric open phase and a slower return: more energy at the
// fundamental and less at the higher harmonics (H1-H2 and the spectral tilt rise).
struct VoiceQuality {
    double ra = 0.0;
    double rk = 0.0;
    double rg = 0.0;
    // The instants as fractions of the period; the return phase runs to the end of the period.
    double tp = 0.0;
    double te = 0.0;
    double ta = 0.0;

    // The ratios of Fant's regression for Rd, clamped to 0.3 .. 2.7 (where it was fitted).
    static VoiceQuality fromRd(double rd);
};

// One LF pulse on a period of length 1 (time in periods), solved for zero net flow by the
// project's LF code (LFPulseShape) and reduced to the constants the live source needs:
//   open phase    g(x) = e0 exp(alpha x) sin(omega x)                      0 <= x < te
//   return phase  g(x) = returnScale (exp(-epsilon (x - te)) - returnFloor)   te <= x < 1
// with the negative peak g(te) = -1. peakFlow is the largest glottal flow (the integral of g,
// reached at tp), which the aspiration noise is gated against.
struct NormalisedPulse {
    double alpha = 0.0;
    double omega = 0.0;
    double e0 = 0.0;
    double te = 0.0;
    double epsilon = 0.0;
    double returnScale = 0.0;
    double returnFloor = 0.0;
    double peakFlow = 0.0;
    bool converged = false;

    static NormalisedPulse forQuality(const VoiceQuality& quality);
    // The flow derivative at x (0 <= x < 1) of the period.
    double value(double x) const;
};

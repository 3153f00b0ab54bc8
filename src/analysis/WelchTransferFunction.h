#pragma once

#include <complex>
#include <cstddef>
#include <vector>

// The transfer function of a linear system measured from what went in and what came out, as one
// measures a vocal tract driven by noise: the input and output are cut into Hann-windowed segments
// overlapping by half, and H(f) = Sxy(f) / Sxx(f), the averaged cross spectrum over the averaged
// input power (the H1 estimate, Welch's method). With a noise input and a system without noise of
// its own it converges on the true response, zeros included, which linear prediction (an all-pole
// fit) cannot show: what a nasal adds is exactly such zeros, the anti-resonances of the side branch.
class WelchTransferFunction {
public:
    // `segmentLength` is a power of two (the frequency resolution is sampleRate / segmentLength);
    // input and output are the same length.
    static WelchTransferFunction estimate(const std::vector<double>& input, const std::vector<double>& output,
                                          std::size_t segmentLength, double sampleRate);

    double binHz() const { return binHz_; }
    // |H| in dB, bins 0 .. segmentLength / 2.
    const std::vector<double>& levelDb() const { return levelDb_; }

    // Resonances: frequencies (Hz) between fromHz and toHz where the level is highest within
    // +-spreadHz and falls by at least prominenceDb on both sides within that span; refined by a
    // parabola through the peak bin and its neighbours.
    std::vector<double> peaks(double fromHz, double toHz, double prominenceDb = 3.0,
                              double spreadHz = 150.0) const;
    // Anti-resonances: the same for the lowest points, the level rising by prominenceDb on both sides.
    std::vector<double> dips(double fromHz, double toHz, double prominenceDb = 6.0,
                             double spreadHz = 150.0) const;

    // Group delay (seconds) at frequency hz: -d(phase)/d(omega) of H across the neighbouring bins.
    double groupDelay(double hz) const;
    // Zeros: dips (as dips()) where the phase turns upwards, the group delay falling below the
    // system's delay around it (its median over fromHz .. toHz). A valley between two resonances
    // is also a dip, but there the phase keeps falling and the group delay stays positive.
    std::vector<double> antiResonances(double fromHz, double toHz, double prominenceDb = 6.0,
                                       double spreadHz = 150.0) const;

private:
    std::vector<double> extremes(double fromHz, double toHz, double prominenceDb, double spreadHz,
                                 double sign) const;

    double binHz_ = 0.0;
    std::vector<double> levelDb_;
    std::vector<std::complex<double>> cross_;  // averaged cross spectrum: H's phase
};

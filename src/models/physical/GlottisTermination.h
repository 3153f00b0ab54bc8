#pragma once

#include "models/physical/ReflectionFilter.h"

// The glottis end of the physical tract: the tube's first section ends on the impedance of the
// glottis, a resistance in series with the inertance of the air in the glottal slit,
// Zg = Rg + s Lg (Flanagan 1972, the glottal impedance; Ishizaka and Flanagan 1972), instead of a
// fixed reflection. Seen from the first section (impedance Z1 = rho c / A) the glottis reflects
// the pressure wave by Gamma = (Zg - Z1) / (Zg + Z1): at low frequencies (Rg - Z1) / (Rg + Z1),
// where the glottal resistance takes its share of F1's energy, and towards +1 (a closed end) above
// Rg / (2 pi Lg), where the inertance dominates. So F1 gets the bandwidth an open glottis gives
// it, while the resonances of a narrow larynx tube just above the glottis (the weak back-cavity
// F3 of /O/) are not damped away as a frequency-independent reflection of 0.9 did.
//
// A stated simplification: one fixed impedance stands for the mean glottis of a vibrating voice;
// no flow dependence, no subglottal tract. Its values are not those of one glottal opening: with
// the resistance and inertance of a mean open glottis (about 100 dyn s/cm^5 and 0.007 g/cm^4 for
// 0.05 cm^2) the back-cavity resonance of /O/ vanishes and B1 of /i/ exceeds 200 Hz; the values
// here are those the measured bandwidths supported (docs/acoustics.md).
//
// The bilinear transform makes it a first-order filter (stable and passive at every rate); its
// coefficients follow the first section's area whenever the shape changes.
//
// The glottis is also the source, and a flow source: the glottal flow (its derivative, as the
// excitation tables hold it) divides between the glottal impedance behind it and the tract's
// first section in front, so the pressure wave it sends up the tract is the flow times
// Rg Z1 / (Rg + Z1) (the resistance standing for the impedance at the voice's frequencies). A wide
// first section takes the same flow at a lower pressure, a narrow one at a higher: the flow, and
// with it the level at the lips, no longer follows the first section's area, as a pressure wave
// entering the tube did (6 dB per doubling). sourceGain() is that factor relative to a first
// section of sourceReferenceArea, so a tract starting at that area sounds as before.
class GlottisTermination : public ReflectionFilter {
public:
    // The inertance takes over from the resistance at Rg / (2 pi Lg) = 1.6 kHz.
    static constexpr double resistance = 1500.0;  // dyn s / cm^5
    static constexpr double inertance = 0.15;     // g / cm^4

    // The glottal end's area at which the glottal flow enters as the pressure wave it stood for
    // before (the measured tracts begin with 0.3 to 0.6 cm^2).
    static constexpr double sourceReferenceArea = 0.5;  // cm^2

    GlottisTermination() : ReflectionFilter(1.0) {}
    // Coefficients for a first section of this area (cm^2).
    void setArea(double area);
    // The pressure wave that a unit of the excitation (glottal flow) sends into the first section.
    double sourceGain() const { return sourceGain_; }

private:
    double sourceGain_ = 1.0;
};

#pragma once

#include "models/physical/ReflectionFilter.h"

// The mouth as a piston in an infinite baffle, for ka < 1 (Flanagan 1972): a radiation
// resistance R = 128 rho c / (9 pi^2 A) in parallel with an inertance L = 8 rho a / (3 pi A), A
// the lip area and a its radius. Seen from the last tube section (impedance rho c / A) the lips
// reflect the pressure wave by (Z - rho c / A) / (Z + rho c / A); with Z = s L R / (R + s L) the
// areas cancel and the reflection depends on the lip radius alone, through R / Z0 = 128 / (9 pi^2)
// and L / Z0 = 8 a / (3 pi c). The bilinear transform makes it a first-order filter: -1 at 0 Hz
// (an open end), (R - Z0) / (R + Z0) = 0.18 at the Nyquist frequency, and at low frequencies the
// delay of a tube 0.8216 a longer, the end correction of the baffled piston. Its coefficients are
// recomputed whenever the lip opening changes, so they follow glides and slider moves.
class LipRadiation : public ReflectionFilter {
public:
    LipRadiation() : ReflectionFilter(-1.0) {}
    // Coefficients for a lip opening of the given radius (cm).
    void setRadius(double radius);
};

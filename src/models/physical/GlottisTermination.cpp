#include "models/physical/GlottisTermination.h"

#include <algorithm>

#include "models/physical/TubeAcoustics.h"

void GlottisTermination::setArea(double area) {
    // Gamma(s) = (Rg + s Lg - Z1) / (Rg + s Lg + Z1) with s = k (1 - z^-1) / (1 + z^-1); numerator
    // and denominator times (1 + z^-1).
    const double z1 = tube::airDensity * tube::soundSpeed / std::max(area, 1e-6);
    const double kl = twiceRate() * inertance;
    const double den0 = resistance + z1 + kl;
    setCoefficients((resistance - z1 + kl) / den0, (resistance - z1 - kl) / den0,
                    (resistance + z1 - kl) / den0);
    // The flow source: the glottal resistance in parallel with the first section's impedance.
    const double zReference = tube::airDensity * tube::soundSpeed / sourceReferenceArea;
    sourceGain_ =
        (resistance * z1 / (resistance + z1)) / (resistance * zReference / (resistance + zReference));
}

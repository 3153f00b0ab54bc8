#pragma once

#include <cmath>

// The flow through one narrow place of the airway when a pressure difference drives it, from its
// two resistances in series (Flanagan 1972 ch. 3; Ishizaka and Flanagan 1972): the kinetic one, the
// pressure spent accelerating the air into the jet that leaves the narrowing, dP = k U^2 with
// k = rho / (2 A^2), and the viscous one of a long narrow channel, dP = r U. Quasi-static: the air
// in the channel is taken as having no inertia, so U follows dP at once. CGS units.
namespace flow {

// The flow (cm^3/s) that `pressure` (dyn/cm^2, either sign) drives through a place of kinetic
// coefficient k (g/cm^7) and viscous resistance r (dyn s/cm^5): the root of k U^2 + r U = |dP|,
// written 2 dP / (r + sqrt(r^2 + 4 k dP)) so that it stays exact when k or r is tiny.
inline double through(double pressure, double kinetic, double viscous) {
    const double p = std::fabs(pressure);
    const double denominator = viscous + std::sqrt(viscous * viscous + 4.0 * kinetic * p);
    const double u = denominator > 0.0 ? 2.0 * p / denominator : 0.0;
    return pressure < 0.0 ? -u : u;
}

// dU/dP of the same place at flow u: 1 / (2 k |U| + r).
inline double slope(double u, double kinetic, double viscous) {
    return 1.0 / (2.0 * kinetic * std::fabs(u) + viscous);
}

}  // namespace flow

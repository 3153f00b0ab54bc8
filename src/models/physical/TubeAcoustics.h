#pragma once

#include <cmath>

// The physical constants of the air in the vocal tract and of its walls, in CGS units, as the
// physical acoustic mode uses them, and the geometry of a section from its profile value (the
// inverse of its equivalent diameter, in 1/m).
namespace tube {

constexpr double pi = 3.14159265358979323846;
constexpr double airDensity = 1.14e-3;     // g/cm^3, warm moist air
constexpr double soundSpeed = 3.43e4;      // cm/s, as the models' grids use it
constexpr double airViscosity = 1.86e-4;   // poise
constexpr double heatConduction = 5.5e-5;  // cal / (cm s degC)
constexpr double specificHeat = 0.24;      // cal / (g degC), at constant pressure
constexpr double heatRatio = 1.4;          // adiabatic constant

// Yielding walls per unit wall area (Ishizaka, French and Flanagan 1975, soft tissue).
constexpr double wallMass = 1.5;           // g/cm^2
constexpr double wallResistance = 1600.0;  // dyn s/cm^3
constexpr double wallStiffness = 3.0e5;    // dyn/cm^3

// Viscous friction and heat conduction at the walls attenuate a plane wave by alpha nepers per
// cm, alpha = R_v / 2 Z0 + G_h Z0 / 2 (Flanagan 1972), both sized by the perimeter S over the
// area A of the section: alpha = (S / A) lossPerCurvature, with the viscous sqrt(w rho mu / 2) /
// (2 rho c) and the thermal (eta - 1) / (2 c) sqrt(lambda w / (2 c_p rho)) at this frequency.
inline double lossPerCurvature(double frequency) {
    const double w = 2.0 * pi * frequency;
    const double viscous = std::sqrt(w * airDensity * airViscosity / 2.0) / (2.0 * airDensity * soundSpeed);
    const double thermal = (heatRatio - 1.0) / (2.0 * soundSpeed) *
                           std::sqrt(heatConduction * w / (2.0 * specificHeat * airDensity));
    return viscous + thermal;
}

// Diameter (cm) of a section whose profile value is `inverseDiameter` (1/m).
inline double diameterOf(double inverseDiameter) {
    return 100.0 / inverseDiameter;
}
inline double areaOf(double inverseDiameter) {
    const double d = diameterOf(inverseDiameter);
    return 0.25 * pi * d * d;
}

}  // namespace tube

#include "models/physical/LipRadiation.h"

#include "models/physical/TubeAcoustics.h"

void LipRadiation::setRadius(double radius) {
    // Gamma(s) = (s tau (r - 1) - r) / (s tau (r + 1) + r), r = R / Z0, tau = L / Z0, and
    // s = k (1 - z^-1) / (1 + z^-1).
    constexpr double r = 128.0 / (9.0 * tube::pi * tube::pi);
    const double tau = 8.0 * radius / (3.0 * tube::pi * tube::soundSpeed);
    const double kt = twiceRate() * tau;
    const double num0 = kt * (r - 1.0) - r;
    const double num1 = -kt * (r - 1.0) - r;
    const double den0 = kt * (r + 1.0) + r;
    const double den1 = -kt * (r + 1.0) + r;
    setCoefficients(num0 / den0, num1 / den0, den1 / den0);
}

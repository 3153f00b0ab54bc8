#include "models/PhysicalMeshEnds.h"

#include <algorithm>

#include "models/TubeAcoustics.h"

namespace {

// Radiated output = dU/dt at 1 kHz for a 20 cm^2 mouth, as the chain's.
constexpr double referenceArea = 20.0;
constexpr double referenceFrequency = 1000.0;
// A plane wave along the mesh meets the side wall through one of its junctions' four ports, and
// the wall's load on it came out half of what d / 2D predicts: the uniform 3 cm^2 tube's first
// resonance rose by a wall resonance of 142 Hz instead of the chain's (and the closed-tube
// formula's) 210 Hz. Halving the wall impedance against the air restores it (measured, not
// derived).
constexpr double meshWallFactor = 0.5;

}  // namespace

PhysicalMeshEnds::PhysicalMeshEnds(std::size_t rows, std::size_t columns, double sampleRate, double widthCm)
    : rows_(rows),
      columns_(columns),
      sampleRate_(sampleRate),
      width_(widthCm),
      lips_(std::max<std::size_t>(columns, 1)),
      walls_(rows),
      state_(8 * rows, 0.0) {
    for (LipRadiation& lip : lips_) lip.setRate(sampleRate);
    outputScale_ = sampleRate / (2.0 * tube::pi * referenceFrequency * referenceArea);
}

void PhysicalMeshEnds::reshape(const float* profile) {
    // Walls: zeta (s) = g (M s^2 + R s + K) / (rho c s); with s = k (1 - 1/z) / (1 + 1/z) both
    // become quadratics in 1/z over the common factor (1 + 1/z)^2, and Gamma = (N - D) / (N + D).
    const double k = 2.0 * sampleRate_;
    const double rc = tube::airDensity * tube::soundSpeed;
    const double m = tube::wallMass * k * k, r = tube::wallResistance * k, s = tube::wallStiffness;
    for (std::size_t row = 0; row < rows_; ++row) {
        // A row lies between profile points row and row + 1.
        const double d = 0.5 * (tube::diameterOf(profile[row]) + tube::diameterOf(profile[row + 1]));
        const double g = d / (2.0 * width_) * meshWallFactor;
        const double n[3] = {g * (m + r + s), g * (2.0 * s - 2.0 * m), g * (m - r + s)};
        const double dd[3] = {rc * k, 0.0, -rc * k};
        const double norm = 1.0 / (n[0] + dd[0]);
        Wall& wall = walls_[row];
        wall.n0 = (n[0] - dd[0]) * norm;
        wall.n1 = (n[1] - dd[1]) * norm;
        wall.n2 = (n[2] - dd[2]) * norm;
        wall.d1 = (n[1] + dd[1]) * norm;
        wall.d2 = (n[2] + dd[2]) * norm;
    }
    const double lipDiameter = tube::diameterOf(profile[rows_]);
    lipArea_ = tube::areaOf(profile[rows_]);
    for (LipRadiation& lip : lips_) lip.setRadius(0.5 * lipDiameter);
}

void PhysicalMeshEnds::clear() {
    for (LipRadiation& lip : lips_) lip.clear();
    std::fill(state_.begin(), state_.end(), 0.0);
    lastFlow_ = 0.0;
}

double PhysicalMeshEnds::lips(const float* arriving, float* reflected) {
    double flow = 0.0;
    for (std::size_t j = 0; j < columns_; ++j) {
        const double in = arriving[j];
        const double back = lips_[j].reflect(in);
        reflected[j] = static_cast<float>(back);
        flow += in - back;
    }
    flow *= lipArea_ / static_cast<double>(std::max<std::size_t>(columns_, 1));
    const double radiated = (flow - lastFlow_) * outputScale_;
    lastFlow_ = flow;
    return radiated;
}

#include "models/PhysicalMeshEnds.h"

#include <algorithm>

#include "models/TubeAcoustics.h"

namespace {

// The output is the lip volume velocity over this area, as the chain's.
constexpr double referenceArea = 5.0;
// A plane wave along the mesh meets the side wall through one of its junctions' four ports, and
// the wall's load on it came out half of what d / 2D predicts: the uniform 3 cm^2 tube's first
// resonance rose by a wall resonance of 142 Hz instead of the chain's (and the closed-tube
// formula's) 210 Hz. Halving the wall impedance against the air restores it (measured, not
// derived).
constexpr double meshWallFactor = 0.5;
// The viscous and thermal losses at the chain's frequency, and the share of them the side walls
// take. Without them the mesh's uniform tube already had the chain's B1 (44 Hz, the chain's
// losses included): the mesh damps its plane wave by some 10 Hz more than the tube does. With the
// whole of the chain's losses its B1 and B2 came out a third wider than the chain's; with half of
// them within a sixth (measured, not derived), and B1 of /ae/ rose from 38 to 46 Hz.
constexpr double lossFrequency = 1000.0;
constexpr double meshLossFactor = 0.5;

}  // namespace

PhysicalMeshEnds::PhysicalMeshEnds(std::size_t rows, std::size_t columns, double sampleRate, double widthCm)
    : rows_(rows),
      columns_(columns),
      sampleRate_(sampleRate),
      width_(widthCm),
      lipIn_(columns, 0.0),
      lipOut_(columns, 0.0),
      glottisIn_(columns, 0.0),
      glottisOut_(columns, 0.0),
      diameter_(rows + 1, 1.0f),
      n0_(rows, 1.0f),
      n1_(rows, 0.0f),
      n2_(rows, 0.0f),
      d1_(rows, 0.0f),
      d2_(rows, 0.0f),
      state_(8 * rows, 0.0) {
    lip_.setRate(sampleRate);
    glottis_.setRate(sampleRate);
    outputScale_ = 1.0 / referenceArea;
}

void PhysicalMeshEnds::reshape(const float* profile) {
    // Walls: zeta (s) = g Q / (rho c (s + G Q)), Q = M s^2 + R s + K, the wall in parallel with
    // the loss conductance G; with s = k (1 - 1/z) / (1 + 1/z) both become quadratics in 1/z over
    // the common factor (1 + 1/z)^2, and Gamma = ((g - rho c G) Q - rho c s) / ((g + rho c G) Q +
    // rho c s).
    const double k = 2.0 * sampleRate_;
    const double rc = tube::airDensity * tube::soundSpeed;
    const double m = tube::wallMass * k * k, r = tube::wallResistance * k, s = tube::wallStiffness;
    // Straight loops over plain arrays of floats, so that they vectorise: this runs on every
    // sample of a glide. Single precision holds the poles (at 0.997 at the highest rate) to within
    // 1e-7.
    const std::size_t rows = rows_;
    float* __restrict diameter = diameter_.data();
    for (std::size_t i = 0; i <= rows; ++i) diameter[i] = 100.0f / profile[i];
    const float perDiameter = static_cast<float>(0.25 / width_ * meshWallFactor);  // g = mean d / 2D, halved
    const float n0 = static_cast<float>(m + r + s), n1 = static_cast<float>(2.0 * s - 2.0 * m),
                n2 = static_cast<float>(m - r + s), rck = static_cast<float>(rc * k);
    const float loss =
        static_cast<float>(2.0 * tube::lossPerCurvature(lossFrequency) * meshLossFactor);  // rho c G
    float* __restrict out0 = n0_.data();
    float* __restrict out1 = n1_.data();
    float* __restrict out2 = n2_.data();
    float* __restrict back1 = d1_.data();
    float* __restrict back2 = d2_.data();
    for (std::size_t row = 0; row < rows; ++row) {
        // A row lies between profile points row and row + 1.
        const float g = (diameter[row] + diameter[row + 1]) * perDiameter;
        const float below = g - loss, above = g + loss;
        const float norm = 1.0f / (above * n0 + rck);
        out0[row] = (below * n0 - rck) * norm;
        out1[row] = below * n1 * norm;
        out2[row] = (below * n2 + rck) * norm;
        back1[row] = above * n1 * norm;
        back2[row] = (above * n2 - rck) * norm;
    }
    const double lipDiameter = tube::diameterOf(profile[rows]);
    lipArea_ = 0.25 * tube::pi * lipDiameter * lipDiameter;
    lip_.setRadius(0.5 * lipDiameter);
    glottis_.setArea(tube::areaOf(profile[0]));
}

void PhysicalMeshEnds::clear() {
    for (std::vector<double>* state : {&lipIn_, &lipOut_, &glottisIn_, &glottisOut_, &state_})
        std::fill(state->begin(), state->end(), 0.0);
}

double PhysicalMeshEnds::lips(const float* arriving, float* reflected) {
    const double n0 = lip_.n0(), n1 = lip_.n1(), d1 = lip_.d1();
    double flow = 0.0;
    for (std::size_t j = 0; j < columns_; ++j) {
        const double in = arriving[j];
        const double back = n0 * in + n1 * lipIn_[j] - d1 * lipOut_[j];
        lipIn_[j] = in;
        lipOut_[j] = back;
        reflected[j] = static_cast<float>(back);
        flow += in - back;
    }
    flow *= lipArea_ / static_cast<double>(std::max<std::size_t>(columns_, 1));
    return flow * outputScale_;
}

void PhysicalMeshEnds::glottis(const float* arriving, float* sent, float excitation) {
    const double n0 = glottis_.n0(), n1 = glottis_.n1(), d1 = glottis_.d1();
    for (std::size_t j = 0; j < columns_; ++j) {
        const double in = arriving[j];
        const double back = n0 * in + n1 * glottisIn_[j] - d1 * glottisOut_[j];
        glottisIn_[j] = in;
        glottisOut_[j] = back;
        sent[j] = static_cast<float>(back) + excitation;
    }
}

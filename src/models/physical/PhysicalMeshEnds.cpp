#include "models/physical/PhysicalMeshEnds.h"

#include <algorithm>
#include <cmath>

#include "models/physical/TubeAcoustics.h"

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
      wallRows_((rows + 7) / 8 * 8),
      keep_(wallRows_, 0.0f),
      push_(wallRows_, 0.0f),
      pressure_{std::vector<double>(2 * wallRows_, 0.0), std::vector<double>(2 * wallRows_, 0.0)},
      velocity_{std::vector<double>(2 * wallRows_, 0.0), std::vector<double>(2 * wallRows_, 0.0)},
      wallWaves_(2 * wallRows_, 0.0f) {
    std::fill_n(keep_.begin(), rows, 1.0f);
    lip_.setRate(sampleRate);
    glottis_.setRate(sampleRate);
    // The wall's velocity per unit pressure, s / (M s^2 + R s + K), with s = k (1 - z^-1) / (1 + z^-1):
    // k (1 - z^-2) over the quadratic below.
    const double k = 2.0 * sampleRate;
    const double m = tube::wallMass * k * k, r = tube::wallResistance * k, s = tube::wallStiffness;
    const double d = m + r + s;
    b_ = k / d;
    a1_ = 2.0 * (s - m) / d;
    a2_ = (m - r + s) / d;
    // rho c (b + G): the wall's own admittance and the loss conductance beside it.
    sideAdmittance_ = tube::airDensity * tube::soundSpeed * b_ +
                      2.0 * tube::lossPerCurvature(lossFrequency) * meshLossFactor;
    outputScale_ = 1.0 / referenceArea;
}

void PhysicalMeshEnds::reshape(const float* profile) {
    // Straight loops over plain arrays of floats in vectors (MeshEndKernels): this runs on every
    // sample of a glide. The coupling coefficients lie between 0 and 1 and carry no poles, so
    // single precision costs them nothing but rounding. A row lies between profile points row and
    // row + 1; with Y = rho c (b + G) / g, keep = (1 - Y) / (1 + Y) = (g - rho c (b + G)) / (g +
    // rho c (b + G)) and push = rho c / (g + rho c (b + G)): one division per row.
    const std::size_t rows = rows_;
    const float perDiameter = static_cast<float>(0.25 / width_ * meshWallFactor);  // g = mean d / 2D, halved
    kernels_.couple({rows, profile, diameter_.data(), perDiameter,
                     static_cast<float>(tube::airDensity * tube::soundSpeed),
                     static_cast<float>(sideAdmittance_), keep_.data(), push_.data()});
    if (fossae_) {
        // A junction of the fossa row admits A_r and A_r+1 along the tract and twice the mean
        // impedance's 2 / (1 / A_r + 1 / A_r+1) across it (areas standing for admittances).
        const std::size_t r = fossaRow_;
        const double low = tube::areaOf(profile[r]), high = tube::areaOf(profile[r + 1]);
        const double junction = low + high + 4.0 / (1.0 / low + 1.0 / high);
        fossaShare_ = std::sqrt(2.0) * fossae_->admittance() / junction;
    }
    if (lossless_) {
        // Exactly whole: g / g in single precision can fall short of 1 by a rounding.
        std::fill_n(keep_.begin(), rows, 1.0f);
        std::fill_n(push_.begin(), rows, 0.0f);
    }
    const double lipDiameter = tube::diameterOf(profile[rows]);
    lipArea_ = 0.25 * tube::pi * lipDiameter * lipDiameter;
    lip_.setRadius(0.5 * lipDiameter);
    glottis_.setArea(tube::areaOf(profile[0]));
}

void PhysicalMeshEnds::clear() {
    for (std::vector<double>* state : {&lipIn_, &lipOut_, &glottisIn_, &glottisOut_, &pressure_[0],
                                       &pressure_[1], &velocity_[0], &velocity_[1]})
        std::fill(state->begin(), state->end(), 0.0);
    if (fossae_) fossae_->clear();
}

void PhysicalMeshEnds::hangPiriformFossae(double rowLength) {
    if (rows_ == 0 || columns_ == 0) return;
    fossaRow_ = PiriformFossae::junctionFor(PiriformFossae::adult().height, rowLength, rows_);
    fossae_ = std::make_unique<PiriformFossae>(PiriformFossae::adult(), sampleRate_, columns_);
    if (lossless_) fossae_->makeLossless();
}

void PhysicalMeshEnds::scatterFossae(const FossaRow& row) {
    PiriformFossae& fossae = *fossae_;
    const double q = fossaShare_;
    for (std::size_t j = 0; j < columns_; ++j) {
        const double p4 = static_cast<double>(row.up[j]) + row.arrivedUp[j];
        const double f = fossae.incoming(j);
        const double p5 = (p4 + 2.0 * q * f) / (1.0 + q);
        const float change = static_cast<float>(p5 - p4);
        row.up[j] += change;
        row.down[j] += change;
        row.left[j] += change;
        row.right[j] += change;
        fossae.put(j, p5 - f);
    }
    fossae.step();
}

double PhysicalMeshEnds::fossaEnergy(double junctionAdmittance) const {
    if (!fossae_) return 0.0;
    // Each line admits q Y in the mesh's units; energy() counts the pair's area per line.
    return fossaShare_ * junctionAdmittance * fossae_->energy() / fossae_->admittance();
}

void PhysicalMeshEnds::makeLossless() {
    lossless_ = true;
    // A wall without mass, resistance or stiffness in its velocity and no conductance beside it
    // takes no flow: it reflects every wave whole.
    b_ = a1_ = a2_ = 0.0;
    sideAdmittance_ = 0.0;
    if (fossae_) fossae_->makeLossless();
    clear();
}

double PhysicalMeshEnds::lips(const float* arriving, float* reflected) {
    const double n0 = lossless_ ? 1.0 : lip_.n0(), n1 = lossless_ ? 0.0 : lip_.n1(),
                 d1 = lossless_ ? 0.0 : lip_.d1();
    // Adding -0 leaves every float as it is, the sign of a zero too.
    kernels_.ends({columns_, n0, n1, d1, arriving, lipIn_.data(), lipOut_.data(), reflected, -0.0f});
    // The flow through the lips, summed in column order after the filters have run in vectors.
    double flow = 0.0;
    for (std::size_t j = 0; j < columns_; ++j) flow += lipIn_[j] - lipOut_[j];
    flow *= lipArea_ / static_cast<double>(std::max<std::size_t>(columns_, 1));
    return flow * outputScale_;
}

void PhysicalMeshEnds::glottis(const float* arriving, float* sent, float excitation) {
    const double n0 = lossless_ ? 1.0 : glottis_.n0(), n1 = lossless_ ? 0.0 : glottis_.n1(),
                 d1 = lossless_ ? 0.0 : glottis_.d1();
    // The glottal flow enters as the pressure wave it drives into the first row (GlottisTermination).
    const float source = static_cast<float>(lossless_ ? excitation : glottis_.sourceGain() * excitation);
    kernels_.ends({columns_, n0, n1, d1, arriving, glottisIn_.data(), glottisOut_.data(), sent, source});
}

void PhysicalMeshEnds::walls(std::size_t stride, const float* left, float* leftBack, const float* right,
                             float* rightBack) {
    const std::size_t rows = rows_;
    const std::size_t padded = wallRows_;
    float* waves = wallWaves_.data();
    for (std::size_t r = 0; r < rows; ++r) {
        waves[r] = left[r * stride];
        waves[padded + r] = right[r * stride];
    }
    // The left walls, then the right walls: the same coupling per row, each wall its own history.
    // The rows past the last (keep and push 0, no wave) round the runs up to whole vectors.
    // This sample's pressure and velocity take the place of the older ones.
    double* pressure = pressure_[older_].data();
    const double* velocityBefore = velocity_[1 - older_].data();
    double* velocity = velocity_[older_].data();
    for (std::size_t side = 0; side < 2; ++side) {
        const std::size_t first = side * padded;
        kernels_.walls({padded, keep_.data(), push_.data(), pressure + first, velocityBefore + first,
                        velocity + first, b_, a1_, a2_, waves + first});
    }
    older_ = 1 - older_;
    for (std::size_t r = 0; r < rows; ++r) {
        leftBack[r * stride] = waves[r];
        rightBack[r * stride] = waves[padded + r];
    }
}

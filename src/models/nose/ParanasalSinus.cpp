#include "models/nose/ParanasalSinus.h"

#include <algorithm>
#include <cmath>

#include "models/physical/TubeAcoustics.h"

namespace {

// The ostium opens into a space much wider than itself at both ends: the air moving with the neck
// reaches about 0.85 of its radius past each end (the flanged end correction).
constexpr double endCorrection = 2.0 * 0.85;

}  // namespace

const std::array<ParanasalSinus::Anatomy, 3>& ParanasalSinus::adultSinuses() {
    // Volumes and openings of an adult's sinuses (docs/nasals.md): the sphenoid sinus behind the
    // nasal cavity, opening high at its back; the two maxillary sinuses, the largest, opening
    // into the middle of the passage through narrow ostia; the two frontal sinuses, small, whose
    // long ducts reach the front of the passage.
    static const std::array<Anatomy, 3> sinuses{{
        {8.0, 0.07, 0.5, 1, 3.0},   // sphenoid
        {17.0, 0.12, 0.6, 2, 5.5},  // maxillary, left and right
        {5.0, 0.07, 1.5, 2, 7.0},   // frontal, left and right, through the frontonasal ducts
    }};
    return sinuses;
}

ParanasalSinus::ParanasalSinus(const Anatomy& anatomy, double sampleRate) : period_(1.0 / sampleRate) {
    const double count = anatomy.count;
    const double radius = std::sqrt(anatomy.neckArea / tube::pi);
    const double length = anatomy.neckLength + endCorrection * radius;
    const double rhoC = tube::airDensity * tube::soundSpeed;
    mass_ = tube::airDensity * length / (anatomy.neckArea * count);
    compliance_ = anatomy.volume * count / (rhoC * tube::soundSpeed);
    // Friction and heat conduction along the neck at the resonator's own frequency: a wave would
    // lose alpha = (perimeter / area) lossPerCurvature nepers per cm, which a series resistance of
    // 2 alpha Z0 per cm (Z0 = rho c / S) accounts for.
    const double frequency = 1.0 / (2.0 * tube::pi * std::sqrt(mass_ * compliance_));
    const double alpha = 2.0 / radius * tube::lossPerCurvature(frequency);
    resistance_ = 2.0 * alpha * (rhoC / anatomy.neckArea) * length / count;
    setCoefficients();
}

double ParanasalSinus::helmholtzFrequency() const {
    return 1.0 / (2.0 * tube::pi * std::sqrt(mass_ * compliance_));
}

void ParanasalSinus::makeLossless() {
    resistance_ = 0.0;
    setCoefficients();
}

void ParanasalSinus::setCoefficients() {
    if (!(period_ > 0.0) || !(compliance_ > 0.0)) return;
    neckImpedance_ = 2.0 * mass_ / period_;
    cavityImpedance_ = period_ / (2.0 * compliance_);
    const double rhoC = tube::airDensity * tube::soundSpeed;
    gain_ = rhoC / (neckImpedance_ + resistance_ + cavityImpedance_);
    feedback_ = (neckImpedance_ - resistance_ - cavityImpedance_) / rhoC;
    cavityStep_ = cavityImpedance_ / rhoC;
    clear();
}

void ParanasalSinus::advance(double pressure) {
    // Flows times rho c: q = rho c U.
    const double flow = gain_ * pressure + history_;
    cavity_ += cavityStep_ * (flow + flow_);
    flow_ = flow;
    pressure_ = pressure;
    // What the next sample's flow owes to this one (the trapezoidal rule solved for U[n + 1]).
    history_ = gain_ * (pressure + feedback_ * flow - 2.0 * cavity_);
}

void ParanasalSinus::clear() {
    history_ = pressure_ = flow_ = cavity_ = 0.0;
}

double ParanasalSinus::energy() const {
    // With the trapezoidal rule a reactance X keeps (v + X U)^2 / 4X after a sample, v its voltage
    // (pressure) and X its impedance 2M/T or T/2C: the wave it holds for the next sample.
    if (!(neckImpedance_ > 0.0)) return 0.0;
    const double rhoC = tube::airDensity * tube::soundSpeed;
    const double u = flow_ / rhoC;
    const double neck = pressure_ - resistance_ * u - cavity_ + neckImpedance_ * u;
    const double cavity = cavity_ + cavityImpedance_ * u;
    return rhoC * (neck * neck / (4.0 * neckImpedance_) + cavity * cavity / (4.0 * cavityImpedance_));
}

ParanasalSinuses::ParanasalSinuses(std::size_t junctions, double sectionLength, double sampleRate) {
    if (junctions == 0 || !(sectionLength > 0.0)) return;
    for (const ParanasalSinus::Anatomy& anatomy : ParanasalSinus::adultSinuses()) {
        const std::size_t j = junctionFor(anatomy.place, junctions, sectionLength);
        if (loadedCount_ == 0 || loaded_[loadedCount_ - 1] != j) loaded_[loadedCount_++] = j;
        load_[count_] = loadedCount_ - 1;
        sinus_[count_++] = ParanasalSinus(anatomy, sampleRate);
    }
    sumGains();
}

void ParanasalSinuses::sumGains() {
    gain_.fill(0.0);
    for (std::size_t i = 0; i < count_; ++i) gain_[load_[i]] += sinus_[i].gain();
}

std::size_t ParanasalSinuses::junctionFor(double place, std::size_t junctions, double sectionLength) {
    // Junction j closes section j + 1 past the port's start; never the port's own junction, whose
    // sections the velum moves.
    const double nearest = std::round(place / sectionLength) - 1.0;
    const double last = static_cast<double>(junctions - 1);
    return static_cast<std::size_t>(std::clamp(nearest, std::min(1.0, last), last));
}

double ParanasalSinuses::history(std::size_t l) const {
    double sum = 0.0;
    for (std::size_t i = 0; i < count_; ++i)
        if (load_[i] == l) sum += sinus_[i].history();
    return sum;
}

void ParanasalSinuses::advance(std::size_t l, double pressure) {
    for (std::size_t i = 0; i < count_; ++i)
        if (load_[i] == l) sinus_[i].advance(pressure);
}

void ParanasalSinuses::makeLossless() {
    for (std::size_t i = 0; i < count_; ++i) sinus_[i].makeLossless();
    sumGains();
}

void ParanasalSinuses::clear() {
    for (std::size_t i = 0; i < count_; ++i) sinus_[i].clear();
}

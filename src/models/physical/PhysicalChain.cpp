#include "models/physical/PhysicalChain.h"

#include <algorithm>
#include <cmath>

#include "models/airflow/Airflow.h"
#include "models/nose/PhysicalNasalBranch.h"
#include "models/physical/PiriformFossae.h"
#include "models/physical/TubeAcoustics.h"

namespace {

// alpha = (S / A) * lossPerCurvature: viscous sqrt(w rho mu / 2) / (2 rho c) and thermal
// (eta - 1) / (2 c) sqrt(lambda w / (2 c_p rho)), both per unit S / A.
double lossPerCurvature() {
    return tube::lossPerCurvature(PhysicalChain::lossFrequency);
}

}  // namespace

double PhysicalChain::attenuation(double inverseDiameter) {
    // S / A of a circle is 4 / d.
    return lossPerCurvature() * 4.0 / tube::diameterOf(inverseDiameter);
}

PhysicalChain::PhysicalChain(std::size_t junctions, double sampleRate, double sectionLength)
    : n_(junctions),
      sampleRate_(sampleRate),
      length_(sectionLength),
      rightIn_(junctions, 0.0),
      leftIn_(junctions, 0.0),
      rightOut_(junctions, 0.0),
      leftOut_(junctions, 0.0),
      gain_(junctions + 1, 1.0),
      perCurvature_(lossPerCurvature()) {
    walls_.resize(junctions);
    walls_.setRate(sampleRate);
    lips_.setRate(sampleRate);
    glottis_.setRate(sampleRate);
    outputScale_ = 1.0 / referenceArea;
    useVectorUnit(bestVectorUnit());
}

PhysicalChain::~PhysicalChain() = default;

void PhysicalChain::useVectorUnit(VectorUnit unit) {
    unit_ = vectorUnitAvailable(unit) ? unit : VectorUnit::Baseline;
    kernels_ = ChainKernels::forUnit(unit_);
    walls_.useVectorUnit(unit_);
    // The nasal branch's junctions and sections run on the tube's own unit.
    if (nasal_) nasal_->useVectorUnit(unit_);
}

void PhysicalChain::hangNasalBranch(NasalBranch& layout) {
    if (n_ == 0) return;
    nasal_ = std::make_unique<PhysicalNasalBranch>(layout, sampleRate_, length_);
    nasal_->useVectorUnit(unit_);
}

void PhysicalChain::letAirFlow(const SynthSettings* settings) {
    if (n_ == 0) return;
    airflow_ = std::make_unique<Airflow>(settings, n_, sampleRate_, length_);
    if (nasal_) airflow_->setNasalPort(nasal_->portJunction());
}

void PhysicalChain::hangPiriformFossae() {
    if (n_ == 0) return;
    fossae_ = std::make_unique<PiriformFossae>(PiriformFossae::adult(), sampleRate_);
    fossaJunction_ = PiriformFossae::junctionFor(PiriformFossae::adult().height, length_, n_);
    // The nasal port keeps its own junction: the fossae take the one below it.
    if (nasal_ && fossaJunction_ == nasal_->portJunction() && fossaJunction_ > 0) --fossaJunction_;
}

void PhysicalChain::reshape(const float* profile) {
    if (n_ == 0) return;
    // alpha l = lossPerCurvature 4 / d l, with d = 100 / q.
    walls_.setJunctions(n_, profile, length_, perCurvature_ * 4.0 * length_ / 100.0, gain_.data());
    const double glottisDiameter = tube::diameterOf(profile[0]);
    const double lipDiameter = tube::diameterOf(profile[n_]);
    glottis_.setArea(0.25 * tube::pi * glottisDiameter * glottisDiameter);
    lipArea_ = 0.25 * tube::pi * lipDiameter * lipDiameter;
    lips_.setRadius(0.5 * lipDiameter);
    if (fossae_ && fossaJunction_ < n_) {
        const std::size_t i = fossaJunction_;
        const double left = tube::diameterOf(profile[i]);
        const double right = tube::diameterOf(profile[i + 1]);
        fossaLeft_ = 0.25 * tube::pi * left * left;
        fossaRight_ = 0.25 * tube::pi * right * right;
        // Half of each neighbouring section's wall belongs to the junction, as in setJunctions.
        fossaWall_ = tube::pi * 0.5 * (left + right) * length_;
    }
    if (nasal_) nasal_->setOralSides(profile[nasal_->portJunction()], profile[nasal_->portJunction() + 1]);
    if (airflow_) airflow_->reshape(profile);
}

void PhysicalChain::clear() {
    for (std::vector<double>* wave : {&rightIn_, &leftIn_, &rightOut_, &leftOut_})
        std::fill(wave->begin(), wave->end(), 0.0);
    walls_.clear();
    lips_.clear();
    glottis_.clear();
    if (nasal_) nasal_->clear();
    if (airflow_) airflow_->clear();
    if (fossae_) fossae_->clear();
    nostrilOutput_ = 0.0;
}

void PhysicalChain::scatterWalls(std::size_t begin, std::size_t end, const double* rightIn,
                                 const double* leftIn, double* rightOut, double* leftOut) {
    const std::size_t k = fossaJunction_;
    if (!fossae_ || k < begin || k >= end) {
        walls_.scatter(begin, end, rightIn, leftIn, rightOut, leftOut);
        return;
    }
    walls_.scatter(begin, k, rightIn, leftIn, rightOut, leftOut);
    // Three ways meet here: the two sections and the fossae, with the junction's wall.
    const double back = fossae_->incoming();
    const double yBranch = fossae_->admittance();
    const double p =
        walls_.loadedPressure(k, 2.0 * (fossaLeft_ * rightIn[k] + fossaRight_ * leftIn[k] + yBranch * back),
                              fossaLeft_ + fossaRight_ + yBranch, fossaWall_);
    rightOut[k] = p - leftIn[k];
    leftOut[k] = p - rightIn[k];
    fossae_->send(p - back);
    walls_.scatter(k + 1, end, rightIn, leftIn, rightOut, leftOut);
}

double PhysicalChain::scatter(double* rightIn, double* leftIn, double* rightOut, double* leftOut) {
    const std::size_t n = n_;
    if (!nasal_) {
        scatterWalls(0, n, rightIn, leftIn, rightOut, leftOut);
        return 0.0;
    }
    double nostrils = 0.0;
    if (nasal_->open()) {
        const std::size_t k = nasal_->portJunction();
        scatterWalls(0, k, rightIn, leftIn, rightOut, leftOut);
        scatterWalls(k + 1, n, rightIn, leftIn, rightOut, leftOut);
        nostrils = nasal_->advance(walls_, rightIn, leftIn, rightOut, leftOut);
    } else {
        scatterWalls(0, n, rightIn, leftIn, rightOut, leftOut);
        // Shut, the nose dies away behind the velum.
        if (nasal_->ringing()) nostrils = nasal_->ringDown();
    }
    nasal_->followVelum();
    return nostrils;
}

double PhysicalChain::advance(float e) {
    const std::size_t n = n_;
    if (n == 0) return 0.0;
    double* rightIn = rightIn_.data();
    double* leftIn = leftIn_.data();
    double* rightOut = rightOut_.data();
    double* leftOut = leftOut_.data();
    const double* gain = gain_.data();
    const double nostrils = scatter(rightIn, leftIn, rightOut, leftOut);
    // With air flowing, the glottis' wave follows the pressures and the constriction adds its
    // sources to the scattered waves.
    double excitation = e;
    if (airflow_) {
        excitation = airflow_->glottisWave(e);
        airflow_->inject(rightOut, leftOut);
    }

    // Propagate one sample; every wave loses its section's share on the way. The end sections
    // are half as long as the others, so each end's round trip crosses its section once.
    // The glottal flow enters as the pressure wave it drives into the first section.
    rightIn[0] = glottis_.sourceGain() * excitation + glottis_.reflect(gain[0] * leftOut[0]);
    kernels_.propagate(n, gain, rightOut, leftOut, rightIn, leftIn);
    const double atLips = gain[n] * rightOut[n - 1];
    const double reflected = lips_.reflect(atLips);
    leftIn[n - 1] = reflected;

    // Volume velocity through the lips: the forward less the backward wave over the impedance
    // rho c / A. Driven by the glottal flow derivative, it is the radiated sound. The nostrils'
    // adds to it: both openings radiate into the same air.
    nostrilOutput_ = nostrils * outputScale_;
    if (airflow_)
        return (lipArea_ * (atLips - reflected + airflow_->outsideWave()) + nostrils) * outputScale_;
    return (lipArea_ * (atLips - reflected) + nostrils) * outputScale_;
}

#include "models/nose/PhysicalNasalBranch.h"

#include <algorithm>

#include "models/nose/NasalBranch.h"
#include "models/physical/PhysicalChain.h"
#include "models/physical/TubeAcoustics.h"

PhysicalNasalBranch::PhysicalNasalBranch(NasalBranch& layout, double sampleRate, double sectionLength)
    : layout_(layout),
      m_(layout.sectionCount()),
      k_(layout.portJunction()),
      length_(sectionLength),
      girthScale_(sampleRate / static_cast<double>(NasalBranch::portLengthRate)),
      ringLength_(NasalBranch::ringLengthFor(static_cast<std::uint32_t>(sampleRate))),
      area_(m_ + 1, 0.0),
      diameter_(m_ + 1, 0.0),
      gain_(m_ + 1, 1.0),
      rightIn_(m_, 0.0),
      leftIn_(m_, 0.0),
      rightOut_(m_, 0.0),
      leftOut_(m_, 0.0) {
    if (const ParanasalSinuses* sinuses = layout.sinuses()) sinuses_ = *sinuses;
    walls_.resize(m_);
    walls_.setRate(sampleRate);
    nostrils_.setRate(sampleRate);
    if (m_ == 0) return;
    for (std::size_t j = 1; j <= m_; ++j) setPoint(j, layout.nasalValue(static_cast<std::uint16_t>(j - 1)));
    for (std::size_t j = 1; j < m_; ++j) setBranchJunction(j);
    nostrils_.setRadius(0.5 * diameter_[m_]);
    portArea_ = layout.portArea();
    portChanged();
}

bool PhysicalNasalBranch::open() const {
    return layout_.open();
}

double PhysicalNasalBranch::wallOf(double diameterLeft, double diameterRight) const {
    // Half of each neighbouring section's wall belongs to the junction between them.
    return lossless_ ? 0.0 : tube::pi * 0.5 * (diameterLeft + diameterRight) * length_;
}

void PhysicalNasalBranch::setPoint(std::size_t j, float profileValue) {
    diameter_[j] = tube::diameterOf(profileValue);
    area_[j] = tube::areaOf(profileValue);
    // A closed port loses everything rather than going negative, as a closed tract section does.
    gain_[j] = lossless_ ? 1.0 : std::max(0.0, 1.0 - PhysicalChain::attenuation(profileValue) * length_);
}

void PhysicalNasalBranch::setBranchJunction(std::size_t j) {
    walls_.setJunction(j, area_[j], area_[j + 1], wallOf(diameter_[j], diameter_[j + 1]));
}

void PhysicalNasalBranch::setOralSides(float glottisSide, float lipSide) {
    oralLeft_ = tube::areaOf(glottisSide);
    oralRight_ = tube::areaOf(lipSide);
    oralWall_ = wallOf(tube::diameterOf(glottisSide), tube::diameterOf(lipSide));
}

void PhysicalNasalBranch::portChanged() {
    // The port is a section like the others, whose area the velum sets, carried as the one-sample
    // section that constricts as the port's own length does (NasalBranch::portSectionArea). Its
    // losses are the port's own: a section of area A' = A c T / l stands for a port of area A and
    // length l, and its wave loses alpha c T with the port's alpha (from the port's diameter), so
    // that its series resistance 2 alpha c T rho c / A' is the port's 2 alpha l rho c / A; its wall
    // is the port's, pi d l, carried on the section as a diameter d l / (c T).
    setPoint(0, layout_.portValue());
    const float own = NasalBranch::portProfileValue(layout_.portArea());
    if (!lossless_) gain_[0] = std::max(0.0, 1.0 - PhysicalChain::attenuation(own) * length_);
    portGirth_ = tube::diameterOf(own) * girthScale_;
    if (m_ > 0) walls_.setJunction(0, area_[0], area_[1], wallOf(portGirth_, diameter_[1]));
}

void PhysicalNasalBranch::followVelum() {
    const bool wasOpen = layout_.open();
    layout_.followVelum();
    if (layout_.portArea() == portArea_) return;
    portArea_ = layout_.portArea();
    portChanged();
    if (layout_.open()) {
        ringing_ = false;
    } else if (wasOpen) {
        ringing_ = true;
        ringCount_ = 0;
    }
}

double PhysicalNasalBranch::ringDown() {
    scatterBranch();
    const double flow = propagate(0.0);
    if (++ringCount_ >= ringLength_) clear();
    return flow;
}

double PhysicalNasalBranch::advance(WallShunt& tractWalls, const double* rightIn, const double* leftIn,
                                    double* rightOut, double* leftOut) {
    scatterBranch();

    // The three-port junction: the tract's two sections and the port meet at one pressure, with
    // the tract's wall there and the port section's half of its own wall.
    const std::size_t k = k_;
    const double a = rightIn[k];
    const double b = leftIn[k];
    const double c = portIn_;
    const double yPort = area_[0];
    const double wall = oralWall_ + portWall();
    const double p = tractWalls.loadedPressure(k, 2.0 * (oralLeft_ * a + oralRight_ * b + yPort * c),
                                               oralLeft_ + oralRight_ + yPort, wall);
    rightOut[k] = p - b;
    leftOut[k] = p - a;
    return propagate(p - c);
}

double PhysicalNasalBranch::advanceFrom(double intoBranch) {
    scatterBranch();
    return propagate(intoBranch);
}

double PhysicalNasalBranch::portWall() const {
    return lossless_ ? 0.0 : 0.5 * tube::pi * portGirth_ * length_;
}

double PhysicalNasalBranch::propagate(double intoBranch) {
    // One sample along the branch: every wave loses its section's share; the port section carries
    // what the junction sent into the branch, the nostrils' half section ends it.
    const std::size_t m = m_;
    const double* gain = gain_.data();
    portIn_ = gain[0] * leftOut_[0];
    // The inner sections as the chain moves its own (ChainKernels).
    kernels_.propagate(m, gain, rightOut_.data(), leftOut_.data(), rightIn_.data(), leftIn_.data());
    rightIn_[0] = gain[0] * intoBranch;
    const double atNostrils = gain[m] * rightOut_[m - 1];
    const double reflected = lossless_ ? atNostrils : nostrils_.reflect(atNostrils);
    leftIn_[m - 1] = reflected;
    nostrilFlow_ = area_[m] * (atNostrils - reflected);
    return nostrilFlow_;
}

void PhysicalNasalBranch::scatterBranch() {
    double* rightIn = rightIn_.data();
    double* leftIn = leftIn_.data();
    double* rightOut = rightOut_.data();
    double* leftOut = leftOut_.data();
    if (!sinuses_) {
        walls_.scatter(m_, rightIn, leftIn, rightOut, leftOut);
        return;
    }
    // The junctions between the sinuses' openings as always; at each opening the sinuses' flow
    // joins the balance of the sections and the wall.
    std::size_t begin = 0;
    for (std::size_t l = 0; l < sinuses_->loadedCount(); ++l) {
        const std::size_t j = sinuses_->loaded(l);
        walls_.scatter(begin, j, rightIn, leftIn, rightOut, leftOut);
        const double a = rightIn[j];
        const double b = leftIn[j];
        const double p = walls_.loadedPressure(
            j, 2.0 * (area_[j] * a + area_[j + 1] * b) - sinuses_->history(l),
            area_[j] + area_[j + 1] + sinuses_->gain(l), wallOf(diameter_[j], diameter_[j + 1]));
        sinuses_->advance(l, p);
        rightOut[j] = p - b;
        leftOut[j] = p - a;
        begin = j + 1;
    }
    walls_.scatter(begin, m_, rightIn, leftIn, rightOut, leftOut);
}

void PhysicalNasalBranch::clear() {
    for (std::vector<double>* wave : {&rightIn_, &leftIn_, &rightOut_, &leftOut_})
        std::fill(wave->begin(), wave->end(), 0.0);
    portIn_ = 0.0;
    nostrilFlow_ = 0.0;
    ringing_ = false;
    walls_.clear();
    nostrils_.clear();
    if (sinuses_) sinuses_->clear();
}

void PhysicalNasalBranch::useVectorUnit(VectorUnit unit) {
    kernels_ = ChainKernels::forUnit(unit);
    walls_.useVectorUnit(unit);
}

void PhysicalNasalBranch::makeLossless() {
    lossless_ = true;
    for (std::size_t j = 1; j <= m_; ++j) setPoint(j, layout_.nasalValue(static_cast<std::uint16_t>(j - 1)));
    for (std::size_t j = 1; j < m_; ++j) setBranchJunction(j);
    portChanged();
    oralWall_ = 0.0;
    if (sinuses_) sinuses_->makeLossless();
}

double PhysicalNasalBranch::waveEnergy() const {
    // After a sample rightIn[j] travels on section j towards junction j, leftIn[j] on section j + 1
    // back towards it, and portIn on the port's section towards the tract.
    double energy = area_[0] * portIn_ * portIn_;
    for (std::size_t j = 0; j < m_; ++j)
        energy += area_[j] * rightIn_[j] * rightIn_[j] + area_[j + 1] * leftIn_[j] * leftIn_[j];
    if (sinuses_) energy += sinuses_->energy([](std::size_t) { return 1.0; });
    return energy;
}

#include "models/physical/WallShunt.h"

#include <algorithm>

#include "models/physical/TubeAcoustics.h"

void WallShunt::resize(std::size_t junctions) {
    for (std::vector<double>* table : {&fromLeft_, &fromRight_, &fromWall_, &p1_, &p2_, &v1_, &v2_})
        table->assign(junctions, 0.0);
}

void WallShunt::setRate(double sampleRate) {
    // rho c s / (M s^2 + R s + K) with s = k (1 - z^-1) / (1 + z^-1), k = 2 fs: the numerator
    // becomes rho c k (1 - z^-2), the denominator the quadratic below.
    const double k = 2.0 * sampleRate;
    const double mass = tube::wallMass * k * k;
    const double resistance = tube::wallResistance * k;
    const double stiffness = tube::wallStiffness;
    const double d = mass + resistance + stiffness;
    gainPerArea_ = tube::airDensity * tube::soundSpeed * k / d;
    a1_ = 2.0 * (stiffness - mass) / d;
    a2_ = (mass - resistance + stiffness) / d;
}

void WallShunt::setJunction(std::size_t i, double yLeft, double yRight, double wallArea) {
    const double over = 1.0 / (yLeft + yRight + wallArea * gainPerArea_);
    fromLeft_[i] = 2.0 * yLeft * over;
    fromRight_[i] = 2.0 * yRight * over;
    fromWall_[i] = wallArea * over;
}

void WallShunt::clear() {
    for (std::vector<double>* state : {&p1_, &p2_, &v1_, &v2_}) std::fill(state->begin(), state->end(), 0.0);
}

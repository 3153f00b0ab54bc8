#include "models/reference/ReferencePhysicalChain.h"

#include <algorithm>
#include <cmath>

#include "settings/SynthSettings.h"

namespace {

const double pi = std::acos(-1.0);
const double rho = 1.14e-3;
const double c = 3.43e4;
const double mu = 1.86e-4;
const double lambda = 5.5e-5;
const double cp = 0.24;
const double eta = 1.4;
const double wallM = 1.5;
const double wallR = 1600.0;
const double wallK = 3.0e5;
const double glottisR = 1500.0;
const double glottisL = 0.15;

}  // namespace

ReferencePhysicalChain::ReferencePhysicalChain(SynthSettings* settings)
    : ReferenceTract(settings),
      nose_(settings, sectionCount_, settings->spatialStep),
      rightIn_(sectionCount_, 0.0),
      leftIn_(sectionCount_, 0.0),
      rightOut_(sectionCount_, 0.0),
      leftOut_(sectionCount_, 0.0),
      area_(sectionCount_ + 1, 0.0),
      diameter_(sectionCount_ + 1, 0.0),
      wall_(sectionCount_, 0.0),
      pressure1_(sectionCount_, 0.0),
      pressure2_(sectionCount_, 0.0),
      velocity1_(sectionCount_, 0.0),
      velocity2_(sectionCount_, 0.0) {
    // The nasal branch: its sections on the tract's step, its port nearest 45 % of the tract.
    port_ = std::clamp(static_cast<int>(std::lround(0.45 * sectionCount_ - 0.5)), 0,
                       std::max(sectionCount_ - 1, 0));
    // The piriform fossae at the junction nearest 2 cm up, below the port if they meet.
    if (settings->piriformFossae && sectionCount_ > 0) {
        const double l = 100.0 * static_cast<double>(settings->spatialStep);
        fossa_ = std::make_unique<ReferenceFossa>(0.5, 1.8, true, settings->sampleRate);
        fossaJunction_ = std::clamp(static_cast<int>(std::lround(2.0 / l - 0.5)), 0, sectionCount_ - 1);
        if (nose_.sections() > 0 && fossaJunction_ == port_ && fossaJunction_ > 0) --fossaJunction_;
    }
}

void ReferencePhysicalChain::followVelum() {
    if (nose_.followVelum()) intoBranch_ = 0.0;
}

void ReferencePhysicalChain::scatterPort() {
    // Three sections meet at the port's junction: the tract's two and the port, with the tract's
    // wall there and the port section's half of its own.
    const int k = port_;
    const double l = 100.0 * static_cast<double>(settings_->spatialStep);
    const double portDiameter = nose_.diameter(0);
    const double yLeft = area_[k];
    const double yRight = area_[k + 1];
    const double yPort = pi * portDiameter * portDiameter / 4.0;
    const double wall = wall_[k] + pi * nose_.wallDiameter(0) / 2.0 * l;
    const double history = -g_ * pressure2_[k] - a1_ * velocity1_[k] - a2_ * velocity2_[k];
    const double p = (2.0 * yLeft * rightIn_[k] + 2.0 * yRight * leftIn_[k] + 2.0 * yPort * nose_.portWave() -
                      wall * history) /
                     (yLeft + yRight + yPort + wall * g_);
    pressure2_[k] = pressure1_[k];
    pressure1_[k] = p;
    velocity2_[k] = velocity1_[k];
    velocity1_[k] = g_ * p + history;
    rightOut_[k] = p - leftIn_[k];
    leftOut_[k] = p - rightIn_[k];
    intoBranch_ = p - nose_.portWave();
}

void ReferencePhysicalChain::shapeChanged() {
    const double fs = settings_->sampleRate;
    const double k = 2.0 * fs;
    const double l = 100.0 * static_cast<double>(settings_->spatialStep);
    for (int i = 0; i <= sectionCount_; ++i) {
        diameter_[i] = 100.0 / static_cast<double>(workingShape_->value(i));
        area_[i] = pi * diameter_[i] * diameter_[i] / 4.0;
    }
    const double denominator = wallM * k * k + wallR * k + wallK;
    a1_ = (2.0 * wallK - 2.0 * wallM * k * k) / denominator;
    a2_ = (wallM * k * k - wallR * k + wallK) / denominator;
    g_ = rho * c * k / denominator;
    for (int i = 0; i < sectionCount_; ++i) wall_[i] = pi * (diameter_[i] + diameter_[i + 1]) / 2.0 * l;
    const double a = diameter_[sectionCount_] / 2.0;
    const double r = 128.0 / (9.0 * pi * pi);
    const double tau = 8.0 * a / (3.0 * pi * c);
    const double den0 = k * tau * (r + 1.0) + r;
    n0_ = (k * tau * (r - 1.0) - r) / den0;
    n1_ = (-k * tau * (r - 1.0) - r) / den0;
    d1_ = (-k * tau * (r + 1.0) + r) / den0;
    // Glottis: Gamma = (Rg + s Lg - Z0) / (Rg + s Lg + Z0).
    const double z0 = rho * c / area_[0];
    const double glottisDen0 = glottisR + z0 + k * glottisL;
    m0_ = (glottisR - z0 + k * glottisL) / glottisDen0;
    m1_ = (glottisR - z0 - k * glottisL) / glottisDen0;
    e1_ = (glottisR + z0 - k * glottisL) / glottisDen0;
    // The glottal flow divides between the glottal resistance and the first section: the pressure
    // wave it sends up is the flow times Rg Z0 / (Rg + Z0), taken relative to a first section of
    // 0.5 cm^2.
    const double zReference = rho * c / 0.5;
    source_ = (glottisR * z0 / (glottisR + z0)) / (glottisR * zReference / (glottisR + zReference));
}

double ReferencePhysicalChain::advance() {
    const int n = sectionCount_;
    const double l = 100.0 * static_cast<double>(settings_->spatialStep);
    const double w = 2.0 * pi * 1000.0;
    const double perCurvature = std::sqrt(w * rho * mu / 2.0) / (2.0 * rho * c) +
                                (eta - 1.0) / (2.0 * c) * std::sqrt(lambda * w / (2.0 * cp * rho));
    auto gain = [&](int i) { return std::fmax(0.0, 1.0 - perCurvature * 4.0 / diameter_[i] * l); };

    // Scatter: each junction's pressure balances the two sections' flows and the wall's.
    for (int i = 0; i < n; ++i) {
        if (nose_.open() && i == port_) {
            scatterPort();
            continue;
        }
        const double yLeft = area_[i];
        const double yRight = area_[i + 1];
        // The fossae, where they open, as a third section.
        const bool fossa = fossa_ && i == fossaJunction_;
        const double yFossa = fossa ? fossa_->area() : 0.0;
        const double fromFossa = fossa ? fossa_->returning() : 0.0;
        // The wall's velocity is g P plus what its history gives; its flow is that times its area.
        const double history = -g_ * pressure2_[i] - a1_ * velocity1_[i] - a2_ * velocity2_[i];
        const double p = (2.0 * yLeft * rightIn_[i] + 2.0 * yRight * leftIn_[i] + 2.0 * yFossa * fromFossa -
                          wall_[i] * history) /
                         (yLeft + yRight + yFossa + wall_[i] * g_);
        if (fossa) fossa_->send(p - fromFossa);
        pressure2_[i] = pressure1_[i];
        pressure1_[i] = p;
        velocity2_[i] = velocity1_[i];
        velocity1_[i] = g_ * p + history;
        rightOut_[i] = p - leftIn_[i];
        leftOut_[i] = p - rightIn_[i];
    }

    double nostrils = 0.0;
    if (nose_.open()) {
        nostrils = nose_.advance(intoBranch_, perCurvature, g_, a1_, a2_);
    } else if (nose_.ringing()) {
        nostrils = nose_.ringDown(perCurvature, g_, a1_, a2_);
    }
    followVelum();

    // Propagate one sample with the losses of the sections crossed, and close both ends.
    const double e = static_cast<float>(excitation());
    const double atGlottis = gain(0) * leftOut_[0];
    const double fromGlottis = m0_ * atGlottis + m1_ * glottisIn1_ - e1_ * glottisOut1_;
    glottisIn1_ = atGlottis;
    glottisOut1_ = fromGlottis;
    rightIn_[0] = source_ * e + fromGlottis;
    for (int i = 1; i < n; ++i) {
        rightIn_[i] = gain(i) * rightOut_[i - 1];
        leftIn_[i - 1] = gain(i) * leftOut_[i];
    }
    const double atLips = gain(n) * rightOut_[n - 1];
    const double reflected = n0_ * atLips + n1_ * lipIn1_ - d1_ * lipOut1_;
    lipIn1_ = atLips;
    lipOut1_ = reflected;
    leftIn_[n - 1] = reflected;

    const double flow = area_[n] * (atLips - reflected);
    return (flow + nostrils) / 5.0;
}

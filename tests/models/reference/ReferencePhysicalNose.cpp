#include "models/reference/ReferencePhysicalNose.h"

#include <algorithm>
#include <cmath>

#include "settings/SynthSettings.h"

namespace {

const double pi = 3.14159265358979323846;
const double c = 3.43e4;

}  // namespace

ReferencePhysicalNose::ReferencePhysicalNose(SynthSettings* settings, int tractSections, double step)
    : settings_(settings), length_(100.0 * step) {
    if (step > 0.0 && tractSections > 0)
        sections_ = static_cast<int>(std::trunc(static_cast<double>(settings->nasalLength) * (1.0 / step)));
    const int m = sections_;
    if (m == 0) return;
    shape_ = std::make_unique<AreaFunction>("XRay\\Nasal", m - 1);
    for (std::vector<double>* v :
         {&rightIn_, &leftIn_, &rightOut_, &leftOut_, &pressure1_, &pressure2_, &velocity1_, &velocity2_})
        v->assign(m, 0.0);
    glideLength_ = static_cast<std::uint32_t>(settings->sampleRate * static_cast<double>(0.05f));
    if (settings->sinuses) sinuses_ = ReferenceSinuses(m, length_, settings->sampleRate);
    // The nostrils: the baffled piston of their radius, as the lips.
    const double k = 2.0 * settings->sampleRate;
    const double a = diameter(m) / 2.0;
    const double r = 128.0 / (9.0 * pi * pi);
    const double tau = 8.0 * a / (3.0 * pi * c);
    const double den0 = k * tau * (r + 1.0) + r;
    nostrilN0_ = (k * tau * (r - 1.0) - r) / den0;
    nostrilN1_ = (-k * tau * (r - 1.0) - r) / den0;
    nostrilD1_ = (-k * tau * (r + 1.0) + r) / den0;
}

double ReferencePhysicalNose::diameter(int j) const {
    if (j > 0) return 100.0 / static_cast<double>(shape_->value(j - 1));
    // The port: the inverse of its equivalent diameter 2 sqrt(A / pi) cm, in 1/m, at most 10000,
    // of the area A c T / l that makes the one-sample section as constricting as a port l = c / 44100
    // long.
    // The chains' port only: the meshes' keeps one section of c T.
    const float area = settings_->dimension > 1
                           ? velumArea_
                           : velumArea_ * static_cast<float>(44100.0 / settings_->sampleRate);
    double value = 10000.0;
    if (area > 0.0f)
        value = std::min(1.0 / (0.02 * std::sqrt(area * static_cast<double>(0.31830987f))), 10000.0);
    return 100.0 / static_cast<double>(static_cast<float>(value));
}

double ReferencePhysicalNose::portDiameter() const {
    // The port's own equivalent diameter, of the velum's area itself (its losses and wall are the
    // port's, whatever area its one-sample section carries).
    double value = 10000.0;
    if (velumArea_ > 0.0f)
        value = std::min(1.0 / (0.02 * std::sqrt(velumArea_ * static_cast<double>(0.31830987f))), 10000.0);
    return 100.0 / static_cast<double>(static_cast<float>(value));
}

double ReferencePhysicalNose::wallDiameter(int j) const {
    // The port's wall pi d l on a section of c T: the diameter d l / (c T), l = c / 44100.
    return j > 0 ? diameter(j) : portDiameter() * (settings_->sampleRate / 44100.0);
}

double ReferencePhysicalNose::area(int j) const {
    return pi * diameter(j) * diameter(j) / 4.0;
}

bool ReferencePhysicalNose::followVelum() {
    if (sections_ == 0) return false;
    const float target = std::clamp(settings_->velumArea.load(), 0.0f, 2.0f);
    if (target != velumTarget_) {
        velumFrom_ = velumArea_;
        velumTarget_ = target;
        count_ = 0;
        gliding_ = true;
    }
    if (!gliding_) return false;
    if (count_ > glideLength_) {
        gliding_ = false;
        return false;
    }
    const float fraction =
        glideLength_ == 0 ? 1.0f : static_cast<float>(static_cast<double>(count_) / glideLength_);
    velumArea_ = static_cast<float>(velumFrom_ + (static_cast<double>(velumTarget_) - velumFrom_) * fraction);
    count_ += 1;
    if (velumArea_ > 0.0f) {
        open_ = true;
        ringing_ = false;
        return false;
    }
    const bool closing = open_;
    open_ = false;
    if (closing) {
        ringing_ = true;
        rung_ = 0;
    }
    return closing;
}

double ReferencePhysicalNose::ringDown(double perCurvature, double g, double a1, double a2) {
    const double flow = advance(0.0, perCurvature, g, a1, a2);
    rung_ += 1;
    if (rung_ >= static_cast<std::uint32_t>(settings_->sampleRate * static_cast<double>(0.3f))) silence();
    return flow;
}

void ReferencePhysicalNose::silence() {
    for (std::vector<double>* v :
         {&rightIn_, &leftIn_, &rightOut_, &leftOut_, &pressure1_, &pressure2_, &velocity1_, &velocity2_})
        std::fill(v->begin(), v->end(), 0.0);
    portIn_ = 0.0;
    nostrilIn1_ = nostrilOut1_ = 0.0;
    sinuses_.silence();
    ringing_ = false;
}

double ReferencePhysicalNose::advance(double intoBranch, double perCurvature, double g, double a1,
                                      double a2) {
    const int m = sections_;
    const double l = length_;
    auto gain = [&](int j) {
        return std::fmax(0.0, 1.0 - perCurvature * 4.0 / (j == 0 ? portDiameter() : diameter(j)) * l);
    };

    // The branch's junctions, loaded by their walls as the tract's are.
    for (int j = 0; j < m; ++j) {
        const double yLeft = area(j);
        const double yRight = area(j + 1);
        const double wall = pi * (wallDiameter(j) + wallDiameter(j + 1)) / 2.0 * l;
        const double history = -g * pressure2_[j] - a1 * velocity1_[j] - a2 * velocity2_[j];
        // A paranasal sinus hanging here adds its flow to the balance.
        const double p =
            (2.0 * yLeft * rightIn_[j] + 2.0 * yRight * leftIn_[j] - wall * history - sinuses_.historyAt(j)) /
            (yLeft + yRight + wall * g + sinuses_.gainAt(j));
        sinuses_.step(j, p);
        pressure2_[j] = pressure1_[j];
        pressure1_[j] = p;
        velocity2_[j] = velocity1_[j];
        velocity1_[j] = g * p + history;
        rightOut_[j] = p - leftIn_[j];
        leftOut_[j] = p - rightIn_[j];
    }

    // One sample along the branch, with the losses of the sections crossed; the nostrils radiate.
    portIn_ = gain(0) * leftOut_[0];
    for (int j = 1; j < m; ++j) rightIn_[j] = gain(j) * rightOut_[j - 1];
    for (int j = 0; j < m - 1; ++j) leftIn_[j] = gain(j + 1) * leftOut_[j + 1];
    rightIn_[0] = gain(0) * intoBranch;
    const double atNostrils = gain(m) * rightOut_[m - 1];
    const double reflected = nostrilN0_ * atNostrils + nostrilN1_ * nostrilIn1_ - nostrilD1_ * nostrilOut1_;
    nostrilIn1_ = atNostrils;
    nostrilOut1_ = reflected;
    leftIn_[m - 1] = reflected;
    return area(m) * (atNostrils - reflected);
}

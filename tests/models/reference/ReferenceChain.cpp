#include "models/reference/ReferenceChain.h"

#include <cmath>
#include <numbers>

#include "settings/SynthSettings.h"

namespace {

// A circular opening of inverse diameter `value` (1/m), in cm²; no such point counts as wide open.
double lipAreaOf(double value) {
    if (!(value > 0.0)) return 1e6;
    const double diameterCm = 100.0 / value;
    return std::numbers::pi * diameterCm * diameterCm / 4.0;
}

}  // namespace

ReferenceChain::ReferenceChain(SynthSettings* settings)
    : ReferenceTract(settings),
      rightIn_(sectionCount_, 0.0f),
      leftIn_(sectionCount_, 0.0f),
      rightOut_(sectionCount_, 0.0f),
      leftOut_(sectionCount_, 0.0f),
      reflection_(sectionCount_, 0.0f),
      impedance_(sectionCount_ + 1u, 0.0f),
      nasal_(settings, sectionCount_, lipReflection) {
    lipFilter_.gain = lipReflection;
}

void ReferenceChain::shapeChanged() {
    const double power = settings_->areaPower.load();
    for (int i = 0; i < sectionCount_; ++i) {
        const double x0 = workingShape_->value(i);
        const double x1 = workingShape_->value(i + 1);
        const float z0 = static_cast<float>(std::pow(x0, power));
        const float z1 = static_cast<float>(std::pow(x1, power));
        reflection_[i] = static_cast<float>((static_cast<double>(z1) - z0) / (static_cast<double>(z1) + z0));
        impedance_[i] = z0;
        impedance_[i + 1] = z1;
    }
    // The lips: the last profile point, an inverse diameter in 1/m, as an area in cm².
    const double lipValue = workingShape_->value(sectionCount_);
    const double lipAreaCm2 = lipAreaOf(lipValue);
    double heldShare = 1.0;
    if (lipAreaCm2 < 0.2) heldShare = lipAreaCm2 / 0.2;
    // A shape glide onto or away from shut lips: the share is the area over a ceiling that goes
    // from the open end's area to 0.2 cm² at the shut end as the lip value goes from start to target.
    const AreaFunction* target = glideTarget();
    if (shapeGlideActive() && target != nullptr) {
        const double startValue = startShape_->value(sectionCount_);
        const double targetValue = target->value(sectionCount_);
        if (!gesture_.begun || target != gesture_.target || startValue != gesture_.startValue ||
            targetValue != gesture_.targetValue) {
            gesture_.begun = true;
            gesture_.target = target;
            gesture_.startValue = startValue;
            gesture_.targetValue = targetValue;
            const double startArea = lipAreaOf(startValue);
            const double targetArea = lipAreaOf(targetValue);
            gesture_.active = lipShare_ < 1.0 || targetArea < 0.2;
            gesture_.startCeiling = lipShare_ > 0.0 ? startArea / lipShare_ : 0.2;
            if (gesture_.startCeiling < 0.2) gesture_.startCeiling = 0.2;
            gesture_.endCeiling = targetArea < 0.2 ? 0.2 : targetArea;
        }
    } else {
        gesture_.begun = false;
        gesture_.active = false;
    }
    lipShare_ = heldShare;
    if (gesture_.active) {
        double fraction = 1.0;
        if (gesture_.targetValue != gesture_.startValue) {
            fraction = (lipValue - gesture_.startValue) / (gesture_.targetValue - gesture_.startValue);
            if (fraction < 0.0) fraction = 0.0;
            if (fraction > 1.0) fraction = 1.0;
        }
        const double ceiling =
            gesture_.startCeiling + (gesture_.endCeiling - gesture_.startCeiling) * fraction;
        lipShare_ = lipAreaCm2 / ceiling;
        if (lipShare_ > 1.0) lipShare_ = 1.0;
    }
    // Shut lips leave the walls to take the energy: R / 2M = 1600 / 3 per second, times the shut
    // share of the opening.
    closedKeep_ = 1.0f;
    if (heldShare < 1.0) {
        const double decayPerSecond = 1600.0 / (2.0 * 1.5);
        closedKeep_ = static_cast<float>(
            std::exp(-decayPerSecond * (1.0 - heldShare) / static_cast<double>(settings_->sampleRate)));
    }
    nasal_.shapeChanged();
}

double ReferenceChain::advance() {
    const int n = sectionCount_;

    // Scatter: the part of the pressure difference that the impedance step sends back.
    for (int i = 0; i < n; ++i) {
        const double w =
            static_cast<double>(reflection_[i]) * (static_cast<double>(rightIn_[i]) - leftIn_[i]);
        rightOut_[i] = static_cast<float>(rightIn_[i] + w);
        leftOut_[i] = static_cast<float>(leftIn_[i] + w);
    }

    // The junction at an open velopharyngeal port is a three-port junction.
    double nostrils = 0.0;
    const bool portOpen = nasal_.open();
    if (portOpen) {
        const int k = nasal_.portJunction();
        nostrils = nasal_.advance(impedance_[k], impedance_[k + 1], rightIn_[k], leftIn_[k], rightOut_[k],
                                  leftOut_[k], settings_->lipFilterOn, lipFilter_);
    } else if (nasal_.ringing()) {
        nostrils = nasal_.ringDown(settings_->lipFilterOn, lipFilter_);
    }
    nasal_.followVelum();

    // Propagate one sample and close both ends.
    const double e = excitation();
    rightIn_[0] = static_cast<float>(e + static_cast<double>(glottisReflection) * leftOut_[0]);
    leftIn_[0] = leftOut_[1];
    for (int i = 1; i <= n - 2; ++i) {
        rightIn_[i] = rightOut_[i - 1];
        leftIn_[i] = leftOut_[i + 1];
    }
    rightIn_[n - 1] = rightOut_[n - 2];
    double lips;
    if (settings_->lipFilterOn) {
        leftIn_[n - 1] = lipFilter_.step(rightOut_[n - 1]);
        lips = lipShare_ * (static_cast<double>(rightOut_[n - 1]) - lipFilter_.y0);
    } else {
        leftIn_[n - 1] = static_cast<float>(static_cast<double>(lipReflection) * rightOut_[n - 1]);
        lips = lipShare_ * ((1.0 - static_cast<double>(lipReflection)) * rightOut_[n - 1]);
    }
    // Every wave loses the walls' share while the lips are (nearly) shut and the velum is closed.
    if (closedKeep_ != 1.0f && !portOpen) {
        for (int i = 0; i < n; ++i) {
            rightIn_[i] = rightIn_[i] * closedKeep_;
            leftIn_[i] = leftIn_[i] * closedKeep_;
        }
    }
    return lips + nostrils;
}

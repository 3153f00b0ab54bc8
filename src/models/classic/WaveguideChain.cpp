#include "models/classic/WaveguideChain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "area/AreaFunction.h"
#include "models/AreaPower.h"
#include "models/airflow/Airflow.h"
#include "models/classic/LipGesture.h"
#include "models/classic/LipOpening.h"
#include "models/nose/NasalBranch.h"
#include "models/physical/PhysicalChain.h"
#include "settings/SynthSettings.h"

WaveguideChain::WaveguideChain(SynthSettings* settings)
    : TractModel(settings),
      rightIn_(sectionCount_, 0.0f),
      leftIn_(sectionCount_, 0.0f),
      rightOut_(sectionCount_, 0.0f),
      leftOut_(sectionCount_, 0.0f),
      reflection_(sectionCount_, 0.0f),
      impedance_(sectionCount_ + 1u, 0.0f),
      nasal_(std::make_unique<NasalBranch>(settings, sectionCount_)) {
    // The lip filter's gain is the lips' reflection factor: the filtered wave is the reflected one.
    lipFilter_.gain = lipReflection;
    if (settings_->acoustics == Acoustics::Physical) {
        physical_ = std::make_unique<PhysicalChain>(sectionCount_, static_cast<double>(settings_->sampleRate),
                                                    100.0 * static_cast<double>(settings_->spatialStep));
        if (nasal_->sectionCount() > 0) physical_->hangNasalBranch(*nasal_);
        if (settings_->airflow) physical_->letAirFlow(settings_);
        if (settings_->piriformFossae) physical_->hangPiriformFossae();
    }
}

WaveguideChain::~WaveguideChain() = default;

void WaveguideChain::useVectorUnit(VectorUnit unit) {
    if (physical_) physical_->useVectorUnit(unit);
}

VectorUnit WaveguideChain::vectorUnit() const {
    return physical_ ? physical_->vectorUnit() : VectorUnit::Baseline;
}

NoiseSources WaveguideChain::noiseSources() const {
    const Airflow* airflow = physical_ ? physical_->airflow() : nullptr;
    return airflow ? airflow->noiseSources() : NoiseSources{};
}

void WaveguideChain::shapeChanged() {
    // Each profile point is raised to the area power once; junction i compares the impedances
    // of its two sides. With power 2 the impedance is proportional to 1/area, and the coefficient
    // is (A_i - A_i+1) / (A_i + A_i+1): positive where the tract narrows towards the lips.
    if (physical_) {
        physical_->reshape(workingShape_->profile().data());
        return;
    }
    const AreaPower raise(settings_->areaPower.load());
    const AreaFunction& shape = *workingShape_;
    raise.raiseProfile(shape.profile(), impedance_.data(), impedance_.size());
    for (std::size_t i = 0; i < reflection_.size(); ++i) {
        const double z0 = impedance_[i];
        const double z1 = impedance_[i + 1];
        reflection_[i] = static_cast<float>((z1 - z0) / (z1 + z0));
    }
    const auto lipPoint = static_cast<std::int32_t>(reflection_.size());
    const float lipValue = shape.value(lipPoint);
    const AreaFunction* target = glideTarget();
    const bool gliding = shapeGlideActive() && target != nullptr;
    lipShare_ = lipGesture_.share(lipValue, gliding, startShape_->value(lipPoint),
                                  gliding ? target->value(lipPoint) : lipValue, target);
    closedKeep_ =
        static_cast<float>(LipOpening::closedTractKeep(lipValue, static_cast<double>(settings_->sampleRate)));
    nasal_->useRadiationFilter(lipFilter_);
    nasal_->shapeChanged();
}

namespace {

// Scatter at every junction: the pressure difference across a junction, weighted by its
// reflection coefficient, is what each wave gains or loses there. Restrict parameters tell the
// compiler the arrays do not overlap, so it vectorises the loop.
void scatter(std::size_t n, const float* __restrict reflection, const float* __restrict rightIn,
             const float* __restrict leftIn, float* __restrict rightOut, float* __restrict leftOut) {
    for (std::size_t i = 0; i < n; ++i) {
        const float w = reflection[i] * (rightIn[i] - leftIn[i]);
        rightOut[i] = rightIn[i] + w;
        leftOut[i] = leftIn[i] + w;
    }
}

// The scatter and the shift by one junction in one pass, in place, for a tube whose junctions
// are all two-port ones (the velum shut): what scatter and the two shifts of advance give, with
// rightIn[0] and leftIn[n - 1] left for the ends. It runs from the lips down, so that each input is
// read before its place takes the wave arriving for the next sample; the backward wave leaving a
// junction is carried to the next one down. Returns the forward wave leaving the last junction
// (towards the lips) and sets `toGlottis` to the backward wave leaving the first.
//
// One float at a time on purpose: each wave is stored by one 4-byte store and read back by one
// 4-byte load on the next sample, which the processor forwards at once. Vector loads that span
// several smaller stores (a vectorised scatter reading waves that a shift by one junction wrote)
// wait until those stores reach the cache, on every sample; in a short tube that wait is a good
// part of the sample. A long one has enough junctions to hide it, and there the vector loop's
// fewer instructions win: up to shortTube junctions (the 11 of 22 050 Hz) the chain takes this
// pass, longer ones (22 and more) the vectorised scatter; at 176 400 Hz this pass took 1.5 times
// as long.
constexpr std::size_t shortTube = 16;

float travel(std::size_t n, const float* __restrict reflection, float* __restrict rightIn,
             float* __restrict leftIn, float& toGlottis) {
    const float lastW = reflection[n - 1] * (rightIn[n - 1] - leftIn[n - 1]);
    const float atLips = rightIn[n - 1] + lastW;
    float carried = leftIn[n - 1] + lastW;
    // Junction i: its forward wave moves up to i + 1, the backward wave carried from i + 1 takes
    // its place, and its own backward wave is carried on down.
    const auto junction = [&](std::size_t i) {
        const float right = rightIn[i];
        const float left = leftIn[i];
        const float w = reflection[i] * (right - left);
        rightIn[i + 1] = right + w;
        leftIn[i] = carried;
        carried = left + w;
    };
    // Two junctions a turn (the loop's count and register copies are half the work of a
    // junction); an odd one first.
    std::size_t i = n - 1;
    if (i % 2 != 0) junction(--i);
    for (; i > 0; i -= 2) {
        junction(i - 1);
        junction(i - 2);
    }
    toGlottis = carried;
    return atLips;
}

}  // namespace

void WaveguideChain::clearWaves() {
    for (std::vector<float>* wave : {&rightIn_, &leftIn_, &rightOut_, &leftOut_})
        std::fill(wave->begin(), wave->end(), 0.0f);
    nasal_->clearWaves();
    if (physical_) physical_->clear();
    TractModel::clearWaves();
}

double WaveguideChain::advance(float e) {
    if (sectionCount_ == 0) return 0.0;
    // The physical tube does the work, its nasal branch included.
    if (physical_) return physical_->advance(e);
    return classicStep(e, lipFilter_.wide());
}

void WaveguideChain::advanceBlock(const float* e, double* y, std::size_t n) {
    if (sectionCount_ == 0) {
        TractModel::advanceBlock(e, y, n);
        return;
    }
    if (physical_) {
        for (std::size_t i = 0; i < n; ++i) y[i] = settle(physical_->advance(e[i]));
        return;
    }
    // At 22 050 Hz the classic tube is eleven sections, and a call per sample would be a good
    // part of its work: the samples run in one loop with the step inlined. The lip filter's
    // coefficients stay put while the tract makes sound.
    const BiquadFilter::Wide lip = lipFilter_.wide();
    for (std::size_t i = 0; i < n; ++i) y[i] = settle(classicStep(e[i], lip));
}

inline double WaveguideChain::classicStep(float e, const BiquadFilter::Wide& lip) {
    const std::size_t n = sectionCount_;
    float* rightIn = rightIn_.data();
    float* leftIn = leftIn_.data();
    const bool radiationFilterOn = settings_->lipFilterOn;
    double nostrils = 0.0;
    const bool portOpen = nasal_->open();
    float atLips;
    float toGlottis;
    if (portOpen || n > shortTube) {
        // An open velum makes the junction at the port a three-port one; its outputs replace the
        // two-port ones, and the nostrils radiate beside the lips.
        scatter(n, reflection_.data(), rightIn, leftIn, rightOut_.data(), leftOut_.data());
        if (portOpen) {
            const std::size_t k = nasal_->portJunction();
            nostrils = nasal_->advance(impedance_[k], impedance_[k + 1], rightIn_[k], leftIn_[k],
                                       rightOut_[k], leftOut_[k], radiationFilterOn);
        } else if (nasal_->ringing()) {
            // Shut, the tract's junction is its own again, and the nose dies away behind the velum.
            nostrils = nasal_->ringDown(radiationFilterOn);
        }
        // Propagate one sample along every delay line.
        const float* rightOut = rightOut_.data();
        const float* leftOut = leftOut_.data();
        std::memcpy(rightIn + 1, rightOut, (n - 1) * sizeof(float));
        std::memcpy(leftIn, leftOut + 1, (n - 1) * sizeof(float));
        atLips = rightOut[n - 1];
        toGlottis = leftOut[0];
    } else {
        atLips = travel(n, reflection_.data(), rightIn, leftIn, toGlottis);
        if (nasal_->ringing()) nostrils = nasal_->ringDown(radiationFilterOn);
    }
    nasal_->followVelum();

    // The ends close the tube.
    rightIn[0] = e + glottisReflection * toGlottis;
    double lips;
    if (radiationFilterOn) {
        const float reflected = lipFilter_.step(atLips, lip);
        leftIn[n - 1] = reflected;
        lips = lipShare_ * (static_cast<double>(atLips) - reflected);
    } else {
        leftIn[n - 1] = lipReflection * atLips;
        lips = lipShare_ * ((1.0 - static_cast<double>(lipReflection)) * atLips);
    }
    // Behind (nearly) shut lips the yielding walls take the energy the lips no longer let out; an
    // open velum lets it out through the nose instead (LipOpening.h).
    if (closedKeep_ != 1.0f && !portOpen) {
        const float keep = closedKeep_;
        for (std::size_t i = 0; i < n; ++i) {
            rightIn[i] *= keep;
            leftIn[i] *= keep;
        }
    }
    return lips + nostrils;
}

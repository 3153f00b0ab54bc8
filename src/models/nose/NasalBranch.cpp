#include "models/nose/NasalBranch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "area/AreaFunction.h"
#include "models/AreaPower.h"
#include "models/SpeakerScale.h"
#include "models/physical/TubeAcoustics.h"
#include "settings/SynthSettings.h"

namespace {

// The nasal area function of Dang, Honda and Suzuki (1994), velopharyngeal port to nostrils.
constexpr const char* nasalShapeName = "XRay\\Nasal";
// No nasal tract is longer than the grids the engine accepts.
constexpr double largestSectionCount = 4096.0;
// 1/pi as the area functions use it, so that a port of A cm² is the section a file of A would give.
constexpr float inversePi = 0.31830987f;

}  // namespace

NasalBranch::NasalBranch(SynthSettings* settings, std::uint16_t oralSections)
    : settings_(settings),
      velumArea_(&settings->velumArea),
      sections_(
          sectionsFor(static_cast<float>(settings->nasalLength * SpeakerScale::of(settings->speaker).nose),
                      stepFor(*settings))),
      portJunction_(portJunctionFor(oralSections)) {
    if (oralSections == 0) sections_ = 0;
    const std::size_t m = sections_;
    impedance_.assign(m + 1, 1.0f);
    reflection_.assign(m, 0.0f);
    for (std::vector<float>* wave : {&rightIn_, &leftIn_, &rightOut_, &leftOut_}) wave->assign(m, 0.0f);
    // The measured tract follows the port: its M points are the sections past the port's own.
    if (m > 0) shape_ = std::make_unique<AreaFunction>(nasalShapeName, static_cast<std::uint16_t>(m - 1));
    nostrilFilter_.gain = nostrilReflection;
    if (sections_ > 0 && settings->sinuses)
        sinuses_.emplace(m, 100.0 * static_cast<double>(stepFor(*settings)), settings->sampleRate);
    if (sections_ > 0) {
        glideLength_ = static_cast<std::uint32_t>(static_cast<double>(settings_->sampleRate) *
                                                  static_cast<double>(velumGlideSeconds));
        ringLength_ = ringLengthFor(settings_->sampleRate);
    }
}

std::uint32_t NasalBranch::ringLengthFor(std::uint32_t sampleRate) {
    return static_cast<std::uint32_t>(static_cast<double>(sampleRate) * static_cast<double>(ringSeconds));
}

NasalBranch::~NasalBranch() = default;

std::uint16_t NasalBranch::sectionsFor(float nasalLength, float spatialStep) {
    if (!(spatialStep > 0.0f)) return 0;
    const double sections =
        std::trunc(static_cast<double>(nasalLength) * (1.0 / static_cast<double>(spatialStep)));
    if (!(sections >= 0.0 && sections <= largestSectionCount)) return 0;
    return static_cast<std::uint16_t>(sections);
}

float NasalBranch::stepFor(const SynthSettings& settings) {
    // The mesh's grid spacing is sqrt(2) c T; a line of one-sample sections must be c T.
    const double dimension = settings.dimension > 1 ? static_cast<double>(settings.dimension) : 1.0;
    return static_cast<float>(static_cast<double>(settings.spatialStep) / std::sqrt(dimension));
}

std::uint16_t NasalBranch::portJunctionFor(std::uint16_t oralSections) {
    if (oralSections == 0) return 0;
    const double nearest = std::round(portPlace * oralSections - 0.5);
    return static_cast<std::uint16_t>(std::clamp(nearest, 0.0, static_cast<double>(oralSections - 1)));
}

float NasalBranch::portProfileValue(float area) {
    if (!(area > 0.0f)) return AreaFunction::closedValue;
    const double diameter = 0.02 * std::sqrt(static_cast<double>(area) * inversePi);
    return static_cast<float>(std::min(1.0 / diameter, static_cast<double>(AreaFunction::closedValue)));
}

float NasalBranch::portSectionArea(float area, std::uint32_t sampleRate, std::uint16_t dimension) {
    // The rates are 44.1 kHz times a power of two, so the scale is exact. The mesh's port row keeps
    // its section of c T: scaled, its 176.4 kHz grid loses the shallow /m/ notch and the split of a
    // half-open nasalised /A/ (docs/design/nasals-velum-port.md).
    if (sampleRate == 0 || dimension > 1) return area;
    return area * static_cast<float>(static_cast<double>(portLengthRate) / static_cast<double>(sampleRate));
}

float NasalBranch::portValue() const {
    return portProfileValue(portSectionArea(portArea_, settings_->sampleRate, settings_->dimension));
}

void NasalBranch::useRadiationFilter(const BiquadFilter& lipFilter) {
    nostrilFilter_.a1 = lipFilter.a1;
    nostrilFilter_.a2 = lipFilter.a2;
    nostrilFilter_.b0 = lipFilter.b0;
    nostrilFilter_.b1 = lipFilter.b1;
    nostrilFilter_.b2 = lipFilter.b2;
}

void NasalBranch::shapeChanged() {
    const float power = settings_->areaPower.load();
    if (sections_ == 0 || power == power_) return;
    power_ = power;
    const AreaPower raise(power);
    raise.raiseProfile(shape_->profile(), impedance_.data() + 1, sections_);
    impedance_[0] = raise(portValue());
    for (std::size_t j = 0; j < reflection_.size(); ++j) {
        const double z0 = impedance_[j];
        const double z1 = impedance_[j + 1];
        reflection_[j] = static_cast<float>((z1 - z0) / (z1 + z0));
    }
    scaleSinuses();
}

void NasalBranch::scaleSinuses() {
    // The sinus's flow is counted in cm^2 of the physical tube's admittance (area over rho c,
    // times rho c); the junction's own admittances are 1/z, so s = sum(1/z) / sum(A) over its two
    // sections converts one to the other.
    if (!sinuses_) return;
    for (std::size_t l = 0; l < sinuses_->loadedCount(); ++l) {
        const std::size_t j = sinuses_->loaded(l);
        const double value0 = j == 0 ? portValue() : nasalValue(static_cast<std::uint16_t>(j - 1));
        const double value1 = nasalValue(static_cast<std::uint16_t>(j));
        sinusLeft_[l] = 1.0 / impedance_[j];
        sinusRight_[l] = 1.0 / impedance_[j + 1];
        sinusScale_[l] = (sinusLeft_[l] + sinusRight_[l]) / (tube::areaOf(value0) + tube::areaOf(value1));
    }
}

void NasalBranch::portChanged() {
    if (!(portArea_ > 0.0f)) {
        // A closed port takes no part in the tract's junction from now on; what the branch holds
        // rings down behind it (ringDown), through the port's closed value.
        if (open_) {
            ringing_ = true;
            ringCount_ = 0;
        }
        open_ = false;
    } else {
        open_ = true;
        ringing_ = false;
    }
    const AreaPower raise(power_ < 0.0f ? settings_->areaPower.load() : power_);
    impedance_[0] = raise(portValue());
    const double z0 = impedance_[0];
    const double z1 = impedance_[1];
    reflection_[0] = static_cast<float>((z1 - z0) / (z1 + z0));
    // A branch of a single junction carries its sinuses at the port's own junction.
    if (sinuses_ && sinuses_->loadedCount() > 0 && sinuses_->loaded(0) == 0) scaleSinuses();
}

void NasalBranch::moveVelum() {
    // followVelum comes here unless the port stands still at the area asked for (the glide's
    // target is always a clamped area, so an area equal to it needs no clamping either).
    float target = velumArea_->load();
    if (!(target >= 0.0f)) target = 0.0f;  // negative or not a number: closed
    target = std::min(target, maxVelumArea);
    if (target != glideTarget_) {
        // A new target glides from wherever the port stands, like a slider's section.
        glideFrom_ = portArea_;
        glideTarget_ = target;
        glideCount_ = 0;
        gliding_ = true;
    }
    if (!gliding_) return;
    if (glideCount_ > glideLength_) {
        gliding_ = false;
        return;
    }
    const double fraction =
        glideLength_ == 0
            ? 1.0
            : static_cast<double>(static_cast<float>(static_cast<double>(glideCount_) / glideLength_));
    const double from = glideFrom_;
    portArea_ = static_cast<float>(from + (glideTarget_ - from) * fraction);
    ++glideCount_;
    portChanged();
}

double NasalBranch::advance(double zGlottis, double zLips, float fromGlottis, float fromLips, float& toLips,
                            float& toGlottis, bool radiationFilterOn) {
    scatterBranch();
    // The three-port junction at the port. With Y = 1/z, multiplied through by the three
    // impedances: p = 2 (a zL zN + b zG zN + c zG zL) / (zL zN + zG zN + zG zL). The products of
    // three powered closures overflow a float, so they are formed in double precision.
    const double zNasal = impedance_[0];
    const double a = fromGlottis;
    const double b = fromLips;
    const double c = portIn_;
    const double p = 2.0 * (a * zLips * zNasal + b * zGlottis * zNasal + c * zGlottis * zLips) /
                     (zLips * zNasal + zGlottis * zNasal + zGlottis * zLips);
    toLips = static_cast<float>(p - b);
    toGlottis = static_cast<float>(p - a);
    return propagateBranch(static_cast<float>(p - c), radiationFilterOn);
}

double NasalBranch::advanceFrom(float intoBranch, bool radiationFilterOn) {
    scatterBranch();
    return propagateBranch(intoBranch, radiationFilterOn);
}

double NasalBranch::ringDown(bool radiationFilterOn) {
    scatterBranch();
    const double radiated = propagateBranch(0.0f, radiationFilterOn);
    if (++ringCount_ >= ringLength_) clearWaves();
    return radiated;
}

void NasalBranch::scatterBranch() {
    // The branch's own junctions, as the tract's.
    const std::size_t m = sections_;
    const float* reflection = reflection_.data();
    for (std::size_t j = 0; j < m; ++j) {
        const float w = reflection[j] * (rightIn_[j] - leftIn_[j]);
        rightOut_[j] = rightIn_[j] + w;
        leftOut_[j] = leftIn_[j] + w;
    }
    if (sinuses_) loadSinuses();
}

void NasalBranch::loadSinuses() {
    // The junctions the sinuses open onto, solved again with the sinuses' flow.
    for (std::size_t l = 0; l < sinuses_->loadedCount(); ++l) {
        const std::size_t j = sinuses_->loaded(l);
        const double yLeft = sinusLeft_[l];
        const double yRight = sinusRight_[l];
        const double a = rightIn_[j];
        const double b = leftIn_[j];
        const double p =
            sinuses_->pressure(l, 2.0 * (yLeft * a + yRight * b), yLeft + yRight, sinusScale_[l]);
        rightOut_[j] = static_cast<float>(p - b);
        leftOut_[j] = static_cast<float>(p - a);
    }
}

double NasalBranch::propagateBranch(float intoBranch, bool radiationFilterOn) {
    // One sample along the branch: the port feeds its first junction, the nostrils close it.
    const std::size_t m = sections_;
    float* rightIn = rightIn_.data();
    float* leftIn = leftIn_.data();
    const float* rightOut = rightOut_.data();
    const float* leftOut = leftOut_.data();
    portIn_ = leftOut[0];
    std::memmove(rightIn + 1, rightOut, (m - 1) * sizeof(float));
    std::memmove(leftIn, leftOut + 1, (m - 1) * sizeof(float));
    rightIn[0] = intoBranch;
    const float atNostrils = rightOut[m - 1];
    if (radiationFilterOn) {
        leftIn[m - 1] = nostrilFilter_.step(atNostrils);
        nostrilOutput_ = static_cast<double>(atNostrils) - nostrilFilter_.y0;
    } else {
        leftIn[m - 1] = nostrilReflection * atNostrils;
        nostrilOutput_ = (1.0 - static_cast<double>(nostrilReflection)) * atNostrils;
    }
    return nostrilOutput_;
}

double NasalBranch::waveEnergy() const {
    // After a sample, rightIn[j] travels on section j towards junction j, leftIn[j] on section
    // j + 1 back towards it, and portIn on the port's section towards the tract.
    double energy = 0.0;
    for (std::size_t j = 0; j < sections_; ++j) {
        energy += static_cast<double>(rightIn_[j]) * rightIn_[j] / impedance_[j];
        energy += static_cast<double>(leftIn_[j]) * leftIn_[j] / impedance_[j + 1];
    }
    if (sections_ > 0) energy += static_cast<double>(portIn_) * portIn_ / impedance_[0];
    return energy + sinusEnergy();
}

double NasalBranch::sinusEnergy() const {
    return sinuses_ ? sinuses_->energy([this](std::size_t l) { return sinusScale_[l]; }) : 0.0;
}

float NasalBranch::nostrilValue() const {
    return shape_ ? shape_->value(static_cast<std::int32_t>(sections_) - 1) : 0.0f;
}

float NasalBranch::nasalValue(std::uint16_t j) const {
    return shape_ ? shape_->value(j) : 0.0f;
}

void NasalBranch::clearWaves() {
    for (std::vector<float>* wave : {&rightIn_, &leftIn_, &rightOut_, &leftOut_})
        std::fill(wave->begin(), wave->end(), 0.0f);
    portIn_ = 0.0f;
    nostrilOutput_ = 0.0;
    ringing_ = false;
    if (sinuses_) sinuses_->clear();
    BiquadFilter& filter = nostrilFilter_;
    filter.x0 = filter.x1 = filter.x2 = 0.0f;
    filter.y0 = filter.y1 = filter.y2 = 0.0f;
}

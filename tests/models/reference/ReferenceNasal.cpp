/*
 * Simulates the nasal branch as a line of one-sample waveguide sections, joined to the oral tract
 * at one port junction. The tract joins it either through `advance`, a three-port junction for the
 * chain, or through `advanceRow`, for the fifth ports of a mesh row. Each sample runs
 * `scatterBranch`, then the port junction, then `propagateBranch`; `portIn_` carries the wave the
 * branch sends back until the next junction. `followVelum` glides the port area and switches
 * between open, ringing and closed. `shapeChanged` must run first to set `power_` and
 * `reflection_`.
 */
#include "models/reference/ReferenceNasal.h"

#include <algorithm>
#include <cmath>

#include "settings/SynthSettings.h"

// The step depends on dimension: spatialStep 0.01 with dimension 2 gives 0.00707, and nasalLength
// 0.11 then yields trunc(15.56) = 15 sections.
ReferenceNasal::ReferenceNasal(SynthSettings* settings, int oralSections, float nostrilReflection)
    : nostrilReflection_(nostrilReflection), settings_(settings) {
    // A line of one-sample sections carries sound one section per sample: each is c T long, the
    // chain's step, and the mesh's step over sqrt(2).
    const double step =
        static_cast<float>(static_cast<double>(settings->spatialStep) /
                           std::sqrt(std::max(1.0, static_cast<double>(settings->dimension))));
    sections_ = static_cast<int>(std::trunc(static_cast<double>(settings->nasalLength) * (1.0 / step)));
    // With no sections, `shape_` is never built, and `shapeChanged` and `followVelum` return at
    // once.
    if (!(settings->spatialStep > 0.0f) || oralSections == 0) sections_ = 0;
    // For 40 oral sections, 0.45 * 40 - 0.5 = 17.5 rounds to junction 18; the clamp keeps it a
    // valid junction.
    portJunction_ = static_cast<int>(std::lround(0.45 * oralSections - 0.5));
    portJunction_ = std::clamp(portJunction_, 0, std::max(oralSections - 1, 0));
    if (sections_ > 0) shape_ = std::make_unique<AreaFunction>("XRay\\Nasal", sections_ - 1);
    reflection_.assign(sections_, 0.0f);
    for (std::vector<float>* wave : {&rightIn_, &leftIn_, &rightOut_, &leftOut_})
        wave->assign(sections_, 0.0f);
    // The glide length in samples: 2205 at 44100 Hz.
    length_ = static_cast<std::uint32_t>(settings->sampleRate * static_cast<double>(0.05f));
    nostrils_.gain = nostrilReflection;
    if (settings->sinuses && sections_ > 0)
        sinuses_ = ReferenceSinuses(sections_, 100.0 * step, settings->sampleRate);
}

// Zero area gives the 10000 cap, the most constricting port. At 44100 Hz with dimension 1, area 1
// gives 1 / (0.02 * 0.5642) = 88.6, which power 2 turns into about 7853.
double ReferenceNasal::portImpedance() const {
    // The port's equivalent diameter, 2 sqrt(A / pi) cm, as an inverse diameter in 1/m, of the area
    // A c T / l that makes the one-sample section as constricting as a port l = c / 44100 long.
    // The chains' port only: the meshes' keeps one section of c T.
    const float area =
        settings_->dimension > 1 ? area_ : area_ * static_cast<float>(44100.0 / settings_->sampleRate);
    double value = 10000.0;
    if (area > 0.0f)
        value = std::min(1.0 / (0.02 * std::sqrt(area * static_cast<double>(0.31830987f))), 10000.0);
    return static_cast<float>(std::pow(static_cast<double>(static_cast<float>(value)), power_));
}

void ReferenceNasal::shapeChanged() {
    if (sections_ == 0) return;
    power_ = settings_->areaPower.load();
    // Section 0's left neighbour is the port, so its coefficient follows the port area; the others
    // compare adjacent profile values.
    for (int j = 0; j < sections_; ++j) {
        const double z0 =
            j == 0 ? portImpedance()
                   : static_cast<float>(std::pow(static_cast<double>(shape_->value(j - 1)), power_));
        const double z1 = static_cast<float>(std::pow(static_cast<double>(shape_->value(j)), power_));
        reflection_[j] = static_cast<float>((z1 - z0) / (z1 + z0));
    }
}

void ReferenceNasal::followVelum() {
    if (sections_ == 0) return;
    float target = std::clamp(settings_->velumArea.load(), 0.0f, 2.0f);
    // A new target restarts the glide from the present area, even mid-glide.
    if (target != target_) {
        from_ = area_;
        target_ = target;
        count_ = 0;
        gliding_ = true;
    }
    if (!gliding_) return;
    // `count_` runs from 0 to `length_` inclusive, so the area lands exactly on the target at
    // fraction 1 and the next call ends the glide.
    if (count_ > length_) {
        gliding_ = false;
        return;
    }
    const float fraction = length_ == 0 ? 1.0f : static_cast<float>(static_cast<double>(count_) / length_);
    area_ = static_cast<float>(from_ + (static_cast<double>(target_) - from_) * fraction);
    count_ += 1;
    // Only the port coefficient moves with the area; the rest stay as `shapeChanged` left them.
    const double z0 = portImpedance();
    const double z1 = static_cast<float>(std::pow(static_cast<double>(shape_->value(0)), power_));
    reflection_[0] = static_cast<float>((z1 - z0) / (z1 + z0));
    if (area_ > 0.0f) {
        open_ = true;
        ringing_ = false;
        return;
    }
    // Closed: the branch rings on behind the velum.
    if (open_) {
        ringing_ = true;
        rung_ = 0;
    }
    open_ = false;
}

// Leaves `open_` and the glide untouched, ending only the ringing.
void ReferenceNasal::silence() {
    for (std::vector<float>* wave : {&rightIn_, &leftIn_, &rightOut_, &leftOut_})
        std::fill(wave->begin(), wave->end(), 0.0f);
    portIn_ = 0.0f;
    sinuses_.silence();
    nostrils_.x0 = nostrils_.x1 = nostrils_.x2 = nostrils_.y0 = nostrils_.y1 = nostrils_.y2 = 0.0f;
    ringing_ = false;
}

void ReferenceNasal::rang() {
    rung_ += 1;
    // After 0.3 s of ringing, 13230 samples at 44100 Hz, the branch is cleared.
    if (rung_ >= static_cast<std::uint32_t>(settings_->sampleRate * static_cast<double>(0.3f))) silence();
}

double ReferenceNasal::ringDown(bool filterOn, const ReferenceTract::Biquad& lipFilter) {
    scatterBranch();
    const double radiated = propagateBranch(0.0f, filterOn, &lipFilter);
    rang();
    return radiated;
}

double ReferenceNasal::ringDownRow() {
    scatterBranch();
    const double radiated = propagateBranch(0.0f, false, nullptr) * 20.0 / shape_->value(sections_ - 1);
    rang();
    return radiated;
}

// Kelly-Lochbaum scattering: with r = 0.2, a = 1, b = 0, w = 0.2, giving 1.2 onward and 0.2 back.
void ReferenceNasal::scatterBranch() {
    for (int j = 0; j < sections_; ++j) {
        const double w =
            static_cast<double>(reflection_[j]) * (static_cast<double>(rightIn_[j]) - leftIn_[j]);
        rightOut_[j] = static_cast<float>(rightIn_[j] + w);
        leftOut_[j] = static_cast<float>(leftIn_[j] + w);
        // Junctions loaded by a sinus replace the plain scatter with a pressure balance.
        if (!sinuses_.loads(j)) continue;
        // A sinus hangs here: the junction's two sections and the sinuses' flow meet at one
        // pressure.
        const double v0 = j == 0 ? 0.0 : shape_->value(j - 1);
        const double v1 = shape_->value(j);
        const double z0 = j == 0 ? portImpedance() : static_cast<float>(std::pow(v0, power_));
        const double z1 = static_cast<float>(std::pow(v1, power_));
        // At the port junction d0 is 0, so only section 1's area enters the per-area conversion.
        const double d0 = j == 0 ? 0.0 : 100.0 / v0;
        const double d1 = 100.0 / v1;
        const double s = (1.0 / z0 + 1.0 / z1) / (3.14159265358979323846 / 4.0 * (d0 * d0 + d1 * d1));
        const double a = rightIn_[j];
        const double b = leftIn_[j];
        const double p = (2.0 * (a / z0 + b / z1) - s * sinuses_.historyAt(j)) /
                         (1.0 / z0 + 1.0 / z1 + s * sinuses_.gainAt(j));
        sinuses_.step(j, p);
        rightOut_[j] = static_cast<float>(p - b);
        leftOut_[j] = static_cast<float>(p - a);
    }
}

double ReferenceNasal::propagateBranch(float toNasal, bool filterOn,
                                       const ReferenceTract::Biquad* lipFilter) {
    const int m = sections_;
    // The wave leaving section 0 leftwards is stored before the shift, for the next port junction.
    portIn_ = leftOut_[0];
    for (int j = m - 1; j >= 1; --j) rightIn_[j] = rightOut_[j - 1];
    for (int j = 0; j <= m - 2; ++j) leftIn_[j] = leftOut_[j + 1];
    // `toNasal` is 0 while ringing, so nothing enters behind the shut port.
    rightIn_[0] = toNasal;
    if (filterOn) {
        nostrils_.a1 = lipFilter->a1;
        nostrils_.b0 = lipFilter->b0;
        nostrils_.b1 = lipFilter->b1;
        leftIn_[m - 1] = nostrils_.step(rightOut_[m - 1]);
        return static_cast<double>(rightOut_[m - 1]) - nostrils_.y0;
    }
    // With the mesh's factor of -0.9, an arriving 1 reflects as -0.9 and radiates 1.9.
    const double reflection = nostrilReflection_;
    leftIn_[m - 1] = static_cast<float>(reflection * rightOut_[m - 1]);
    return (1.0 - reflection) * rightOut_[m - 1];
}

double ReferenceNasal::advance(double zGlottis, double zLips, float fromGlottis, float fromLips,
                               float& toLips, float& toGlottis, bool filterOn,
                               const ReferenceTract::Biquad& lipFilter) {
    // The branch scatters first, so the junction meets the `portIn_` from the previous sample.
    scatterBranch();
    const double yGlottis = 1.0 / zGlottis;
    const double yLips = 1.0 / zLips;
    const double yPort = 1.0 / portImpedance();
    // With unit admittances and inputs 1, 0, 0, p = 2/3: the lips side gets 2/3 and the glottis
    // side -1/3.
    const double p =
        2.0 * (yGlottis * fromGlottis + yLips * fromLips + yPort * portIn_) / (yGlottis + yLips + yPort);
    toLips = static_cast<float>(p - fromLips);
    toGlottis = static_cast<float>(p - fromGlottis);
    return propagateBranch(static_cast<float>(p - portIn_), filterOn, &lipFilter);
}

double ReferenceNasal::advanceRow(const std::vector<double>& admittance, const std::vector<float>& fromRow,
                                  std::vector<float>& toRow) {
    scatterBranch();
    double sumY = 0.0;
    double sumYA = 0.0;
    for (std::size_t j = 0; j < admittance.size(); ++j) {
        sumY += admittance[j];
        sumYA += admittance[j] * fromRow[j];
    }
    // The port's admittance equals the row's total, so p reduces to sumYA / sumY + portIn_. With
    // admittances 1, 1, waves 1, 0 and portIn_ 0, p = 0.5.
    const double yPort = sumY;
    const double p = 2.0 * (sumYA + yPort * portIn_) / (sumY + yPort);
    // `fromRow` and `toRow` must hold at least `admittance.size()` entries.
    for (std::size_t j = 0; j < admittance.size(); ++j) toRow[j] = static_cast<float>(p - fromRow[j]);
    const double radiated = propagateBranch(static_cast<float>(p - portIn_), false, nullptr);
    return radiated * 20.0 / shape_->value(sections_ - 1);
}

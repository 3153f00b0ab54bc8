#include "models/WaveguideMesh.h"

#include <cmath>
#include <cstring>

#include "area/AreaFunction.h"
#include "engine/SynthSettings.h"
#include "sources/ExcitationSource.h"

WaveguideMesh::WaveguideMesh(SynthSettings* settings) : TractModel(settings) {
    columnCount_ = settings_->tractWidthJunctions;
    junctions_ = static_cast<std::size_t>(sectionCount_) * columnCount_;
    for (std::vector<float>* wave :
         {&pressure_, &inUp_, &outUp_, &inDown_, &outDown_, &inLeft_, &outLeft_, &inRight_, &outRight_}) {
        wave->assign(junctions_, 0.0f);
    }
    // Unit impedances until the first shapeChanged: a uniform, lossless mesh.
    for (std::vector<float>* table : {&zUp_, &zDown_, &zLeft_, &zRight_, &yUp_, &yDown_, &yLeft_, &yRight_}) {
        table->assign(junctions_, 1.0f);
    }
    scatterDivisor_.assign(junctions_, 4.0f);
    powered_.assign(sectionCount_ + 1u, 0.0f);
    edgeWeights_.assign(columnCount_ + 1u, 0.0);
    upperCorners_.assign(columnCount_ + 1u, 0.0);
    lowerCorners_.assign(columnCount_ + 1u, 0.0);
}

WaveguideMesh::~WaveguideMesh() = default;

namespace {

// The scatter needs admittances, the inverse impedances, and their sum; they change only with the
// shape, so they are kept beside the impedances instead of being divided out at every sample.
void cacheAdmittances(std::size_t total, const float* __restrict zUp, const float* __restrict zDown,
                      const float* __restrict zLeft, const float* __restrict zRight, float* __restrict yUp,
                      float* __restrict yDown, float* __restrict yLeft, float* __restrict yRight,
                      float* __restrict divisor) {
    for (std::size_t k = 0; k < total; ++k) {
        yUp[k] = 1.0f / zUp[k];
        yDown[k] = 1.0f / zDown[k];
        yLeft[k] = 1.0f / zLeft[k];
        yRight[k] = 1.0f / zRight[k];
        divisor[k] = yRight[k] + yDown[k] + yLeft[k] + yUp[k];
    }
}

// Scatter at every junction: the junction pressure is the admittance-weighted mean of the
// incoming waves (doubled, since an incoming wave meets its own outgoing one); each port sends
// back the pressure less what arrived through it. A free function with restrict parameters, so
// that the compiler knows the tables do not overlap and vectorises the loop.
void scatter(std::size_t total, const float* __restrict inUp, const float* __restrict inDown,
             const float* __restrict inLeft, const float* __restrict inRight, const float* __restrict yUp,
             const float* __restrict yDown, const float* __restrict yLeft, const float* __restrict yRight,
             const float* __restrict divisor, float* __restrict pressure, float* __restrict outUp,
             float* __restrict outDown, float* __restrict outLeft, float* __restrict outRight) {
    for (std::size_t k = 0; k < total; ++k) {
        const float p =
            2.0f * (yDown[k] * inDown[k] + yLeft[k] * inLeft[k] + yRight[k] * inRight[k] + yUp[k] * inUp[k]) /
            divisor[k];
        pressure[k] = p;
        outRight[k] = p - inRight[k];
        outDown[k] = p - inDown[k];
        outLeft[k] = p - inLeft[k];
        outUp[k] = p - inUp[k];
    }
}

}  // namespace

void WaveguideMesh::cornersOf(std::size_t point, double zMin, std::vector<double>& corners) const {
    const double z = powered_[point];
    const double dz = z - zMin;
    for (std::size_t k = 0; k < corners.size(); ++k) corners[k] = z - dz * edgeWeights_[k];
}

void WaveguideMesh::shapeChanged() {
    const std::size_t rows = sectionCount_;
    const std::size_t columns = columnCount_;
    if (junctions_ == 0) return;

    // zMin belongs to the widest section of the shape as loaded; the width weights pull each
    // row's impedance towards it at the side walls.
    const double power = settings_->areaPower.load();
    const AreaFunction& shape = *workingShape_;
    const float zMin = static_cast<float>(std::pow(static_cast<double>(shape.minValue()), power));
    for (std::size_t i = 0; i <= rows; ++i) {
        powered_[i] = static_cast<float>(
            std::pow(static_cast<double>(shape.value(static_cast<std::int32_t>(i))), power));
    }
    const ExcitationSource* weights = raisedCosine();
    for (std::size_t k = 0; k < columns; ++k) {
        edgeWeights_[k] = weights ? weights->table().get(static_cast<std::int32_t>(k)) : 0.0;
    }
    edgeWeights_[columns] = 0.0;

    // Each waveguide's impedance is the mean of the two corners it joins; neighbouring junctions
    // share their corners and so agree on the impedance of the waveguide between them.
    cornersOf(0, zMin, upperCorners_);
    for (std::size_t i = 0; i < rows; ++i) {
        cornersOf(i + 1, zMin, lowerCorners_);
        const double* top = upperCorners_.data();
        const double* bottom = lowerCorners_.data();
        float* up = zUp_.data() + at(i, 0);
        float* down = zDown_.data() + at(i, 0);
        float* left = zLeft_.data() + at(i, 0);
        float* right = zRight_.data() + at(i, 0);
        for (std::size_t j = 0; j < columns; ++j) {
            up[j] = static_cast<float>((top[j] + top[j + 1]) * 0.5);
            down[j] = static_cast<float>((bottom[j] + bottom[j + 1]) * 0.5);
            left[j] = static_cast<float>((top[j] + bottom[j]) * 0.5);
            right[j] = static_cast<float>((top[j + 1] + bottom[j + 1]) * 0.5);
        }
        upperCorners_.swap(lowerCorners_);
    }
    cacheAdmittances(junctions_, zUp_.data(), zDown_.data(), zLeft_.data(), zRight_.data(), yUp_.data(),
                     yDown_.data(), yLeft_.data(), yRight_.data(), scatterDivisor_.data());
}

double WaveguideMesh::advance(float e) {
    const std::size_t rows = sectionCount_;
    const std::size_t columns = columnCount_;
    const std::size_t total = junctions_;
    if (total == 0) return 0.0;

    scatter(total, inUp_.data(), inDown_.data(), inLeft_.data(), inRight_.data(), yUp_.data(), yDown_.data(),
            yLeft_.data(), yRight_.data(), scatterDivisor_.data(), pressure_.data(), outUp_.data(),
            outDown_.data(), outLeft_.data(), outRight_.data());

    float* inUp = inUp_.data();
    float* inDown = inDown_.data();
    float* inLeft = inLeft_.data();
    float* inRight = inRight_.data();
    const float* outUp = outUp_.data();
    const float* outDown = outDown_.data();
    const float* outLeft = outLeft_.data();
    const float* outRight = outRight_.data();

    // Propagate: what leaves a junction through one port arrives at the neighbour through the
    // opposite port one sample later. In row-major blocks each of these is a shifted copy; the
    // glottis row, the lip row and the two wall columns are then closed by their reflections.
    for (std::size_t j = 0; j < columns; ++j) inUp[j] = glottisReflection * outUp[j] + e;
    std::memcpy(inUp + columns, outDown, (total - columns) * sizeof(float));
    std::memcpy(inDown, outUp + columns, (total - columns) * sizeof(float));
    const std::size_t lipRow = (rows - 1) * columns;
    for (std::size_t j = 0; j < columns; ++j) inDown[lipRow + j] = lipReflection * outDown[lipRow + j];
    std::memcpy(inLeft + 1, outRight, (total - 1) * sizeof(float));
    std::memcpy(inRight, outLeft + 1, (total - 1) * sizeof(float));
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t first = i * columns;
        const std::size_t last = first + columns - 1;
        inLeft[first] = wallReflection * outLeft[first];
        inRight[last] = wallReflection * outRight[last];
    }

    // The lips let through (1 - r) of the down wave; the wall columns are left out. Scaling by the
    // lip diameter (20 / profile value) makes a wide mouth louder than a small one.
    double s = 0.0;
    for (std::size_t j = 1; j + 1 < columns; ++j) {
        s += (1.0 - static_cast<double>(lipReflection)) * outDown[lipRow + j];
    }
    return s * 20.0 / workingShape_->value(static_cast<std::int32_t>(rows));
}

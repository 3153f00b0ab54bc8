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
        for (std::size_t j = 0; j < columns; ++j) {
            const std::size_t k = at(i, j);
            zUp_[k] = static_cast<float>((top[j] + top[j + 1]) * 0.5);
            zDown_[k] = static_cast<float>((bottom[j] + bottom[j + 1]) * 0.5);
            zLeft_[k] = static_cast<float>((top[j] + bottom[j]) * 0.5);
            zRight_[k] = static_cast<float>((top[j + 1] + bottom[j + 1]) * 0.5);
            yUp_[k] = static_cast<float>(1.0 / zUp_[k]);
            yDown_[k] = static_cast<float>(1.0 / zDown_[k]);
            yLeft_[k] = static_cast<float>(1.0 / zLeft_[k]);
            yRight_[k] = static_cast<float>(1.0 / zRight_[k]);
            scatterDivisor_[k] = yRight_[k] + yDown_[k] + yLeft_[k] + yUp_[k];
        }
        upperCorners_.swap(lowerCorners_);
    }
}

double WaveguideMesh::advance(float e) {
    const std::size_t rows = sectionCount_;
    const std::size_t columns = columnCount_;
    const std::size_t total = junctions_;
    if (total == 0) return 0.0;

    float* __restrict pressure = pressure_.data();
    float* __restrict inUp = inUp_.data();
    float* __restrict outUp = outUp_.data();
    float* __restrict inDown = inDown_.data();
    float* __restrict outDown = outDown_.data();
    float* __restrict inLeft = inLeft_.data();
    float* __restrict outLeft = outLeft_.data();
    float* __restrict inRight = inRight_.data();
    float* __restrict outRight = outRight_.data();
    const float* __restrict yUp = yUp_.data();
    const float* __restrict yDown = yDown_.data();
    const float* __restrict yLeft = yLeft_.data();
    const float* __restrict yRight = yRight_.data();
    const float* __restrict divisor = scatterDivisor_.data();

    // Scatter: the junction pressure is the admittance-weighted mean of the incoming waves
    // (doubled, since an incoming wave meets its own outgoing one); each port sends back the
    // pressure less what arrived through it.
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

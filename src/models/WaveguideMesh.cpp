#include "models/WaveguideMesh.h"

#include <cmath>
#include <cstring>

#include "area/AreaFunction.h"
#include "engine/SynthSettings.h"
#include "models/AreaPower.h"
#include "sources/ExcitationSource.h"

WaveguideMesh::WaveguideMesh(SynthSettings* settings) : TractModel(settings) {
    columnCount_ = settings_->tractWidthJunctions;
    const std::size_t rows = sectionCount_;
    const std::size_t columns = columnCount_;
    junctions_ = rows * columns;
    for (std::vector<float>* wave :
         {&pressure_, &inUp_, &outUp_, &inDown_, &outDown_, &inLeft_, &outLeft_, &inRight_, &outRight_}) {
        wave->assign(junctions_, 0.0f);
    }
    // Unit impedances until the first shapeChanged: a uniform, lossless mesh.
    for (std::vector<float>* axial : {&axialZ_, &axialY_}) axial->assign((rows + 1) * columns, 1.0f);
    for (std::vector<float>* transverse : {&transverseZ_, &transverseY_}) {
        transverse->assign(rows * (columns + 1), 1.0f);
    }
    yLeft_.assign(junctions_, 1.0f);
    yRight_.assign(junctions_, 1.0f);
    scatterDivisor_.assign(junctions_, 4.0f);
    powered_.assign(rows + 1, 0.0f);
    edgeWeights_.assign(columns + 1, 0.0);
    corners_.assign((rows + 1) * (columns + 1), 0.0);
}

WaveguideMesh::~WaveguideMesh() = default;

namespace {

// The scatter divides by the sum of a junction's four admittances; it changes only with the
// shape, so it is kept beside them.
void sumAdmittances(std::size_t total, const float* __restrict yUp, const float* __restrict yDown,
                    const float* __restrict yLeft, const float* __restrict yRight,
                    float* __restrict divisor) {
    for (std::size_t k = 0; k < total; ++k) divisor[k] = yRight[k] + yDown[k] + yLeft[k] + yUp[k];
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

void WaveguideMesh::shapeChanged() {
    const std::size_t rows = sectionCount_;
    const std::size_t columns = columnCount_;
    const std::size_t edges = columns + 1;
    if (junctions_ == 0) return;

    // zMin belongs to the widest section of the shape as loaded; the width weights pull each
    // row's impedance towards it at the side walls.
    const AreaPower raise(settings_->areaPower.load());
    const AreaFunction& shape = *workingShape_;
    const double zMin = raise(shape.minValue());
    for (std::size_t i = 0; i <= rows; ++i) powered_[i] = raise(shape.value(static_cast<std::int32_t>(i)));
    const ExcitationSource* weights = raisedCosine();
    for (std::size_t k = 0; k < columns; ++k) {
        edgeWeights_[k] = weights ? weights->table().get(static_cast<std::int32_t>(k)) : 0.0;
    }
    edgeWeights_[columns] = 0.0;

    // The corners of the grid sit on the profile points and the column edges: the point's own
    // impedance, pulled towards zMin by the edge's weight.
    for (std::size_t i = 0; i <= rows; ++i) {
        const double z = powered_[i];
        const double pull = z - zMin;
        double* corner = corners_.data() + i * edges;
        for (std::size_t k = 0; k < edges; ++k) corner[k] = z - pull * edgeWeights_[k];
    }

    // Each waveguide's impedance is the mean of the two corners it joins, so the two junctions it
    // links agree on it.
    for (std::size_t i = 0; i <= rows; ++i) {
        const double* corner = corners_.data() + i * edges;
        float* z = axialZ_.data() + i * columns;
        float* y = axialY_.data() + i * columns;
        for (std::size_t j = 0; j < columns; ++j) {
            z[j] = static_cast<float>((corner[j] + corner[j + 1]) * 0.5);
            y[j] = 1.0f / z[j];
        }
    }
    for (std::size_t i = 0; i < rows; ++i) {
        const double* top = corners_.data() + i * edges;
        const double* bottom = top + edges;
        float* z = transverseZ_.data() + i * edges;
        float* y = transverseY_.data() + i * edges;
        for (std::size_t k = 0; k < edges; ++k) {
            z[k] = static_cast<float>((top[k] + bottom[k]) * 0.5);
            y[k] = 1.0f / z[k];
        }
    }

    // The scatter reads the up and down admittances straight from the axial table (row i and row
    // i + 1); the left and right ones are laid out row by row in tables of their own.
    for (std::size_t i = 0; i < rows; ++i) {
        const float* y = transverseY_.data() + i * edges;
        float* left = yLeft_.data() + i * columns;
        float* right = yRight_.data() + i * columns;
        for (std::size_t j = 0; j < columns; ++j) {
            left[j] = y[j];
            right[j] = y[j + 1];
        }
    }
    sumAdmittances(junctions_, axialY_.data(), axialY_.data() + columns, yLeft_.data(), yRight_.data(),
                   scatterDivisor_.data());
}

double WaveguideMesh::advance(float e) {
    const std::size_t rows = sectionCount_;
    const std::size_t columns = columnCount_;
    const std::size_t total = junctions_;
    if (total == 0) return 0.0;

    scatter(total, inUp_.data(), inDown_.data(), inLeft_.data(), inRight_.data(), axialY_.data(),
            axialY_.data() + columns, yLeft_.data(), yRight_.data(), scatterDivisor_.data(), pressure_.data(),
            outUp_.data(), outDown_.data(), outLeft_.data(), outRight_.data());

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

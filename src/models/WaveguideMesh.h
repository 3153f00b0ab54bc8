#pragma once

#include <cstddef>
#include <vector>

#include "models/TractModel.h"

// The two-dimensional vocal tract: a rectilinear digital waveguide mesh (Van Duyne and Smith
// 1993) of N rows along the tract by W columns across it, every junction a four-port scattering
// junction joined to its neighbours by one-sample waveguides. The grid keeps its size; the tract
// shape sets the impedance of each waveguide instead (after Mullen, Howard and Murphy 2006).
// Along the tract the impedance follows the powered profile; across it, each row is blended from
// its own impedance at the centre towards the smallest impedance of the shape at the side walls,
// with the raised-cosine weights of the width, so that a narrow section becomes a tube with a
// soft, open-sided core rather than a hard channel. The glottis row takes the excitation into every
// column, the ends and the side walls reflect with fixed factors, and the output is the pressure
// leaving the lip row through its inner columns.
//
// Every table is one contiguous row-major block of N x W floats, so a sample is a flat,
// vectorisable scatter loop over all junctions and four shifted block copies. The admittances and
// the scatter divisor of every junction are cached next to the impedances and recomputed only
// when the shape changes; each waveguide's impedance is computed once, although two junctions
// see it.
class WaveguideMesh : public TractModel {
public:
    explicit WaveguideMesh(SynthSettings* settings);
    ~WaveguideMesh() override;

    // Impedances (and the cached admittances) of every waveguide from the powered profile and the
    // width weights. Reads the raised-cosine table, so it is meaningful after buildSources.
    void shapeChanged() override;

    // Impedance of the waveguide behind each port of junction (row, column). The waveguide between
    // two junctions is one and the same seen from either side.
    float zUp(std::size_t row, std::size_t column) const { return axialZ_[row * columnCount_ + column]; }
    float zDown(std::size_t row, std::size_t column) const {
        return axialZ_[(row + 1) * columnCount_ + column];
    }
    float zLeft(std::size_t row, std::size_t column) const {
        return transverseZ_[row * (columnCount_ + 1u) + column];
    }
    float zRight(std::size_t row, std::size_t column) const {
        return transverseZ_[row * (columnCount_ + 1u) + column + 1];
    }

    static constexpr float glottisReflection = 0.97f;
    static constexpr float lipReflection = -0.9f;
    static constexpr float wallReflection = 0.94f;

protected:
    double advance(float e) override;

private:
    std::size_t junctions_ = 0;  // N x W
    std::vector<float> pressure_;
    std::vector<float> inUp_, outUp_, inDown_, outDown_;
    std::vector<float> inLeft_, outLeft_, inRight_, outRight_;

    // Every waveguide once: the axial ones cross profile point i in column j ((N + 1) x W, the
    // first and last row lead out through the glottis and the lips), the transverse ones cross
    // column edge k in row i (N x (W + 1), the first and last lead into the walls).
    std::vector<float> axialZ_, axialY_;
    std::vector<float> transverseZ_, transverseY_;
    // The left and right admittances as the scatter reads them (flat N x W tables; it reads the up
    // and down ones from the axial table), and the sum of a junction's four admittances.
    std::vector<float> yLeft_, yRight_;
    std::vector<float> scatterDivisor_;

    std::vector<float> powered_;       // profile points raised to areaPower, N + 1
    std::vector<double> edgeWeights_;  // W + 1 width weights; the edge past the last column is 0
    std::vector<double> corners_;      // (N + 1) x (W + 1) corner impedances
};

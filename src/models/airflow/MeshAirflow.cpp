#include "models/airflow/MeshAirflow.h"

#include <algorithm>
#include <cmath>

#include "models/physical/PhysicalMeshEnds.h"
#include "models/physical/TubeAcoustics.h"

MeshAirflow::MeshAirflow(const SynthSettings* settings, std::size_t rows, std::size_t columns,
                         double sampleRate, double rowLength)
    : flow_(settings, rows, sampleRate, rowLength), rows_(rows), columns_(columns), sampleRate_(sampleRate) {}

void MeshAirflow::inject(float* up, float* down, std::size_t stride) const {
    if (rows_ == 0) return;
    // The narrowest point's waveguide, between the rows before and after it, is the channel
    // itself. Its air meets the channel's viscous resistance, 8 pi mu l / A^2 (Poiseuille) against
    // its inertance rho l / A: the flow in it fades at 8 pi mu / (rho A) per second, 1.4 /s in an
    // open vowel, 4e4 /s in a shut closure. Without it, a shut channel's waveguide (both its ends
    // reflect almost whole, inverted) keeps whatever flow the closing drove into it for hundreds
    // of ms and leaks it to the lips as a constant. Its pressure is left as it is.
    const std::size_t narrow = flow_.meanFlow().constriction();
    if (narrow >= 1 && narrow < rows_) {
        const auto keep = static_cast<float>(
            std::exp(-8.0 * tube::pi * tube::airViscosity /
                     (tube::airDensity * std::max(flow_.meanFlow().constrictionArea(), 1e-9)) / sampleRate_));
        float* back = up + narrow * stride;           // sent towards the glottis by the row after it
        float* ahead = down + (narrow - 1) * stride;  // sent towards the lips by the row before it
        for (std::size_t j = 0; j < columns_; ++j) {
            const float sum = ahead[j] + back[j];
            const float difference = keep * (ahead[j] - back[j]);
            ahead[j] = 0.5f * (sum + difference);
            back[j] = 0.5f * (sum - difference);
        }
    }
    if (!flow_.outside()) {
        const float half = static_cast<float>(0.5 * flow_.noiseWave());
        float* sentUp = up + flow_.sourceJunction() * stride;
        float* sentDown = down + flow_.sourceJunction() * stride;
        for (std::size_t j = 0; j < columns_; ++j) {
            sentDown[j] += half;
            sentUp[j] -= half;
        }
    }
    if (flow_.flowOutside()) return;
    const float push = static_cast<float>(flow_.flowWave());
    float* sentUp = up + flow_.exitJunction() * stride;
    float* sentDown = down + flow_.exitJunction() * stride;
    for (std::size_t j = 0; j < columns_; ++j) {
        sentDown[j] += push;
        sentUp[j] += push;
    }
}

double MeshAirflow::outsideOutput() const {
    return flow_.lipArea() * flow_.outsideWave() / PhysicalMeshEnds::referenceArea;
}

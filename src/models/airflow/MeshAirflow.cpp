#include "models/airflow/MeshAirflow.h"

#include <algorithm>
#include <cmath>

#include "models/physical/PhysicalMeshEnds.h"
#include "models/physical/TubeAcoustics.h"

MeshAirflow::MeshAirflow(const SynthSettings* settings, std::size_t rows, std::size_t columns,
                         double sampleRate, double rowLength)
    : flow_(settings, rows, sampleRate, rowLength),
      rows_(rows),
      columns_(columns),
      profile_(rows + 1, 1.0f),
      interval_(static_cast<unsigned>(std::max(1.0, std::round(reshapeSeconds * sampleRate)))),
      sinceReshape_(interval_) {}

void MeshAirflow::reshape(const float* profile) {
    if (rows_ == 0) return;
    std::copy(profile, profile + rows_ + 1, profile_.begin());
    pending_ = true;
    if (sinceReshape_ >= interval_) takeShape();
}

void MeshAirflow::takeShape() {
    flow_.reshape(profile_.data());
    lipArea_ = tube::areaOf(profile_[rows_]);
    pending_ = false;
    sinceReshape_ = 0;
}

void MeshAirflow::inject(float* up, float* down, std::size_t stride) const {
    if (rows_ == 0) return;
    if (!flow_.outside()) {
        const float half = static_cast<float>(0.5 * flow_.noiseWave());
        float* sentUp = up + flow_.sourceJunction() * stride;
        float* sentDown = down + flow_.sourceJunction() * stride;
        for (std::size_t j = 0; j < columns_; ++j) {
            sentDown[j] += half;
            sentUp[j] -= half;
        }
    }
    const float push = static_cast<float>(flow_.flowWave());
    float* sentUp = up + flow_.exitJunction() * stride;
    float* sentDown = down + flow_.exitJunction() * stride;
    for (std::size_t j = 0; j < columns_; ++j) {
        sentDown[j] += push;
        sentUp[j] += push;
    }
}

double MeshAirflow::outsideOutput() const {
    return lipArea_ * flow_.outsideWave() / PhysicalMeshEnds::referenceArea;
}

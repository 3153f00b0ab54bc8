#include "models/nose/MeshNasalPort.h"

#include <algorithm>

#include "models/nose/NasalBranch.h"

MeshNasalPort::MeshNasalPort(std::size_t columns)
    : top_(columns + 1, 1.0f),
      bottom_(columns + 1, 1.0f),
      along_(columns, 1.0f),
      share_(columns, columns > 0 ? 1.0f / static_cast<float>(columns) : 0.0f),
      toPort_(columns, 0.0f),
      fromPort_(columns, 0.0f),
      alongSum_(static_cast<double>(columns)) {}

void MeshNasalPort::shareOut(float glottisSide, float lipSide, float zMin, const float* keep,
                             const float* weight) {
    const std::size_t columns = along_.size();
    float* __restrict top = top_.data();
    float* __restrict bottom = bottom_.data();
    float* __restrict along = along_.data();
    for (std::size_t e = 0; e <= columns; ++e) {
        top[e] = glottisSide * keep[e] + zMin * weight[e];
        bottom[e] = lipSide * keep[e] + zMin * weight[e];
    }
    // 1 / mean(a, b) = 2 / (a + b).
    for (std::size_t j = 0; j < columns; ++j)
        along[j] = 2.0f / (top[j] + top[j + 1]) + 2.0f / (bottom[j] + bottom[j + 1]);
    double sum = 0.0;
    for (std::size_t j = 0; j < columns; ++j) sum += along[j];
    alongSum_ = sum;
    const float inverse = sum > 0.0 ? static_cast<float>(1.0 / sum) : 0.0f;
    for (std::size_t j = 0; j < columns; ++j) share_[j] = along[j] * inverse;
}

void MeshNasalPort::shareOutEvenly(float glottisSide, float lipSide) {
    const std::size_t columns = along_.size();
    // shareOut's corners are glottisSide and lipSide on every edge, its means theirs.
    const float along = 2.0f / (glottisSide + glottisSide) + 2.0f / (lipSide + lipSide);
    // A sum of equal floats in double precision is exact, so this is shareOut's sum to the bit.
    const double sum = static_cast<double>(along) * static_cast<double>(columns);
    alongSum_ = sum;
    const float inverse = sum > 0.0 ? static_cast<float>(1.0 / sum) : 0.0f;
    std::fill(along_.begin(), along_.end(), along);
    std::fill(share_.begin(), share_.end(), along * inverse);
}

double MeshNasalPort::coupling(double zPort, double zGlottisSide, double zLipSide) {
    // (1/zN) / (1/zG + 1/zL) = zG zL / (zN (zG + zL)); a closed port's powered impedance is huge,
    // and the coupling goes smoothly to 0 with it.
    return rowAdmittance * zGlottisSide * zLipSide / (zPort * (zGlottisSide + zLipSide));
}

double MeshNasalPort::meetBranch(NasalBranch& branch, bool radiationFilterOn) {
    // The port junction: p = 2 (sum Y5 a + YB c) / (sum Y5 + YB) with the branch's admittance
    // YB = sum Y5, so p = c + sum (Y5 / sum Y5) a: the branch's wave plus the row's weighted mean.
    double mean = 0.0;
    for (std::size_t j = 0; j < toPort_.size(); ++j) mean += share_[j] * toPort_[j];
    const double p = static_cast<double>(branch.portWave()) + mean;
    for (std::size_t j = 0; j < toPort_.size(); ++j) fromPort_[j] = static_cast<float>(p - toPort_[j]);
    return branch.advanceFrom(static_cast<float>(mean), radiationFilterOn);
}

double MeshNasalPort::rowMean() const {
    double mean = 0.0;
    for (std::size_t j = 0; j < toPort_.size(); ++j) mean += share_[j] * toPort_[j];
    return mean;
}

void MeshNasalPort::answerRow(double pressure) {
    for (std::size_t j = 0; j < toPort_.size(); ++j) fromPort_[j] = static_cast<float>(pressure - toPort_[j]);
}

namespace {

// The loop of scatterRow, its tables restrict-qualified (no two overlap) so that it vectorises.
void fifthPorts(std::size_t count, float half, float* __restrict up, float* __restrict down,
                float* __restrict left, float* __restrict right, const float* __restrict arrivedUp,
                const float* __restrict shareUp, const float* __restrict shareDown, float* __restrict toPort,
                const float* __restrict fromPort) {
    for (std::size_t j = 0; j < count; ++j) {
        // The four-port pressure the sweep found, and the fifth port's share of the junction's
        // admittance relative to the other four.
        const float p4 = up[j] + arrivedUp[j];
        const float q = half * (shareUp[j] + shareDown[j]);
        const float a5 = fromPort[j];
        // p5 = (p4 + 2 q a5) / (1 + q), taken as p4 plus its change: a nearly shut port's q is
        // smaller than a float's resolution next to 1, where 1 + q and p5 - p4 would lose it.
        const float change = q * (2.0f * a5 - p4) / (1.0f + q);
        const float p5 = p4 + change;
        up[j] += change;
        down[j] += change;
        left[j] += change;
        right[j] += change;
        toPort[j] = p5 - a5;
    }
}

}  // namespace

void MeshNasalPort::scatterRow(double coupling, const Row& row) {
    fifthPorts(toPort_.size(), static_cast<float>(coupling) * 0.5f, row.up, row.down, row.left, row.right,
               row.arrivedUp, row.shareUp, row.shareDown, toPort_.data(), fromPort_.data());
}

void MeshNasalPort::clear() {
    std::fill(toPort_.begin(), toPort_.end(), 0.0f);
    std::fill(fromPort_.begin(), fromPort_.end(), 0.0f);
}

double MeshNasalPort::waveEnergy(double coupling) const {
    double energy = 0.0;
    for (std::size_t j = 0; j < toPort_.size(); ++j)
        energy += coupling * static_cast<double>(along_[j]) * toPort_[j] * toPort_[j];
    return energy;
}

double MeshNasalPort::branchWidth(double coupling, double zPort) const {
    return coupling * alongSum_ * zPort;
}

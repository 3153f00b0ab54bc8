#include "models/nose/MeshNasalPort.h"

#include <algorithm>

#include "models/nose/NasalBranch.h"
#include "models/physical/MeshEndKernels.h"

MeshNasalPort::MeshNasalPort(std::size_t columns)
    : top_(columns + 1, 1.0f),
      bottom_(columns + 1, 1.0f),
      along_(columns, 1.0f),
      share_(columns, columns > 0 ? 1.0f / static_cast<float>(columns) : 0.0f),
      toPort_(columns, 0.0f),
      alongSum_(static_cast<double>(columns)) {}

void MeshNasalPort::shareOut(float glottisSide, float lipSide, float zMin, const float* keep,
                             const float* weight) {
    const std::size_t columns = along_.size();
    float* __restrict top = top_.data();
    float* __restrict bottom = bottom_.data();
    float* __restrict along = along_.data();
    even_ = false;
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
    // One number for the whole row, where shareOut keeps one per junction.
    even_ = true;
    evenAlong_ = along;
    evenShare_ = along * inverse;
}

double MeshNasalPort::coupling(double zPort, double zGlottisSide, double zLipSide) {
    // (1/zN) / (1/zG + 1/zL) = zG zL / (zN (zG + zL)); a closed port's powered impedance is huge,
    // and the coupling goes smoothly to 0 with it.
    return rowAdmittance * zGlottisSide * zLipSide / (zPort * (zGlottisSide + zLipSide));
}

double MeshNasalPort::meetBranch(NasalBranch& branch, bool radiationFilterOn) {
    // The port junction: p = 2 (sum Y5 a + YB c) / (sum Y5 + YB) with the branch's admittance
    // YB = sum Y5, so p = c + sum (Y5 / sum Y5) a: the branch's wave plus the row's weighted mean.
    const double mean = rowMean();
    answerRow(static_cast<double>(branch.portWave()) + mean);
    return branch.advanceFrom(static_cast<float>(mean), radiationFilterOn);
}

double MeshNasalPort::rowMean() const {
    const std::size_t columns = toPort_.size();
    const float* toPort = toPort_.data();
    double mean = 0.0;
    if (!even_) {
        for (std::size_t j = 0; j < columns; ++j) mean += share_[j] * toPort[j];
        return mean;
    }
    // Every junction's share is the same float; the sum keeps its order (each product a float,
    // added in double), four junctions to a turn of the loop.
    const float share = evenShare_;
    std::size_t j = 0;
    for (; j + 4 <= columns; j += 4) {
        mean += share * toPort[j];
        mean += share * toPort[j + 1];
        mean += share * toPort[j + 2];
        mean += share * toPort[j + 3];
    }
    for (; j < columns; ++j) mean += share * toPort[j];
    return mean;
}

void MeshNasalPort::answerRow(double pressure) {
    // Each fifth port gets back the pressure less what it brought; scatterRow takes that difference
    // as it reads what the junction brought.
    pressure_ = pressure;
}

namespace {

// The loop of scatterRow, its tables restrict-qualified (no two overlap) so that it vectorises.
// What the port junction sends back to junction j is its pressure less what j sent it at the last
// sample, toPort[j], which the loop then overwrites with what j sends at this one.
void fifthPorts(std::size_t count, float half, float* __restrict up, float* __restrict down,
                float* __restrict left, float* __restrict right, const float* __restrict arrivedUp,
                const float* __restrict shareUp, const float* __restrict shareDown, float* __restrict toPort,
                double pressure) {
    for (std::size_t j = 0; j < count; ++j) {
        // The four-port pressure the sweep found, and the fifth port's share of the junction's
        // admittance relative to the other four.
        const float p4 = up[j] + arrivedUp[j];
        const float q = half * (shareUp[j] + shareDown[j]);
        const float a5 = static_cast<float>(pressure - toPort[j]);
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
               row.arrivedUp, row.shareUp, row.shareDown, toPort_.data(), pressure_);
}

void MeshNasalPort::scatterRowEvenly(double coupling, const Row& row, float shareUp, float shareDown,
                                     const MeshEndKernels& kernels) {
    // fifthPorts' q, one for the row.
    const float q = static_cast<float>(coupling) * 0.5f * (shareUp + shareDown);
    kernels.fifthPorts(
        {toPort_.size(), q, pressure_, row.up, row.down, row.left, row.right, row.arrivedUp, toPort_.data()});
}

void MeshNasalPort::clear() {
    std::fill(toPort_.begin(), toPort_.end(), 0.0f);
    pressure_ = 0.0;
}

double MeshNasalPort::waveEnergy(double coupling) const {
    double energy = 0.0;
    for (std::size_t j = 0; j < toPort_.size(); ++j)
        energy += coupling * static_cast<double>(along(j)) * toPort_[j] * toPort_[j];
    return energy;
}

double MeshNasalPort::branchWidth(double coupling, double zPort) const {
    return coupling * alongSum_ * zPort;
}

#include "models/MeshNasalPort.h"

#include <algorithm>

#include "models/NasalBranch.h"

MeshNasalPort::MeshNasalPort(std::size_t columns)
    : along_(columns, 1.0),
      share_(columns, columns > 0 ? 1.0 / static_cast<double>(columns) : 0.0),
      toPort_(columns, 0.0f),
      fromPort_(columns, 0.0f),
      alongSum_(static_cast<double>(columns)) {}

void MeshNasalPort::shareOut() {
    double sum = 0.0;
    for (double admittance : along_) sum += admittance;
    alongSum_ = sum;
    const double inverse = sum > 0.0 ? 1.0 / sum : 0.0;
    for (std::size_t j = 0; j < along_.size(); ++j) share_[j] = along_[j] * inverse;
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

void MeshNasalPort::scatterRow(double coupling, const Row& row) {
    const auto c = static_cast<float>(coupling);
    for (std::size_t j = 0; j < toPort_.size(); ++j) {
        // The four-port pressure the sweep found, and the fifth port's share of the junction's
        // admittance relative to the other four.
        const float p4 = row.up[j] + row.arrivedUp[j];
        const float q = c * 0.5f * (row.shareUp[j] + row.shareDown[j]);
        const float a5 = fromPort_[j];
        const float p5 = (p4 + 2.0f * q * a5) / (1.0f + q);
        const float change = p5 - p4;
        row.up[j] += change;
        row.down[j] += change;
        row.left[j] += change;
        row.right[j] += change;
        toPort_[j] = p5 - a5;
    }
}

void MeshNasalPort::clear() {
    std::fill(toPort_.begin(), toPort_.end(), 0.0f);
    std::fill(fromPort_.begin(), fromPort_.end(), 0.0f);
}

double MeshNasalPort::waveEnergy(double coupling) const {
    double energy = 0.0;
    for (std::size_t j = 0; j < toPort_.size(); ++j)
        energy += coupling * along_[j] * static_cast<double>(toPort_[j]) * toPort_[j];
    return energy;
}

double MeshNasalPort::branchWidth(double coupling, double zPort) const {
    return coupling * alongSum_ * zPort;
}

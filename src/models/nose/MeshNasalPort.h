#pragma once

#include <cstddef>
#include <vector>

class NasalBranch;

// The velopharyngeal port of the waveguide mesh, open across the whole row of junctions at the
// port's place: a hybrid junction between the row's four-port junctions and the one-dimensional
// nasal branch (NasalBranch.h).
//
// Every junction j of the port row gains a fifth port, a waveguide of admittance Y5_j that leads to
// one common junction, the port junction, where all W of them meet the branch's first section. The
// port junction is a parallel junction like any other: its pressure is twice the admittance-weighted
// mean of the waves arriving on its W + 1 waveguides, and each waveguide gets back that pressure
// less what it brought. The branch's section is as wide as the row, its admittance the sum of the
// Y5_j, so the port junction's pressure is the branch's wave plus the Y5-weighted mean of the row's
// waves, and what enters the branch is that mean. Both kinds of junction pass on exactly the power
// they receive, and the fifth ports' waveguides are lossless, so the coupling neither makes nor
// loses energy; only the nostrils radiate.
//
// The Y5_j share out the port's admittance as the chain's three-port junction sees it. There the
// port of powered impedance zN joins sections zG and zL; here each junction gets
// Y5_j = rowAdmittance * (1/zN) / (1/zG + 1/zL) * (1/zUp_j + 1/zDown_j), so that a column in the
// middle of the row, whose waveguides carry the section's own impedance, meets the port in the
// chain's proportion, and the side columns, whose waveguides the width weights have widened, take
// a share in proportion to their own admittance along the tract. rowAdmittance is the mesh's: a
// plane wave travelling along the rows of a rectilinear mesh loads each junction with its two
// crossing waveguides as well (closed stubs half a step long, by symmetry), which doubles the
// row's compliance and makes the wave see an admittance sqrt(2) times that of its waveguides (and
// travel at 1/sqrt(2) of a step per sample). The port must be measured against that.
//
// The fifth port enters the row's junctions without touching the mesh's inner loop. A junction's
// four-port pressure p4 = sum(y a) * 2 / Y, with Y the sum of its four admittances, becomes with
// the fifth port p5 = (p4 + 2 q a5) / (1 + q), q = Y5 / Y, and every wave leaving it changes by
// p5 - p4. After the mesh's sweep the port row's waves are corrected by that difference: p4 is
// what the junction sent up plus what arrived from below (both still in the tables), and q comes
// from the scatter weights the sweep left, q = (1/zN) rowAdmittance / (1/zG + 1/zL) times half the
// up and down weights. A closed port is no correction at all: the mesh is untouched.
//
// The fifth ports' waveguides are half a step long, as the side walls are: what a junction sends
// to the port at one sample meets the port junction before the next, and its answer arrives at
// that next sample.
class MeshNasalPort {
public:
    // A port row of `columns` junctions.
    explicit MeshNasalPort(std::size_t columns);

    // The admittance a plane wave sees in a row, per admittance of its waveguides: sqrt(2).
    static constexpr double rowAdmittance = 1.4142135623730951;

    // Shares the port out over the row from the present shape: the along-tract admittance
    // 1/zUp + 1/zDown of each junction, its waveguides' impedances the means of the corners they
    // join, each corner the profile point on its side of the row (glottisSide above, lipSide below)
    // pulled towards zMin by the width weight of its column edge, as the mesh's corners (W + 1
    // edges of `keep` = 1 - weight and `weight`). The port junction weighs the row's waves by each
    // junction's share of the sum. Call after the shape changed.
    void shareOut(float glottisSide, float lipSide, float zMin, const float* keep, const float* weight);

    // The same for a row without width weights (keep 1, weight 0 on every edge: the physical
    // acoustics), where every junction has the same along-tract admittance and the same share:
    // the same numbers as shareOut, without its loops over the edges. A glide moves the port row's
    // profile points on every sample, and this runs on every one of them.
    void shareOutEvenly(float glottisSide, float lipSide);

    // q / ((yUp + yDown) / Y) for the port row: rowAdmittance (1/zN) / (1/zG + 1/zL), from the
    // powered impedances of the port's section and of the profile points on both sides of the row.
    static double coupling(double zPort, double zGlottisSide, double zLipSide);

    // Before the mesh's sweep: the port junction meets the branch. Takes what the row sent to the
    // port at the last sample, answers the row for this sample, advances the branch and returns
    // what the nostrils radiate.
    double meetBranch(NasalBranch& branch, bool radiationFilterOn);
    // The same port junction for a caller that finds its pressure itself (the physical branch,
    // whose port junction carries a wall): the Y5-weighted mean of what the row sent to the port at
    // the last sample, and the junction's pressure, of which each fifth port gets back what it did
    // not bring.
    double rowMean() const;
    void answerRow(double pressure);

    // The port row's waves as the mesh's sweep left them, each pointer at the row's first junction.
    struct Row {
        float* up;               // sent up at this sample
        float* left;             // sent left at this sample
        float* down;             // sent down at this sample
        float* right;            // sent right at this sample
        const float* arrivedUp;  // what arrived from the row before at this sample
        const float* shareUp;    // the scatter weights 2 yUp / Y and 2 yDown / Y
        const float* shareDown;
    };
    // After the mesh's sweep: turns the row's four-port junctions into five-port junctions with
    // the given coupling (coupling() above) and keeps what they send to the port.
    void scatterRow(double coupling, const Row& row);

    // Silences the fifth ports' waveguides (the port closed).
    void clear();

    // The energy of the waves on the fifth ports' waveguides after a sample, sum Y5 a^2, and the
    // factor by which the branch's own wave energy (NasalBranch::waveEnergy, taken with its own
    // impedances) must be multiplied to count in the mesh's units: the branch is as wide as the row.
    double waveEnergy(double coupling) const;
    double branchWidth(double coupling, double zPort) const;

    std::size_t columns() const { return along_.size(); }
    // The along-tract admittance of junction j as shared out last.
    float along(std::size_t j) const { return along_[j]; }

private:
    std::vector<float> top_, bottom_;  // the row's corner impedances, W + 1 each
    std::vector<float> along_;         // 1/zUp + 1/zDown per junction
    std::vector<float> share_;         // along_ over its sum
    std::vector<float> toPort_;        // sent by the row's junctions to the port junction
    std::vector<float> fromPort_;      // sent back by the port junction to the row
    double alongSum_ = 0.0;
};

#pragma once

#include "models/physical/WallShunt.h"

class MeshNasalPort;
class PhysicalNasalBranch;

// The velopharyngeal port of the waveguide mesh in the physical acoustics: the port row's fifth
// ports (MeshNasalPort.h) meet the physical nasal branch (PhysicalNasalBranch.h) at one junction
// whose wall yields.
//
// The fifth ports' admittances Y5_j add up to the port section's (the branch is as wide as the
// row), so counted in the branch's units, area over rho c, the port section admits A_N and fifth
// port j admits A_N s_j, s_j its share of the row. The junction is the chain's loaded junction
// (WallShunt.h) with the port section's half of its own wall W around it (the other half belongs
// to the branch's first junction):
//
//     P = (2 (sum A_N s_j a_j + A_N c) - W h) / (2 A_N + W g) = (2 A_N (m + c) - W h) / (2 A_N + W g),
//
// m = sum s_j a_j the row's weighted mean (MeshNasalPort::rowMean) and c the branch's wave. The
// branch gets P - c and each fifth port P less what it brought. Without the wall P = c + m, the
// classic mesh's port junction, and the junction passes on exactly the power it receives. The
// wall of the port row itself is the row's side walls (PhysicalMeshEnds.h), as for every row.
class PhysicalMeshPort {
public:
    // Allocates: not on the audio thread.
    explicit PhysicalMeshPort(double sampleRate);

    // One sample of the port junction and the branch behind it, before the mesh's sweep: takes
    // what the row sent to the port at the last sample, answers the row for this sample, advances
    // the branch and returns the nostrils' volume velocity.
    double advance(MeshNasalPort& row, PhysicalNasalBranch& branch);
    // Stills the junction's wall.
    void clear();

private:
    WallShunt wall_;
};

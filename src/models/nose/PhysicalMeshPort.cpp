/*
 * Runs the velopharyngeal port junction each sample: one wall-loaded pressure from the port row's
 * weighted mean and the branch's returning wave answers the row, and the rest drives the branch.
 */
#include "models/nose/PhysicalMeshPort.h"

#include "models/nose/MeshNasalPort.h"
#include "models/nose/PhysicalNasalBranch.h"

PhysicalMeshPort::PhysicalMeshPort(double sampleRate) {
    // One wall filter, for the single port junction at index 0.
    wall_.resize(1);
    wall_.setRate(sampleRate);
}

double PhysicalMeshPort::advance(MeshNasalPort& row, PhysicalNasalBranch& branch) {
    const double area = branch.area()[0];
    const double c = branch.portWave();
    const double mean = row.rowMean();
    // The row and the port section each admit the branch's first area, so the sum of admittances
    // is twice it; the wall is the port section's half wall.
    const double p = wall_.loadedPressure(0, 2.0 * area * (mean + c), 2.0 * area, branch.portWall());
    row.answerRow(p);
    // The branch receives the pressure less the wave it brought.
    return branch.advanceFrom(p - c);
}

void PhysicalMeshPort::clear() {
    wall_.clear();
}

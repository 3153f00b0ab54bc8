#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "models/nose/ParanasalSinus.h"
#include "models/physical/ChainKernels.h"
#include "models/physical/LipRadiation.h"
#include "models/physical/WallShunt.h"
#include "realtime/VectorUnit.h"

class NasalBranch;

// The nasal tract in the physical acoustics of the chain: the branch that NasalBranch lays out
// (its M sections on the tract's spatial step, the velopharyngeal port as its first section, the
// port's place on the tract and the velum's glide), computed as PhysicalChain computes the oral
// tube.
//
// - Every section's admittance is its area over rho c, from its profile value; the port's area is
//   the velum's, gliding with it.
// - The branch's junctions are loaded junctions with yielding walls (WallShunt), the wall area half
//   of each neighbouring section's perimeter times its length.
// - Every wave crossing a section loses alpha l to viscous friction and heat conduction, alpha from
//   that section's perimeter and area (PhysicalChain::attenuation), as in the oral sections.
// - The nostrils radiate through the baffled piston's radiation impedance of the nostril opening
//   (LipRadiation with the radius of the last section's equivalent circle: the two nares as one
//   opening of their joint area), and their volume velocity A (p+ - p-) joins the lips' in the
//   output.
// - At the port the tract's junction becomes a three-port loaded junction: the glottis side, the
//   lip side and the port meet at one pressure with the wall there (the tract's wall at that
//   junction and half the port section's wall), P = (2 sum(y a) - W h) / (sum(y) + W g), and each
//   section gets P less what it brought. Without the wall the junction is lossless: power arrives
//   as sum(y a^2) and leaves as sum(y (P - a)^2), equal for this P.
//
// - The paranasal sinuses, when the run has them (NasalBranch::sinuses), load their junctions as
//   the walls do: P = (2 sum(y a) - W h - h_s) / (sum(y) + W g + g_s), the sinuses' flow in the
//   tube's own units.
//
// A closed port (area 0, no glide) takes no part: PhysicalChain scatters the port's junction as
// the two-port it always is and nothing here computes. When a closing glide arrives at 0 the
// branch is uncoupled from the tract but rings down behind the shut velum for
// NasalBranch::ringSeconds (ringDown), its walls and nostrils taking what it holds, and only then
// falls silent: the murmur fades out instead of stopping in one sample.
class PhysicalNasalBranch {
public:
    // The physical branch of `layout` (which also holds the velum), on sections `sectionLength` cm
    // long at `sampleRate`. Allocates.
    PhysicalNasalBranch(NasalBranch& layout, double sampleRate, double sectionLength);

    bool open() const;
    // True while the port is shut and the branch rings down behind it.
    bool ringing() const { return ringing_; }
    std::size_t portJunction() const { return k_; }

    // The tract's profile values on the glottis side and the lip side of the port's junction.
    void setOralSides(float glottisSide, float lipSide);

    // One sample with the port open: scatters the branch's junctions, the three-port junction at
    // the port (in place of the tract's junction there: reads the waves arriving at it from
    // rightIn / leftIn and writes the outgoing ones to rightOut / leftOut, running the tract wall
    // filter of that junction in `tractWalls`), then moves the branch's waves one sample and lets
    // the nostrils radiate. Returns the nostrils' volume velocity (cm^2 times pressure waves).
    double advance(WallShunt& tractWalls, const double* rightIn, const double* leftIn, double* rightOut,
                   double* leftOut);
    // One sample with the port open, its junction scattered by the caller (the mesh's port row,
    // PhysicalMeshPort.h): `intoBranch` is the wave that junction sends into the port's section,
    // made from portWave() before this call. Scatters the branch's junctions, moves its waves one
    // sample and lets the nostrils radiate; returns the nostrils' volume velocity as advance does.
    double advanceFrom(double intoBranch);
    // One sample of the branch ringing down behind the shut port: nothing enters the port's
    // section, whose closed area leaves the velum end of the nasal tract nearly rigid. Returns the
    // nostrils' volume velocity; clears the branch after NasalBranch::ringSeconds.
    double ringDown();
    // The wave arriving at the port's junction from the branch (sent at the last sample).
    double portWave() const { return portIn_; }
    // The wall around the port's junction that the port section brings: half of its own wall.
    double portWall() const;
    // One step of the velum's glide; the port's coefficients follow it, and a port arriving closed
    // sets the branch ringing down. Once per sample, after advance or ringDown, before the tract's
    // waves move.
    void followVelum();
    void clear();
    // The loops of the branch's junctions and sections compiled for `unit` (the tract's own), or
    // for the baseline if the processor lacks it.
    void useVectorUnit(VectorUnit unit);

    // The nostrils' volume velocity of the last sample (0 while the port is closed).
    double nostrilFlow() const { return nostrilFlow_; }

    // Rigid walls, no friction and the nostrils closed rigidly: the branch and its junction keep
    // every bit of energy they are given (tests of the junction's energy balance).
    void makeLossless();
    // The energy on the branch's delay lines, sum y a^2 (admittance times wave squared), in the
    // units of the tract's.
    double waveEnergy() const;
    // The sinuses on the branch, or null.
    const ParanasalSinuses* sinuses() const { return sinuses_ ? &*sinuses_ : nullptr; }

    // Per point 0 (the port) .. M (the nostrils): area (cm^2) and the wave's gain across it.
    const std::vector<double>& area() const { return area_; }
    const std::vector<double>& sectionGain() const { return gain_; }

private:
    void setPoint(std::size_t j, float profileValue);
    void setBranchJunction(std::size_t j);
    void portChanged();
    double wallOf(double diameterLeft, double diameterRight) const;
    // Moves the branch's waves one sample, the port section carrying `intoBranch` in, and lets the
    // nostrils radiate; returns their volume velocity.
    double propagate(double intoBranch);
    void scatterBranch();

    NasalBranch& layout_;
    std::size_t m_;  // branch junctions
    std::size_t k_;  // the tract junction the port opens onto
    double length_;  // cm
    // The port's own length over the section's, l / (c T): the port's wall, pi d l, is carried on
    // the section as the diameter d l / (c T).
    double girthScale_;
    double portGirth_ = 0.0;  // cm
    bool lossless_ = false;
    bool ringing_ = false;
    std::uint32_t ringCount_ = 0, ringLength_ = 0;
    float portArea_ = 0.0f;  // cm^2, the area the port's coefficients were made for

    std::vector<double> area_, diameter_, gain_;  // M + 1 points
    WallShunt walls_;
    ChainKernels kernels_ = ChainKernels::forUnit(bestVectorUnit());
    LipRadiation nostrils_;
    std::optional<ParanasalSinuses> sinuses_;
    std::vector<double> rightIn_, leftIn_, rightOut_, leftOut_;
    double portIn_ = 0.0;  // the wave on the port section heading for the tract
    double nostrilFlow_ = 0.0;

    // The port's junction on the tract: the admittances of its two tract sections and its wall.
    double oralLeft_ = 0.0, oralRight_ = 0.0, oralWall_ = 0.0;
};

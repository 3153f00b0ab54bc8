#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "area/AreaFunction.h"
#include "models/reference/ReferenceSinus.h"

struct SynthSettings;

// The nasal branch of the physical references, written section by section in double precision,
// CGS units, admittances as areas (times rho c):
//
// - M = trunc(nasalLength / step) sections of the given step: point 0 the port (area = the velum's,
//   as a profile value 1 / (0.02 sqrt(A / pi)), at most 10000), then "XRay\Nasal";
// - junction j (between points j and j + 1) carries a wall of pi (d_j + d_j+1) / 2 l, the tract's
//   wall filter, and with the settings' sinuses on the flow of the paranasal sinuses opening there
//   (ReferenceSinus.h); its pressure balances the flows of both sections, the wall and the sinuses;
// - every wave crossing section j loses alpha l, alpha = (4 / d_j) times the tube's loss per unit
//   of curvature; the port's section loses its port's alpha (from the velum's own area) and
//   carries the wall of a port 0.78 cm long, pi d (c / 44100);
// - the nostrils reflect through the baffled piston of their own radius (as the lips), and their
//   volume velocity A (p+ - p-) is what the branch radiates;
// - the port glides to the velum area over 0.05 s, one step per sample; arriving at 0 it leaves
//   the tract's junction, and the branch rings on behind it for 0.3 s (nothing entering the port
//   section, its closed area nearly rigid) before it is silenced.
//
// The junction at the port is the tract's own (three sections in the chain, the port row in the
// mesh): the reference that owns this branch solves it from portWave() and gives advance() what it
// sent into the branch.
class ReferencePhysicalNose {
public:
    // `step` in metres; no sections without a tract or a step.
    ReferencePhysicalNose(SynthSettings* settings, int tractSections, double step);

    int sections() const { return sections_; }
    bool open() const { return open_; }
    bool ringing() const { return ringing_; }
    double length() const { return length_; }  // cm per section
    // Point j: 0 the port, 1 .. M the nasal tract (cm, cm^2).
    double diameter(int j) const;
    double area(int j) const;
    // The port's own diameter (cm), and the diameter whose wall on a section of c T is the port's
    // (point 0) or the section's own (the others).
    double portDiameter() const;
    double wallDiameter(int j) const;
    // The wave on the port section heading for the tract.
    double portWave() const { return portIn_; }

    // The branch's junctions (the wall filter v[n] = g P[n] - g P[n-2] - a1 v[n-1] - a2 v[n-2]
    // per unit wall area, times rho c) and one sample along it, `intoBranch` entering the port
    // section; returns the nostrils' volume velocity.
    double advance(double intoBranch, double perCurvature, double g, double a1, double a2);
    // One sample of the branch ringing behind the shut port (advance with nothing entering it);
    // silences it after 0.3 s.
    double ringDown(double perCurvature, double g, double a1, double a2);
    // One step of the velum's glide. Returns true when the port has just arrived closed and the
    // tract's junction lost it.
    bool followVelum();

private:
    void silence();

    SynthSettings* settings_;
    int sections_ = 0;
    double length_ = 0.0;
    std::unique_ptr<AreaFunction> shape_;
    std::vector<double> rightIn_, leftIn_, rightOut_, leftOut_;
    std::vector<double> pressure1_, pressure2_, velocity1_, velocity2_;
    ReferenceSinuses sinuses_;
    double portIn_ = 0.0;
    double nostrilIn1_ = 0.0, nostrilOut1_ = 0.0;
    double nostrilN0_ = 0.0, nostrilN1_ = 0.0, nostrilD1_ = 0.0;
    bool open_ = false;
    bool ringing_ = false;
    std::uint32_t rung_ = 0;
    bool gliding_ = false;
    float velumArea_ = 0.0f, velumFrom_ = 0.0f, velumTarget_ = 0.0f;
    std::uint32_t count_ = 0, glideLength_ = 0;
};

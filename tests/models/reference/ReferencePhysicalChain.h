#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "models/reference/ReferenceFossa.h"
#include "models/reference/ReferencePhysicalNose.h"
#include "models/reference/ReferenceTract.h"

// The oracle of the one-dimensional tract with physical acoustics, written junction by junction
// in double precision from the formulas themselves (Flanagan 1972; Ishizaka, French and Flanagan
// 1975), CGS units:
//
// - section i (profile point i, diameter d = 100 / value cm) has area A = pi d^2 / 4 and the
//   characteristic admittance A / (rho c); admittances below are multiplied by rho c;
// - junction i (between points i and i+1) carries the wall of half of each neighbour, area
//   W = pi (d_i + d_i+1) / 2 * l, admitting rho c W s / (M s^2 + R s + K), made digital by the
//   bilinear transform s = 2 fs (1 - 1/z) / (1 + 1/z); the filter's history is the wall's
//   velocity per unit area, its flow that velocity times W; the junction pressure balances the
//   flows of both sections and the wall;
// - every wave crossing section i is scaled by 1 - alpha l, alpha = (4 / d) (sqrt(w rho mu / 2) /
//   (2 rho c) + (eta - 1) / (2 c) sqrt(lambda w / (2 c_p rho))) at w = 2 pi 1000 Hz;
// - the glottis ends section 0 on Zg = Rg + s Lg, Rg = 1500 dyn s/cm^5, Lg = 0.15 g/cm^4, and
//   reflects the backward wave (after its half section) by Gamma = (Zg - Z0) / (Zg + Z0), Z0 =
//   rho c / A_0, by the bilinear transform; the excitation is added to what it sends up;
// - the lips reflect through Z = s L R / (R + s L), R = 128 rho c / (9 pi^2 A), L = 8 rho a / (3 pi A),
//   Gamma = (Z - Z0) / (Z + Z0) by the bilinear transform;
// - the output is the lip volume velocity A (p+ - p-) over 5 cm^2 (the excitation being a
//   flow derivative, this is the radiated sound);
// - the nasal branch: M = trunc(nasalLength / step) sections, the port (area = the velum's, as a
//   profile value 1 / (0.02 sqrt(A / pi)), at most 10000) and then "XRay\Nasal"; with the port open
//   the tract junction nearest 45 % of the way from the glottis balances the flows of three sections
//   and a wall of pi (d_k + d_k+1) / 2 l plus half the port's pi d l; the branch's junctions,
//   walls and losses are the tract's; the nostrils reflect through the baffled piston of their own
//   radius and their volume velocity joins the lips'. The port glides to the velum area over 0.05 s,
//   one step per sample after the scatter; arriving at 0 it silences the branch, and a closed branch
//   is not computed.
// - the piriform fossae, with the settings' piriformFossae on: a closed tube of 0.5 cm^2, 1.8 cm deep
//   (ReferenceFossa.h), opening at the junction nearest 2 cm above the glottis (junction i lies
//   (i + 1/2) l up; the one below the nasal port if they coincide), whose balance takes its area
//   times the wave coming back from it as a third section's; P less that wave goes down into it.
class ReferencePhysicalChain : public ReferenceTract {
public:
    explicit ReferencePhysicalChain(SynthSettings* settings);

    void shapeChanged() override;

protected:
    double advance() override;

private:
    // The three-port junction at the port, in place of tract junction `port_`.
    void scatterPort();
    void followVelum();

    ReferencePhysicalNose nose_;
    std::unique_ptr<ReferenceFossa> fossa_;
    int fossaJunction_ = -1;
    int port_ = 0;
    double intoBranch_ = 0.0;  // what the port's junction sent into the branch

    std::vector<double> rightIn_, leftIn_, rightOut_, leftOut_;
    std::vector<double> area_, diameter_;
    // Wall velocity per junction: v[n] = g P[n] - g P[n-2] - a1 v[n-1] - a2 v[n-2]; flow W v.
    std::vector<double> wall_, pressure1_, pressure2_, velocity1_, velocity2_;
    double g_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    // Lip reflection: r[n] = n0 x[n] + n1 x[n-1] - d1 r[n-1].
    double n0_ = 0.0, n1_ = 0.0, d1_ = 0.0;
    double lipIn1_ = 0.0, lipOut1_ = 0.0;
    // Glottis reflection: r[n] = m0 x[n] + m1 x[n-1] - e1 r[n-1].
    double m0_ = 0.0, m1_ = 0.0, e1_ = 0.0;
    double source_ = 1.0;  // pressure wave per unit of glottal flow entering the first section
    double glottisIn1_ = 0.0, glottisOut1_ = 0.0;
};

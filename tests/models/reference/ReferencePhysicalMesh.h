#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "models/reference/ReferenceFossa.h"
#include "models/reference/ReferencePhysicalNose.h"
#include "models/reference/ReferenceTract.h"

// The oracle of the two-dimensional tract with physical acoustics, written junction by junction in
// double precision from the acoustics (Flanagan 1972; Ishizaka, French and Flanagan 1975), CGS
// units, every table a list of rows:
//
// - N rows (glottis to lips) by W columns of four-port junctions, joined by one-sample waveguides.
//   Row r lies between profile points r and r + 1 (diameter d = 100 / value cm, area A = pi d^2 / 4).
//   The waveguide that crosses profile point i from one row to the next has the tube's impedance
//   there, rho c / A_i; the waveguides across row r join halves of both its sections and have the
//   mean of their two impedances. The impedance is the same in every column: the mesh carries the
//   tube's plane wave.
// - Scatter: the junction pressure is twice the admittance-weighted mean of the four arriving
//   pressure waves; each port sends back the pressure less what arrived through it.
// - Side walls: the first and last junction of each row send their outer wave into the wall, a
//   mass, resistance and stiffness per unit area, Z_w = M s + R + K / s, which moves with the
//   velocity v = P / Z_w driven by the pressure P = p+ + p- at its face. The air's wave carries the
//   flow (p+ - p-) = (rho c / g) v into it, g = d / (2 D) times the mesh's wall factor (D the
//   mesh's width, d the row's mean diameter): what the tube's wall admits per unit of its air, on
//   the mesh's two side walls. The wall's velocity per unit pressure is made digital by the
//   bilinear transform, s = 2 fs (1 - 1/z) / (1 + 1/z), and its history is the velocity itself,
//   so a wall whose row widens in a glide keeps moving as it moved.
// - Lips: each column's down wave meets the radiation load of the lip opening, a piston in a
//   baffle, Z = s L R / (R + s L), R = 128 rho c / (9 pi^2 A), L = 8 rho a / (3 pi A), seen from the
//   lip section (rho c / A): Gamma = (Z - Z0) / (Z + Z0) by the bilinear transform, a first-order
//   filter per column on the waves that arrived and left (as the chain's reference has it).
// - Side walls also carry the viscous and thermal losses of the tube (Flanagan 1972), alpha = (S /
//   A) (sqrt(w rho mu / 2) / (2 rho c) + (eta - 1) / (2 c) sqrt(lambda w / (2 c_p rho))) at 1 kHz,
//   as a conductance G per unit wall area beside the wall, rho c G = 2 alpha A / S, times the
//   mesh's share: the wave's flow into the side is (rho c / g) (v + G P).
// - Glottis: each column's up wave meets Zg = Rg + s Lg (the production's resistance and
//   inertance) seen from the first row's rho c / A_0, Gamma = (Zg - Z0) / (Zg + Z0) by the
//   bilinear transform; what it returns plus the excitation goes up the tract.
// - Output: the volume velocity through the lips, each column carrying A / W of the lip area:
//   A times the mean over the columns of (p+ - p-), over the reference area of 5 cm^2. The
//   excitation is a flow derivative, so this is the radiated sound.
// - The nasal branch: M = trunc(nasalLength / (step / sqrt 2)) sections of c T (l = step / sqrt 2
//   cm), the port (area = the velum's, as a profile value 1 / (0.02 sqrt(A / pi)), at most 10000)
//   and then "XRay\Nasal". Its junctions are loaded by walls of pi (d_j + d_j+1) / 2 l, every wave
//   crossing a section loses alpha l (the tube's alpha, the chain's), and the nostrils reflect
//   through the baffled piston of their own radius; their volume velocity A (p+ - p-) joins the
//   lips' in the output. With the settings' sinuses on, the paranasal sinuses' flow joins the
//   balance of the branch junctions they open onto (ReferenceSinus.h). With the port open, every junction of
//   the row nearest 45 % of the way from the glottis has a fifth port of admittance sqrt(2) A_N / (rho c):
//   the chain's port, A_N beside the tract's A_G + A_L, measured against the admittance sqrt(2) (A_G + A_L) /
//   (rho c) that a plane wave sees at a junction of the mesh. The fifth ports lead, half a step long, to the
//   port junction, where they meet the port section, as wide as the row (admittance the sum of theirs), and
//   the port section's half wall, pi d_N / 2 l in the branch's units (times W sqrt(2) / (rho c) in the
//   mesh's). The port glides to the velum area over 0.05 s, one step per sample after the port junction;
//   arriving at 0 it silences the branch, and a closed branch is not computed.
// - The piriform fossae, with the settings' piriformFossae on: every junction of the row nearest
//   2 cm above the glottis (row r lies (r + 1/2) steps up) has a fifth port of admittance
//   sqrt(2) a / (rho c), a = 0.5 cm^2 the pair's area (the nasal port's count of a branch against the
//   mesh's plane wave), straight into a line of its own: a closed tube of that area, 1.8 cm deep
//   (ReferenceFossa.h). The junction's pressure balances the fifth port's wave with the other four;
//   P less the returning wave goes down the line.
class ReferencePhysicalMesh : public ReferenceTract {
public:
    explicit ReferencePhysicalMesh(SynthSettings* settings);

    void shapeChanged() override;

protected:
    double advance() override;

private:
    using Table = std::vector<std::vector<double>>;

    int rows_;
    int columns_;
    // Waves arriving at (in) and leaving (out) each port of each junction.
    Table inUp_, outUp_, inDown_, outDown_;
    Table inLeft_, outLeft_, inRight_, outRight_;
    // Per row: impedance of the waveguide towards the glottis, towards the lips, and across.
    std::vector<double> zUp_, zDown_, zAcross_;
    // Per row: rho c / g, the air's wave impedance against the wall's specific one.
    std::vector<double> wallLoad_;
    // The wall's velocity per unit pressure: v[n] = b (P[n] - P[n-2]) - a1 v[n-1] - a2 v[n-2].
    double b_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    // Per row and side (0 left, 1 right): the wall's pressure and velocity one and two samples back.
    std::vector<double> wallP1_[2], wallP2_[2], wallV1_[2], wallV2_[2];
    // Lip reflection per column: r[n] = n0 x[n] + n1 x[n-1] - d1 r[n-1].
    double n0_ = 0.0, n1_ = 0.0, d1_ = 0.0;
    std::vector<double> lipIn1_, lipOut1_;
    double lipArea_ = 0.0;          // cm^2
    double lossConductance_ = 0.0;  // G per unit wall area, the mesh's share
    // Glottis reflection per column: r[n] = m0 x[n] + m1 x[n-1] - e1 r[n-1].
    double m0_ = 0.0, m1_ = 0.0, e1_ = 0.0;
    double source_ = 1.0;  // pressure wave per unit of glottal flow entering the first section
    std::vector<double> glottisIn1_, glottisOut1_;
    double lastExcitation_ = 0.0;

    // The port junction and one sample along the branch; returns the nostrils' volume velocity.
    double advanceNasal();
    void followVelum();

    ReferencePhysicalNose nose_;
    std::vector<ReferenceFossa> fossae_;  // one per column of the fossa row
    int fossaRow_ = -1;
    int portRow_ = 0;
    std::vector<double> toPort_, fromPort_;  // per column: sent to the port junction, sent back
    double portPressure1_ = 0.0, portPressure2_ = 0.0, portVelocity1_ = 0.0, portVelocity2_ = 0.0;
    double perCurvature_ = 0.0;  // the tube's alpha per unit of S / A, at 1 kHz
    double wallG_ = 0.0;         // the wall's velocity per unit pressure, times rho c: g in g (P - P2)
};

#include "models/reference/ReferencePhysicalMesh.h"

#include <algorithm>
#include <cmath>

#include "models/physical/GlottisTermination.h"
#include "models/physical/PhysicalMeshEnds.h"
#include "models/physical/TubeAcoustics.h"
#include "settings/SynthSettings.h"

// The constants of the air and the walls, and the mesh's own choices (the wall factor, the output's
// reference area, the share of the losses, the glottis impedance), are the production's named values, so that
// a change of them reaches this oracle; every formula that uses them is written out here.

ReferencePhysicalMesh::ReferencePhysicalMesh(SynthSettings* settings)
    : ReferenceTract(settings),
      rows_(settings->tractSections),
      columns_(settings->tractWidthJunctions),
      // Sections of c T, the mesh's step over sqrt(2): a line of one-sample sections carries sound
      // one section per sample.
      nose_(settings, rows_,
            static_cast<float>(static_cast<double>(settings->spatialStep) / std::sqrt(2.0))) {
    const std::vector<double> zeroRow(columns_, 0.0);
    for (Table* wave : {&inUp_, &outUp_, &inDown_, &outDown_, &inLeft_, &outLeft_, &inRight_, &outRight_})
        wave->assign(rows_, zeroRow);
    for (std::vector<double>* perRow : {&zUp_, &zDown_, &zAcross_, &wallLoad_}) perRow->assign(rows_, 1.0);
    for (int side = 0; side < 2; ++side) {
        for (std::vector<double>* history : {&wallP1_[side], &wallP2_[side], &wallV1_[side], &wallV2_[side]})
            history->assign(rows_, 0.0);
    }
    lipIn1_.assign(columns_, 0.0);
    lipOut1_.assign(columns_, 0.0);
    glottisIn1_.assign(columns_, 0.0);
    glottisOut1_.assign(columns_, 0.0);

    // The nasal branch's port on the row nearest 45 % of the tract.
    portRow_ = std::clamp(static_cast<int>(std::lround(0.45 * rows_ - 0.5)), 0, std::max(rows_ - 1, 0));
    toPort_.assign(columns_, 0.0);
    fromPort_.assign(columns_, 0.0);
    if (settings->piriformFossae && rows_ > 0) {
        const double step = 100.0 * static_cast<double>(settings->spatialStep);
        fossaRow_ = std::clamp(static_cast<int>(std::lround(2.0 / step - 0.5)), 0, rows_ - 1);
        for (int j = 0; j < columns_; ++j) fossae_.emplace_back(0.5, 1.8, true, settings->sampleRate);
    }
}

void ReferencePhysicalMesh::followVelum() {
    if (!nose_.followVelum()) return;
    // Closed: the fifth ports and the port junction's wall fall silent with the branch.
    std::fill(toPort_.begin(), toPort_.end(), 0.0);
    std::fill(fromPort_.begin(), fromPort_.end(), 0.0);
    portPressure1_ = portPressure2_ = portVelocity1_ = portVelocity2_ = 0.0;
}

double ReferencePhysicalMesh::advanceNasal() {
    const int w = columns_;
    const double pi = tube::pi;
    const double rc = tube::airDensity * tube::soundSpeed;
    const double l = nose_.length();
    const double portWave = nose_.portWave();

    // The port junction, in the mesh's admittances (1 / z, z = rho c / A): the W fifth ports of
    // sqrt(2) A_N / (rho c) each, the port section as wide as the row (their sum), and the port
    // section's half wall, whose flow the branch's units count per rho c and the row's width
    // W sqrt(2) / (rho c) turns into the mesh's.
    const double yFifth = std::sqrt(2.0) * nose_.area(0) / rc;
    const double yBranch = w * yFifth;
    const double width = w * std::sqrt(2.0) / rc;
    const double wall = pi * nose_.wallDiameter(0) / 2.0 * l * width;
    double inflow = 2.0 * yBranch * portWave;
    for (int j = 0; j < w; ++j) inflow += 2.0 * yFifth * toPort_[j];
    const double history = -wallG_ * portPressure2_ - a1_ * portVelocity1_ - a2_ * portVelocity2_;
    const double p = (inflow - wall * history) / (w * yFifth + yBranch + wall * wallG_);
    portPressure2_ = portPressure1_;
    portPressure1_ = p;
    portVelocity2_ = portVelocity1_;
    portVelocity1_ = wallG_ * p + history;
    for (int j = 0; j < w; ++j) fromPort_[j] = p - toPort_[j];

    // The branch behind it, its walls the tract's walls (admittances as areas).
    return nose_.advance(p - portWave, perCurvature_, wallG_, a1_, a2_);
}

void ReferencePhysicalMesh::shapeChanged() {
    const double rho = tube::airDensity;
    const double c = tube::soundSpeed;
    const double pi = tube::pi;
    const double k = 2.0 * static_cast<double>(settings_->sampleRate);  // the bilinear transform's 2 fs
    const double meshWidth = 100.0 * static_cast<double>(settings_->tractWidth);  // D, cm

    // The tube at every profile point: diameter, area and characteristic impedance rho c / A.
    const int points = rows_ + 1;
    std::vector<double> diameter(points), area(points), impedance(points);
    for (int i = 0; i < points; ++i) {
        diameter[i] = 100.0 / static_cast<double>(workingShape_->value(i));
        area[i] = pi * diameter[i] * diameter[i] / 4.0;
        impedance[i] = rho * c / area[i];
    }

    // The waveguides of each row: up through its glottis-side point, down through its lip-side
    // point, across with the mean of both.
    for (int r = 0; r < rows_; ++r) {
        zUp_[r] = impedance[r];
        zDown_[r] = impedance[r + 1];
        zAcross_[r] = (impedance[r] + impedance[r + 1]) / 2.0;
    }

    // The side walls. The wall's velocity per unit pressure, 1 / (M s + R + K / s) = s / (M s^2 + R
    // s + K), becomes by the bilinear transform k (1 - z^-2) / (denominator quadratic in 1/z).
    const double M = tube::wallMass, R = tube::wallResistance, K = tube::wallStiffness;
    const double denominator = M * k * k + R * k + K;
    b_ = k / denominator;
    a1_ = (2.0 * K - 2.0 * M * k * k) / denominator;
    a2_ = (M * k * k - R * k + K) / denominator;
    // Beside the wall, the viscous and thermal losses as a conductance per unit wall area: rho c G =
    // 2 (S / A)^-1 alpha = 2 (sqrt(w rho mu / 2) / (2 rho c) + (eta - 1) / (2 c) sqrt(lambda w /
    // (2 c_p rho))) at 1 kHz, of which the mesh takes its share.
    const double w = 2.0 * pi * PhysicalMeshEnds::lossFrequency;
    const double perCurvature = std::sqrt(w * rho * tube::airViscosity / 2.0) / (2.0 * rho * c) +
                                (tube::heatRatio - 1.0) / (2.0 * c) *
                                    std::sqrt(tube::heatConduction * w / (2.0 * tube::specificHeat * rho));
    perCurvature_ = perCurvature;
    wallG_ = rho * c * b_;
    lossConductance_ = 2.0 * perCurvature * PhysicalMeshEnds::meshLossFactor / (rho * c);
    // Each row's wall meets the air through g = (mean diameter) / (2 D), scaled by the mesh's
    // wall factor; the air's wave drives it with the impedance rho c / g.
    for (int r = 0; r < rows_; ++r) {
        const double meanDiameter = (diameter[r] + diameter[r + 1]) / 2.0;
        const double g = meanDiameter / (2.0 * meshWidth) * PhysicalMeshEnds::meshWallFactor;
        wallLoad_[r] = rho * c / g;
    }

    // The lips: the baffled piston of the lip opening's radius, normalised by the lip section's
    // impedance (the areas cancel): Z / Z0 = s tau r / (r + s tau), r = R / Z0 = 128 / (9 pi^2),
    // tau = L / Z0 = 8 a / (3 pi c). Gamma = (s tau (r - 1) - r) / (s tau (r + 1) + r), then s by
    // the bilinear transform.
    const double a = diameter[rows_] / 2.0;
    const double rr = 128.0 / (9.0 * pi * pi);
    const double tau = 8.0 * a / (3.0 * pi * c);
    const double den0 = k * tau * (rr + 1.0) + rr;
    n0_ = (k * tau * (rr - 1.0) - rr) / den0;
    n1_ = (-k * tau * (rr - 1.0) - rr) / den0;
    d1_ = (-k * tau * (rr + 1.0) + rr) / den0;
    lipArea_ = area[rows_];

    // The glottis: Zg = Rg + s Lg against the first row's rho c / A, Gamma = (Zg - Z0) / (Zg + Z0)
    // by the bilinear transform.
    const double rg = GlottisTermination::resistance, lg = GlottisTermination::inertance;
    const double z0 = impedance[0];
    const double glottisDen0 = rg + z0 + k * lg;
    m0_ = (rg - z0 + k * lg) / glottisDen0;
    m1_ = (rg - z0 - k * lg) / glottisDen0;
    e1_ = (rg + z0 - k * lg) / glottisDen0;
    // The glottal flow divides between the glottal resistance and the first row: the pressure wave
    // it sends up is the flow times Rg Z0 / (Rg + Z0), relative to a first section of 0.5 cm^2.
    const double zReference = rho * c / GlottisTermination::sourceReferenceArea;
    source_ = (rg * z0 / (rg + z0)) / (rg * zReference / (rg + zReference));
}

double ReferencePhysicalMesh::advance() {
    const int n = rows_;
    const int w = columns_;

    // The lips: each column's wave that the last scatter sent down reaches the radiation load and
    // comes back through its filter; the flow through the lips is what went out less what came back.
    double flow = 0.0;
    for (int j = 0; j < w; ++j) {
        const double arriving = outDown_[n - 1][j];
        const double back = n0_ * arriving + n1_ * lipIn1_[j] - d1_ * lipOut1_[j];
        lipIn1_[j] = arriving;
        lipOut1_[j] = back;
        inDown_[n - 1][j] = back;
        flow += arriving - back;
    }
    double radiated = lipArea_ * flow / w / PhysicalMeshEnds::referenceArea;

    // The side walls: the wave each row's first junction sent left and its last junction sent right
    // meet the wall. Its velocity is b P plus what its history gives; the wave's flow into it and
    // into the loss conductance beside it, p+ - p- = (rho c / g) (v + G P), with P = p+ + p-,
    // fixes the returning wave without delay.
    for (int r = 0; r < n; ++r) {
        for (int side = 0; side < 2; ++side) {
            const double arriving = side == 0 ? outLeft_[r][0] : outRight_[r][w - 1];
            const double history = -b_ * wallP2_[side][r] - a1_ * wallV1_[side][r] - a2_ * wallV2_[side][r];
            const double load = wallLoad_[r];
            const double admits = b_ + lossConductance_;
            const double back = ((1.0 - load * admits) * arriving - load * history) / (1.0 + load * admits);
            const double pressure = arriving + back;
            wallP2_[side][r] = wallP1_[side][r];
            wallP1_[side][r] = pressure;
            wallV2_[side][r] = wallV1_[side][r];
            wallV1_[side][r] = b_ * pressure + history;
            if (side == 0) {
                inLeft_[r][0] = back;
            } else {
                inRight_[r][w - 1] = back;
            }
        }
    }

    // The glottis: the wave each column's first junction sent up comes back through the glottis'
    // filter, with the excitation of the last sample added.
    for (int j = 0; j < w; ++j) {
        const double arriving = outUp_[0][j];
        const double back = m0_ * arriving + m1_ * glottisIn1_[j] - e1_ * glottisOut1_[j];
        glottisIn1_[j] = arriving;
        glottisOut1_[j] = back;
        inUp_[0][j] = back + static_cast<float>(source_ * lastExcitation_);
    }

    // The velum: the port junction takes what the port row's fifth ports sent at the last sample
    // and answers them; the branch runs one sample and the nostrils radiate with the lips.
    if (nose_.open()) {
        radiated += advanceNasal() / PhysicalMeshEnds::referenceArea;
    } else if (nose_.ringing()) {
        radiated += nose_.ringDown(perCurvature_, wallG_, a1_, a2_) / PhysicalMeshEnds::referenceArea;
    }
    followVelum();
    const bool open = nose_.open();
    const double yFifth = open ? std::sqrt(2.0) * tube::pi * nose_.diameter(0) * nose_.diameter(0) / 4.0 /
                                     (tube::airDensity * tube::soundSpeed)
                               : 0.0;

    // Scatter: the junction pressure is twice the admittance-weighted mean of the incoming waves,
    // through the fifth port too in the port row while the velum is open.
    for (int i = 0; i < n; ++i) {
        const double yUp = 1.0 / zUp_[i];
        const double yDown = 1.0 / zDown_[i];
        const double yAcross = 1.0 / zAcross_[i];
        const double y5 = open && i == portRow_ ? yFifth : 0.0;
        // The fossae's fifth ports on their row.
        const bool fossaRow = i == fossaRow_;
        const double yFossa = fossaRow ? std::sqrt(2.0) * 0.5 / (tube::airDensity * tube::soundSpeed) : 0.0;
        for (int j = 0; j < w; ++j) {
            const double in5 = y5 > 0.0 ? fromPort_[j] : 0.0;
            const double fromFossa = fossaRow ? fossae_[j].returning() : 0.0;
            const double p = 2.0 *
                             (yUp * inUp_[i][j] + yDown * inDown_[i][j] + yAcross * inLeft_[i][j] +
                              yAcross * inRight_[i][j] + y5 * in5 + yFossa * fromFossa) /
                             (yUp + yDown + yAcross + yAcross + y5 + yFossa);
            if (fossaRow) fossae_[j].send(p - fromFossa);
            outUp_[i][j] = p - inUp_[i][j];
            outDown_[i][j] = p - inDown_[i][j];
            outLeft_[i][j] = p - inLeft_[i][j];
            outRight_[i][j] = p - inRight_[i][j];
            if (y5 > 0.0) toPort_[j] = p - in5;
        }
    }

    // Propagate: each wave crosses to its neighbour. The glottis, the lips and the walls answer
    // at the next sample; the excitation enters with the glottis' answer.
    lastExcitation_ = static_cast<float>(excitation());
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < w; ++j) {
            if (i > 0) inUp_[i][j] = outDown_[i - 1][j];
            if (i < n - 1) inDown_[i][j] = outUp_[i + 1][j];
            if (j > 0) inLeft_[i][j] = outRight_[i][j - 1];
            if (j < w - 1) inRight_[i][j] = outLeft_[i][j + 1];
        }
    }
    return radiated;
}

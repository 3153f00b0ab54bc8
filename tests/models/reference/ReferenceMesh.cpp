#include "models/reference/ReferenceMesh.h"

#include <algorithm>
#include <cmath>

#include "settings/SynthSettings.h"
#include "sources/ExcitationSource.h"

ReferenceMesh::ReferenceMesh(SynthSettings* settings)
    : ReferenceTract(settings),
      rows_(settings->tractSections),
      columns_(settings->tractWidthJunctions),
      nasal_(settings, settings->tractSections, lipReflection) {
    const std::vector<float> zeroRow(columns_, 0.0f);
    const std::vector<float> unitRow(columns_, 1.0f);
    for (Table* wave :
         {&pressure_, &inUp_, &outUp_, &inDown_, &outDown_, &inLeft_, &outLeft_, &inRight_, &outRight_}) {
        wave->assign(rows_, zeroRow);
    }
    for (Table* impedance : {&zUp_, &zDown_, &zLeft_, &zRight_}) impedance->assign(rows_, unitRow);
    inPort_.assign(columns_, 0.0f);
    outPort_.assign(columns_, 0.0f);
}

std::vector<double> ReferenceMesh::portAdmittances() const {
    // The chain's three-port junction gives the port the admittance 1/zPort beside 1/zGlottisSide
    // and 1/zLipSide. A column of the row carries 1/zUp + 1/zDown along the tract, and a plane wave
    // sees sqrt(2) times that in a mesh (the crossing waveguides load it); the column's fifth port
    // keeps the chain's proportion to it.
    const int r = nasal_.portJunction();
    const double power = settings_->areaPower.load();
    const double zGlottisSide =
        static_cast<float>(std::pow(static_cast<double>(workingShape_->value(r)), power));
    const double zLipSide =
        static_cast<float>(std::pow(static_cast<double>(workingShape_->value(r + 1)), power));
    const double proportion = (1.0 / nasal_.portImpedance()) / (1.0 / zGlottisSide + 1.0 / zLipSide);
    std::vector<double> admittance(columns_);
    for (int j = 0; j < columns_; ++j)
        admittance[j] = std::sqrt(2.0) * proportion * (1.0 / zUp_[r][j] + 1.0 / zDown_[r][j]);
    return admittance;
}

void ReferenceMesh::shapeChanged() {
    const double power = settings_->areaPower.load();
    const CountedArray<double>& weights = raisedCosine_->table();
    const float zMin = static_cast<float>(std::pow(static_cast<double>(workingShape_->minValue()), power));
    for (int i = 0; i < rows_; ++i) {
        const float a = static_cast<float>(std::pow(static_cast<double>(workingShape_->value(i)), power));
        const float b = static_cast<float>(std::pow(static_cast<double>(workingShape_->value(i + 1)), power));
        const double da = static_cast<double>(a) - zMin;
        const double db = static_cast<double>(b) - zMin;
        for (int j = 0; j < columns_; ++j) {
            const double wL = weights.get(j);
            const double wR = weights.get(j + 1);  // 0.0 past the last column edge
            const double p = a - da * wL;
            const double r = a - da * wR;
            const double q = b - db * wL;
            const double s = b - db * wR;
            zUp_[i][j] = static_cast<float>((p + r) * 0.5);
            zDown_[i][j] = static_cast<float>((q + s) * 0.5);
            zLeft_[i][j] = static_cast<float>((p + q) * 0.5);
            zRight_[i][j] = static_cast<float>((r + s) * 0.5);
        }
    }
    nasal_.shapeChanged();
}

double ReferenceMesh::advance() {
    const int n = rows_;
    const int w = columns_;

    // The velum: the port junction, half a step from every junction of the port row, takes what
    // their fifth ports sent at the last sample and answers them; the branch runs one sample.
    double nostrils = 0.0;
    if (nasal_.open()) {
        nostrils = nasal_.advanceRow(portAdmittances(), outPort_, inPort_);
    } else if (nasal_.ringing()) {
        nostrils = nasal_.ringDownRow();
    }
    nasal_.followVelum();
    const bool open = nasal_.open();
    if (!open) {
        std::fill(inPort_.begin(), inPort_.end(), 0.0f);
        std::fill(outPort_.begin(), outPort_.end(), 0.0f);
    }
    const int portRow = nasal_.portJunction();
    const std::vector<double> yPort = open ? portAdmittances() : std::vector<double>(w, 0.0);

    // Scatter: the junction pressure is twice the admittance-weighted mean of the incoming waves,
    // through the fifth port too in the port row while the velum is open.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < w; ++j) {
            const double yUp = 1.0 / zUp_[i][j];
            const double yDown = 1.0 / zDown_[i][j];
            const double yLeft = 1.0 / zLeft_[i][j];
            const double yRight = 1.0 / zRight_[i][j];
            const double y5 = open && i == portRow ? yPort[j] : 0.0;
            const double in5 = open && i == portRow ? inPort_[j] : 0.0;
            const double p = 2.0 *
                             (yDown * inDown_[i][j] + yLeft * inLeft_[i][j] + yRight * inRight_[i][j] +
                              yUp * inUp_[i][j] + y5 * in5) /
                             (yRight + yDown + yLeft + yUp + y5);
            pressure_[i][j] = static_cast<float>(p);
            const double stored = pressure_[i][j];
            outRight_[i][j] = static_cast<float>(stored - inRight_[i][j]);
            outDown_[i][j] = static_cast<float>(stored - inDown_[i][j]);
            outLeft_[i][j] = static_cast<float>(stored - inLeft_[i][j]);
            outUp_[i][j] = static_cast<float>(stored - inUp_[i][j]);
            if (open && i == portRow) outPort_[j] = static_cast<float>(stored - in5);
        }
    }

    // Propagate: each wave crosses to the neighbour; the ends and the walls reflect.
    const float e = static_cast<float>(excitation());
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < w; ++j) {
            inUp_[i][j] = i == 0
                              ? static_cast<float>(static_cast<double>(glottisReflection) * outUp_[0][j] + e)
                              : outDown_[i - 1][j];
            inDown_[i][j] = i == n - 1
                                ? static_cast<float>(static_cast<double>(lipReflection) * outDown_[n - 1][j])
                                : outUp_[i + 1][j];
            inLeft_[i][j] = j == 0 ? static_cast<float>(static_cast<double>(wallReflection) * outLeft_[i][0])
                                   : outRight_[i][j - 1];
            inRight_[i][j] =
                j == w - 1 ? static_cast<float>(static_cast<double>(wallReflection) * outRight_[i][w - 1])
                           : outLeft_[i][j + 1];
        }
    }

    // The lips let through 1.9 times the down wave of the inner columns: their sum on the 44.1 kHz
    // grid (3 inner columns), and three times their mean on every grid, which is the same level;
    // scaled by the lip diameter (20 / profile value).
    double s = 0.0;
    for (int j = 1; j <= w - 2; ++j) s += (1.0 - static_cast<double>(lipReflection)) * outDown_[n - 1][j];
    if (w > 2) s *= 3.0 / static_cast<double>(w - 2);
    return s * 20.0 / workingShape_->value(n) + 3.0 * nostrils;
}

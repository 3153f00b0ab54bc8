#pragma once

#include <cstddef>
#include <vector>

#include "models/GlottisTermination.h"
#include "models/LipRadiation.h"

// The boundaries of the waveguide mesh in the physical acoustics: the lips, the yielding side
// walls and the glottis, in place of the classic fixed reflections.
//
// - Lips: every column of the lip row sends its down wave into the radiation load of the lip
//   opening (LipRadiation, the same piston in a baffle as the chain's), and the output is the
//   radiated sound: the volume velocity through the lips, the lip area times the mean of the
//   columns' forward less backward waves, which the flow-derivative excitation turns into the
//   rate of change of the flow the glottis drives (as in PhysicalChain.h).
// - Side walls: each wall junction reflects through the wall's impedance per unit area, M s + R + K / s
//   (Ishizaka, French and Flanagan 1975), seen from the air: Gamma = (zeta - 1) / (zeta + 1) with
//   zeta = g (M s + R + K / s) / (rho c). The mesh has a fixed width D, a tube of diameter d has
//   the wall S = pi d around an area A = pi d^2 / 4; g = 2 A / (S D) = d / (2 D) gives the mesh's
//   two side walls per unit length the admittance the tube's wall has per unit of its air, so
//   the walls load the plane wave as in the chain, once halved (PhysicalMeshEnds.cpp says why).
//   The viscous and thermal losses of the chain (alpha = (S / A) lossPerCurvature per cm, at
//   1 kHz) enter here too, as a conductance in parallel with the wall: a shunt G per unit wall
//   area attenuates a plane wave by G rho c S / (2 A), so rho c G = 2 lossPerCurvature gives the
//   chain's alpha whatever the section (a stated simplification: the viscous part is a series
//   loss in a tube, but small losses attenuate the wave alike wherever they sit); the mesh takes
//   half of it (PhysicalMeshEnds.cpp says why). Bilinear
//   transform, second order, one filter per wall junction with coefficients per row.
// - Glottis: every column of the glottis row reflects through the same GlottisTermination
//   filter as the chain's (the glottal impedance against the first row's rho c / A), and the
//   excitation is added to what it sends up the tract.
class PhysicalMeshEnds {
public:
    // Allocates: not on the audio thread.
    PhysicalMeshEnds(std::size_t rows, std::size_t columns, double sampleRate, double widthCm);

    // Coefficients from the N + 1 profile values (inverse diameters, 1/m); no allocation.
    void reshape(const float* profile);
    void clear();

    // Puts the lip reflections where the mesh's scatter reads them (`reflected[j]`, one per
    // column) from the down waves that reached the lips (`arriving[j]`), and returns the
    // radiated sound.
    double lips(const float* arriving, float* reflected);
    // Puts the glottis reflections plus `excitation` where the mesh's scatter reads them
    // (`sent[j]`, one per column) from the up waves that reached the glottis (`arriving[j]`).
    void glottis(const float* arriving, float* sent, float excitation);
    // The wall of row r on the left (0) or right (1): the reflection of the wave `arriving`.
    float wall(std::size_t row, int side, float arriving) {
        double* s = state_.data() + 4 * (2 * row + static_cast<std::size_t>(side));
        const double x = arriving;
        const double y = n0_[row] * x + n1_[row] * s[0] + n2_[row] * s[1] - d1_[row] * s[2] - d2_[row] * s[3];
        s[1] = s[0];
        s[0] = x;
        s[3] = s[2];
        s[2] = y;
        return static_cast<float>(y);
    }

    const LipRadiation& lipRadiation() const { return lip_; }
    const GlottisTermination& glottisTermination() const { return glottis_; }

private:
    std::size_t rows_;
    std::size_t columns_;
    double sampleRate_;
    double width_;                                // cm
    LipRadiation lip_;                            // the coefficients all columns share
    std::vector<double> lipIn_, lipOut_;          // per column: last arriving and reflected wave
    GlottisTermination glottis_;                  // the coefficients all columns share
    std::vector<double> glottisIn_, glottisOut_;  // per column: last arriving and reflected wave
    std::vector<float> diameter_;                 // per profile point, cm
    std::vector<float> n0_, n1_, n2_, d1_, d2_;   // wall reflection per row (d0 = 1)
    std::vector<double> state_;                   // per wall junction: x1, x2, y1, y2
    double lipArea_ = 0.0;
    double outputScale_ = 0.0;
};

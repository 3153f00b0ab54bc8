#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "models/physical/GlottisTermination.h"
#include "models/physical/LipRadiation.h"
#include "models/physical/MeshEndKernels.h"
#include "models/physical/PiriformFossae.h"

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
//   the walls load the plane wave as in the chain, once halved (meshWallFactor says why).
//   The wall is run as what it is, a mass on a spring: its velocity per unit pressure,
//   v = P / (M s + R + K / s), is a second-order filter by the bilinear transform whose history is
//   the velocity itself (as WallShunt does in the chain), and the arriving wave p+ drives it with
//   the flow p+ - p- = (rho c / g) v, P = p+ + p-, solved for p- without delay. So a wall whose
//   row widens or narrows in a glide keeps moving as it moved; only its coupling to the air
//   follows the new diameter. (A reflection filter run on the waves' own history, the first
//   version, made the wall's velocity jump with g: through the two seconds of glides and slider
//   moves of the equivalence test the output strayed by up to 5 % of its peak from the moving
//   wall.) The filter's poles are the wall's alone, shared by every row and kept in double
//   precision; only the coupling is per row.
//   The viscous and thermal losses of the chain (alpha = (S / A) lossPerCurvature per cm, at
//   1 kHz) enter here too, as a conductance G in parallel with the wall: the wave's flow into the
//   side is then (rho c / g) ((b + G) P + h). A shunt G per unit wall area attenuates a plane
//   wave by G rho c S / (2 A), so rho c G = 2 lossPerCurvature gives the chain's alpha whatever
//   the section (a stated simplification: the viscous part is a series loss in a tube, but small
//   losses attenuate the wave alike wherever they sit); the mesh takes meshLossFactor of it.
// - Glottis: every column of the glottis row reflects through the same GlottisTermination
//   filter as the chain's (the glottal impedance against the first row's rho c / A), and the
//   excitation is added to what it sends up the tract.
// - Piriform fossae (when chosen for the run): every junction of the row nearest their height above
//   the glottis gains a fifth port into a closed side branch (PiriformFossae, one line per column),
//   as the nasal port's row does (MeshNasalPort.h), so that the row's plane wave meets them as the
//   chain's junction does: a plane wave sees sqrt(2) times its waveguides' admittance at a junction
//   of the mesh, so each junction's fifth port admits sqrt(2) a, a the pair's area, beside its four
//   ports' sum Y; with q = sqrt(2) a / Y the four-port pressure p4 of the sweep becomes
//   p5 = (p4 + 2 q f) / (1 + q), f the wave coming back up the junction's line, and every wave
//   leaving the junction changes by p5 - p4. (Side branches at the two side walls alone, tried
//   first, excited the wide mesh's cross modes: F3 of /A/ and /O/ fell by a quarter.)
class PhysicalMeshEnds {
public:
    // A plane wave along the mesh meets the side wall through one of its junctions' four ports, and
    // the wall's load on it came out half of what d / 2D predicts: the uniform 3 cm^2 tube's first
    // resonance rose by a wall resonance of 142 Hz instead of the chain's (and the closed-tube
    // formula's) 210 Hz. Halving the wall impedance against the air restores it (measured, not
    // derived).
    static constexpr double meshWallFactor = 0.5;
    // The viscous and thermal losses at the chain's frequency, and the share of them the side
    // walls take. Without them the mesh's uniform tube already had the chain's B1 (44 Hz, the
    // chain's losses included): the mesh damps its plane wave by some 10 Hz more than the tube
    // does. With the whole of the chain's losses its B1 and B2 came out a third wider than the
    // chain's; with half of them within a sixth (measured, not derived), and B1 of /ae/ rose from
    // 38 to 46 Hz.
    static constexpr double lossFrequency = 1000.0;
    static constexpr double meshLossFactor = 0.5;
    // The output is the lip volume velocity over this area (cm^2), as the chain's.
    static constexpr double referenceArea = 5.0;

    // Allocates: not on the audio thread.
    PhysicalMeshEnds(std::size_t rows, std::size_t columns, double sampleRate, double widthCm);

    // Coefficients from the N + 1 profile values (inverse diameters, 1/m); no allocation.
    void reshape(const float* profile);
    void clear();
    // Closes the glottis and the lips rigidly (every wave returns whole) and makes the side walls
    // rigid and free of losses: a mesh that keeps every bit of energy it is given (tests of energy).
    // Takes effect with the next reshape.
    void makeLossless();
    // Opens the piriform fossae of an adult from the row nearest their height, rows being
    // `rowLength` cm apart. Allocates; before the run (and before reshape).
    void hangPiriformFossae(double rowLength);
    // The row they open from, and the fossae; null when none.
    std::size_t fossaRow() const { return fossaRow_; }
    const PiriformFossae* fossae() const { return fossae_.get(); }
    // The fossa row's waves as the mesh's sweep left them, each pointer at the row's first junction.
    struct FossaRow {
        float* up;               // sent up at this sample
        float* left;             // sent left at this sample
        float* down;             // sent down at this sample
        float* right;            // sent right at this sample
        const float* arrivedUp;  // what arrived from the row before at this sample
    };
    // After the mesh's sweep: the fossa row's junctions with their fifth ports.
    void scatterFossae(const FossaRow& row);
    // The energy on the fossae's lines in the mesh's units, given the sum of the four admittances
    // of a fossa row junction in those units.
    double fossaEnergy(double junctionAdmittance) const;

    // Puts the lip reflections where the mesh's scatter reads them (`reflected[j]`, one per
    // column) from the down waves that reached the lips (`arriving[j]`), and returns the
    // radiated sound.
    double lips(const float* arriving, float* reflected);
    // Puts the glottis reflections plus `excitation` where the mesh's scatter reads them
    // (`sent[j]`, one per column) from the up waves that reached the glottis (`arriving[j]`).
    void glottis(const float* arriving, float* sent, float excitation);
    // The side walls of every row, one sample: the wave that arrived at row r's left wall is
    // `left[r * stride]`, its reflection goes to `leftBack[r * stride]`; the right walls read
    // `right` and write `rightBack` alike. All walls at once, gathered into one table per side, so
    // that the walls run as vectors across the rows (MeshEndKernels.h).
    void walls(std::size_t stride, const float* left, float* leftBack, const float* right, float* rightBack);
    // The loops compiled for `unit` (the mesh's own), or for the baseline if the processor lacks it.
    void useVectorUnit(VectorUnit unit) { kernels_ = MeshEndKernels::forUnit(unit); }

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
    // The wall's velocity per unit pressure, v = b (1 - z^-2) P / (1 + a1 z^-1 + a2 z^-2).
    double b_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    double sideAdmittance_ = 0.0;  // rho c (b + G): the wall and the loss conductance beside it
    // The walls' tables hold the rows rounded up to a multiple of 8, so that the kernels run in
    // whole vectors; the walls past the last row have keep and push 0 and never a wave.
    std::size_t wallRows_;
    // Per row, with G = rho c b / g: p- = keep p+ - push h, keep = (1 - G) / (1 + G) and
    // push = (rho c / g) / (1 + G), h the velocity's history.
    std::vector<float> keep_, push_;
    // Per wall junction, the rows' left walls first and then their right walls: the pressure at
    // the wall and its velocity at the last two samples, in two tables each that swap roles every
    // sample (`older_` holds the older), and the waves arriving and leaving.
    std::vector<double> pressure_[2], velocity_[2];
    int older_ = 0;
    std::vector<float> wallWaves_;
    MeshEndKernels kernels_ = MeshEndKernels::forUnit(bestVectorUnit());
    double lipArea_ = 0.0;
    double outputScale_ = 0.0;
    bool lossless_ = false;
    std::unique_ptr<PiriformFossae> fossae_;
    std::size_t fossaRow_ = 0;
    double fossaShare_ = 0.0;  // q = sqrt(2) a / Y
};

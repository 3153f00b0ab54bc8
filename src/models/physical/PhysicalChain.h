#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "models/physical/ChainKernels.h"
#include "models/physical/GlottisTermination.h"
#include "models/physical/LipRadiation.h"
#include "models/physical/WallShunt.h"
#include "realtime/VectorUnit.h"

class Airflow;
class NasalBranch;
class PhysicalNasalBranch;
class SynthSettings;
class PiriformFossae;

// The physical acoustics of the one-dimensional tract: the same Kelly-Lochbaum cascade as the
// classic chain (one section per sample, junction i between profile points i and i+1), with what a
// real tract adds (after Liljencrants 1985 and Story 1995):
//
// - The impedance of a section is rho c / A with A its own area (the area power of the classic
//   mode does not apply).
// - The walls yield: every junction carries a mass-resistance-stiffness shunt sized by the wall
//   area around it (WallShunt).
// - Viscous friction and heat conduction at the walls attenuate each wave by alpha l per section,
//   alpha = R_v / 2 Z0 + G_h Z0 / 2 (Flanagan 1972) with R_v and G_h sized by the section's
//   perimeter and area. Both grow with the square root of frequency; they are taken at 1 kHz, a
//   constant per section (the simplification of Liljencrants' real-time tract).
// - The lips end the tube with the radiation impedance of their opening (LipRadiation), and the
//   output is the radiated sound, which is proportional to the rate of change of the volume
//   velocity through the lips (Flanagan 1972): p = rho / (4 pi r) dU/dt. The excitation tables are
//   a glottal flow derivative (the LF pulse) and white noise, so the derivative is taken at the
//   source, as Fant does for the radiation of a linear tract: driven by dUg/dt, the lip volume
//   velocity A (p+ - p-) / (rho c) is dU/dt of the flow the glottis would drive, the radiated
//   sound itself. It grows with the lip area: a wide mouth is louder.
// - The glottis ends the tube with the impedance of a glottis, a resistance and the inertance of
//   the glottal slit (GlottisTermination): lossy for F1, nearly closed for the resonances of the
//   larynx tube above it; one fixed impedance, without the flow dependence of a vibrating glottis.
//
// - The piriform fossae (PiriformFossae), when chosen for the run, hang from the junction nearest
//   their opening above the glottis: a closed side branch whose flow joins that junction's balance.
// - A nasal branch (PhysicalNasalBranch) hangs from the junction at the velopharyngeal port. With
//   the port open that junction is a three-port loaded junction and the nostrils' radiation joins
//   the lips'; closed, the branch takes no part and the chain computes what it computes without it.
//
// Waves, walls and lips run in double precision: the wall filters' poles lie within a few
// thousandths of the unit circle at the highest rate.
class PhysicalChain {
public:
    // `junctions` junctions of sections `sectionLength` cm long at `sampleRate`. Allocates.
    PhysicalChain(std::size_t junctions, double sampleRate, double sectionLength);
    ~PhysicalChain();

    // Hangs the nasal tract laid out by `layout` (which also glides the velum) from the port's
    // junction. Allocates; before the run.
    void hangNasalBranch(NasalBranch& layout);
    // Lets the lungs drive air through the tube (Airflow: mean flow, bursts, turbulence noise).
    // Allocates; before the run. Without it the chain is driven by the excitation alone.
    void letAirFlow(const SynthSettings* settings);
    // Hangs the piriform fossae of an adult from the junction nearest their opening. Allocates;
    // before the run.
    void hangPiriformFossae();

    // The inner loops run on this vector unit (the widest the processor has unless chosen
    // otherwise); every unit computes the same numbers to the last bit.
    void useVectorUnit(VectorUnit unit);
    VectorUnit vectorUnit() const { return unit_; }

    // Coefficients from the N + 1 profile values (inverse diameters, 1/m). No allocation.
    void reshape(const float* profile);
    // One sample with the excitation e entering at the glottis; returns the radiated sound.
    double advance(float e);
    void clear();

    // Loss constant per section: alpha = lossPerCurvature * S / A, at this frequency.
    static constexpr double lossFrequency = 1000.0;
    // The output is the lip volume velocity (area in cm^2 times the pressure waves) over this
    // area, so that the vowels sound about as loud as in the classic model.
    static constexpr double referenceArea = 5.0;

    const WallShunt& walls() const { return walls_; }
    const LipRadiation& lips() const { return lips_; }
    const GlottisTermination& glottis() const { return glottis_; }
    // Per-section wave gain (viscous and thermal loss), N + 1 points.
    const std::vector<double>& sectionGain() const { return gain_; }
    // What the nostrils radiated at the last sample, in the output's units (0 with the port closed).
    double nostrilOutput() const { return nostrilOutput_; }
    // The nasal branch, or null when none hangs from the chain.
    const PhysicalNasalBranch* nasalBranch() const { return nasal_.get(); }
    // The airflow, or null when the air does not flow.
    const Airflow* airflow() const { return airflow_.get(); }
    // The piriform fossae and the junction they hang from, or null when none hang from the chain.
    const PiriformFossae* piriformFossae() const { return fossae_.get(); }
    PiriformFossae* piriformFossae() { return fossae_.get(); }
    std::size_t fossaJunction() const { return fossaJunction_; }

    // Attenuation (nepers per cm) of a section with this profile value.
    static double attenuation(double inverseDiameter);

private:
    // Scatters every junction (the port's as the nasal branch's three-port while the port is open,
    // the branch taking its sample then) and glides the velum; returns the nostrils' volume velocity.
    double scatter(double* rightIn, double* leftIn, double* rightOut, double* leftOut);
    // Scatters junctions begin .. end - 1, the fossae's as a loaded junction when it lies there.
    void scatterWalls(std::size_t begin, std::size_t end, const double* rightIn, const double* leftIn,
                      double* rightOut, double* leftOut);

    std::size_t n_;
    double sampleRate_;
    double length_;  // cm
    VectorUnit unit_ = VectorUnit::Baseline;
    ChainKernels kernels_;
    WallShunt walls_;
    LipRadiation lips_;
    GlottisTermination glottis_;
    std::vector<double> rightIn_, leftIn_, rightOut_, leftOut_;
    std::vector<double> gain_;  // per profile point: the wave's gain across that section
    double lipArea_ = 0.0;      // cm^2
    double outputScale_ = 0.0;
    double perCurvature_;  // lossPerCurvature at lossFrequency
    std::unique_ptr<PhysicalNasalBranch> nasal_;
    std::unique_ptr<Airflow> airflow_;
    double nostrilOutput_ = 0.0;
    std::unique_ptr<PiriformFossae> fossae_;
    std::size_t fossaJunction_ = 0;
    double fossaLeft_ = 0.0, fossaRight_ = 0.0, fossaWall_ = 0.0;  // that junction's areas and wall
};

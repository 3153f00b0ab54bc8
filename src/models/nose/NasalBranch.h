#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "models/classic/BiquadFilter.h"
#include "models/nose/ParanasalSinus.h"
#include "settings/RelaxedAtomic.h"

class AreaFunction;
class SynthSettings;

// The nasal tract as a side branch of the vocal tract, joined to it at the velopharyngeal port.
//
// The branch is a Kelly-Lochbaum cascade of its own, on the same spatial step as the tract it hangs
// from: M = trunc(nasalLength / step) junctions over the nasal area function of Dang, Honda and
// Suzuki (1994), "XRay\Nasal", which runs from the port to the nostrils. Its first section is the
// port itself, whose area the velum sets (settings `velumArea`, 0 = closed .. maxVelumArea cm²);
// the port glides to a new area linearly over velumGlideSeconds, as the tract's sections glide.
// The nostrils close the far end like the lips: a fixed reflection (nostrilReflection: the chain's
// -0.85, the mesh's -0.9), or, with the chain's lip filter on, the same first-order radiation
// low-pass with that gain. What the nostrils let through is added to what the lips radiate.
//
// The port opens onto the tract at a three-port scattering junction (Smith, "Physical Audio Signal
// Processing", parallel junction of N waveguides): the pressure of the junction is twice the
// admittance-weighted mean of the three arriving pressure waves, p = 2 sum(Y_i a_i) / sum(Y_i), and
// each port sends back p - a_i. Power arrives as sum(Y_i a_i^2) and leaves as sum(Y_i (p - a_i)^2),
// which are equal for this p: the junction neither makes nor loses energy. The admittances are the
// reciprocals of the powered profile values on the junction's three sides (glottis side, lip side,
// port). In the mesh the port opens across a whole row instead (MeshNasalPort.h): every junction
// of the row gains a fifth port, and those ports meet the branch in one junction of the same kind.
//
// A closed port (area 0, no glide running) takes no part at all: the tract's junction at the port
// stays the two-port junction it always was, the branch is not computed and its waves are cleared,
// so the model sounds exactly, sample for sample, as the model without a nasal tract. Closing the
// port does not cut the nasal murmur off: when the glide arrives at 0 the branch is uncoupled from
// the tract (the tract's junction is its two-port junction again) but keeps running behind the
// shut velum, which reflects its waves rigidly, for ringSeconds, while what it holds dies away
// through the nostrils, as a real nasal tract's sound does. Only then are its waves cleared, by
// which time they have decayed far below hearing, so the murmur fades to silence without a step.
//
// The port has a length of its own, the same at every rate: its one-sample section (c T, 1.56 cm at
// 22.05 kHz, 0.19 cm at 176.4 kHz) is given the area that makes it as constricting as a port of
// 0.78 cm (portSectionArea), so that a small opening passes the same murmur at every rate. So far
// in the chains only: the meshes' port is still one section of c T.
//
// The port sits at portPlace of the tract's length from the glottis, 45 %: there the oral cavity
// that a nasal consonant closes off spans the velum-to-alveolar ridge (/n/) and velum-to-lips (/m/)
// distances of an adult male, and the anti-resonances of /m/, /n/ and /N/ fall where Fujimura (1962)
// measured them (docs/nasals.md has the measurements behind the choice).
//
// With the settings' `sinuses` on, the paranasal sinuses hang from the branch as Helmholtz side
// cavities (ParanasalSinus.h): the junction nearest each sinus's opening becomes a loaded junction
// whose pressure the sinus's flow joins, p = (2 sum(a / z) - s h) / (sum(1 / z) + s g), s the
// junction's admittance per cm^2 of its sections' area, so that the sinus loads the passage in the
// proportion the physical tube's areas give it.
class NasalBranch {
public:
    // `oralSections` is the tract's junction count; the branch is built from the settings' nasal
    // length, spatial step, sample rate and area power.
    NasalBranch(SynthSettings* settings, std::uint16_t oralSections);
    ~NasalBranch();

    NasalBranch(const NasalBranch&) = delete;
    NasalBranch& operator=(const NasalBranch&) = delete;

    // Junctions of a nasal tract of `nasalLength` metres on a grid of `spatialStep` metres: the
    // whole steps it holds, counted as the panel's readouts count them.
    static std::uint16_t sectionsFor(float nasalLength, float spatialStep);
    // The length of the branch's sections: the distance sound travels in one sample, c T. That is
    // the chain's step; the mesh's is sqrt(2) times longer, because waves cross a rectilinear mesh
    // at 1/sqrt(2) of a step per sample, while a line of one-sample sections passes one per sample.
    static float stepFor(const SynthSettings& settings);
    // The tract junction the port opens onto: junction k lies between profile points k and k+1,
    // at (k + 1/2) / N of the tract; the one nearest portPlace.
    static std::uint16_t portJunctionFor(std::uint16_t oralSections);
    // The profile value (inverse equivalent diameter, 1/m) of a port of `area` cm², as the area
    // functions convert their areas; a closed port gets the closed value.
    static float portProfileValue(float area);
    // The area the port's one-sample section is given so that it constricts as a port of its own
    // length would: a short narrow section of length l and area A between wider ones acts as an
    // inertance rho l / A, so a section of c T standing for a port l long carries A c T / l. The
    // port's length is c / portLengthRate (0.78 cm): the same at every rate, and exactly one
    // section at 44.1 kHz, where the section's area is the port's own. In the chains (`dimension`
    // 1); the meshes' port keeps its one section of c T.
    static float portSectionArea(float area, std::uint32_t sampleRate, std::uint16_t dimension);
    // ringSeconds in samples at `sampleRate`.
    static std::uint32_t ringLengthFor(std::uint32_t sampleRate);
    // The profile value of the port's section as it stands now (portSectionArea of portArea).
    float portValue() const;

    // Takes the lip filter's coefficients for the nostrils (call after the lip filter is set).
    void useRadiationFilter(const BiquadFilter& lipFilter);
    // Recomputes the branch's reflection coefficients if the area power changed.
    void shapeChanged();

    // True when the port is open and the branch takes part in the sample.
    bool open() const { return open_; }
    // True while the port is shut but the branch still rings down behind it (ringDown).
    bool ringing() const { return ringing_; }
    std::uint16_t sectionCount() const { return sections_; }
    std::uint16_t portJunction() const { return portJunction_; }
    // The port's area as it stands now (cm²), gliding towards the settings' velumArea; the port's
    // section carries portSectionArea of it.
    float portArea() const { return portArea_; }
    // What the nostrils radiated at the last sample (0 while the port is closed): the nasal murmur
    // alone, without the lips' share of the output.
    double nostrilOutput() const { return nostrilOutput_; }

    // One sample of an open branch: scatters the three-port junction at the port, given the tract's
    // powered profile values on its glottis side (zGlottis) and lip side (zLips) and the waves
    // arriving from them, writes the waves leaving towards the lips and the glottis, then scatters
    // and propagates the branch and returns what the nostrils radiate.
    double advance(double zGlottis, double zLips, float fromGlottis, float fromLips, float& toLips,
                   float& toGlottis, bool radiationFilterOn);

    // One sample of an open branch whose port junction the caller scatters (the mesh's port row,
    // MeshNasalPort.h): `intoBranch` is the wave that junction sends into the port's section, read
    // from portWave() before this call; scatters and propagates the branch and returns what the
    // nostrils radiate.
    double advanceFrom(float intoBranch, bool radiationFilterOn);
    // One sample of a branch ringing down behind the shut port: nothing enters the port's
    // section, whose closed area reflects the nasal tract's waves at the velum nearly rigidly;
    // scatters and propagates the branch and returns what the nostrils radiate. Clears the branch
    // when it has rung for ringSeconds. The tract's junction is its own two-port one meanwhile.
    double ringDown(bool radiationFilterOn);
    // The wave arriving at the port junction from the branch (sent at the last sample).
    float portWave() const { return portIn_; }
    // The powered impedance of the port's section, from the port's present area.
    double portImpedance() const { return impedance_[0]; }
    // The profile value (inverse diameter, 1/m) at the nostrils.
    float nostrilValue() const;
    // The profile value of the measured nasal tract's point j, 0 (just past the port) .. M - 1 (the
    // nostrils): the branch's points 1 .. M.
    float nasalValue(std::uint16_t j) const;

    // Follows the settings' velum area: begins a glide when the target changed and takes one glide
    // step. When the port arrives closed the branch starts ringing down (ringDown). Call once per
    // sample, after advance or ringDown. Mostly the velum stands where it was asked to, and this
    // is one comparison.
    void followVelum() {
        if (sections_ == 0 || (!gliding_ && velumArea_->load() == glideTarget_)) return;
        moveVelum();
    }

    // Silences the branch's waves and the nostrils' filter.
    void clearWaves();

    // Reflection of the nostril end when the radiation filter is off (tests of energy close it
    // with +1; the model radiates with the lips' -0.85).
    float nostrilReflection = -0.85f;

    static constexpr double portPlace = 0.45;          // from the glottis, as a fraction of the tract
    static constexpr float maxVelumArea = 2.0f;        // cm², a wide open velopharyngeal port
    static constexpr float velumGlideSeconds = 0.05f;  // the port opens and closes in 50 ms
    // How long the branch rings down behind the shut port before it is cleared: the nasal tract
    // loses most of a wave at the nostrils on every round trip, so in 0.3 s what it held when the
    // port shut has decayed by well over 100 dB (docs/design/nasals-velum-port.md).
    static constexpr float ringSeconds = 0.3f;
    // The rate at which the port's own length, c / portLengthRate = 0.78 cm, is one section.
    static constexpr std::uint32_t portLengthRate = 44100;

    // The paranasal sinuses on the branch, or null when the run has none.
    ParanasalSinuses* sinuses() { return sinuses_ ? &*sinuses_ : nullptr; }
    const ParanasalSinuses* sinuses() const { return sinuses_ ? &*sinuses_ : nullptr; }

    const std::vector<float>& reflection() const { return reflection_; }
    // The energy the branch's waves hold: each wave on a delay line squared over the impedance of
    // its section, sum a^2 / z (the tests of a lossless tract balance it against the tract's).
    double waveEnergy() const;
    // The part of it the paranasal sinuses hold (0 without them).
    double sinusEnergy() const;

private:
    void portChanged();
    void scatterBranch();
    double propagateBranch(float intoBranch, bool radiationFilterOn);
    void scaleSinuses();
    void loadSinuses();

    // followVelum's work when the target changed or the port glides.
    void moveVelum();

    SynthSettings* settings_;
    const RelaxedAtomic<float>* velumArea_;  // the settings' port area, cm²
    std::uint16_t sections_ = 0;
    std::uint16_t portJunction_ = 0;
    std::unique_ptr<AreaFunction> shape_;  // the nasal area function on sections_ points past the port
    std::vector<float> impedance_;         // M + 1 powered points: the port, then the nasal tract
    std::vector<float> reflection_;        // M junctions
    std::vector<float> rightIn_, leftIn_, rightOut_, leftOut_;
    float portIn_ = 0.0f;  // the wave arriving at the port junction from the branch
    double nostrilOutput_ = 0.0;
    float power_ = -1.0f;  // the area power the reflections were computed for
    BiquadFilter nostrilFilter_;
    std::optional<ParanasalSinuses> sinuses_;
    // Per loaded junction: s = sum(1/z) / sum(A), and the admittances 1/z of its two sections.
    std::array<double, ParanasalSinuses::most> sinusScale_{}, sinusLeft_{}, sinusRight_{};

    bool open_ = false;
    bool ringing_ = false;
    std::uint32_t ringCount_ = 0;   // samples rung down so far
    std::uint32_t ringLength_ = 0;  // ringSeconds in samples
    bool gliding_ = false;
    float portArea_ = 0.0f;
    float glideFrom_ = 0.0f;
    float glideTarget_ = 0.0f;
    std::uint32_t glideCount_ = 0;
    std::uint32_t glideLength_ = 0;
};

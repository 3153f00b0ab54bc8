#pragma once

#include <cstddef>
#include <vector>

#include "models/airflow/MeanFlow.h"
#include "models/airflow/NoiseSources.h"
#include "models/airflow/TurbulenceNoise.h"

class SynthSettings;

// The glottis' airway, as a score or the panel sets it: voiced (the folds vibrate about a narrow
// mean opening), spread (apart, voiceless: /h/, aspiration, voiceless fricatives and stops) or
// closed (no flow).
enum class GlottisAirway : int { Voiced = 0, Spread = 1, Closed = 2 };

// Airflow in the one-dimensional physical tract: what the lungs drive through the glottis and the
// tract's narrowest place, and the noise that flow makes. It owns the mean-flow solver (MeanFlow)
// and two turbulence sources (TurbulenceNoise): one just downstream of the constriction, one at a
// spread glottis (aspiration). The chain calls it at two points of each sample:
//
// - glottisWave(e): the wave the glottis sends up the tube. The voice (the excitation e) is scaled
//   by the pressure across the glottis, sqrt((Ps - Po - Pth) / (Ps0 - Pth)) with Pth the phonation
//   threshold and Ps0 the default lung pressure: an open vowel at the default lung pressure keeps
//   its level within a part in a thousand, while voicing dies behind a closure as the cavity
//   pressure Po nears Ps (the voice bar of /b d g/). A spread glottis adds aspiration.
// - inject(...): after the junctions have scattered, the constriction's noise enters as a pressure
//   (dipole) source at the junction `obstacleDistance` downstream of the constriction, where the
//   jet meets teeth or wall (half the source pressure pushes the forward wave, half pulls the
//   backward one), and the rate of change of the constriction's mean flow enters as a volume
//   velocity source at the constriction's exit (the release's transient, the burst's onset).
//
// Units: the excitation is a glottal flow derivative scaled so that 0.5, the negative peak of the
// pulse tables, stands for 4e5 cm^3/s^2 (a male voice's maximum flow declination rate, Holmberg et
// al. 1988) entering a section of 1 cm^2, i.e. one unit is a pressure rate of pressureRateScale
// dyn/cm^2/s. The physical sources are converted with it. No allocation after construction.
class Airflow {
public:
    static constexpr double pressureRateScale = 1.14e-3 * 3.43e4 * 8.0e5;  // dyn/cm^2/s per unit
    static constexpr double defaultLungPressure = 800.0;                   // Pa
    static constexpr double phonationThreshold = 200.0;                    // Pa (Titze 1994)
    // Mean glottal opening of each airway, cm^2 (Stevens 1998 ch. 2).
    static constexpr double voicedGlottis = 0.05;
    static constexpr double spreadGlottis = 0.25;
    static constexpr double closedGlottis = 1e-6;
    // The folds move between these openings with this time constant, s.
    static constexpr double glottisSeconds = 0.012;
    // The lung pressure follows its setting with this time constant (from 0 as the run starts), s.
    static constexpr double lungSeconds = 0.015;
    // The jet strikes its obstacle this far downstream of the constriction, cm.
    static constexpr double obstacleDistance = 1.0;
    // A source on a wall (the glottis' jet, a constriction far from the teeth) radiates weaker than
    // one at an obstacle (Shadle 1985): -10 dB in amplitude, a stated choice.
    static constexpr double wallSourceFactor = 0.316;
    // Constrictions within this distance of the lip opening have the teeth or the lower lip in
    // their jet's path: the alveolar and post-alveolar ones and the lips themselves.
    static constexpr double obstacleZone = 4.0;  // cm

    Airflow(const SynthSettings* settings, std::size_t junctions, double sampleRate, double sectionLength);

    // The velopharyngeal port's junction (the nose leaks air when the port opens behind the
    // constriction).
    void setNasalPort(std::size_t junction);
    // The mean flow is slow beside the acoustics: while the shape glides, its resistances, its
    // cavity and the sources' places are taken anew at most this often (a control rate of 10 kHz),
    // not on every sample; the last shape of a glide is taken at most this late. The flow itself
    // is solved on every sample. s.
    static constexpr double reshapeSeconds = 1e-4;

    // The tract's new shape (N + 1 profile values, inverse diameters in 1/m): taken at once if the
    // last was taken reshapeSeconds ago or more, else kept until then.
    void reshape(const float* profile);
    void clear();

    // One sample's mean flow, and the wave the glottis sends up with the excitation e (a shape
    // kept waiting by reshape is taken first once its time has come).
    double glottisWave(double e) {
        if (++sinceReshape_ >= interval_ && pending_) takeShape();
        return step(e);
    }
    // Adds the constriction's sources to the waves leaving the junctions. A source whose
    // obstacle lies beyond the last junction (a constriction at the lips: /f/, /p/'s release)
    // is outside the tube and leaves through outsideWave instead.
    void inject(double* rightOut, double* leftOut) const {
        if (!outside_) {
            rightOut[source_] += 0.5 * noiseWave_;
            leftOut[source_] -= 0.5 * noiseWave_;
        }
        if (!flowOutside_) {
            rightOut[exit_] += flowWave_;
            leftOut[exit_] += flowWave_;
        }
    }
    // What an outside source adds to the forward wave leaving through the lip opening: the half
    // of its pressure that a dipole pushes away from the mouth (0 when the source is inside).
    // A release at the lip point itself adds its whole flow transient there.
    double outsideWave() const {
        return (outside_ ? 0.5 * noiseWave_ : 0.0) + (flowOutside_ ? flowWave_ : 0.0);
    }

    const MeanFlow& meanFlow() const { return flow_; }
    double glottisArea() const { return glottisArea_; }
    // The rms source pressures now sounding (dyn/cm^2): the constriction's and the glottis'.
    double constrictionNoise() const { return constrictionNoise_; }
    double aspirationNoise() const { return aspirationNoise_; }
    std::size_t sourceJunction() const { return source_; }
    // The sources of this sample as waves, for a model that injects them itself (the mesh): the
    // dipole's pressure wave at sourceJunction (or outside), the monopole's at exitJunction.
    double noiseWave() const { return noiseWave_; }
    double flowWave() const { return flowWave_; }
    std::size_t exitJunction() const { return exit_; }
    bool outside() const { return outside_; }
    bool flowOutside() const { return flowOutside_; }
    // The lip opening's area of the shape the flow has taken, cm^2.
    double lipArea() const { return area_[n_]; }
    // The same as places and pascal (the panel's analysis window marks them).
    NoiseSources noiseSources() const {
        return {true, 0.1 * constrictionNoise_, static_cast<double>(source_ + 1) * length_, outside_,
                0.1 * aspirationNoise_};
    }

private:
    void takeShape();
    double step(double e);

    const SynthSettings* settings_;
    std::size_t n_;
    double sampleRate_;
    double length_;
    MeanFlow flow_;
    TurbulenceNoise constrictionSource_;
    TurbulenceNoise glottisSource_;
    std::vector<double> area_, diameter_;
    std::vector<float> profile_;  // the shape waiting to be taken
    bool pending_ = false;
    unsigned interval_ = 1;       // samples in reshapeSeconds
    unsigned sinceReshape_ = 0;   // samples since the shape was last taken
    std::size_t source_ = 0;      // junction of the dipole source
    std::size_t exit_ = 0;        // junction at the constriction's exit
    double exitImpedance_ = 0.0;  // rho c / (A_left + A_right) at the exit, dyn s/cm^5
    double exitScale_ = 0.0;      // rho c / (A_left + A_right) / pressureRateScale there
    bool obstacle_ = false;
    bool outside_ = false;
    bool flowOutside_ = false;  // the constriction is the lip point: its flow leaves outside
    double glottisArea_ = voicedGlottis;
    double glottisPole_ = 0.0;
    double voicing_ = 1.0;
    double lung_ = 0.0;  // dyn/cm^2
    double lungPole_ = 0.0;
    double flowProxy_ = 0.0;  // leaky integral of the voice: the glottal flow's shape
    double flowPeak_ = 1e-9;  // its running peak
    double lastFlow_ = 0.0;
    double noiseWave_ = 0.0;
    double flowWave_ = 0.0;
    double constrictionNoise_ = 0.0;
    double aspirationNoise_ = 0.0;
};

#pragma once

#include <cstddef>
#include <vector>

// The piriform fossae: two blind pouches, left and right of the larynx tube, that open into the
// pharynx a little above the glottis and end closed at their bottom (Dang and Honda 1997, "Acoustic
// characteristics of the piriform fossa in models and humans", JASA 101(1)). Acoustically the pair
// is one short tube closed at its far end hanging from the tract as a side branch: below its
// quarter-wave frequency it is a small compliance that pulls the formants above F1 down a little
// (most where the tract's pressure near the glottis is high, the back vowels' F2); at
// c / 4(L + end correction) its input impedance vanishes and it shorts the tract, an anti-resonance
// of the output, which Dang and Honda measured at 4-5 kHz in speakers and in their casts. A closed
// tube fits those measurements: the pouches have no neck, and a quarter wave over their depth of
// about 2 cm puts the zero in that band; a Helmholtz cavity of the same volume would need a neck
// the anatomy does not show (docs/design/acoustics-speaker.md).
//
// The branch is a waveguide of its own: whatever the junction sends into it comes back after the
// round trip of D samples (the depth there and back, rounded to whole samples, so the zero lies at
// fs / 2D), reflected whole by the closed bottom and scaled by the viscous and thermal loss of the
// way. The junction that carries it balances its flow with the tract's without delay: the wave
// coming back is known before the sample (`incoming`), and the junction sends P less that wave
// into it (`send`). Its admittance is its area, in the physical tube's units (times rho c).
//
// The mesh opens the fossae across a whole row, one line per junction (`lines`): each line carries
// the junction's share, and all of them move on together (`step`).
class PiriformFossae {
public:
    struct Anatomy {
        double area;    // cm^2, the two fossae together
        double depth;   // cm, from the opening to the closed bottom
        double height;  // cm above the glottis where they open
    };
    // An adult man's pair (values and their sources in docs/design/acoustics-speaker.md).
    static Anatomy adult();

    // Allocates the round trip's delay lines: not on the audio thread.
    PiriformFossae(const Anatomy& anatomy, double sampleRate, std::size_t lines = 1);

    double admittance() const { return area_; }
    // Samples there and back.
    std::size_t roundTrip() const { return roundTrip_; }
    // The anti-resonance the branch puts into the tract: where its input impedance vanishes.
    double zeroFrequency() const;
    // The depth the branch acts with: the pouch and the end correction of its opening.
    double effectiveDepth() const { return effectiveDepth_; }

    // The wave returning from the bottom now (on line j).
    double incoming(std::size_t j = 0) const { return gain_ * line_[at_ + j]; }
    // The wave the junction sends into line j at this sample.
    void put(std::size_t j, double wave) { line_[at_ + j] = wave; }
    // Moves every line one sample on, once all were given their waves.
    void step() {
        at_ += lines_;
        if (at_ == line_.size()) at_ = 0;
    }
    // The one line's wave at this sample, and the step.
    void send(double wave) {
        put(0, wave);
        step();
    }

    // Takes out the losses: the branch then returns every bit of energy it is given.
    void makeLossless() { gain_ = 1.0; }
    void clear();
    // The energy on the branch's lines, admittance times the waves squared (as sum y a^2 counts it).
    double energy() const;

    // The junction of a tube of `junctions` junctions of `sectionLength` cm, junction i lying
    // (i + 1/2) sections from the glottis, nearest `height`.
    static std::size_t junctionFor(double height, double sectionLength, std::size_t junctions);

private:
    double area_;
    double effectiveDepth_;
    double sampleRate_;
    double gain_ = 1.0;  // the round trip's loss
    std::size_t roundTrip_ = 1;
    std::size_t lines_ = 1;
    std::vector<double> line_;  // roundTrip_ samples of lines_ waves each
    std::size_t at_ = 0;        // the present sample's first wave
};

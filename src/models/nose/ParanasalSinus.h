#pragma once

#include <array>
#include <cstddef>

// The paranasal sinuses: air cavities in the bones around the nasal cavity, each joined to the
// nasal passage by a narrow opening (its ostium). A cavity of volume V behind a neck of area S and
// effective length l is a Helmholtz resonator: the air in the neck is a mass M = rho l / S, the
// air in the cavity a compliance C = V / (rho c^2), and friction and heat conduction in the neck
// a resistance R. Seen from the nasal passage the sinus is a side branch of admittance
//
//     Y(s) = 1 / (R + s M + 1 / (s C)),
//
// which resonates at f = c / (2 pi) sqrt(S / (V l)). Below that frequency the cavity's compliance
// yields to the passage's pressure and lowers its resonances (the nasal murmur); at it the branch
// shorts the passage, an anti-resonance of the nasal output, with a resonance beside it: a
// pole-zero pair near the sinus's own frequency (Maeda 1982; Dang, Honda and Suzuki 1994).
//
// The branch is made digital by the bilinear transform, integrating the neck's flow U and the
// cavity's pressure p with the trapezoidal rule:
//
//     M (U[n] - U[n-1]) = T/2 (P[n] + P[n-1] - R (U[n] + U[n-1]) - p[n] - p[n-1])
//     C (p[n] - p[n-1]) = T/2 (U[n] + U[n-1])
//
// which solves to U[n] = g P[n] + h, with h known before the sample from the last one. The
// bilinear transform maps a passive admittance to a passive one at every sample rate, and the
// junction that carries the sinus solves its pressure P together with the sinus's flow without
// delay, P = (2 sum(y a) - h) / (sum(y) + g) (the loaded junction of Smith, "Physical Audio
// Signal Processing", as the yielding walls use it).
//
// Flows are kept multiplied by rho c, as the physical tube keeps its admittances (a section's is
// its area in cm^2), so the sinus loads a junction in the same units as its sections.
class ParanasalSinus {
public:
    // A sinus, or a pair of like sinuses (left and right), from the anatomy.
    struct Anatomy {
        double volume;      // cm^3 of one cavity
        double neckArea;    // cm^2 of its ostium
        double neckLength;  // cm, the ostium's canal
        int count;          // 1, or 2 for a left and right pair, acting as one resonator
        double place;       // cm from the velopharyngeal port along the nasal tract
    };

    // The sinuses of an adult nose, from the back of the nasal cavity to the front (values and
    // their sources in docs/nasals.md).
    static const std::array<Anatomy, 3>& adultSinuses();

    ParanasalSinus() = default;
    ParanasalSinus(const Anatomy& anatomy, double sampleRate);

    // The resonator's own frequency, c / (2 pi) sqrt(S / (V l)), with the neck's end corrections.
    double helmholtzFrequency() const;
    // The neck's mass, resistance and the cavity's compliance (g/cm^4, dyn s/cm^5, cm^5/dyn).
    double mass() const { return mass_; }
    double resistance() const { return resistance_; }
    double compliance() const { return compliance_; }

    // Takes out the resistance: the resonator then keeps every bit of energy it is given.
    void makeLossless();

    // The flow into the sinus at the coming sample is gain() P + history(), P the junction's
    // pressure (flows times rho c).
    double gain() const { return gain_; }
    double history() const { return history_; }
    // Runs the resonator one sample at the junction's pressure P (solved with gain and history).
    void advance(double pressure);
    void clear();

    // The energy the resonator holds after the last sample, in the tube's units (times rho c over
    // the sample period, as sum y a^2 counts the energy on a delay line): what the trapezoidal
    // rule keeps of the neck's kinetic and the cavity's potential energy, so that with the
    // resistance out it balances the power P U the junction gave it at every sample exactly.
    double energy() const;

private:
    void setCoefficients();

    double mass_ = 0.0, resistance_ = 0.0, compliance_ = 0.0;
    double period_ = 0.0;
    // Impedances of the trapezoidal rule: 2 M / T for the neck, T / 2C for the cavity.
    double neckImpedance_ = 0.0, cavityImpedance_ = 0.0;
    double gain_ = 0.0;        // rho c / (2M/T + R + T/2C)
    double feedback_ = 0.0;    // (2M/T - R - T/2C) / rho c
    double cavityStep_ = 0.0;  // (T/2C) / rho c
    double history_ = 0.0;
    double pressure_ = 0.0;  // the junction's pressure at the last sample
    double flow_ = 0.0;      // the neck's flow at the last sample (times rho c)
    double cavity_ = 0.0;    // the cavity's pressure at the last sample
};

// The sinuses hanging from one nasal branch: each at the branch junction nearest its place, given
// the branch's section length. Sinuses whose places fall on the same junction (a coarse grid) load
// it together. Holds at most three resonators, allocates nothing.
class ParanasalSinuses {
public:
    static constexpr std::size_t most = 3;

    ParanasalSinuses() = default;
    // The adult sinuses on a branch of `junctions` junctions of `sectionLength` cm (junction j lies
    // j + 1 sections past the port's start, the port's own section being the first).
    ParanasalSinuses(std::size_t junctions, double sectionLength, double sampleRate);

    static std::size_t junctionFor(double place, std::size_t junctions, double sectionLength);

    // The loaded junctions, in order along the branch: loaded(l) is the l-th one's junction.
    std::size_t loadedCount() const { return loadedCount_; }
    std::size_t loaded(std::size_t l) const { return loaded_[l]; }
    // The flow into every sinus at the l-th loaded junction is gain(l) P + history(l).
    double gain(std::size_t l) const { return gain_[l]; }
    double history(std::size_t l) const;
    // Runs the sinuses of the l-th loaded junction one sample at its pressure P.
    void advance(std::size_t l, double pressure);
    // The l-th loaded junction's pressure, given 2 sum(y a) and sum(y) of its sections in the
    // junction's own units and `scale`, those units' admittance per cm^2; runs its sinuses.
    double pressure(std::size_t l, double twiceInflow, double admittance, double scale) {
        const double p = (twiceInflow - scale * history(l)) / (admittance + scale * gain(l));
        advance(l, p);
        return p;
    }

    std::size_t count() const { return count_; }
    const ParanasalSinus& sinus(std::size_t i) const { return sinus_[i]; }
    // Which loaded junction (0 .. loadedCount() - 1) sinus i hangs from.
    std::size_t loadOf(std::size_t i) const { return load_[i]; }

    void makeLossless();
    void clear();
    // The energy the sinuses hold; scale(l) converts the l-th loaded junction's (see pressure).
    template <typename Scale>
    double energy(Scale scale) const {
        double sum = 0.0;
        for (std::size_t i = 0; i < count_; ++i) sum += scale(load_[i]) * sinus_[i].energy();
        return sum;
    }

private:
    void sumGains();

    std::array<ParanasalSinus, most> sinus_{};
    std::array<std::size_t, most> load_{};    // per sinus: its loaded junction's index l
    std::array<std::size_t, most> loaded_{};  // per loaded junction: the branch junction
    std::array<double, most> gain_{};         // per loaded junction: its sinuses' summed gain
    std::size_t count_ = 0;
    std::size_t loadedCount_ = 0;
};

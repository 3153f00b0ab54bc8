#pragma once

#include <cstddef>
#include <vector>

// One piece of a concatenated tube: its cross-sectional area (cm²) and its length (cm).
struct TubeSection {
    double area = 0.0;
    double length = 0.0;
};

// The vocal tract with the nasal tract hanging from it, calculated in the frequency domain: the
// branched tube of Fant (1960) and Sondhi and Schroeter (1987), each section a lossless
// transmission line, the oral tube from the glottis to the velopharyngeal port and from the port to
// the lips, the nasal tube from the port (its first section, of the port's own area) to the
// nostrils. At the port the three tubes share one pressure and their volume velocities add up.
//
// The lips and the nostrils radiate through the inertance of a piston in an infinite baffle
// (Flanagan 1972: the end correction 8a / (3 pi), a the opening's radius), the same mass the
// physical acoustics put at the lips. Without the radiation resistance the network is lossless, and
// the output volume velocity (lips + nostrils) and the glottal volume velocity that drives it are
// real functions of frequency up to one common phase. Their zeros are exact: those of the output
// are the anti-resonances (with closed lips: where the oral side branch, seen from the port, is a
// short circuit, a closed tube a quarter wave long), those of the glottal flow the resonances. The
// small losses of a real tract widen both without moving them by more than a few per cent.
//
// A port of no area (the velum closed) takes the branch out: an unbranched tube has resonances and
// no anti-resonances, and a closed tube with a closed port radiates nothing at all.
class BranchedTube {
public:
    struct Geometry {
        std::vector<TubeSection> glottisSide;  // glottis first, up to the port
        std::vector<TubeSection> lipSide;      // from the port, lips last
        std::vector<TubeSection> branch;       // the port's own section first, nostrils last
        double portArea() const { return branch.empty() ? 0.0 : branch.front().area; }
        // Distance of the port from the glottis (cm).
        double portDistance() const;
    };

    // Speed of sound in cm/s (the models' 343 m/s unless told otherwise).
    explicit BranchedTube(Geometry geometry, double speedOfSound = 34300.0);

    // The tube a waveguide grid computes with: `oralAreas` (cm²) one per grid point from the
    // glottis to the lips, `step` cm apart, each point the section around it (the first and last
    // half as long), the port opening onto the junction between points `portJunction` and
    // `portJunction` + 1. The nasal branch is one section of `portArea` cm² and one step's length,
    // then `nasalAreas` (cm²), one step each, the last half a step, as the nasal branch is laid out
    // on the same grid.
    static Geometry fromGrid(const std::vector<double>& oralAreas, double step, std::size_t portJunction,
                             double portArea, const std::vector<double>& nasalAreas);

    const Geometry& geometry() const { return geometry_; }
    bool branched() const { return geometry_.portArea() > 0.0; }

    // Frequencies (Hz) from 40 Hz to `topHz` where the lips and nostrils together radiate nothing,
    // in rising order. Empty with the port closed.
    std::vector<double> antiResonances(double topHz) const;
    // Frequencies (Hz) from 40 Hz to `topHz` where the tract resonates (the poles).
    std::vector<double> resonances(double topHz) const;

    // The scan's step (Hz): two zeros of one function closer than this may be missed; the
    // anti-resonances of a tract lie hundreds of hertz apart.
    static constexpr double scanStepHz = 5.0;
    // A zero this close to a pole (as a fraction of its frequency) cancels it and is not reported.
    static constexpr double cancellingFraction = 0.01;

private:
    struct Values {
        double output = 0.0;   // volume velocity through lips and nostrils
        double glottis = 0.0;  // volume velocity at the glottis
    };
    struct Roots {
        std::vector<double> output, glottis;  // the zeros of each, rising
    };
    Values at(double hertz) const;
    Roots roots(double topHz) const;
    // Bisects a sign change of one of the values between `low` and `high`.
    double refine(double Values::*which, double low, double high, bool lowNegative) const;

    Geometry geometry_;
    double speed_;
};

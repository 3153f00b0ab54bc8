#pragma once

#include <cmath>
#include <numbers>

#include "models/physical/TubeAcoustics.h"

// How much of the wave at the chain's lip end leaves the mouth as sound.
//
// The chain radiates the pressure difference across its lip end, the wave arriving there times
// 1 - (-0.85). For open lips that is the sound of the vowel. But what a mouth radiates is the
// volume velocity that flows out through it, the pressure difference times the lips' area, and
// behind closed or nearly closed lips the pressure is at its highest while almost nothing flows:
// taken as it stands, a closed mouth (/m/, the hold of /p/) would be the loudest sound the chain
// makes, far beyond full scale. So below a small opening the radiated part follows the flow: it
// falls in proportion to the lips' area, continuously from the full output at that opening to
// nothing at a closed mouth. Every opening at or above it, and with it every vowel's lips (the
// narrowest measured, rounded /U/, is 0.22 cm²), radiates exactly as before.
//
// Shut lips also take away the chain's main loss. The open lip end reflects with -0.85 and so
// stands for all the energy an open tract loses; shut, it reflects everything, and the tube behind
// it, still driven by the glottis, loses energy only at the glottis end: it fills up, and what it
// holds comes out at once as the lips part again. A real closed tract loses that energy to its
// yielding walls: the air's compliance against the walls' mass M and resistance R per unit area
// (Ishizaka, French and Flanagan 1975, the values the physical acoustics use) rings down as
// exp(-R t / 2M), about 530 per second, 170 Hz of bandwidth. Behind lips narrower than the full
// opening every wave in the chain is damped by that rate, times the share of the opening that is
// shut (1 - radiatedShare), so the loss grows steadily from nothing at the full opening to the
// walls' whole loss at shut lips, and every opening at or above it keeps its waves untouched.
// The damping is the same at every frequency, which is right for what fills a closed tube (the
// lowest, wall-borne resonance and the pressure that builds up) but too much higher up, where the
// walls' mass makes their loss fall as the square of frequency. So it acts only while the velum
// is closed: an open port lets the energy out through the nose (the murmur of /m/), and the
// closed mouth's side-branch zero near 1 kHz keeps its depth.
class LipOpening {
public:
    // The lip area in cm² below which the radiated part follows the flow.
    static constexpr double fullOpeningCm2 = 0.2;

    // The radiated share, 0 .. 1, of the lips whose profile value (an inverse diameter, 1/m) is
    // given; 1 for a value of 0 (no such point: nothing narrows the lip end).
    static double radiatedShare(float lipProfileValue) {
        const double inverseDiameter = lipProfileValue;
        if (!(inverseDiameter > 0.0)) return 1.0;
        // A circle of diameter 1/v metres, in cm².
        const double areaCm2 = std::numbers::pi / 4.0 * 1e4 / (inverseDiameter * inverseDiameter);
        return areaCm2 >= fullOpeningCm2 ? 1.0 : areaCm2 / fullOpeningCm2;
    }

    // The lips' area in cm² for their profile value; a value of 0 (no such point) counts as
    // wide open (a million cm²).
    static double areaCm2(float lipProfileValue) {
        const double inverseDiameter = lipProfileValue;
        if (!(inverseDiameter > 0.0)) return 1e6;
        return std::numbers::pi / 4.0 * 1e4 / (inverseDiameter * inverseDiameter);
    }

    // The decay rate, 1/s, of a tract closed by its yielding walls: R / 2M.
    static constexpr double wallDecayPerSecond = tube::wallResistance / (2.0 * tube::wallMass);

    // The share of every wave kept from one sample to the next behind the given lips (profile
    // value as above) at `sampleRate`: exactly 1 at or above the full opening.
    static double closedTractKeep(float lipProfileValue, double sampleRate) {
        const double shut = 1.0 - radiatedShare(lipProfileValue);
        if (!(shut > 0.0)) return 1.0;
        return std::exp(-wallDecayPerSecond * shut / sampleRate);
    }
};

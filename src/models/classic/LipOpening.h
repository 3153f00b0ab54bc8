#pragma once

#include <numbers>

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
};

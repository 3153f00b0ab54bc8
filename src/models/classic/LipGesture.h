#pragma once

#include <algorithm>

#include "models/classic/LipOpening.h"

// The radiated share of the chain's lip-end wave while the lips close onto a closure or part from
// one.
//
// A held shape radiates as LipOpening says: the full lip-end wave at or above 0.2 cm², the flow's
// share below. Between 0.2 and about 1 cm² that full wave is loud, because the pressure stands
// high behind narrow lips (a held /U/, 0.22 cm², peaks ten times higher than /A/); for a vowel that
// is its sound. But a glide onto a closure (/p/, /m/) or away from one sweeps the lips through
// those openings in a few milliseconds, the lip profile gliding linearly in inverse diameter, and
// the full wave there rang out as a burst near full scale on closing and on release, louder than
// the open vowel on either side. What leaves moving lips is the flow through them, and that
// follows their opening relative to the open shape the gesture comes from or goes to. So while a
// shape glide runs from or to lips narrower than 0.2 cm² (or begins while the share is below one),
// the share is the lips' area over a ceiling that moves with the lip profile from the open end's
// area to 0.2 cm² at the shut end: min(1, area / ceiling). At the open end it is 1, at the shut end
// the held closure's area / 0.2, so the gesture hands over to the held shapes' rule without a step
// at either end; a glide that begins mid-gesture starts its ceiling at area / present share, so the
// share carries on where it was. Glides between shapes whose lips are at least 0.2 cm² apart, held
// shapes and slider moves keep LipOpening's share, so every vowel and every vowel glide radiates
// exactly as before.
class LipGesture {
public:
    // The share for the lips whose profile value is `lipValue` now. `gliding`: a shape glide is
    // running from the start shape whose lip value is `startValue` to the one whose lip value is
    // `targetValue` (`target` tells one glide's target from the next).
    double share(float lipValue, bool gliding, float startValue, float targetValue, const void* target) {
        if (!gliding) {
            begun_ = false;
            active_ = false;
            share_ = LipOpening::radiatedShare(lipValue);
            return share_;
        }
        if (!begun_ || target != target_ || startValue != startValue_ || targetValue != targetValue_) {
            begun_ = true;
            target_ = target;
            startValue_ = startValue;
            targetValue_ = targetValue;
            const double startArea = LipOpening::areaCm2(startValue);
            const double targetArea = LipOpening::areaCm2(targetValue);
            active_ = share_ < 1.0 || targetArea < LipOpening::fullOpeningCm2;
            startCeiling_ = share_ > 0.0 ? startArea / share_ : LipOpening::fullOpeningCm2;
            startCeiling_ = std::max(startCeiling_, LipOpening::fullOpeningCm2);
            endCeiling_ = std::max(targetArea, LipOpening::fullOpeningCm2);
        }
        if (!active_) {
            share_ = LipOpening::radiatedShare(lipValue);
            return share_;
        }
        // How far the lips have come along the glide, from their own profile value.
        const double way = static_cast<double>(targetValue_) - static_cast<double>(startValue_);
        const double fraction =
            way == 0.0 ? 1.0
                       : std::clamp((static_cast<double>(lipValue) - static_cast<double>(startValue_)) / way,
                                    0.0, 1.0);
        const double ceiling = startCeiling_ + (endCeiling_ - startCeiling_) * fraction;
        share_ = std::min(1.0, LipOpening::areaCm2(lipValue) / ceiling);
        return share_;
    }

private:
    double share_ = 1.0;  // the share last given
    bool begun_ = false;  // a glide has been seen since the last held shape
    bool active_ = false;
    const void* target_ = nullptr;
    float startValue_ = 0.0f;
    float targetValue_ = 0.0f;
    double startCeiling_ = LipOpening::fullOpeningCm2;
    double endCeiling_ = LipOpening::fullOpeningCm2;
};

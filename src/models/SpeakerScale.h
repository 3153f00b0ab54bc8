#pragma once

#include <optional>
#include <string>

#include "settings/SynthSettings.h"

class AreaFunction;

// A speaker's tract made from the measured (adult male) shapes. Women's and children's tracts are
// not scaled copies of men's: the pharynx is shorter in proportion than the mouth (Fant 1966, "A
// note on vocal tract size factors and non-uniform F-pattern scalings"; Nordström 1977, "Female
// and infant vocal tracts simulated from male area functions", JASA 61). So the part of every
// shape below the velum (the pharynx, the first pharynxShare of the tract from the glottis) is
// shortened by `pharynx`, the part above it by `mouth`; the grid's length follows
// (lengthFactor), the shape is laid on it with the pharynx taking its new share (shapeFraction),
// every diameter is scaled by `diameter`, and the nasal tract by `nose`. The live voice's pitch
// starts at `pitchHz`. The man's scale is 1 everywhere and changes nothing.
struct SpeakerScale {
    double pharynx = 1.0;
    double mouth = 1.0;
    double diameter = 1.0;
    double nose = 1.0;
    double pitchHz = 110.0;

    // Where the pharynx ends, as a share of the man's tract from the glottis: at the velum.
    static constexpr double pharynxShare = 0.45;

    static SpeakerScale of(Speaker speaker);
    static const char* nameOf(Speaker speaker);  // "man", "woman", "child"
    static std::optional<Speaker> parse(const std::string& name);

    bool identity() const { return pharynx == 1.0 && mouth == 1.0 && diameter == 1.0; }
    // The tract's length over the man's.
    double lengthFactor() const {
        return pharynx == mouth ? pharynx : pharynxShare * pharynx + (1.0 - pharynxShare) * mouth;
    }
    // Where a point `u` of the way along the speaker's tract (0 glottis, 1 lips) lies along the
    // man's shape, 0 .. 1.
    double shapeFraction(double u) const;
    // Lays the shape (already on the speaker's grid) out as this speaker's: moves every point to
    // where shapeFraction puts it (linear in diameter between the shape's points) and scales its
    // diameter. Nothing for the man.
    void apply(AreaFunction& shape) const;
};

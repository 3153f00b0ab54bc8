#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "area/AreaFunction.h"

class VowelTable;

// The fricative postures, made from the data's closure shapes, for a run's grid. The MRI set has
// closures for /p t k/ but no fricatives; a fricative is the same articulation held open to a
// narrow channel (Narayanan, Alwan and Haker 1995 image channels of roughly 0.05 to 0.2 cm^2). So
// each fricative takes a closure shape and opens its closure: every point of the narrowest run
// (the points narrower than the channel around the narrowest one, past the larynx tube) becomes
// the channel's area. Stated choices, not measurements:
//
//   /f/  from "pet - p": the lip closure opened to 0.15 cm^2 (the lower lip against the teeth)
//   /s/  from "tip - t": the alveolar closure opened to 0.10 cm^2 (front cavity as in /t/, ~2 cm)
//   /S/  from "tip - t": the channel, 0.20 cm^2, 1.2 cm behind the alveolar closure (post-
//        alveolar), and the closure itself opened to at least 1.0 cm^2, the cavity under and in
//        front of the tongue blade (the longer front cavity with its sublingual space)
//   /x/  from "cat - k": the velar closure opened to 0.15 cm^2
//
// The voiced fricatives /v z Z/ use the same shapes with the glottis voiced.
//
// The stops /p t k/ (and /b d g/) take the closure shapes with their closure made complete (a
// channel of area 0 over the points narrower than closureRunArea): resampled onto a coarse grid
// a measured closure one 0.4 cm section long can otherwise come out as a narrow opening.
class ConsonantShapes {
public:
    struct Recipe {
        char symbol;
        std::uint32_t closureVowel;  // the closure's vowel-table index
        double channelArea;          // cm^2
        double shiftBack;            // cm the channel lies behind the closure
        double frontArea;            // cm^2 the closure opens to when the channel moved (0: none)
    };
    static constexpr std::array<Recipe, 7> recipes{{
        {'f', 18, 0.15, 0.0, 0.0},
        {'s', 17, 0.10, 0.0, 0.0},
        {'S', 17, 0.20, 1.2, 1.0},
        {'x', 12, 0.15, 0.0, 0.0},
        {'p', 18, 0.0, 0.0, 0.0},
        {'t', 17, 0.0, 0.0, 0.0},
        {'k', 12, 0.0, 0.0, 0.0},
    }};
    // A stop's closure is made complete over the points narrower than this around the narrowest.
    static constexpr double closureRunArea = 0.1;  // cm^2
    // Epilarynx length not searched for the closure, cm.
    static constexpr double larynxLength = 2.5;

    // Builds the shapes from the table's closures, points `pointSpacing` cm apart.
    ConsonantShapes(const VowelTable& vowels, std::uint16_t tractSections, AreaFunction::Placement placement,
                    double pointSpacing);
    ~ConsonantShapes();

    // The shape of a symbol (the fricatives 'f', 's', 'S', 'x', the closures 'p', 't', 'k'), or null.
    const AreaFunction* shape(char symbol) const;

    // Opens the closure of `shape` as `recipe` says (points `pointSpacing` cm apart).
    static void openChannel(AreaFunction& shape, const Recipe& recipe, double pointSpacing);

private:
    std::array<std::unique_ptr<AreaFunction>, recipes.size()> shapes_;
};

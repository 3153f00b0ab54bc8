#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What the articulators do over time: a list of timed events the engine plays, the same for the
// renderer, the panel and the Python module. A score is text, one event a line:
//
//     # time (s)  what     values
//     0.00        shape    A 0         glide the tract to shape A in 0 s
//     0.30        shape    s 0.05      ... to /s/ in 50 ms
//     0.30        glottis  spread      voiced | spread | closed
//     0.00        lung     800         lung pressure, Pa
//     0.00        velum    0           velopharyngeal port, cm^2 (0 .. 2)
//     0.00        pitch    110         Hz (the live voice)
//     0.00        quality  1.0         Rd, 0.3 pressed .. 2.7 breathy
//     1.20        end                  the score's length (else the last event plus 0.3 s)
//
// Shapes are named as the vowel table names them (symbols such as A, i, u, the closures p t k, the
// nasals m n N) or as the fricatives f s S x. Blank lines and text after '#' are ignored. Events
// may come in any order; those at the same time keep their order.
struct ScoreEvent {
    enum class Kind { Shape, Glottis, Lung, Velum, Pitch, Quality };
    double atSeconds = 0.0;
    Kind kind = Kind::Shape;
    std::string shape;          // Shape: the symbol
    double glideSeconds = 0.0;  // Shape: glide time
    double value = 0.0;         // Glottis: 0 voiced, 1 spread, 2 closed; others: the number
};

struct Score {
    std::vector<ScoreEvent> events;  // sorted by time
    double lengthSeconds = 0.0;

    // The longest text and the most events a score may have, and the longest time it may span.
    static constexpr std::size_t maxBytes = 1 << 20;
    static constexpr std::size_t maxEvents = 100000;
    static constexpr double maxSeconds = 3600.0;

    // Parses score text; false with one line of error ("score line 4: ...") otherwise.
    static bool parse(std::string_view text, Score& score, std::string& error);
    // Reads and parses a score file (a regular file of at most maxBytes, never a blocking open).
    static bool load(const std::string& path, Score& score, std::string& error);
    // The score as text in the format above (what parse reads back).
    std::string text() const;
    // True when `symbol` names a shape a score may glide to.
    static bool knownShape(std::string_view symbol);
};

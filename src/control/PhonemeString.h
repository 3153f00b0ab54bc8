#pragma once

#include <string>
#include <string_view>

#include "control/Score.h"

// "A s A", "A p A", "A t:0.12 A:0.5": phoneme symbols separated by spaces, each optionally held
// for the seconds after a colon, turned into a score with default timings. The symbols: the vowel
// table's (A, i, u, 3, ae, ...), the nasals m n N, the stops p t k b d g, the fricatives f s S x
// and v z Z (voiced), and h (a spread glottis on the next vowel's shape, or the last one's).
//
// The timings (stated defaults, after Klatt 1975 and Lisker and Abramson 1964):
// - vowels 0.25 s, gliding to their shape in 60 ms; nasals 0.12 s with the velum at 1 cm^2;
// - fricatives 0.18 s, gliding in 50 ms; voiceless ones with the glottis spread;
// - stops: a closure of 0.09 s (the held time), reached in 30 ms; the release glides to the next
//   shape in 15 ms. /p t k/ spread the glottis once the closure is made and voice again the voice
//   onset time after the release (60, 70, 80 ms); /b d g/ stay voiced.
struct SpeakTimings {
    double vowelSeconds = 0.25;
    double nasalSeconds = 0.12;
    double fricativeSeconds = 0.18;
    double closureSeconds = 0.09;
    double hSeconds = 0.12;
    double vowelGlide = 0.06;
    double fricativeGlide = 0.05;
    double closingGlide = 0.03;
    double releaseGlide = 0.015;
    double voiceOnset[3] = {0.060, 0.070, 0.080};  // after /p t k/'s release
    double nasalPort = 1.0;                        // cm^2
    double tailSeconds = 0.15;                     // after the last phoneme
};

// Parses the phonemes into `score`; false with one line of error otherwise.
bool speakScore(std::string_view text, const SpeakTimings& timings, Score& score, std::string& error);

#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/SynthSettings.h"

// Measures a nasal or nasalised shape the way the other tables are measured: the engine's 1D chain
// or 2D mesh (offline, the panel's settings at Run, lip filter on, classic or physical acoustics) holds a
// shape of the vowel table with the velum open, the noise source alone drives it, and after half a second to
// settle the transfer function from the noise to the output is taken over two seconds (WelchTransferFunction:
// Welch H1, 10.8 Hz resolution). The input is the model's own noise table, rebuilt from the same seed. Two
// transfer functions come out: to the whole output (lips and nostrils) and to what the nostrils
// alone radiate, the nasal murmur, which is what a closed mouth lets out of a real speaker.
struct NasalMeasurement {
    struct Setup {
        std::uint32_t sampleRate = 44100;
        std::uint16_t dimension = 1;
        Acoustics acoustics = Acoustics::Classic;
        bool sinuses = false;  // the paranasal sinuses on the nasal tract
        double seconds = 2.0;
        double settleSeconds = 0.5;
        // Looked at while rendering: once set, the measurement stops early (Ctrl-C). Null: never.
        const std::atomic<bool>* stop = nullptr;
    };
    struct Response {
        std::vector<double> resonances;      // Hz, 80 .. 5000 Hz, 1.5 dB prominence within 100 Hz
        std::vector<double> antiResonances;  // Hz, 80 .. 5000 Hz, 10 dB prominence
    };

    Response everything;
    Response nostrils;
    std::vector<std::string> problems;

    // `vowelIndex` as SynthEngine::changeVowel takes it; `velumArea` in cm².
    static NasalMeasurement measure(std::uint32_t vowelIndex, float velumArea, const Setup& setup);
};

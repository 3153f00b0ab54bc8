#pragma once

#include <atomic>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/FormantFinder.h"
#include "settings/SynthSettings.h"

// Renders one vowel of the vowel table through the engine, offline, with the settings the panel
// uses at Run, and measures the formants of the steady sound: the vowel is put in place at once,
// the model is given half a second to settle, and the following seconds are analysed with
// SteadyFormants. Excitation: the glottal pulse train (what the user hears) or the noise source
// alone (a continuous spectrum, so the formants are not pulled towards the harmonics of 110 Hz).
struct VowelMeasurement {
    enum class Excitation { Voice, Noise };

    struct Setup {
        std::uint32_t sampleRate = 44100;
        std::uint16_t dimension = 1;
        Excitation excitation = Excitation::Noise;
        bool lipFilter = true;  // the panel's "Lip Filter On" (the chain only)
        Acoustics acoustics = Acoustics::Classic;
        bool piriformFossae = false;  // the piriform fossae (physical acoustics)
        Speaker speaker = Speaker::Man;
        double seconds = 2.0;  // analysed
        double settleSeconds = 0.5;
        // A shape of the caller's own (cm², glottis to lips) instead of the vowel; empty: the vowel.
        std::vector<float> areas;
        // Where the model keeps its scratch recording (nothing is written); empty: the working
        // directory, which the caller then makes a private one.
        std::string recordingPath;
        bool keepResponse = false;  // keep H itself in `response`
        // Looked at while rendering: once set, the measurement stops early (Ctrl-C). Null: never.
        const std::atomic<bool>* stop = nullptr;
    };

    std::vector<Formant> formants;
    // With noise excitation: the resonances of the transfer function from the noise table to the
    // output (TransferFunction.h), with their bandwidths; empty with the voice.
    std::vector<Formant> transfer;
    std::vector<std::complex<double>> response;  // H at k x binHz, k = 0 .. period / 2 (keepResponse)
    double binHz = 0.0;
    double rmsDb = 0.0;                 // level of the analysed output, dB re full scale
    std::vector<std::string> problems;  // from the engine, in plain words
    std::size_t frames = 0;
    std::uint16_t tractSections = 0;
    double spatialStep = 0.0;  // metres

    // `vowelIndex` as SynthEngine::changeVowel takes it (0 = the uniform tube "QWR").
    static VowelMeasurement measure(std::uint32_t vowelIndex, const Setup& setup);
};

#pragma once

// PUBLIC CONTRACT (the panel and tools code against this part; the engine's owner fills in the rest).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SynthSettings;
class TractModel;

// The object of one run, from Run to Stop: derives the grid sizes from the rate and dimension,
// loads the vowel table, builds the tract model, plays it through the default audio output and
// turns vowel commands and area-slider moves into glides of the model's shape.
class SynthEngine {
public:
    enum class Output { Device, Offline };

    SynthEngine();
    virtual ~SynthEngine();  // closes the stream first, then the vowel table, then the model

    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    // Start sequence. Output::Offline builds everything but opens no audio stream; the caller then
    // pulls frames with renderFrames (the offline renderer and the tests).
    void start(SynthSettings* settings, Output output = Output::Device);

    void refreshShape();
    void changeVowel(std::uint32_t vowelIndex, float seconds);
    void setSectionArea(float value, std::uint16_t pointIndex, float seconds);

    // The model of this run, or null when start refused the settings.
    TractModel* model();
    // The engine lock: guards the model's shapes, glides and coefficients.
    std::mutex& lock();

    // The audio callback's body: `frames` stereo frames of model output times gain, interleaved.
    void renderFrames(float* out, unsigned long frames);

    // Plain-language messages for the user (audio device could not be opened, input files
    // missing, settings refused); empty when all is well.
    std::vector<std::string> problems() const;

    // Output underflows reported by the audio device, and the longest time one callback took.
    std::uint64_t underflowCount() const;
    double longestCallbackSeconds() const;
};

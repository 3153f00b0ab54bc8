#pragma once

#include <cstdint>
#include <string>

#include "settings/RelaxedAtomic.h"
#include "settings/VoiceSettings.h"

class AreaFunction;
class SliderMailbox;

// Which acoustics the models compute. Classic: the fixed end reflections, the lip filter and the
// area power of the original models. Physical: yielding walls, viscous and thermal losses, the
// radiation impedance of the lip opening and the radiated sound as output. Fixed for a run.
enum class Acoustics : std::uint8_t { Classic, Physical };

// Whose tract the models compute: an adult man's (the measured shapes as they are), or the same
// shapes made a woman's or a child's (shorter, the pharynx more than the mouth; SpeakerScale.h).
// Fixed for a run.
enum class Speaker : std::uint8_t { Man, Woman, Child };

// The record of one synthesis run: the parameters the panel fixes at Run, the sizes the engine
// derives from them, and the switches the user flips while sound plays. The panel owns the one
// instance; engine, model and sources read and write it in place through a plain pointer, so a
// switch set on the window thread is seen by the audio thread at its next sample. The fields that
// change while audio runs are relaxed atomics; all others are written before the stream starts.
class SynthSettings {
public:
    virtual ~SynthSettings() = default;

    std::uint32_t sampleRate = 0;            // 22050, 44100, 88200 or 176400 Hz
    std::uint16_t dumpPeriods = 0;           // glottal periods written when the tables are dumped
    std::uint16_t tractSections = 0;         // sections along the oral tract (engine)
    std::uint16_t tractWidthJunctions = 0;   // junctions across the tract, always odd (engine)
    std::uint16_t dimension = 0;             // 1 = waveguide chain, 2 = waveguide mesh
    std::uint16_t sliderCount = 0;           // number of area sliders: 15
    std::uint16_t sliderRange = 0;           // positions per area slider: 2000
    float spatialStep = 0.0f;                // metres between junctions (engine)
    float glottalFrequency = 0.0f;           // Hz, fundamental of the LF pulse
    RelaxedAtomic<float> glottalMix{0.0f};   // 0 = noise only, 1 = glottal only
    float tractLength = 0.0f;                // metres
    float tractWidth = 0.0f;                 // metres
    float nasalLength = 0.0f;                // metres
    float nasalWidth = 0.0f;                 // metres
    RelaxedAtomic<float> velumArea{0.0f};    // cm² of the velopharyngeal port: 0 closed .. 2
    bool sinuses = false;                    // paranasal sinuses on the nasal tract, fixed for a run
    bool piriformFossae = false;             // piriform fossae by the larynx (physical), fixed for a run
    Speaker speaker = Speaker::Man;          // whose tract, fixed for a run
    RelaxedAtomic<float> areaPower{0.0f};    // exponent on profile values, 1.0 .. 4.0
    float maxArea = 0.0f;                    // largest profile value of the vowel table's first 13 shapes
    float minArea = 0.0f;                    // smallest profile value of the same shapes
    RelaxedAtomic<float> sliderScale{0.0f};  // slider position <-> powered profile value
    float sectionsPerSlider = 0.0f;          // profile points per area slider
    bool streamOpen = false;                 // the engine opened its audio stream
    bool pacedClock = false;                 // no stream: the engine's own clock drives the run
    bool audioLibraryMessages = false;       // ALSA's and JACK's own messages go to stderr
    bool callbackTimes = false;              // a probe: the device's callback times as a distribution
    RelaxedAtomic<bool> glottisOn{false};
    RelaxedAtomic<bool> noiseOn{false};
    bool dumpSources = false;  // write "LFInput.wav" and "Noise.wav"
    RelaxedAtomic<bool> lipFilterOn{true};
    RelaxedAtomic<bool> writeOutput{false};

    // Where the run's recording goes (set before Run; the panel may move it to a writable
    // place), and the seconds over which its end fades to silence (0: it ends as it is).
    std::string recordingPath = "Output.wav";
    float recordingFadeSeconds = 0.0f;
    // The folder the sources' tables are dumped into (RaisedCosine.wav, ...); empty: the working
    // directory. A caller that must not write there (the Python module) names a folder of its own.
    std::string sourceDumpFolder;
    // Whether every run writes RaisedCosine.wav (the panel and the tools do). A caller that renders
    // many short runs (the Python module) spares itself the synced file.
    bool dumpRaisedCosine = true;
    // Seeds of the run's random numbers: the noise table, the live voice's jitter and shimmer, and
    // the airflow's turbulence (its two sources draw from this seed and a fixed other one). The
    // defaults make every run repeat the same noise; a caller asks for another draw (the Python
    // module's seed).
    std::uint32_t noiseSeed = 5489u;
    std::uint32_t voiceSeed = 22222u;
    std::uint64_t turbulenceSeed = 0x9E3779B97F4A7C15ull;
    bool normaliseOutput = true;  // scaled to its own peak; false: as played (the output times the gain)

    std::uint32_t lfPreset = 0;
    Acoustics acoustics = Acoustics::Classic;  // chosen while stopped, fixed for the run
    VoiceSettings voice;                       // the live glottal source (off: the recorded one)
    // Airflow through the physical tract (consonants): lungs, glottis and constrictions make a mean
    // flow and turbulence noise. Off: the tract is driven by the excitation alone, as always.
    bool airflow = false;                          // chosen while stopped, fixed for the run
    RelaxedAtomic<float> lungPressure{800.0f};     // Pa below the glottis
    RelaxedAtomic<std::int32_t> glottisAirway{0};  // GlottisAirway: 0 voiced, 1 spread, 2 closed
    AreaFunction* currentArea = nullptr;           // the model's working shape, not owned
    SliderMailbox* areaSliders = nullptr;          // where the model posts slider positions, not owned
};

#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control/PitchContour.h"
#include "control/Score.h"
#include "settings/SynthSettings.h"

// The choices of a run driven by a program instead of the panel's controls (phonarium-render, the
// Python module): the panel's settings, a sequence of vowels with the time each is held, and the
// live voice. A RenderRun turns them into the settings the panel writes at Run.
struct RunChoices {
    struct Step {
        std::uint32_t vowelIndex = 2;  // "bart - A", the shape every run starts from
        double seconds = 1.0;          // time until the next vowel starts (or the end)
        float velumArea = NAN;         // cm² the velum opens to as the item begins; NaN: as it was
    };

    // The panel's choices, with the panel's defaults except the glottis, which is on: a render
    // with neither excitation would be silence.
    unsigned dimension = 1;
    std::uint32_t sampleRate = 44100;
    float areaPower = 2.0f;
    int volumePercent = 50;    // the panel's volume slider: gain = volume x 0.01 x area power
    int balancePercent = 100;  // glottal share of the excitation; 0 = noise only
    bool glottisOn = true;
    bool noiseOn = false;
    bool lipFilterOn = true;
    float velumArea = 0.0f;          // cm² of the velopharyngeal port at the start: 0 = closed .. 2
    bool sinuses = false;            // the paranasal sinuses on the nasal tract
    bool piriformFossae = false;     // the piriform fossae beside the larynx (physical acoustics)
    Speaker speaker = Speaker::Man;  // whose tract (and the live voice's pitch)
    bool physicalAcoustics = false;  // --acoustics physical: walls, losses, lip radiation
    bool airflow = false;            // --airflow on: lungs, mean flow and turbulence noise
    float lungPressure = 800.0f;     // Pa
    // A score the run plays (--score, --speak): shape glides, glottis, lungs, velum and voice over
    // time. Empty: none, the sequence below moves the tract. A score needs the airflow.
    Score score;

    std::vector<Step> sequence;  // never empty after a successful parse
    float glideSeconds = 0.5f;   // the panel's vowel buttons glide in 0.5 s

    // The live voice. Any of its options chooses it; without them the recorded pulse train plays.
    // A negative number means "the voice's own default" (see VoiceSettings).
    bool liveVoice = false;
    PitchContour pitch;  // empty: 110 Hz
    float voiceQuality = -1.0f;
    float vibratoHz = -1.0f;
    float vibratoSemitones = -1.0f;
    float portamentoSeconds = -1.0f;  // --pitch alone glides only as its contour says: 0
    float aspiration = -1.0f;
    float jitterPercent = -1.0f;
    float shimmerPercent = -1.0f;
    std::string midiPath;      // a standard MIDI file whose notes are sung, as the user named it
    std::string midiOpenPath;  // the same made absolute before the render leaves the user's folder
    bool lengthGiven = false;  // --duration or --say fixed the length (else --pitch or --midi may)

    double fadeOutSeconds = 0.008;  // the recording's end fades to silence: no click
    bool keepSourceFiles = false;
    bool verbose = false;        // the audio libraries' own messages on stderr
    bool callbackTimes = false;  // --callback-times: the distribution of the device's callback times
    bool normalise = true;  // the recording's peak becomes full scale; false: the level as played (x volume)

    // A run longer than an hour is almost certainly a typing error (and its 16-bit recording at
    // 176.4 kHz would approach the size limit of a WAV file); a MIDI file that asks for more is
    // refused as a longer duration is.
    static constexpr double longestSeconds = 3600.0;
};

// The widest velopharyngeal port a sequence item may open (cm²).
inline constexpr double maxSequenceVelumArea = 2.0;

// Parses a --say text: "bart - A:0.8, beet - i:0.8, food - u:1.2". Each item is a vowel name
// (see VowelTable::findVowel: captions, words and symbols before numbers, "#3" always an index), optionally
// "+velum=AREA" (the velopharyngeal port in cm², 0 to 2, opened or closed as the item begins: "A:0.3,
// m-mit+velum=1.0:0.3, A+velum=0:0.3" says /ama/) and, after the last colon, the seconds it is held; without
// a colon the item is held for `defaultSeconds`. Returns false and sets `error` on a bad item.
bool parseVowelSequence(std::string_view text, double defaultSeconds, std::vector<RunChoices::Step>& steps,
                        std::string& error);

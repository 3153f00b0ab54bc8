#pragma once

#include <cstdint>
#include <string>

#include "sources/ExcitationSource.h"

// The glottal excitation that is heard: a recorded LF pulse train with vibrato, read from a WAV
// file (any PCM encoding) through a Read-mode spool. The model plays the table cyclically, one
// entry per output sample, so the file must hold a whole number of pulses and vibrato cycles to
// loop without a click (see tools/glottal). A full-scale 16-bit file reads as -0.5 .. 0.5.
// A missing, unreadable or empty file gives an empty table, which the model reads as silence;
// fileMissing() tells the engine so that it can name the file to the user.
class RecordedGlottalSource : public ExcitationSource {
public:
    // `path` as the tract data names it (".\InputFiles\Glottal\LFVib750ms44100.wav"); resolved
    // through InputLocator.
    RecordedGlottalSource(const std::string& path, SynthSettings* settings);
    ~RecordedGlottalSource() override;

    // The recorded train that belongs to a sample rate (".\InputFiles\Glottal\LFVib750ms44100.wav"
    // for 44100), or an empty string for a rate that has none.
    static std::string fileNameFor(std::uint32_t sampleRate);

    const std::string& path() const { return path_; }
    // True when the file could not be opened, its header was rejected or it holds no frames:
    // the glottal excitation is then silent.
    bool fileMissing() const { return fileMissing_; }

private:
    std::string path_;
    std::unique_ptr<SampleSpool> readSpool_;
    bool fileMissing_ = false;
};

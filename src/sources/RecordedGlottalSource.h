#pragma once

#include <string>

#include "sources/ExcitationSource.h"

// The glottal excitation that is heard: a recorded LF pulse train with vibrato, read from a WAV
// file (any PCM encoding) through a Read-mode spool. A missing or unreadable file gives an empty
// table, which the model reads as silence.
class RecordedGlottalSource : public ExcitationSource {
public:
    // `path` as the tract data names it (".\InputFiles\Glottal\LFVib750ms44100.wav"); resolved
    // through InputLocator.
    RecordedGlottalSource(const std::string& path, SynthSettings* settings);
    ~RecordedGlottalSource() override;

    const std::string& path() const { return path_; }
    bool fileMissing() const { return fileMissing_; }

private:
    std::string path_;
    std::unique_ptr<SampleSpool> readSpool_;
    bool fileMissing_ = false;
};

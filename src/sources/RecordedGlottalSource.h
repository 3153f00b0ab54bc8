#pragma once

#include <cstdint>
#include <string>

#include "sources/ExcitationSource.h"

// The glottal excitation that is heard: a recorded LF pulse train with vibrato, read from a WAV
// file (PCM or floating point, see WaveReader) through a Read-mode spool. The model plays the table
// cyclically, one entry per output sample, so the file must hold a whole number of pulses and vibrato cycles
// to loop without a click (see tools/glottal). A full-scale 16-bit file reads as -0.5 .. 0.5. A file that is
// missing, unreadable (a pipe, a folder, no permission) or unusable (not mono, another sample rate, cut
// short, empty, longer than maxSeconds, an encoding that cannot be decoded) gives an empty table, which the
// model reads as silence; status() and problem() tell the engine which and why, so that it can name the file
// and the problem to the user.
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
    // True when the file could not be used for any reason: the glottal excitation is then silent.
    bool fileMissing() const { return status_ != InputFile::Status::Ready; }
    InputFile::Status status() const { return status_; }
    // Why the file is not used, in plain words ("it is recorded at 22050 Hz, but this run is at
    // 44100 Hz"); empty when it is.
    const std::string& problem() const { return problem_; }
    // True when the working directory had no such file and the copy installed beside the program
    // was read instead.
    bool usedInstalledCopy() const { return installedCopy_; }

    // The longest recording taken, in seconds at the run's rate (85 MB of table at 176.4 kHz):
    // a loop of pulses needs well under a second, and a header claiming more is refused before
    // anything is allocated for it.
    static constexpr std::uint32_t maxSeconds = 60;

private:
    std::string path_;
    std::unique_ptr<SampleSpool> readSpool_;
    InputFile::Status status_ = InputFile::Status::Missing;
    std::string problem_;
    bool installedCopy_ = false;
};

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "area/CountedArray.h"
#include "audiofile/SampleSpool.h"

class SynthSettings;

// The common shape of the tables that excite the tract: double samples at the run's rate,
// read cyclically by the model one entry per output sample, plus an optional recorder through
// which a table can be written to a WAV file for inspection.
class ExcitationSource {
public:
    explicit ExcitationSource(SynthSettings* settings);
    virtual ~ExcitationSource();

    ExcitationSource(const ExcitationSource&) = delete;
    ExcitationSource& operator=(const ExcitationSource&) = delete;

    std::int32_t length() const { return length_; }
    std::int32_t sampleRate() const { return sampleRate_; }
    const CountedArray<double>& table() const { return table_; }

    // Writes `table` through a new recording spool into fileName (peak-normalised 16-bit mono at
    // the source's own rate). The spool stays attached until the source is destroyed. False, with
    // dumpProblem() saying why, when the file could not be written (an older one then stays).
    bool dumpTable(const CountedArray<double>& table, const std::string& fileName);
    const std::string& dumpProblem() const { return dumpProblem_; }

protected:
    std::int32_t length_ = 0;
    std::int32_t sampleRate_ = 0;
    CountedArray<double> table_;
    std::unique_ptr<SampleSpool> dumpSpool_;
    std::string dumpProblem_;
    SynthSettings* settings_ = nullptr;
};

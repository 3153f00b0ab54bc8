/*
 * Sets up the state every excitation source shares: the run's sample rate, taken from the
 * settings, and a recorder through which dumpTable writes a table to a WAV file, keeping a
 * readable message when that fails.
 */
#include "sources/ExcitationSource.h"

#include <cctype>
#include <limits>

#include "settings/SynthSettings.h"

ExcitationSource::ExcitationSource(SynthSettings* settings) : settings_(settings) {
    // Without settings, or with a rate beyond the int32 range, sampleRate_ stays 0.
    if (settings_ != nullptr && settings_->sampleRate <= std::numeric_limits<std::int32_t>::max()) {
        sampleRate_ = static_cast<std::int32_t>(settings_->sampleRate);
    }
}

ExcitationSource::~ExcitationSource() = default;

bool ExcitationSource::dumpTable(const CountedArray<double>& table, const std::string& fileName) {
    dumpSpool_ = std::make_unique<SampleSpool>(SampleSpool::Mode::Record);
    dumpSpool_->fileName = fileName;
    // The same table makes the same file at every run: an unchanged file is not written again.
    dumpSpool_->keepIdenticalFile = true;
    dumpSpool_->openTemp();
    // An empty table appends nothing, yet the file is still finalised.
    if (!table.empty()) dumpSpool_->append(table.data(), static_cast<std::size_t>(table.count()));
    dumpSpool_->closeTemp();
    if (dumpSpool_->finalise(static_cast<std::uint32_t>(sampleRate_))) return true;
    // The spool's reason becomes a sentence, e.g. "disk full" gives "Disk full.".
    dumpProblem_ = dumpSpool_->problem() + ".";
    dumpProblem_[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(dumpProblem_[0])));
    return false;
}

#include "models/TractModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "area/AreaFunction.h"
#include "area/InputLocator.h"
#include "audiofile/SampleSpool.h"
#include "models/AreaPower.h"
#include "models/SpeakerScale.h"
#include "realtime/EngineLock.h"
#include "settings/SliderMailbox.h"
#include "settings/SynthSettings.h"
#include "sources/ExcitationSource.h"
#include "sources/LFPulseSource.h"
#include "sources/LiveGlottalSource.h"
#include "sources/NoiseSource.h"
#include "sources/RaisedCosineSource.h"
#include "sources/RecordedGlottalSource.h"

namespace {

// Every model starts from the open vowel of "bart": a neutral, widely open tract.
constexpr const char* startingShapeName = "MRI\\Additional\\A-bart";
constexpr float noiseSeconds = 2.0f;
// The lips radiate like a first-order low-pass with its corner near 1.5 kHz.
constexpr double lipCutoffHz = 1500.0;
// Shape glides move the panel's sliders this often (and once more at their end).
constexpr std::uint32_t sliderFeedbackPeriod = 200;

// One step of a shape glide: every point from its start towards its target by `fraction`. The
// three tables never overlap, so the loop vectorises; each point computes what it always did.
void glidePoints(std::int32_t points, const float* __restrict start, const float* __restrict target,
                 double fraction, float* __restrict working) {
    for (std::int32_t i = 0; i < points; ++i) {
        const double from = start[i];
        working[i] = static_cast<float>(from + (static_cast<double>(target[i]) - from) * fraction);
    }
}

// Reads n entries of a table that wraps at its end into out, one a sample from `position` on, and
// returns the position after them. A position outside the table reads 0 and counts on (in
// unsigned arithmetic, so an empty table keeps counting without effect and a count that runs
// for hours wraps instead of overflowing). Mostly the n entries lie within the table and are one
// plain copy.
std::uint32_t readWrapping(const double* __restrict table, std::uint32_t length, std::uint32_t position,
                           float* __restrict out, std::size_t n) {
    if (position < length && n <= length - position) {
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(table[position + i]);
        position += static_cast<std::uint32_t>(n);
        return position >= length ? position - length : position;
    }
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = position < length ? static_cast<float>(table[position]) : 0.0f;
        ++position;
        if (position >= length) position -= length;
    }
    return position;
}

}  // namespace

TractModel::TractModel(SynthSettings* settings)
    : settings_(settings), outputSpool_(std::make_unique<SampleSpool>(SampleSpool::Mode::Record)) {
    // The scratch data goes beside the recording's file; see finishRecording.
    outputSpool_->fileName = settings_->recordingPath.empty() ? "Output.wav" : settings_->recordingPath;
    outputSpool_->openTemp();
    sectionCount_ = settings_->tractSections;
    // The physical acoustics put the measured sections where they lie along the tube.
    const AreaFunction::Placement placement = settings_->acoustics == Acoustics::Physical
                                                  ? AreaFunction::Placement::Centred
                                                  : AreaFunction::Placement::Spread;
    workingShape_ = std::make_unique<AreaFunction>(startingShapeName, settings_->tractSections, placement);
    startShape_ = std::make_unique<AreaFunction>(startingShapeName, settings_->tractSections, placement);
    // A woman's or a child's tract: the same shape, laid out as theirs (SpeakerScale.h).
    const SpeakerScale speaker = SpeakerScale::of(settings_->speaker);
    speaker.apply(*workingShape_);
    speaker.apply(*startShape_);
    settings_->currentArea = workingShape_.get();
}

TractModel::~TractModel() {
    finishRecording();
    outputSpool_.reset();
    lfSource_.reset();
    glottalSource_.reset();
    raisedCosine_.reset();
    noiseSource_.reset();
    liveGlottal_.reset();
}

std::string TractModel::finishRecording() {
    if (!outputSpool_ || recordingFinished_) return recordingReport_;
    recordingFinished_ = true;
    outputSpool_->closeTemp();
    const std::string& path = outputSpool_->fileName;
    std::error_code ignored;
    const bool earlier = std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
    // A run that recorded nothing must not wipe the recording an earlier run left behind; it only
    // writes the (empty) file when there is none yet. Otherwise the spool deletes its temporary
    // file when it is destroyed.
    if (!recordingAsked_ && earlier) return recordingReport_;
    const double rate = settings_->sampleRate > 0 ? static_cast<double>(settings_->sampleRate) : 1.0;
    outputSpool_->setFadeOutFrames(static_cast<std::uint64_t>(
        std::max(0.0, std::round(static_cast<double>(settings_->recordingFadeSeconds) * rate))));
    // Unnormalised, the recording is what the loudspeaker got: the model's output times the gain.
    outputSpool_->fixedGain = settings_->normaliseOutput ? 0.0 : std::max(1e-9, double(outputGain.load()));
    const bool written = outputSpool_->finalise(settings_->sampleRate);
    if (!recordingAsked_) return recordingReport_;  // the empty file of an unrecorded run is no news

    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", static_cast<double>(outputSpool_->framesKept()) / rate);
    if (!written) {
        recordingReport_ = "Recording not saved: " + outputSpool_->problem() + "; " +
                           (earlier ? "the earlier " + path + " is unchanged." : "no file was written.");
    } else if (outputSpool_->limitReached()) {
        recordingReport_ =
            "The recording reached the largest size a WAV file can hold and stopped there: " + path +
            " holds its first " + seconds + ".";
    }
    return recordingReport_;
}

void TractModel::discardRecording() {
    if (!outputSpool_ || recordingFinished_) return;
    recordingFinished_ = true;
    outputSpool_->closeTemp();  // the spool removes its scratch file when it goes
}

void TractModel::recordThroughWriterThread() {
    // A second of sound in memory (rounded up to a power of two: 1.5 s at 176 400 Hz, 2 MiB),
    // thousands of times longer than a write takes on a disk that keeps up at all. With the rate,
    // a sink that pulls sound faster than real time waits for the writer instead of losing the take.
    const std::uint32_t rate = std::max<std::uint32_t>(settings_->sampleRate, 1);
    outputSpool_->startWriterThread(rate, rate);
}

bool TractModel::recordsThroughWriterThread() const {
    return outputSpool_->writerRunning();
}

void TractModel::setRecordingFrameLimit(std::uint64_t frames) {
    outputSpool_->setFrameLimit(std::min(frames, SampleSpool::formatFrameLimit()));
}

void TractModel::setRecordingStop(const std::atomic<bool>* stop) {
    outputSpool_->setStopFlag(stop);
}

std::vector<std::string> TractModel::dumpProblems() const {
    std::vector<std::string> problems;
    const ExcitationSource* sources[] = {lfSource_.get(), raisedCosine_.get(), noiseSource_.get()};
    for (const ExcitationSource* source : sources)
        if (source && !source->dumpProblem().empty()) problems.push_back(source->dumpProblem());
    return problems;
}

void TractModel::buildSources() {
    // The LF pulse is not heard (the recorded pulse train is); it is made only for its dump file.
    // Its table has a thousand entries per output sample (13 MB at 176 400 Hz, a sine and an
    // exponential each), three quarters of Run's work when it was made on every run.
    lfSource_.reset();
    if (settings_->dumpSources) {
        auto lf = std::make_unique<LFPulseSource>(settings_);
        lf->build();
        lfSource_ = std::move(lf);
    }

    useNoiseSource(std::make_unique<NoiseSource>(settings_, noiseSeconds, settings_->noiseSeed));

    glottalProblem_.clear();
    glottalInstalledPath_.clear();
    const std::string glottalFile = RecordedGlottalSource::fileNameFor(settings_->sampleRate);
    if (!glottalFile.empty()) {
        auto recorded = std::make_unique<RecordedGlottalSource>(glottalFile, settings_);
        if (recorded->usedInstalledCopy())
            glottalInstalledPath_ = InputLocator::resolve(glottalFile).string();
        if (recorded->fileMissing()) {
            glottalProblem_ = "Glottal recording \"" + InputLocator::hostPath(glottalFile).string() +
                              "\" is " + InputFile::statusWord(recorded->status()) + " (" +
                              recorded->problem() + "), so the glottal pulse is silent.";
        }
        useGlottalSource(std::move(recorded));
    } else {
        useGlottalSource(nullptr);
    }

    // Its file is written by writeSourceDumps.
    auto raised = std::make_unique<RaisedCosineSource>(settings_);
    raised->fill();
    raisedCosine_ = std::move(raised);

    // The live voice is built for every run (its shape table takes well under a millisecond), so
    // the player can switch to it while sound plays.
    liveGlottal_ =
        std::make_unique<LiveGlottalSource>(&settings_->voice, settings_->sampleRate, settings_->voiceSeed);

    if (!glottalFile.empty()) lipFilter_.setFirstOrderLowPass(lipCutoffHz, settings_->sampleRate);
}

void TractModel::writeSourceDumps() {
    if (raisedCosine_) raisedCosine_->writeDump();
}

void TractModel::useGlottalSource(std::unique_ptr<ExcitationSource> source) {
    glottalSource_ = std::move(source);
    glottalTable_ = glottalSource_ ? glottalSource_->table().data() : nullptr;
    glottalLength_ = glottalSource_ ? static_cast<std::uint32_t>(glottalSource_->table().count()) : 0;
}

void TractModel::useNoiseSource(std::unique_ptr<ExcitationSource> source) {
    noiseSource_ = std::move(source);
    noiseTable_ = noiseSource_ ? noiseSource_->table().data() : nullptr;
    noiseLength_ = noiseSource_ ? static_cast<std::uint32_t>(noiseSource_->table().count()) : 0;
}

const ExcitationSource* TractModel::raisedCosine() const {
    return raisedCosine_.get();
}

AreaFunction& TractModel::workingShape() {
    return *workingShape_;
}

std::vector<std::string> TractModel::missingInputs() const {
    std::vector<std::string> missing;
    if (workingShape_->fileMissing()) {
        missing.push_back("Starting tract shape \"" + InputLocator::hostPath(workingShape_->path()).string() +
                          "\" is " + InputFile::statusWord(workingShape_->status()) + " (" +
                          workingShape_->problem() + "), so the tract starts as a uniform tube.");
    }
    if (!glottalProblem_.empty()) missing.push_back(glottalProblem_);
    return missing;
}

std::vector<std::string> TractModel::installedInputs() const {
    std::vector<std::string> paths;
    if (workingShape_->usedInstalledCopy()) paths.push_back(workingShape_->path());
    if (!glottalInstalledPath_.empty()) paths.push_back(glottalInstalledPath_);
    return paths;
}

double TractModel::advance(float) {
    return 0.0;
}

void TractModel::excitation(float* e, std::size_t n) {
    float glottal[lockedFrames];
    float noise[lockedFrames];
    const bool voicing = settings_->glottisOn;
    if (liveGlottal_ && settings_->voice.live) {
        for (std::size_t i = 0; i < n; ++i) glottal[i] = liveGlottal_->next(voicing);
    } else if (voicing) {
        glottalPos = static_cast<std::int32_t>(readWrapping(
            glottalTable_, glottalLength_, static_cast<std::uint32_t>(glottalPos.load()), glottal, n));
    } else {
        std::fill_n(glottal, n, 0.0f);
    }
    if (settings_->noiseOn) {
        noisePos = static_cast<std::int32_t>(
            readWrapping(noiseTable_, noiseLength_, static_cast<std::uint32_t>(noisePos.load()), noise, n));
    } else {
        std::fill_n(noise, n, 0.0f);
    }
    // The noise enters at 0.4 of its table's level. The same double arithmetic for every sample,
    // so the loop vectorises.
    const double mix = settings_->glottalMix.load();
    for (std::size_t i = 0; i < n; ++i) {
        const double scaled = static_cast<double>(noise[i]) * 0.4;
        e[i] = static_cast<float>(scaled * (1.0 - mix) + mix * static_cast<double>(glottal[i]));
    }
}

float TractModel::nextSample() {
    float y;
    nextSamples(&y, 1);
    return y;
}

void TractModel::nextSamples(float* out, std::size_t count) {
    double made[lockedFrames];
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(lockedFrames, count - done);
        {
            std::unique_lock<EngineLock> hold;
            if (engineLock_) {
                engineLock_->lockFromAudioThread();
                hold = std::unique_lock<EngineLock>(*engineLock_, std::adopt_lock);
            }
            stepUnderLock(made, n);
        }
        deliver(made, out + done, n);
        done += n;
    }
}

void TractModel::stepUnderLock(double* made, std::size_t n) {
    // Requests arrive only under the lock, so the ones waiting now are all there will be until
    // the block ends; the excitation depends on nothing the waves or the glides do.
    if (requests_.any) carryOutRequests();
    float e[lockedFrames];
    excitation(e, n);
    if (!shapeGlideActive_ && !sectionGlideActive_) {
        advanceBlock(e, made, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        made[i] = settle(advance(e[i]));
        // A vowel glide and a slider glide running together both move the working shape, and
        // the coefficients follow the shape they leave behind: computed once, after both steps.
        bool reshaped = false;
        if (shapeGlideActive_) reshaped = shapeGlideStep();
        if (sectionGlideActive_) reshaped = sectionGlideStep() || reshaped;
        if (reshaped) shapeChanged();
    }
}

void TractModel::advanceBlock(const float* e, double* y, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) y[i] = settle(advance(e[i]));
}

void TractModel::deliver(const double* made, float* out, std::size_t n) {
    double clipped[lockedFrames];
    for (std::size_t i = 0; i < n; ++i) {
        double y = made[i];
        if (y > 1.0) {
            y = 1.0;
        } else if (y < -1.0) {
            y = -1.0;
        }
        clipped[i] = y;
    }
    // The recording holds what the model made, also while the loudspeaker is muted.
    if (settings_->writeOutput) {
        recordingAsked_ = true;
        for (std::size_t i = 0; i < n; ++i)
            if (outputSpool_->append(&clipped[i], 1)) ++recordedSamples_;
    }
    if (capture_ != nullptr) {
        for (std::size_t i = 0; i < n && captured_ < captureCapacity_; ++i)
            capture_[captured_++] = clipped[i];
    }
    if (muted) {
        std::fill_n(out, n, 0.0f);
    } else {
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(clipped[i]);
    }
}

void TractModel::clearWaves() {
    BiquadFilter& filter = lipFilter_;
    filter.x0 = filter.x1 = filter.x2 = 0.0f;
    filter.y0 = filter.y1 = filter.y2 = 0.0f;
}

void TractModel::beginShapeGlide(const AreaFunction* target, std::uint32_t length) {
    if (!target) return;
    // A glide that has already reached its target (it only waits for the step that ends it) is
    // over: the new one takes its whole length instead of none.
    if (shapeGlideCount_ >= shapeGlideLength_) shapeGlideCount_ = 0;
    snapshotShape();
    shapeGlideLength_ = length;
    shapeGlideActive_ = true;
    targetShape_ = target;
}

void TractModel::beginSectionGlide(std::uint16_t pointIndex, float value, std::uint32_t length) {
    // A target beyond what any area file gives (an infinite value from a slider scale of zero,
    // a negative or astronomical one) would overflow the powered impedances and leave NaN in
    // the waves for the rest of the run. It is held to the closed .. widest range of a loaded
    // shape; a target that is not a number at all is no command.
    if (std::isnan(value)) return;
    value = std::clamp(value, AreaFunction::widestValue, AreaFunction::closedValue);
    if (sectionGlideCount_ >= sectionGlideLength_) sectionGlideCount_ = 0;
    snapshotShape();
    sectionGlideValue_ = value;
    sectionGlideIndex_ = pointIndex;
    sectionGlideLength_ = length;
    sectionGlideActive_ = true;
}

void TractModel::snapshotShape() {
    // Both kinds of glide share the start shape: beginning either takes the whole working shape
    // as it stands, so a glide already running continues from the shape reached so far.
    const std::int32_t points = startShape_->profile().count();
    for (std::int32_t i = 0; i < points; ++i) startShape_->setValue(i, workingShape_->value(i));
    // Either glide, running or not, now moves from this shape: from the count it has reached.
    shapeGlideFrom_ = shapeGlideCount_;
    sectionGlideFrom_ = sectionGlideCount_;
}

void TractModel::requestShapeGlide(const AreaFunction* target, std::uint32_t length) {
    if (!target) return;
    requests_.shapeTarget = target;
    requests_.shapeLength = length;
    requests_.any = true;
}

void TractModel::requestSectionGlide(std::uint16_t pointIndex, float value, std::uint32_t length) {
    requests_.section = true;
    requests_.sectionIndex = pointIndex;
    requests_.sectionValue = value;
    requests_.sectionLength = length;
    requests_.any = true;
}

void TractModel::requestShapeChanged() {
    requests_.coefficients = true;
    requests_.any = true;
}

void TractModel::carryOutRequests() {
    // Nothing has moved the working shape since the requests were made (only samples do), so
    // every snapshot taken here is the one the request would have taken, and the order of the
    // three does not matter.
    if (requests_.shapeTarget) beginShapeGlide(requests_.shapeTarget, requests_.shapeLength);
    if (requests_.section)
        beginSectionGlide(requests_.sectionIndex, requests_.sectionValue, requests_.sectionLength);
    if (requests_.coefficients) shapeChanged();
    requests_ = Requests{};
}

float TractModel::glideFraction(std::uint32_t count, std::uint32_t from, std::uint32_t length) {
    // The way from the start shape, taken at count `from`, to the target at count `length`. A
    // glide that begins at count 0 runs count / length; one that begins while another runs keeps
    // the running count (and so ends when that one would have) and covers its own way in what is
    // left. A glide with no way left jumps to its target at once (instead of dividing by zero).
    if (length <= from) return 1.0f;
    return static_cast<float>(static_cast<double>(count - from) / static_cast<double>(length - from));
}

bool TractModel::shapeGlideStep() {
    if (shapeGlideCount_ > shapeGlideLength_) {
        shapeGlideActive_ = false;
        shapeGlideCount_ = 0;
        shapeGlideFrom_ = 0;
        sliderFeedback();
        return false;
    }
    const double fraction = glideFraction(shapeGlideCount_, shapeGlideFrom_, shapeGlideLength_);
    const std::int32_t points = startShape_->profile().count();
    const float* start = startShape_->profile().data();
    float* working = workingShape_->profile().data();
    const std::int32_t workingPoints = std::min(points, workingShape_->profile().count());
    // A target with fewer points has the value 0 beyond its last.
    const std::int32_t targetPoints = std::clamp(targetShape_->profile().count(), 0, workingPoints);
    glidePoints(targetPoints, start, targetShape_->profile().data(), fraction, working);
    for (std::int32_t i = targetPoints; i < workingPoints; ++i) {
        const double from = start[i];
        working[i] = static_cast<float>(from + (0.0 - from) * fraction);
    }
    ++shapeGlideCount_;
    // The feedback reads the shape, not the coefficients, so it may come before they follow.
    if (shapeGlideCount_ % sliderFeedbackPeriod == 0) sliderFeedback();
    return true;
}

bool TractModel::sectionGlideStep() {
    if (sectionGlideCount_ > sectionGlideLength_) {
        // No slider feedback: the user is moving that very slider.
        sectionGlideActive_ = false;
        sectionGlideCount_ = 0;
        sectionGlideFrom_ = 0;
        return false;
    }
    const double fraction = glideFraction(sectionGlideCount_, sectionGlideFrom_, sectionGlideLength_);
    const double from = startShape_->value(sectionGlideIndex_);
    workingShape_->setValue(sectionGlideIndex_,
                            static_cast<float>(from + (sectionGlideValue_ - from) * fraction));
    ++sectionGlideCount_;
    return true;
}

void TractModel::sliderFeedback() {
    // The inverse of the panel's slider mapping: a slider position stands for the powered
    // profile value 1 / ((range - position) * scale), read at the slider's fractional place
    // along the profile. The positions go through the lock-free mailbox; the audio thread never
    // waits for the window thread, which may itself be waiting for the engine lock.
    SliderMailbox* mailbox = settings_->areaSliders;
    if (!mailbox) return;
    const int sliders = std::min<int>(settings_->sliderCount, SliderMailbox::capacity);
    if (sliders <= 0) return;
    const AreaPower raise(settings_->areaPower.load());
    const double scale = settings_->sliderScale.load();
    const double range = settings_->sliderRange;
    std::array<std::int32_t, SliderMailbox::capacity> positions{};
    for (int i = 0; i < sliders; ++i) {
        const float x = settings_->sectionsPerSlider * static_cast<float>(i);
        const std::int32_t lo = static_cast<std::int32_t>(std::floor(x));
        const std::int32_t hi = static_cast<std::int32_t>(std::ceil(x));
        const double low = raise.raise(workingShape_->value(lo));
        const double high = raise.raise(workingShape_->value(hi));
        const double v = (high - low) * (x - lo) + low;
        double position = range - std::trunc(1.0 / (v * scale));
        // Clamp into the slider; a value that is not a number (no scale yet) goes to the top.
        if (!(position >= 0.0)) position = 0.0;
        if (position > range - 1.0) position = std::max(range - 1.0, 0.0);
        positions[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(position);
    }
    mailbox->post(positions.data(), sliders);
}

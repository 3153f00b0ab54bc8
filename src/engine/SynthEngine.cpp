#include "engine/SynthEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "analysis/SampleRing.h"
#include "area/AreaFunction.h"
#include "engine/AudioOutput.h"
#include "engine/ConsonantShapes.h"
#include "engine/LiveCue.h"
#include "engine/PacedClock.h"
#include "engine/TractGrid.h"
#include "engine/VowelTable.h"
#include "models/SpeakerScale.h"
#include "models/TractModel.h"
#include "models/classic/WaveguideChain.h"
#include "models/classic/WaveguideMesh.h"
#include "models/nose/NasalBranch.h"
#include "realtime/CallbackTimes.h"
#include "realtime/DenormalGuard.h"
#include "settings/SynthSettings.h"

namespace {

// Above this many junctions along or across the tract the grid no longer describes a vocal tract
// (the settings' lengths are wrong), and the model's 16-bit counts would overflow.
constexpr std::uint32_t largestJunctionCount = 4096;

}  // namespace

SynthEngine::SynthEngine(EngineLock::Protocol lockProtocol) : lock_(lockProtocol) {}

SynthEngine::~SynthEngine() {
    // The stream (or the clock) goes first: once it is closed no callback runs, so nothing below
    // races the audio thread. The vowel table goes before the model (the model only points at its
    // shapes as glide targets), and the model's destructor writes the run's recording.
    clock_.reset();
    output_.reset();
    consonants_.reset();
    vowels_.reset();
    model_.reset();
    // The working shape died with the model; leave no dangling pointer for the next reader.
    if (settings_ != nullptr) settings_->currentArea = nullptr;
}

bool SynthEngine::isSupportedRate(std::uint32_t sampleRate) {
    return sampleRate == 22050 || sampleRate == 44100 || sampleRate == 88200 || sampleRate == 176400;
}

std::uint32_t SynthEngine::glideSamples(std::uint32_t sampleRate, float seconds) {
    const double samples = std::trunc(static_cast<double>(sampleRate) * static_cast<double>(seconds));
    if (!(samples > 0.0)) return 0;  // negative, zero or not a number: a jump, not a glide
    if (samples >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(samples);
}

bool SynthEngine::acceptSettings() {
    if (settings_->dimension != 1 && settings_->dimension != 2) {
        problems_.push_back(
            "Cannot run: the model must have 1 or 2 dimensions (the waveguide chain or the "
            "waveguide mesh), not " +
            std::to_string(settings_->dimension) + ".");
        return false;
    }
    if (!isSupportedRate(settings_->sampleRate)) {
        problems_.push_back("Cannot run at " + std::to_string(settings_->sampleRate) +
                            " Hz: the sample rate must be 22050, 44100, 88200 or 176400 Hz.");
        return false;
    }
    // A woman's or a child's tract is shorter and narrower than the man's the settings describe.
    const SpeakerScale speaker = SpeakerScale::of(settings_->speaker);
    const TractGrid grid =
        TractGrid::derive(settings_->dimension, settings_->sampleRate,
                          static_cast<float>(settings_->tractLength * speaker.lengthFactor()),
                          static_cast<float>(settings_->tractWidth * speaker.diameter));
    if (grid.tractSections < 1 || grid.tractSections > largestJunctionCount || grid.tractWidthJunctions < 1 ||
        grid.tractWidthJunctions > largestJunctionCount) {
        problems_.push_back("Cannot run: a tract of " + std::to_string(settings_->tractLength) + " m by " +
                            std::to_string(settings_->tractWidth) + " m does not fit the model's grid.");
        return false;
    }
    settings_->spatialStep = static_cast<float>(grid.spatialStep);
    settings_->tractSections = static_cast<std::uint16_t>(grid.tractSections);
    settings_->tractWidthJunctions = static_cast<std::uint16_t>(grid.tractWidthJunctions);
    return true;
}

namespace {

double secondsSince(std::chrono::steady_clock::time_point& mark) {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - mark).count();
    mark = now;
    return seconds;
}

}  // namespace

void SynthEngine::start(SynthSettings* settings, Output output) {
    if (started_ || settings == nullptr) return;
    started_ = true;
    startedAt_ = std::chrono::steady_clock::now();
    auto mark = startedAt_;
    settings_ = settings;
    if (!acceptSettings()) return;

    // Opening the stream (the audio library and the device: 20 to 40 ms on the JACK dummy device,
    // up to 90 ms while another program floods the disk) needs nothing of the model, so it runs
    // on a thread of its own while the model is built. The stream starts only once everything is
    // in place, so no callback sees a half-built run.
    bool opened = false;
    double openSeconds = 0.0;
    std::jthread opening;
    if (output == Output::Device || output == Output::DeviceOnly) {
        output_ = std::make_unique<AudioOutput>();
        output_->showLibraryMessages(settings_->audioLibraryMessages);
        AudioOutput* const device = output_.get();
        const double rate = static_cast<double>(settings_->sampleRate);
        opening = std::jthread([this, device, rate, &opened, &openSeconds] {
            auto began = std::chrono::steady_clock::now();
            opened = device->open(rate, &SynthEngine::renderToDevice, this);
            openSeconds = secondsSince(began);
        });
    }

    const AreaFunction::Placement placement = settings_->acoustics == Acoustics::Physical
                                                  ? AreaFunction::Placement::Centred
                                                  : AreaFunction::Placement::Spread;
    vowels_ = std::make_unique<VowelTable>(settings_->tractSections, placement,
                                           SpeakerScale::of(settings_->speaker));
    consonants_ = std::make_unique<ConsonantShapes>(*vowels_, settings_->tractSections, placement,
                                                    100.0 * static_cast<double>(settings_->spatialStep));
    settings_->maxArea = vowels_->maxArea();
    settings_->minArea = vowels_->minArea();
    startTimes_.vowels = secondsSince(mark);

    if (settings_->dimension == 1)
        model_ = std::make_unique<WaveguideChain>(settings_);
    else
        model_ = std::make_unique<WaveguideMesh>(settings_);
    startTimes_.model = secondsSince(mark);
    model_->buildSources();
    startTimes_.sources = secondsSince(mark);
    model_->shapeChanged();
    model_->setEngineLock(&lock_);
    startTimes_.shape = secondsSince(mark);

    // The run goes on without the missing files (silence, or a uniform tube); the user is told.
    for (const std::string& message : vowels_->missingFiles()) problems_.push_back(message);
    for (const std::string& missing : model_->missingInputs()) problems_.push_back(missing);
    noteInstalledInputs();

    // Before the stream starts: whoever started the run sets its gain and its recording as soon
    // as start returns, and the first buffers must not play or escape the recording meanwhile.
    model_->writeSourceDumps();
    for (const std::string& problem : model_->dumpProblems()) problems_.push_back(problem);
    if (output == Output::Offline) {
        startTimes_.files = secondsSince(mark);
        return;
    }
    // The audio thread never writes to disk: the recording goes through a ring to a writer
    // thread, on a device as on the engine's paced clock. A sink without a clock (ALSA's null
    // device) pulls seconds of sound in milliseconds, faster than the writer first wakes; the
    // spool tells it by its pace and waits for the writer there (SampleSpool::startWriterThread).
    model_->recordThroughWriterThread();
    startTimes_.files = secondsSince(mark);
    if (opening.joinable()) opening.join();
    startTimes_.opening = openSeconds;
    startOutput(output, opened);
    startTimes_.output = secondsSince(mark);
}

void SynthEngine::startOutput(Output output, bool opened) {
    if (output == Output::Clock) {
        startClock();
        return;
    }
    if (!opened) {
        if (output == Output::DeviceOnly) {
            problems_.push_back(output_->problem());
            return;
        }
        // The user still sees and records everything the model does; say that nothing is heard.
        problems_.push_back(output_->problem() +
                            " The model runs on silently: glides, analysis and recording work.");
        output_.reset();
        startClock();
        return;
    }
    settings_->streamOpen = true;
    if (settings_->callbackTimes) {
        // Made here, on this thread: the audio thread only increments its counters.
        const auto buffer =
            static_cast<std::int64_t>(1e9 * static_cast<double>(AudioOutput::framesPerBuffer) /
                                      static_cast<double>(settings_->sampleRate));
        callbackTimes_ = std::make_unique<CallbackTimes>(buffer);
        output_->watchCallbackTimes(callbackTimes_.get());
    }
    if (!output_->start()) problems_.push_back(output_->problem());
}

double SynthEngine::secondsToFirstBuffer() const {
    const std::int64_t nanoseconds = firstBufferNanoseconds_.load(std::memory_order_acquire);
    return nanoseconds > 0 ? static_cast<double>(nanoseconds) * 1e-9 : -1.0;
}

std::string SynthEngine::finishRecording() {
    // Once the stream is closed (or the clock stopped) no callback appends any more, so the file can be
    // written.
    clock_.reset();
    output_.reset();
    return model_ ? model_->finishRecording() : std::string();
}

void SynthEngine::discardRecording() {
    clock_.reset();
    output_.reset();
    if (model_) model_->discardRecording();
}

void SynthEngine::startClock() {
    clock_ = std::make_unique<PacedClock>();
    settings_->pacedClock =
        clock_->start(static_cast<double>(settings_->sampleRate), &SynthEngine::renderToDevice, this);
}

void SynthEngine::refreshShape() {
    if (!model_) return;
    std::lock_guard<EngineLock> guard(lock_);
    model_->requestShapeChanged();
}

void SynthEngine::changeVowel(std::uint32_t vowelIndex, float seconds) {
    if (!model_ || !vowels_) return;
    changeShape(vowels_->shapeForVowel(vowelIndex), seconds);
}

void SynthEngine::changeShape(const AreaFunction* target, float seconds) {
    if (!model_ || target == nullptr) return;
    const std::uint32_t length = glideSamples(settings_->sampleRate, seconds);
    std::lock_guard<EngineLock> guard(lock_);
    model_->requestShapeGlide(target, length);
}

const AreaFunction* SynthEngine::shapeNamed(std::string_view symbol) const {
    if (!model_ || !vowels_) return nullptr;
    const AreaFunction* target = nullptr;
    if (symbol.size() == 1 && consonants_) target = consonants_->shape(symbol[0]);
    if (target == nullptr) {
        const std::optional<std::uint32_t> index = VowelTable::findVowel(symbol);
        if (index) target = vowels_->shapeForVowel(*index);
    }
    return target;
}

bool SynthEngine::glideToShape(std::string_view symbol, float seconds) {
    const AreaFunction* target = shapeNamed(symbol);
    if (target == nullptr) return false;
    changeShape(target, seconds);
    return true;
}

void SynthEngine::setSectionArea(float value, std::uint16_t pointIndex, float seconds) {
    if (!model_) return;
    const std::uint32_t length = glideSamples(settings_->sampleRate, seconds);
    std::lock_guard<EngineLock> guard(lock_);
    model_->requestSectionGlide(pointIndex, value, length);
}

void SynthEngine::setVelumArea(float area) {
    if (settings_ == nullptr) return;
    if (!(area > 0.0f)) area = 0.0f;
    settings_->velumArea = std::min(area, NasalBranch::maxVelumArea);
}

TractModel* SynthEngine::model() {
    return model_.get();
}

EngineLock& SynthEngine::lock() {
    return lock_;
}

void SynthEngine::renderToDevice(void* engine, float* out, unsigned long frames) {
    static_cast<SynthEngine*>(engine)->renderFrames(out, frames);
}

void SynthEngine::renderFrames(float* out, unsigned long frames) {
    // Decaying waves end in denormal floats, which cost many times the work of normal ones.
    const DenormalGuard flushDenormals;
    if (firstBufferNanoseconds_.load(std::memory_order_relaxed) == 0) {
        // Once per run: when the first buffer was asked for (one clock read, no system call).
        const auto since = std::chrono::steady_clock::now() - startedAt_;
        firstBufferNanoseconds_.store(
            std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()),
            std::memory_order_release);
    }
    TractModel* model = model_.get();
    if (model == nullptr) {
        for (unsigned long i = 0; i < 2 * frames; ++i) out[i] = 0.0f;
        return;
    }
    // Read once per buffer; with the analysis window closed this costs one branch per sample.
    SampleRing* const tap = analysisTap_.load(std::memory_order_acquire);
    // A live score is cued before every sample, so while one plays the model makes one sample per
    // hold of the engine lock; otherwise it makes the buffer in blocks, one hold each.
    LiveCue* const cue = liveCue_.load(std::memory_order_acquire);
    float made[TractModel::lockedFrames];
    for (unsigned long done = 0; done < frames;) {
        const std::size_t n = cue ? 1 : std::min<std::size_t>(TractModel::lockedFrames, frames - done);
        if (cue) cue->beforeSample(*this);
        model->nextSamples(made, n);
        for (std::size_t i = 0; i < n; ++i) {
            // The gain is read once per frame: a volume change applies from the next frame on.
            const float gain = model->gain();
            if (tap) tap->push(made[i]);
            const float sample = made[i] * gain;
            out[2 * (done + i)] = sample;
            out[2 * (done + i) + 1] = sample;
        }
        done += n;
    }
    framesRendered_.fetch_add(frames, std::memory_order_relaxed);
}

void SynthEngine::noteInstalledInputs() {
    // Without an InputFiles folder here the installed inputs are the ones meant; with one, a file
    // missing from it is most likely a mistake the user wants to hear about.
    std::error_code error;
    if (!std::filesystem::is_directory("InputFiles", error)) return;
    std::vector<std::string> installed = vowels_->installedFiles();
    for (std::string& path : model_->installedInputs()) installed.push_back(std::move(path));
    std::sort(installed.begin(), installed.end());
    installed.erase(std::unique(installed.begin(), installed.end()), installed.end());
    if (installed.empty()) return;
    notes_.push_back(std::to_string(installed.size()) +
                     (installed.size() == 1 ? " input file is" : " input files are") +
                     " not in this folder's InputFiles, so the installed " +
                     (installed.size() == 1 ? "copy is" : "copies are") + " used (\"" + installed.front() +
                     "\"" + (installed.size() > 1 ? " and others" : "") + ").");
}

std::vector<std::string> SynthEngine::problems() const {
    return problems_;
}

std::uint64_t SynthEngine::underflowCount() const {
    return output_ ? output_->underflowCount() : 0;
}

double SynthEngine::longestCallbackSeconds() const {
    if (clock_) return clock_->longestBufferSeconds();
    return output_ ? output_->longestCallbackSeconds() : 0.0;
}

std::uint64_t SynthEngine::callbackCount() const {
    if (clock_) return clock_->bufferCount();
    return output_ ? output_->callbackCount() : 0;
}

bool SynthEngine::runsOnClock() const {
    return clock_ != nullptr && clock_->running();
}

std::uint64_t SynthEngine::lateCallbackCount() const {
    return output_ ? output_->lateCallbackCount() : 0;
}

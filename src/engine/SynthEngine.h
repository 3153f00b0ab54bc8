#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "realtime/EngineLock.h"

class AreaFunction;
class AudioOutput;
class CallbackTimes;
class ConsonantShapes;
class LiveCue;
class PacedClock;
class SampleRing;
class SynthSettings;
class TractModel;
class VowelTable;

// The object of one run, from Run to Stop: derives the grid sizes from the rate and dimension,
// loads the vowel table, builds the tract model, plays it through the default audio output and
// turns vowel commands and area-slider moves into glides of the model's shape.
//
// Two threads meet here. The window thread starts and destroys the engine and asks for glides;
// the audio thread pulls frames through renderFrames. The engine lock keeps them apart while the
// model's shape changes: the model takes it once per sample, the window thread only to note a
// request (a few words), which the audio thread carries out at its next sample, so the audio
// thread never waits behind the window thread's arithmetic. Start finishes everything before the
// stream starts, and teardown closes the stream before anything else goes away, so no callback
// ever sees a half-built or half-destroyed run.
//
// Without a device the run still goes on: a paced clock of the engine's own (PacedClock) pulls
// the same buffers through renderFrames in real time, so glides, the sliders' feedback, the
// analysis and the recording work as with sound; problems() says that nothing is heard and why.
class SynthEngine {
public:
    // Device: the default audio output, or the paced clock when it cannot be opened (the panel).
    // DeviceOnly: the default audio output or nothing (playing through the device is the point).
    // Clock: the paced clock without trying a device. Offline: the caller pulls the frames.
    enum class Output { Device, DeviceOnly, Clock, Offline };

    // The engine lock inherits priority unless asked for a plain one (the lock probe compares).
    explicit SynthEngine(EngineLock::Protocol lockProtocol = EngineLock::Protocol::InheritPriority);
    virtual ~SynthEngine();  // closes the stream first, then the vowel table, then the model

    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    // Start sequence. Output::Offline builds everything but opens no audio stream; the caller then
    // pulls frames with renderFrames (the offline renderer and the tests). A dimension other than
    // 1 or 2 or a rate other than 22 050 x 2^k (k = 0 .. 3) is refused: no model is built and
    // problems() says why. An engine starts once; further calls do nothing.
    void start(SynthSettings* settings, Output output = Output::Device);

    // Recomputes the model's coefficients, e.g. after the area power changed (at the next sample).
    void refreshShape();
    // Glides the working shape to the vowel-table shape of `vowelIndex` (0 .. 18; others are
    // ignored) in `seconds`.
    void changeVowel(std::uint32_t vowelIndex, float seconds);
    // Glides the working shape to `target` (a shape resampled onto this run's grid, which must
    // outlive the glide) in `seconds`; null is ignored.
    void changeShape(const AreaFunction* target, float seconds);
    // Glides the working shape to the shape a phoneme symbol names in `seconds`: a vowel-table
    // name (VowelTable::findVowel) or a fricative ('f', 's', 'S', 'x'; ConsonantShapes). False
    // when no shape has that name.
    bool glideToShape(std::string_view symbol, float seconds);
    // The shape such a symbol names, alive as long as the engine, or null (window thread: finding
    // it builds strings). changeShape then glides to it without allocating (the audio thread).
    const AreaFunction* shapeNamed(std::string_view symbol) const;
    // Glides one profile point to `value` (an inverse diameter, 1/m) in `seconds`.
    void setSectionArea(float value, std::uint16_t pointIndex, float seconds);
    // Opens the velopharyngeal port to `area` cm² (0 = closed .. 2; others are held to that range).
    // No lock: the setting is an atomic the model reads once a sample and glides the port towards.
    void setVelumArea(float area);

    // Stop: closes the audio stream, then writes the run's recording. Returns what went wrong
    // with it in plain words (what failed, where, what was kept); empty when all is well.
    std::string finishRecording();
    // Stop without keeping the recording (an interrupted render): the destination stays as it was.
    void discardRecording();

    // The model of this run, or null when start refused the settings.
    TractModel* model();
    // The engine lock: guards the model's shapes, glides and coefficients.
    EngineLock& lock();

    // The audio callback's body: `frames` stereo frames of model output times gain, interleaved.
    // Silence when there is no model.
    void renderFrames(float* out, unsigned long frames);

    // Plain-language messages for the user (audio device could not be opened, input files
    // missing, settings refused); empty when all is well.
    std::vector<std::string> problems() const;
    // Plain-language notes that are not problems: the run goes on as asked. Today one: when the
    // working directory has an InputFiles folder of its own but some inputs were not in it, the
    // installed copies beside the program were read instead, and the note says how many and names
    // the first.
    std::vector<std::string> notes() const { return notes_; }

    // Output underflows reported by the audio device, and the longest time one callback took.
    std::uint64_t underflowCount() const;
    double longestCallbackSeconds() const;
    // Audio callbacks so far, and those that took longer than the audio they delivered lasts.
    std::uint64_t callbackCount() const;
    std::uint64_t lateCallbackCount() const;
    // The distribution of the device's callback times when the settings asked for it
    // (callbackTimes), else null; alive until the engine goes.
    const CallbackTimes* callbackTimes() const { return callbackTimes_.get(); }
    // True when the run goes on without a device, on the engine's own clock.
    bool runsOnClock() const;
    // The longest the audio thread waited for the engine lock, and how often it waited at all.
    double longestLockWaitSeconds() const { return lock_.longestAudioWaitSeconds(); }
    std::uint64_t lockWaitCount() const { return lock_.audioWaitCount(); }

    // Where renderFrames also hands every model sample (before the gain) for the live analysis, or
    // null for nowhere. Any thread may set it; the audio thread picks it up at its next buffer.
    // The ring must outlive the engine or be replaced before it goes away; only one stream at a
    // time may push into it.
    void setAnalysisTap(SampleRing* ring) { analysisTap_.store(ring, std::memory_order_release); }
    // What renderFrames calls before every sample (LiveCue), or null for nothing: a score played
    // live. Any thread may set it; the audio thread picks it up at its next buffer. The cue must
    // outlive the engine (or be replaced before it goes away while no stream runs).
    void setLiveCue(LiveCue* cue) { liveCue_.store(cue, std::memory_order_release); }

    // Frames delivered by renderFrames since start (audio thread writes, anyone may read).
    std::uint64_t framesRendered() const { return framesRendered_.load(std::memory_order_relaxed); }
    // Where start's time went, in seconds (the start-up probe prints them): the vowel table, the
    // model's construction, its excitation sources, its first coefficients, the files before the
    // stream (the raised-cosine dump, the recorder's ring and writer thread), and the wait for the
    // stream's opening and its start (or the clock's). `opening` is how long opening the stream took
    // on its own thread, beside the phases before it.
    struct StartTimes {
        double vowels = 0.0;
        double model = 0.0;
        double sources = 0.0;
        double shape = 0.0;
        double files = 0.0;
        double output = 0.0;
        double opening = 0.0;
    };
    const StartTimes& startTimes() const { return startTimes_; }
    // Seconds from the start of start() to the first buffer renderFrames began; negative before.
    double secondsToFirstBuffer() const;

    // The vowel table of this run, or null before start or when start refused the settings.
    const VowelTable* vowelTable() const { return vowels_.get(); }

    // A glide of `seconds` at `sampleRate` lasts trunc(rate x seconds) samples, with the seconds
    // as the 32-bit value the caller passed: 0.01f is slightly below 0.01, so 0.01 s at
    // 176 400 Hz is 1763 samples.
    static std::uint32_t glideSamples(std::uint32_t sampleRate, float seconds);
    // The rates a run may use: 22 050, 44 100, 88 200 and 176 400 Hz.
    static bool isSupportedRate(std::uint32_t sampleRate);

private:
    static void renderToDevice(void* engine, float* out, unsigned long frames);
    bool acceptSettings();
    void startClock();
    // Starts the paced clock, or the device's stream that start() opened (`opened`: it opened).
    void startOutput(Output output, bool opened);
    void noteInstalledInputs();

    EngineLock lock_;
    SynthSettings* settings_ = nullptr;
    std::unique_ptr<TractModel> model_;
    std::unique_ptr<VowelTable> vowels_;
    std::unique_ptr<ConsonantShapes> consonants_;
    std::unique_ptr<CallbackTimes> callbackTimes_;  // declared before the stream: outlives it
    std::unique_ptr<AudioOutput> output_;
    std::unique_ptr<PacedClock> clock_;
    std::vector<std::string> problems_;
    std::vector<std::string> notes_;
    std::atomic<std::uint64_t> framesRendered_{0};
    std::atomic<SampleRing*> analysisTap_{nullptr};
    std::atomic<LiveCue*> liveCue_{nullptr};
    bool started_ = false;
    StartTimes startTimes_;
    std::chrono::steady_clock::time_point startedAt_;
    // Nanoseconds from startedAt_ to the first buffer (audio thread writes it once), 0 before.
    std::atomic<std::int64_t> firstBufferNanoseconds_{0};
};

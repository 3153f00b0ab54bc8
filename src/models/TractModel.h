#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "models/airflow/NoiseSources.h"
#include "models/classic/BiquadFilter.h"
#include "settings/RelaxedAtomic.h"

class AreaFunction;
class EngineLock;
class ExcitationSource;
class LiveGlottalSource;
class RaisedCosineSource;
class SampleSpool;
class SynthSettings;

// Common base of the two acoustic models of the vocal tract. It owns the excitation sources, the
// lip radiation filter, the output recorder, the working and glide-start shapes and the glides
// that move the working shape while sound plays; the derived models turn the shape into
// coefficients (shapeChanged) and advance their waves by one sample (advance).
//
// One output sample is always the same frame: under the engine lock the model takes one
// excitation value (glottal pulse and noise mixed), advances its waves and lets running glides
// move the shape one step; outside the lock the value is clipped, recorded and, unless muted,
// returned. The audio callback asks for samples in blocks (nextSamples), and a block does each
// part of the frame for all its samples in turn: the excitation values first, then the wave and
// glide steps sample after sample, then the clipping and recording; every sample is the one a
// block of one would make. The glides interpolate the working shape linearly between the snapshot
// taken when they began and their target, so that vowels and slider moves change the sound
// smoothly instead of clicking.
class TractModel {
public:
    explicit TractModel(SynthSettings* settings);
    virtual ~TractModel();

    TractModel(const TractModel&) = delete;
    TractModel& operator=(const TractModel&) = delete;

    // Builds the four sources for the run's rate and sets the lip filter coefficients.
    void buildSources();
    // Recomputes the model's coefficients from the working shape. Call under the engine lock.
    virtual void shapeChanged() {}
    // Advances by one sample and returns the output (clipped to -1 .. 1; 0 when muted).
    // Takes the engine lock for the wave step and the glide steps. Audio thread.
    float nextSample();
    // Advances by `count` samples into out[0 .. count), each what nextSample would have returned.
    // Takes the engine lock once for every lockedFrames samples rather than for each: commands
    // from other threads land between those blocks. Audio thread.
    void nextSamples(float* out, std::size_t count);
    // At most this many samples are made under one hold of the engine lock (about 0.1 ms of
    // sound at 176 400 Hz, so a window thread never waits long for it).
    static constexpr std::size_t lockedFrames = 16;
    float gain() const { return outputGain; }
    void setGain(float gain) { outputGain = gain; }

    // Glide set-up; the caller holds the engine lock. A glide that begins while one of the same
    // kind runs takes a new snapshot but keeps the running count, so it ends when the first one
    // would have; it moves from the snapshot, at the count where it began, to its target at its
    // end, so the shape never jumps (the same holds for a running glide whose start shape a glide
    // of the other kind has just taken anew). A running glide that has already reached its target
    // is over, and the new one takes its whole length.
    void beginShapeGlide(const AreaFunction* target, std::uint32_t length);
    void beginSectionGlide(std::uint16_t pointIndex, float value, std::uint32_t length);
    bool shapeGlideActive() const { return shapeGlideActive_; }
    bool sectionGlideActive() const { return sectionGlideActive_; }
    // The vowel-table shape the last shape glide went to, null before any; under the engine lock.
    const AreaFunction* glideTarget() const { return targetShape_; }

    // The window thread's side of the same commands: under the engine lock they only note what
    // was asked (a few words, however large the tract), and the audio thread carries it out at
    // the start of its next sample, before the waves move, exactly as if the begin... call or
    // shapeChanged had run at the moment of the request. Of several requests of one kind before
    // that sample the last one counts, as it would have.
    void requestShapeGlide(const AreaFunction* target, std::uint32_t length);
    void requestSectionGlide(std::uint16_t pointIndex, float value, std::uint32_t length);
    void requestShapeChanged();

    void setEngineLock(EngineLock* lock) { engineLock_ = lock; }

    // The shape the coefficients are computed from; read or write it under the engine lock.
    AreaFunction& workingShape();

    // One plain sentence for each input file that could not be used while building (the glottal
    // recording, the starting shape): its name, whether it was missing, unreadable or unusable,
    // why, and what stands in for it; empty when everything was read.
    std::vector<std::string> missingInputs() const;
    // The paths of inputs read from the installed copy beside the program because the working
    // directory had no such file (the starting shape, the glottal recording).
    std::vector<std::string> installedInputs() const;

    // Writes RaisedCosine.wav, the width weighting of the run (after buildSources; the engine does
    // it once the sound has started). Its problems join dumpProblems.
    void writeSourceDumps();
    // Problems writing the sources' dump files (RaisedCosine.wav, ...), in plain words.
    std::vector<std::string> dumpProblems() const;

    // Writes the run's recording to settings' recordingPath now (the destructor does it
    // otherwise) and returns, in plain words, what went wrong and what was kept; empty when the
    // file was written or nothing had to be. Only once no thread is in nextSample.
    std::string finishRecording();
    // Drops the run's recording; the file at the recording path stays as it was.
    void discardRecording();
    // The model runs on an audio thread (a device's or the engine's paced clock): the recording
    // then goes through a ring in memory to a writer thread of its own, and a disk that falls
    // seconds behind a clock loses the take (said by finishRecording) instead of stalling the
    // sound; a sink without a clock, which pulls sound faster than real time, waits for the
    // writer instead. Before the run starts; an offline render writes on its own thread and does
    // not need it.
    void recordThroughWriterThread();
    // True while the recording goes through the ring to its writer thread.
    bool recordsThroughWriterThread() const;
    // Frames the recording may hold, below the WAV format's own limit (tests; before the run).
    void setRecordingFrameLimit(std::uint64_t frames);
    // Also hands every sample, as the recording gets it (clipped, before the gain), to
    // `samples`, at most `capacity` of them: for a caller that keeps a render in memory (the
    // Python module). Null: nowhere. Set it before the run, from the thread that renders.
    void captureInto(double* samples, std::uint64_t capacity) {
        capture_ = samples;
        captureCapacity_ = capacity;
        captured_ = 0;
    }
    std::uint64_t capturedCount() const { return captured_; }
    // Once `stop` is set, writing the recording stops and the file at the recording path stays as
    // it was (a tool's Ctrl-C during the final write). Null: the recording is always written.
    void setRecordingStop(const std::atomic<bool>* stop);

    // Where the air is turbulent now (none unless the model lets air flow); under the engine lock.
    virtual NoiseSources noiseSources() const { return {}; }

    std::uint16_t sectionCount() const { return sectionCount_; }
    std::uint16_t columnCount() const { return columnCount_; }
    const BiquadFilter& lipFilter() const { return lipFilter_; }

    // Written by the window thread without the lock (relaxed atomics).
    RelaxedAtomic<bool> muted{false};
    RelaxedAtomic<std::int32_t> glottalPos{0};
    RelaxedAtomic<std::int32_t> noisePos{0};

protected:
    // The model's own part of one sample: advance the waves with the excitation value e that
    // enters at the glottis and return the wave that leaves through the lips. Runs under the
    // engine lock; must not allocate.
    virtual double advance(float e);

    // The model's part of n samples (at most lockedFrames) while no glide moves the shape: the
    // same as advance for each excitation value in turn, each output passed through settle.
    // A model whose step is small overrides it to run its step in one loop without a virtual
    // call per sample. Runs under the engine lock.
    virtual void advanceBlock(const float* e, double* y, std::size_t n);

    // Reshaping the tract while sound plays changes impedances under waves already stored, and
    // each change can scale them; changes faster than any hand makes (thousands a second) can
    // pump the waves up until they overflow, and NaN would then fill them for good. An output a
    // million times full scale (or not a number) can only come from such a runaway: the model
    // starts again from silence instead, and the sample is 0.
    double settle(double y) {
        if (std::fabs(y) < runawayOutput) return y;
        clearWaves();
        return 0.0;
    }
    static constexpr double runawayOutput = 1e6;

    // Silences every travelling wave and filter state, so that a model whose waves have run away
    // starts again from rest (see settle). Derived models clear their own waves and call this for
    // the lip filter. Runs under the engine lock.
    virtual void clearWaves();

    // The excitation of the next n samples (at most lockedFrames): the glottal table and the
    // noise table (scaled by 0.4) each read at their own wrapping position, one entry a sample,
    // mixed by glottalMix. Advances both read positions of the switched-on sources. With the live
    // voice chosen (settings' voice.live) the live source takes the glottal table's place and the
    // table's position stands still. The switches and the mix are read once for the n samples.
    void excitation(float* e, std::size_t n);

    // Replace a source with one whose table the caller controls (tests, analysis tools that
    // drive the tract with an impulse or a recorded signal).
    void useGlottalSource(std::unique_ptr<ExcitationSource> source);
    void useNoiseSource(std::unique_ptr<ExcitationSource> source);
    const ExcitationSource* noiseSource() const { return noiseSource_.get(); }
    // The width weighting of the mesh (empty until buildSources).
    const ExcitationSource* raisedCosine() const;

    SynthSettings* settings_ = nullptr;
    EngineLock* engineLock_ = nullptr;
    RelaxedAtomic<float> outputGain{0.5f};

    std::uint16_t sectionCount_ = 0;  // tract sections (chain junctions, mesh rows)
    std::uint16_t columnCount_ = 0;   // mesh columns; 0 in the chain
    BiquadFilter lipFilter_;
    std::unique_ptr<AreaFunction> workingShape_;
    std::unique_ptr<AreaFunction> startShape_;

private:
    // The work of n samples under the engine lock: requests, the excitation, the wave steps and,
    // after each, the glide steps.
    void stepUnderLock(double* made, std::size_t n);
    // What happens to n samples outside the lock: clipped, recorded, captured, muted.
    void deliver(const double* made, float* out, std::size_t n);
    void snapshotShape();
    void carryOutRequests();
    bool shapeGlideStep();
    bool sectionGlideStep();
    void sliderFeedback();
    static float glideFraction(std::uint32_t count, std::uint32_t from, std::uint32_t length);

    bool shapeGlideActive_ = false;
    bool sectionGlideActive_ = false;
    std::uint32_t shapeGlideCount_ = 0;
    std::uint32_t shapeGlideLength_ = 0;
    std::uint32_t sectionGlideCount_ = 0;
    std::uint32_t sectionGlideLength_ = 0;
    // The counts at which the start shape was last taken: each glide moves from there.
    std::uint32_t shapeGlideFrom_ = 0;
    std::uint32_t sectionGlideFrom_ = 0;
    std::uint16_t sectionGlideIndex_ = 0;
    float sectionGlideValue_ = 0.0f;
    const AreaFunction* targetShape_ = nullptr;  // an entry of the engine's vowel table

    // Requests from the window thread waiting for the next sample (guarded by the engine lock).
    struct Requests {
        bool any = false;
        const AreaFunction* shapeTarget = nullptr;  // null: no shape glide asked for
        std::uint32_t shapeLength = 0;
        bool section = false;
        std::uint16_t sectionIndex = 0;
        float sectionValue = 0.0f;
        std::uint32_t sectionLength = 0;
        bool coefficients = false;
    };
    Requests requests_;

    std::unique_ptr<ExcitationSource> lfSource_;
    std::unique_ptr<ExcitationSource> glottalSource_;
    std::unique_ptr<RaisedCosineSource> raisedCosine_;
    std::unique_ptr<ExcitationSource> noiseSource_;
    std::unique_ptr<LiveGlottalSource> liveGlottal_;
    // The tables as the per-sample read sees them, so the audio path touches no source object.
    const double* glottalTable_ = nullptr;
    std::uint32_t glottalLength_ = 0;
    const double* noiseTable_ = nullptr;
    std::uint32_t noiseLength_ = 0;

    std::unique_ptr<SampleSpool> outputSpool_;
    std::uint64_t recordedSamples_ = 0;
    bool recordingAsked_ = false;     // writeOutput was on for at least one sample
    bool recordingFinished_ = false;  // finishRecording or discardRecording ran
    std::string recordingReport_;
    double* capture_ = nullptr;
    std::uint64_t captureCapacity_ = 0;
    std::uint64_t captured_ = 0;

    std::string glottalProblem_;        // empty when the recording was read (or none was asked for)
    std::string glottalInstalledPath_;  // where the installed recording was read from, if it was
};

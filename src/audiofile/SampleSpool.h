#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audiofile/SpoolRing.h"
#include "audiofile/WaveFile.h"
#include "audiofile/WaveFormat.h"
#include "audiofile/WaveReader.h"

// Moves signals between the synthesis and WAV files.
// Record: collects doubles of unforeseen length in a scratch file "WavData_<pid>_%x.tmp" in the
//   folder of fileName (or the working directory when that folder cannot take it), then writes
//   them as a peak-normalised 16-bit mono WAV file (finalise) through an AtomicFile and deletes the
//   scratch file. By default append() writes through stdio on the caller's thread. For a recorder
//   on the audio thread, startWriterThread() puts a fixed ring in memory between append() and the
//   file: append() then only copies into the ring (no system call, no allocation, no wait) and a
//   writer thread of the spool's own writes the scratch file. A failed write, a writer that fell
//   behind (the ring was full: the take is lost, never cut short silently) or the format's size
//   limit is only noted on the audio thread (failed(), lost(), limitReached()) and said in words
//   after the recording (problem()). Scratch files left by a process that is gone (a crash) are
//   removed when the next recording opens its own there.
// Read: reads a WAV file through a WaveReader (PCM of 8, 16, 24 or 32 bits, float of 32 or 64 bits,
//   plain or extensible, up to 64 channels) into doubles, mixing the channels of a frame with
//   per-channel gains; integers are scaled by 1/(2^bits - 1), floats by 1/2. A channel whose gain
//   was never set is silent, except the first channel when no gain is set at all (unit gain). A
//   file that cannot be used is refused at openRead, and readProblem() says why.
class SampleSpool {
public:
    enum class Mode { Read = 0, Record = 1 };

    explicit SampleSpool(Mode mode);
    virtual ~SampleSpool();

    SampleSpool(const SampleSpool&) = delete;
    SampleSpool& operator=(const SampleSpool&) = delete;

    // Creates the temporary file under a fresh name; an existing file is never overwritten.
    bool openTemp();
    // After openTemp: appends go through a ring of room for `ringSamples` samples (rounded up to a
    // power of two) to a writer thread, until closeTemp. False when no scratch file is open.
    // With the take's `sampleRate`, an append that finds the ring full while the take runs more
    // than half a second (or half the ring) ahead of real time, pulled by a sink without a clock,
    // waits for the writer, up to a few seconds, instead of losing the take; without the rate, or
    // at the pace of a clock, a full ring loses the take.
    bool startWriterThread(std::size_t ringSamples, std::uint32_t sampleRate = 0);
    // True from startWriterThread to closeTemp.
    bool writerRunning() const { return writer_.joinable(); }
    // Adds samples to the scratch file (or the ring). False when a write failed or the writer fell
    // behind (the recording is then spoilt and further appends do nothing) or when the WAV size
    // limit is reached (samples up to it kept).
    bool append(const double* samples, std::size_t count);
    bool closeTemp();
    double scanPeak();
    // Writes fileName and deletes the temporary file; true only if the WAV file holds every sample
    // kept. The old fileName stays intact unless the new one is complete. A recording whose
    // appends failed is not written at all (false, and problem() says why).
    bool finalise(std::uint32_t sampleRate);

    // What went wrong with the last recording, in plain words; empty when nothing did.
    const std::string& problem() const { return problem_; }
    bool failed() const { return failed_; }
    // The writer thread fell so far behind that the ring was full: samples were dropped, so the
    // take is not kept. Read after closeTemp.
    bool lost() const { return lost_; }
    bool limitReached() const { return limitReached_; }
    std::uint64_t framesKept() const { return framesKept_; }
    // Frames one recording may hold: the 16-bit mono WAV limit unless set lower (tests).
    void setFrameLimit(std::uint64_t frames) { frameLimit_ = frames; }
    static std::uint64_t formatFrameLimit();
    // The last `frames` samples of the file fade out along a half cosine (0 = none).
    void setFadeOutFrames(std::uint64_t frames) { fadeOutFrames_ = frames; }
    // While finalise writes the file, it looks at `stop` between blocks (a million samples): once
    // set, it stops, the new file is dropped and the old one stays (problem() says so). Null: never.
    void setStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
    bool stopped() const { return stopped_; }

    bool openRead();
    bool read(double* samples, std::size_t count);
    bool closeRead();
    // After openRead: whether the file was missing, unreadable or unusable, and why in plain words
    // (empty when it opened). Kept after closeRead.
    InputFile::Status readStatus() const { return readStatus_; }
    const std::string& readProblem() const { return readProblem_; }
    // The file's layout as parsed at openRead (how many bytes its header promised, and so on).
    const WaveLayout& readLayout() const { return readLayout_; }
    bool setChannelGain(std::size_t index, double gain);

    Mode mode() const { return mode_; }
    const std::string& tempName() const { return tempName_; }
    std::string fileName;  // WAV file to write (Record) or read (Read), relative to the working directory
    // Record: a WAV file that already holds exactly the bytes of the new one is left as it is,
    // without a sync (AtomicFile::keepIdenticalFile): for tables rewritten at every run.
    bool keepIdenticalFile = false;
    // Record: 0 makes the loudest sample full scale (peak-normalised); a positive factor scales
    // every sample by it instead, with 1.0 as full scale and anything beyond it clipped.
    double fixedGain = 0.0;
    std::uint32_t frameCount() const { return frameCount_; }
    const WaveFormat& readFormat() const { return readFormat_; }

    // The temporary name for a draw r in 0 .. 32767 by process `pid`: "WavData_<pid>_%x.tmp" with
    // r spread over the 32-bit range (0 -> "WavData_<pid>_0.tmp", 32767 -> "..._fffffffc.tmp").
    // The process id lets a later run tell a crashed recorder's file from a live one's.
    static std::string temporaryName(std::uint32_t draw, long pid);
    static std::string temporaryName(std::uint32_t draw);  // for this process

protected:
    // One uniform draw in 0 .. 32767 for a temporary name; tests replace it to force collisions.
    virtual std::uint32_t drawTemporaryNumber();

private:
    double channelGain(std::size_t channel) const;
    bool writeRecording(std::uint32_t sampleRate);
    void noteWriteFailure(int error);
    void writeFromRing();
    void stopWriterThread();
    bool waitForRoom(std::size_t count);
    Mode mode_;
    std::string tempName_;
    std::FILE* tempFile_ = nullptr;
    double peak_ = 0.0;
    std::vector<double> channelGains_;
    std::unique_ptr<WaveFile> wave_;
    WaveFormat readFormat_;
    std::uint32_t frameCount_ = 0;
    std::unique_ptr<WaveReader> reader_;
    std::vector<double> frameBuffer_;  // decoded frames of one read step, all channels
    InputFile::Status readStatus_ = InputFile::Status::Missing;
    std::string readProblem_;
    WaveLayout readLayout_;
    bool pendingOutput_ = false;          // openTemp was called and finalise has not run since
    std::unique_ptr<char[]> tempBuffer_;  // stdio buffer of the temporary file, set up once
    std::mt19937 random_{std::random_device{}()};
    // Recording state: written by append on the audio thread, read after the recording stopped.
    std::string scratchDirectory_;
    std::string problem_;
    bool failed_ = false;
    int failureError_ = 0;
    bool limitReached_ = false;
    std::uint64_t framesKept_ = 0;
    std::uint64_t frameLimit_ = formatFrameLimit();
    std::uint64_t fadeOutFrames_ = 0;
    // The ring and its writer thread (startWriterThread .. closeTemp). The writer thread alone
    // touches tempFile_ meanwhile; its failure reaches append through writerError_.
    std::unique_ptr<SpoolRing> ring_;
    std::thread writer_;
    std::atomic<bool> stopWriter_{false};
    std::atomic<int> writerError_{0};  // errno of the writer's first failed write, 0 while none
    bool lost_ = false;
    std::uint64_t lostAtFrame_ = 0;
    std::uint32_t paceRate_ = 0;  // the take's rate when its pace decides what a full ring means
    bool paceStarted_ = false;
    std::chrono::steady_clock::time_point firstAppend_;
    const std::atomic<bool>* stop_ = nullptr;
    std::string scratchLeaf_;   // the scratch file's own name in its folder
    int scratchFolderFd_ = -1;  // its folder, held open: removal finds it even after a rename
    int scratchReadFd_ = -1;    // the scratch file opened for reading it back
    void removeScratch();
    std::FILE* readScratch() const;
    bool stopped_ = false;
    bool stopRequested();
};

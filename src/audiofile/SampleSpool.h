#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audiofile/WaveFile.h"
#include "audiofile/WaveFormat.h"

// Moves signals between the synthesis and WAV files.
// Record: collects doubles of unforeseen length in a temporary file "WavData_%x.tmp" in the working
//   directory, then writes them as a peak-normalised 16-bit mono WAV file (finalise) and deletes
//   the temporary file. append() is called from the audio thread: a buffered write, no allocation.
// Read: reads a PCM WAV file (8, 16, 24 or 32 bit, any channel count) into doubles, mixing the
//   channels of a frame with per-channel gains and scaling by 1/(2^bits - 1). A channel whose gain
//   was never set is silent, except the first channel when no gain is set at all (unit gain).
class SampleSpool {
public:
    enum class Mode { Read = 0, Record = 1 };

    explicit SampleSpool(Mode mode);
    virtual ~SampleSpool();

    SampleSpool(const SampleSpool&) = delete;
    SampleSpool& operator=(const SampleSpool&) = delete;

    // Creates the temporary file under a fresh name; an existing file is never overwritten.
    bool openTemp();
    bool append(const double* samples, std::size_t count);
    bool closeTemp();
    double scanPeak();
    // Writes fileName and deletes the temporary file; true only if the WAV file holds every sample.
    bool finalise(std::uint32_t sampleRate);

    bool openRead();
    bool read(double* samples, std::size_t count);
    bool closeRead();
    bool setChannelGain(std::size_t index, double gain);

    Mode mode() const { return mode_; }
    const std::string& tempName() const { return tempName_; }
    std::string fileName;  // WAV file to write (Record) or read (Read), relative to the working directory
    // Record: 0 makes the loudest sample full scale (peak-normalised); a positive factor scales
    // every sample by it instead, with 1.0 as full scale and anything beyond it clipped.
    double fixedGain = 0.0;
    std::uint32_t frameCount() const { return frameCount_; }
    const WaveFormat& readFormat() const { return readFormat_; }

    // The temporary name for a draw r in 0 .. 32767: "WavData_%x.tmp" with r spread over the
    // 32-bit range (0 -> "WavData_0.tmp", 32767 -> "WavData_fffffffc.tmp").
    static std::string temporaryName(std::uint32_t draw);

protected:
    // One uniform draw in 0 .. 32767 for a temporary name; tests replace it to force collisions.
    virtual std::uint32_t drawTemporaryNumber();

private:
    double channelGain(std::size_t channel) const;
    Mode mode_;
    std::string tempName_;
    std::FILE* tempFile_ = nullptr;
    double peak_ = 0.0;
    std::vector<double> channelGains_;
    std::unique_ptr<WaveFile> wave_;
    WaveFormat readFormat_;
    std::uint32_t frameCount_ = 0;
    std::uint32_t framesRead_ = 0;
    double readScale_ = 0.0;
    std::vector<std::uint8_t> frameBuffer_;
    bool pendingOutput_ = false;          // openTemp was called and finalise has not run since
    std::unique_ptr<char[]> tempBuffer_;  // stdio buffer of the temporary file, set up once
    std::mt19937 random_{std::random_device{}()};
};

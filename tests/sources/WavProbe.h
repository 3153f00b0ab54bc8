#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Reads back the 16-bit mono WAV files the sources write, byte by byte, without going through the
// code under test: the fields of the 44-byte header and the samples.
struct WavProbe {
    bool valid = false;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint32_t dataBytes = 0;
    std::vector<std::int16_t> samples;

    static WavProbe read(const std::filesystem::path& file) {
        WavProbe probe;
        std::ifstream in(file, std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                               std::istreambuf_iterator<char>()};
        if (bytes.size() < 44 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
            std::string(bytes.begin() + 36, bytes.begin() + 40) != "data") {
            return probe;
        }
        auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8); };
        auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16); };
        probe.channels = u16(22);
        probe.sampleRate = u32(24);
        probe.bitsPerSample = u16(34);
        probe.dataBytes = u32(40);
        for (std::size_t at = 44; at + 1 < bytes.size() && at < 44 + std::size_t{probe.dataBytes}; at += 2) {
            probe.samples.push_back(static_cast<std::int16_t>(u16(at)));
        }
        probe.valid = true;
        return probe;
    }
};

// The names of the files a test left in the working directory.
inline std::vector<std::string> filesInWorkingDirectory() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    return names;
}

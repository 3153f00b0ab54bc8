#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Hand-made WAV files for the tests: byte by byte, so that a test can build exactly the header it
// needs (a lying size, a long "fmt " chunk, an extra chunk) independently of the code under test.
struct WavBytes {
    std::vector<std::uint8_t> bytes;

    WavBytes& tag(const char* four) {
        bytes.insert(bytes.end(), four, four + 4);
        return *this;
    }
    WavBytes& u16(std::uint32_t value) {
        bytes.push_back(static_cast<std::uint8_t>(value & 0xff));
        bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
        return *this;
    }
    WavBytes& u32(std::uint32_t value) {
        u16(value & 0xffff);
        return u16(value >> 16);
    }
    WavBytes& raw(const std::vector<std::uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }

    // A canonical PCM header: RIFF, a 16-byte "fmt " chunk (or longer, padded with zeros), an
    // optional chunk in between, then "data" with the given size field.
    static WavBytes header(std::uint16_t channels, std::uint16_t bits, std::uint32_t dataSize,
                           std::uint32_t fmtSize = 16, const std::vector<std::uint8_t>& extraChunk = {},
                           std::uint32_t rate = 44100) {
        const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * (bits / 8));
        WavBytes wav;
        wav.tag("RIFF").u32(36 + dataSize).tag("WAVE").tag("fmt ").u32(fmtSize);
        wav.u16(1).u16(channels).u32(rate).u32(rate * blockAlign).u16(blockAlign).u16(bits);
        for (std::uint32_t i = 16; i < fmtSize; ++i) wav.bytes.push_back(0);
        wav.raw(extraChunk);
        wav.tag("data").u32(dataSize);
        return wav;
    }

    void save(const std::filesystem::path& path) const {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::uint32_t u32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes.at(at)) | (static_cast<std::uint32_t>(bytes.at(at + 1)) << 8) |
           (static_cast<std::uint32_t>(bytes.at(at + 2)) << 16) |
           (static_cast<std::uint32_t>(bytes.at(at + 3)) << 24);
}

inline std::int16_t i16At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8)));
}

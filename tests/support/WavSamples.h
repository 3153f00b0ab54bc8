#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

// The samples of a 16-bit PCM mono WAV file, read independently of the program's own WAV code
// so that a test of a recording does not trust the code that wrote it. Empty `samples` and a
// rate of 0 when the file is missing or not such a file.
struct WavSamples {
    std::uint32_t sampleRate = 0;
    std::vector<std::int16_t> samples;

    static WavSamples read(const std::filesystem::path& path) {
        WavSamples result;
        std::ifstream in(path, std::ios::binary);
        char riff[12];
        if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
            return result;
        std::uint16_t channels = 0, bits = 0;
        std::uint32_t rate = 0;
        char header[8];
        while (in.read(header, 8)) {
            std::uint32_t size = 0;
            std::memcpy(&size, header + 4, 4);
            if (std::memcmp(header, "fmt ", 4) == 0) {
                std::vector<char> format(size);
                if (!in.read(format.data(), size) || size < 16) return result;
                std::memcpy(&channels, format.data() + 2, 2);
                std::memcpy(&rate, format.data() + 4, 4);
                std::memcpy(&bits, format.data() + 14, 2);
            } else if (std::memcmp(header, "data", 4) == 0) {
                if (channels != 1 || bits != 16) return result;
                result.samples.resize(size / 2);
                in.read(reinterpret_cast<char*>(result.samples.data()),
                        static_cast<std::streamsize>(size / 2 * 2));
                result.samples.resize(static_cast<std::size_t>(in.gcount()) / 2);
                result.sampleRate = rate;
                return result;
            } else {
                in.seekg(size + (size & 1), std::ios::cur);
            }
        }
        return result;
    }
};

// phonarium-make-glottal: writes the four recorded glottal input files, LF pulse trains with
// vibrato at 22050, 44100, 88200 and 176400 Hz, with the project's own LF pulse model.
//
//   phonarium-make-glottal [output-directory]     (default: InputFiles/Glottal)
//
// The files are input data of the synthesiser; docs/glottal-files.md says how they are made.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "VibratoPulseTrain.h"

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
        std::fprintf(stderr, "usage: %s [output-directory]   (default: InputFiles/Glottal)\n", argv[0]);
        return argc > 2 ? 2 : 0;
    }
    const std::filesystem::path directory = argc == 2 ? argv[1] : "InputFiles/Glottal";
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "Cannot create the directory %s: %s\n", directory.c_str(),
                     error.message().c_str());
        return 1;
    }

    const VibratoPulseTrain::Parameters parameters;
    int failures = 0;
    for (const std::uint32_t rate : {22050u, 44100u, 88200u, 176400u}) {
        const VibratoPulseTrain train(parameters, rate);
        const std::filesystem::path file = directory / VibratoPulseTrain::fileName(rate);
        std::string problem;
        if (train.write(file, &problem)) {
            std::printf(
                "%s: %d samples (%.1f ms), %d pulses at %.4f Hz, %d vibrato cycles at %.4f Hz, depth %.1f "
                "%%\n",
                file.c_str(), train.sampleCount(), 1000.0 * train.sampleCount() / rate, parameters.pulses,
                train.meanFundamental(), parameters.vibratoCycles, train.vibratoRate(),
                100.0 * parameters.vibratoDepth);
        } else {
            std::fprintf(stderr, "phonarium-make-glottal: %s\n", problem.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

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

namespace {

constexpr const char* programName = "phonarium-make-glottal";

void usage(std::FILE* stream) {
    std::fprintf(stream,
                 "Usage: %s [OUTPUT-DIRECTORY]\n"
                 "  Writes the recorded glottal pulse trains LFVib750ms<rate>.wav for 22050, 44100,\n"
                 "  88200 and 176400 Hz into OUTPUT-DIRECTORY (default InputFiles/Glottal), making\n"
                 "  the directory when it is missing.\n"
                 "  -h, --help   this text\n"
                 "  --version    the program's version\n"
                 "  --           ends the options (for a directory whose name begins with '-')\n"
                 "Exit status: 0 written, 1 a file could not be written, 2 bad options.\n",
                 programName);
}

// Reports a command-line error on stderr and returns 2, the bad-options status, so each caller can
// return its result from main directly.
int badUsage(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for the options.\n", programName, message.c_str(),
                 programName);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path directory = "InputFiles/Glottal";
    bool directoryGiven = false;
    bool optionsEnded = false;
    // Options are recognised only before "--". After it, every argument, even one starting with
    // '-', is taken as the directory. A second directory is refused whether or not "--" came
    // before it.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "-h" || argument == "--help")) {
            usage(stdout);
            return 0;
        } else if (!optionsEnded && argument == "--version") {
            std::printf("%s %s\n", programName, PHONARIUM_VERSION);
            return 0;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            return badUsage("unknown option \"" + argument + "\"");
        } else if (directoryGiven) {
            return badUsage("only one output directory may be given");
        } else if (argument.empty()) {
            return badUsage("the output directory has an empty name");
        } else {
            directory = argument;
            directoryGiven = true;
        }
    }
    std::error_code error;
    // create_directories reports no error when the directory already exists. Any real failure ends
    // the run with status 1 before a file is written.
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "%s: cannot create the directory %s: %s\n", programName, directory.c_str(),
                     error.message().c_str());
        return 1;
    }

    // One default parameter set serves all four rates, so the files differ only in their sample
    // count and its rounding.
    const VibratoPulseTrain::Parameters parameters;
    int failures = 0;
    for (const std::uint32_t rate : {22050u, 44100u, 88200u, 176400u}) {
        const VibratoPulseTrain train(parameters, rate);
        const std::filesystem::path file = directory / VibratoPulseTrain::fileName(rate);
        std::string problem;
        // A failed rate is reported and counted but does not stop the remaining rates; the exit
        // status is 1 if any rate failed.
        if (train.write(file, &problem)) {
            // At 44100 Hz this prints 32875 samples (745.5 ms), 82 pulses at 109.9985 Hz, 4
            // vibrato cycles at 5.3658 Hz, depth 3.0 %.
            std::printf(
                "%s: %d samples (%.1f ms), %d pulses at %.4f Hz, %d vibrato cycles at %.4f Hz, depth %.1f "
                "%%\n",
                file.c_str(), train.sampleCount(), 1000.0 * train.sampleCount() / rate, parameters.pulses,
                train.meanFundamental(), parameters.vibratoCycles, train.vibratoRate(),
                100.0 * parameters.vibratoDepth);
        } else {
            std::fprintf(stderr, "%s: %s\n", programName, problem.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

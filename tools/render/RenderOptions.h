#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control/RunChoices.h"

// What phonarium-render was asked to do: the choices of the run and where the result goes. Parsing never
// exits or prints; it returns either the options or a message that names the offending argument.
struct RenderOptions : RunChoices {
    std::string outputPath = "Output.wav";  // "-" is the standard output
    bool outputGiven = false;
    bool play = false;
    bool quiet = false;
    // The score's file (--score FILE, read when the run starts into `score`), or --speak "A s A"
    // (parsed into `score` here); either switches the airflow on.
    std::string scorePath;
    bool speak = false;

    // More steps than this (a short --say item repeated over a long --duration) are refused: the
    // sequence is held in memory.
    static constexpr std::size_t mostSteps = 1000000;

    double totalSeconds() const;
    // Why the run would make nothing but silence (no excitation reaches the tract, or a volume of
    // 0 for playback or an unnormalised recording), in one sentence; empty when it makes sound.
    std::string silenceReason() const;
};

struct RenderCommand {
    enum class Action { Run, Help, Version, ListVowels, Error };
    Action action = Action::Run;
    RenderOptions options;
    std::string error;  // for Action::Error: what is wrong, in one sentence
};

// Parses the arguments after the program name.
RenderCommand parseRenderCommand(const std::vector<std::string>& arguments);

// The text of --help.
std::string renderUsage();

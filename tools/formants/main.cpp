// phonarium-formants: renders the uniform tube and the eleven vowels through the synthesis engine
// (offline, no sound card) and prints the formants the analysis measures on them next to the
// tube's quarter-wave resonances and the published formants of the same shapes.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "InterruptSignals.h"
#include "NasalMeasurement.h"
#include "PrivateWorkingDirectory.h"
#include "analysis/PublishedFormants.h"
#include "area/AreaFunction.h"
#include "control/VowelMeasurement.h"
#include "models/SpeakerScale.h"
#include "models/nose/NasalBranch.h"

namespace {

constexpr const char* programName = "phonarium-formants";
constexpr double speedOfSound = 343.0;  // m/s, as the model's grid uses it

// One vowel button. The engine selects the posture by index. The area function is read from
// MRI\folder\shape, and shape is also the key into the published formants and into the Hillenbrand
// averages.
struct Vowel {
    std::uint32_t index;  // as the engine's changeVowel takes it
    const char* shape;    // file stem, as in the published table
    const char* word;
    const char* folder;  // under VowelAreaFunctions\MRI
};

// The published formants were calculated with c = 350 m/s on sections of 0.396825 cm.
constexpr double publishedSpeed = 350.0;
// Multiplied by the section count read from a shape's file to give that shape's own length in
// metres.
constexpr double publishedSection = 0.00396825;  // m

// The eleven vowel buttons of the panel, in their order.
constexpr Vowel vowels[] = {{1, "3-bird", "bird", "JASAPaper"},  {2, "A-bart", "bart", "Additional"},
                            {3, "ae-bat", "bat", "JASAPaper"},   {4, "O-ball", "ball", "JASAPaper"},
                            {5, "V-but", "but", "JASAPaper"},    {6, "E-bet", "bet", "JASAPaper"},
                            {7, "i-beet", "beet", "Additional"}, {8, "I-bit", "bit", "JASAPaper"},
                            {9, "Q-bod", "bod", "Additional"},   {10, "u-food", "food", "Additional"},
                            {11, "U-foot", "foot", "JASAPaper"}};

// setup is passed to every measurement. nasals and speakers each replace the vowel report with
// another table. When both are given, measure checks nasals first. sinuses is accepted only
// together with nasals.
struct Options {
    VowelMeasurement::Setup setup;
    bool nasals = false;
    bool sinuses = false;
    bool speakers = false;
};

// Writes the help text to the given stream. --help sends it to stdout; the error paths only point
// the user to --help.
void usage(std::FILE* stream) {
    std::fprintf(stream,
                 "Usage: %s [--rate HZ] [--dimension 1|2] [--excitation noise|voice] [--lip-filter on|off]\n"
                 "          [--acoustics classic|physical] [--seconds S] [--nasals [--sinuses on|off]]\n"
                 "          [--piriform on|off] [--speaker man|woman|child] [--speakers]\n"
                 "  Measures F1..F4 of the uniform tube and the eleven vowels as the model renders them\n"
                 "  and prints them as Markdown tables beside the quarter-wave resonances and the\n"
                 "  published formants, with the differences in per cent.\n"
                 "  --rate        22050, 44100 (default), 88200 or 176400\n"
                 "  --dimension   1 (waveguide chain, default) or 2 (waveguide mesh)\n"
                 "  --excitation  noise (default: continuous spectrum) or voice (the 110 Hz pulse train)\n"
                 "  --lip-filter  on (default, as the panel starts) or off (the lips reflect with -0.85)\n"
                 "  --acoustics   classic (default) or physical (yielding walls, losses, lip radiation)\n"
                 "  --seconds     length analysed per vowel (default 2)\n"
                 "  --nasals      instead: resonances and anti-resonances of /m/, /n/, /N/ and /A/ with\n"
                 "                the velum open (noise, lip filter on; with --acoustics physical the\n"
                 "                physical nasal tract of either model), beside Fujimura (1962)\n"
                 "  --sinuses     on or off (default): the paranasal sinuses on the nasal tract\n"
                 "  --piriform    on or off (default): the piriform fossae beside the larynx tube, a closed\n"
                 "                side branch near the glottis (physical acoustics)\n"
                 "  --speaker     man (default), woman or child: whose tract\n"
                 "  --speakers    instead: the woman's and the child's formants over the man's for every\n"
                 "                vowel, beside the ratios of Hillenbrand et al. (1995)\n"
                 "  --version     the program's version\n",
                 programName);
}

// Reads the arguments left to right, and a repeated option overrides the earlier one. A valued
// option consumes the next argument only when one follows; given last, it falls through to the
// final branch. Any invalid input prints a message and returns nullopt, which main turns into
// status 2. --help and --version exit directly with status 0.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    // Tracked apart from options.sinuses because even "--sinuses off" is refused without --nasals.
    bool sinusesGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--help" || argument == "-h") {
            usage(stdout);
            std::exit(0);
        } else if (argument == "--version") {
            std::printf("%s %s\n", programName, PHONARIUM_VERSION);
            std::exit(0);
        } else if (argument == "--rate" && hasValue) {
            // strtoul yields 0 for text that is not a number. The rate is checked only after the
            // loop, where 0 and any other value outside the four rates are rejected.
            options.setup.sampleRate = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (argument == "--dimension" && hasValue) {
            // Like the rate, this is only checked after all arguments are read: it must be 1 or 2.
            options.setup.dimension = static_cast<std::uint16_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (argument == "--excitation" && hasValue) {
            const std::string value = argv[++i];
            if (value == "noise") {
                options.setup.excitation = VowelMeasurement::Excitation::Noise;
            } else if (value == "voice") {
                options.setup.excitation = VowelMeasurement::Excitation::Voice;
            } else {
                std::fprintf(stderr, "%s: --excitation takes noise or voice, not %s\n", programName,
                             value.c_str());
                return std::nullopt;
            }
        } else if (argument == "--lip-filter" && hasValue) {
            const std::string value = argv[++i];
            if (value != "on" && value != "off") {
                std::fprintf(stderr, "%s: --lip-filter takes on or off, not %s\n", programName,
                             value.c_str());
                return std::nullopt;
            }
            options.setup.lipFilter = value == "on";
        } else if (argument == "--nasals") {
            options.nasals = true;
        } else if (argument == "--sinuses" && hasValue) {
            const std::string value = argv[++i];
            if (value != "on" && value != "off") {
                std::fprintf(stderr, "%s: --sinuses takes on or off, not %s\n", programName, value.c_str());
                return std::nullopt;
            }
            options.sinuses = value == "on";
            sinusesGiven = true;
        } else if (argument == "--speaker" && hasValue) {
            const std::string value = argv[++i];
            // SpeakerScale::parse returns no value for a name it does not know, and that case is
            // reported here.
            const std::optional<Speaker> speaker = SpeakerScale::parse(value);
            if (!speaker) {
                std::fprintf(stderr, "%s: --speaker takes man, woman or child, not %s\n", programName,
                             value.c_str());
                return std::nullopt;
            }
            options.setup.speaker = *speaker;
        } else if (argument == "--speakers") {
            options.speakers = true;
        } else if (argument == "--piriform" && hasValue) {
            const std::string value = argv[++i];
            if (value != "on" && value != "off") {
                std::fprintf(stderr, "%s: --piriform takes on or off, not %s\n", programName, value.c_str());
                return std::nullopt;
            }
            options.setup.piriformFossae = value == "on";
        } else if (argument == "--acoustics" && hasValue) {
            const std::string value = argv[++i];
            if (value != "classic" && value != "physical") {
                std::fprintf(stderr, "%s: --acoustics takes classic or physical, not %s\n", programName,
                             value.c_str());
                return std::nullopt;
            }
            // Anything but "physical" has already been refused above, so the two-way choice is
            // complete.
            options.setup.acoustics = value == "physical" ? Acoustics::Physical : Acoustics::Classic;
        } else if (argument == "--seconds" && hasValue) {
            // strtod returns 0 for text that is not a number, so such text fails the range check.
            // The negated comparison also rejects NaN, since every comparison with NaN is false.
            options.setup.seconds = std::strtod(argv[++i], nullptr);
            if (!(options.setup.seconds >= 0.2 && options.setup.seconds <= 60.0)) {
                std::fprintf(stderr, "%s: --seconds takes 0.2 to 60\n", programName);
                return std::nullopt;
            }
        } else {
            // Reached by an unknown option, or by a valued option given last with nothing after
            // it. Options in this list get the "needs a value" message; any other argument gets
            // "unknown option". Both paths add the hint to try --help.
            const bool known = argument == "--rate" || argument == "--dimension" ||
                               argument == "--excitation" || argument == "--lip-filter" ||
                               argument == "--sinuses" || argument == "--acoustics" ||
                               argument == "--seconds";
            if (known)
                std::fprintf(stderr, "%s: %s needs a value\n", programName, argument.c_str());
            else
                std::fprintf(stderr, "%s: unknown option %s\n", programName, argument.c_str());
            std::fprintf(stderr, "Try '%s --help' for the options.\n", programName);
            return std::nullopt;
        }
    }
    // Checked after the loop, so --sinuses is accepted whether it comes before or after --nasals.
    if (sinusesGiven && !options.nasals) {
        std::fprintf(stderr, "%s: --sinuses applies to the nasal tract: give it with --nasals\n",
                     programName);
        return std::nullopt;
    }
    // Runs whether or not --rate was given, so the default sample rate in Setup must be one of
    // these four.
    const std::uint32_t rate = options.setup.sampleRate;
    if (rate != 22050 && rate != 44100 && rate != 88200 && rate != 176400) {
        std::fprintf(stderr, "%s: the rate must be 22050, 44100, 88200 or 176400 Hz\n", programName);
        return std::nullopt;
    }
    if (options.setup.dimension != 1 && options.setup.dimension != 2) {
        std::fprintf(stderr, "%s: the dimension must be 1 or 2\n", programName);
        return std::nullopt;
    }
    return options;
}

// NaN marks a formant the analysis did not find, for example index 3 when only three were
// measured. hertz prints NaN as "-", and percent prints "-" for it.
double formantOrNan(const VowelMeasurement& measured, std::size_t i) {
    return i < measured.formants.size() ? measured.formants[i].frequency : std::nan("");
}

// Rounds to the nearest hertz with halves away from zero, so 499.5 prints as 500.
std::string hertz(double value) {
    return std::isnan(value) ? "-" : std::to_string(std::lround(value));
}

// Signed per cent of model over reference. For example, model 550 against reference 500 gives
// "+10". Prints "-" when the model is missing or the reference is zero, negative or NaN; the
// negated test catches NaN.
std::string percent(double model, double reference) {
    if (std::isnan(model) || !(reference > 0.0)) return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%+.0f", 100.0 * (model / reference - 1.0));
    return text;
}

// Set once any run named an input file it could not use: its figures are of a stand-in shape or
// excitation, so the program ends with status 1 after the table.
bool inputsUnusable = false;

// Prints each problem to stderr and sets inputsUnusable if there is any. Returns true when no
// formants were measured, which measure uses to stop on the tube; the other callers ignore the
// result.
bool reportProblems(const VowelMeasurement& measured) {
    for (const std::string& problem : measured.problems)
        std::fprintf(stderr, "%s: %s\n", programName, problem.c_str());
    if (!measured.problems.empty()) inputsUnusable = true;
    return measured.formants.empty();
}

// Joins up to `most` frequencies that lie in [from, to], rounded and in their given order. For
// example, {240, 6000, 1100} with 0..5000 and most 1 gives "240". Frequencies outside the band do
// not use up the count. Returns "-" when none qualify.
std::string listed(const std::vector<double>& hertz, double from, double to, std::size_t most) {
    std::string text;
    for (double f : hertz) {
        if (f < from || f > to || most == 0) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(std::lround(f));
        --most;
    }
    return text.empty() ? "-" : text;
}

// The nasal table: each nasal posture with the velum open, and /A/ closed, half and fully open.
int measureNasals(const VowelMeasurement::Setup& vowelSetup, bool sinuses) {
    // index selects the engine posture. velum is the opening printed in the cm² column and passed
    // to NasalMeasurement. published is the text shown in the Fujimura column.
    struct Row {
        std::uint32_t index;
        const char* name;
        float velum;
        const char* published;
    };
    const Row rows[] = {
        {14, "m (m-mit)", 1.0f, "murmur 250-300; zero 750-1250"},
        {16, "n (n-not)", 1.0f, "murmur 250-300; zero 1450-2200"},
        {15, "N (N-ing)", 1.0f, "murmur 250-300; zero above 3000"},
        {2, "A (bart)", 0.0f, "-"},
        {2, "A (bart)", 0.5f, "F1 split or widened by a pole-zero pair"},
        {2, "A (bart)", 1.0f, "F1 split or widened by a pole-zero pair"},
    };
    // Only the fields shared with the vowel setup are copied. The vowel setup's speaker,
    // excitation, lip filter and piriform fossae are not passed to the nasal measurement.
    NasalMeasurement::Setup setup;
    setup.sampleRate = vowelSetup.sampleRate;
    setup.seconds = vowelSetup.seconds;
    setup.dimension = vowelSetup.dimension;
    setup.acoustics = vowelSetup.acoustics;
    setup.sinuses = sinuses;
    setup.stop = vowelSetup.stop;
    const bool physical = setup.acoustics == Acoustics::Physical;
    // The header names the grid, rate, acoustics and sinus choice. It gives NasalBranch::portPlace
    // as a percentage of the tract length.
    std::printf(
        "Nasal tract: %s at %u Hz, %s, %s, noise excitation; the port at %.0f %% "
        "of the tract from the glottis. Resonances and anti-resonances (Hz) of the transfer function "
        "from the noise, to the nostrils alone and to the whole output, below 5 kHz.\n\n",
        setup.dimension == 1 ? "1D waveguide chain" : "2D waveguide mesh", setup.sampleRate,
        physical ? "physical acoustics" : "classic acoustics, lip filter on",
        sinuses ? "paranasal sinuses on" : "no paranasal sinuses", 100.0 * NasalBranch::portPlace);
    std::printf(
        "| Shape | velum (cm²) | nostrils: resonances | nostrils: anti-resonances | output: resonances | "
        "output: anti-resonances | Fujimura (1962) |\n|---|---|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        const NasalMeasurement measured = NasalMeasurement::measure(row.index, row.velum, setup);
        // Checked after each posture, so an interrupt ends the table with the interrupt status
        // instead of 0.
        if (InterruptSignals::raised()) return InterruptSignals::exitStatus;
        for (const std::string& problem : measured.problems)
            std::fprintf(stderr, "%s: %s\n", programName, problem.c_str());
        // For the row with the velum closed, the two nostril columns print "-" instead of the
        // nostril measurement.
        const bool nasal = row.velum > 0.0f;
        // Each listed call returns a temporary string. Its c_str stays valid until the end of this
        // full expression, which includes the printf.
        std::printf("| %s | %.1f | %s | %s | %s | %s | %s |\n", row.name, static_cast<double>(row.velum),
                    nasal ? listed(measured.nostrils.resonances, 0, 5000, 4).c_str() : "-",
                    nasal ? listed(measured.nostrils.antiResonances, 0, 5000, 3).c_str() : "-",
                    listed(measured.everything.resonances, 0, 5000, 4).c_str(),
                    listed(measured.everything.antiResonances, 0, 5000, 3).c_str(), row.published);
        // Flushed after each row so every line appears while the later postures are still
        // rendering.
        std::fflush(stdout);
    }
    return 0;
}

// Declared here because main calls it and its definition follows main.
int measure(const Options& options);

// The woman's and the child's formants over the man's (transfer-function resonances), vowel by
// vowel, beside the same ratios of the averages Hillenbrand, Getty, Clark and Wheeler (1995)
// measured from 45 men, 48 women and 46 children (JASA 97(5), F1 / F2 in Hz).
int measureSpeakers(VowelMeasurement::Setup setup) {
    // F1 and F2 in Hz for men, women and children. Only three of the eleven vowels have averages;
    // the others show "-" in the Hillenbrand columns.
    struct Hillenbrand {
        const char* shape;
        double men[2], women[2], children[2];
    };
    const Hillenbrand averages[] = {{"i-beet", {342, 2322}, {437, 2761}, {452, 3081}},
                                    {"A-bart", {768, 1333}, {936, 1551}, {1002, 1688}},
                                    {"u-food", {378, 997}, {459, 1105}, {494, 1345}}};
    // Forced to noise whatever --excitation says, because the resonances used come from the
    // transfer function from the noise table.
    setup.excitation = VowelMeasurement::Excitation::Noise;
    std::printf(
        "Speakers: %s at %u Hz, %s acoustics%s, noise excitation; transfer-function resonances. Ratios of "
        "the "
        "woman's and the child's F1 / F2 / F3 to the man's, and Hillenbrand et al. (1995)'s ratios of the "
        "average F1 / F2 of women and children to men's, with the model's difference in percentage "
        "points.\n\n",
        setup.dimension == 1 ? "1D waveguide chain" : "2D waveguide mesh", setup.sampleRate,
        setup.acoustics == Acoustics::Physical ? "physical" : "classic",
        setup.piriformFossae ? " with the piriform fossae" : "");
    std::printf(
        "| Vowel | man F1 / F2 / F3 (Hz) | woman / man | Hillenbrand (diff, points) | child / man | "
        "Hillenbrand (diff, points) |\n|---|---|---|---|---|---|\n");
    // Indexed [woman, child][F1, F2]: the sum and the largest absolute difference in percentage
    // points, over the vowels that have averages.
    double sum[2][2] = {}, worst[2][2] = {};
    int counted = 0;
    for (const Vowel& vowel : vowels) {
        std::vector<Formant> formants[3];
        const Speaker speakers[3] = {Speaker::Man, Speaker::Woman, Speaker::Child};
        // Each vowel is rendered three times, once per speaker, with the same setup and only the
        // speaker changed.
        for (int s = 0; s < 3; ++s) {
            setup.speaker = speakers[s];
            const VowelMeasurement measured = VowelMeasurement::measure(vowel.index, setup);
            reportProblems(measured);
            formants[s] = measured.transfer;
        }
        // A vowel that lacks three resonances for any of the three speakers is left out of the
        // table and of the means.
        if (formants[0].size() < 3 || formants[1].size() < 3 || formants[2].size() < 3) continue;
        const Hillenbrand* published = nullptr;
        for (const Hillenbrand& h : averages)
            if (std::string(h.shape) == vowel.shape) published = &h;
        std::string row = "| " + PublishedFormants::symbolOf(vowel.shape) + " (" + vowel.word + ") | ";
        for (std::size_t n = 0; n < 3; ++n) row += hertz(formants[0][n].frequency) + (n < 2 ? " / " : " ");
        for (int s = 1; s < 3; ++s) {
            row += "| ";
            double ratio[3];
            for (std::size_t n = 0; n < 3; ++n) {
                // Ratio of the speaker's resonance to the man's at the same order; for example,
                // 550 Hz over 500 Hz prints 1.10.
                ratio[n] = formants[s][n].frequency / formants[0][n].frequency;
                char text[16];
                std::snprintf(text, sizeof text, "%.2f", ratio[n]);
                row += std::string(text) + (n < 2 ? " / " : " ");
            }
            row += "| ";
            if (published) {
                const double* other = s == 1 ? published->women : published->children;
                for (std::size_t n = 0; n < 2; ++n) {
                    // points = 100 × (model ratio − published ratio). For example, a model ratio
                    // of 1.20 against 437 / 342 ≈ 1.28 gives −8.
                    const double reference = other[n] / published->men[n];
                    const double points = 100.0 * (ratio[n] - reference);
                    char text[32];
                    std::snprintf(text, sizeof text, "%.2f (%+.0f)", reference, points);
                    row += std::string(text) + (n < 1 ? " / " : " ");
                    sum[s - 1][n] += std::abs(points);
                    worst[s - 1][n] = std::max(worst[s - 1][n], std::abs(points));
                }
            } else {
                row += "- ";
            }
        }
        // counted is the number of vowels with averages. It is the divisor for both speakers'
        // means.
        if (published) ++counted;
        std::printf("%s|\n", row.c_str());
        std::fflush(stdout);
    }
    // At least 1, so when no vowel is counted the means print 0 instead of dividing by zero.
    const int n = std::max(counted, 1);
    std::printf(
        "\nAgainst Hillenbrand et al. (1995), mean abs. difference of the ratios F1 / F2 (percentage "
        "points): "
        "woman %.1f / %.1f (worst %.1f / %.1f), child %.1f / %.1f (worst %.1f / %.1f)\n",
        sum[0][0] / n, sum[0][1] / n, worst[0][0], worst[0][1], sum[1][0] / n, sum[1][1] / n, worst[1][0],
        worst[1][1]);
    // Returns status 1 when any input file was unusable, even though the whole table has been
    // printed.
    return inputsUnusable ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<Options> options = parse(argc, argv);
    // Status 2 marks a usage error, distinct from 1 for failed measurements.
    if (!options) return 2;
    // The engine writes its recording and source files into the working directory: the
    // measurements run in a private temporary folder, removed at the end, after Ctrl-C or SIGTERM,
    // or (after SIGKILL) by the next run.
    InterruptSignals::install();
    // Every measurement receives the interrupt flag through setup.stop, because the setup is
    // copied or passed on from here.
    options->setup.stop = &InterruptSignals::flag();
    int status = 0;
    {
        // Scoped to this block, so the folder is removed before the interrupt check and before
        // main returns.
        PrivateWorkingDirectory directory("phonarium-formants-");
        // If the private folder cannot be made, nothing is measured and main returns 1.
        if (!directory.ready()) {
            std::fprintf(stderr, "%s: %s\n", programName, directory.error().c_str());
            return 1;
        }
        status = measure(*options);
    }
    // An interrupt overrides the status: the interrupt exit status is returned even if measure
    // finished.
    if (InterruptSignals::raised()) {
        std::fprintf(stderr, "%s: interrupted\n", programName);
        return InterruptSignals::exitStatus;
    }
    return status;
}

namespace {

// Dispatches to the nasal or speaker table when asked. Otherwise it prints the tube table and then
// the vowel table. After those come the speech table and the transfer-function table, whose rows
// are collected while the vowels run.
int measure(const Options& options) {
    const VowelMeasurement::Setup& setup = options.setup;
    if (options.nasals) return measureNasals(setup, options.sinuses);
    if (options.speakers) return measureSpeakers(setup);

    // The vowel report needs the installed published formants. Without them it returns 1 before
    // rendering anything.
    PublishedFormants published;
    std::string problem;
    if (!published.loadInstalled(&problem)) {
        std::fprintf(stderr, "%s: %s\n", programName, problem.c_str());
        return 1;
    }

    const bool physical = setup.acoustics == Acoustics::Physical;
    std::printf(
        "Model: %s at %u Hz, %s acoustics%s%s, the %s's tract, %s excitation, %.1f s analysed per shape "
        "after %.1f s to "
        "settle.\n\n",
        setup.dimension == 1 ? "1D waveguide chain" : "2D waveguide mesh", setup.sampleRate,
        physical ? "physical" : "classic",
        physical && setup.piriformFossae ? " with the piriform fossae" : "",
        setup.dimension == 1 && !physical ? (setup.lipFilter ? ", lip filter on" : ", lip filter off") : "",
        SpeakerScale::nameOf(setup.speaker),
        setup.excitation == VowelMeasurement::Excitation::Noise ? "noise" : "110 Hz glottal", setup.seconds,
        setup.settleSeconds);

    // The uniform tube against the resonances of a tube closed at the glottis and open at the
    // lips: (2n - 1) c / 4L, for the nominal 17.5 cm and for the length of the model's grid.
    const VowelMeasurement tube = VowelMeasurement::measure(0, setup);
    // On an interrupt it returns before the tube's problems are reported.
    if (InterruptSignals::raised()) return InterruptSignals::exitStatus;
    // A tube with no formants stops the report, since every later rescaling depends on its grid
    // length.
    if (reportProblems(tube)) {
        std::fprintf(stderr, "%s: the uniform tube gave no formants\n", programName);
        return 1;
    }
    // Grid length in metres from the tube's section count and step; for example, 44 sections of 4
    // mm give 0.176 m.
    const double gridLength = tube.tractSections * tube.spatialStep;
    std::printf("Uniform tube \"QWR\" (%u sections of %.2f mm = %.2f cm):\n\n", tube.tractSections,
                1000.0 * tube.spatialStep, 100.0 * gridLength);
    std::printf(
        "| | measured (Hz) | c/4L at 17.5 cm (Hz) | difference (%%) | c/4L at %.2f cm (Hz) | difference (%%) "
        "|\n",
        100.0 * gridLength);
    std::printf("|---|---|---|---|---|---|\n");
    for (std::size_t n = 0; n < 4; ++n) {
        const double model = formantOrNan(tube, n);
        // n runs from 0 to 3, so 2n + 1 gives 1, 3, 5 and 7. At 0.175 m, F1 = 343 / 0.7 = 490 Hz.
        const double nominal = (2.0 * n + 1.0) * speedOfSound / (4.0 * 0.175);
        const double grid = (2.0 * n + 1.0) * speedOfSound / (4.0 * gridLength);
        // The transfer-function resonance of the same order follows in parentheses when there is
        // one.
        std::printf("| F%zu | %s | %s | %s | %s | %s |\n", n + 1,
                    (hertz(model) + (n < tube.transfer.size()
                                         ? " (transfer function " + hertz(tube.transfer[n].frequency) + ")"
                                         : std::string()))
                        .c_str(),
                    hertz(nominal).c_str(), percent(model, nominal).c_str(), hertz(grid).c_str(),
                    percent(model, grid).c_str());
    }

    std::printf(
        "\nVowels (model F1 to F4; published F1 / F2 / F3 and the model's difference from them in %%):\n\n");
    std::printf(
        "| Vowel | F1 | F2 | F3 | F4 | measured from speech | difference (%%) | calculated from the area "
        "function | difference (%%) |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    // Indexed [measured from speech, calculated][F1..F3]: the sum and count of absolute per-cent
    // differences for the main vowel table. The column order follows the kinds loop below.
    double sumAbs[2][3] = {};
    int counted[2][3] = {};
    std::vector<std::string> transferRows;
    // [own length, rescaled][F1..F3]: sum and largest of the absolute differences.
    double transferSum[2][3] = {}, transferWorst[2][3] = {};
    int transferCounted[2][3] = {};
    // The same against the speaker's formants: [as published, rescaled][F1..F3], and Story's own
    // calculated formants against the speaker's, the reference line.
    std::vector<std::string> speakerRows;
    double speakerSum[2][3] = {}, speakerWorst[2][3] = {}, storySum[3] = {}, storyWorst[3] = {};
    int speakerCounted[2][3] = {}, storyCounted[3] = {};
    // Stays NaN until /A/ and /i/ are rendered, so the level line prints NaN if either is missing.
    double rmsOpen = std::nan(""), rmsClose = std::nan("");
    for (const Vowel& vowel : vowels) {
        const VowelMeasurement measured = VowelMeasurement::measure(vowel.index, setup);
        if (InterruptSignals::raised()) return InterruptSignals::exitStatus;
        if (std::string(vowel.shape) == "A-bart") rmsOpen = measured.rmsDb;
        if (std::string(vowel.shape) == "i-beet") rmsClose = measured.rmsDb;
        // Speech and transfer rows are built for every noise run. For a voiced run they are built
        // only when a transfer function came back.
        if (!measured.transfer.empty() || setup.excitation == VowelMeasurement::Excitation::Noise) {
            // Only the section count of this area function is used, to give the shape's own
            // length.
            const AreaFunction shape(std::string("MRI\\") + vowel.folder + "\\" + vowel.shape, 1);
            const double ownLength = shape.readCount() * publishedSection;
            // The same shape stretched to the grid's length and sounding at the grid's speed of sound.
            const double rescale = ownLength / gridLength * speedOfSound / publishedSpeed;
            const auto entry = published.find(vowel.shape, "calculated");
            const auto speech = published.find(vowel.shape, "measured");
            std::string row = "| " + PublishedFormants::symbolOf(vowel.shape) + " (" + vowel.word + ") ";
            for (std::size_t n = 0; n < 3; ++n)
                row += "| " +
                       hertz(n < measured.transfer.size() ? measured.transfer[n].frequency : std::nan("")) +
                       " ";
            // Bandwidths B1..B3 follow the frequencies, with "-" where there is no resonance.
            for (std::size_t n = 0; n < 3; ++n)
                row += "| " +
                       hertz(n < measured.transfer.size() ? measured.transfer[n].bandwidth : std::nan("")) +
                       " ";
            char level[32];
            std::snprintf(level, sizeof level, "| %.1f ", measured.rmsDb);
            row += level;
            // Calculated formants give two reference sets, as published and rescaled. The model's
            // difference to each goes into transferSum and transferWorst only when the model has
            // that resonance.
            if (entry) {
                const double reference[3] = {entry->f1, entry->f2, entry->f3};
                char lengthText[32];
                std::snprintf(lengthText, sizeof lengthText, "| %.2f ", 100.0 * ownLength);
                row += lengthText;
                for (int scaled = 0; scaled < 2; ++scaled) {
                    row += "| ";
                    for (std::size_t n = 0; n < 3; ++n) {
                        const double ref = reference[n] * (scaled ? rescale : 1.0);
                        const double model =
                            n < measured.transfer.size() ? measured.transfer[n].frequency : std::nan("");
                        row += hertz(ref) + " (" + percent(model, ref) + ")" + (n < 2 ? " / " : " ");
                        if (!std::isnan(model)) {
                            const double error = std::abs(100.0 * (model / ref - 1.0));
                            transferSum[scaled][n] += error;
                            transferWorst[scaled][n] = std::max(transferWorst[scaled][n], error);
                            ++transferCounted[scaled][n];
                        }
                    }
                }
            } else {
                row += "| - | - | - ";  // nothing calculated is published for this shape
            }
            // The row is buffered; the transfer table is printed after the main vowel table.
            transferRows.push_back(row + "|");
            // The rescaled speech column prints only the differences, without the reference in
            // hertz.
            if (speech) {
                const double reference[3] = {speech->f1, speech->f2, speech->f3};
                std::string line = "| " + PublishedFormants::symbolOf(vowel.shape) + " (" + vowel.word + ") ";
                for (std::size_t n = 0; n < 3; ++n)
                    line +=
                        "| " +
                        hertz(n < measured.transfer.size() ? measured.transfer[n].frequency : std::nan("")) +
                        " ";
                for (int scaled = 0; scaled < 2; ++scaled) {
                    line += "| ";
                    for (std::size_t n = 0; n < 3; ++n) {
                        const double ref = reference[n] * (scaled ? rescale : 1.0);
                        const double model =
                            n < measured.transfer.size() ? measured.transfer[n].frequency : std::nan("");
                        line += (scaled ? "" : hertz(ref) + " ") + "(" + percent(model, ref) + ")" +
                                (n < 2 ? " / " : " ");
                        if (!std::isnan(model)) {
                            const double error = std::abs(100.0 * (model / ref - 1.0));
                            speakerSum[scaled][n] += error;
                            speakerWorst[scaled][n] = std::max(speakerWorst[scaled][n], error);
                            ++speakerCounted[scaled][n];
                        }
                    }
                }
                line += "| ";
                // Story's calculated formants against speech are added for every speech vowel that
                // also has a calculated entry, whether or not the model found its resonances.
                if (entry) {
                    const double story[3] = {entry->f1, entry->f2, entry->f3};
                    for (std::size_t n = 0; n < 3; ++n) {
                        line += percent(story[n], reference[n]) + (n < 2 ? " / " : " ");
                        const double error = std::abs(100.0 * (story[n] / reference[n] - 1.0));
                        storySum[n] += error;
                        storyWorst[n] = std::max(storyWorst[n], error);
                        ++storyCounted[n];
                    }
                } else {
                    line += "- ";
                }
                speakerRows.push_back(line + "|");
            }
        }
        // Problems are reported after the side rows are built, so a shape with problems still
        // contributes to those tables.
        reportProblems(measured);
        std::string row = "| " + PublishedFormants::symbolOf(vowel.shape) + " (" + vowel.word + ") ";
        for (std::size_t n = 0; n < 4; ++n) row += "| " + hertz(formantOrNan(measured, n)) + " ";
        // Column 0 is "measured" and 1 is "calculated", matching the list below. It indexes sumAbs
        // and counted.
        int column = 0;
        for (const char* kind : {"measured", "calculated"}) {
            const auto entry = published.find(vowel.shape, kind);
            if (!entry) {
                // The trailing "| " leaves the differences cell empty for a kind with no published
                // entry.
                row += "| none published | ";
            } else {
                const double reference[3] = {entry->f1, entry->f2, entry->f3};
                row += "| " + hertz(reference[0]) + " / " + hertz(reference[1]) + " / " +
                       hertz(reference[2]) + " | ";
                for (std::size_t n = 0; n < 3; ++n) {
                    const double model = formantOrNan(measured, n);
                    row += percent(model, reference[n]) + (n < 2 ? " / " : " ");
                    if (!std::isnan(model)) {
                        sumAbs[column][n] += std::abs(100.0 * (model / reference[n] - 1.0));
                        ++counted[column][n];
                    }
                }
            }
            ++column;
        }
        std::printf("%s|\n", row.c_str());
        std::fflush(stdout);
    }
    // Each mean divides by at least 1, so a formant that was never measured prints 0.
    std::printf(
        "\nMean absolute difference (%%), F1 / F2 / F3: measured %.0f / %.0f / %.0f, calculated %.0f / %.0f "
        "/ "
        "%.0f\n",
        sumAbs[0][0] / std::max(1, counted[0][0]), sumAbs[0][1] / std::max(1, counted[0][1]),
        sumAbs[0][2] / std::max(1, counted[0][2]), sumAbs[1][0] / std::max(1, counted[1][0]),
        sumAbs[1][1] / std::max(1, counted[1][1]), sumAbs[1][2] / std::max(1, counted[1][2]));
    // The last figure is the level of /A/ minus the level of /i/ in dB.
    std::printf(
        "RMS level of /A/ %.1f dB, of /i/ %.1f dB (re full scale at the panel's volume 50 %%): /A/ less /i/ "
        "%+.1f dB\n",
        rmsOpen, rmsClose, rmsOpen - rmsClose);

    // Printed only when some vowel had formants measured from speech. The rows are buffered so
    // this table follows the main one.
    if (!speakerRows.empty()) {
        std::printf(
            "\nTransfer function resonances against the speaker's formants measured from speech (Story et "
            "al. 1996), as published and rescaled from the shape's own length to the grid's %.2f cm and c = "
            "%.0f m/s; the last column is Story's own model (calculated from the same area function) against "
            "the same speech:\n\n",
            100.0 * gridLength, speedOfSound);
        std::printf(
            "| Vowel | F1 | F2 | F3 | speech F1 / F2 / F3 (diff %%) | speech rescaled to the grid (diff %%) "
            "| "
            "Story's model against speech (diff %%) |\n|---|---|---|---|---|---|---|\n");
        for (const std::string& row : speakerRows) std::printf("%s\n", row.c_str());
        // scaled 0 is the speech formants as published, and 1 is them rescaled to the grid.
        for (int scaled = 0; scaled < 2; ++scaled) {
            std::printf(
                "\nAgainst speech%s: mean abs. difference F1 / F2 / F3 %.1f / %.1f / %.1f %%, worst %.1f / "
                "%.1f / "
                "%.1f %%",
                scaled ? ", rescaled" : ", as published",
                speakerSum[scaled][0] / std::max(1, speakerCounted[scaled][0]),
                speakerSum[scaled][1] / std::max(1, speakerCounted[scaled][1]),
                speakerSum[scaled][2] / std::max(1, speakerCounted[scaled][2]), speakerWorst[scaled][0],
                speakerWorst[scaled][1], speakerWorst[scaled][2]);
        }
        std::printf(
            "\nStory's model against speech (reference): mean abs. difference F1 / F2 / F3 %.1f / %.1f / "
            "%.1f %%, "
            "worst %.1f / %.1f / %.1f %%\n",
            storySum[0] / std::max(1, storyCounted[0]), storySum[1] / std::max(1, storyCounted[1]),
            storySum[2] / std::max(1, storyCounted[2]), storyWorst[0], storyWorst[1], storyWorst[2]);
    }

    // Printed only when some vowel produced a transfer row.
    if (!transferRows.empty()) {
        std::printf(
            "\nTransfer function from the noise table to the output (resonance peaks and their -3 dB "
            "bandwidths), against the formants calculated from the same area functions, at the shape's own "
            "length (c = 350 m/s) and rescaled to the grid's %.2f cm and c = %.0f m/s:\n\n",
            100.0 * gridLength, speedOfSound);
        std::printf(
            "| Vowel | F1 | F2 | F3 | B1 | B2 | B3 | level (dB) | own length (cm) | calculated, own length "
            "(diff %%) | rescaled to the grid (diff %%) |\n");
        std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
        for (const std::string& row : transferRows) std::printf("%s\n", row.c_str());
        for (int scaled = 0; scaled < 2; ++scaled) {
            std::printf(
                "\n%s: mean abs. difference F1 / F2 / F3 %.1f / %.1f / %.1f %%, worst %.1f / %.1f / %.1f %%",
                scaled ? "Rescaled" : "Own length",
                transferSum[scaled][0] / std::max(1, transferCounted[scaled][0]),
                transferSum[scaled][1] / std::max(1, transferCounted[scaled][1]),
                transferSum[scaled][2] / std::max(1, transferCounted[scaled][2]), transferWorst[scaled][0],
                transferWorst[scaled][1], transferWorst[scaled][2]);
        }
        std::printf("\n");
    }
    // Status 1 after all tables when any run reported a problem with its input files.
    if (inputsUnusable) {
        std::fprintf(
            stderr, "%s: some input files could not be used (above); the figures are not those of the data\n",
            programName);
        return 1;
    }
    return 0;
}

}  // namespace

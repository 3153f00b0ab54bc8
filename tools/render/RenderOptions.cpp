#include "RenderOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "engine/SynthEngine.h"
#include "engine/VowelTable.h"

namespace {

// The widest velopharyngeal port the model opens (cm²).
constexpr double maxVelumArea = 2.0;

// A render longer than an hour is almost certainly a typing error (and its 16-bit recording at
// 176.4 kHz would approach the size limit of a WAV file).
constexpr double longestRenderSeconds = 3600.0;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool parseNumber(std::string_view text, double& value) {
    text = trimmed(text);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

bool parseWholeNumber(std::string_view text, int& value) {
    text = trimmed(text);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// "44100", "44.1k" and "44.1kHz" all name the same rate.
bool parseRate(std::string_view text, std::uint32_t& rate) {
    text = trimmed(text);
    double factor = 1.0;
    for (std::string_view suffix : {"kHz", "khz", "k", "K"}) {
        if (text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
            text.remove_suffix(suffix.size());
            factor = 1000.0;
            break;
        }
    }
    double value = 0.0;
    if (!parseNumber(text, value)) return false;
    const double hertz = std::round(value * factor);
    if (!SynthEngine::isSupportedRate(hertz > 0.0 && hertz < 1e7 ? static_cast<std::uint32_t>(hertz) : 0))
        return false;
    rate = static_cast<std::uint32_t>(hertz);
    return true;
}

bool parseSwitch(std::string_view text, bool& value) {
    text = trimmed(text);
    if (text == "on" || text == "yes" || text == "1" || text == "true") {
        value = true;
        return true;
    }
    if (text == "off" || text == "no" || text == "0" || text == "false") {
        value = false;
        return true;
    }
    return false;
}

}  // namespace

double RenderOptions::totalSeconds() const {
    double total = 0.0;
    for (const Step& step : sequence) total += step.seconds;
    return total;
}

bool parseVowelSequence(std::string_view text, double defaultSeconds, std::vector<RenderOptions::Step>& steps,
                        std::string& error) {
    steps.clear();
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t comma = text.find(',', begin);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view item = trimmed(text.substr(begin, comma - begin));
        begin = comma + 1;
        if (item.empty()) {
            if (comma == text.size() && !steps.empty()) break;  // a trailing comma is harmless
            error = "--say has an empty item; write e.g. \"bart - A:0.8, beet - i:0.8\"";
            return false;
        }
        RenderOptions::Step step;
        step.seconds = defaultSeconds;
        std::string_view name = item;
        const std::size_t colon = item.rfind(':');
        if (colon != std::string_view::npos) {
            name = trimmed(item.substr(0, colon));
            if (!parseNumber(item.substr(colon + 1), step.seconds) || step.seconds <= 0.0) {
                error =
                    "--say: \"" + std::string(item) + "\" needs a positive number of seconds after the colon";
                return false;
            }
        }
        // "name + velum = AREA": no vowel name holds a plus sign.
        const std::size_t plus = name.find('+');
        if (plus != std::string_view::npos) {
            const std::string_view setting = name.substr(plus + 1);
            const std::size_t equals = setting.find('=');
            double area = 0.0;
            if (equals == std::string_view::npos || trimmed(setting.substr(0, equals)) != "velum" ||
                !parseNumber(setting.substr(equals + 1), area) || area < 0.0 || area > maxVelumArea) {
                error = "--say: \"" + std::string(item) +
                        "\" needs a velum area from 0 to 2 (cm²) after +velum=, e.g. \"m-mit+velum=1.0:0.3\"";
                return false;
            }
            step.velumArea = static_cast<float>(area);
            name = trimmed(name.substr(0, plus));
        }
        const auto index = VowelTable::findVowel(name);
        if (!index) {
            error = "--say: unknown vowel \"" + std::string(name) +
                    "\" (see --list-vowels for the names, e.g. \"beet - i\", \"beet\", \"i\" or 7)";
            return false;
        }
        step.vowelIndex = *index;
        steps.push_back(step);
    }
    return true;
}

RenderCommand parseRenderCommand(const std::vector<std::string>& arguments) {
    RenderCommand command;
    RenderOptions& options = command.options;
    std::string say;
    bool sayGiven = false;
    double durationSeconds = 1.0;
    bool durationGiven = false;

    auto fail = [&command](std::string message) {
        command.action = RenderCommand::Action::Error;
        command.error = std::move(message);
        return command;
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool valueInline = false;
        if (name.rfind("--", 0) == 0) {
            const std::size_t equals = name.find('=');
            if (equals != std::string::npos) {
                value = name.substr(equals + 1);
                name = name.substr(0, equals);
                valueInline = true;
            }
        }
        // Fetches the option's value: "--rate=44100" or "--rate 44100".
        auto takeValue = [&]() -> bool {
            if (valueInline) return true;
            if (i + 1 >= arguments.size()) return false;
            value = arguments[++i];
            return true;
        };
        auto flagOnly = [&]() { return !valueInline; };

        if (name == "-h" || name == "--help") {
            command.action = RenderCommand::Action::Help;
            return command;
        }
        if (name == "--list-vowels") {
            command.action = RenderCommand::Action::ListVowels;
            return command;
        }
        if (name == "-d" || name == "--dimension") {
            int dimension = 0;
            if (!takeValue()) return fail(name + " needs a value: 1 (waveguide chain) or 2 (waveguide mesh)");
            if (!parseWholeNumber(value, dimension) || (dimension != 1 && dimension != 2))
                return fail(name + " must be 1 (waveguide chain) or 2 (waveguide mesh), not \"" + value +
                            "\"");
            options.dimension = static_cast<unsigned>(dimension);
        } else if (name == "-r" || name == "--rate") {
            if (!takeValue() || !parseRate(value, options.sampleRate))
                return fail(name + " must be 22050, 44100, 88200 or 176400 (Hz)" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
        } else if (name == "--area-power") {
            double power = 0.0;
            if (!takeValue() || !parseNumber(value, power) || power < 1.0 || power > 4.0)
                return fail("--area-power must be a number from 1.0 to 4.0" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
            options.areaPower = static_cast<float>(power);
        } else if (name == "--volume") {
            if (!takeValue() || !parseWholeNumber(value, options.volumePercent) ||
                options.volumePercent < 0 || options.volumePercent > 100)
                return fail("--volume must be a whole percentage from 0 to 100" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
        } else if (name == "--balance") {
            if (!takeValue() || !parseWholeNumber(value, options.balancePercent) ||
                options.balancePercent < 0 || options.balancePercent > 100)
                return fail("--balance must be a whole percentage from 0 (noise only) to 100 (glottal only)" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
        } else if (name == "--glottis" || name == "--noise" || name == "--lip-filter") {
            bool* target = name == "--glottis" ? &options.glottisOn
                           : name == "--noise" ? &options.noiseOn
                                               : &options.lipFilterOn;
            if (!takeValue() || !parseSwitch(value, *target))
                return fail(name + " must be on or off" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
        } else if (name == "--velum") {
            double area = 0.0;
            if (!takeValue() || !parseNumber(value, area) || area < 0.0 || area > maxVelumArea)
                return fail("--velum must be an area from 0 (closed) to 2 (cm²)" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
            options.velumArea = static_cast<float>(area);
        } else if (name == "--say") {
            if (!takeValue())
                return fail("--say needs a list of vowels, e.g. \"bart - A:0.8, beet - i:0.8\"");
            say = value;
            sayGiven = true;
        } else if (name == "--glide") {
            double glide = 0.0;
            if (!takeValue() || !parseNumber(value, glide) || glide < 0.0 || glide > longestRenderSeconds)
                return fail("--glide must be a number of seconds, 0 or more" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
            options.glideSeconds = static_cast<float>(glide);
        } else if (name == "--duration") {
            if (!takeValue() || !parseNumber(value, durationSeconds) || durationSeconds <= 0.0)
                return fail("--duration must be a positive number of seconds" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
            durationGiven = true;
        } else if (name == "-o" || name == "--output") {
            if (!takeValue() || value.empty()) return fail(name + " needs a file name");
            options.outputPath = value;
            options.outputGiven = true;
        } else if (name == "--fade-out") {
            double milliseconds = 0.0;
            if (!takeValue() || !parseNumber(value, milliseconds) || milliseconds < 0.0 ||
                milliseconds > 1000.0)
                return fail("--fade-out must be a number of milliseconds from 0 to 1000" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
            options.fadeOutSeconds = milliseconds * 1e-3;
        } else if (name == "--play" && flagOnly()) {
            options.play = true;
        } else if (name == "--keep-source-files" && flagOnly()) {
            options.keepSourceFiles = true;
        } else if ((name == "-q" || name == "--quiet") && flagOnly()) {
            options.quiet = true;
        } else {
            return fail("unknown option \"" + arguments[i] + "\"");
        }
    }

    if (durationGiven && durationSeconds > longestRenderSeconds)
        return fail("a render may last at most an hour");
    if (sayGiven) {
        std::string error;
        if (!parseVowelSequence(say, 1.0, options.sequence, error)) return fail(error);
        if (options.totalSeconds() > longestRenderSeconds) return fail("a render may last at most an hour");
        if (durationGiven) {
            // The sequence repeats until the duration is reached; the last item is cut short.
            const std::vector<RenderOptions::Step> once = options.sequence;
            options.sequence.clear();
            double total = 0.0;
            for (std::size_t i = 0; total < durationSeconds - 1e-9; i = (i + 1) % once.size()) {
                RenderOptions::Step step = once[i];
                step.seconds = std::min(step.seconds, durationSeconds - total);
                options.sequence.push_back(step);
                total += step.seconds;
            }
        }
    } else {
        options.sequence.push_back({2, durationSeconds});
    }
    return command;
}

std::string renderUsage() {
    return R"(Usage: phonarium-render [options]
Renders the Phonarium vocal-tract model to a WAV file without a sound card, faster than
real time, through the same engine code that plays in the control panel.

Model (the panel's choices at Run):
  -d, --dimension 1|2      1 = 1D waveguide chain (default), 2 = 2D waveguide mesh
  -r, --rate HZ            22050, 44100 (default), 88200 or 176400; "44.1k" also works
      --area-power P       exponent on the tract profile, 1.0 to 4.0 (default 2.0)
Excitation and output level (the panel's switches and sliders):
      --glottis on|off     glottal pulse train (default on; the panel starts with it off)
      --noise on|off       noise excitation (default off)
      --balance PERCENT    glottal share of the excitation, 0 = noise only,
                           100 = glottal only (default 100)
      --lip-filter on|off  lip radiation filter of the chain (default on; the mesh has none)
      --velum AREA         velopharyngeal port in cm², 0 (closed, default) to 2: opens the
                           nasal tract
      --volume PERCENT     0 to 100 (default 50); the gain is volume x area power / 100
What is said:
      --say "V:S, V:S"     vowels and the seconds each is held, e.g.
                           --say "bart - A:0.8, beet - i:0.8, food - u:0.8"
                           V is a button name ("beet - i"), its word ("beet"), its symbol
                           ("i", case matters: "I" is "bit") or a vowel index 0 to 18;
                           without ":S" an item is held for 1 s. The first vowel is in place
                           from the start; each next one begins with a glide. "V+velum=A:S"
                           also moves the velum to A cm² as the item begins, e.g. /ama/:
                           --say "A:0.4, m-mit+velum=1:0.3, A+velum=0:0.5"
                           (the nasal postures are "m-mit", "n-not", "N-ing")
      --glide SECONDS      length of each vowel change (default 0.5, as the panel's buttons)
      --duration SECONDS   length of the run (default 1 s of the starting shape
                           "bart - A"); with --say the sequence repeats until then
      --list-vowels        lists the vowel names and indices
Where it goes:
  -o, --output FILE        the recording, a peak-normalised 16-bit mono WAV file
                           (default "Output.wav"); no other file is left behind. "-" writes
                           it to the standard output (| aplay, | sox - ...). The file is
                           replaced only once the new one is complete; a link is replaced,
                           not written through
      --fade-out MS        the recording's last MS milliseconds fade to silence, so that it
                           ends without a click (default 8; 0 = cut where it stops)
      --keep-source-files  also write the model's source tables beside the recording:
                           RaisedCosine.wav, LFInput.wav and Noise.wav
      --play               play through the default audio device in real time instead of
                           rendering; then print the underflows and the longest callback
                           against the buffer's duration; with -o also write the recording.
                           Exit status 3 when the device underflowed or a callback took
                           longer than its buffer lasts
  -q, --quiet              no progress bar and no summary
  -h, --help               this text

Exit status: 0 done, 1 the run failed (missing input files, no audio device, output not
writable), 2 bad options, 3 (--play only) the audio did not keep up, 130 interrupted
(Ctrl-C or SIGTERM; no output is written).
)";
}

/*
 * Turns the renderer's command line into a RenderCommand: the options of a run, a request for
 * help, the version or the vowel list, or a single error message. parseRenderCommand walks the
 * arguments once. It separates each name from an inline or following value, checks the value with
 * the small parsers in the anonymous namespace, and returns at the first bad one through its fail
 * lambda. After the loop it checks how options combine (a score against --speak and --say, airflow
 * against classic acoustics, --pitch against --midi), settles how long the run lasts and builds
 * the sequence of steps. silenceReason and totalSeconds answer questions about the finished
 * options, and renderUsage holds the help text that states the limits enforced here.
 */
#include "RenderOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "control/NumberText.h"
#include "control/PhonemeString.h"
#include "engine/SynthEngine.h"
#include "engine/VowelTable.h"
#include "models/SpeakerScale.h"
#include "settings/VoiceSettings.h"

namespace {

using numbertext::parseNumber;
using numbertext::trimmed;

// The widest velopharyngeal port the model opens (cm²).
constexpr double maxVelumArea = maxSequenceVelumArea;

// The upper bound for --glide and --duration and for the total of a --say sequence; the failure
// messages call it an hour.
constexpr double longestRenderSeconds = RenderOptions::longestSeconds;

// Succeeds only when from_chars consumes the whole trimmed text, so " 42 " passes, while "42x" and
// "4.5" fail because parsing stops early. An empty text, or a number too large for an int
// (result_out_of_range), also fails.
bool parseWholeNumber(std::string_view text, int& value) {
    text = trimmed(text);
    if (text.empty()) return false;
    // from_chars accepts a leading minus but not a plus, so "+5" is refused; "-5" gets through
    // here and is refused by the callers' range checks.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// "44100", "44.1k" and "44.1kHz" all name the same rate.
bool parseRate(std::string_view text, std::uint32_t& rate) {
    text = trimmed(text);
    double factor = 1.0;
    for (std::string_view suffix : {"kHz", "khz", "k", "K"}) {
        // The strict size comparison needs a number before the suffix, so a bare "k" is refused.
        if (text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
            text.remove_suffix(suffix.size());
            factor = 1000.0;
            break;
        }
    }
    double value = 0.0;
    if (!parseNumber(text, value)) return false;
    // Rounding turns a scaled decimal such as 44.1 × 1000, which can land a hair off 44100 in
    // binary, into the exact integer.
    const double hertz = std::round(value * factor);
    // A value outside (0, 1e7) is passed on as 0 so that a negative, huge or NaN double is never
    // cast to an unsigned integer. isSupportedRate then decides, and rate is written only when it
    // accepts.
    if (!SynthEngine::isSupportedRate(hertz > 0.0 && hertz < 1e7 ? static_cast<std::uint32_t>(hertz) : 0))
        return false;
    rate = static_cast<std::uint32_t>(hertz);
    return true;
}

// Accepts these eight words exactly and case-sensitively ("On" fails). The target is left
// untouched when the word is unknown.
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

// Balance is the glottal share of the excitation. Glottal pulses are heard only with --glottis on
// and a balance above 0, and noise only with --noise on and a balance below 100. Example: glottis
// on, noise off, balance 0 gives neither, so the second message is chosen.
std::string RenderOptions::silenceReason() const {
    const bool glottalHeard = glottisOn && balancePercent > 0;
    const bool noiseHeard = noiseOn && balancePercent < 100;
    if (!glottalHeard && !noiseHeard) {
        std::string why;
        // The last branch is reached with the glottis off and the noise on, which can only be
        // silent when the balance is 100.
        if (!glottisOn && !noiseOn)
            why = "--glottis and --noise are both off";
        else if (glottisOn)
            why = "--balance 0 takes only the noise, and --noise is off";
        else
            why = "--balance 100 takes only the glottal pulses, and --glottis is off";
        return "the settings give the tract no excitation (" + why +
               "), so the run would be silence; switch a source on or change --balance";
    }
    // The normalised recording is taken before the volume; the loudspeaker and an unnormalised
    // recording get it.
    if (volumePercent == 0 && (play || !normalise))
        return std::string("--volume 0 makes the ") + (play ? "playback" : "recording") + " silence";
    // An empty string tells the caller the run makes sound.
    return {};
}

// The length of the run as the sum of its steps; an empty sequence gives 0.
double RenderOptions::totalSeconds() const {
    double total = 0.0;
    for (const Step& step : sequence) total += step.seconds;
    return total;
}

// Options that depend on one another (--say, --speak, --vot, --duration, --acoustics) are only
// recorded in the loop and resolved after it. This makes their order on the command line
// irrelevant: for example, --vot may follow --speak.
RenderCommand parseRenderCommand(const std::vector<std::string>& arguments) {
    RenderCommand command;
    RenderOptions& options = command.options;
    std::string say;
    bool sayGiven = false;
    std::string speakText;
    SpeakTimings timings;
    bool acousticsGiven = false;
    // The default length of a run when neither --duration nor --say sets one; a pitch contour may
    // lengthen it below.
    double durationSeconds = 1.0;
    bool durationGiven = false;

    // Marks the command as an error and returns a copy of it. Options filled in before the failure
    // stay in that copy, so a caller should read only the error.
    auto fail = [&command](std::string message) {
        command.action = RenderCommand::Action::Error;
        command.error = std::move(message);
        return command;
    };

    // i may also advance inside takeValue, when an option takes the next argument as its value.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool valueInline = false;
        // A starts-with test. The name is split at its first '=', so "--rate=44100" becomes the
        // name "--rate" and the value "44100".
        if (name.rfind("--", 0) == 0) {
            const std::size_t equals = name.find('=');
            if (equals != std::string::npos) {
                value = name.substr(equals + 1);
                name = name.substr(0, equals);
                valueInline = true;
            }
        } else if (name.size() > 2 && name[0] == '-' &&
                   (name[1] == 'd' || name[1] == 'r' || name[1] == 'o')) {
            // Short options take their value attached as well: "-d2", "-r44100", "-oout.wav".
            value = name.substr(2);
            // Only -d, -r and -o are split. "-q" has no attached part, and "-qx" stays whole and
            // ends as an unknown option.
            name = name.substr(0, 2);
            valueInline = true;
        }
        // Fetches the option's value: "--rate=44100" or "--rate 44100".
        auto takeValue = [&]() -> bool {
            // An inline value wins. Otherwise the next argument is taken whatever it looks like,
            // so "--rate --play" tries "--play" as a rate and fails there.
            if (valueInline) return true;
            // At the end of the list the value stays empty, which is why the failure messages
            // leave out their ", not \"…\"" part.
            if (i + 1 >= arguments.size()) return false;
            value = arguments[++i];
            return true;
        };
        // Flags refuse an inline value: "--play=1" fails this test and falls through to the
        // unknown-option branch.
        auto flagOnly = [&]() { return !valueInline; };

        // These three return at once and ignore everything after them. An error in an earlier
        // argument has already returned, so "--rate 1 --help" reports the rate and "--help --rate
        // 1" prints help.
        if (name == "-h" || name == "--help") {
            command.action = RenderCommand::Action::Help;
            return command;
        }
        if (name == "--version") {
            command.action = RenderCommand::Action::Version;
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
            // The check above limits dimension to 1 or 2 before the cast to unsigned.
            options.dimension = static_cast<unsigned>(dimension);
        } else if (name == "-r" || name == "--rate") {
            // parseRate writes options.sampleRate only on success, so a failure leaves the default
            // in place.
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
            // The number is parsed straight into the option and its range checked afterwards; on
            // failure the whole command becomes an error anyway.
            if (!takeValue() || !parseWholeNumber(value, options.volumePercent) ||
                options.volumePercent < 0 || options.volumePercent > 100)
                return fail("--volume must be a whole percentage from 0 to 100" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
        } else if (name == "--balance") {
            if (!takeValue() || !parseWholeNumber(value, options.balancePercent) ||
                options.balancePercent < 0 || options.balancePercent > 100)
                return fail("--balance must be a whole percentage from 0 (noise only) to 100 (glottal only)" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
        } else if (name == "--glottis" || name == "--noise" || name == "--lip-filter" ||
                   name == "--sinuses" || name == "--piriform") {
            // One branch serves five on/off options: the pointer selects the field, and
            // --lip-filter is the remaining case.
            bool* target = name == "--glottis"    ? &options.glottisOn
                           : name == "--noise"    ? &options.noiseOn
                           : name == "--sinuses"  ? &options.sinuses
                           : name == "--piriform" ? &options.piriformFossae
                                                  : &options.lipFilterOn;
            if (!takeValue() || !parseSwitch(value, *target))
                return fail(name + " must be on or off" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
        } else if (name == "--velum") {
            double area = 0.0;
            // The upper bound comes from maxVelumArea, while the message states 2 cm².
            if (!takeValue() || !parseNumber(value, area) || area < 0.0 || area > maxVelumArea)
                return fail("--velum must be an area from 0 (closed) to 2 (cm²)" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
            options.velumArea = static_cast<float>(area);
        } else if (name == "--speaker") {
            // parse runs only when a value was taken. Both a missing and an unknown value end as
            // nullopt and share one message.
            const std::optional<Speaker> speaker = takeValue() ? SpeakerScale::parse(value) : std::nullopt;
            if (!speaker)
                return fail("--speaker must be man, woman or child" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
            options.speaker = *speaker;
        } else if (name == "--acoustics") {
            if (!takeValue() || (value != "classic" && value != "physical"))
                return fail("--acoustics must be classic or physical" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
            // acousticsGiven records that the choice was explicit, so the checks after the loop
            // can refuse an explicit "classic" while overriding the default.
            options.physicalAcoustics = value == "physical";
            acousticsGiven = true;
        } else if (name == "--airflow") {
            if (!takeValue() || !parseSwitch(value, options.airflow))
                return fail("--airflow must be on or off" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
        } else if (name == "--lung-pressure") {
            double pascal = 0.0;
            if (!takeValue() || !parseNumber(value, pascal) || pascal < 0.0 || pascal > 3000.0)
                return fail("--lung-pressure must be a number of pascal from 0 to 3000" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
            options.lungPressure = static_cast<float>(pascal);
        } else if (name == "--score") {
            // The file is only named here and is read when the run starts.
            if (!takeValue() || value.empty()) return fail("--score needs a score file's name");
            options.scorePath = value;
        } else if (name == "--speak") {
            // The phoneme text is kept and parsed after the loop, once the --vot timings are
            // known.
            if (!takeValue()) return fail("--speak needs phonemes separated by spaces, e.g. \"A s A\"");
            speakText = value;
            options.speak = true;
        } else if (name == "--vot") {
            // The list is split once to count its items and again to read them. Exactly three are
            // needed, for p, t and k in that order.
            if (!takeValue() || numbertext::listItems(value).size() != 3)
                return fail("--vot needs three voice onset times in ms for p, t, k: e.g. 60,70,80");
            const std::vector<std::string_view> items = numbertext::listItems(value);
            for (int k = 0; k < 3; ++k) {
                double ms = 0.0;
                if (!numbertext::parseNumber(items[k], ms) || ms < 0.0 || ms > 300.0)
                    return fail("--vot: \"" + std::string(items[k]) + "\" is not a time from 0 to 300 ms");
                // Milliseconds are stored as seconds: "60,70,80" gives 0.06, 0.07 and 0.08.
                timings.voiceOnset[k] = ms * 1e-3;
            }
        } else if (name == "--say") {
            if (!takeValue())
                return fail("--say needs a list of vowels, e.g. \"bart - A:0.8, beet - i:0.8\"");
            // Kept as text; it is parsed after the loop, when the sample rate and --duration are
            // settled.
            say = value;
            sayGiven = true;
        } else if (name == "--glide") {
            double glide = 0.0;
            if (!takeValue() || !parseNumber(value, glide) || glide < 0.0 || glide > longestRenderSeconds)
                return fail("--glide must be a number of seconds, 0 or more" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
            options.glideSeconds = static_cast<float>(glide);
        } else if (name == "--duration") {
            // parseNumber writes durationSeconds directly; zero and negative values are refused,
            // and the hour limit and the one-sample limit are checked after the loop.
            if (!takeValue() || !parseNumber(value, durationSeconds) || durationSeconds <= 0.0)
                return fail("--duration must be a positive number of seconds" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
            durationGiven = true;
        } else if (name == "--voice") {
            if (!takeValue() || (value != "live" && value != "recorded"))
                return fail("--voice must be live or recorded" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
            options.liveVoice = value == "live";
        } else if (name == "--pitch") {
            std::string error;
            if (!takeValue())
                return fail("--pitch needs a contour, e.g. \"110:0, 220:1.0, 165:1.5\" (Hz at seconds)");
            // PitchContour::parse supplies its own message, which is passed on unchanged.
            if (!PitchContour::parse(value, options.pitch, error)) return fail(error);
            // This option and the ones after it up to --midi each switch to the live voice, as the
            // usage text says.
            options.liveVoice = true;
        } else if (name == "--voice-quality") {
            double rd = 0.0;
            // A margin of 1e-6 at each limit lets an Rd written as exactly 0.3 or 2.7 pass even
            // when the limit constant differs from that decimal in its last binary digits.
            if (!takeValue() || !parseNumber(value, rd) || rd < VoiceSettings::kMinRd - 1e-6 ||
                rd > VoiceSettings::kMaxRd + 1e-6)
                return fail("--voice-quality must be Rd from 0.3 (pressed) to 2.7 (breathy)" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
            options.voiceQuality = static_cast<float>(rd);
            options.liveVoice = true;
        } else if (name == "--vibrato") {
            std::size_t colon = std::string::npos;
            double rate = 0.0, depth = 0.0;
            // The value is split at its first colon, and the assignment inside the condition runs
            // only once a value was taken. "5.5:0.3" gives a rate of 5.5 Hz and a depth of 0.3
            // semitones. Each part must parse in full and lie within its range.
            if (!takeValue() || (colon = value.find(':')) == std::string::npos ||
                !parseNumber(std::string_view(value).substr(0, colon), rate) ||
                !parseNumber(std::string_view(value).substr(colon + 1), depth) || rate < 0.0 || rate > 20.0 ||
                depth < 0.0 || depth > 12.0)
                return fail("--vibrato must be RATE:DEPTH, 0 to 20 Hz and 0 to 12 semitones, e.g. 5.5:0.3" +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
            options.vibratoHz = static_cast<float>(rate);
            options.vibratoSemitones = static_cast<float>(depth);
            options.liveVoice = true;
        } else if (name == "--portamento" || name == "--aspiration" || name == "--jitter" ||
                   name == "--shimmer") {
            double number = 0.0;
            // Four numeric options share one branch, and their upper bounds are 10 s for
            // --portamento, 1 for --aspiration and 20 % for --jitter and --shimmer. Example:
            // "--jitter 25" is over 20 and fails with "from 0 to 20 (%)".
            const bool seconds = name == "--portamento", fraction = name == "--aspiration";
            const double highest = seconds ? 10.0 : fraction ? 1.0 : 20.0;
            if (!takeValue() || !parseNumber(value, number) || number < 0.0 || number > highest)
                return fail(name + " must be a number from 0 to " +
                            (seconds    ? "10 (seconds)"
                             : fraction ? "1"
                                        : "20 (%)") +
                            (value.empty() ? std::string() : ", not \"" + value + "\""));
            // The reference binds to the field selected by the option's name, so one assignment
            // serves all four.
            float& target = seconds              ? options.portamentoSeconds
                            : fraction           ? options.aspiration
                            : name == "--jitter" ? options.jitterPercent
                                                 : options.shimmerPercent;
            target = static_cast<float>(number);
            options.liveVoice = true;
        } else if (name == "--midi") {
            if (!takeValue() || value.empty()) return fail("--midi needs a MIDI file name");
            options.midiPath = value;
            options.liveVoice = true;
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
            // Stored in seconds: the usage's default of 8 ms would be 0.008.
            options.fadeOutSeconds = milliseconds * 1e-3;
        } else if (name == "--play" && flagOnly()) {
            options.play = true;
        } else if (name == "--callback-times" && flagOnly()) {
            options.callbackTimes = true;
        } else if (name == "--keep-source-files" && flagOnly()) {
            options.keepSourceFiles = true;
        } else if (name == "--no-normalise" && flagOnly()) {
            options.normalise = false;
        } else if ((name == "-q" || name == "--quiet") && flagOnly()) {
            options.quiet = true;
        } else if (name == "--verbose" && flagOnly()) {
            options.verbose = true;
        } else {
            // The argument is quoted as given, with any "=value", so the message shows what was
            // typed.
            return fail("unknown option \"" + arguments[i] + "\"");
        }
    }

    // From here the checks concern combinations; each one returns the first conflict it finds.
    if (options.callbackTimes && !options.play)
        return fail("--callback-times times the audio device's callbacks; give it with --play");
    if (options.speak && !options.scorePath.empty())
        return fail("--speak and --score both give a score; give one of them");
    if (options.speak) {
        std::string error;
        // The --speak text becomes options.score now, after all arguments are read, so --vot
        // counts wherever it stood.
        if (!speakScore(speakText, timings, options.score, error)) return fail(error);
    }
    // A score, from --speak or from a file, drives the airflow and the live voice, so both are
    // forced on. An explicit --acoustics classic is refused instead of being silently overridden.
    if (options.speak || !options.scorePath.empty()) {
        if (sayGiven) return fail("--say and a score both say what the tract does; give one of them");
        if (acousticsGiven && !options.physicalAcoustics)
            return fail("a score needs --acoustics physical (the airflow)");
        options.airflow = true;
        options.liveVoice = true;
    }
    // Airflow, whether given or forced by a score, needs the physical acoustics. These are set
    // here unless classic was asked for explicitly.
    if (options.airflow) {
        if (acousticsGiven && !options.physicalAcoustics)
            return fail("--airflow on needs --acoustics physical");
        options.physicalAcoustics = true;
    }
    if (!options.pitch.empty() && !options.midiPath.empty())
        return fail("--pitch and --midi both set the pitch; give one of them");
    // With neither --duration nor --say the length is still open. main then lets a --score file
    // set it, and a pitch contour may set it just below.
    options.lengthGiven = durationGiven || sayGiven;
    // A contour lasts until its last point (at least the usual second).
    if (!options.lengthGiven && !options.pitch.empty())
        durationSeconds = std::max(1.0, options.pitch.lastSeconds());
    // This covers --duration and a contour's length. A --say sequence's own total is checked once
    // it is parsed.
    if (durationSeconds > longestRenderSeconds) return fail("a render may last at most an hour");
    // A run is made of whole samples: anything shorter than one would be an empty file.
    const double oneSample = 1.0 / options.sampleRate;
    char shortest[96];
    std::snprintf(shortest, sizeof shortest, "at least one sample: %.3g s at %u Hz", oneSample,
                  static_cast<unsigned>(options.sampleRate));
    if (durationGiven && durationSeconds < oneSample)
        return fail("--duration must be " + std::string(shortest));
    if (sayGiven) {
        std::string error;
        if (!parseVowelSequence(say, 1.0, options.sequence, error)) return fail(error);
        if (options.totalSeconds() > longestRenderSeconds) return fail("a render may last at most an hour");
        // An item shorter than a sample would never be heard, and repeated over a long --duration
        // it would make an endless list.
        for (const RenderOptions::Step& step : options.sequence)
            if (step.seconds < oneSample) return fail("every --say item must last " + std::string(shortest));
        if (durationGiven) {
            // The sequence repeats until the duration is reached; the last item is cut short.
            const std::vector<RenderOptions::Step> once = options.sequence;
            const double onceSeconds = options.totalSeconds();
            // This estimates the steps the repeat would make: the number of passes through the
            // sequence times its items. Example: two items of 0.01 s over 3600 s give 180000
            // passes × 2 = 360000 steps, within mostSteps.
            if (durationSeconds / onceSeconds * static_cast<double>(once.size()) > RenderOptions::mostSteps)
                return fail(
                    "--say repeated over --duration would make more than a million items; give longer items");
            options.sequence.clear();
            double total = 0.0;
            // i cycles through the single pass with a modulo until the total reaches the duration.
            // The 1e-9 margin keeps rounding error from adding a last sliver of a step. Example:
            // "A:0.8, i:0.8" with --duration 2 gives 0.8, 0.8 and 0.4, the last one cut by the
            // min.
            for (std::size_t i = 0; total < durationSeconds - 1e-9; i = (i + 1) % once.size()) {
                RenderOptions::Step step = once[i];
                step.seconds = std::min(step.seconds, durationSeconds - total);
                options.sequence.push_back(step);
                total += step.seconds;
            }
        }
    } else if (options.speak) {
        // The score sets the shapes; the one step lasts as long as it does.
        options.sequence.push_back({2, durationGiven ? durationSeconds : options.score.lengthSeconds});
        // The length now counts as given, like one from --duration or --say.
        options.lengthGiven = true;
    } else {
        // The default single step. With --score and no length given, main later replaces its
        // length with the score's.
        options.sequence.push_back({2, durationSeconds});
    }
    // A last check after rounding to whole samples. It catches lengths that none of the earlier
    // checks saw, such as a --speak score shorter than half a sample.
    if (std::llround(options.totalSeconds() * options.sampleRate) < 1)
        return fail("the run must last " + std::string(shortest));
    return command;
}

// The help text states the defaults and ranges that the checks above enforce, so the two must
// change together.
std::string renderUsage() {
    return R"(Usage: phonarium-render [options]
Renders the Phonarium vocal-tract model to a WAV file without a sound card, faster than
real time, through the same engine code that plays in the control panel.

Model (the panel's choices at Run):
  -d, --dimension 1|2      1 = 1D waveguide chain (default), 2 = 2D waveguide mesh
  -r, --rate HZ            22050, 44100 (default), 88200 or 176400; "44.1k" also works
      --area-power P       exponent on the tract profile, 1.0 to 4.0 (default 2.0)
      --acoustics MODE     classic (default) or physical: yielding walls, wall losses,
                           the lips' radiation load and the radiated sound as output
      --airflow on|off     air from the lungs through the physical chain or mesh: mean flow,
                           pressure behind closures, turbulence noise (default off)
      --lung-pressure PA   lung pressure with the airflow, 0 to 3000 Pa (default 800)
Consonants (switch the airflow on; docs/consonants.md):
      --speak "A s A"      phoneme symbols separated by spaces, each optionally held for
                           seconds after a colon ("A t:0.12 A"): vowel symbols, m n N,
                           p t k b d g, f s S x, v z Z, h
      --score FILE         a score: timed shape, glottis, lung, velum, pitch, quality
      --vot P,T,K          voice onset times of p, t, k in ms (default 60,70,80)
Excitation and output level (the panel's switches and sliders):
      --glottis on|off     glottal pulse train (default on; the panel starts with it off)
      --noise on|off       noise excitation (default off)
      --balance PERCENT    glottal share of the excitation, 0 = noise only,
                           100 = glottal only (default 100)
      --lip-filter on|off  lip radiation filter of the chain (default on; the mesh has none)
      --velum AREA         velopharyngeal port in cm², 0 (closed, default) to 2: opens the
                           nasal tract (both models, either acoustics)
      --sinuses on|off     paranasal sinuses on the nasal tract (default off): Helmholtz
                           side cavities that lower the nasal murmur
      --speaker WHO        man (default), woman or child: the tract shortened, the pharynx
                           more than the mouth, narrowed, the nose with it, and the live
                           voice's pitch 110, 220 or 240 Hz (a --pitch contour overrides it)
      --piriform on|off    piriform fossae beside the larynx tube (default off; physical
                           acoustics): a closed side branch near the glottis that lowers
                           F2 of the back vowels and puts a zero at 4-5 kHz
      --volume PERCENT     0 to 100 (default 50); the gain is volume x area power / 100
                           (volume x 2 / 100 in the physical acoustics, which ignore
                           the area power). It sets what --play sends to the device; the peak-normalised
                           recording is taken before it, so there it makes no difference;
                           with --no-normalise the recording gets it too
What is said:
      --say "V:S, V:S"     vowels and the seconds each is held, e.g.
                           --say "bart - A:0.8, beet - i:0.8, food - u:0.8"
                           V is a button name ("beet - i"), its word ("beet"), its symbol
                           ("i", case matters: "I" is "bit") or a vowel index written
                           "#0" to "#18". Names, words and symbols win over indices: "3"
                           is the symbol of "bird", "#3" is index 3 ("bat"); a bare number
                           that is no symbol ("7") is read as an index. Without ":S" an
                           item is held for 1 s. The first vowel is in place from the
                           start; each next one begins with a glide. "V+velum=A:S"
                           also moves the velum to A cm² as the item begins, e.g. /ama/:
                           --say "A:0.4, m-mit+velum=1:0.3, A+velum=0:0.5"
                           (the nasal postures are "m-mit", "n-not", "N-ing")
      --glide SECONDS      length of each vowel change (default 0.5, as the panel's buttons)
      --duration SECONDS   length of the run (default 1 s of the starting shape
                           "bart - A"), at least one sample; with --say the sequence
                           repeats until then
      --list-vowels        lists the vowel names and indices
The live voice (any of these chooses it instead of the recorded 110 Hz pulse train):
      --voice live|recorded  choose the glottal source (default recorded)
      --pitch "HZ:S, HZ:S"   pitch contour, Hz at seconds, gliding on a log scale in
                           between, e.g. --pitch "110:0, 220:1.0, 165:1.5"; without
                           --duration the render lasts until the last point (at least 1 s)
      --voice-quality RD   Fant's Rd, 0.3 (pressed) to 2.7 (breathy), default 1.0
      --vibrato RATE:DEPTH Hz and semitones, default 5.5:0.3; 0:0 for none
      --portamento SECONDS glide time to a new note (default 0.05; 0 with --pitch)
      --aspiration LEVEL   breath noise 0 to 1 at full breathiness (default 0.1)
      --jitter PERCENT     random period changes (default 0)
      --shimmer PERCENT    random amplitude changes (default 0)
      --midi FILE.mid      sing the notes of a standard MIDI file (last-note priority,
                           pitch bend +-2 semitones, controllers as in docs/voice.md);
                           without --duration the render lasts until the file ends + 0.3 s
Where it goes:
  -o, --output FILE        the recording, a peak-normalised 16-bit mono WAV file
                           (default "Output.wav"); no other file is left behind. "-" writes
                           it to the standard output (| aplay, | sox - ...). The file is
                           replaced only once the new one is complete; through a link, the
                           file it points at is replaced and the link stays. A pipe, a
                           device or an open descriptor (/dev/stdout) is written through,
                           never replaced; a pipe nobody reads yet is waited for
      --fade-out MS        the recording's last MS milliseconds fade to silence, so that it
                           ends without a click (default 8; 0 = cut where it stops)
      --no-normalise       write the recording at the level it was played, the model's
                           output times the volume's gain (1.0 is full scale, anything
                           beyond it clipped), instead of scaling its loudest sample to
                           full scale
      --keep-source-files  also write the model's source tables beside the recording:
                           RaisedCosine.wav, LFInput.wav and Noise.wav
      --play               play through the default audio device in real time instead of
                           rendering; then print the underflows and the longest callback
                           against the buffer's duration and the longest wait for the
                           engine lock; with -o also write the recording.
                           Exit status 3 when the device underflowed
      --callback-times     with --play: also print how long the callbacks took as a
                           distribution (median, 99 % and 99.9 % of them, the longest)
  -q, --quiet              no progress bar and no summary
      --verbose            let the audio libraries (ALSA, JACK) print their own messages;
                           PHONARIUM_VERBOSE_AUDIO=1 in the environment does the same
  -h, --help               this text
      --version            the program's version

Short options take their value separately or attached: "-d 2" or "-d2"; long options
as "--rate 44100" or "--rate=44100".

Exit status: 0 done, 1 the run failed (missing input files, no audio device, output not
writable, settings that give no excitation, or a volume of 0 where it counts), 2 bad
options, 3 (--play only) the device underflowed, 130 interrupted (Ctrl-C or SIGTERM,
also while the file is written or a pipe is waited for: the old file is kept, no
temporary file is left; a pipe or the standard output gets what was sent before).
)";
}

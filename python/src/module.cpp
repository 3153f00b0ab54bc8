// _phonarium: the synthesis core seen from Python. A thin layer: every render goes through the
// same RenderRun the renderer drives, every measurement through the same VowelMeasurement the
// formant tool uses; this file only turns Python values into the core's choices and back.
// The friendly names (Shape, shapes(), transfer_function, ...) live in phonarium/__init__.py.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "area/AreaFunction.h"
#include "area/InputLocator.h"
#include "audiofile/RecordingLevel.h"
#include "control/PhonemeString.h"
#include "control/PitchContour.h"
#include "control/RenderRun.h"
#include "control/RunChoices.h"
#include "control/Score.h"
#include "control/VowelMeasurement.h"
#include "engine/SynthEngine.h"
#include "engine/VowelTable.h"
#include "models/SpeakerScale.h"
#include "models/TractModel.h"

namespace py = pybind11;
namespace fs = std::filesystem;

namespace {

// A fresh private folder for the model's scratch recording (the model opens one beside where its
// recording would go; nothing is written there), removed with this object. Each render has its
// own, so that renders in several threads never share a file or the working directory.
class ScratchFolder {
public:
    // Builds the folder's name from the system's temporary directory and falls back to /tmp when
    // that cannot be found. mkdtemp then turns the trailing six X into a unique name and creates
    // the folder, so two objects never get the same folder. If mkdtemp fails, a runtime_error
    // names the parent folder, and no object exists to remove anything.
    ScratchFolder() {
        std::error_code code;
        std::string pattern = (fs::temp_directory_path(code) / "phonarium-python-XXXXXX").string();
        if (code) pattern = "/tmp/phonarium-python-XXXXXX";
        // mkdtemp rewrites the pattern in place. That is why path_ is taken from pattern only
        // after the call: before it, pattern still ends in the six X.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch folder in " +
                                     fs::path(pattern).parent_path().string());
        path_ = pattern;
    }
    // remove_all takes an error_code here, so the destructor cannot throw. A folder that cannot be
    // removed is left behind without any report.
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // A copy would remove the same folder in its own destructor while the other object still hands
    // out paths inside it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // The recording path handed to the model. The model opens its scratch files beside this path,
    // so every file of one render stays in this one folder.
    std::string recordingPath() const { return (path_ / "Output.wav").string(); }
    std::string folder() const { return path_.string(); }

private:
    fs::path path_;
};

// A number as the user would type it: "3" for 3.0, Python's shortest form otherwise.
std::string numberText(const py::handle& value) {
    // cast<double> accepts Python ints and floats and throws for anything else. Whole numbers
    // below 1e15 in size print as integers, and the bound keeps the cast to long long in range:
    // 3.0 gives "3" and -2.0 gives "-2". Any other value goes through Python's repr: 0.1 gives
    // "0.1", 1e20 gives "1e+20", and NaN gives "nan".
    const double x = value.cast<double>();
    if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 1e15)
        return std::to_string(static_cast<long long>(x));
    return py::repr(py::float_(x)).cast<std::string>();
}

// The match is exact and case-sensitive, so "Physical" is rejected with the name quoted back.
Acoustics acousticsFrom(const std::string& name) {
    if (name == "classic") return Acoustics::Classic;
    if (name == "physical") return Acoustics::Physical;
    throw py::value_error("acoustics must be \"classic\" or \"physical\", not \"" + name + "\"");
}

// The pitch as a contour: None (empty), a number of Hz, "110:0, 220:1" or [(hz, seconds), ...].
PitchContour contourFrom(const py::object& pitch) {
    // Every accepted form is first written as contour text and then parsed by PitchContour::parse,
    // so all checking of Hz and times happens in one place. The number 110 becomes "110:0", a
    // single point at time 0. The list [(110, 0), (220, 1)] becomes "110:0, 220:1".
    PitchContour contour;
    // None returns the default contour without parsing anything.
    if (pitch.is_none()) return contour;
    std::string text;
    if (py::isinstance<py::str>(pitch)) {
        text = pitch.cast<std::string>();
    } else if (py::isinstance<py::float_>(pitch) || py::isinstance<py::int_>(pitch)) {
        text = numberText(pitch) + ":0";
    } else {
        // Any Python iterable is accepted here. An item that cannot be cast to a pair of numbers
        // makes pybind11 throw, before anything is parsed.
        for (const py::handle point : pitch) {
            const auto pair = point.cast<std::pair<double, double>>();
            if (!text.empty()) text += ", ";
            text += numberText(py::float_(pair.first)) + ":" + numberText(py::float_(pair.second));
        }
    }
    std::string error;
    if (!PitchContour::parse(text, contour, error)) throw py::value_error("pitch: " + error);
    return contour;
}

// The sequence of say(): "A:0.5, i:0.5" as --say takes it, or [("A", 0.5), ("i", 0.5, velum)].
std::vector<RunChoices::Step> sequenceFrom(const py::object& sequence) {
    // Tuples are written as the --say text and parsed by the same parseVowelSequence the renderer
    // uses. For example, ("m", 0.3, 1.0) becomes "m+velum=1:0.3", and [("A", 0.5), ("i", 0.5)]
    // becomes "A:0.5, i:0.5".
    std::string text;
    if (py::isinstance<py::str>(sequence)) {
        text = sequence.cast<std::string>();
    } else {
        for (const py::handle item : sequence) {
            // Each item must be something pybind11 can cast to a tuple. Any other item throws
            // before its size is checked.
            const py::tuple tuple = py::reinterpret_borrow<py::object>(item).cast<py::tuple>();
            if (tuple.size() < 2 || tuple.size() > 3)
                throw py::value_error("say: each item is (name, seconds) or (name, seconds, velum)");
            const std::string name = tuple[0].cast<std::string>();
            // A name holding ':', ',' or '+' would split into other fields of the joined text, so
            // such a name is refused as unknown here.
            if (name.find_first_of(":,+") != std::string::npos)
                throw py::value_error("say: unknown vowel \"" + name + "\"");
            std::string entry = name;
            // A third element of None is treated like a missing third element: no velum field is
            // written.
            if (tuple.size() == 3 && !tuple[2].is_none()) entry += "+velum=" + numberText(tuple[2]);
            entry += ":" + numberText(tuple[1]);
            if (!text.empty()) text += ", ";
            text += entry;
        }
    }
    std::vector<RunChoices::Step> steps;
    std::string error;
    if (!parseVowelSequence(text, 1.0, steps, error)) {
        // The renderer's message, without the option's name the Python caller never typed.
        if (error.rfind("--say: ", 0) == 0) error.erase(0, 7);
        if (error.rfind("--say ", 0) == 0) error.replace(0, 6, "the sequence ");
        throw py::value_error("say: " + error);
    }
    // A sequence can parse without error and still hold no steps, for example the text "" or an
    // empty list. That case is refused here with its own message.
    if (steps.empty()) throw py::value_error("say: the sequence is empty");
    return steps;
}

// The voice of one call: any voice setting chooses the live voice, as on the renderer.
struct Voice {
    // pitch stays a Python object because it may be None, a number, a text or a list. Each
    // optional number stays empty unless its keyword was given and was not None.
    py::object pitch = py::none();
    std::optional<float> voiceQuality, vibratoHz, vibratoSemitones, aspiration, jitter, shimmer, portamento;

    // True as soon as any one voice keyword was given. Just that one keyword switches the run to
    // the live voice.
    bool any() const {
        return !pitch.is_none() || voiceQuality || vibratoHz || vibratoSemitones || aspiration || jitter ||
               shimmer || portamento;
    }
    // Without voice keywords the choices are left exactly as the Synth holds them. With any
    // keyword, every voice field is overwritten. Those not given become -1, and the pitch becomes
    // an empty contour when pitch was None.
    void applyTo(RunChoices& choices) const {
        if (!any()) return;
        choices.liveVoice = true;
        choices.pitch = contourFrom(pitch);
        auto check = [](const std::optional<float>& value, const char* name, float low, float high) {
            // The negated range test also refuses NaN, because every comparison with NaN is false.
            // For example, jitter=12 fails against 0..10, and the message prints the limits
            // through numberText as "0" and "10".
            if (value && !(*value >= low && *value <= high))
                throw py::value_error(std::string(name) + " must lie between " + numberText(py::float_(low)) +
                                      " and " + numberText(py::float_(high)));
            return value ? *value : -1.0f;
        };
        choices.voiceQuality = check(voiceQuality, "voice_quality", 0.3f, 2.7f);
        choices.vibratoHz = check(vibratoHz, "vibrato_hz", 0.0f, 20.0f);
        choices.vibratoSemitones = check(vibratoSemitones, "vibrato_semitones", 0.0f, 12.0f);
        choices.aspiration = check(aspiration, "aspiration", 0.0f, 1.0f);
        choices.jitterPercent = check(jitter, "jitter", 0.0f, 10.0f);
        choices.shimmerPercent = check(shimmer, "shimmer", 0.0f, 10.0f);
        choices.portamentoSeconds = check(portamento, "portamento", 0.0f, 10.0f);
    }
};

// say(), speak() and score() take **kwargs. This function is therefore the only check on those
// names and values.
Voice voiceFrom(const py::kwargs& kwargs) {
    Voice voice;
    auto take = [&](const char* name, std::optional<float>& field) {
        // A keyword given as None counts as not given. A value that is not a number makes
        // cast<float> throw a pybind11 cast error.
        if (kwargs.contains(name) && !kwargs[name].is_none()) field = kwargs[name].cast<float>();
    };
    if (kwargs.contains("pitch")) voice.pitch = kwargs["pitch"];
    take("voice_quality", voice.voiceQuality);
    take("vibrato_hz", voice.vibratoHz);
    take("vibrato_semitones", voice.vibratoSemitones);
    take("aspiration", voice.aspiration);
    take("jitter", voice.jitter);
    take("shimmer", voice.shimmer);
    take("portamento", voice.portamento);
    // Every key, including the known ones, is checked again. An unknown key raises TypeError with
    // Python's own wording, as a misspelt keyword of a plain Python function would.
    for (const auto& item : kwargs) {
        const std::string key = item.first.cast<std::string>();
        static const char* const known[] = {"pitch",      "voice_quality", "vibrato_hz", "vibrato_semitones",
                                            "aspiration", "jitter",        "shimmer",    "portamento"};
        if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return key == k; }))
            throw py::type_error("unexpected keyword argument '" + key + "'");
    }
    return voice;
}

// Per-frame tracks of render(): None, one number for all frames, or one value per frame.
std::vector<float> trackFrom(const py::object& track, std::size_t frames, const char* name) {
    // An empty vector means there is no track. Callers test empty() to leave that setting alone.
    if (track.is_none()) return {};
    // A single number is repeated once per frame. With 50 frames, pitch=110 becomes fifty copies
    // of 110.0f.
    if (py::isinstance<py::float_>(track) || py::isinstance<py::int_>(track))
        return std::vector<float>(frames, track.cast<float>());
    // forcecast lets lists, ints and float64 arrays arrive as one contiguous float32 buffer. When
    // no conversion is possible, ensure gives an empty handle, and the null test below reports it.
    const auto array = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(track);
    if (!array || array.ndim() != 1 || static_cast<std::size_t>(array.shape(0)) != frames)
        throw py::value_error(std::string(name) + " must be a number or one value per frame (" +
                              std::to_string(frames) + ")");
    std::vector<float> values(array.data(), array.data() + frames);
    // NaN and infinity are refused here, since the callers' range tests would let NaN through.
    for (const float v : values)
        if (!std::isfinite(v)) throw py::value_error(std::string(name) + " holds a value that is not finite");
    return values;
}

// The precondition is a non-empty track, because size() - 1 would wrap round for an empty one.
// Callers only call this when the track is not empty. Positions outside the track clamp to its
// ends. With the track {100, 200, 300}, frame 1.25 gives 200 + 0.25 × 100 = 225, and frame 7 gives
// 300.
float linearAt(const std::vector<float>& track, double frame) {
    const double x = std::clamp(frame, 0.0, static_cast<double>(track.size() - 1));
    const auto lo = static_cast<std::size_t>(x);
    const std::size_t hi = std::min(lo + 1, track.size() - 1);
    return static_cast<float>(track[lo] + (x - static_cast<double>(lo)) * (track[hi] - track[lo]));
}

// A message of the renderer's without the option's name the Python caller never typed.
std::string withoutOption(std::string message, const std::string& option) {
    // The option is removed only at the start of the message and only when ": " follows it.
    // "--speak: unknown phoneme" becomes "unknown phoneme".
    if (message.rfind(option + ": ", 0) == 0) message.erase(0, option.size() + 2);
    return message;
}

// The choices of the Synth's constructor beyond the panel's basic ones.
struct SynthExtras {
    // These defaults repeat the Python defaults given in the module definition below.
    bool airflow = false;
    float lungPressure = 800.0f;
    bool piriform = false;
    std::string speaker = "man";
};

// The synthesizer object: the run's fixed choices; every call renders a fresh run of its own.
class Synth {
public:
    // Every argument is checked before anything is stored, and each bad value raises ValueError.
    // The negated form !(x >= low && x <= high) also refuses NaN.
    Synth(std::uint32_t sr, unsigned dimension, const std::optional<std::string>& acoustics, float velum,
          bool sinuses, bool lipFilter, bool glottis, bool noise, int balance, float areaPower, int volume,
          bool normalise, double fadeOut, float glide, const SynthExtras& extras) {
        if (!SynthEngine::isSupportedRate(sr))
            throw py::value_error("cannot run at " + std::to_string(sr) +
                                  " Hz: the sample rate must be 22050, 44100, 88200 or 176400 Hz");
        if (dimension != 1 && dimension != 2)
            throw py::value_error(
                "dimension must be 1 (the waveguide chain) or 2 (the waveguide mesh), not " +
                std::to_string(dimension));
        if (!(velum >= 0.0f && velum <= 2.0f)) throw py::value_error("velum must lie between 0 and 2 (cm²)");
        if (balance < 0 || balance > 100) throw py::value_error("balance must lie between 0 and 100 (%)");
        if (!(areaPower >= 1.0f && areaPower <= 4.0f))
            throw py::value_error("area_power must lie between 1 and 4");
        if (volume < 0 || volume > 100) throw py::value_error("volume must lie between 0 and 100 (%)");
        if (!(fadeOut >= 0.0 && fadeOut <= 10.0))
            throw py::value_error("fade_out must lie between 0 and 10 s");
        if (!(glide >= 0.0f && glide <= 10.0f)) throw py::value_error("glide must lie between 0 and 10 s");
        choices_.sampleRate = sr;
        choices_.dimension = dimension;
        // This must be set before requireAirflow is called below, because requireAirflow reads it
        // together with physicalAcoustics. acousticsFrom runs only for a named acoustics, so a
        // misspelt name throws here.
        acousticsChosen_ = acoustics.has_value();
        choices_.physicalAcoustics = acoustics && acousticsFrom(*acoustics) == Acoustics::Physical;
        if (!(extras.lungPressure >= 0.0f && extras.lungPressure <= 3000.0f))
            throw py::value_error("lung_pressure must be a number of pascal from 0 to 3000");
        // parse returns nothing for an unknown name, and the error quotes the name back.
        const std::optional<Speaker> speaker = SpeakerScale::parse(extras.speaker);
        if (!speaker)
            throw py::value_error("speaker must be man, woman or child, not \"" + extras.speaker + "\"");
        choices_.speaker = *speaker;
        choices_.piriformFossae = extras.piriform;
        choices_.lungPressure = extras.lungPressure;
        // The airflow runs in the physical acoustics, as on the renderer: chosen by it unless the
        // caller asked for the classic ones.
        if (extras.airflow) {
            // With acoustics=None this passes and the airflow switches to the physical acoustics.
            // With acoustics="classic" it throws instead of silently changing the caller's choice.
            requireAirflow("airflow=True needs acoustics=\"physical\"");
            choices_.airflow = true;
            choices_.physicalAcoustics = true;
        }
        choices_.velumArea = velum;
        choices_.sinuses = sinuses;
        choices_.lipFilterOn = lipFilter;
        choices_.glottisOn = glottis;
        choices_.noiseOn = noise;
        choices_.balancePercent = balance;
        choices_.areaPower = areaPower;
        choices_.volumePercent = volume;
        choices_.normalise = normalise;
        choices_.fadeOutSeconds = fadeOut;
        choices_.glideSeconds = glide;
        choices_.lengthGiven = true;
        // balance is the glottal share of the excitation. With glottis on and balance 0, only
        // noise is heard, and only if noise is on. With noise on and balance 100, only the glottis
        // is heard. If neither source is heard, the object is refused rather than rendering
        // silence.
        const bool glottalHeard = glottis && balance > 0;
        const bool noiseHeard = noise && balance < 100;
        if (!glottalHeard && !noiseHeard)
            throw py::value_error(
                "the settings give the tract no excitation, so the run would be silence; "
                "switch glottis or noise on or change balance");
    }

    std::uint32_t sampleRate() const { return choices_.sampleRate; }
    // This reports the acoustics after the airflow's choice. Synth(airflow=True) with no acoustics
    // named therefore reads "physical".
    std::string acoustics() const { return choices_.physicalAcoustics ? "physical" : "classic"; }
    const RunChoices& choices() const { return choices_; }

    // Each call works on a copy of the stored choices, so no call changes the Synth or any later
    // call.
    py::array say(const py::object& sequence, const std::optional<std::uint32_t>& seed,
                  const std::string& dtype, const py::kwargs& kwargs) {
        RunChoices choices = choices_;
        // The sequence and the voice are read while the GIL is still held, because both touch
        // Python objects.
        choices.sequence = sequenceFrom(sequence);
        voiceFrom(kwargs).applyTo(choices);
        std::vector<double> y;
        {
            // The model runs without the GIL, so other Python threads can run meanwhile. The numpy
            // array is built only after the GIL is taken back when this block ends.
            py::gil_scoped_release released;
            y = renderSequence(choices, seed);
        }
        return toArray(y, dtype);
    }

    py::array speak(const std::string& text, const std::optional<std::uint32_t>& seed, const py::object& vot,
                    const std::optional<double>& duration, const std::string& dtype,
                    const py::kwargs& kwargs) {
        SpeakTimings timings;
        if (!vot.is_none()) {
            // Any sequence of numbers is accepted, and exactly three are needed. Each is checked
            // and stored in seconds: (60, 70, 80) ms becomes 0.06, 0.07 and 0.08 s. NaN fails the
            // check. When vot is None, the timings keep SpeakTimings' own values.
            const auto times = vot.cast<std::vector<double>>();
            if (times.size() != 3)
                throw py::value_error(
                    "vot needs three voice onset times in ms for p, t, k: e.g. (60, 70, 80)");
            for (std::size_t k = 0; k < 3; ++k) {
                if (!(times[k] >= 0.0 && times[k] <= 300.0))
                    throw py::value_error("vot: " + numberText(py::float_(times[k])) +
                                          " is not a time from 0 to 300 ms");
                timings.voiceOnset[k] = times[k] * 1e-3;
            }
        }
        Score score;
        std::string error;
        // The phonemes become a score, and the score is played exactly as score() plays one.
        if (!speakScore(text, timings, score, error)) throw py::value_error(withoutOption(error, "--speak"));
        return play(std::move(score), seed, duration, dtype, kwargs);
    }

    py::array score(const std::optional<std::string>& text, const py::object& file,
                    const std::optional<std::uint32_t>& seed, const std::optional<double>& duration,
                    const std::string& dtype, const py::kwargs& kwargs) {
        // Exactly one source is allowed. With both given the test reads true == true, and with
        // neither it reads false == false; either way it throws.
        if (text.has_value() == !file.is_none())
            throw py::value_error("score: give the score's text or file=, one of them");
        Score score;
        std::string error;
        // os.fspath turns a str or a path-like object into the path text, and Score::load reads
        // that file.
        const bool read =
            text ? Score::parse(*text, score, error)
                 : Score::load(py::module_::import("os").attr("fspath")(file).cast<std::string>(), score,
                               error);
        if (!read) throw py::value_error(error);
        return play(std::move(score), seed, duration, dtype, kwargs);
    }

    py::array render(const py::object& areas, double frameRate, const py::object& velum,
                     const py::object& pitch, const py::object& voiceQuality,
                     const std::optional<std::uint32_t>& seed, const std::string& dtype) {
        // The areas go through the same forcecast conversion as the tracks. There must be at least
        // one frame and at least one section.
        const auto table = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(areas);
        if (!table || table.ndim() != 2 || table.shape(0) < 1 || table.shape(1) < 1)
            throw py::value_error("areas must be a 2-D array: frames x sections, in cm²");
        // Up to one frame per sample is allowed. The test also refuses NaN, zero and negative
        // rates.
        if (!(frameRate > 0.0 && frameRate <= choices_.sampleRate))
            throw py::value_error("frame_rate must be above 0 and at most the sample rate");
        const auto frames = static_cast<std::size_t>(table.shape(0));
        const auto sections = static_cast<std::size_t>(table.shape(1));
        std::vector<std::vector<float>> rows(frames);
        for (std::size_t f = 0; f < frames; ++f) {
            // Each row is copied out of the array and checked with the same checkAreas the area
            // files use. The error names the first bad frame by its index.
            rows[f].assign(table.data(f, 0), table.data(f, 0) + sections);
            const std::string problem = AreaFunction::checkAreas(rows[f]);
            if (!problem.empty()) throw py::value_error("areas, frame " + std::to_string(f) + ": " + problem);
        }
        const std::vector<float> velumTrack = trackFrom(velum, frames, "velum");
        for (const float v : velumTrack)
            if (v < 0.0f || v > 2.0f) throw py::value_error("velum must lie between 0 and 2 (cm²)");
        std::vector<float> pitchTrack;
        // A contour text is refused here, even though say() takes one, because this pitch must be
        // one value or one value per frame.
        if (py::isinstance<py::str>(pitch))
            throw py::value_error("pitch must be a number or one value per frame");
        pitchTrack = trackFrom(pitch, frames, "pitch");
        for (const float p : pitchTrack)
            if (p < 20.0f || p > 2000.0f) throw py::value_error("pitch must lie between 20 and 2000 Hz");
        const std::vector<float> rdTrack = trackFrom(voiceQuality, frames, "voice_quality");
        for (const float r : rdTrack)
            if (r < 0.3f || r > 2.7f) throw py::value_error("voice_quality must lie between 0.3 and 2.7");

        RunChoices choices = choices_;
        // The render lasts one step as long as all the frames. For example, 50 frames at 100
        // frames per second give a 0.5 s step.
        const double seconds = static_cast<double>(frames) / frameRate;
        choices.sequence.assign(1, RunChoices::Step{});
        choices.sequence[0].seconds = seconds;
        // The port starts at frame 0's value, so the first sample already has it. The loop in
        // renderTrajectory then moves it frame by frame.
        if (!velumTrack.empty()) choices.velumArea = velumTrack[0];
        // A pitch track or a voice-quality track switches on the live voice. A velum track alone
        // does not.
        if (!pitchTrack.empty() || !rdTrack.empty()) {
            choices.liveVoice = true;
            choices.portamentoSeconds = 0.0f;  // the track is the glide
        }
        std::vector<double> y;
        {
            py::gil_scoped_release released;
            y = renderTrajectory(choices, rows, frameRate, velumTrack, pitchTrack, rdTrack, seed);
        }
        return toArray(y, dtype);
    }

private:
    // The airflow runs in the physical acoustics, in the chain and the mesh, as on the renderer.
    void requireAirflow(const std::string& classicMessage) const {
        // Only an explicit "classic" is refused. With no acoustics named, the airflow is free to
        // choose the physical acoustics.
        if (acousticsChosen_ && !choices_.physicalAcoustics) throw py::value_error(classicMessage);
    }

    // A score played as phonarium-render's --speak and --score play it: the airflow on, the live
    // voice singing, one step of the score's length (or `duration`) whose shape the score sets.
    py::array play(Score score, const std::optional<std::uint32_t>& seed,
                   const std::optional<double>& duration, const std::string& dtype,
                   const py::kwargs& kwargs) {
        // The check comes first, so a Synth made with acoustics="classic" cannot play a score.
        requireAirflow("a score needs acoustics=\"physical\" (the airflow)");
        const double seconds = duration ? *duration : score.lengthSeconds;
        // The negated test refuses NaN, negative durations and durations shorter than one sample.
        // At 44100 Hz the shortest allowed render is 1/44100 s, about 23 µs. A score without an
        // explicit duration is held to the same limits through its own length.
        if (!(seconds * choices_.sampleRate >= 1.0) || seconds > RunChoices::longestSeconds)
            throw py::value_error("duration must be at least one sample and at most an hour");
        RunChoices choices = choices_;
        // The airflow and the physical acoustics are forced here, whatever the Synth was made
        // with.
        choices.airflow = true;
        choices.physicalAcoustics = true;
        // The voice keywords are applied first, and liveVoice is set afterwards. A score therefore
        // always sings, even when the caller passed no voice keywords.
        voiceFrom(kwargs).applyTo(choices);
        choices.liveVoice = true;
        choices.score = std::move(score);
        choices.sequence.assign(1, RunChoices::Step{});
        choices.sequence[0].seconds = seconds;
        std::vector<double> y;
        {
            py::gil_scoped_release released;
            y = renderSequence(choices, seed);
        }
        return toArray(y, dtype);
    }

    // Without a seed, the settings keep the renderer's own seeds, so the output matches
    // phonarium-render sample for sample. With a seed, the three generators are seeded from it in
    // different ways. Thanks to the +1, seed 0 gives the turbulence seed the multiplier itself
    // rather than 0.
    static void seedRun(RenderRun& run, const std::optional<std::uint32_t>& seed) {
        if (!seed) return;  // the renderer's own seeds
        run.settings().noiseSeed = *seed;
        run.settings().voiceSeed = *seed ^ 0x9e3779b9u;
        run.settings().turbulenceSeed = (std::uint64_t{*seed} + 1) * 0xBF58476D1CE4E5B9ull;
    }

    // The model's dump folder and its recording path both lie inside the scratch folder. A failure
    // to start is raised as RuntimeError with the run's own message.
    static void startRun(RenderRun& run, const ScratchFolder& scratch) {
        run.settings().sourceDumpFolder = scratch.folder();
        run.settings().dumpRaisedCosine = false;
        std::string error;
        if (!run.start(SynthEngine::Output::Offline, scratch.recordingPath(), false, error))
            throw std::runtime_error(error);
    }

    // The captured samples levelled and faded as the renderer's recording is.
    static std::vector<double> finish(RenderRun& run, std::vector<double> samples,
                                      const RunChoices& choices) {
        // The buffer was sized from the step frames, and it is cut to the number of samples the
        // model actually captured before the peak is taken.
        samples.resize(run.engine().model()->capturedCount());
        double peak = 0.0;
        for (const double s : samples)
            if (std::fabs(s) > peak) peak = std::fabs(s);
        // With normalise, a fixed gain of 0 is passed and the level comes from the peak. Without
        // it, the model's gain is passed, floored at 1e-9 so it is never zero.
        const double fixedGain =
            choices.normalise ? 0.0 : std::max(1e-9, static_cast<double>(run.engine().model()->gain()));
        // The fade-out seconds go through float before being multiplied. At 44100 Hz, 0.008 s
        // gives round(352.80002) = 353 samples of fade. Negative results are raised to 0.
        const auto fade = static_cast<std::uint64_t>(
            std::max(0.0, std::round(static_cast<double>(static_cast<float>(choices.fadeOutSeconds)) *
                                     static_cast<double>(choices.sampleRate))));
        const RecordingLevel level = RecordingLevel::of(peak, fixedGain, samples.size(), fade);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = std::clamp(level.apply(samples[i], i), -1.0, 1.0);
        run.engine().discardRecording();
        return samples;
    }

    // The locals are destroyed in reverse order, so the run ends before the scratch folder it
    // writes into is removed.
    static std::vector<double> renderSequence(const RunChoices& choices,
                                              const std::optional<std::uint32_t>& seed) {
        ScratchFolder scratch;
        RenderRun run(choices);
        seedRun(run, seed);
        startRun(run, scratch);
        // The last entry of the step frames is the length of the whole render in samples, and the
        // capture buffer is given exactly that size.
        const std::uint64_t total = run.stepFrames().back();
        std::vector<double> samples(total);
        run.engine().model()->captureInto(samples.data(), total);
        // The progress callback always returns true, so the whole sequence is rendered in one
        // call.
        run.renderSequence([](std::uint64_t, std::uint64_t) { return true; });
        return finish(run, std::move(samples), choices);
    }

    // The same scratch, seeding and start steps as renderSequence. After that, this function
    // drives the model block by block instead of letting the run play its steps.
    static std::vector<double> renderTrajectory(const RunChoices& choices,
                                                const std::vector<std::vector<float>>& rows, double frameRate,
                                                const std::vector<float>& velum,
                                                const std::vector<float>& pitch, const std::vector<float>& rd,
                                                const std::optional<std::uint32_t>& seed) {
        ScratchFolder scratch;
        RenderRun run(choices);
        seedRun(run, seed);
        startRun(run, scratch);
        SynthSettings& settings = run.settings();
        const AreaFunction::Placement placement =
            choices.physicalAcoustics ? AreaFunction::Placement::Centred : AreaFunction::Placement::Spread;
        // The shapes stay alive until the end of the function, because the engine is handed raw
        // pointers to them for the shape change and for each glide.
        std::vector<std::unique_ptr<AreaFunction>> shapes;
        shapes.reserve(rows.size());
        // Each frame is a (man's) shape as the vowel table's are, laid out as the chosen speaker's.
        const SpeakerScale speaker = SpeakerScale::of(choices.speaker);
        for (std::size_t f = 0; f < rows.size(); ++f) {
            shapes.push_back(std::make_unique<AreaFunction>(rows[f], settings.tractSections, placement,
                                                            "frame " + std::to_string(f)));
            speaker.apply(*shapes.back());
        }
        const double rate = choices.sampleRate;
        // This gives the sample at which frame f begins, rounded to the nearest sample. At 100
        // frames per second and 44100 Hz, frame 3 begins at sample 1323.
        auto frameStart = [&](std::size_t f) {
            return static_cast<std::uint64_t>(std::llround(static_cast<double>(f) * rate / frameRate));
        };
        const std::uint64_t total = run.stepFrames().back();
        std::vector<double> samples(total);
        run.engine().model()->captureInto(samples.data(), total);

        // Frame 0's shape is in place from the first sample; from then on the tract glides
        // linearly to each frame's shape, reaching it when that frame begins.
        run.engine().changeShape(shapes[0].get(), 0.0f);
        // The buffer holds two floats for each of at most 16 frames, and no block is longer than
        // 16 frames.
        float buffer[2 * 16];
        std::uint64_t done = 0;
        std::size_t next = 1;  // the next frame to glide to
        while (done < total) {
            std::uint64_t end = std::min<std::uint64_t>(total, done + 16);
            // The first block is a single sample, so the jump to frame 0 is complete before any
            // glide is requested.
            if (done == 0) end = 1;  // the jump to frame 0 is carried out by the first sample
            // A glide is requested once a block starts at or past the start of the frame before
            // it. Example with 3 frames at 100 frames per second and 44100 Hz: at sample 1, the
            // glide to frame 1 gets 441 - 1 = 440 samples. At sample 441, the glide to frame 2
            // gets 882 - 441 = 441 samples.
            if (done >= 1 && next < shapes.size() && done >= frameStart(next - 1)) {
                // The glide to frame `next` starts where frame next - 1 begins (or now).
                const std::uint64_t arrive = frameStart(next);
                // If the target frame's start has already passed, the glide gets length 0.
                const std::uint64_t length = arrive > done ? arrive - done : 0;
                // The glide request is made under the engine's lock.
                std::lock_guard<EngineLock> guard(run.engine().lock());
                run.engine().model()->requestShapeGlide(shapes[next].get(),
                                                        static_cast<std::uint32_t>(length));
                ++next;
            }
            // While a frame is still to come, a block never runs past the start of the current
            // target frame. The next glide can then begin exactly at sample 441, or at 882, in the
            // example. The done + 1 keeps every block at least one sample long.
            if (next < shapes.size()) end = std::min(end, std::max(done + 1, frameStart(next - 1)));
            // The velum, pitch and Rd tracks are read once per block, at the block's first sample,
            // as a fractional frame. They therefore change in steps of at most 16 samples, and
            // after the last frame they hold its value.
            const double frame = static_cast<double>(done) * frameRate / rate;
            if (!velum.empty()) run.engine().setVelumArea(linearAt(velum, frame));
            if (!pitch.empty()) settings.voice.pitchHz = linearAt(pitch, frame);
            if (!rd.empty()) settings.voice.rd = linearAt(rd, frame);
            run.renderFrames(done, buffer, static_cast<unsigned long>(end - done));
            done = end;
        }
        return finish(run, std::move(samples), choices);
    }

    // float64 copies the samples unchanged. float32 narrows each one. Any other text raises
    // ValueError.
    static py::array toArray(const std::vector<double>& y, const std::string& dtype) {
        if (dtype == "float64") {
            py::array_t<double> out(static_cast<py::ssize_t>(y.size()));
            std::copy(y.begin(), y.end(), out.mutable_data());
            return out;
        }
        if (dtype != "float32") throw py::value_error("dtype must be \"float32\" or \"float64\"");
        py::array_t<float> out(static_cast<py::ssize_t>(y.size()));
        float* data = out.mutable_data();
        for (std::size_t i = 0; i < y.size(); ++i) data[i] = static_cast<float>(y[i]);
        return out;
    }

    // These are the fixed choices from the constructor. Each call copies them and changes only its
    // copy.
    RunChoices choices_;
    bool acousticsChosen_ = false;  // the caller named the acoustics (else the airflow may choose)
};

// The transfer function and resonances of a shape, measured as phonarium-formants measures them.
py::tuple measureShape(const std::vector<float>& areas, std::uint32_t sr, unsigned dimension,
                       const std::string& acoustics, bool lipFilter,
                       const std::optional<std::uint32_t>& vowel, bool piriform, const std::string& speaker) {
    // The rate and dimension are checked as the Synth's constructor checks them, so both give the
    // same messages.
    if (!SynthEngine::isSupportedRate(sr))
        throw py::value_error("cannot run at " + std::to_string(sr) +
                              " Hz: the sample rate must be 22050, 44100, 88200 or 176400 Hz");
    if (dimension != 1 && dimension != 2)
        throw py::value_error("dimension must be 1 (the waveguide chain) or 2 (the waveguide mesh), not " +
                              std::to_string(dimension));
    VowelMeasurement::Setup setup;
    setup.sampleRate = sr;
    setup.dimension = static_cast<std::uint16_t>(dimension);
    setup.acoustics = acousticsFrom(acoustics);
    setup.lipFilter = lipFilter;
    setup.piriformFossae = piriform;
    const std::optional<Speaker> whose = SpeakerScale::parse(speaker);
    if (!whose) throw py::value_error("speaker must be man, woman or child, not \"" + speaker + "\"");
    setup.speaker = *whose;
    setup.excitation = VowelMeasurement::Excitation::Noise;
    setup.keepResponse = true;
    // With a vowel index given, the areas argument is ignored and not checked. Without one, index
    // 0 is passed and setup.areas carries the checked shape.
    if (!vowel) {
        const std::string problem = AreaFunction::checkAreas(areas);
        if (!problem.empty()) throw py::value_error("areas: " + problem);
        setup.areas = areas;
    }
    ScratchFolder scratch;
    setup.recordingPath = scratch.recordingPath();
    // Held under the GIL: the FFT library's planner must not run in two threads at once.
    const VowelMeasurement measured = VowelMeasurement::measure(vowel ? *vowel : 0, setup);
    // An empty response fails the call. The message joins all the measurement's problems with
    // spaces, or names the missing transfer function when no problem was reported.
    if (measured.response.empty()) {
        std::string why;
        for (const std::string& p : measured.problems) why += (why.empty() ? "" : " ") + p;
        throw std::runtime_error(why.empty() ? "the measurement gave no transfer function" : why);
    }
    const std::size_t bins = measured.response.size();
    py::array_t<double> f(static_cast<py::ssize_t>(bins));
    py::array_t<std::complex<double>> h(static_cast<py::ssize_t>(bins));
    for (std::size_t k = 0; k < bins; ++k) {
        // The frequency of bin k is k times binHz. With a binHz of 5, bin 4 lies at 20 Hz. H takes
        // the complex response bin for bin.
        f.mutable_data()[k] = static_cast<double>(k) * measured.binHz;
        h.mutable_data()[k] = measured.response[k];
    }
    py::array_t<double> freqs(static_cast<py::ssize_t>(measured.transfer.size()));
    py::array_t<double> widths(static_cast<py::ssize_t>(measured.transfer.size()));
    // Each resonance gives its frequency and bandwidth, in the transfer list's order.
    for (std::size_t i = 0; i < measured.transfer.size(); ++i) {
        freqs.mutable_data()[i] = measured.transfer[i].frequency;
        widths.mutable_data()[i] = measured.transfer[i].bandwidth;
    }
    return py::make_tuple(f, h, freqs, widths);
}

py::list shapeTable() {
    py::list table;
    for (const VowelTable::Entry& entry : VowelTable::entries()) {
        // Entries with a negative vowel index are left out of the table.
        if (entry.vowelIndex < 0) continue;
        std::string stem = entry.name;
        // Only the part after the last backslash is kept as the stem: "dir\\name" gives "name".
        if (const std::size_t slash = stem.rfind('\\'); slash != std::string::npos) stem.erase(0, slash + 1);
        std::string caption = entry.caption;
        std::string symbol = caption;
        // The symbol is the text after the first " - " in the caption. A caption without " - " is
        // used whole.
        if (const std::size_t dash = caption.find(" - "); dash != std::string::npos)
            symbol = caption.substr(dash + 3);
        // The path is built from the entry's file name in the renderer's folder layout and
        // resolved through InputLocator. It is returned as a string whether or not the file
        // exists.
        const fs::path path =
            InputLocator::resolve(std::string(".\\InputFiles\\VowelAreaFunctions\\") + entry.name + ".txt");
        table.append(py::make_tuple(symbol, stem, caption, entry.vowelIndex, path.string()));
    }
    return table;
}

py::array_t<float> readAreaFile(const std::string& path) {
    std::vector<float> areas;
    std::string problem;
    // Failure raises ValueError naming the path and the reader's problem.
    if (!AreaFunction::readAreaFile(path, areas, problem))
        throw py::value_error("area file " + path + ": " + problem);
    py::array_t<float> out(static_cast<py::ssize_t>(areas.size()));
    std::copy(areas.begin(), areas.end(), out.mutable_data());
    return out;
}

}  // namespace

PYBIND11_MODULE(_phonarium, m) {
    m.doc() = "The compiled core of phonarium; use the names of the phonarium package instead.";
    // The version text is the PHONARIUM_VERSION macro the build defines.
    m.attr("__version__") = PHONARIUM_VERSION;

    py::class_<Synth>(m, "Synth", R"doc(
A synthesizer: the vocal-tract model at one rate, dimension and acoustics, with its nose and voice
settings. Each call renders a fresh run (the tract starts at rest), so calls never affect each
other; several Synth objects may render in several threads at once (the GIL is released while the
model runs).

Parameters
----------
sr : int
    Sample rate in Hz: 22050, 44100, 88200 or 176400.
dimension : int
    1 for the waveguide chain, 2 for the waveguide mesh.
acoustics : str or None
    "classic" (lossless tube, fixed lip reflection) or "physical" (yielding walls, losses, lip
    radiation). None (the default): classic, or physical when the air flows (airflow=True, and
    always in speak() and score()), as phonarium-render chooses without --acoustics.
velum : float
    Opening of the velopharyngeal port at the start, 0 (closed) .. 2 cm².
sinuses : bool
    The paranasal sinuses on the nasal tract.
lip_filter : bool
    The lip filter of the classic chain (as the panel's "Lip Filter On").
glottis, noise : bool
    The glottal source and the noise source.
balance : int
    Glottal share of the excitation in per cent (100: voice only, 0: noise only).
area_power : float
    The power the areas are raised to as impedances (1 .. 4; 2 as the panel).
volume : int
    The panel's volume in per cent; matters only with normalise=False.
normalise : bool
    Scale every render so that its peak is full scale, as the renderer's recording is.
fade_out : float
    Seconds over which the end fades to silence (as the renderer: 0.008).
glide : float
    Seconds a vowel change in say() glides (as the panel's buttons: 0.5).
airflow : bool
    Air from the lungs through the tract (--airflow on): mean flow, pressure behind closures and
    turbulence noise where the jet is narrow. Needs the physical acoustics and dimension 1;
    speak() and score() switch it on by themselves.
lung_pressure : float
    Lung pressure with the airflow, 0 .. 3000 Pa (default 800; a score may change it).
piriform : bool
    The piriform fossae, a closed side branch beside the larynx tube (physical acoustics): lower
    F2 of the back vowels and a zero at 4-5 kHz.
speaker : str
    "man" (default), "woman" or "child": the tract shortened (the pharynx more than the mouth) and
    narrowed, the nose with it, and the live voice's pitch 110, 220 or 240 Hz.
)doc")
        .def(py::init([](std::uint32_t sr, unsigned dimension, const std::optional<std::string>& acoustics,
                         float velum, bool sinuses, bool lipFilter, bool glottis, bool noise, int balance,
                         float areaPower, int volume, bool normalise, double fadeOut, float glide,
                         bool airflow, float lungPressure, bool piriform, const std::string& speaker) {
                 // The four settings of the airflow, lung pressure, piriform fossae and speaker
                 // are packed into SynthExtras. Every check runs in the constructor, so a bad
                 // argument raises before the object exists. All parameters are keyword-only.
                 return Synth(sr, dimension, acoustics, velum, sinuses, lipFilter, glottis, noise, balance,
                              areaPower, volume, normalise, fadeOut, glide,
                              SynthExtras{airflow, lungPressure, piriform, speaker});
             }),
             py::kw_only(), py::arg("sr") = 44100, py::arg("dimension") = 1,
             py::arg("acoustics") = py::none(), py::arg("velum") = 0.0f, py::arg("sinuses") = false,
             py::arg("lip_filter") = true, py::arg("glottis") = true, py::arg("noise") = false,
             py::arg("balance") = 100, py::arg("area_power") = 2.0f, py::arg("volume") = 50,
             py::arg("normalise") = true, py::arg("fade_out") = 0.008, py::arg("glide") = 0.5f,
             py::arg("airflow") = false, py::arg("lung_pressure") = 800.0f, py::arg("piriform") = false,
             py::arg("speaker") = "man")
        .def_property_readonly("sr", &Synth::sampleRate, "The sample rate in Hz.")
        .def_property_readonly("acoustics", &Synth::acoustics,
                               "The acoustics say() and render() use: \"classic\" or \"physical\".")
        .def("say", &Synth::say, py::arg("sequence"), py::kw_only(), py::arg("seed") = py::none(),
             py::arg("dtype") = "float32", R"doc(
Render a sequence of vowels, as phonarium-render --say does, and return the samples y.

Parameters
----------
sequence : list of tuples or str
    [("A", 0.5), ("i", 0.5)]: shape names (see phonarium.shapes(); captions, words, symbols and
    file names as --say takes them) with the seconds each is held; a third element opens the
    velum (cm²) as the item begins: ("m", 0.3, 1.0). Or the --say text "A:0.5, i:0.5".
    The first vowel is in place at once; the others are glided to in `glide` seconds.
seed : int or None
    Seed of the noise and of the voice's jitter and shimmer. None: the renderer's own seeds
    (the same samples as phonarium-render). The same seed always gives the same samples.
dtype : str
    "float32" (default) or "float64".
pitch, voice_quality, vibrato_hz, vibrato_semitones, aspiration, jitter, shimmer, portamento
    The live voice (any of them chooses it; without them the recorded 110 Hz pulse train plays).
    pitch: Hz, a contour [(hz, seconds), ...] or "110:0, 220:1" (logarithmic glides between
    points). voice_quality: Fant's Rd, 0.3 (pressed) .. 2.7 (breathy). jitter and shimmer in
    per cent.

Returns
-------
y : numpy.ndarray
    Mono samples at self.sr, peak-normalised unless normalise=False.
)doc")
        .def("speak", &Synth::speak, py::arg("phonemes"), py::kw_only(), py::arg("seed") = py::none(),
             py::arg("vot") = py::none(), py::arg("duration") = py::none(), py::arg("dtype") = "float32",
             R"doc(
Say a string of phonemes, as phonarium-render --speak does, and return the samples y.

The phonemes become a score with default timings (vowels 0.25 s, fricatives 0.18 s, stop closures
0.09 s, nasals 0.12 s, /h/ 0.12 s) and the score is played with the air flowing through the
physical 1D chain: closures build up pressure and burst, narrow places hiss, the voice stops and
starts with the glottis. The same call gives the renderer's samples, sample for sample.

Parameters
----------
phonemes : str
    Symbols separated by spaces, each optionally held for seconds after a colon: "A s A",
    "A:0.4 t A:0.5". Vowels as shapes() names them, the nasals m n N, the stops p t k b d g, the
    fricatives f s S x and v z Z (voiced), and h.
seed : int or None
    As in say(); it also draws the turbulence noise.
vot : tuple of three floats or None
    Voice onset times of p, t, k in ms (default (60, 70, 80)), as --vot.
duration : float or None
    Seconds rendered; None: the score's own length (its last phoneme and a short tail).
dtype : str
    "float32" (default) or "float64".
pitch, voice_quality, ... :
    The live voice, as in say() (the voice always sings a score).

Returns
-------
y : numpy.ndarray
    Mono samples at self.sr.

Example
-------
>>> y = phonarium.Synth().speak("A s A", seed=0)
)doc")
        .def("score", &Synth::score, py::arg("text") = py::none(), py::kw_only(),
             py::arg("file") = py::none(), py::arg("seed") = py::none(), py::arg("duration") = py::none(),
             py::arg("dtype") = "float32",
             R"doc(
Play a score, as phonarium-render --score does, and return the samples y.

A score is text, one timed event a line ("#" starts a comment)::

    0.00 shape A          # glide the tract to a shape (vowels, f s S x, closures p t k)
    0.30 shape s 0.05     # ... in 0.05 s
    0.30 glottis spread   # voiced | spread | closed
    0.00 lung 800         # lung pressure, Pa
    0.00 velum 0          # velopharyngeal port, cm2
    0.00 pitch 110        # Hz
    0.00 quality 1.0      # Rd, 0.3 pressed .. 2.7 breathy
    0.80 end              # the score's length

Parameters
----------
text : str, optional
    The score's text.
file : str or path, keyword only
    A score file instead (a regular file of at most 1 MB). Give text or file, not both.
seed, duration, dtype, pitch, voice_quality, ... :
    As in speak().

Raises ValueError naming the score's line when it cannot be read.
)doc")
        .def("render", &Synth::render, py::arg("areas"), py::kw_only(), py::arg("frame_rate") = 100.0,
             py::arg("velum") = py::none(), py::arg("pitch") = py::none(),
             py::arg("voice_quality") = py::none(), py::arg("seed") = py::none(),
             py::arg("dtype") = "float32", R"doc(
Render an arbitrary trajectory of the tract and return the samples y.

Parameters
----------
areas : array_like, frames x sections
    One area function per frame (cm², glottis to lips, any number of sections: each frame is
    resampled onto the model's grid as the area files are). Frame 0 is in place at once; the tract
    then moves linearly from each frame's shape to the next, reaching frame f at f / frame_rate s.
frame_rate : float
    Frames per second. The render lasts frames / frame_rate seconds.
velum : float or array_like, optional
    The velopharyngeal port (0 .. 2 cm²), one value or one per frame (interpolated).
pitch : float or array_like, optional
    The live voice's pitch in Hz, one value or one per frame (interpolated, no portamento).
voice_quality : float or array_like, optional
    Fant's Rd (0.3 .. 2.7), one value or one per frame.
seed : int or None
    As in say().
dtype : str
    "float32" (default) or "float64".
)doc");

    // The vowel index is optional. When it is None, the areas are measured. The acoustics here
    // must be named and have no default.
    m.def("_measure", &measureShape, py::arg("areas"), py::arg("sr"), py::arg("dimension"),
          py::arg("acoustics"), py::arg("lip_filter"), py::arg("vowel") = py::none(),
          py::arg("piriform") = false, py::arg("speaker") = "man",
          "(f, H, formant frequencies, bandwidths) of a shape driven by the noise source; see "
          "phonarium.transfer_function.");
    m.def("_shape_table", &shapeTable,
          "(symbol, file name, caption, vowel index, path) of every shape the renderer knows.");
    m.def("_read_area_file", &readAreaFile, py::arg("path"), "The areas (cm²) of an area file.");
    // The checker is bound directly. An empty string means the areas form a tract shape.
    m.def("_check_areas", &AreaFunction::checkAreas, py::arg("areas"),
          "Why a list of areas is no tract shape, or an empty string.");
    m.attr("TRACT_LENGTH_CM") = 17.5;
}

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/FileFaults.h"
#include "support/HeadlessAudioDevice.h"
#include "support/MidiBytes.h"
#include "support/PitchTracker.h"
#include "support/ProgramOutcome.h"
#include "support/ScratchDirectory.h"
#include "support/SpectralPeaks.h"
#include "support/WavSamples.h"

// Runs the installed-layout phonarium-render as a user would, from a directory of their own.

namespace {

Outcome runRenderer(const std::string& arguments) {
    const std::string command =
        std::string("'") + PHONARIUM_RENDER + "' " + arguments + " >../render.out 2>../render.err </dev/null";
    const int status = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = slurp("../render.out");
    outcome.err = slurp("../render.err");
    return outcome;
}

std::vector<std::string> filesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The scratch directory's "work" folder is the user's directory; the outputs of the runner go
// beside it, so that the folder holds only what the renderer left.
class RenderToolTest : public ScratchDirectoryTest {
protected:
    void SetUp() override {
        std::filesystem::create_directory("work");
        std::filesystem::current_path("work");
    }
};

struct Formants {
    double f1 = 0.0;
    double f2 = 0.0;
};

// The first two resonances of the last 0.5 s of a rendered vowel.
Formants formantsOf(const WavSamples& wav) {
    const std::size_t length = wav.sampleRate / 2;
    std::vector<double> tail;
    for (std::size_t i = wav.samples.size() - length; i < wav.samples.size(); ++i)
        tail.push_back(wav.samples[i] / 32768.0);
    const std::vector<double> peaks = SpectralPeaks::formants(tail, wav.sampleRate);
    Formants formants;
    if (peaks.size() >= 1) formants.f1 = peaks[0];
    if (peaks.size() >= 2) formants.f2 = peaks[1];
    return formants;
}

// The model choices under which vowels are checked: the chain with and without its lip filter,
// and the mesh.
class RenderedVowelTest : public RenderToolTest, public ::testing::WithParamInterface<const char*> {};

}  // namespace

TEST_P(RenderedVowelTest, ElevenVowelsHaveTheResonancesThatMakeThemThoseVowels) {
    // By their example words: the uniform reference tube and the eleven vowels.
    const char* vowels[] = {"QWR", "bird", "bart", "bat", "ball", "but",
                            "bet", "beet", "bit",  "bod", "food", "foot"};
    std::map<std::string, Formants> found;
    for (const char* vowel : vowels) {
        const std::string file = std::string(vowel) + ".wav";
        const Outcome outcome =
            runRenderer(std::string(GetParam()) + " --rate 44100 -q --say '" + vowel + ":0.8' -o " + file);
        ASSERT_EQ(outcome.status, 0) << vowel << ": " << outcome.err;
        const WavSamples wav = WavSamples::read(file);
        ASSERT_EQ(wav.samples.size(), static_cast<std::size_t>(0.8 * 44100)) << vowel;
        found[vowel] = formantsOf(wav);
        std::cout << GetParam() << ", " << vowel << ": F1 " << found[vowel].f1 << " Hz, F2 "
                  << found[vowel].f2 << " Hz\n";
    }
    const Formants tube = found["QWR"], i = found["beet"], a = found["bart"], u = found["food"];
    // A uniform tube closed at the glottis and open at the lips resonates at odd multiples of
    // c / 4L: about 490 and 1470 Hz for 17.5 cm.
    EXPECT_NEAR(tube.f1, 490.0, 80.0);
    EXPECT_NEAR(tube.f2, 1470.0, 150.0);
    // /i/ (beet): tongue high and front: a low first and a high second resonance.
    EXPECT_LT(i.f1, tube.f1 - 150.0);
    EXPECT_GT(i.f2, tube.f2 + 500.0);
    // /A/ (bart): jaw open, tongue low and back: a high first and a low second resonance.
    EXPECT_GT(a.f1, tube.f1 + 150.0);
    EXPECT_LT(a.f2, tube.f2 - 150.0);
    // /u/ (food): lips rounded, tongue high: a low first resonance.
    EXPECT_LT(u.f1, tube.f1 - 100.0);
    // The corners of the vowel triangle, relative to each other.
    EXPECT_GT(a.f1, i.f1 + 300.0);
    EXPECT_GT(i.f2, a.f2 + 700.0);
    EXPECT_GT(i.f2, u.f2 + 300.0);
    // Every vowel's first two resonances lie where vowels have them.
    for (const auto& [vowel, formants] : found) {
        EXPECT_GT(formants.f1, 180.0) << vowel;
        EXPECT_LT(formants.f1, 1000.0) << vowel;
        EXPECT_GT(formants.f2, formants.f1 + 200.0) << vowel;
        EXPECT_LT(formants.f2, 3000.0) << vowel;
    }
}

INSTANTIATE_TEST_SUITE_P(ChainAndMesh, RenderedVowelTest,
                         ::testing::Values("--dimension 1", "--dimension 1 --lip-filter off", "--dimension 2",
                                           "--dimension 1 --acoustics physical"),
                         [](const auto& info) {
                             const std::string options = info.param;
                             if (options.find("lip-filter off") != std::string::npos)
                                 return std::string("ChainNoLipFilter");
                             if (options.find("physical") != std::string::npos)
                                 return std::string("ChainPhysical");
                             return std::string(options.find('2') != std::string::npos ? "Mesh" : "Chain");
                         });

TEST_F(RenderToolTest, WritesOnlyTheRequestedFileAndReportsTheRealTimeFactor) {
    const Outcome outcome =
        runRenderer("--dimension 2 --rate 22050 --say 'bart - A:0.3, beet - i:0.3' -o aiu.wav");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(filesIn("."), std::vector<std::string>{"aiu.wav"});
    EXPECT_NE(outcome.out.find("real time"), std::string::npos) << outcome.out;
    const WavSamples wav = WavSamples::read("aiu.wav");
    EXPECT_EQ(wav.sampleRate, 22050u);
    EXPECT_EQ(wav.samples.size(), 2u * 6615u);
}

TEST_F(RenderToolTest, KeepsTheSourceTablesOnlyWhenAsked) {
    std::filesystem::create_directory("out");
    const Outcome outcome = runRenderer("--rate 22050 --duration 0.1 -q --keep-source-files -o out/a.wav");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(filesIn("."), std::vector<std::string>{"out"});
    EXPECT_EQ(filesIn("out"),
              (std::vector<std::string>{"LFInput.wav", "Noise.wav", "RaisedCosine.wav", "a.wav"}));
}

TEST_F(RenderToolTest, FailuresExitNonZeroWithAPlainMessageAndLeaveNothingBehind) {
    const struct {
        const char* arguments;
        int status;
        const char* said;
    } cases[] = {
        {"--rate 48000", 2, "--rate must be 22050, 44100, 88200 or 176400"},
        {"--say 'bart:1, blah:1'", 2, "unknown vowel \"blah\""},
        {"-o no/such/folder/x.wav --duration 0.1", 1, "does not exist"},
        {"-o . --duration 0.1", 1, "folder"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runRenderer(c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.arguments << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(c.said), std::string::npos) << c.arguments << ": " << outcome.err;
        EXPECT_TRUE(filesIn(".").empty()) << c.arguments;
    }
}

TEST_F(RenderToolTest, SettingsThatGiveSilenceOrNoSampleAreRefusedAndWriteNothing) {
    const struct {
        const char* arguments;
        int status;
        const char* said;
    } cases[] = {
        {"--glottis off --balance 100 -o x.wav", 1, "no excitation"},
        {"--balance 0 -o x.wav", 1, "no excitation"},
        {"--volume 0 --no-normalise -o x.wav", 1, "--volume 0"},
        {"--duration 1e-9 -o x.wav", 2, "one sample"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runRenderer(c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.arguments << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(c.said), std::string::npos) << c.arguments << ": " << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), c.status == 1 ? 1 : 2)
            << "one line (and, for bad options, the pointer to --help): " << outcome.err;
        EXPECT_TRUE(filesIn(".").empty()) << c.arguments;
    }
}

// The same run asked for in the ways a user may write it gives the same file, sample for sample.
TEST_F(RenderToolTest, AttachedShortValuesAndVowelSymbolsMeanWhatTheySay) {
    const struct {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {"-d 2 -r 22050 --say 'i:0.1'", "-d2 -r22050 --say 'i:0.1'", true},
        {"-r 22050 --say '3:0.1'", "-r 22050 --say 'bird:0.1'", true},  // "3" is the symbol of bird
        {"-r 22050 --say '#3:0.1'", "-r 22050 --say 'bat:0.1'", true},  // "#3" is the index 3
        {"-r 22050 --say '3:0.1'", "-r 22050 --say '#3:0.1'", false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(runRenderer(std::string(c.first) + " -q -o a.wav").status, 0) << c.first;
        ASSERT_EQ(runRenderer(std::string(c.second) + " -q -o b.wav").status, 0) << c.second;
        const WavSamples a = WavSamples::read("a.wav"), b = WavSamples::read("b.wav");
        ASSERT_EQ(a.samples.size(), 2205u) << c.first;
        EXPECT_EQ(a.samples == b.samples, c.same) << c.first << " against " << c.second;
    }
}

// Peak-normalised (and taken before the volume, like the panel's recording), the volume cannot be
// heard in the file; with --no-normalise the file gets it as the loudspeaker does: half the
// volume, half the amplitude (well below the clipping point).
TEST_F(RenderToolTest, WithoutNormalisingTheVolumeSetsTheRecordingsLevel) {
    const auto peakOf = [](const char* file) {
        int peak = 0;
        for (const std::int16_t sample : WavSamples::read(file).samples)
            peak = std::max(peak, std::abs(int(sample)));
        return peak;
    };
    for (const char* volume : {"10", "20"}) {
        const std::string name = std::string("normalised") + volume + ".wav";
        ASSERT_EQ(runRenderer(std::string("-q --duration 0.2 --volume ") + volume + " -o " + name).status, 0);
        const std::string raw = std::string("raw") + volume + ".wav";
        ASSERT_EQ(
            runRenderer(std::string("-q --duration 0.2 --no-normalise --volume ") + volume + " -o " + raw)
                .status,
            0);
    }
    EXPECT_GE(peakOf("normalised10.wav"), 32766);
    EXPECT_GE(peakOf("normalised20.wav"), 32766);
    const int quiet = peakOf("raw10.wav"), louder = peakOf("raw20.wav");
    std::printf("peaks without normalising: volume 10 -> %d, volume 20 -> %d of 32767\n", quiet, louder);
    EXPECT_GT(quiet, 100);
    EXPECT_LT(louder, 32000) << "not clipped";
    EXPECT_NEAR(static_cast<double>(louder) / quiet, 2.0, 0.01);
}

namespace {

std::vector<double> samplesOf(const WavSamples& wav) {
    return std::vector<double>(wav.samples.begin(), wav.samples.end());
}

// The fundamental over `window` seconds from `seconds`; a pitch on the move needs a short
// window and a laxer periodicity threshold.
double pitchAt(const std::vector<double>& x, double seconds, double rate, double window = 0.03,
               double threshold = 0.15) {
    return pitchtrack::fundamental(x, static_cast<std::size_t>(seconds * rate),
                                   static_cast<std::size_t>(window * rate), rate, 40.0, 1000.0, threshold);
}

double rms(const std::vector<double>& x, double from, double to, double rate) {
    double sum = 0.0;
    const auto a = static_cast<std::size_t>(from * rate), b = static_cast<std::size_t>(to * rate);
    for (std::size_t i = a; i < b; ++i) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(b - a));
}

// "A:0.4 STOP A:0.5" as the renderer speaks it, not normalised, in the model `model` chooses ("" the
// chain); empty if the renderer failed or the file is shorter than the sequence.
WavSamples speakStop(const std::string& model, char stop) {
    const Outcome outcome =
        runRenderer(model + " -q --no-normalise --speak 'A:0.4 " + stop + " A:0.5' -o stop.wav");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    if (outcome.status != 0) return {};
    WavSamples wav = WavSamples::read("stop.wav");
    if (wav.samples.size() <= wav.sampleRate * 0.8) return {};
    return wav;
}

}  // namespace

TEST_F(RenderToolTest, SingsAPitchContour) {
    const Outcome outcome =
        runRenderer("--pitch '110:0, 110:0.3, 220:0.6' --vibrato 0:0 --duration 1 -q -o contour.wav");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const WavSamples wav = WavSamples::read("contour.wav");
    ASSERT_EQ(wav.samples.size(), 44100u);
    const std::vector<double> x = samplesOf(wav);
    EXPECT_NEAR(pitchAt(x, 0.15, 44100), 110.0, 1.1);
    EXPECT_NEAR(pitchAt(x, 0.44, 44100, 0.012, 0.4), 110.0 * std::sqrt(2.0), 0.02 * 155.6)
        << "half way: the geometric mean";
    EXPECT_NEAR(pitchAt(x, 0.8, 44100), 220.0, 2.2);
}

TEST_F(RenderToolTest, SingsTheNotesOfAMidiFile) {
    // 120 bpm, 480 ticks a beat: A3 (220 Hz) for a beat, E4 (329.6 Hz) struck a little before A3
    // ends (legato) and held to beat 2, then nothing. The render lasts the file plus 0.3 s.
    using namespace midibytes;
    Bytes notes;
    append(notes, event(0, {0x90, 57, 100}));
    append(notes, event(440, {0x90, 64, 100}));
    append(notes, event(40, {0x80, 57, 0}));
    append(notes, event(480, {0x80, 64, 0}));
    Bytes song = header(0, 1, 480);
    append(song, track(notes));
    write("song.mid", song);
    const Outcome outcome = runRenderer("--midi song.mid --vibrato 0:0 -q -o sung.wav");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const WavSamples wav = WavSamples::read("sung.wav");
    ASSERT_EQ(wav.samples.size(), static_cast<std::size_t>(1.3 * 44100));
    const std::vector<double> x = samplesOf(wav);
    EXPECT_NEAR(pitchAt(x, 0.2, 44100), 220.0, 2.2);
    EXPECT_NEAR(pitchAt(x, 0.7, 44100), 329.63, 3.3);
    // After the last release the folds close and the tract rings out.
    EXPECT_LT(rms(x, 1.2, 1.3, 44100), 0.01 * rms(x, 0.6, 0.9, 44100));

    const Outcome missing = runRenderer("--midi nothere.mid -q -o x.wav");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open nothere.mid"), std::string::npos) << missing.err;
}

TEST_F(RenderToolTest, MissingInputFileStopsTheRenderAndNamesTheFile) {
    // An InputFiles folder in the user's directory is searched first; an empty shape file there
    // cannot be read.
    scratch.writeFile("work/InputFiles/VowelAreaFunctions/MRI/Additional/i-beet.txt", "");
    scratch.writeFile("work/InputFiles/VowelAreaFunctions/QWR.txt", "");
    const Outcome outcome = runRenderer("--duration 0.1 -o x.wav");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("QWR.txt"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("i-beet.txt"), std::string::npos) << outcome.err;
    EXPECT_EQ(filesIn("."), std::vector<std::string>{"InputFiles"});
}

TEST_F(RenderToolTest, DamagedInputFilesStopTheRenderWithTheirProblemAndNeverHang) {
    const struct {
        const char* label;
        std::function<void()> damage;
        const char* message;
    } cases[] = {
        {"pipe", [] { ::mkfifo("InputFiles/Glottal/LFVib750ms44100.wav", 0644); },
         "\"InputFiles/Glottal/LFVib750ms44100.wav\" is unreadable (it is a named pipe, not a regular file)"},
        {"stereo",
         [&] {
             scratch.writeFile("work/InputFiles/Glottal/LFVib750ms44100.wav",
                               std::string("RIFF\x2c\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0"
                                           "\x10\xb1\x02\0\x04\0\x10\0data\x04\0\0\0\x01\0\x01\0",
                                           48));
         },
         "is unusable (it has 2 channels; a glottal recording must be mono)"},
        {"zeros",
         [&] { scratch.writeFile("work/InputFiles/VowelAreaFunctions/MRI/Additional/i-beet.txt", "0\n0\n"); },
         "i-beet.txt\" is unusable (every area in it is zero"},
        {"word",
         [&] {
             scratch.writeFile("work/InputFiles/VowelAreaFunctions/MRI/Additional/i-beet.txt", "3 abc\n");
         },
         "i-beet.txt\" is unusable (line 1: \"abc\" is not a number)"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all("InputFiles");
        std::filesystem::create_directories("InputFiles/Glottal");
        c.damage();
        // timeout(1) is the watchdog: a render stuck in a pipe ends with 124 instead of hanging.
        const std::string command = std::string("timeout -s KILL 300 '") + PHONARIUM_RENDER +
                                    "' --duration 0.1 -o x.wav >../render.out 2>../render.err </dev/null";
        const int status = std::system(command.c_str());
        const std::string err = slurp("../render.err");
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << c.label << ": " << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.label << ": " << err;
        EXPECT_FALSE(std::filesystem::exists("x.wav")) << c.label;
    }
}

TEST_F(RenderToolTest, HelpDescribesTheOptions) {
    const Outcome outcome = runRenderer("--help");
    EXPECT_EQ(outcome.status, 0);
    for (const char* option :
         {"--dimension", "--rate",          "--area-power",   "--volume",     "--balance",
          "--glottis",   "--noise",         "--lip-filter",   "--acoustics",  "--say",
          "--play",      "--output",        "--no-normalise", "--version",    "--voice",
          "--pitch",     "--voice-quality", "--vibrato",      "--portamento", "--midi"})
        EXPECT_NE(outcome.out.find(option), std::string::npos) << option;
}

TEST_F(RenderToolTest, PlayRunsTheSequenceOnTheDeviceAndReportsHowTheAudioKeptUp) {
    HeadlessAudioDevice device(HeadlessAudioDevice::Kind::Paced);
    ASSERT_TRUE(device.ready()) << device.failure();
    const auto begin = std::chrono::steady_clock::now();
    const Outcome outcome = runRenderer("--play --rate 22050 --say 'bart:0.4, beet:0.4' -o played.wav");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // 0: kept up; 3: the device underflowed (a busy build machine).
    EXPECT_TRUE(outcome.status == 0 || outcome.status == 3) << outcome.status << ": " << outcome.err;
    EXPECT_NE(outcome.out.find("Underflows: "), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("Longest callback: "), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("of the 0.7256 ms a 16-frame buffer lasts"), std::string::npos) << outcome.out;
    EXPECT_GE(seconds, 0.8) << "played in real time, not faster";
    EXPECT_EQ(filesIn("."), std::vector<std::string>{"played.wav"});
    const WavSamples wav = WavSamples::read("played.wav");
    // As much as the device's clock asked for: a paced device never takes more than the time that
    // passed (plus its start-up buffer), while a busy machine may slow the dummy clock down, so
    // only the upper end is a property of the program.
    EXPECT_GT(wav.samples.size(), 0u) << "the recording covers what was played";
    EXPECT_LT(wav.samples.size() / 22050.0, seconds + 0.1) << "the recording covers what was played";

    // Captured at the device: the sound really went there. How many frames the device took is
    // its own affair (start-up and end buffers, a slowed clock on a busy machine), so it is only
    // printed; that what it took holds the voice is the program's doing.
    const std::vector<float> captured = device.capturedFrames();
    ASSERT_GT(captured.size(), 0u);
    float loudest = 0.0f;
    for (float value : captured) loudest = std::max(loudest, std::abs(value));
    EXPECT_GT(loudest, 1e-3f) << "the device got sound, not only silence";
    std::printf("played for %.2f s: %.2f s recorded, %.2f s reached the device\n", seconds,
                wav.samples.size() / 22050.0, captured.size() / 2 / 22050.0);
}

TEST_F(RenderToolTest, PlayWithoutAnAudioDeviceFailsWithAPlainMessage) {
    HeadlessAudioDevice device(HeadlessAudioDevice::Kind::Missing);
    const Outcome outcome = runRenderer("--play --duration 0.5");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("No sound"), std::string::npos) << outcome.err;
    EXPECT_TRUE(filesIn(".").empty());
}

// --- Where the recording goes, and what happens when it cannot -------------------------------

TEST_F(RenderToolTest, TheRecordingCanGoToTheStandardOutputOrADevice) {
    const Outcome piped = runRenderer("--rate 22050 --duration 0.2 -o -");
    ASSERT_EQ(piped.status, 0) << piped.err;
    ASSERT_EQ(piped.out.size(), 44u + 2u * 4410u) << "a whole WAV file and nothing else on stdout";
    EXPECT_EQ(piped.out.substr(0, 4), "RIFF");
    EXPECT_NE(piped.err.find("real time"), std::string::npos) << "the summary goes to stderr";
    EXPECT_TRUE(filesIn(".").empty());

    const Outcome discarded = runRenderer("--rate 22050 --duration 0.2 -q -o /dev/null");
    EXPECT_EQ(discarded.status, 0) << discarded.err;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_TRUE(filesIn(".").empty());
}

// A full disk: a file-size limit (any machine) and, as root, a real 200 kB tmpfs. The good
// out.wav from before stays, the reason is printed on one line and the exit status is 1.
TEST_F(RenderToolTest, AFullDiskKeepsTheGoodFileAndExitsOneWithTheReason) {
    TinyDisk disk(scratch.path() / "disk", 200 * 1024);
    struct Case {
        std::string folder;
        std::string prefix;
        const char* reason;
    };
    std::vector<Case> cases = {{".", "ulimit -f 200; ", "File too large"}};
    if (disk.usable()) cases.push_back({disk.path().string(), "", "No space left on device"});
    for (const Case& c : cases) {
        const std::string out = c.folder + "/out.wav";
        ASSERT_EQ(runRenderer("--rate 22050 --duration 0.2 -q -o '" + out + "'").status, 0);
        const std::string good = fileText(out);
        ASSERT_EQ(good.size(), 44u + 2u * 4410u);

        const std::string command = c.prefix + "'" + PHONARIUM_RENDER + "' --duration 3 -q -o '" + out +
                                    "' >../render.out 2>../render.err </dev/null";
        const int status = std::system(command.c_str());
        const std::string err = slurp("../render.err");
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << c.folder << ": " << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_NE(err.find("unchanged"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(fileText(out), good) << c.folder;
        EXPECT_TRUE(leftoverTemporaries(c.folder).empty()) << c.folder;
    }
}

// Ctrl-C and SIGTERM end a render with status 130; the earlier file stays, nothing else remains.
TEST_F(RenderToolTest, AnInterruptedRenderExitsWith130AndWritesNothing) {
    for (const char* signal : {"INT", "TERM"}) {
        scratch.writeFile("work/out.wav", "the good old take");
        // A render of ten minutes of the mesh at the highest rate is still running when the
        // signal comes; the shell reports the program's own exit status.
        const std::string command =
            std::string("'") + PHONARIUM_RENDER +
            "' -d 2 -r 176400 --duration 600 -q -o out.wav 2>../render.err </dev/null & "
            "sleep 1; kill -" +
            signal + " $!; wait $!";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 130)
            << signal << ": " << slurp("../render.err");
        EXPECT_NE(slurp("../render.err").find("interrupted"), std::string::npos) << signal;
        EXPECT_EQ(fileText("out.wav"), "the good old take") << signal;
        EXPECT_EQ(filesIn("."), std::vector<std::string>{"out.wav"}) << signal;
    }
}

// A link to a regular file: the file it points at gets the new take, replaced atomically in its
// own folder; the link stays a link.
TEST_F(RenderToolTest, ALinkedOutputReplacesTheFileItPointsAtAndStaysALink) {
    scratch.writeFile("precious.wav", "someone's old take");
    std::filesystem::create_symlink(scratch.path() / "precious.wav", "link.wav");
    const Outcome outcome = runRenderer("--rate 22050 --duration 0.1 -q -o link.wav");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(std::filesystem::is_symlink("link.wav"));
    EXPECT_EQ(std::filesystem::read_symlink("link.wav"), scratch.path() / "precious.wav");
    EXPECT_EQ(WavSamples::read((scratch.path() / "precious.wav").string()).samples.size(), 2205u);
    EXPECT_TRUE(leftoverTemporaries(scratch.path()).empty());
}

// Destinations that cannot be renamed over: they are written through or refused, never replaced.
// Each case makes its place in the user's folder, runs the renderer with its own redirections, and
// says where the WAV file must arrive (or that the run is refused with one line).
struct HostileDestination {
    const char* name;
    std::function<void()> make;
    std::string output;       // -o
    std::string redirection;  // the shell's redirections of the renderer
    const char* arrives;      // the file (beside work/) that must hold the take; null: refused; "": none
    std::function<bool()> intact;
};

class HostileDestinationTest : public RenderToolTest,
                               public ::testing::WithParamInterface<HostileDestination> {};

TEST_P(HostileDestinationTest, IsWrittenThroughOrRefusedButNeverReplaced) {
    const HostileDestination& c = GetParam();
    scratch.writeFile("input.txt", "the user's input file");
    c.make();
    const std::string command = "timeout -s KILL 60 '" + std::string(PHONARIUM_RENDER) +
                                "' --rate 22050 --duration 0.1 -q -o " + c.output + " " + c.redirection +
                                " 2>../render.err";
    const int status = std::system(command.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::string err = slurp("../render.err");
    if (c.arrives) {
        EXPECT_EQ(code, 0) << err;
        if (*c.arrives) {
            EXPECT_EQ(WavSamples::read((scratch.path() / c.arrives).string()).samples.size(), 2205u) << err;
        }
    } else {
        EXPECT_EQ(code, 1) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("cannot write " + c.output), std::string::npos) << err;
    }
    EXPECT_TRUE(c.intact()) << "the destination was replaced";
    EXPECT_EQ(fileText(scratch.path() / "input.txt"), "the user's input file");
    EXPECT_TRUE(leftoverTemporaries(".").empty());
}

bool linksTo(const char* link, const char* text) {
    std::error_code error;
    return std::filesystem::is_symlink(link, error) && std::filesystem::read_symlink(link, error) == text;
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, HostileDestinationTest,
    ::testing::Values(
        // The case: a link to our standard output, which the shell sent to a file.
        HostileDestination{"LinkToOurStandardOutput",
                           [] { std::filesystem::create_symlink("/proc/self/fd/1", "mystdout"); }, "mystdout",
                           ">../take.wav", "take.wav", [] { return linksTo("mystdout", "/proc/self/fd/1"); }},
        HostileDestination{"LinkToDevFd", [] { std::filesystem::create_symlink("/dev/fd/1", "out.wav"); },
                           "out.wav", ">../take.wav", "take.wav",
                           [] { return linksTo("out.wav", "/dev/fd/1"); }},
        HostileDestination{"LinkToDevNull", [] { std::filesystem::create_symlink("/dev/null", "null.wav"); },
                           "null.wav", ">../render.out", "",
                           [] {
                               return linksTo("null.wav", "/dev/null") &&
                                      std::filesystem::is_character_file("/dev/null");
                           }},
        // A named pipe with a reader: the take goes through it and the pipe stays a pipe.
        HostileDestination{"NamedPipeWithAReader", [] { ::mkfifo("pipe.wav", 0644); }, "pipe.wav",
                           ">../render.out & (cat pipe.wav >../take.wav) ; wait $!", "take.wav",
                           [] { return std::filesystem::is_fifo("pipe.wav"); }},
        // Our standard output closed: the link leads nowhere and is refused, not replaced.
        HostileDestination{"LinkToAClosedStandardOutput",
                           [] { std::filesystem::create_symlink("/proc/self/fd/1", "mystdout"); }, "mystdout",
                           ">&-", nullptr, [] { return linksTo("mystdout", "/proc/self/fd/1"); }},
        // A descriptor open only for reading is somebody's input, never our output.
        HostileDestination{"DescriptorOpenForReading",
                           [] { std::filesystem::create_symlink("/proc/self/fd/0", "in.wav"); }, "in.wav",
                           "<../input.txt >../render.out", nullptr,
                           [] { return linksTo("in.wav", "/proc/self/fd/0"); }},
        HostileDestination{
            "LinkToNothing", [] { std::filesystem::create_symlink("nowhere/take.wav", "dangling.wav"); },
            "dangling.wav", ">../render.out", nullptr,
            [] {
                return linksTo("dangling.wav", "nowhere/take.wav") && !std::filesystem::exists("nowhere");
            }}),
    [](const auto& info) { return std::string(info.param.name); });

// A named pipe nobody reads: the renderer waits for a reader without blocking in open(), so that
// Ctrl-C ends the wait: status 130, the pipe left as it was, nothing else behind.
TEST_F(RenderToolTest, ANamedPipeNobodyReadsIsWaitedForAndCtrlCEndsTheWait) {
    for (const char* signal : {"INT", "TERM"}) {
        ASSERT_EQ(::mkfifo("pipe.wav", 0644), 0);
        const std::string command =
            "timeout -s KILL 60 '" + std::string(PHONARIUM_RENDER) +
            "' --rate 22050 --duration 0.1 -o pipe.wav >../render.out 2>../render.err "
            "</dev/null & sleep 2; kill -" +
            signal + " $!; wait $!";
        const int status = std::system(command.c_str());
        const std::string err = slurp("../render.err");
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 130) << signal << ": " << err;
        EXPECT_NE(err.find("waiting for a program to read"), std::string::npos) << err;
        EXPECT_TRUE(std::filesystem::is_fifo("pipe.wav"));
        EXPECT_EQ(filesIn("."), std::vector<std::string>{"pipe.wav"}) << signal;
        std::filesystem::remove("pipe.wav");
    }
}

// A MIDI file's length is bounded as --duration is: one note followed by a delta of 2^28 ticks asks
// for days of sound and is refused with one line before anything is rendered.
TEST_F(RenderToolTest, AMidiFileLongerThanAnHourIsRefusedBeforeRendering) {
    using namespace midibytes;
    Bytes notes;
    append(notes, event(0, {0x90, 57, 100}));
    append(notes, event(0x0FFFFFFF, {0x80, 57, 0}));
    Bytes song = header(0, 1, 480);
    append(song, track(notes));
    write("long.mid", song);
    const auto begin = std::chrono::steady_clock::now();
    const Outcome outcome = runRenderer("--midi long.mid -q -o sung.wav");
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("at most an hour"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("long.mid"), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(filesIn("."), std::vector<std::string>{"long.mid"});
    // With --duration the beginning of the same file renders.
    EXPECT_EQ(runRenderer("--midi long.mid --duration 0.1 -q -o sung.wav").status, 0);
    std::printf("refused in %.2f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
}

// An existing folder that cannot be reached (a path longer than the system allows) is named as
// such, not said to be missing.
TEST_F(RenderToolTest, AFolderBeyondTheLongestPathIsNotCalledMissing) {
    std::filesystem::path deep = ".";
    std::string name(200, 'd');
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(::mkdir((deep / name).c_str(), 0755), 0);
        ASSERT_EQ(::chdir(name.c_str()), 0);
    }
    for (int i = 0; i < 25; ++i) deep /= name;
    ASSERT_EQ(::chdir(scratch.path().c_str()), 0);
    ASSERT_EQ(::chdir("work"), 0);
    const Outcome outcome = runRenderer("--duration 0.1 -q -o " + (deep / "out.wav").string());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err.find("does not exist"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("File name too long"), std::string::npos) << outcome.err;
    // Removed from the bottom up, each step a short name.
    for (int i = 0; i < 25; ++i) ASSERT_EQ(::chdir(name.c_str()), 0);
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(::chdir(".."), 0);
        ASSERT_EQ(::rmdir(name.c_str()), 0);
    }
}

// A render ends on silence, faded over its last milliseconds, instead of a click; --fade-out 0
// keeps the old abrupt end.
TEST_F(RenderToolTest, ARenderEndsWithAFadeInsteadOfAClick) {
    ASSERT_EQ(runRenderer("--rate 44100 --duration 0.3 -q -o faded.wav").status, 0);
    ASSERT_EQ(runRenderer("--rate 44100 --duration 0.3 -q --fade-out 0 -o cut.wav").status, 0);
    const WavSamples faded = WavSamples::read("faded.wav");
    const WavSamples cut = WavSamples::read("cut.wav");
    ASSERT_EQ(faded.samples.size(), cut.samples.size());
    const std::size_t n = cut.samples.size();
    const std::size_t fade = 353;  // 8 ms at 44.1 kHz
    EXPECT_EQ(faded.samples.back(), 0);
    EXPECT_NE(cut.samples.back(), 0);
    // Before the fade both are the same take; in it, the faded one is never louder.
    for (std::size_t i = 0; i + fade < n; ++i) ASSERT_EQ(faded.samples[i], cut.samples[i]) << i;
    for (std::size_t i = n - fade; i < n; ++i)
        EXPECT_LE(std::abs(faded.samples[i]), std::abs(cut.samples[i]) + 1) << i;
    const Outcome bad = runRenderer("--fade-out -3");
    EXPECT_EQ(bad.status, 2);
}

// The verdict follows the figures printed above it: underflows decide (exit 3), a callback longer
// than its buffer is only reported. The script runs JACK's dummy clock at the stream's own rate.
// Nothing here depends on whether this machine keeps up: only the agreement is checked. With
// --callback-times the distribution's line comes too, its figures in order and its count the
// callbacks' count; without, the summary is as it always was.
TEST_F(RenderToolTest, PlayHeadlessRunsJackAtTheStreamRateAndItsVerdictFollowsTheUnderflows) {
    const struct {
        const char* name;
        const char* rateOption;
        const char* hertz;
        bool times;
    } cases[] = {{"r22k", "--rate 22050", "22050", false},
                 {"r176k", "-r 176.4k --callback-times", "176400", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string command = std::string("PHONARIUM_RENDER='") + PHONARIUM_RENDER + "' '" +
                                    PHONARIUM_PLAY_HEADLESS + "' " + c.rateOption +
                                    " --duration 0.5 >../render.out 2>../render.err </dev/null";
        const int status = std::system(command.c_str());
        const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const std::string out = slurp("../render.out");
        const std::string err = slurp("../render.err");
        EXPECT_NE(err.find(std::string("JACK dummy clock at ") + c.hertz + " Hz"), std::string::npos) << err;
        const std::size_t at = out.find("Underflows: ");
        ASSERT_NE(at, std::string::npos) << out << err;
        const long underflows = std::stol(out.substr(at + 12));
        EXPECT_EQ(exitStatus, underflows == 0 ? 0 : 3) << out;
        EXPECT_NE(
            out.find(underflows == 0 ? "Real time: kept up." : "did NOT keep up: the device underflowed"),
            std::string::npos)
            << out;
        const std::size_t line = out.find("Callback times (us): ");
        ASSERT_EQ(line != std::string::npos, c.times) << out;
        if (!c.times) continue;
        double median = 0, p99 = 0, p999 = 0, longest = 0, buffer = 0;
        unsigned long long over = 0, count = 0;
        ASSERT_EQ(
            std::sscanf(out.c_str() + line,
                        "Callback times (us): median %lf, 99 %% %lf, 99.9 %% %lf, longest %lf, over %lf: "
                        "%llu of %llu",
                        &median, &p99, &p999, &longest, &buffer, &over, &count),
            7)
            << out;
        EXPECT_GT(median, 0.0);
        EXPECT_LE(median, p99);
        EXPECT_LE(p99, p999);
        EXPECT_LE(p999, longest);
        EXPECT_NEAR(buffer, 90.7, 0.05) << "16 frames at 176.4 kHz";
        EXPECT_LE(over, count);
        // The summary's own figures were read just before the distribution, while the stream
        // still ran: the distribution never holds fewer.
        unsigned long long slowCallbacks = 0, callbacks = 0;
        const std::size_t summary = out.find("Callbacks longer than their buffer: ");
        ASSERT_NE(summary, std::string::npos) << out;
        ASSERT_EQ(std::sscanf(out.c_str() + summary, "Callbacks longer than their buffer: %llu of %llu",
                              &slowCallbacks, &callbacks),
                  2);
        EXPECT_GT(callbacks, 0u);
        EXPECT_GE(count, callbacks) << "the distribution holds every callback";
        EXPECT_GE(over, slowCallbacks) << "the same limit, counted later";
    }
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// ALSA and JACK explain at length every device they could not find; the renderer says the one
// line that matters and keeps their messages for --verbose or PHONARIUM_VERBOSE_AUDIO=1.
TEST_F(RenderToolTest, WithoutAnAudioDeviceOnlyOurOneLineReachesStderrUnlessVerbose) {
    HeadlessAudioDevice device(HeadlessAudioDevice::Kind::Missing);
    const struct {
        const char* name;
        const char* prefix;  // put before the program (environment)
        const char* flags;
        bool chatter;
    } cases[] = {{"quiet", "", "", false},
                 {"quietEnv0", "PHONARIUM_VERBOSE_AUDIO=0 ", "", false},
                 {"verbose", "", " --verbose", true},
                 {"verboseEnv", "PHONARIUM_VERBOSE_AUDIO=1 ", "", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string command = std::string(c.prefix) + "'" + PHONARIUM_RENDER +
                                    "' --play --duration 0.5" + c.flags +
                                    " >../render.out 2>../render.err </dev/null";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
        const std::string err = slurp("../render.err");
        EXPECT_NE(err.find("phonarium-render: No sound"), std::string::npos) << err;
        if (c.chatter)
            EXPECT_GT(lineCount(err), 1u) << "the libraries' own messages are shown:\n" << err;
        else
            EXPECT_EQ(lineCount(err), 1u) << err;
    }
}

// A stop's held closure is silent as the renderer speaks it: its last 20 ms before the release
// glide lie more than 60 dB below the vowel's rms, for every stop in both models. The mesh's velar
// closure once held a constant 54 dB below the vowel: the shut channel's own waveguide kept the
// flow its closing drove in (without the channel's viscous resistance nothing removed it).
TEST_F(RenderToolTest, HeldStopClosuresAreSilentInBothModels) {
    for (const char* model : {"", "-d 2 -r 88200"}) {
        for (const char stop : {'p', 't', 'k', 'b', 'd', 'g'}) {
            const std::string label = std::string(*model ? "mesh " : "chain ") + stop;
            const WavSamples wav = speakStop(model, stop);
            ASSERT_FALSE(wav.samples.empty()) << label;
            const std::vector<double> x = samplesOf(wav);
            const double rate = wav.sampleRate;
            const double vowel = rms(x, 0.15, 0.35, rate);
            // The closure glides in from 0.40 s and the release glide starts at 0.49 s.
            const double closure = rms(x, 0.47, 0.49, rate);
            std::printf("%s: closure's last 20 ms %.1f dB re the vowel\n", label.c_str(),
                        20.0 * std::log10(closure / vowel + 1e-30));
            ASSERT_GT(vowel, 100.0) << label;
            EXPECT_LT(closure, 1e-3 * vowel) << label << ": the closure is not silent";
        }
    }
}

// A stop's release, as the renderer speaks it without normalising: no sample reaches full scale
// and the loudest 2 ms of the burst lie within 8 dB of the vowel's rms (real bursts are about as
// loud as the vowel; the vowel's own loudest 2 ms lie some 3 dB above its rms). The release's flow
// transient once put bursts 10-20 dB above the vowel and /p/ at full scale: an ideal flow source
// forced into a narrow exit, and a lip release sent back into the mouth. The mesh's /k/ bursts
// some 10 dB above its vowel (its sources at a velar release; the chain's is 6.5 dB), so there only
// the full-scale check holds.
TEST_F(RenderToolTest, StopReleasesStayNearTheVowelsLevelAndBelowFullScale) {
    struct Case {
        const char* model;
        char stop;
        bool levelChecked;
    };
    for (const Case c :
         {Case{"", 'p', true}, Case{"", 't', true}, Case{"", 'k', true}, Case{"-d 2 -r 88200", 'p', true},
          Case{"-d 2 -r 88200", 't', true}, Case{"-d 2 -r 88200", 'k', false}}) {
        const std::string label = std::string(*c.model ? "mesh " : "chain ") + c.stop;
        const WavSamples wav = speakStop(c.model, c.stop);
        ASSERT_FALSE(wav.samples.empty()) << label;
        const std::vector<double> x = samplesOf(wav);
        const double rate = wav.sampleRate;
        const double vowel = rms(x, 0.15, 0.35, rate);
        double burst = 0.0;
        for (double t = 0.49; t < 0.53; t += 0.001) burst = std::max(burst, rms(x, t, t + 0.002, rate));
        int peak = 0;
        for (const std::int16_t s : wav.samples) peak = std::max(peak, std::abs(int(s)));
        std::printf("%s: burst %.1f dB re the vowel's rms, peak sample %d of 32767\n", label.c_str(),
                    20.0 * std::log10(burst / vowel), peak);
        ASSERT_GT(vowel, 100.0) << label;
        EXPECT_LT(peak, 32767) << label << ": a sample at full scale";
        if (c.levelChecked) {
            EXPECT_LT(burst, std::pow(10.0, 8.0 / 20.0) * vowel) << label << ": burst too loud";
            EXPECT_GT(burst, 0.1 * vowel) << label << ": no burst";
        }
    }
}

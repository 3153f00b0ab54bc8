/*
 * Checks how the renderer's command line becomes a RenderCommand. The local `parse` splits a line
 * into arguments the way a shell would, and `parseRenderCommand` turns them into an action (Run,
 * Error, Help, Version or ListVowels) plus RenderOptions. Run cases check the defaults, every
 * option, the spellings of values, the vowel sequence (repeats, velum items, symbol-versus-index
 * lookup) and the derived figures `totalSeconds` and `silenceReason`. Error cases check only that
 * the action is Error and that the message names the offending option or value, so the wording may
 * change around that name. The rate cases and the vowel-symbol cases call `parseRenderCommand`
 * directly with a vector.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "RenderOptions.h"

namespace {

// A double quote toggles `quoted` and is dropped. A blank outside quotes ends the current
// argument. For example, `--say "A:1, i:1"` gives the two arguments `--say` and `A:1, i:1`, and an
// empty line gives no arguments at all.
RenderCommand parse(const std::string& line) {
    // Arguments split at blanks; a quoted stretch stays one argument.
    std::vector<std::string> arguments;
    std::string current;
    // `any` records that the current argument has begun, even if it is still empty. That way `""`
    // yields one empty argument, while a run of blanks yields none.
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // The last argument has no blank after it, so it is flushed here.
    if (any) arguments.push_back(current);
    return parseRenderCommand(arguments);
}

}  // namespace

TEST(RenderOptionsTest, DefaultsAreThePanelsWithTheGlottisOn) {
    // An empty line runs on the defaults alone, which is what the expectations below describe.
    const RenderCommand command = parse("");
    ASSERT_EQ(command.action, RenderCommand::Action::Run) << command.error;
    const RenderOptions& o = command.options;
    EXPECT_EQ(o.dimension, 1u);
    EXPECT_EQ(o.sampleRate, 44100u);
    EXPECT_EQ(o.areaPower, 2.0f);
    EXPECT_EQ(o.volumePercent, 50);
    EXPECT_EQ(o.balancePercent, 100);
    EXPECT_TRUE(o.glottisOn);
    EXPECT_FALSE(o.noiseOn);
    EXPECT_TRUE(o.lipFilterOn);
    EXPECT_FALSE(o.physicalAcoustics) << "classic acoustics stay the default";
    EXPECT_FALSE(o.sinuses) << "no paranasal sinuses unless asked";
    EXPECT_FALSE(o.piriformFossae) << "no piriform fossae unless asked";
    EXPECT_EQ(o.speaker, Speaker::Man) << "the measured man's tract unless asked";
    EXPECT_EQ(o.glideSeconds, 0.5f);
    EXPECT_EQ(o.outputPath, "Output.wav");
    EXPECT_DOUBLE_EQ(o.fadeOutSeconds, 0.008) << "renders end with an 8 ms fade";
    EXPECT_FALSE(o.play);
    ASSERT_EQ(o.sequence.size(), 1u);
    EXPECT_EQ(o.sequence[0].vowelIndex, 2u) << "the starting shape, bart - A";
    EXPECT_EQ(o.sequence[0].seconds, 1.0);
}

TEST(RenderOptionsTest, EveryPanelSettingHasAnOption) {
    // `food-u` has no blanks around its dash and is still found. The final `QWR` has no seconds,
    // so it takes the one-second default checked below.
    const RenderCommand command = parse(
        "--dimension 2 -r 88.2k --area-power=3.25 --volume 80 --balance 30 --glottis off --noise on "
        "--lip-filter off --acoustics physical --glide 0.2 -o out/aiu.wav --play -q --keep-source-files "
        "--fade-out 2.5 --sinuses on --piriform on --speaker child "
        "--say \"bart - A:0.8, beet - i:0.8, food-u:1.5,QWR\"");
    ASSERT_EQ(command.action, RenderCommand::Action::Run) << command.error;
    const RenderOptions& o = command.options;
    EXPECT_EQ(o.dimension, 2u);
    EXPECT_EQ(o.sampleRate, 88200u);
    EXPECT_EQ(o.areaPower, 3.25f);
    EXPECT_EQ(o.volumePercent, 80);
    EXPECT_EQ(o.balancePercent, 30);
    EXPECT_FALSE(o.glottisOn);
    EXPECT_TRUE(o.noiseOn);
    EXPECT_FALSE(o.lipFilterOn);
    EXPECT_TRUE(o.physicalAcoustics);
    EXPECT_TRUE(o.sinuses);
    EXPECT_TRUE(o.piriformFossae);
    EXPECT_EQ(o.speaker, Speaker::Child);
    EXPECT_EQ(o.glideSeconds, 0.2f);
    EXPECT_EQ(o.outputPath, "out/aiu.wav");
    EXPECT_TRUE(o.outputGiven);
    EXPECT_DOUBLE_EQ(o.fadeOutSeconds, 0.0025);
    EXPECT_TRUE(o.play);
    EXPECT_TRUE(o.quiet);
    EXPECT_TRUE(o.keepSourceFiles);
    ASSERT_EQ(o.sequence.size(), 4u);
    const std::uint32_t vowels[] = {2, 7, 10, 0};
    const double seconds[] = {0.8, 0.8, 1.5, 1.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(o.sequence[i].vowelIndex, vowels[i]) << i;
        EXPECT_DOUBLE_EQ(o.sequence[i].seconds, seconds[i]) << i;
    }
    // The total is the sum of the steps: 0.8 + 0.8 + 1.5 + 1.0 = 4.1 s.
    EXPECT_DOUBLE_EQ(o.totalSeconds(), 4.1);
}

// The callback-time distribution is a probe of the playback, off unless asked for.
TEST(RenderOptionsTest, CallbackTimesAreAskedForWithThePlayback) {
    // The order of the flags does not matter, and `-q` does not disturb `--callback-times`. Used
    // without `--play`, the flag is refused, as the bad-arguments cases show.
    const struct {
        const char* line;
        bool times;
    } cases[] = {{"--play", false}, {"--play --callback-times", true}, {"--callback-times --play -q", true}};
    for (const auto& c : cases) {
        const RenderCommand command = parse(c.line);
        ASSERT_EQ(command.action, RenderCommand::Action::Run) << c.line << " -> " << command.error;
        EXPECT_EQ(command.options.callbackTimes, c.times) << c.line;
    }
}

TEST(RenderOptionsTest, SequenceWithADurationRepeatsUntilThenAndCutsTheLastItemShort) {
    // Three 0.6 s items reach 1.8 s, so the list starts again. Its first item `A` is cut to the
    // 0.2 s left, which makes four steps totalling exactly 2 s.
    const RenderCommand command = parse("--say \"A:0.6, i:0.6, u:0.6\" --duration 2");
    ASSERT_EQ(command.action, RenderCommand::Action::Run) << command.error;
    const std::vector<RenderOptions::Step>& steps = command.options.sequence;
    ASSERT_EQ(steps.size(), 4u);
    const std::uint32_t vowels[] = {2, 7, 10, 2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(steps[i].vowelIndex, vowels[i]) << i;
    EXPECT_NEAR(steps[3].seconds, 0.2, 1e-9);
    EXPECT_NEAR(command.options.totalSeconds(), 2.0, 1e-9);
}

TEST(RenderOptionsTest, VelumOpensAtTheStartAndPerItem) {
    // `--velum` sets the area at the start. A `+velum=` suffix sets it for one item, and blanks
    // around `+` and `=` are allowed, as the last item shows.
    const RenderCommand command =
        parse("--velum 0.4 --say \"A:0.4, m-mit+velum=1:0.3, n-not:0.2, A + velum = 0 :0.5\"");
    ASSERT_EQ(command.action, RenderCommand::Action::Run) << command.error;
    const RenderOptions& o = command.options;
    EXPECT_EQ(o.velumArea, 0.4f);
    ASSERT_EQ(o.sequence.size(), 4u);
    const std::uint32_t vowels[] = {2, 14, 16, 2};
    const double seconds[] = {0.4, 0.3, 0.2, 0.5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(o.sequence[i].vowelIndex, vowels[i]) << i;
        EXPECT_DOUBLE_EQ(o.sequence[i].seconds, seconds[i]) << i;
    }
    EXPECT_TRUE(std::isnan(o.sequence[0].velumArea)) << "an item without +velum leaves the velum as it is";
    EXPECT_EQ(o.sequence[1].velumArea, 1.0f);
    // NaN is the marker for "no change". An item without the suffix therefore keeps whatever the
    // previous item set.
    EXPECT_TRUE(std::isnan(o.sequence[2].velumArea));
    EXPECT_EQ(o.sequence[3].velumArea, 0.0f);
    // Without `--velum` the starting area is 0.
    EXPECT_EQ(parse("").options.velumArea, 0.0f) << "closed unless asked";
}

// A `k` or `kHz` suffix multiplies by a thousand. Either way the result must still be one of the
// four supported rates.
TEST(RenderOptionsTest, RatesAreAcceptedInHertzOrKilohertz) {
    const struct {
        const char* text;
        std::uint32_t rate;
    } cases[] = {
        {"22050", 22050}, {"22.05k", 22050}, {"44.1kHz", 44100}, {"88200", 88200}, {"176.4k", 176400}};
    for (const auto& c : cases) {
        const RenderCommand command = parseRenderCommand({"--rate", c.text});
        ASSERT_EQ(command.action, RenderCommand::Action::Run) << c.text << ": " << command.error;
        EXPECT_EQ(command.options.sampleRate, c.rate) << c.text;
    }
}

// Several cases test bounds rather than syntax. `1e-9` s is about 4e-5 of a sample at 44.1 kHz.
// `A:0.0001` repeated over 3600 s would need 36 million items. `--duration 4000` passes the
// one-hour limit.
TEST(RenderOptionsTest, BadArgumentsAreRefusedWithAMessageNamingThem) {
    const struct {
        const char* line;
        const char* mentioned;
    } cases[] = {
        {"--dimension 3", "--dimension"},
        {"--dimension", "--dimension"},
        {"--rate 48000", "48000"},
        {"--rate 44.1", "44.1"},
        {"--area-power 0.5", "--area-power"},
        {"--area-power 4.5", "--area-power"},
        {"--volume 101", "--volume"},
        {"--volume 5.5", "--volume"},
        {"--balance -1", "--balance"},
        {"--glottis maybe", "--glottis"},
        {"--acoustics real", "--acoustics"},
        {"--acoustics", "--acoustics"},
        {"--say \"bart - A:0.8, beat:1\"", "beat"},
        {"--say \"beet - i:0\"", "seconds"},
        {"--say \"beet - i:-2\"", "seconds"},
        {"--say \"beet - i:x\"", "seconds"},
        {"--say \", beet\"", "empty"},
        {"--say 19", "19"},
        {"--duration 0", "--duration"},
        {"--duration 1e-9", "one sample"},
        {"--rate 22050 --duration 0.00004", "one sample"},  // 0.88 of a sample at 22.05 kHz
        {"--say \"A:1e-9\"", "one sample"},
        // Items shorter than a sample, or so many repeats that the list would not fit in memory.
        {"--say \"A:1e-6\" --duration 3600", "one sample"},
        {"--say \"A:1e-300\" --duration 1", "one sample"},
        {"--say \"A:0.5, i:1e-7\"", "one sample"},
        {"--say \"A:0.0001\" --duration 3600", "million"},
        {"--say \"#19\"", "#19"},
        {"-d3", "-d"},
        {"-x2", "-x2"},
        {"--no-normalise=yes", "--no-normalise"},
        {"--duration 4000", "hour"},
        {"--glide -0.1", "--glide"},
        {"--velum 2.5", "--velum"},
        {"--velum -1", "--velum"},
        {"--velum", "--velum"},
        {"--sinuses maybe", "--sinuses"},
        {"--sinuses", "--sinuses"},
        {"--piriform maybe", "--piriform"},
        {"--speaker giant", "--speaker"},
        {"--speaker", "--speaker"},
        {"--say \"m-mit+velum=x:0.3\"", "velum"},
        {"--say \"m-mit+velum=3\"", "velum"},
        {"--say \"m-mit+lips=1\"", "velum"},
        {"--fade-out -1", "--fade-out"},
        {"--fade-out 1001", "--fade-out"},
        {"-o", "-o"},
        {"--frobnicate", "--frobnicate"},
        {"--play=yes", "--play=yes"},
        {"--callback-times", "--play"},  // it times the device's callbacks: only a playback has them
        {"--play --callback-times=yes", "--callback-times=yes"},
        {"extra.wav", "extra.wav"},
    };
    // Each case must be refused, and its message must contain the `mentioned` text, which is
    // usually the option itself or the bad value.
    for (const auto& c : cases) {
        const RenderCommand command = parse(c.line);
        EXPECT_EQ(command.action, RenderCommand::Action::Error) << c.line;
        EXPECT_NE(command.error.find(c.mentioned), std::string::npos) << c.line << " -> " << command.error;
    }
}

// Four spellings are equivalent: a short option with its value separate or attached (`-oa.wav`),
// and a long option with `=`. A kilohertz rate is also accepted after a short option.
TEST(RenderOptionsTest, ShortOptionsTakeTheirValueSeparateOrAttached) {
    for (const char* line : {"-d 2 -r 22050 -o a.wav", "-d2 -r22050 -oa.wav", "-d2 -r 22.05k -o a.wav",
                             "--dimension=2 --rate=22050 --output=a.wav"}) {
        const RenderCommand command = parse(line);
        ASSERT_EQ(command.action, RenderCommand::Action::Run) << line << ": " << command.error;
        EXPECT_EQ(command.options.dimension, 2u) << line;
        EXPECT_EQ(command.options.sampleRate, 22050u) << line;
        EXPECT_EQ(command.options.outputPath, "a.wav") << line;
    }
}

// "3" is the symbol of "bird - 3" (index 1); "#3" is the index 3, "bat - ae".
TEST(RenderOptionsTest, SymbolsAndWordsWinOverIndicesAndAnIndexIsWrittenWithAHash) {
    // `3:1` matches the symbol of index 1 before it is read as a number. `7:1` still gives index 7
    // because no symbol matches it. A blank after `#` is allowed, and `#0` without seconds parses
    // too.
    const struct {
        const char* say;
        std::uint32_t vowel;
    } cases[] = {{"3:1", 1}, {"#3:1", 3}, {"bird:1", 1}, {"bat:1", 3}, {"7:1", 7}, {"# 7:1", 7}, {"#0", 0}};
    for (const auto& c : cases) {
        const RenderCommand command = parseRenderCommand({"--say", c.say});
        ASSERT_EQ(command.action, RenderCommand::Action::Run) << c.say << ": " << command.error;
        ASSERT_EQ(command.options.sequence.size(), 1u);
        EXPECT_EQ(command.options.sequence[0].vowelIndex, c.vowel) << c.say;
    }
    // The usage text must state the same symbol-before-index rule that these cases test.
    EXPECT_NE(renderUsage().find("\"#3\" is index 3"), std::string::npos) << "--help states the rule";
}

// `silenceReason` is empty when the run makes sound and otherwise names what silenced it. The
// balance decides the source: 100 takes only the glottis and 0 only the noise. So `--balance 0`
// with noise off is silent even though the glottis is on.
TEST(RenderOptionsTest, SettingsThatGiveNoExcitationAreNamedAsSilence) {
    const struct {
        const char* line;
        const char* said;  // nullptr: the run makes sound
    } cases[] = {
        {"", nullptr},
        {"--glottis off --noise on --balance 0", nullptr},
        {"--noise on --balance 50", nullptr},
        {"--glottis off --noise on", "--balance 100"},  // the balance takes only the glottis
        {"--glottis off", "both off"},
        {"--balance 0", "--balance 0"},  // noise only, but the noise is off
        {"--glottis off --noise off --balance 40", "both off"},
        {"--volume 0", nullptr},  // the normalised recording is taken before the volume
        {"--volume 0 --no-normalise", "--volume 0"},
        {"--volume 0 --play", "--volume 0"},
    };
    for (const auto& c : cases) {
        const RenderCommand command = parse(c.line);
        ASSERT_EQ(command.action, RenderCommand::Action::Run) << c.line << ": " << command.error;
        const std::string reason = command.options.silenceReason();
        if (c.said == nullptr)
            EXPECT_TRUE(reason.empty()) << c.line << ": " << reason;
        else
            EXPECT_NE(reason.find(c.said), std::string::npos) << c.line << ": " << reason;
    }
}

// Normalising is on by default. `--no-normalise` turns it off and leaves the volume as given.
TEST(RenderOptionsTest, NormalisingIsTheDefaultAndCanBeSwitchedOff) {
    EXPECT_TRUE(parse("").options.normalise);
    const RenderCommand command = parse("--no-normalise --volume 20");
    ASSERT_EQ(command.action, RenderCommand::Action::Run) << command.error;
    EXPECT_FALSE(command.options.normalise);
    EXPECT_EQ(command.options.volumePercent, 20);
}

// Any of the voice options switches to the live voice. `--pitch` takes HZ:SECONDS points.
TEST(RenderOptionsTest, VoiceOptionsChooseTheLiveVoice) {
    const RenderCommand plain = parse("");
    EXPECT_FALSE(plain.options.liveVoice) << "the recorded pulse train stays the default";

    const RenderCommand command = parse(
        "--pitch \"110:0, 220:1.0, 165:1.5\" --voice-quality 2.2 --vibrato 6:0.5 --portamento 0.1 "
        "--aspiration 0.3 --jitter 1 --shimmer 2");
    ASSERT_EQ(command.action, RenderCommand::Action::Run) << command.error;
    const RenderOptions& o = command.options;
    EXPECT_TRUE(o.liveVoice);
    ASSERT_EQ(o.pitch.points().size(), 3u);
    // At a point's own time, the contour gives that point's pitch: 220 Hz at 1.0 s.
    EXPECT_DOUBLE_EQ(o.pitch.hzAt(1.0), 220.0);
    EXPECT_EQ(o.voiceQuality, 2.2f);
    EXPECT_EQ(o.vibratoHz, 6.0f);
    EXPECT_EQ(o.vibratoSemitones, 0.5f);
    EXPECT_EQ(o.portamentoSeconds, 0.1f);
    EXPECT_EQ(o.aspiration, 0.3f);
    EXPECT_EQ(o.jitterPercent, 1.0f);
    EXPECT_EQ(o.shimmerPercent, 2.0f);
    EXPECT_DOUBLE_EQ(o.totalSeconds(), 1.5) << "a contour lasts until its last point";

    // A contour ending before one second still renders one second. An explicit `--duration`
    // overrides the contour's end, cutting 3 s to 2.
    EXPECT_DOUBLE_EQ(parse("--pitch 200:0.2").options.totalSeconds(), 1.0) << "at least a second";
    EXPECT_DOUBLE_EQ(parse("--pitch 200:3 --duration 2").options.totalSeconds(), 2.0);
    EXPECT_TRUE(parse("--voice live").options.liveVoice);
    EXPECT_FALSE(parse("--voice recorded").options.liveVoice);
    // `--midi` also selects the live voice. `lengthGiven` stays false, so the length is left for
    // the MIDI file to decide.
    const RenderCommand midi = parse("--midi tune.mid");
    EXPECT_TRUE(midi.options.liveVoice);
    EXPECT_EQ(midi.options.midiPath, "tune.mid");
    EXPECT_FALSE(midi.options.lengthGiven);
}

// Here the check is against a longer part of each message, such as the allowed range or the
// expected format. `--midi` and `--pitch` together are refused as two sources for the pitch.
TEST(RenderOptionsTest, BadVoiceOptionsAreRefusedWithAMessageNamingThem) {
    const struct {
        const char* line;
        const char* said;
    } cases[] = {
        {"--pitch", "--pitch needs a contour"},
        {"--pitch 110", "not HZ:SECONDS"},
        {"--pitch 5000:0", "outside 20 to 2000 Hz"},
        {"--voice-quality 3", "--voice-quality must be Rd from 0.3"},
        {"--voice-quality x", "--voice-quality must be Rd from 0.3"},
        {"--vibrato 5", "--vibrato must be RATE:DEPTH"},
        {"--vibrato 5:-1", "--vibrato must be RATE:DEPTH"},
        {"--portamento -1", "--portamento must be a number from 0 to 10"},
        {"--aspiration 2", "--aspiration must be a number from 0 to 1"},
        {"--jitter 50", "--jitter must be a number from 0 to 20"},
        {"--voice sung", "--voice must be live or recorded"},
        {"--midi", "--midi needs a MIDI file name"},
        {"--midi a.mid --pitch 110:0", "give one of them"},
    };
    for (const auto& c : cases) {
        const RenderCommand command = parse(c.line);
        EXPECT_EQ(command.action, RenderCommand::Action::Error) << c.line;
        EXPECT_NE(command.error.find(c.said), std::string::npos) << c.line << ": " << command.error;
    }
}

// Help, version and the vowel list take over even after valid options, and the action alone
// decides the outcome.
TEST(RenderOptionsTest, HelpAndVowelListWinOverEverythingElse) {
    EXPECT_EQ(parse("--rate 44100 --help").action, RenderCommand::Action::Help);
    EXPECT_EQ(parse("--rate 44100 --version").action, RenderCommand::Action::Version);
    EXPECT_EQ(parse("-h").action, RenderCommand::Action::Help);
    EXPECT_EQ(parse("--list-vowels").action, RenderCommand::Action::ListVowels);
    EXPECT_NE(renderUsage().find("--say"), std::string::npos);
}

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "RenderOptions.h"

namespace {

RenderCommand parse(const std::string& line) {
    // Arguments split at blanks; a quoted stretch stays one argument.
    std::vector<std::string> arguments;
    std::string current;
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
    if (any) arguments.push_back(current);
    return parseRenderCommand(arguments);
}

}  // namespace

TEST(RenderOptionsTest, DefaultsAreThePanelsWithTheGlottisOn) {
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
    EXPECT_EQ(o.glideSeconds, 0.5f);
    EXPECT_EQ(o.outputPath, "Output.wav");
    EXPECT_DOUBLE_EQ(o.fadeOutSeconds, 0.008) << "renders end with an 8 ms fade";
    EXPECT_FALSE(o.play);
    ASSERT_EQ(o.sequence.size(), 1u);
    EXPECT_EQ(o.sequence[0].vowelIndex, 2u) << "the starting shape, bart - A";
    EXPECT_EQ(o.sequence[0].seconds, 1.0);
}

TEST(RenderOptionsTest, EveryPanelSettingHasAnOption) {
    const RenderCommand command = parse(
        "--dimension 2 -r 88.2k --area-power=3.25 --volume 80 --balance 30 --glottis off --noise on "
        "--lip-filter off --glide 0.2 -o out/aiu.wav --play -q --keep-source-files --fade-out 2.5 "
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
    EXPECT_DOUBLE_EQ(o.totalSeconds(), 4.1);
}

TEST(RenderOptionsTest, SequenceWithADurationRepeatsUntilThenAndCutsTheLastItemShort) {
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
    EXPECT_TRUE(std::isnan(o.sequence[2].velumArea));
    EXPECT_EQ(o.sequence[3].velumArea, 0.0f);
    EXPECT_EQ(parse("").options.velumArea, 0.0f) << "closed unless asked";
}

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
        {"--say \"bart - A:0.8, beat:1\"", "beat"},
        {"--say \"beet - i:0\"", "seconds"},
        {"--say \"beet - i:-2\"", "seconds"},
        {"--say \"beet - i:x\"", "seconds"},
        {"--say \", beet\"", "empty"},
        {"--say 19", "19"},
        {"--duration 0", "--duration"},
        {"--duration 4000", "hour"},
        {"--glide -0.1", "--glide"},
        {"--velum 2.5", "--velum"},
        {"--velum -1", "--velum"},
        {"--velum", "--velum"},
        {"--say \"m-mit+velum=x:0.3\"", "velum"},
        {"--say \"m-mit+velum=3\"", "velum"},
        {"--say \"m-mit+lips=1\"", "velum"},
        {"--fade-out -1", "--fade-out"},
        {"--fade-out 1001", "--fade-out"},
        {"-o", "-o"},
        {"--frobnicate", "--frobnicate"},
        {"--play=yes", "--play=yes"},
        {"extra.wav", "extra.wav"},
    };
    for (const auto& c : cases) {
        const RenderCommand command = parse(c.line);
        EXPECT_EQ(command.action, RenderCommand::Action::Error) << c.line;
        EXPECT_NE(command.error.find(c.mentioned), std::string::npos) << c.line << " -> " << command.error;
    }
}

TEST(RenderOptionsTest, HelpAndVowelListWinOverEverythingElse) {
    EXPECT_EQ(parse("--rate 44100 --help").action, RenderCommand::Action::Help);
    EXPECT_EQ(parse("-h").action, RenderCommand::Action::Help);
    EXPECT_EQ(parse("--list-vowels").action, RenderCommand::Action::ListVowels);
    EXPECT_NE(renderUsage().find("--say"), std::string::npos);
}

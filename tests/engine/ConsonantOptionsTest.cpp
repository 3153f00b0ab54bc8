// phonarium-render's consonant options: the airflow switch and lung pressure, --speak and --score
// switching the airflow and the physical acoustics on, and the combinations that cannot run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderOptions.h"

namespace {

// The arguments are taken by value so that each test can pass a brace list directly.
RenderCommand parse(std::vector<std::string> arguments) {
    return parseRenderCommand(arguments);
}

}  // namespace

TEST(ConsonantOptionsTest, AirflowAndSpeakChooseThePhysicalChain) {
    // Without consonant options, airflow stays off and the lung pressure is its default of 800.
    RenderCommand command = parse({"--say", "A:1"});
    ASSERT_EQ(command.action, RenderCommand::Action::Run);
    EXPECT_FALSE(command.options.airflow);
    EXPECT_EQ(command.options.lungPressure, 800.0f);

    // --airflow on also switches the physical acoustics on, even though --acoustics was not given.
    command = parse({"--airflow", "on", "--lung-pressure", "1000"});
    ASSERT_EQ(command.action, RenderCommand::Action::Run) << command.error;
    EXPECT_TRUE(command.options.airflow);
    EXPECT_TRUE(command.options.physicalAcoustics);
    EXPECT_EQ(command.options.lungPressure, 1000.0f);

    // The 0.25 + 0.4 + 0.25 + 0.15 sum is each A's default length, the 0.4 s hold on /s/, and the
    // tail. --vot takes three millisecond times, and the whole score becomes one sequence entry of
    // the same length.
    command = parse({"--speak", "A s:0.4 A", "--vot", "50,60,70"});
    ASSERT_EQ(command.action, RenderCommand::Action::Run) << command.error;
    EXPECT_TRUE(command.options.airflow);
    EXPECT_TRUE(command.options.liveVoice);
    EXPECT_FALSE(command.options.score.events.empty());
    ASSERT_EQ(command.options.sequence.size(), 1u);
    EXPECT_NEAR(command.options.sequence[0].seconds, command.options.score.lengthSeconds, 1e-12);
    EXPECT_NEAR(command.options.score.lengthSeconds, 0.25 + 0.4 + 0.25 + 0.15, 1e-9);

    // The mesh lets the air flow too, in the physical acoustics.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--airflow", "on", "--dimension", "2"},
          std::vector<std::string>{"--speak", "A s A", "-d", "2", "-r", "88200"}}) {
        // -d and -r are accepted as short forms; the 2D mesh still gets airflow and physical
        // acoustics.
        command = parse(arguments);
        ASSERT_EQ(command.action, RenderCommand::Action::Run) << command.error;
        EXPECT_TRUE(command.options.airflow);
        EXPECT_TRUE(command.options.physicalAcoustics);
        EXPECT_EQ(command.options.dimension, 2u);
    }
}

TEST(ConsonantOptionsTest, RefusesWhatCannotRun) {
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    // The lung pressure must lie within a range, airflow conflicts with classic acoustics, --speak
    // excludes --say and --score, and --vot needs exactly three times from 0 to 300 ms.
    const Case cases[] = {
        {{"--airflow", "maybe"}, "--airflow must be on or off"},
        {{"--lung-pressure", "-5"}, "--lung-pressure must be"},
        {{"--lung-pressure", "9000"}, "--lung-pressure must be"},
        {{"--airflow", "on", "--acoustics", "classic"}, "needs --acoustics physical"},
        {{"--speak", "A s A", "--say", "A:1"}, "give one of them"},
        {{"--speak", "A s A", "--score", "x.score"}, "give one of them"},
        {{"--speak", "A % A"}, "\"%\" is not a phoneme"},
        {{"--speak", "A p A", "--vot", "60,70"}, "--vot needs three"},
        {{"--speak", "A p A", "--vot", "60,70,900"}, "not a time from 0 to 300 ms"},
    };
    for (const Case& c : cases) {
        const RenderCommand command = parse(c.arguments);
        // The first argument labels the failing case in the test output.
        EXPECT_EQ(command.action, RenderCommand::Action::Error) << c.arguments.front();
        EXPECT_NE(command.error.find(c.says), std::string::npos) << command.error;
    }
}

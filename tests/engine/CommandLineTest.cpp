// Every program of the project answers the command line as people expect: --version and --help
// on standard output with exit status 0 (also without a display), unknown options refused with
// exit status 2 and a pointer to --help, and nothing created on the way.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ProgramOutcome.h"
#include "support/ScratchDirectory.h"

namespace {

// Runs a program in the scratch folder "work", without a display; its output goes beside it.
Outcome run(const std::string& program, const std::string& arguments) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + program + "' " +
                                arguments + " >../out.txt 2>../err.txt </dev/null";
    const int status = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = slurp("../out.txt");
    outcome.err = slurp("../err.txt");
    return outcome;
}

std::vector<std::string> programs() {
    std::vector<std::string> all = {PHONARIUM_RENDER, PHONARIUM_FORMANTS, PHONARIUM_MAKE_GLOTTAL,
                                    PHONARIUM_LOCK_PROBE};
#ifdef PHONARIUM_PANEL
    all.push_back(PHONARIUM_PANEL);
    all.push_back(PHONARIUM_ANALYSIS_SHOT);
#endif
#ifdef PHONARIUM_BENCH
    all.push_back(PHONARIUM_BENCH);
#endif
    return all;
}

class CommandLineTest : public ScratchDirectoryTest {
protected:
    void SetUp() override {
        std::filesystem::create_directory("work");
        std::filesystem::current_path("work");
    }
    bool workIsEmpty() const { return std::filesystem::is_empty("."); }
};

}  // namespace

TEST_F(CommandLineTest, EveryProgramPrintsItsNameAndVersion) {
    for (const std::string& program : programs()) {
        const std::string name = std::filesystem::path(program).filename();
        const Outcome outcome = run(program, "--version");
        EXPECT_EQ(outcome.status, 0) << name << ": " << outcome.err;
        EXPECT_EQ(outcome.out, name + " " + PHONARIUM_VERSION + "\n") << name;
        EXPECT_TRUE(outcome.err.empty()) << name << ": " << outcome.err;
        EXPECT_TRUE(workIsEmpty()) << name;
    }
}

TEST_F(CommandLineTest, HelpGoesToStandardOutputWithExitStatusZero) {
    for (const std::string& program : programs()) {
        const std::string name = std::filesystem::path(program).filename();
#ifdef PHONARIUM_BENCH
        if (program == PHONARIUM_BENCH) continue;  // Google Benchmark's own --help
#endif
        const Outcome outcome = run(program, "--help");
        EXPECT_EQ(outcome.status, 0) << name << ": " << outcome.err;
        EXPECT_NE(outcome.out.find("Usage: " + name), std::string::npos) << name << ": " << outcome.out;
        EXPECT_NE(outcome.out.find("--version"), std::string::npos) << name;
        EXPECT_TRUE(outcome.err.empty()) << name << ": " << outcome.err;
        EXPECT_TRUE(workIsEmpty()) << name;
    }
}

TEST_F(CommandLineTest, UnknownOptionsExitWithStatusTwoAndCreateNothing) {
    for (const std::string& program : programs()) {
        const std::string name = std::filesystem::path(program).filename();
        if (name == "phonarium" || name == "phonarium-analysis-shot") continue;  // need a display
        const Outcome outcome = run(program, "--bogus");
        EXPECT_EQ(outcome.status, 2) << name << ": " << outcome.err;
        EXPECT_NE(outcome.err.find("--bogus"), std::string::npos) << name << ": " << outcome.err;
        EXPECT_TRUE(workIsEmpty()) << name << " created a file or folder";
    }
}

// One bad option is one line and a pointer to --help, not the whole usage; an option that would
// be ignored is refused; a TMPDIR that cannot be used is named, and nothing is left behind.
TEST_F(CommandLineTest, TheFormantsToolRefusesInOneLineAndNamesAnUnusableTmpdir) {
    const struct {
        const char* arguments;
        const char* words;
    } cases[] = {{"--bogus", "--bogus"},
                 {"--rate", "--rate needs a value"},
                 {"--sinuses on", "--nasals"},
                 {"--nasals --sinuses on --dimension 3", "dimension"}};
    for (const auto& c : cases) {
        const Outcome outcome = run(PHONARIUM_FORMANTS, c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.arguments << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(c.words), std::string::npos) << c.arguments << ": " << outcome.err;
        EXPECT_EQ(outcome.err.find("Usage"), std::string::npos) << c.arguments << ": " << outcome.err;
        EXPECT_LE(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 2) << outcome.err;
    }
    const Outcome missing = run("env", "TMPDIR=/nonexistent/tmp '" + std::string(PHONARIUM_FORMANTS) +
                                           "' --rate 22050 --seconds 0.2");
    EXPECT_EQ(missing.status, 1) << missing.err;
    EXPECT_NE(missing.err.find("TMPDIR /nonexistent/tmp"), std::string::npos) << missing.err;
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
    EXPECT_TRUE(workIsEmpty());
}

// Interrupted in the middle of a measurement, the formants tool removes its private folder and
// exits with 130; a folder that a killed run left behind (its process gone) goes at the next run.
TEST_F(CommandLineTest, AnInterruptedFormantsRunLeavesNoTemporaryFolder) {
    const std::filesystem::path temporary = std::filesystem::current_path() / "tmp";
    std::filesystem::create_directory(temporary);
    std::filesystem::create_directory(temporary / "phonarium-formants-999999999-abcdef");
    const std::string command = "TMPDIR='" + temporary.string() + "' '" + PHONARIUM_FORMANTS +
                                "' --rate 176400 --dimension 2 --seconds 60 >../out.txt 2>../err.txt "
                                "</dev/null & sleep 2; kill -INT $!; wait $!";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 130) << slurp("../err.txt");
    EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "a temporary folder was left behind";
}

#ifdef PHONARIUM_ANALYSIS_SHOT
// Without a display the picture tool says so in one line instead of the toolkit aborting.
TEST_F(CommandLineTest, TheAnalysisPictureToolWithoutADisplaySaysSoInOneLine) {
    const Outcome outcome = run(PHONARIUM_ANALYSIS_SHOT, "shot.png");
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("no display"), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_TRUE(workIsEmpty());
}
#endif

TEST_F(CommandLineTest, TheGlottalFileMakerTakesOneFolderAndOptionsOnlyBeforeTheDoubleDash) {
    EXPECT_EQ(run(PHONARIUM_MAKE_GLOTTAL, "a b").status, 2);
    EXPECT_EQ(run(PHONARIUM_MAKE_GLOTTAL, "-x").status, 2);
    EXPECT_TRUE(workIsEmpty());
    const Outcome outcome = run(PHONARIUM_MAKE_GLOTTAL, "-- -odd");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(std::filesystem::exists("-odd/LFVib750ms44100.wav"));
}

// The nasal measurement in the physical acoustics: both models' nasal tracts are measured, each
// named in the heading; a measurement that cannot run is refused in one line.
TEST_F(CommandLineTest, FormantsMeasureThePhysicalNasalsOfBothModels) {
    struct Case {
        const char* arguments;
        int status;
        const char* inOutput;  // text the standard output holds
        const char* inErrors;  // text the standard error holds
    };
    const Case cases[] = {
        {"--nasals --acoustics physical --rate 22050 --seconds 0.2", 0, "physical acoustics", ""},
        {"--nasals --acoustics physical --dimension 2 --rate 22050 --seconds 0.2", 0,
         "2D waveguide mesh at 22050 Hz, physical acoustics", ""},
        {"--nasals --acoustics physical --dimension 3", 2, "", "dimension must be 1 or 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = run(PHONARIUM_FORMANTS, c.arguments);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_NE(outcome.out.find(c.inOutput), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.err.find(c.inErrors), std::string::npos) << outcome.err;
        if (c.status == 0) {
            EXPECT_NE(outcome.out.find("| m (m-mit) | 1.0 |"), std::string::npos) << outcome.out;
        } else {
            EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
            EXPECT_TRUE(outcome.out.empty()) << outcome.out;
        }
        EXPECT_TRUE(workIsEmpty());
    }
}

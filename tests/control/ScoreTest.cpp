// Scores and phoneme strings: the text format read back as written, every kind of mistake refused
// with its line, and "A p A" timed as the stops' defaults say.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/PhonemeString.h"
#include "control/Score.h"

namespace {

// Keeps the parsed order, so the first match is the earliest event of that kind. A kind with no
// events gives an empty vector, and indexing it would fail.
std::vector<ScoreEvent> eventsOf(const Score& score, ScoreEvent::Kind kind) {
    std::vector<ScoreEvent> out;
    for (const ScoreEvent& e : score.events)
        if (e.kind == kind) out.push_back(e);
    return out;
}

}  // namespace

TEST(ScoreTest, ReadsEveryEventAndSortsByTime) {
    // The input covers both comment forms, a blank line, bare integer times and a shape written
    // before an earlier one, so each of these must be accepted and reordered.
    const char* text =
        "# a fricative between vowels\n"
        "0.30 shape s 0.05   # to /s/\n"
        "0.00 shape A\n"
        "0.30 glottis spread\n"
        "\n"
        "0.55 glottis voiced\n"
        "0 lung 800\n"
        "0 velum 0.5\n"
        "0.1 pitch 120\n"
        "0.1 quality 1.2\n"
        "1.0 end\n";
    Score score;
    std::string error;
    ASSERT_TRUE(Score::parse(text, score, error)) << error;
    EXPECT_DOUBLE_EQ(score.lengthSeconds, 1.0);
    // The eight events are two shapes, two glottis settings, lung, velum, pitch and quality; "end"
    // sets lengthSeconds and is not stored as an event.
    ASSERT_EQ(score.events.size(), 8u);
    for (std::size_t i = 1; i < score.events.size(); ++i)
        EXPECT_LE(score.events[i - 1].atSeconds, score.events[i].atSeconds);
    const auto shapes = eventsOf(score, ScoreEvent::Kind::Shape);
    ASSERT_EQ(shapes.size(), 2u);
    // The shape "A" at 0.00 is written after the shape "s" at 0.30, so this order comes from
    // sorting, not from the text.
    EXPECT_EQ(shapes[0].shape, "A");
    EXPECT_EQ(shapes[1].shape, "s");
    EXPECT_DOUBLE_EQ(shapes[1].glideSeconds, 0.05);
    const auto glottis = eventsOf(score, ScoreEvent::Kind::Glottis);
    ASSERT_EQ(glottis.size(), 2u);
    // Spread reads as 1.0 and voiced as 0.0; the stop tests below rely on this encoding.
    EXPECT_EQ(glottis[0].value, 1.0);
    EXPECT_EQ(glottis[1].value, 0.0);
    // Written out and read again, the score is the same.
    Score again;
    // Times and values are compared within 1e-4 rather than exactly, which allows for the
    // precision text() writes numbers with.
    ASSERT_TRUE(Score::parse(score.text(), again, error)) << error;
    ASSERT_EQ(again.events.size(), score.events.size());
    for (std::size_t i = 0; i < score.events.size(); ++i) {
        EXPECT_EQ(again.events[i].kind, score.events[i].kind);
        EXPECT_NEAR(again.events[i].atSeconds, score.events[i].atSeconds, 1e-4);
        EXPECT_NEAR(again.events[i].value, score.events[i].value, 1e-4);
        EXPECT_EQ(again.events[i].shape, score.events[i].shape);
    }
}

TEST(ScoreTest, RefusesMistakesNamingTheLine) {
    struct Case {
        const char* text;
        const char* says;
    };
    // A negative time, a hold with no number and an "end" at 0 are refused just like bad words,
    // each with the line it came from.
    const Case cases[] = {
        {"0 shape A\nx shape s\n", "score line 2: \"x\" is not a time"},
        {"0 shape A\n-1 shape s\n", "score line 2"},
        {"0 shape Q9\n", "score line 1: \"Q9\" is not a shape"},
        {"0 shape s fast\n", "glide time"},
        {"0 glottis open\n", "glottis must be voiced, spread or closed"},
        {"0 lung 5000\n", "lung needs one number from 0 to 3000"},
        {"0 velum\n", "velum needs one number"},
        {"0 pitch 5\n", "pitch needs one number"},
        {"0 quality 9\n", "quality needs one number"},
        {"0 sing la\n", "\"sing\" is not an event"},
        {"0.5\n", "needs an event"},
        {"# nothing\n", "no events"},
        {"0 end\n0 shape A\n", "lasts no time"},
    };
    for (const Case& c : cases) {
        Score score;
        std::string error;
        EXPECT_FALSE(Score::parse(c.text, score, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // Each message must be a single line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    Score score;
    std::string error;
    // Only the refusal is checked here, because a text of spaces alone would also fail for having
    // no events.
    EXPECT_FALSE(Score::parse(std::string(Score::maxBytes + 1, ' '), score, error));
    EXPECT_FALSE(Score::load("no-such-score.txt", score, error));
    EXPECT_NE(error.find("no-such-score.txt"), std::string::npos);
}

// "A p A": the closure glides in, the glottis spreads once it is made, the release glides fast to
// the vowel and voicing starts the voice onset time after it; "A b A" stays voiced.
TEST(PhonemeStringTest, StopsAreTimedWithClosureReleaseAndVoiceOnset) {
    SpeakTimings timings;
    Score score;
    std::string error;
    // The first A is held 0.4 s and the second 0.5 s; /p/ takes no hold, so its length comes from
    // the timings.
    ASSERT_TRUE(speakScore("A:0.4 p A:0.5", timings, score, error)) << error;
    const auto shapes = eventsOf(score, ScoreEvent::Kind::Shape);
    // The three shapes are the first vowel, the closure shaped as /p/, and the vowel it is
    // released into.
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[1].shape, "p");
    EXPECT_DOUBLE_EQ(shapes[1].atSeconds, 0.4);
    EXPECT_DOUBLE_EQ(shapes[1].glideSeconds, timings.closingGlide);
    EXPECT_DOUBLE_EQ(shapes[2].atSeconds, 0.4 + timings.closureSeconds);
    EXPECT_DOUBLE_EQ(shapes[2].glideSeconds, timings.releaseGlide);
    const auto glottis = eventsOf(score, ScoreEvent::Kind::Glottis);
    ASSERT_FALSE(glottis.empty());
    EXPECT_EQ(glottis.back().value, 0.0);
    // Voicing returns voiceOnset[0] after the release, so index 0 belongs to /p/; the /k/ case
    // below shows that index 2 is the velar.
    EXPECT_NEAR(glottis.back().atSeconds, 0.4 + timings.closureSeconds + timings.voiceOnset[0], 1e-12);
    // The spread setting must fall strictly inside the closure, after it starts and before the
    // release.
    bool spreadInClosure = false;
    for (const ScoreEvent& e : glottis)
        if (e.value == 1.0 && e.atSeconds > 0.4 && e.atSeconds < 0.4 + timings.closureSeconds)
            spreadInClosure = true;
    EXPECT_TRUE(spreadInClosure);
    // /p/ adds only its closure time, and the tail is added after the last vowel.
    EXPECT_NEAR(score.lengthSeconds, 0.4 + timings.closureSeconds + 0.5 + timings.tailSeconds, 1e-12);

    // The same score is reused; with /b/ every glottis event stays voiced.
    ASSERT_TRUE(speakScore("A b A", timings, score, error)) << error;
    for (const ScoreEvent& e : eventsOf(score, ScoreEvent::Kind::Glottis)) EXPECT_EQ(e.value, 0.0);

    // The voice onset time of the velar is the one used after /k/.
    timings.voiceOnset[2] = 0.123;
    // Neither vowel has a hold, so the first lasts vowelSeconds and the release comes
    // closureSeconds after it.
    ASSERT_TRUE(speakScore("A k A", timings, score, error)) << error;
    EXPECT_NEAR(eventsOf(score, ScoreEvent::Kind::Glottis).back().atSeconds,
                timings.vowelSeconds + timings.closureSeconds + 0.123, 1e-12);
}

TEST(PhonemeStringTest, FricativesNasalsAndH) {
    SpeakTimings timings;
    Score score;
    std::string error;
    ASSERT_TRUE(speakScore("A z m h i", timings, score, error)) << error;
    const auto shapes = eventsOf(score, ScoreEvent::Kind::Shape);
    ASSERT_EQ(shapes.size(), 5u);
    EXPECT_EQ(shapes[1].shape, "s");  // /z/ is /s/ voiced
    EXPECT_EQ(shapes[3].shape, "i");  // /h/ takes the next vowel's shape
    const auto velum = eventsOf(score, ScoreEvent::Kind::Velum);
    // The velum opens only around /m/ and closes again for /h/ and /i/.
    ASSERT_EQ(velum.size(), 3u);  // closed at the start, open for /m/, closed after it
    EXPECT_GT(velum[1].value, 0.0);
    EXPECT_EQ(velum[2].value, 0.0);
    const auto glottis = eventsOf(score, ScoreEvent::Kind::Glottis);
    // These glottis events are indexed by the same positions as the shapes, one per phoneme.
    EXPECT_EQ(glottis[1].value, 0.0);  // /z/ voiced
    EXPECT_EQ(glottis[3].value, 1.0);  // /h/ spread
}

TEST(PhonemeStringTest, RefusesUnknownSymbolsAndBadHolds) {
    // The inputs are empty, blank, an unknown symbol, a zero hold, a hold that is not a number,
    // and a hold that is too long. Each error must name --speak, so the user knows which option
    // was wrong.
    for (const char* text : {"", "   ", "A q A", "A s:0 A", "A s:x A", "A s:99 A"}) {
        Score score;
        std::string error;
        EXPECT_FALSE(speakScore(text, SpeakTimings{}, score, error)) << text;
        EXPECT_NE(error.find("--speak"), std::string::npos) << error;
    }
}

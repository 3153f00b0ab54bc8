/*
 * Reads, writes and checks scores. parse turns text into events line by line and then sorts them
 * by time; load reads a file and hands its text to parse; text writes the events back in the same
 * line format. knownShape is the test parse applies to a shape symbol. Parsing stops at the first
 * bad line and reports that line's number.
 */
#include "control/Score.h"

#include <algorithm>
#include <cstdio>

#include "area/InputFile.h"
#include "control/NumberText.h"
#include "engine/ConsonantShapes.h"
#include "engine/VowelTable.h"
#include "settings/VoiceSettings.h"

namespace {

// Splits on spaces, tabs and carriage returns, so a CRLF line leaves no stray '\r' on its last
// word, and runs of blanks give no empty words.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t begin = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > begin) out.push_back(line.substr(begin, i - begin));
    }
    return out;
}

// At most 40 bytes of the word are shown, with control characters replaced by '?', so an error
// message stays a single short line.
std::string quoted(std::string_view word) {
    std::string text(word.substr(0, 40));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32) c = '?';
    return "\"" + text + "\"";
}

}  // namespace

// Only a one-character symbol can match a consonant recipe; longer symbols are tested against the
// vowel table alone.
bool Score::knownShape(std::string_view symbol) {
    if (symbol.size() == 1)
        for (const ConsonantShapes::Recipe& recipe : ConsonantShapes::recipes)
            if (recipe.symbol == symbol[0]) return true;
    return VowelTable::findVowel(symbol).has_value();
}

bool Score::parse(std::string_view text, Score& score, std::string& error) {
    // Reset first, so events from an earlier score never mix with this one.
    score = Score{};
    if (text.size() > maxBytes) {
        error = "the score is larger than 1 MB";
        return false;
    }
    bool ended = false;
    double end = 0.0, last = 0.0;
    std::size_t lineNumber = 0;
    std::size_t begin = 0;
    // The loop uses <= so the text after the last newline is still read. A trailing newline, or
    // empty text, yields one empty line, which is skipped.
    while (begin <= text.size()) {
        std::size_t newline = text.find('\n', begin);
        if (newline == std::string_view::npos) newline = text.size();
        std::string_view line = text.substr(begin, newline - begin);
        begin = newline + 1;
        ++lineNumber;
        // Everything from the first '#' onward is dropped, even when the '#' is inside a word.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const std::vector<std::string_view> w = words(line);
        if (w.empty()) continue;
        auto fail = [&](const std::string& why) {
            error = "score line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        ScoreEvent event;
        if (!numbertext::parseNumber(w[0], event.atSeconds) || event.atSeconds < 0.0 ||
            event.atSeconds > maxSeconds)
            return fail(quoted(w[0]) + " is not a time in seconds from 0 to 3600");
        if (w.size() < 2)
            return fail("a time needs an event after it (shape, glottis, lung, velum, pitch, quality, end)");
        const std::string_view what = w[1];
        // Requires exactly one value within [low, high] and stores it in event.value. A failure
        // reads, for example, "lung needs one number from 0 to 3000 Pa".
        auto number = [&](double low, double high, const char* unit) -> bool {
            if (w.size() != 3 || !numbertext::parseNumber(w[2], event.value) || event.value < low ||
                event.value > high) {
                char range[96];
                std::snprintf(range, sizeof range, " needs one number from %g to %g%s", low, high, unit);
                return fail(std::string(what) + range);
            }
            return true;
        };
        // end adds no event; when there are several end lines, the last one read sets the length.
        if (what == "end") {
            if (w.size() != 2) return fail("end takes no value");
            ended = true;
            end = event.atSeconds;
            continue;
        } else if (what == "shape") {
            event.kind = ScoreEvent::Kind::Shape;
            if (w.size() < 3 || w.size() > 4)
                return fail("shape needs a symbol and may have a glide time: shape s 0.05");
            if (!knownShape(w[2]))
                return fail(quoted(w[2]) + " is not a shape (a vowel-table symbol or f s S x)");
            event.shape = std::string(w[2]);
            if (w.size() == 4 && (!numbertext::parseNumber(w[3], event.glideSeconds) ||
                                  event.glideSeconds < 0.0 || event.glideSeconds > 10.0))
                return fail("the glide time " + quoted(w[3]) + " is not a number of seconds from 0 to 10");
        } else if (what == "glottis") {
            event.kind = ScoreEvent::Kind::Glottis;
            if (w.size() != 3 || (w[2] != "voiced" && w[2] != "spread" && w[2] != "closed"))
                return fail("glottis must be voiced, spread or closed");
            // Stored as 0, 1 or 2: text() uses the number as an index into its names, and
            // ScorePlayer copies it straight into the airway setting.
            event.value = w[2] == "voiced" ? 0.0 : w[2] == "spread" ? 1.0 : 2.0;
        } else if (what == "lung") {
            event.kind = ScoreEvent::Kind::Lung;
            if (!number(0.0, 3000.0, " Pa")) return false;
        } else if (what == "velum") {
            event.kind = ScoreEvent::Kind::Velum;
            if (!number(0.0, 2.0, " cm2")) return false;
        } else if (what == "pitch") {
            event.kind = ScoreEvent::Kind::Pitch;
            if (!number(VoiceSettings::kMinPitchHz, VoiceSettings::kMaxPitchHz, " Hz")) return false;
        } else if (what == "quality") {
            event.kind = ScoreEvent::Kind::Quality;
            if (!number(VoiceSettings::kMinRd, VoiceSettings::kMaxRd, " (Rd)")) return false;
        } else {
            return fail(quoted(what) + " is not an event (shape, glottis, lung, velum, pitch, quality, end)");
        }
        // The limit is checked before the push, so the count never goes past maxEvents.
        if (score.events.size() >= maxEvents) return fail("a score may have at most 100000 events");
        last = std::max(last, event.atSeconds);
        score.events.push_back(std::move(event));
    }
    // A stable sort keeps the file order of events that share a time, so a shape and a glottis
    // event both at 0.30 are played as written.
    std::stable_sort(score.events.begin(), score.events.end(),
                     [](const ScoreEvent& a, const ScoreEvent& b) { return a.atSeconds < b.atSeconds; });
    // Without an end line, the length is the latest event plus 0.3 s: events at 0 and 1.2 give 1.5
    // s. An end line uses its own time even when events come later.
    score.lengthSeconds = ended ? end : last + 0.3;
    if (score.events.empty()) {
        error = "the score has no events";
        return false;
    }
    // An "0 end" line makes the length 0, which is refused here.
    if (!(score.lengthSeconds > 0.0)) {
        error = "the score lasts no time";
        return false;
    }
    return true;
}

// The read is capped at maxBytes, the same limit parse enforces on the text.
bool Score::load(const std::string& path, Score& score, std::string& error) {
    InputFile file;
    std::string text;
    if (!file.open(path) || !file.readAll(text, maxBytes)) {
        error = "cannot read the score " + path + ": " + file.problem();
        return false;
    }
    std::string why;
    if (!parse(text, score, why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

// Times and glides are written with four decimals and other values with %g, in the format parse
// reads. The closing end line always carries lengthSeconds, so reparsing keeps a length that came
// from the last-event-plus-0.3 default.
std::string Score::text() const {
    static const char* kinds[] = {"shape", "glottis", "lung", "velum", "pitch", "quality"};
    static const char* airways[] = {"voiced", "spread", "closed"};
    std::string out;
    char line[160];
    for (const ScoreEvent& e : events) {
        const int kind = static_cast<int>(e.kind);
        if (e.kind == ScoreEvent::Kind::Shape)
            std::snprintf(line, sizeof line, "%.4f shape %s %.4f\n", e.atSeconds, e.shape.c_str(),
                          e.glideSeconds);
        else if (e.kind == ScoreEvent::Kind::Glottis)
            std::snprintf(line, sizeof line, "%.4f glottis %s\n", e.atSeconds,
                          airways[static_cast<int>(e.value)]);
        else
            std::snprintf(line, sizeof line, "%.4f %s %g\n", e.atSeconds, kinds[kind], e.value);
        out += line;
    }
    std::snprintf(line, sizeof line, "%.4f end\n", lengthSeconds);
    return out + line;
}

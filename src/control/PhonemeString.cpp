/*
 * Turns a line of phoneme symbols into a timed score of tract-shape, velum and glottis events.
 * Each space- or tab-separated item is classified and takes either its own duration after a colon
 * or its class's default. /h/ then borrows a neighbouring shape. A second pass walks the phonemes
 * with a running time, choosing each glide from the phoneme and its predecessor, and a stable sort
 * finally puts the events in time order.
 */
#include "control/PhonemeString.h"

#include <algorithm>
#include <vector>

#include "control/NumberText.h"
#include "engine/VowelTable.h"

namespace {

// The order of these classes indexes the table of default durations in speakScore, so reordering
// them mixes up the durations.
enum class Class { Vowel, Nasal, Stop, Fricative, H };

struct Phoneme {
    Class kind = Class::Vowel;
    std::string shape;  // the shape glided to
    bool voiced = true;
    int place = 0;       // stops: 0 labial, 1 alveolar, 2 velar
    double seconds = 0;  // held
};

// Single characters are tried as stops, fricatives, /h/ and nasals; anything else, and any longer
// symbol, is looked up as a vowel. For a stop, the index in "ptkbdg" gives everything: 'd' is
// index 4, so place 4 % 3 = 1, voiced since 4 >= 3, and closure shape "t".
bool classify(std::string_view symbol, Phoneme& p) {
    static const char* stops = "ptkbdg";
    static const char* closures[] = {"p", "t", "k"};
    if (symbol.size() == 1) {
        const char c = symbol[0];
        for (int i = 0; i < 6; ++i)
            if (stops[i] == c) {
                p.kind = Class::Stop;
                p.place = i % 3;
                p.voiced = i >= 3;
                p.shape = std::string(closures[i % 3]);
                return true;
            }
        const std::string_view voiceless = "fsSx";
        if (voiceless.find(c) != std::string_view::npos) {
            p.kind = Class::Fricative;
            p.shape = std::string(1, c);
            p.voiced = false;
            return true;
        }
        if (c == 'v' || c == 'z' || c == 'Z') {
            p.kind = Class::Fricative;
            p.shape = std::string(c == 'v' ? "f" : c == 'z' ? "s" : "S");
            p.voiced = true;
            return true;
        }
        if (c == 'h') {
            p.kind = Class::H;
            // /h/ gets no shape here; speakScore fills it in once all phonemes are read.
            p.voiced = false;
            return true;
        }
        if (c == 'm' || c == 'n' || c == 'N') {
            p.kind = Class::Nasal;
            p.shape = std::string(1, c);
            return true;
        }
    }
    if (!VowelTable::findVowel(symbol)) return false;
    p.kind = Class::Vowel;
    p.shape = std::string(symbol);
    return true;
}

void add(Score& score, double at, ScoreEvent::Kind kind, double value, const std::string& shape = {},
         double glide = 0.0) {
    ScoreEvent e;
    e.atSeconds = at;
    e.kind = kind;
    e.value = value;
    e.shape = shape;
    e.glideSeconds = glide;
    score.events.push_back(std::move(e));
}

}  // namespace

bool speakScore(std::string_view text, const SpeakTimings& timings, Score& score, std::string& error) {
    score = Score{};
    std::vector<Phoneme> phonemes;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const std::size_t begin = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i == begin) break;
        const std::string_view item = text.substr(begin, i - begin);
        std::string_view symbol = item;
        double seconds = -1.0;
        // The last colon splits off the duration, so "A:0.2" holds A for 0.2 s; without a colon,
        // -1 marks that the class default applies.
        if (const std::size_t colon = item.rfind(':'); colon != std::string_view::npos) {
            symbol = item.substr(0, colon);
            if (!numbertext::parseNumber(item.substr(colon + 1), seconds) || seconds <= 0.0 ||
                seconds > 60.0) {
                error = "--speak: \"" + std::string(item.substr(0, 40)) +
                        "\" needs a number of seconds from 0 to 60 after the colon";
                return false;
            }
        }
        Phoneme p;
        if (!classify(symbol, p)) {
            error = "--speak: \"" + std::string(symbol.substr(0, 40)) +
                    "\" is not a phoneme (vowel symbols as --list-vowels shows, m n N, p t k b d g, f s S x, "
                    "v z Z, h)";
            return false;
        }
        const double defaults[] = {timings.vowelSeconds, timings.nasalSeconds, timings.closureSeconds,
                                   timings.fricativeSeconds, timings.hSeconds};
        p.seconds = seconds > 0.0 ? seconds : defaults[static_cast<int>(p.kind)];
        phonemes.push_back(std::move(p));
        // This is checked after the push, so the 10001st phoneme is the one refused.
        if (phonemes.size() > 10000) {
            error = "--speak: at most 10000 phonemes";
            return false;
        }
    }
    if (phonemes.empty()) {
        error = "--speak needs phonemes separated by spaces, e.g. \"A s A\"";
        return false;
    }
    // /h/ takes the next vowel's shape (or, at the end, the last shape before it).
    for (std::size_t k = 0; k < phonemes.size(); ++k) {
        if (phonemes[k].kind != Class::H) continue;
        // The forward search stops at the first vowel after /h/; failing that, the backward search
        // takes the nearest earlier shape, possibly an earlier /h/'s already filled in, and a lone
        // /h/ falls back to "A".
        for (std::size_t j = k + 1; j < phonemes.size() && phonemes[k].shape.empty(); ++j)
            if (phonemes[j].kind == Class::Vowel) phonemes[k].shape = phonemes[j].shape;
        for (std::size_t j = k; j-- > 0 && phonemes[k].shape.empty();)
            if (!phonemes[j].shape.empty()) phonemes[k].shape = phonemes[j].shape;
        if (phonemes[k].shape.empty()) phonemes[k].shape = std::string("A");
    }

    double t = 0.0;
    bool velumOpen = false;
    const Phoneme* previous = nullptr;
    for (const Phoneme& p : phonemes) {
        const bool first = previous == nullptr;
        const bool afterStop = previous && previous->kind == Class::Stop;
        // The glide into this phoneme: a release is fast, a closure is reached in closingGlide.
        double glide = p.kind == Class::Vowel || p.kind == Class::Nasal ? timings.vowelGlide
                       : p.kind == Class::Stop                          ? timings.closingGlide
                       : p.kind == Class::H                             ? timings.vowelGlide
                                                                        : timings.fricativeGlide;
        // A release after a stop overrides the class's glide, and the first phoneme starts in its
        // shape with no glide.
        if (afterStop) glide = timings.releaseGlide;
        if (first) glide = 0.0;
        add(score, t, ScoreEvent::Kind::Shape, 0.0, p.shape, glide);
        const bool nasal = p.kind == Class::Nasal;
        // A velum event is written at the start and then only where nasality changes, so "m A n"
        // opens, closes and opens again.
        if (nasal != velumOpen || first) {
            add(score, t, ScoreEvent::Kind::Velum, nasal ? timings.nasalPort : 0.0);
            velumOpen = nasal;
        }
        // The glottis.
        if (p.kind == Class::Stop) {
            // Voiceless stops abduct once the closure is made; voiced ones keep voicing.
            add(score, first ? t : t + timings.closingGlide, ScoreEvent::Kind::Glottis, p.voiced ? 0.0 : 1.0);
        } else if (afterStop && !previous->voiced && p.voiced) {
            // Aspiration until the voice onset time after the release, then voicing.
            add(score, t, ScoreEvent::Kind::Glottis, 1.0);
            // For "p A", the glottis is open from the release and starts voicing voiceOnset[0]
            // later.
            add(score, t + timings.voiceOnset[previous->place], ScoreEvent::Kind::Glottis, 0.0);
        } else {
            add(score, t, ScoreEvent::Kind::Glottis, p.voiced ? 0.0 : 1.0);
        }
        t += p.seconds;
        previous = &p;
    }
    // Events placed after t, such as a stop's abduction or a voice onset, can fall after the next
    // phoneme's events when a phoneme is short. The stable sort orders them by time and keeps
    // same-instant events in the order written.
    std::stable_sort(score.events.begin(), score.events.end(),
                     [](const ScoreEvent& a, const ScoreEvent& b) { return a.atSeconds < b.atSeconds; });
    // For "A:0.2 s", the s starts at 0.2, and the score lasts 0.2 plus the s's duration plus the
    // tail.
    score.lengthSeconds = t + timings.tailSeconds;
    return true;
}

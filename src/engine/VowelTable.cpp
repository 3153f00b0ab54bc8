/*
 * Holds the fixed list of twenty tract shapes with their vowel indices and captions, turns the
 * user's text into a vowel index, and owns the loaded shapes. The constructor loads each shape in
 * table order, lets the speaker scale it and records the load position of each vowel index, which
 * shapeForVowel then reads. The first thirteen positions set the area range. installedFiles and
 * missingFiles only report on shapes that are already loaded.
 */
#include "engine/VowelTable.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "area/AreaFunction.h"

namespace {

// The last two consonants are indexed the other way round from their load order: "t-tip" is
// vowel 17 and "p-pet" vowel 18.
const std::array<VowelTable::Entry, VowelTable::shapeCount> table = {{
    {"QWR", 0, "QWR"},
    {"XRay\\Nasal", -1, ""},
    {"MRI\\JASAPaper\\3-bird", 1, "bird - 3"},
    {"MRI\\Additional\\A-bart", 2, "bart - A"},
    {"MRI\\JASAPaper\\ae-bat", 3, "bat - ae"},
    {"MRI\\JASAPaper\\O-ball", 4, "ball - O"},
    {"MRI\\JASAPaper\\V-but", 5, "but - V"},
    {"MRI\\JASAPaper\\E-bet", 6, "bet - E"},
    {"MRI\\Additional\\i-beet", 7, "beet - i"},
    {"MRI\\JASAPaper\\I-bit", 8, "bit - I"},
    {"MRI\\Additional\\Q-bod", 9, "bod - Q"},
    {"MRI\\Additional\\u-food", 10, "food - u"},
    {"MRI\\JASAPaper\\U-foot", 11, "foot - U"},
    {"MRI\\JASAPaper\\k-cat", 12, "cat - k"},
    {"MRI\\JASAPaper\\l-Leg", 13, "leg - l"},
    {"MRI\\JASAPaper\\m-mit", 14, "mit - m"},
    {"MRI\\JASAPaper\\N-ing", 15, "ing - N"},
    {"MRI\\JASAPaper\\n-not", 16, "not - n"},
    {"MRI\\JASAPaper\\p-pet", 18, "pet - p"},
    {"MRI\\JASAPaper\\t-tip", 17, "tip - t"},
}};

// Strips surrounding whitespace, so an all-blank string comes back empty. The cast keeps isspace
// away from negative char values.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Comparing the sizes first keeps std::equal from reading past the end of b.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A caption with its blanks squeezed out, so "bart-A" and "bart  -  A" both match "bart - A".
std::string withoutBlanks(std::string_view text) {
    std::string result;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) result += c;
    return result;
}

}  // namespace

const std::array<VowelTable::Entry, VowelTable::shapeCount>& VowelTable::entries() {
    return table;
}

std::optional<std::uint32_t> VowelTable::findVowel(std::string_view name) {
    name = trimmed(name);
    if (name.empty()) return std::nullopt;

    // "#3" is always the index 3.
    const bool marked = name.front() == '#';
    // A blank after the mark is allowed, so "# 3" is index 3. A lone "#" leaves no digits.
    const std::string_view digits = marked ? trimmed(name.substr(1)) : name;
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars takes no sign and no leading blanks, and it reports overflow. So "-1" and an
    // over-long number are not numbers. Without the end check, "3a" would read as 3.
    const bool isNumber = !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
    const auto index = [&]() -> std::optional<std::uint32_t> {
        // Only 0 .. 18 pass, so "#19" finds nothing.
        if (isNumber && number < vowelIndexCount) return number;
        return std::nullopt;
    };
    // A marked name never falls through to the captions, so "#beet" finds nothing.
    if (marked) return index();

    // Names, words and symbols come before numbers: "3" is the symbol of "bird - 3".
    const std::string squeezed = withoutBlanks(name);
    for (const Entry& entry : table) {
        if (entry.vowelIndex < 0) continue;
        const std::string_view caption = entry.caption;
        // Splitting "bird - 3" gives the word "bird" and the symbol "3". "QWR" has no dash, so its
        // word and its symbol are both "QWR".
        const std::size_t dash = caption.find(" - ");
        const std::string_view word = dash == std::string_view::npos ? caption : caption.substr(0, dash);
        const std::string_view symbol = dash == std::string_view::npos ? caption : caption.substr(dash + 3);
        // The symbols tell vowels apart by case ("i" in beet, "I" in bit), so they match exactly;
        // so does the shape's file name, symbol and word ("m-mit").
        const std::string fileStem = std::string(symbol) + "-" + std::string(word);
        // The shape's file as --list-vowels prints it ("MRI/JASAPaper/l-Leg"), whole or its last
        // part, with either kind of slash.
        std::string file = entry.name;
        std::replace(file.begin(), file.end(), '\\', '/');
        std::string given = squeezed;
        std::replace(given.begin(), given.end(), '\\', '/');
        // With no slash, as in "QWR", rfind gives npos and npos + 1 wraps to 0, so the stem is the
        // whole name. "MRI/JASAPaper/l-Leg" gives "l-Leg".
        const std::string shapeStem = file.substr(file.rfind('/') + 1);
        // The first entry that matches wins, in load order. The word test uses the trimmed name
        // with its inner blanks, so "qwr" finds 0. "7" matches no symbol and falls through to the
        // index check below.
        if (squeezed == withoutBlanks(caption) || equalIgnoringCase(name, word) || name == symbol ||
            squeezed == fileStem || given == shapeStem || given == file)
            return static_cast<std::uint32_t>(entry.vowelIndex);
    }
    // A bare number that is no symbol is an index.
    return index();
}

std::string VowelTable::captionOf(std::uint32_t vowelIndex) {
    // Searches by vowel index, not by position: index 17 gives "tip - t", which sits at load
    // position 19.
    for (const Entry& entry : table)
        if (entry.vowelIndex >= 0 && static_cast<std::uint32_t>(entry.vowelIndex) == vowelIndex)
            return entry.caption;
    return {};
}

VowelTable::VowelTable(std::uint16_t tractSections, AreaFunction::Placement placement,
                       const SpeakerScale& speaker) {
    for (int position = 0; position < shapeCount; ++position) {
        shapes_[position] = std::make_unique<AreaFunction>(table[position].name, tractSections, placement);
        speaker.apply(*shapes_[position]);
        // The nasal tract has index -1 and gets no entry. "p-pet" at position 18 maps index 18 to
        // 18, and "t-tip" at position 19 maps index 17 to 19.
        if (table[position].vowelIndex >= 0) loadPositionOfVowel_[table[position].vowelIndex] = position;
    }
    // minArea_ starts at 100000 and maxArea_ at 0, so each limit moves only where a profile goes
    // past it.
    for (int position = 0; position < rangeShapeCount; ++position) {
        if (shapes_[position]->maxValue() > maxArea_) maxArea_ = shapes_[position]->maxValue();
        if (shapes_[position]->minValue() < minArea_) minArea_ = shapes_[position]->minValue();
    }
}

VowelTable::~VowelTable() = default;

const AreaFunction* VowelTable::shapeForVowel(std::uint32_t vowelIndex) const {
    // The check keeps loadPositionOfVowel_ from being read out of bounds.
    if (vowelIndex >= vowelIndexCount) return nullptr;
    return shapes_[loadPositionOfVowel_[vowelIndex]].get();
}

const AreaFunction& VowelTable::shapeAt(int loadPosition) const {
    // at throws std::out_of_range for a position outside 0 .. 19.
    return *shapes_.at(loadPosition);
}

std::vector<std::string> VowelTable::installedFiles() const {
    std::vector<std::string> paths;
    for (const auto& shape : shapes_)
        if (shape->usedInstalledCopy()) paths.push_back(shape->path());
    return paths;
}

std::vector<std::string> VowelTable::missingFiles() const {
    std::vector<std::string> messages;
    for (int position = 0; position < shapeCount; ++position) {
        if (!shapes_[position]->fileMissing()) continue;
        const AreaFunction& shape = *shapes_[position];
        // A message reads: Tract shape "<path>" is <status word> (<problem>), so "bird - 3" is a
        // uniform tube.
        std::string message = "Tract shape \"" + shape.path() + "\" is ";
        message += InputFile::statusWord(shape.status());
        message += " (" + shape.problem() + "), so ";
        if (table[position].vowelIndex >= 0) {
            message += '"';
            message += table[position].caption;
            message += '"';
        } else {
            message += "the nasal tract";
        }
        message += " is a uniform tube.";
        messages.push_back(std::move(message));
    }
    return messages;
}

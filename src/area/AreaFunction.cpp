#include "area/AreaFunction.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <string_view>

#include "area/InputFile.h"
#include "area/InputLocator.h"

namespace {

// 1/pi as the tract data has always used it: a 32-bit float.
constexpr float kInversePi = 0.31830987f;

// A section whose area is zero is not quite closed: it gets a diameter of 0.1 mm, so its inverse
// diameter is large (10000 1/m) but finite. Narrower sections are taken as closed too: a
// diameter far below it (a hostile file's 1e-40 cm²) would vanish next to its neighbour in the
// interpolation, leaving 1/0, and its inverse raised to the area power would overflow a float.
constexpr float kClosedDiameter = 1.0f / AreaFunction::closedValue;

// The other extreme: no tract is 10 m wide, and a wider section's inverse diameter raised to the
// area power (up to 4) would underflow to a zero impedance, and two of those meet as 0/0.
constexpr double kWidestDiameter = 1.0 / static_cast<double>(AreaFunction::widestValue);

// Area of the uniform tube that stands in for a shape whose file gave no numbers: 3 cm², a
// neutral, schwa-like tract that still sounds and lets the rest of the run go on.
constexpr double kFallbackArea = 3.0;

// Diameter in metres of the circle whose area is `area` cm²: 2 sqrt(A/pi) cm.
float equivalentDiameter(float area) {
    // A negative area (or text the stream turned into NaN) has no physical meaning; the section
    // is taken as closed instead of letting NaN into the impedances of the whole tract.
    if (!(area >= 0.0f)) area = 0.0f;
    const double diameter = 0.02 * std::sqrt(static_cast<double>(area) * kInversePi);
    if (diameter < kClosedDiameter) return kClosedDiameter;
    return static_cast<float>(std::min(diameter, kWidestDiameter));
}

// An area file larger than this is refused unread: 65535 areas (all the loader keeps) written out
// at length fit in a fraction of it.
constexpr std::uint64_t kMaxAreaFileBytes = 16u * 1024u * 1024u;

// Reads white-space separated numbers up to the first text that is not one, with the formatted
// extraction of a stream. A number counts only if the stream is still good after it, so a last
// number that runs into the end of the file without a line end is not taken (the files always
// end their lines).
CountedArray<float> readAreas(const std::string& text) {
    std::istringstream input(text);
    input.imbue(std::locale::classic());  // a decimal point, whatever locale the program runs in
    std::int32_t count = 0;
    while (input.good() && count < std::numeric_limits<std::uint16_t>::max()) {
        float area = 0.0f;
        input >> area;
        if (!input.good()) break;
        ++count;
    }

    CountedArray<float> raw(count);
    input.clear();
    if (!input.fail() && !input.bad()) input.seekg(0);
    for (std::int32_t i = 0; i < count; ++i) {
        float area = 0.0f;
        input >> area;
        raw.set(i, area);
    }
    return raw;
}

// A word of the file as it may appear in a message: at most 16 characters, anything that is not
// printable shown as '?'.
std::string quoted(std::string_view word) {
    std::string shown;
    for (const char c : word.substr(0, 16)) shown += c >= 0x20 && c < 0x7f ? c : '?';
    if (word.size() > 16) shown += "...";
    return "\"" + shown + "\"";
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A plain decimal number: sign, digits with at most one point, an optional exponent.
bool isDecimal(std::string_view word) {
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < word.size() && (isDigit(word[i]) || (word[i] == '.' && !point)); ++i) {
        if (word[i] == '.')
            point = true;
        else
            ++digits;
    }
    if (digits == 0) return false;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
        const std::size_t start = i;
        while (i < word.size() && isDigit(word[i])) ++i;
        if (i == start) return false;
    }
    return i == word.size();
}

// from_chars takes no plus sign; a stream (which reads the areas) does.
std::string_view withoutPlus(std::string_view word) {
    return !word.empty() && word.front() == '+' ? word.substr(1) : word;
}

// For a decimal number that does not fit a double: true when it is too small (a vanishing,
// closed section), false when too large. Its size is the place of its first non-zero digit
// relative to the point, plus its exponent: "0.000...01" with five thousand zeros is tiny.
bool isTinyDecimal(std::string_view word) {
    std::size_t i = word.empty() || isDigit(word.front()) || word.front() == '.' ? 0 : 1;
    long place = 0;  // decimal exponent of the first non-zero digit
    bool seenDigit = false, afterPoint = false;
    long before = 0;  // digits before the point from the first non-zero one
    for (; i < word.size() && word[i] != 'e' && word[i] != 'E'; ++i) {
        if (word[i] == '.') {
            afterPoint = true;
            continue;
        }
        if (!seenDigit && word[i] == '0') {
            if (afterPoint) --place;
            continue;
        }
        if (!seenDigit) {
            seenDigit = true;
            place = afterPoint ? place - 1 : 0;
        }
        if (!afterPoint) ++before;
    }
    if (!seenDigit) return true;
    if (before > 0) place = before - 1;
    long exponent = 0;
    if (i < word.size()) {
        ++i;
        const bool negative = i < word.size() && word[i] == '-';
        if (i < word.size() && (word[i] == '-' || word[i] == '+')) ++i;
        for (; i < word.size() && exponent < 100000000; ++i) exponent = exponent * 10 + (word[i] - '0');
        if (negative) exponent = -exponent;
    }
    return place + exponent < 0;
}

// Why one word of an area file is not an area, or empty when it is one (zero, a closed section,
// included).
std::string wordProblem(std::string_view word) {
    if (!isDecimal(word)) {
        const std::size_t comma = word.find(',');
        if (comma != std::string_view::npos && comma > 0 && comma + 1 < word.size() &&
            word.find_first_not_of("+-0123456789,") == std::string_view::npos)
            return quoted(word) + " uses a comma as the decimal mark; write a point (" +
                   std::string(word.substr(0, comma)) + "." + std::string(word.substr(comma + 1)) +
                   ") or separate areas with spaces";
        std::string lower;
        for (const char c : word.substr(0, 9)) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (lower == "nan" || lower == "-nan" || lower == "inf" || lower == "-inf" || lower == "infinity")
            return quoted(word) + " is not a finite area";
        return quoted(word) + " is not a number";
    }
    double value = 0.0;
    const std::string_view digits = withoutPlus(word);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too small for a double is a vanishing (closed) section; too large is no area at all.
        if (isTinyDecimal(word)) return {};
        return quoted(word) + " is too large for an area";
    }
    if (error != std::errc() || !std::isfinite(value)) return quoted(word) + " is not a number";
    if (value < 0.0) return quoted(word) + " is a negative area";
    if (value > static_cast<double>(std::numeric_limits<float>::max()))
        return quoted(word) + " is too large for an area";
    return {};
}

// Checks every word the loader will read (up to 65535 numbers) and says what is wrong with the
// first one that is not an area, naming its line; then whether the shape has any open section.
std::string textProblem(const std::string& text) {
    std::size_t line = 1;
    std::size_t numbers = 0;
    bool open = false;
    std::size_t i = 0;
    while (i < text.size() && numbers < std::numeric_limits<std::uint16_t>::max()) {
        const char c = text[i];
        if (c == '\n') ++line;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        const std::string_view word(text.data() + i, end - i);
        const std::string problem = wordProblem(word);
        if (!problem.empty()) return "line " + std::to_string(line) + ": " + problem;
        double value = 0.0;
        const std::string_view digits = withoutPlus(word);
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (value > 0.0) open = true;
        ++numbers;
        i = end;
    }
    if (numbers == 0) return "it holds no areas";
    if (!open) return "every area in it is zero: a tract closed everywhere passes no sound";
    return {};
}

// Text saved as UTF-16 (by its byte-order mark, or a zero byte beside every character) is named as
// such: read as numbers it would only be "not a number".
std::string utf16Problem(const std::string& text) {
    const bool little = text.rfind("\xFF\xFE", 0) == 0, big = text.rfind("\xFE\xFF", 0) == 0;
    bool zeros = text.size() >= 2 && text.find('\0') != std::string::npos;
    for (std::size_t i = 0; zeros && i + 1 < text.size() && i < 64; i += 2)
        zeros = (text[i] == '\0') != (text[i + 1] == '\0');
    if (!little && !big && !zeros) return {};
    return std::string("it is UTF-16 text") +
           (little ? " (little-endian)"
            : big  ? " (big-endian)"
                   : "") +
           "; save it as plain text (UTF-8 or ASCII)";
}

}  // namespace

AreaFunction::AreaFunction(const std::string& name, std::uint16_t sectionCount, Placement placement)
    : pointCount_(static_cast<std::uint16_t>(sectionCount + 1)) {
    const std::filesystem::path resolved =
        InputLocator::resolve(".\\InputFiles\\VowelAreaFunctions\\" + name + ".txt", &installedCopy_);
    path_ = resolved.string();

    // The file is read whole (bounded) without ever blocking, checked word by word, and refused
    // (the uniform tube stands in, and problem() says why) rather than read as another shape.
    InputFile file;
    std::string text;
    if (file.open(resolved) && file.readAll(text, kMaxAreaFileBytes)) {
        // A UTF-8 byte-order mark, as some editors write, is not part of the first number.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        const std::string problem = utf16Problem(text).empty() ? textProblem(text) : utf16Problem(text);
        if (!problem.empty()) file.refuse(problem);
    }
    status_ = file.status();
    problem_ = file.problem();

    CountedArray<float> diameters =
        status_ == InputFile::Status::Ready ? readAreas(text) : CountedArray<float>(0);

    resample(std::move(diameters), placement);
}

AreaFunction::AreaFunction(const std::vector<float>& areas, std::uint16_t sectionCount, Placement placement,
                           const std::string& name)
    : path_(name), pointCount_(static_cast<std::uint16_t>(sectionCount + 1)) {
    const std::string problem = checkAreas(areas);
    status_ = problem.empty() ? InputFile::Status::Ready : InputFile::Status::Unusable;
    problem_ = problem;
    CountedArray<float> diameters(problem.empty() ? static_cast<std::int32_t>(areas.size()) : 0);
    for (std::int32_t i = 0; i < diameters.count(); ++i) diameters.set(i, areas[static_cast<std::size_t>(i)]);
    resample(std::move(diameters), placement);
}

std::string AreaFunction::checkAreas(const std::vector<float>& areas) {
    if (areas.empty()) return "it holds no areas";
    if (areas.size() > std::numeric_limits<std::uint16_t>::max()) return "it holds more than 65535 areas";
    bool open = false;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const float area = areas[i];
        if (!std::isfinite(area)) return "area " + std::to_string(i) + " is not a finite area";
        if (area < 0.0f) return "area " + std::to_string(i) + " is a negative area";
        if (area > 0.0f) open = true;
    }
    if (!open) return "every area in it is zero: a tract closed everywhere passes no sound";
    return {};
}

bool AreaFunction::readAreaFile(const std::filesystem::path& path, std::vector<float>& areas,
                                std::string& problem) {
    InputFile file;
    std::string text;
    if (file.open(path) && file.readAll(text, kMaxAreaFileBytes)) {
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        const std::string found = textProblem(text);
        if (!found.empty()) file.refuse(found);
    }
    areas.clear();
    if (file.status() != InputFile::Status::Ready) {
        problem = file.problem();
        return false;
    }
    const CountedArray<float> raw = readAreas(text);
    if (raw.count() == 0) {
        problem = "its only area is not followed by a line end";
        return false;
    }
    for (std::int32_t i = 0; i < raw.count(); ++i) areas.push_back(raw.get(i));
    return true;
}

void AreaFunction::resample(CountedArray<float> diameters, Placement placement) {
    readCount_ = static_cast<std::uint16_t>(diameters.count());
    const std::int32_t n = readCount_;
    const std::int32_t m = pointCount_;

    profile_ = CountedArray<float>(m);
    if (n == 0) {
        // Nothing to interpolate: the profile would be 1/0 everywhere. Use the uniform tube; the
        // status says why, so the engine can name the file and the problem to the user.
        if (status_ == InputFile::Status::Ready) {
            // Every word was an area, but none ended with white space (a single number without a
            // line end): nothing was read.
            status_ = InputFile::Status::Unusable;
            problem_ = "its only area is not followed by a line end";
        }
        const float value = static_cast<float>(1.0 / (0.02 * std::sqrt(kFallbackArea * kInversePi)));
        for (std::int32_t i = 0; i < m; ++i) profile_.set(i, value);
    } else {
        for (std::int32_t i = 0; i < n; ++i) diameters.set(i, equivalentDiameter(diameters.get(i)));

        // Raw value k sits at point k (m-1)/(n-1): the measured sections are spread evenly along
        // the model's grid, whatever their number. Interpolation is linear in diameter and the
        // inverse is taken afterwards. The upper neighbour of the last point may lie a rounding
        // hair beyond the raw values; it then reads as 0 with a weight of almost 0.
        const float step =
            m > 1 ? static_cast<float>(static_cast<double>(n - 1) / static_cast<double>(m - 1)) : 0.0f;
        for (std::int32_t i = 0; i < m && placement == Placement::Centred; ++i) {
            // Point i lies i / (m - 1) of the way along; in units of the file's sections that is
            // i n / (m - 1), and section k's centre is at k + 1/2. Beyond the first and last
            // centres the end sections' own diameters hold.
            const double along = m > 1 ? static_cast<double>(i) * n / static_cast<double>(m - 1) - 0.5 : 0.0;
            const double x = std::clamp(along, 0.0, static_cast<double>(n - 1));
            const auto lo = static_cast<std::int32_t>(std::floor(x));
            const std::int32_t hi = std::min(lo + 1, n - 1);
            const double dLo = diameters.get(lo);
            const double dHi = diameters.get(hi);
            profile_.set(i, static_cast<float>(1.0 / (dLo + (x - lo) * (dHi - dLo))));
        }
        for (std::int32_t i = 0; i < m && placement == Placement::Spread; ++i) {
            const double x = static_cast<double>(i) * step;
            const auto lo = static_cast<std::int32_t>(std::floor(x));
            const float xf = static_cast<float>(x);
            const auto hi = static_cast<std::int32_t>(std::ceil(xf));
            const double dLo = diameters.get(lo);
            const double dHi = diameters.get(hi);
            const double fraction = static_cast<double>(xf) - lo;
            profile_.set(i, static_cast<float>(1.0 / (dLo + fraction * (dHi - dLo))));
        }
    }

    for (std::int32_t i = 0; i < m; ++i) {
        const float value = profile_.get(i);
        if (value > maxValue_) maxValue_ = value;
        if (value < minValue_) minValue_ = value;
    }
}

AreaFunction::~AreaFunction() = default;

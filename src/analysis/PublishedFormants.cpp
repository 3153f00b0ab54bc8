/*
 * Reads the CSV line by line into entries_. Any malformed line clears everything read so far and
 * fails, so the table is either complete or empty. find() returns a copy of the first matching
 * row, and symbolOf() splits shape names at the dash.
 */
#include "analysis/PublishedFormants.h"

#include <charconv>
#include <fstream>

#include "area/InputLocator.h"

namespace {

// Only space, tab, CR and LF count, so CRLF files parse. A blank line gives an empty string.
std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

bool parseHertz(const std::string& text, double& value) {
    const std::string field = trimmed(text);
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole trimmed field must be consumed and positive, so "", "0", "-5" and "700 Hz" are all
    // rejected. from_chars does not depend on the locale.
    return result.ec == std::errc() && result.ptr == field.data() + field.size() && value > 0.0;
}

}  // namespace

bool PublishedFormants::load(const std::filesystem::path& file, std::string* problem) {
    entries_.clear();
    std::ifstream in(file);
    if (!in) {
        if (problem)
            *problem = "The table of published formants \"" + file.string() + "\" could not be opened.";
        return false;
    }
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (trimmed(line).empty()) continue;
        // Five fields, then the source, which may itself hold commas.
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Only the first five commas split fields. A line with fewer than five commas ends up with
        // fewer than six fields and fails below.
        for (int i = 0; i < 5; ++i) {
            const std::size_t comma = line.find(',', start);
            if (comma == std::string::npos) break;
            fields.push_back(line.substr(start, comma - start));
            start = comma + 1;
        }
        if (fields.size() == 5) fields.push_back(line.substr(start));
        if (lineNumber == 1 && !fields.empty() && trimmed(fields[0]) == "shape") continue;  // header

        Entry entry;
        // Shape, kind and source are not checked; only the three frequencies must parse.
        if (fields.size() != 6 || !parseHertz(fields[2], entry.f1) || !parseHertz(fields[3], entry.f2) ||
            !parseHertz(fields[4], entry.f3)) {
            entries_.clear();
            if (problem) {
                *problem = "Line " + std::to_string(lineNumber) + " of \"" + file.string() +
                           "\" is not \"shape,kind,F1,F2,F3,source\" with frequencies in Hz.";
            }
            return false;
        }
        entry.shape = trimmed(fields[0]);
        entry.kind = trimmed(fields[1]);
        entry.source = trimmed(fields[5]);
        entries_.push_back(std::move(entry));
    }
    return true;
}

bool PublishedFormants::loadInstalled(std::string* problem) {
    // Loads whatever path InputLocator::resolve gives for fileName.
    return load(InputLocator::resolve(fileName), problem);
}

std::optional<PublishedFormants::Entry> PublishedFormants::find(const std::string& shape,
                                                                const std::string& kind) const {
    for (const Entry& entry : entries_) {
        // With duplicate rows the first one wins.
        if (entry.shape == shape && entry.kind == kind) return entry;
    }
    return std::nullopt;
}

std::string PublishedFormants::symbolOf(const std::string& shape) {
    const auto dash = shape.find('-');
    // A name without a dash is its own symbol.
    return dash == std::string::npos ? shape : shape.substr(0, dash);
}

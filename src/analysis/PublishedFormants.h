#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Formant frequencies published for the vowel shapes of the input data: the values measured from
// the speaker's recorded speech and those calculated from the same area functions, one row per
// shape and kind, read from a small CSV file ("shape,kind,F1,F2,F3,source"). The vowel chart uses
// the measured points as its references; the formant tool compares the model against both.
class PublishedFormants {
public:
    struct Entry {
        std::string shape;                    // file stem of the area function, e.g. "i-beet"
        std::string kind;                     // "measured" or "calculated"
        double f1 = 0.0, f2 = 0.0, f3 = 0.0;  // Hz
        std::string source;
    };

    // The file as installed with the input data.
    static constexpr const char* fileName = "InputFiles\\Formants\\published-formants.csv";

    // Reads the table; false with a plain-language reason when the file is missing or malformed
    // (rows that cannot be read are reported, not skipped silently).
    bool load(const std::filesystem::path& file, std::string* problem = nullptr);
    // Reads the table installed with the input data (see InputLocator).
    bool loadInstalled(std::string* problem = nullptr);

    const std::vector<Entry>& entries() const { return entries_; }
    std::optional<Entry> find(const std::string& shape, const std::string& kind) const;

    // The phonetic symbol of a shape name: what stands before the dash ("ae-bat" -> "ae").
    static std::string symbolOf(const std::string& shape);

private:
    std::vector<Entry> entries_;
};

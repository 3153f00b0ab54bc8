#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/PublishedFormants.h"

// The model's formants beside the published ones of the vowel they come nearest: the speaker's,
// measured from his speech, first, then those Story's model calculated from the same area
// function. The vowel is the one whose measured F1 and F2 lie nearest on a logarithmic scale
// (the lateral /l/ of the same study is left out).
class PublishedComparison {
public:
    struct Vowel {
        std::string shape;  // file stem, e.g. "A-bart"
        PublishedFormants::Entry measured;
        std::optional<PublishedFormants::Entry> calculated;
    };

    explicit PublishedComparison(const PublishedFormants& table);

    // The vowel of this area function (its file name, as "MRI\\Additional\\A-bart.txt" or its
    // stem), or null when nothing is published for it.
    const Vowel* find(const std::string& shapeFile) const;
    // The vowel nearest to (f1, f2) Hz, or null when the table has none.
    const Vowel* nearest(double f1, double f2) const;
    const std::vector<Vowel>& vowels() const { return vowels_; }

    // The model's difference from a published value, in per cent.
    static double percent(double model, double published) { return 100.0 * (model / published - 1.0); }

private:
    std::vector<Vowel> vowels_;
};

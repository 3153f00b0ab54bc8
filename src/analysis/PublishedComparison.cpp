/*
 * Builds one comparable vowel per measured row of the table, leaving out l-Leg, and pairs each
 * with the calculated row of the same shape when there is one. find() and nearest() search that
 * list in order.
 */
#include "analysis/PublishedComparison.h"

#include <cmath>

PublishedComparison::PublishedComparison(const PublishedFormants& table) {
    for (const PublishedFormants::Entry& entry : table.entries()) {
        if (entry.kind != "measured" || entry.shape == "l-Leg") continue;
        vowels_.push_back({entry.shape, entry, table.find(entry.shape, "calculated")});
    }
}

const PublishedComparison::Vowel* PublishedComparison::find(const std::string& shapeFile) const {
    // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so a bare stem is kept
    // whole.
    std::string stem = shapeFile.substr(shapeFile.find_last_of("\\/") + 1);
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".txt") == 0) stem.resize(stem.size() - 4);
    for (const Vowel& vowel : vowels_)
        if (vowel.shape == stem) return &vowel;
    return nullptr;
}

const PublishedComparison::Vowel* PublishedComparison::nearest(double f1, double f2) const {
    if (!(f1 > 0.0) || !(f2 > 0.0)) return nullptr;
    const Vowel* best = nullptr;
    double closest = 0.0;
    for (const Vowel& vowel : vowels_) {
        // Log ratios weigh relative error equally: F1 at half the published value counts as far
        // off as F2 at double. On a tie the earlier vowel wins.
        const double d1 = std::log(f1 / vowel.measured.f1), d2 = std::log(f2 / vowel.measured.f2);
        const double distance = d1 * d1 + d2 * d2;
        if (!best || distance < closest) {
            best = &vowel;
            closest = distance;
        }
    }
    return best;
}

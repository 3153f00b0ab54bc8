/*
 * Turns the --pitch text into time-ordered points and answers the pitch at any instant from them.
 * parse fills the contour one list item at a time and rejects the whole text at the first bad
 * item. hzAt relies on parse having kept the times non-decreasing, so it can binary-search the
 * points.
 */
#include "control/PitchContour.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "control/NumberText.h"
#include "settings/VoiceSettings.h"

using numbertext::listItems;
using numbertext::parseNumber;

bool PitchContour::parse(std::string_view text, PitchContour& contour, std::string& error) {
    // Cleared first, so points from an earlier text never mix in; after a failure the points read
    // before the bad item remain.
    contour.points_.clear();
    for (const std::string_view item : listItems(text)) {
        if (item.empty()) {
            error = "--pitch has an empty item; write e.g. \"110:0, 220:1.0, 165:1.5\" (Hz at seconds)";
            return false;
        }
        const std::size_t colon = item.find(':');
        Point point;
        if (colon == std::string_view::npos || !parseNumber(item.substr(0, colon), point.hz) ||
            !parseNumber(item.substr(colon + 1), point.seconds)) {
            error = "--pitch: \"" + std::string(item) + "\" is not HZ:SECONDS, e.g. 220:1.0";
            return false;
        }
        if (point.hz < VoiceSettings::kMinPitchHz || point.hz > VoiceSettings::kMaxPitchHz) {
            error = "--pitch: " + std::string(item) + " is outside 20 to 2000 Hz";
            return false;
        }
        // Equal times are accepted and make a jump: at that instant hzAt's search lands after both
        // points and interpolates from the later one.
        if (point.seconds < 0.0 ||
            (!contour.points_.empty() && point.seconds < contour.points_.back().seconds)) {
            error = "--pitch: the times must start at 0 or later and never go back (at \"" +
                    std::string(item) + "\")";
            return false;
        }
        contour.points_.push_back(point);
    }
    return true;
}

double PitchContour::hzAt(double seconds) const {
    // An empty contour answers 0, not a pitch.
    if (points_.empty()) return 0.0;
    if (seconds <= points_.front().seconds) return points_.front().hz;
    // The first point after `seconds`, found by halving (a long contour is asked every few
    // milliseconds for an hour); the segment before it holds `seconds`.
    const auto after = std::upper_bound(points_.begin(), points_.end(), seconds,
                                        [](double at, const Point& point) { return at < point.seconds; });
    // At or past the last point's time the search finds no later point, so the last pitch is held.
    if (after == points_.end()) return points_.back().hz;
    const Point& b = *after;
    const Point& a = *(after - 1);
    // No division by zero: upper_bound gives a.seconds <= seconds < b.seconds.
    const double fraction = (seconds - a.seconds) / (b.seconds - a.seconds);
    // Geometric glide: from 110 Hz to 220 Hz at fraction 0.5 gives 110 x 2^0.5 ≈ 155.6 Hz, halfway
    // in semitones rather than the arithmetic 165. Pitches are at least 20 Hz, so the ratio is
    // always defined.
    return a.hz * std::pow(b.hz / a.hz, fraction);
}

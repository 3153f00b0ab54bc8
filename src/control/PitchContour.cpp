#include "control/PitchContour.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "settings/VoiceSettings.h"

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool parseNumber(std::string_view text, double& value) {
    text = trimmed(text);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

}  // namespace

bool PitchContour::parse(std::string_view text, PitchContour& contour, std::string& error) {
    contour.points_.clear();
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t comma = text.find(',', begin);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view item = trimmed(text.substr(begin, comma - begin));
        begin = comma + 1;
        if (item.empty()) {
            if (comma == text.size() && !contour.points_.empty()) break;  // a trailing comma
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
    if (points_.empty()) return 0.0;
    if (seconds <= points_.front().seconds) return points_.front().hz;
    for (std::size_t i = 1; i < points_.size(); ++i) {
        const Point& b = points_[i];
        if (seconds >= b.seconds) continue;
        const Point& a = points_[i - 1];
        const double fraction = (seconds - a.seconds) / (b.seconds - a.seconds);
        return a.hz * std::pow(b.hz / a.hz, fraction);
    }
    return points_.back().hz;
}

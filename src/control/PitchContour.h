#pragma once

#include <string>
#include <string_view>
#include <vector>

// A melody line for the live voice: pitches at instants, "110:0, 220:1.0, 165:1.5" (Hz at
// seconds). Between two points the pitch glides on a logarithmic scale (constant semitones per
// second), which is how a voice slides; before the first point it holds the first pitch, after
// the last one the last pitch.
class PitchContour {
public:
    struct Point {
        double seconds = 0.0;
        double hz = 0.0;
    };

    // Parses the text form. Points must come in time order (equal times make a jump); pitches
    // must lie within the live voice's 20 .. 2000 Hz. False with a one-line reason otherwise.
    static bool parse(std::string_view text, PitchContour& contour, std::string& error);

    double hzAt(double seconds) const;
    double lastSeconds() const { return points_.empty() ? 0.0 : points_.back().seconds; }
    const std::vector<Point>& points() const { return points_; }
    bool empty() const { return points_.empty(); }

private:
    std::vector<Point> points_;
};

#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

class AreaFunction;

// The working shape of the tract as a tube a person can read: the cross-sectional area in cm² at
// each grid point, from the glottis (0 cm) to the lips, the points one spatial step apart. The
// model stores each point as the inverse of the equivalent circular diameter in 1/m, so the area
// is pi (d/2)^2 with d = 100 / value centimetres. The window copies the profile values under the
// engine lock and converts them here, outside it.
class TubeShape {
public:
    TubeShape() = default;
    // `values` are `count` profile values (1/m); `spatialStep` the grid spacing in metres.
    TubeShape(const float* values, std::size_t count, double spatialStep);
    TubeShape(const AreaFunction& shape, double spatialStep);

    // The area in cm² of a circle whose inverse diameter is `profileValue` 1/m (0 for values that
    // stand for no tube at all).
    static double areaOf(double profileValue);

    std::size_t size() const { return areas_.size(); }
    bool empty() const { return areas_.empty(); }
    double area(std::size_t point) const { return areas_[point]; }                                   // cm²
    double distance(std::size_t point) const { return 100.0 * step_ * static_cast<double>(point); }  // cm
    double length() const { return empty() ? 0.0 : distance(size() - 1); }                           // cm
    double largestArea() const;
    const std::vector<double>& areas() const { return areas_; }

    // Writes the areas as an area-function file: one area in cm² per line, glottis first, every
    // line ended by a line feed, so the shape loads again like any of the vowel files. Returns
    // false and a plain-language reason when the file cannot be written.
    bool save(const std::filesystem::path& file, std::string* problem = nullptr) const;

private:
    std::vector<double> areas_;
    double step_ = 0.0;
};

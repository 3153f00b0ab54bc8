/*
 * Builds each recipe's shape by copying a closure shape from the vowel table point by point, then
 * opening or completing its constriction in place. A stored point value is 100 divided by the
 * diameter, so a larger value is a narrower tract.
 */
#include "engine/ConsonantShapes.h"

#include <algorithm>
#include <cmath>

#include "engine/VowelTable.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// For example, a value of 50 gives d = 2 and an area of about 3.14 cm²; valueOf inverts this.
double areaOf(float value) {
    const double d = 100.0 / static_cast<double>(value);
    return 0.25 * pi * d * d;
}

float valueOf(double area) {
    return static_cast<float>(100.0 / std::sqrt(4.0 * area / pi));
}

}  // namespace

ConsonantShapes::ConsonantShapes(const VowelTable& vowels, std::uint16_t tractSections,
                                 AreaFunction::Placement placement, double pointSpacing) {
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        const AreaFunction* closure = vowels.shapeForVowel(recipes[i].closureVowel);
        // A recipe whose closure vowel has no shape or no table name keeps a null shape, which
        // shape() then returns.
        if (closure == nullptr) continue;
        const char* name = nullptr;
        for (const VowelTable::Entry& entry : VowelTable::entries())
            if (entry.vowelIndex == static_cast<int>(recipes[i].closureVowel)) name = entry.name;
        if (name == nullptr) continue;
        shapes_[i] = std::make_unique<AreaFunction>(name, tractSections, placement);
        // Start from the closure exactly as the table holds it.
        const std::int32_t points = closure->profile().count();
        for (std::int32_t k = 0; k < points; ++k) shapes_[i]->setValue(k, closure->value(k));
        openChannel(*shapes_[i], recipes[i], pointSpacing);
    }
}

ConsonantShapes::~ConsonantShapes() = default;

const AreaFunction* ConsonantShapes::shape(char symbol) const {
    for (std::size_t i = 0; i < recipes.size(); ++i)
        if (recipes[i].symbol == symbol) return shapes_[i].get();
    return nullptr;
}

void ConsonantShapes::openChannel(AreaFunction& shape, const Recipe& recipe, double pointSpacing) {
    const std::int32_t points = shape.profile().count();
    if (points < 2 || pointSpacing <= 0.0) return;
    // Skips the larynx tube. With 0.4 cm spacing, ceil(2.5 / 0.4) = 7, so the search starts at
    // point 7, clamped to the last point.
    const std::int32_t first =
        std::min(points - 1, static_cast<std::int32_t>(std::ceil(larynxLength / pointSpacing)));
    std::int32_t narrowest = first;
    for (std::int32_t i = first; i < points; ++i)
        if (shape.value(i) > shape.value(narrowest)) narrowest = i;  // a larger inverse diameter is narrower
    // The closure: the run of points narrower than the channel around the narrowest one.
    const bool closing = recipe.channelArea <= 0.0;
    const double run = closing ? closureRunArea : recipe.channelArea;
    // Grows the run both ways while the neighbours stay below the run area, but never before first
    // or past the last point.
    std::int32_t begin = narrowest, end = narrowest;
    while (begin > first && areaOf(shape.value(begin - 1)) < run) --begin;
    while (end + 1 < points && areaOf(shape.value(end + 1)) < run) ++end;
    const auto shift = static_cast<std::int32_t>(std::lround(recipe.shiftBack / pointSpacing));
    // For /S/ at 0.4 cm, lround(1.2 / 0.4) = 3. The old closure is first widened to at least 1.0
    // cm², then the run moves three points back, never before first.
    if (shift > 0) {
        for (std::int32_t i = begin; i <= end; ++i)
            if (areaOf(shape.value(i)) < recipe.frontArea) shape.setValue(i, valueOf(recipe.frontArea));
        begin = std::max(first, begin - shift);
        end = std::max(first, end - shift);
    }
    const float channel = closing ? AreaFunction::closedValue : valueOf(recipe.channelArea);
    for (std::int32_t i = begin; i <= end; ++i) shape.setValue(i, channel);
}

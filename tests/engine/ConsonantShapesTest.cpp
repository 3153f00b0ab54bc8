// The fricative and stop shapes made from the data's closures: each opens (or completes) the
// closure of its source shape where that closure is, with the stated channel, and leaves the rest
// of the tract as measured.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "area/AreaFunction.h"
#include "engine/ConsonantShapes.h"
#include "engine/VowelTable.h"

namespace {

double areaOf(float value) {
    const double d = 100.0 / static_cast<double>(value);
    return std::numbers::pi * d * d / 4.0;
}

// The point of smallest area past the larynx tube.
int narrowest(const AreaFunction& shape, double spacing) {
    const int first = static_cast<int>(std::ceil(ConsonantShapes::larynxLength / spacing));
    int m = first;
    for (int i = first; i < shape.profile().count(); ++i)
        if (shape.value(i) > shape.value(m)) m = i;
    return m;
}

}  // namespace

TEST(ConsonantShapesTest, FricativesOpenTheirClosuresToTheStatedChannel) {
    // The physical acoustics' grid at 44.1 kHz: 22 sections of 0.78 cm.
    const std::uint16_t sections = 22;
    const double spacing = 0.78;
    const VowelTable table(sections, AreaFunction::Placement::Centred);
    const ConsonantShapes shapes(table, sections, AreaFunction::Placement::Centred, spacing);
    for (const ConsonantShapes::Recipe& recipe : ConsonantShapes::recipes) {
        SCOPED_TRACE(std::string(1, recipe.symbol));
        const AreaFunction* shape = shapes.shape(recipe.symbol);
        ASSERT_NE(shape, nullptr);
        const AreaFunction* closure = table.shapeForVowel(recipe.closureVowel);
        const int m = narrowest(*shape, spacing);
        if (recipe.channelArea > 0.0) {
            EXPECT_NEAR(areaOf(shape->value(m)), recipe.channelArea, 1e-3 * recipe.channelArea);
        } else {
            EXPECT_EQ(shape->value(m), AreaFunction::closedValue);
        }
        // Where the channel lies: at the source's closure, or the stated distance behind it.
        const int closureAt = narrowest(*closure, spacing);
        const double behind = (closureAt - m) * spacing;
        EXPECT_LE(std::fabs(behind - recipe.shiftBack), 1.5 * spacing);
        // The glottis end and the lips (unless the closure is there) are as measured.
        EXPECT_EQ(shape->value(0), closure->value(0));
        if (closureAt < sections) {
            EXPECT_EQ(shape->value(sections), closure->value(sections));
        }
    }
    EXPECT_EQ(shapes.shape('q'), nullptr);
}

// Fuzz target: the area-function loader with its resampling onto the model grid. The first byte
// picks the section count (0 .. 249 as it stands; 250 .. 255 the counts 65530 .. 65535, where the
// point count wraps); the rest is the text of the area file. Whatever the text, the shape must
// have exactly sectionCount + 1 (16-bit) points, each a finite, positive inverse diameter between
// that of a 10 m wide section and that of a closed one (0.1 mm), since the models raise them to a
// power of up to 4 in single precision and divide by their sums. A refused file (a word that is not
// an area, comma decimals, every area zero) gives the uniform tube and says why; an accepted one
// read at least one area.
#include <cmath>
#include <cstdint>

#include "PrivateDirectory.h"
#include "area/AreaFunction.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    PrivateDirectory::enter(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint16_t sections =
        data[0] < 250 ? data[0] : static_cast<std::uint16_t>(65535 - (255 - data[0]));
    if (!PrivateDirectory::writeFile("InputFiles/VowelAreaFunctions/fuzz.txt", data + 1, size - 1)) return 0;

    const AreaFunction shape("fuzz", sections);
    const std::uint16_t points = static_cast<std::uint16_t>(sections + 1);
    check(shape.pointCount() == points);
    check(shape.profile().count() == points);
    for (std::int32_t i = 0; i < points; ++i) {
        const float value = shape.value(i);
        check(value >= 0.1f && value <= 10000.0f * 1.001f);
        check(value <= shape.maxValue() && value >= shape.minValue());
    }
    check(shape.value(points) == 0.0f && shape.value(-1) == 0.0f);
    check(shape.fileMissing() == !shape.problem().empty());
    check(shape.fileMissing() || shape.readCount() > 0);
    check(!shape.fileMissing() || shape.readCount() == 0);
    return 0;
}

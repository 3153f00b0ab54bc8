// The side walls of the physical mesh, run for all rows at once in vectors: every wall is the same
// mass on a spring with a history of its own, so a wave into one wall of a tube of even section
// comes back from that wall alone, exactly as from the one wall of a mesh of a single row, on
// every vector unit, whatever row and side it is and however many rows the vectors round up to.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "models/physical/PhysicalMeshEnds.h"
#include "realtime/VectorUnit.h"

namespace {

struct WallCase {
    std::size_t rows;
    std::size_t row;
    int side;  // 0 left, 1 right
};

class OneWall : public ::testing::TestWithParam<WallCase> {};

// The walls of a mesh with `rows` rows of `columns` junctions whose tables are `stride` apart,
// driven with one wave per wall and sample.
struct Walls {
    Walls(std::size_t rows, VectorUnit unit) : ends(rows, columns, 176400.0, 3.0), rows(rows) {
        ends.useVectorUnit(unit);
        // 2.5 cm across everywhere: every row has the same coupling to its walls.
        const std::vector<float> profile(rows + 1, 40.0f);
        ends.reshape(profile.data());
        for (std::vector<float>* table : {&in[0], &in[1], &back[0], &back[1]})
            table->assign(rows * stride, 0.0f);
    }
    // One sample with `wave` arriving at the wall of `row` on `side` and nothing at the others.
    void step(std::size_t row, int side, float wave) {
        std::fill(in[0].begin(), in[0].end(), 0.0f);
        std::fill(in[1].begin(), in[1].end(), 0.0f);
        in[side][row * stride] = wave;
        ends.walls(stride, in[0].data(), back[0].data(), in[1].data(), back[1].data());
    }
    float reflected(std::size_t row, int side) const { return back[side][row * stride]; }

    static constexpr std::size_t columns = 4;
    static constexpr std::size_t stride = columns + 1;
    PhysicalMeshEnds ends;
    std::size_t rows;
    std::vector<float> in[2], back[2];
};

TEST_P(OneWall, RingsAsTheOneWallOfASingleRowAndAloneInItsMesh) {
    const WallCase c = GetParam();
    for (VectorUnit unit : {VectorUnit::Baseline, VectorUnit::Avx2, VectorUnit::Avx512}) {
        if (!vectorUnitAvailable(unit)) continue;
        SCOPED_TRACE(vectorUnitName(unit));
        Walls alone(1, unit), mesh(c.rows, unit);
        bool rang = false;
        for (int n = 0; n < 400; ++n) {
            // A pulse and its echo; then the walls ring on with nothing arriving.
            const float wave = n == 0 ? 1.0f : n == 3 ? -0.5f : 0.0f;
            alone.step(0, c.side, wave);
            mesh.step(c.row, c.side, wave);
            ASSERT_EQ(mesh.reflected(c.row, c.side), alone.reflected(0, c.side)) << "sample " << n;
            if (n > 3 && alone.reflected(0, c.side) != 0.0f) rang = true;
            for (std::size_t r = 0; r < c.rows; ++r) {
                for (int side = 0; side < 2; ++side) {
                    if (r == c.row && side == c.side) continue;
                    ASSERT_EQ(mesh.reflected(r, side), 0.0f)
                        << "row " << r << " side " << side << " sample " << n;
                }
            }
        }
        EXPECT_TRUE(rang) << "the wall gave back nothing of its own motion";
    }
}

INSTANTIATE_TEST_SUITE_P(Walls, OneWall,
                         ::testing::Values(WallCase{1, 0, 1}, WallCase{8, 3, 1}, WallCase{9, 0, 0},
                                           WallCase{9, 8, 1}, WallCase{63, 62, 0}, WallCase{63, 31, 1}));

}  // namespace

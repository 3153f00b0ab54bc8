// The 2D waveguide mesh: the first samples of an impulse in a tiny even tube, the impedance
// blending across the width, and the resonances of a uniform tube.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "area/AreaFunction.h"
#include "models/ModelTestSupport.h"
#include "models/classic/WaveguideMesh.h"
#include "settings/SynthSettings.h"

using namespace modeltest;

namespace {

using Mesh = Driven<WaveguideMesh>;

class WaveguideMeshTest : public ScratchDirectoryTest {
protected:
    std::unique_ptr<Mesh> build(const std::vector<double>& excitation) {
        auto mesh = std::make_unique<Mesh>(&settings);
        mesh->buildSources();
        mesh->shapeChanged();
        mesh->feedGlottal(&settings, excitation);
        settings.glottisOn = true;
        settings.glottalMix = 1.0f;
        return mesh;
    }

    SynthSettings settings;
};

struct TinyMeshCase {
    std::uint16_t rows;
    std::vector<double> outputs;
};

class TinyMeshTest : public WaveguideMeshTest, public ::testing::WithParamInterface<TinyMeshCase> {};

TEST_P(TinyMeshTest, ImpulseInAnEvenTubeLeavesTheLipsOnSchedule) {
    const TinyMeshCase& tiny = GetParam();
    prepare(settings, 22050, 2);
    settings.tractSections = tiny.rows;
    settings.tractWidthJunctions = 3;
    writeUniformTube(scratch);  // profile value 50 everywhere
    // Half an impulse: the lips count the one inner column as the three of the 44.1 kHz grid, so a
    // whole one would leave them at 3 x 1.9 x 0.2 = 1.12 and clip.
    auto mesh = build(impulse(100, 0.5));
    ASSERT_NEAR(mesh->workingShape().value(0), 50.0f, 1e-3);
    for (std::size_t i = 0; i < tiny.outputs.size(); ++i) {
        EXPECT_NEAR(mesh->nextSample(), tiny.outputs[i], 5e-5) << "sample " << i;
    }
}

// 0.560025 is exact (1.5 x 0.37335, 0.3734 to four decimals at a whole impulse counted once):
// checking against a rounded figure would leave no room for float rounding at all.
INSTANTIATE_TEST_SUITE_P(Rows, TinyMeshTest,
                         ::testing::Values(TinyMeshCase{2, {0.0, 0.0, 0.285, 0.560025}},
                                           TinyMeshCase{1, {0.0, 0.57, 0.55005}}),
                         [](const auto& info) { return std::to_string(info.param.rows) + "Rows"; });

TEST_F(WaveguideMeshTest, UniformShapeGivesOneImpedanceEverywhere) {
    prepare(settings, 44100, 2);
    writeUniformTube(scratch);
    WaveguideMesh mesh(&settings);
    mesh.buildSources();
    mesh.shapeChanged();
    const float z = static_cast<float>(std::pow(mesh.workingShape().value(0), 2.0));
    for (std::size_t i = 0; i < settings.tractSections; ++i) {
        for (std::size_t j = 0; j < settings.tractWidthJunctions; ++j) {
            ASSERT_NEAR(mesh.zUp(i, j), z, 1e-6 * z);
            ASSERT_NEAR(mesh.zDown(i, j), z, 1e-6 * z);
            ASSERT_NEAR(mesh.zLeft(i, j), z, 1e-6 * z);
            ASSERT_NEAR(mesh.zRight(i, j), z, 1e-6 * z);
        }
    }
}

TEST_F(WaveguideMeshTest, WidthWeightsPullTheSidesTowardsTheWidestSection) {
    prepare(settings, 44100, 2);  // 15 rows, 5 columns
    writeStartingShape(scratch, {1.0, 4.0, 2.0, 0.5, 3.0});
    WaveguideMesh mesh(&settings);
    mesh.buildSources();
    mesh.shapeChanged();
    const std::size_t rows = settings.tractSections;
    const std::size_t columns = settings.tractWidthJunctions;
    const double zMin = std::pow(mesh.workingShape().minValue(), 2.0);
    const double edge[] = {0.904509, 0.345492, 0.0, 0.345492, 0.904509, 0.0};

    for (std::size_t i = 0; i < rows; ++i) {
        const double a = std::pow(mesh.workingShape().value(static_cast<std::int32_t>(i)), 2.0);
        const double b = std::pow(mesh.workingShape().value(static_cast<std::int32_t>(i) + 1), 2.0);
        for (std::size_t j = 0; j < columns; ++j) {
            // The waveguide on the glottis side of junction (i, j) joins the corners of point i
            // at the column's two edges; the lip side those of point i + 1.
            const double up = a - (a - zMin) * (edge[j] + edge[j + 1]) / 2.0;
            const double down = b - (b - zMin) * (edge[j] + edge[j + 1]) / 2.0;
            EXPECT_NEAR(mesh.zUp(i, j), up, 1e-5 * up) << i << "," << j;
            EXPECT_NEAR(mesh.zDown(i, j), down, 1e-5 * down) << i << "," << j;
            // Neighbours agree on the waveguide they share.
            if (i + 1 < rows) {
                EXPECT_EQ(mesh.zDown(i, j), mesh.zUp(i + 1, j)) << i << "," << j;
            }
            if (j + 1 < columns) {
                EXPECT_EQ(mesh.zRight(i, j), mesh.zLeft(i, j + 1)) << i << "," << j;
            }
        }
    }
}

// A uniform tube closed at the glottis and open at the lips resonates at odd multiples of a
// quarter wavelength; the mesh's plane wave travels at c along the tract at low frequencies.
class MeshResonanceTest : public WaveguideMeshTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(MeshResonanceTest, UniformTubeResonatesNearTheQuarterWaveFrequencies) {
    const std::uint32_t rate = GetParam();
    prepare(settings, rate, 2);
    writeUniformTube(scratch);
    const std::size_t length = 1 << 16;
    auto mesh = build(impulse(length));
    std::vector<double> response;
    for (std::size_t i = 0; i < length; ++i) response.push_back(mesh->nextSample());

    const double tubeLength = settings.tractSections * spatialStep(rate, 2);
    const std::vector<double> peaks = resonancePeaks(magnitudeSpectrum(response), double(rate) / length, 2);
    ASSERT_EQ(peaks.size(), 2u);
    for (int k = 1; k <= 2; ++k) {
        const double expected = (2 * k - 1) * 343.0 / (4.0 * tubeLength);
        EXPECT_NEAR(peaks[k - 1], expected, 0.05 * expected) << "resonance " << k;
    }
}

TEST_F(WaveguideMeshTest, SameTractSoundsEquallyLoudAtEveryRate) {
    // A 1 ms raised-cosine puff into the same uniform tube at the lowest and the highest rate:
    // the finer grid has 17 inner lip columns instead of 1, but the sound leaving the lips is the
    // same plane wave, so its peak must not grow with the rate (summing the columns would make
    // it about 17 times louder and clip it).
    std::vector<double> peaks;
    for (const std::uint32_t rate : {22050u, 176400u}) {
        prepare(settings, rate, 2);
        writeUniformTube(scratch);
        const std::size_t puff = rate / 1000;
        std::vector<double> excitation(rate / 10, 0.0);
        for (std::size_t i = 0; i < puff; ++i)
            excitation[i] = 0.05 * (1.0 - std::cos(2.0 * 3.141592653589793 * double(i) / double(puff)));
        auto mesh = build(excitation);
        double peak = 0.0;
        for (std::size_t i = 0; i < excitation.size() / 2; ++i)
            peak = std::max(peak, std::abs(double(mesh->nextSample())));
        ASSERT_LT(peak, 1.0) << rate << " Hz: the output clipped";
        peaks.push_back(peak);
    }
    EXPECT_GT(peaks[1] / peaks[0], 0.5);
    EXPECT_LT(peaks[1] / peaks[0], 2.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, MeshResonanceTest, ::testing::Values(88200u, 176400u),
                         ::testing::PrintToStringParamName());

}  // namespace

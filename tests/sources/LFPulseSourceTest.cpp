/*
 * Builds LF pulse tables the way the model does and checks them against reference figures. The
 * fixture sets rate, preset and fundamental in one settings record, constructs the source and
 * calls build() once. figuresOf then scans the table in a single pass for its extremes, the place
 * of the minimum, the mean and finiteness. Most tests compare those figures with the expected
 * shape: zero flow at the start, a -1 peak at te, zero net flow and a closed phase after tc. Other
 * tests cover table length per rate, presets without timings of their own, fundamentals the source
 * rejects, and the optional LFInput.wav dump.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

#include "WavProbe.h"
#include "settings/SynthSettings.h"
#include "sources/LFPulseSource.h"
#include "support/ScratchDirectory.h"

namespace {

// Builds LF sources the way the model does: settings of a run, construct, build once.
class LFPulseSourceTest : public ScratchDirectoryTest {
protected:
    // Each call overwrites the fixture's single settings record before constructing, so every
    // source built from one fixture points at the same record, which holds the values of the
    // latest call.
    std::unique_ptr<LFPulseSource> build(std::uint32_t sampleRate, std::uint32_t preset = 0,
                                         float frequency = 110.0f) {
        settings.sampleRate = sampleRate;
        settings.lfPreset = preset;
        settings.glottalFrequency = frequency;
        auto source = std::make_unique<LFPulseSource>(&settings);
        source->build();
        return source;
    }

    // Fields that build() does not set keep their fresh-record values, so dumpSources stays clear
    // unless a test sets it before calling build().
    SynthSettings settings;
};

// The minimum starts at the largest double and the maximum at its negative, so the first entry
// replaces both; on an empty table minimumAt stays -1 and mean stays 0.
struct TableFigures {
    double minimum = std::numeric_limits<double>::max();
    double maximum = -std::numeric_limits<double>::max();
    std::int32_t minimumAt = -1;
    double mean = 0.0;
    bool finite = true;
};

// The comparison is strict, so minimumAt is the first index of the minimum if the value repeats;
// the mean divides by length() only when the table is not empty.
TableFigures figuresOf(const LFPulseSource& source) {
    TableFigures f;
    const double* table = source.table().data();
    double sum = 0.0;
    for (std::int32_t i = 0; i < source.length(); ++i) {
        if (!std::isfinite(table[i])) f.finite = false;
        if (table[i] < f.minimum) {
            f.minimum = table[i];
            f.minimumAt = i;
        }
        f.maximum = std::max(f.maximum, table[i]);
        sum += table[i];
    }
    f.mean = source.length() > 0 ? sum / source.length() : 0.0;
    return f;
}

// At 44100 Hz and 110 Hz a period is 400.9 samples, truncated to 400; at 1000 entries per sample
// that gives 400000 entries, and te at 0.78 of the table is entry 312000.
TEST_F(LFPulseSourceTest, ModalPulseAt44100HzMatchesTheReferenceFigures) {
    const auto source = build(44100);
    EXPECT_EQ(source->periodSamples(), 400);
    EXPECT_EQ(source->length(), 400000);
    EXPECT_EQ(source->table().count(), 400000);
    EXPECT_TRUE(source->searchesConverged());
    EXPECT_NEAR(source->epsilon(), 3.927e6, 0.001e6);
    EXPECT_NEAR(source->alpha(), 3.580e5, 0.001e5);
    EXPECT_NEAR(source->omegaG(), 5.760e5, 0.001e5);
    EXPECT_NEAR(source->e0(), 0.09765, 0.00001);

    const TableFigures figures = figuresOf(*source);
    EXPECT_EQ(source->table().get(0), 0.0) << "the open phase starts from zero flow";
    EXPECT_NEAR(figures.minimum, -1.0, 1e-5) << "the main excitation reaches -Ee";
    EXPECT_EQ(figures.minimumAt, 312000) << "at te = 0.78 T0";
    EXPECT_NEAR(figures.maximum, 0.3111, 0.0001);
    EXPECT_LT(std::fabs(figures.mean), 1e-9) << "zero net flow over the period";
}

// teRatio and tcRatio are fractions of the table length: where the negative peak must fall, and
// from where every entry must be zero.
struct PresetCase {
    std::uint32_t preset;
    double e0;
    double teRatio;
    double tcRatio;
};

class LFPresetTest : public LFPulseSourceTest, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(LFPresetTest, PulseHasZeroNetFlowItsPeakAtTeAndAClosedPhaseAfterTc) {
    const PresetCase c = GetParam();
    const auto source = build(44100, c.preset);
    EXPECT_TRUE(source->searchesConverged());
    EXPECT_NEAR(source->e0(), c.e0, 0.0001);

    const TableFigures figures = figuresOf(*source);
    EXPECT_NEAR(figures.minimum, -1.0, 1e-5);
    // The peak may fall one table entry either side of teRatio times the length.
    EXPECT_NEAR(figures.minimumAt, c.teRatio * source->length(), 1.0);
    EXPECT_LT(std::fabs(figures.mean), 1e-9);

    // Closed phase: the glottis stays shut from tc to the end of the period, and only from there.
    const auto closing = static_cast<std::int32_t>(std::ceil(c.tcRatio * source->length()));
    // Every entry after ceil(tc * length) must be exactly zero; a nonzero entry two before it
    // shows the closed phase does not start much earlier than tc.
    for (std::int32_t i = closing + 1; i < source->length(); ++i) ASSERT_EQ(source->table().get(i), 0.0) << i;
    EXPECT_NE(source->table().get(closing - 2), 0.0);
}

INSTANTIATE_TEST_SUITE_P(VoiceQualities, LFPresetTest,
                         ::testing::Values(PresetCase{1, 0.09253, 0.554, 0.582},
                                           PresetCase{2, 0.05605, 0.596, 0.72},
                                           PresetCase{3, 0.2637, 0.66, 0.771}),
                         [](const auto& info) { return "Preset" + std::to_string(info.param.preset); });

// Each period is truncated to whole samples: 22050/110 = 200.45 gives 200, 88200/110 = 801.8 gives
// 801, 176400/110 = 1603.6 gives 1603, each times 1000 entries.
TEST_F(LFPulseSourceTest, TableHoldsAThousandEntriesPerOutputSampleOfATruncatedPeriod) {
    const struct {
        std::uint32_t rate;
        std::int32_t samples;
    } cases[] = {{22050, 200}, {44100, 400}, {88200, 801}, {176400, 1603}};
    for (const auto& c : cases) {
        const auto source = build(c.rate);
        EXPECT_EQ(source->periodSamples(), c.samples) << c.rate;
        EXPECT_EQ(source->length(), c.samples * 1000) << c.rate;
        EXPECT_EQ(source->sampleRate(), static_cast<std::int32_t>(c.rate));
        // The scaled period is what the table spans; its instants are a thousandth of seconds.
        EXPECT_FLOAT_EQ(source->params().t0, (1.0f / 110.0f) / 1000.0f);
    }
}

// Entry i of preset 6 should be the modal step g[i]-g[i-1] over the mean of the two; at i = 1 the
// modal g[0] is 0, so the ratio is g1/(g1/2) = 2 whatever g1 is. Indices 312000 and 312001
// straddle the negative peak.
TEST_F(LFPulseSourceTest, Preset6IsTheRatioOfPulseIncrementsToFlowIncrements) {
    const auto modal = build(44100, 0);
    const auto ratio = build(44100, 6);
    ASSERT_EQ(ratio->length(), modal->length());
    EXPECT_EQ(ratio->table().get(0), 0.0);
    EXPECT_EQ(ratio->table().get(1), 2.0) << "U[1] - U[0] is g[1] / 2";
    EXPECT_DOUBLE_EQ(ratio->e0(), modal->e0()) << "preset 6 has the modal timing";
    for (const std::int32_t i : {1000, 150000, 312000, 312001, 399999}) {
        const double g0 = modal->table().get(i - 1);
        const double g1 = modal->table().get(i);
        EXPECT_NEAR(ratio->table().get(i), (g1 - g0) / ((g0 + g1) * 0.5),
                    1e-6 * std::fabs(ratio->table().get(i)))
            << i;
    }
    EXPECT_TRUE(figuresOf(*ratio).finite);
}

// Presets 4, 5, 7 and 1000 must give a table identical, entry for entry, to preset 0.
TEST_F(LFPulseSourceTest, PresetWithoutATimingOfItsOwnUsesTheModalTiming) {
    const auto modal = build(22050, 0);
    for (const std::uint32_t preset : {4u, 5u, 7u, 1000u}) {
        const auto other = build(22050, preset);
        ASSERT_EQ(other->length(), modal->length()) << preset;
        EXPECT_EQ(other->e0(), modal->e0()) << preset;
        EXPECT_TRUE(
            std::equal(modal->table().data(), modal->table().data() + modal->length(), other->table().data()))
            << preset;
    }
}

// In the scaled time unit the pulse shape does not depend on the period, so across the voice
// range the searches land on the same amplitude and the pulse keeps its zero net flow.
TEST_F(LFPulseSourceTest, SearchesConvergeAcrossTheVoiceRange) {
    // The 110 Hz amplitude of each preset is the reference the other fundamentals must match to
    // 1e-6.
    for (const std::uint32_t preset : {0u, 1u, 2u, 3u}) {
        const double e0At110 = build(22050, preset)->e0();
        for (const float frequency : {60.0f, 220.0f, 440.0f, 880.0f}) {
            const auto source = build(22050, preset, frequency);
            EXPECT_TRUE(source->searchesConverged()) << preset << " " << frequency;
            EXPECT_NEAR(source->e0(), e0At110, 1e-6) << preset << " " << frequency;
            EXPECT_LT(std::fabs(figuresOf(*source).mean), 1e-7) << preset << " " << frequency;
        }
    }
}

// At 20 Hz the amplitude search's fixed step overshoots through zero; the guard stops it on the
// last positive amplitude instead of taking the logarithm of a negative number or looping on.
TEST_F(LFPulseSourceTest, AmplitudeSearchThatOvershootsStopsOnItsLastGoodValues) {
    // At 20 Hz a 22050 Hz period is 1102.5 samples, truncated to 1102, so the table still has
    // 1102000 entries even though the search did not converge.
    const auto source = build(22050, 0, 20.0f);
    EXPECT_FALSE(source->searchesConverged());
    EXPECT_GT(source->e0(), 0.0);
    EXPECT_TRUE(std::isfinite(source->alpha()));
    EXPECT_EQ(source->length(), 1102000);
    EXPECT_TRUE(figuresOf(*source).finite);
}

// Zero, negative, NaN, infinite, 10 Hz and 30000 Hz fundamentals all leave the table empty, and
// get(0) on that empty table is expected to read 0.
TEST_F(LFPulseSourceTest, UnusableFundamentalGivesAnEmptyTable) {
    for (const float frequency : {0.0f, -110.0f, std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(), 10.0f, 30000.0f}) {
        const auto source = build(22050, 0, frequency);
        EXPECT_EQ(source->length(), 0) << frequency;
        EXPECT_TRUE(source->table().empty()) << frequency;
        EXPECT_EQ(source->table().get(0), 0.0);
    }
}

// 40 periods of 400 samples give 16000 samples; each must equal the one 400 earlier, so the dump
// repeats one period, whose peak at entry 312000 lands on output sample 312.
TEST_F(LFPulseSourceTest, DumpHoldsTheRequestedPeriodsAtTheOutputRate) {
    settings.dumpSources = true;
    settings.dumpPeriods = 40;
    const auto source = build(44100);

    const WavProbe dump = WavProbe::read("LFInput.wav");
    ASSERT_TRUE(dump.valid);
    EXPECT_EQ(dump.sampleRate, 44100u);
    EXPECT_EQ(dump.channels, 1);
    EXPECT_EQ(dump.bitsPerSample, 16);
    ASSERT_EQ(dump.samples.size(), 16000u);
    for (std::size_t i = 400; i < dump.samples.size(); ++i)
        ASSERT_EQ(dump.samples[i], dump.samples[i - 400]) << i;
    EXPECT_EQ(dump.samples[0], 0);
    EXPECT_EQ(dump.samples[312], -32767) << "the negative peak is the loudest sample";
    EXPECT_EQ(filesInWorkingDirectory(), std::vector<std::string>{"LFInput.wav"}) << "no temporary file left";
}

// With zero periods the file holds only the 44-byte header and reports no data bytes.
TEST_F(LFPulseSourceTest, DumpOfZeroPeriodsIsAnEmptyFile) {
    settings.dumpSources = true;
    settings.dumpPeriods = 0;
    build(44100);
    const WavProbe dump = WavProbe::read("LFInput.wav");
    ASSERT_TRUE(dump.valid);
    EXPECT_EQ(dump.dataBytes, 0u);
    EXPECT_EQ(std::filesystem::file_size("LFInput.wav"), 44u);
}

// dumpPeriods alone writes nothing; the fresh record leaves dumpSources clear.
TEST_F(LFPulseSourceTest, NothingIsWrittenWhenDumpSourcesIsClear) {
    settings.dumpPeriods = 40;
    const auto source = build(44100);
    EXPECT_TRUE(filesInWorkingDirectory().empty());
}

}  // namespace

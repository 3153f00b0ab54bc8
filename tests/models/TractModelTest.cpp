// The model base: lip filter, excitation mix, glides, slider feedback, clipping, mute and the
// output recording, driven through a model whose wave step the test scripts.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "area/AreaFunction.h"
#include "models/ModelTestSupport.h"
#include "models/TractModel.h"
#include "models/classic/BiquadFilter.h"
#include "models/classic/WaveguideChain.h"
#include "models/classic/WaveguideMesh.h"
#include "realtime/EngineLock.h"
#include "settings/SliderMailbox.h"
#include "settings/SynthSettings.h"

using namespace modeltest;

namespace {

// A model without acoustics: its wave step returns the values of a script and keeps every
// excitation value it was handed, so the base's frame can be watched from outside.
class ScriptedModel : public TractModel {
public:
    using TractModel::TractModel;

    std::vector<double> script;
    std::vector<float> excitations;
    int shapeChanges = 0;

    void shapeChanged() override { ++shapeChanges; }
    void feedGlottal(SynthSettings* settings, const std::vector<double>& values) {
        useGlottalSource(std::make_unique<FixedSource>(settings, values));
    }
    void feedNoise(SynthSettings* settings, const std::vector<double>& values) {
        useNoiseSource(std::make_unique<FixedSource>(settings, values));
    }
    const ExcitationSource* noise() const { return noiseSource(); }

protected:
    double advance(float e) override {
        excitations.push_back(e);
        const std::size_t index = excitations.size() - 1;
        return index < script.size() ? script[index] : 0.0;
    }
};

class TractModelTest : public ScratchDirectoryTest {
protected:
    void SetUp() override {
        prepare(settings, 22050, 1);
        writeStartingShape(scratch, {3.0, 2.5, 2.0, 1.5, 1.0, 1.5, 2.0, 4.0});
    }

    // A second shape of the run's size, for glide targets.
    std::unique_ptr<AreaFunction> loadShape(const std::string& name, const std::vector<double>& areas) {
        std::string text;
        for (double area : areas) text += std::to_string(area) + "\n";
        scratch.writeFile("InputFiles/VowelAreaFunctions/" + name + ".txt", text);
        return std::make_unique<AreaFunction>(name, settings.tractSections);
    }

    static bool sameProfile(const AreaFunction& a, const AreaFunction& b) {
        for (std::int32_t i = 0; i < a.pointCount(); ++i) {
            if (a.value(i) != b.value(i)) return false;
        }
        return true;
    }

    SynthSettings settings;
};

// ---- Lip filter ------------------------------------------------------------------------------

struct LipFilterCase {
    std::uint32_t sampleRate;
    float a1;
    float b;
};

class LipFilterTest : public TractModelTest, public ::testing::WithParamInterface<LipFilterCase> {};

TEST_P(LipFilterTest, LipFilterIsAFirstOrderLowPassAt1500HzForTheRate) {
    const LipFilterCase& expected = GetParam();
    prepare(settings, expected.sampleRate, 1);
    ScriptedModel model(&settings);
    model.buildSources();
    const BiquadFilter& filter = model.lipFilter();
    EXPECT_NEAR(filter.a1, expected.a1, 1e-7);
    EXPECT_NEAR(filter.b0, expected.b, 1e-7);
    EXPECT_NEAR(filter.b1, expected.b, 1e-7);
    EXPECT_EQ(filter.a2, 0.0f);
    EXPECT_EQ(filter.b2, 0.0f);
    EXPECT_EQ(filter.gain, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(AllRates, LipFilterTest,
                         ::testing::Values(LipFilterCase{22050, -0.64334750f, 0.17832625f},
                                           LipFilterCase{44100, -0.80625159f, 0.096874215f},
                                           LipFilterCase{88200, -0.89847100f, 0.050764494f},
                                           LipFilterCase{176400, -0.94794965f, 0.026025172f}),
                         [](const auto& info) { return std::to_string(info.param.sampleRate); });

TEST(BiquadFilterTest, LipFilterPassesDirectCurrentWithUnitGain) {
    BiquadFilter filter;
    filter.setFirstOrderLowPass(1500.0, 22050.0);
    float y = 0.0f;
    for (int i = 0; i < 200; ++i) y = filter.step(1.0f);
    EXPECT_NEAR(y, 1.0f, 1e-5);
    EXPECT_EQ(filter.y0, y);
    EXPECT_EQ(filter.x0, 1.0f);
}

TEST(BiquadFilterTest, GainScalesTheOutputAndLeavesTheRecursionAlone) {
    // The lips reflect -0.85 of the low frequencies: a constant input settles to gain x the unit
    // DC gain, and the filter's history holds the ungained low-passed wave.
    BiquadFilter filter;
    filter.setFirstOrderLowPass(1500.0, 44100.0);
    filter.gain = -0.85f;
    float y = 0.0f;
    for (int i = 0; i < 400; ++i) y = filter.step(1.0f);
    EXPECT_NEAR(y, -0.85f, 1e-5);
    EXPECT_NEAR(filter.y1, 1.0f, 1e-5);
    // High frequencies are hardly reflected: an alternating input dies away.
    for (int i = 0; i < 400; ++i) y = filter.step(i % 2 ? 1.0f : -1.0f);
    EXPECT_LT(std::abs(y), 0.01f);
}

// ---- Excitation ------------------------------------------------------------------------------

TEST_F(TractModelTest, NoiseOnlyExcitationFollowsTheGlottalMix) {
    ScriptedModel model(&settings);
    model.buildSources();
    settings.glottisOn = false;
    settings.noiseOn = true;

    settings.glottalMix = 1.0f;
    for (int i = 0; i < 500; ++i) model.nextSample();
    for (float e : model.excitations) ASSERT_EQ(e, 0.0f);

    // Mix 0: the noise table itself, scaled by 0.4, one entry per sample, continuing where the
    // first half left its read position.
    settings.glottalMix = 0.0f;
    model.excitations.clear();
    for (int i = 0; i < 500; ++i) model.nextSample();
    const CountedArray<double>& noise = model.noise()->table();
    bool someNoise = false;
    for (int i = 0; i < 500; ++i) {
        ASSERT_NEAR(model.excitations[i], 0.4 * noise.get(500 + i), 1e-7) << "sample " << i;
        someNoise = someNoise || model.excitations[i] != 0.0f;
    }
    EXPECT_TRUE(someNoise);
}

TEST_F(TractModelTest, GlottalTableWrapsAtItsEndAndRestartsFromZero) {
    ScriptedModel model(&settings);
    model.feedGlottal(&settings, {0.25, 0.5, 0.75});
    settings.glottisOn = true;
    settings.glottalMix = 1.0f;
    for (int i = 0; i < 5; ++i) model.nextSample();
    model.glottalPos = 0;  // the panel switching the glottis on again
    model.nextSample();
    EXPECT_EQ(model.excitations, (std::vector<float>{0.25f, 0.5f, 0.75f, 0.25f, 0.5f, 0.25f}));
}

TEST_F(TractModelTest, BothSourcesMixByTheBalance) {
    ScriptedModel model(&settings);
    model.feedGlottal(&settings, {0.5, -0.5});
    model.feedNoise(&settings, {0.25});
    settings.glottisOn = true;
    settings.noiseOn = true;
    settings.glottalMix = 0.75f;
    model.nextSample();
    model.nextSample();
    // noise 0.25 x 0.4 = 0.1 weighted 0.25, glottal weighted 0.75
    EXPECT_NEAR(model.excitations[0], 0.1 * 0.25 + 0.75 * 0.5, 1e-7);
    EXPECT_NEAR(model.excitations[1], 0.1 * 0.25 - 0.75 * 0.5, 1e-7);
}

// The audio callback asks for blocks of samples, and a block reads its excitation at once:
// wherever a table ends within a block, or a block ends on a table's last entry, the reading goes
// on from the table's first entry exactly as one sample at a time; a read position beyond the
// table reads silence and counts on until it wraps into the table; an empty table keeps counting.
struct BlockReadCase {
    const char* name;
    std::size_t tableLength;
    std::uint32_t startPosition;
};

class ExcitationInBlocksTest : public TractModelTest, public ::testing::WithParamInterface<BlockReadCase> {
protected:
    // What one sample at a time reads from a wrapping table, from `position` on.
    static std::vector<double> readOneByOne(const std::vector<double>& table, std::uint32_t& position,
                                            std::size_t count) {
        const auto length = static_cast<std::uint32_t>(table.size());
        std::vector<double> values;
        for (std::size_t i = 0; i < count; ++i) {
            values.push_back(position < length ? table[position] : 0.0);
            ++position;
            if (position >= length) position -= length;
        }
        return values;
    }

    // Plays `count` samples in blocks of assorted sizes, a few shorter than one hold of the lock.
    static void playInBlocks(TractModel& model, std::size_t count) {
        constexpr std::size_t sizes[] = {16, 16, 3, 16, 9, 1};
        float out[16];
        for (std::size_t done = 0, turn = 0; done < count; ++turn) {
            const std::size_t block = std::min(sizes[turn % std::size(sizes)], count - done);
            model.nextSamples(out, block);
            done += block;
        }
    }
};

TEST_P(ExcitationInBlocksTest, TablesWrapWhereverTheyEndWithinABlock) {
    const BlockReadCase& run = GetParam();
    constexpr std::size_t count = 61;
    std::vector<double> table(run.tableLength);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<double>(i + 1) / 64.0;

    for (const bool glottal : {true, false}) {
        SCOPED_TRACE(glottal ? "glottal table" : "noise table");
        ScriptedModel model(&settings);
        settings.glottisOn = glottal;
        settings.noiseOn = !glottal;
        settings.glottalMix = glottal ? 1.0f : 0.0f;
        if (glottal) {
            model.feedGlottal(&settings, table);
            model.glottalPos = static_cast<std::int32_t>(run.startPosition);
        } else {
            model.feedNoise(&settings, table);
            model.noisePos = static_cast<std::int32_t>(run.startPosition);
        }
        playInBlocks(model, count);

        std::uint32_t position = run.startPosition;
        const std::vector<double> expected = readOneByOne(table, position, count);
        ASSERT_EQ(model.excitations.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            const float want = static_cast<float>(glottal ? expected[i] : 0.4 * expected[i]);
            ASSERT_FLOAT_EQ(model.excitations[i], want) << "sample " << i;
        }
        EXPECT_EQ(static_cast<std::uint32_t>(glottal ? model.glottalPos.load() : model.noisePos.load()),
                  position);
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, ExcitationInBlocksTest,
                         ::testing::Values(BlockReadCase{"ShorterThanABlock", 3, 0},
                                           BlockReadCase{"EndsWithTheFirstBlock", 16, 0},
                                           BlockReadCase{"EndsWithinABlock", 17, 5},
                                           BlockReadCase{"EndsWithinALaterBlock", 40, 30},
                                           BlockReadCase{"PositionJustBeyondTheTable", 10, 12},
                                           BlockReadCase{"PositionFarBeyondTheTable", 4, 100},
                                           BlockReadCase{"EmptyTable", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TractModelTest, LiveVoiceInBlocksSoundsAsOneSampleAtATime) {
    settings.glottisOn = true;
    settings.noiseOn = true;
    settings.glottalMix = 0.75f;
    settings.voice.live = true;
    ScriptedModel single(&settings);
    single.buildSources();
    ScriptedModel blocks(&settings);
    blocks.buildSources();
    for (int i = 0; i < 700; ++i) single.nextSample();
    constexpr std::size_t sizes[] = {16, 5, 16, 1, 13};
    float out[16];
    for (std::size_t done = 0, turn = 0; done < 700; ++turn) {
        const std::size_t block = std::min<std::size_t>(sizes[turn % std::size(sizes)], 700 - done);
        blocks.nextSamples(out, block);
        done += block;
    }
    EXPECT_EQ(blocks.excitations, single.excitations);
    EXPECT_EQ(blocks.glottalPos.load(), 0) << "the recorded train stands still while the live voice plays";
    float loudest = 0.0f;
    for (float e : single.excitations) loudest = std::max(loudest, std::abs(e));
    EXPECT_GT(loudest, 0.1f) << "the live voice must sound for the comparison to mean anything";
}

TEST_F(TractModelTest, EmptyGlottalTableIsSilent) {
    ScriptedModel model(&settings);
    model.feedGlottal(&settings, {});
    settings.glottisOn = true;
    for (int i = 0; i < 10; ++i) model.nextSample();
    for (float e : model.excitations) EXPECT_EQ(e, 0.0f);
}

// ---- Glides ----------------------------------------------------------------------------------

TEST_F(TractModelTest, ShapeGlideReachesItsTargetAfterLengthPlusOneSamplesAndEndsOnTheNext) {
    auto target = loadShape("Target", {1.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 0.5});
    SliderMailbox mailbox;
    settings.areaSliders = &mailbox;
    settings.sectionsPerSlider = 12.0f / 15.0f;
    settings.sliderScale = 1e-7f;
    ScriptedModel model(&settings);
    const std::uint32_t length = 11025;  // 0.5 s at 22050 Hz

    model.beginShapeGlide(target.get(), length);
    for (std::uint32_t sample = 1; sample <= length + 2; ++sample) {
        model.nextSample();
        if (sample == length) {
            EXPECT_FALSE(sameProfile(model.workingShape(), *target)) << "target reached early";
        }
        if (sample == length + 1) {
            EXPECT_TRUE(sameProfile(model.workingShape(), *target)) << "target not reached";
            EXPECT_TRUE(model.shapeGlideActive());
        }
    }
    EXPECT_FALSE(model.shapeGlideActive());
    EXPECT_EQ(model.shapeChanges, static_cast<int>(length + 1));
    std::array<std::int32_t, SliderMailbox::capacity> positions{};
    EXPECT_EQ(mailbox.take(positions), 15);
}

TEST_F(TractModelTest, ShapeGlideInterpolatesLinearlyFromTheSnapshot) {
    auto target = loadShape("Target", {1.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 0.5});
    ScriptedModel model(&settings);
    std::vector<float> start;
    for (std::int32_t i = 0; i < model.workingShape().pointCount(); ++i)
        start.push_back(model.workingShape().value(i));

    model.beginShapeGlide(target.get(), 100);
    for (int sample = 0; sample < 26; ++sample) model.nextSample();  // fractions 0 .. 25/100
    for (std::int32_t i = 0; i < model.workingShape().pointCount(); ++i) {
        EXPECT_NEAR(model.workingShape().value(i), start[i] + (target->value(i) - start[i]) * 0.25f, 1e-4)
            << i;
    }
}

// A glide that begins while another runs keeps the running count, so it ends when the first would
// have; it moves from the shape reached to its own target over what is left of the count, so the
// shape does not jump where it begins.
TEST_F(TractModelTest, SecondGlideContinuesTheCountFromTheShapeReached) {
    auto first = loadShape("First", {1.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 0.5});
    auto second = loadShape("Second", {6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 1.0, 1.0});
    ScriptedModel model(&settings);
    const std::uint32_t length = 1000;

    model.beginShapeGlide(first.get(), length);
    for (int sample = 0; sample < 400; ++sample) model.nextSample();  // count now 400
    std::vector<float> reached;
    for (std::int32_t i = 0; i < model.workingShape().pointCount(); ++i) {
        reached.push_back(model.workingShape().value(i));
    }

    model.beginShapeGlide(second.get(), length);
    model.nextSample();  // the new glide starts where the first left the shape
    for (std::int32_t i = 0; i < model.workingShape().pointCount(); ++i)
        EXPECT_EQ(model.workingShape().value(i), reached[i]) << i;
    for (int sample = 1; sample < 301; ++sample) model.nextSample();  // count 700: half of its way
    for (std::int32_t i = 0; i < model.workingShape().pointCount(); ++i) {
        EXPECT_NEAR(model.workingShape().value(i), reached[i] + (second->value(i) - reached[i]) * 0.5f, 1e-4)
            << i;
    }
    for (int sample = 301; sample < 600; ++sample) model.nextSample();
    EXPECT_FALSE(sameProfile(model.workingShape(), *second));
    model.nextSample();  // 601 samples after the second begin: count 1000, fraction 1
    EXPECT_TRUE(sameProfile(model.workingShape(), *second));
    EXPECT_TRUE(model.shapeGlideActive());
    model.nextSample();
    EXPECT_FALSE(model.shapeGlideActive());
}

TEST_F(TractModelTest, GlidesTakingTurnsAtTheStartShapeNeverMoveTheShapeByMoreThanAStep) {
    // Vowel glides interrupting one another, and slider glides (which take the start shape anew
    // too) beginning in the middle of a vowel glide: from one sample to the next no point moves
    // by more than a glide's own step. Before, each new start shape was interpolated as if it had
    // been taken at count 0, and the shape jumped by the fraction already done.
    auto first = loadShape("First", {1.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 0.5});
    auto second = loadShape("Second", {6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 1.0, 1.0});
    ScriptedModel model(&settings);
    const std::int32_t points = model.workingShape().pointCount();
    std::vector<float> before(static_cast<std::size_t>(points));
    double largestStep = 0.0;
    const auto step = [&] {
        for (std::int32_t i = 0; i < points; ++i) before[i] = model.workingShape().value(i);
        model.nextSample();
        for (std::int32_t i = 0; i < points; ++i)
            largestStep = std::max(largestStep, double(std::fabs(model.workingShape().value(i) - before[i])));
    };
    model.beginShapeGlide(first.get(), 1000);
    for (int sample = 0; sample < 500; ++sample) step();
    model.beginShapeGlide(second.get(), 800);  // count 500 of 800: the way left is 300 samples
    for (int sample = 0; sample < 100; ++sample) step();
    model.beginSectionGlide(3, model.workingShape().value(3) * 2.0f, 200);
    for (int sample = 0; sample < 100; ++sample) step();
    model.beginShapeGlide(first.get(), 750);  // count 700 of 750
    for (int sample = 0; sample < 300; ++sample) step();
    EXPECT_FALSE(model.shapeGlideActive());
    EXPECT_EQ(model.workingShape().value(0), first->value(0));  // and every glide got where it went
    // Profile values here are inverse diameters of some tens to some hundreds per metre; the
    // largest honest step is the last glide's: its whole way over 50 samples.
    double way = 0.0;
    for (std::int32_t i = 0; i < points; ++i)
        way = std::max(way, double(std::fabs(first->value(i) - second->value(i))));
    EXPECT_LT(largestStep, way / 20.0);
}

TEST_F(TractModelTest, GlideOfNoLengthJumpsToItsTarget) {
    auto target = loadShape("Target", {1.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 0.5});
    ScriptedModel model(&settings);
    model.beginShapeGlide(target.get(), 0);
    model.nextSample();
    EXPECT_TRUE(sameProfile(model.workingShape(), *target));
    model.nextSample();
    EXPECT_FALSE(model.shapeGlideActive());

    model.beginSectionGlide(2, 42.0f, 0);
    model.nextSample();
    EXPECT_EQ(model.workingShape().value(2), 42.0f);
}

TEST_F(TractModelTest, SectionGlideMovesOnePointAndLeavesTheSlidersAlone) {
    SliderMailbox mailbox;
    settings.areaSliders = &mailbox;
    ScriptedModel model(&settings);
    std::vector<float> start;
    for (std::int32_t i = 0; i < model.workingShape().pointCount(); ++i)
        start.push_back(model.workingShape().value(i));
    const std::uint32_t length = 220;  // 0.01 s at 22050 Hz

    model.beginSectionGlide(3, 77.0f, length);
    for (int sample = 0; sample < 111; ++sample) model.nextSample();  // fraction 110 / 220
    EXPECT_NEAR(model.workingShape().value(3), start[3] + (77.0f - start[3]) * 0.5f, 1e-4);
    for (int sample = 111; sample < 221; ++sample) model.nextSample();
    EXPECT_EQ(model.workingShape().value(3), 77.0f);
    EXPECT_TRUE(model.sectionGlideActive());
    model.nextSample();
    EXPECT_FALSE(model.sectionGlideActive());
    for (std::int32_t i = 0; i < model.workingShape().pointCount(); ++i) {
        if (i != 3) {
            EXPECT_EQ(model.workingShape().value(i), start[i]) << i;
        }
    }
    std::array<std::int32_t, SliderMailbox::capacity> positions{};
    EXPECT_EQ(mailbox.take(positions), 0);
}

// ---- Slider feedback across threads ----------------------------------------------------------

TEST_F(TractModelTest, VowelAndSliderGlidesTogetherRecomputeTheCoefficientsOncePerSample) {
    auto target = loadShape("Target", {1.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 0.5});
    ScriptedModel model(&settings);
    model.beginShapeGlide(target.get(), 100);
    model.beginSectionGlide(3, 77.0f, 50);
    for (int sample = 0; sample < 60; ++sample) model.nextSample();
    EXPECT_TRUE(model.shapeGlideActive());
    EXPECT_FALSE(model.sectionGlideActive());
    EXPECT_EQ(model.shapeChanges, 60) << "one update per sample while both glides run";
    model.nextSample();
    EXPECT_EQ(model.shapeChanges, 61);
}

// The window thread's requests wait for the next sample; the sound must be the very same as if
// each command had run at once. Both models play one script of commands (two of a kind in a row,
// both kinds at once, an area power change), one by the immediate calls, one by requests.
template <class Model>
class FedModel : public Model {
public:
    FedModel(SynthSettings* settings, const std::vector<double>& pulse) : Model(settings) {
        this->useGlottalSource(std::make_unique<FixedSource>(settings, pulse));
        this->shapeChanged();
    }
};

template <class Model>
void expectRequestsSoundLikeImmediateCommands(SynthSettings& settings, const AreaFunction& first,
                                              const AreaFunction& second) {
    std::vector<double> pulse(220, 0.0);
    for (std::size_t i = 0; i < 40; ++i) pulse[i] = std::sin(3.14159 * i / 40.0);
    settings.glottisOn = true;
    settings.areaPower = 2.0f;
    FedModel<Model> immediate(&settings, pulse);
    FedModel<Model> requested(&settings, pulse);
    const int samples = 3000;
    for (int sample = 0; sample < samples; ++sample) {
        switch (sample) {
            case 10:
                immediate.beginShapeGlide(&first, 500);
                requested.requestShapeGlide(&first, 500);
                break;
            case 200:  // a second of the same kind replaces the first
                immediate.beginSectionGlide(2, 30.0f, 300);
                immediate.beginSectionGlide(4, 90.0f, 100);
                requested.requestSectionGlide(2, 30.0f, 300);
                requested.requestSectionGlide(4, 90.0f, 100);
                break;
            case 800:
                settings.areaPower = 2.5f;
                immediate.shapeChanged();
                requested.requestShapeChanged();
                break;
            case 1200:  // both kinds at once, and a jump
                immediate.beginShapeGlide(&second, 0);
                immediate.beginShapeGlide(&first, 700);
                immediate.beginSectionGlide(6, 20.0f, 250);
                requested.requestShapeGlide(&second, 0);
                requested.requestSectionGlide(6, 20.0f, 250);
                requested.requestShapeGlide(&first, 700);
                break;
            default:
                break;
        }
        const float a = immediate.nextSample();
        const float b = requested.nextSample();
        ASSERT_EQ(a, b) << "sample " << sample;
    }
}

TEST_F(TractModelTest, RequestedGlidesSoundExactlyLikeImmediateOnesInBothModels) {
    auto first = loadShape("First", {1.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 0.5});
    auto second = loadShape("Second", {6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 1.0, 1.0});
    {
        SCOPED_TRACE("chain");
        expectRequestsSoundLikeImmediateCommands<WaveguideChain>(settings, *first, *second);
    }
    prepare(settings, 22050, 2);
    auto firstRows = loadShape("First", {1.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 0.5});
    auto secondRows = loadShape("Second", {6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 1.0, 1.0});
    {
        SCOPED_TRACE("mesh");
        expectRequestsSoundLikeImmediateCommands<WaveguideMesh>(settings, *firstRows, *secondRows);
    }
}

TEST_F(TractModelTest, SliderPositionsReachTheWindowThreadThroughTheMailboxWhileAVowelGlides) {
    prepare(settings, 44100, 1);  // 23 profile points, one per slider at the first 15
    SliderMailbox mailbox;
    settings.areaSliders = &mailbox;
    settings.sectionsPerSlider = 1.0f;
    settings.areaPower = 2.0f;
    settings.sliderScale =
        static_cast<float>(std::abs(std::pow(1.0 / 100.0, 2.0) - std::pow(1.0 / 20.0, 2.0)) / 2000.0);
    auto target = loadShape("Target", {3.0, 2.5, 2.0, 1.5, 1.0, 1.5, 2.0, 4.0});

    // The target shape stands for chosen slider positions, mapped to profile values the way the
    // panel maps a slider position: value = (1 / ((range - position) * scale))^(1 / power).
    std::array<std::int32_t, 15> wanted{};
    for (int i = 0; i < 15; ++i) {
        wanted[i] = 100 + 120 * i;
        const double powered = 1.0 / ((2000 - wanted[i]) * static_cast<double>(settings.sliderScale.load()));
        target->setValue(i, static_cast<float>(std::pow(powered, 1.0 / 2.0)));
    }

    ScriptedModel model(&settings);
    EngineLock engineLock;
    model.setEngineLock(&engineLock);
    {
        std::lock_guard<EngineLock> hold(engineLock);
        model.beginShapeGlide(target.get(), 22050);
    }

    // The audio thread runs the glide to its end; the window thread drains the mailbox on its
    // own schedule and takes the engine lock now and then, as the panel does when it reads the
    // shape. Neither ever waits for the other beyond one sample's hold of the lock.
    std::atomic<bool> finished{false};
    std::thread audio([&] {
        while (true) {
            model.nextSample();
            std::lock_guard<EngineLock> hold(engineLock);
            if (!model.shapeGlideActive()) break;
        }
        finished = true;
    });
    std::array<std::int32_t, SliderMailbox::capacity> positions{};
    int deliveries = 0;
    while (!finished) {
        if (mailbox.take(positions) == 15) ++deliveries;
        {
            std::lock_guard<EngineLock> hold(engineLock);
            (void)model.workingShape().value(0);
        }
        std::this_thread::yield();
    }
    audio.join();
    if (mailbox.take(positions) == 15) ++deliveries;

    EXPECT_GE(deliveries, 1);
    for (int i = 0; i < 15; ++i) EXPECT_NEAR(positions[i], wanted[i], 1) << "slider " << i;
}

TEST_F(TractModelTest, SliderFeedbackClampsIntoTheSliderRange) {
    SliderMailbox mailbox;
    settings.areaSliders = &mailbox;
    settings.sectionsPerSlider = 12.0f / 15.0f;
    settings.sliderScale = 0.0f;  // every value maps beyond the top
    auto target = loadShape("Target", {1.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 0.5});
    ScriptedModel model(&settings);
    model.beginShapeGlide(target.get(), 10);
    for (int sample = 0; sample < 12; ++sample) model.nextSample();
    std::array<std::int32_t, SliderMailbox::capacity> positions{};
    ASSERT_EQ(mailbox.take(positions), 15);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(positions[i], 0) << i;

    settings.sliderScale = 1e9f;  // every value maps below the bottom
    model.beginShapeGlide(target.get(), 10);
    for (int sample = 0; sample < 12; ++sample) model.nextSample();
    ASSERT_EQ(mailbox.take(positions), 15);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(positions[i], 1999) << i;
}

// ---- Clipping, mute and the output recording -------------------------------------------------

TEST_F(TractModelTest, OutputIsClippedBeforeItIsRecordedAndMuteSilencesOnlyTheReturnedValue) {
    {
        ScriptedModel model(&settings);
        model.script = {1.7, 0.5, -3.0, 1.7};
        settings.writeOutput = true;
        EXPECT_EQ(model.nextSample(), 1.0f);
        EXPECT_EQ(model.nextSample(), 0.5f);
        EXPECT_EQ(model.nextSample(), -1.0f);
        model.muted = true;
        EXPECT_EQ(model.nextSample(), 0.0f);
    }
    // Peak-normalised: the clipped 1.0 is full scale, so 0.5 is half of it.
    EXPECT_EQ(wavSamples("Output.wav"), (std::vector<std::int16_t>{32767, 16383, -32767, 32767}));
}

struct RecordingCase {
    const char* name;
    bool earlierFile;
    bool record;
    bool keepsEarlierFile;
};

class OutputFileTest : public TractModelTest, public ::testing::WithParamInterface<RecordingCase> {};

TEST_P(OutputFileTest, OutputFileIsWrittenUnlessItWouldWipeAnEarlierRecordingWithNothing) {
    const RecordingCase& run = GetParam();
    const std::string earlier = "an earlier run's recording";
    if (run.earlierFile) scratch.writeFile("Output.wav", earlier);
    {
        ScriptedModel model(&settings);
        model.script = std::vector<double>(100, 0.25);
        settings.writeOutput = run.record;
        for (int i = 0; i < 100; ++i) model.nextSample();
    }
    ASSERT_TRUE(std::filesystem::exists("Output.wav"));
    std::ifstream file("Output.wav", std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (run.keepsEarlierFile) {
        EXPECT_EQ(content, earlier);
    } else {
        EXPECT_EQ(content.size(), 44u + (run.record ? 200u : 0u));
        EXPECT_EQ(wavSamples("Output.wav").size(), run.record ? 100u : 0u);
    }
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        EXPECT_EQ(entry.path().filename().string().rfind("WavData_", 0), std::string::npos)
            << "temporary file left behind: " << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, OutputFileTest,
                         ::testing::Values(RecordingCase{"SilentRunKeepsEarlierFile", true, false, true},
                                           RecordingCase{"SilentRunWritesEmptyFile", false, false, false},
                                           RecordingCase{"RecordingReplacesEarlierFile", true, true, false},
                                           RecordingCase{"RecordingWritesFile", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Missing inputs --------------------------------------------------------------------------

TEST_F(TractModelTest, UnreadableInputsAreNamedInPlainWords) {
    scratch.writeFile("InputFiles/VowelAreaFunctions/MRI/Additional/A-bart.txt", "no areas here\n");
    scratch.writeFile("InputFiles/Glottal/LFVib750ms22050.wav", "not a wave file");
    ScriptedModel model(&settings);
    model.buildSources();
    const std::vector<std::string> missing = model.missingInputs();
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_NE(missing[0].find("InputFiles/VowelAreaFunctions/MRI/Additional/A-bart.txt"), std::string::npos)
        << missing[0];
    EXPECT_NE(missing[1].find("InputFiles/Glottal/LFVib750ms22050.wav"), std::string::npos) << missing[1];
}

TEST_F(TractModelTest, ShippedInputsAreFound) {
    std::filesystem::remove_all("InputFiles");  // fall back to the data beside the program
    ScriptedModel model(&settings);
    model.buildSources();
    EXPECT_TRUE(model.missingInputs().empty()) << model.missingInputs().front();
}

}  // namespace

// The fast models against the reference oracle: sample by sample, the same numbers (within float
// rounding) while a user glides between vowels, moves sliders, changes the area power and
// switches the lip filter, in both models at every rate the panel offers, on every vector unit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "models/ModelTestSupport.h"
#include "models/classic/WaveguideChain.h"
#include "models/classic/WaveguideMesh.h"
#include "models/nose/PhysicalNasalBranch.h"
#include "models/physical/PhysicalChain.h"
#include "models/reference/ReferenceChain.h"
#include "models/reference/ReferenceMesh.h"
#include "models/reference/ReferencePhysicalChain.h"
#include "models/reference/ReferencePhysicalMesh.h"
#include "models/reference/TractScript.h"
#include "realtime/VectorUnit.h"
#include "settings/SynthSettings.h"

namespace {

// Every vector unit the models are compiled for; a run plays on those this processor has (the
// others are skipped and named in the test's report).
constexpr VectorUnit everyUnit[] = {VectorUnit::Baseline, VectorUnit::Avx2, VectorUnit::Avx512};

void noteUnitsMissing() {
    std::string missing;
    for (VectorUnit unit : everyUnit)
        if (!vectorUnitAvailable(unit))
            missing += std::string(missing.empty() ? "" : " ") + vectorUnitName(unit);
    if (!missing.empty()) ::testing::Test::RecordProperty("units_not_on_this_processor", missing);
}

// Largest difference allowed, as a fraction of the reference signal's peak: the fast path may
// round differently (float instead of double, cached admittances, the power by square roots),
// never compute something else.
constexpr double tolerance = 1e-5;

struct Comparison {
    double peak = 0.0;
    double largestError = 0.0;
    std::size_t worstSample = 0;
};

Comparison compare(const std::vector<float>& fast, const std::vector<float>& reference) {
    Comparison result;
    for (std::size_t n = 0; n < reference.size(); ++n) {
        result.peak = std::max(result.peak, std::abs(static_cast<double>(reference[n])));
        const double error = std::abs(static_cast<double>(fast[n]) - reference[n]);
        if (error > result.largestError) {
            result.largestError = error;
            result.worstSample = n;
        }
    }
    return result;
}

// Fails unless the fast model stayed within the tolerance; the relative error is kept in the
// test report (--gtest_output=xml) so that the margin can be read off.
void expectWithinTolerance(const Comparison& result, double audiblePeak, double allowed = tolerance) {
    std::ostringstream relative;
    relative << std::scientific << std::setprecision(2) << result.largestError / result.peak;
    ::testing::Test::RecordProperty("relative_error", relative.str());
    ASSERT_GT(result.peak, audiblePeak) << "the script must make sound for the comparison to mean anything";
    EXPECT_LT(result.largestError, allowed * result.peak)
        << "worst at sample " << result.worstSample << " of a peak of " << result.peak;
}

class ModelEquivalence : public ScratchDirectoryTest {
protected:
    // Settings as the panel leaves them at Run, with both excitations sounding.
    void prepareRun(std::uint32_t sampleRate, std::uint16_t dimension, float areaPower) {
        modeltest::prepare(settings, sampleRate, dimension);
        settings.areaPower = areaPower;
        settings.glottisOn = true;
        settings.noiseOn = true;
        settings.glottalMix = 0.8f;
        initialPower = areaPower;
    }

    // Plays the script on a fresh tract from the run's initial settings, as the engine starts it:
    // one sample at a time, or (inBlocks) in blocks of assorted sizes between the script's steps.
    template <typename Tract, typename Start>
    std::vector<float> render(const std::vector<tractscript::Step>& script, double seconds, Start&& start,
                              bool inBlocks = false) {
        settings.areaPower = initialPower;
        settings.lipFilterOn = true;
        settings.velumArea = 0.0f;
        // The shapes as the engine's vowel table loads them for the run's acoustics.
        const tractscript::Shapes shapes(script, settings.tractSections,
                                         settings.acoustics == Acoustics::Physical
                                             ? AreaFunction::Placement::Centred
                                             : AreaFunction::Placement::Spread);
        const std::uint32_t count = tractscript::samplesOf(settings, seconds);
        std::vector<float> out;
        out.reserve(count);
        Tract tract(&settings);
        start(tract);
        tract.shapeChanged();
        if (inBlocks) {
            if constexpr (std::is_base_of_v<TractModel, Tract>)
                playInBlocks(tract, script, shapes, count, out);
        } else {
            tractscript::play(tract, settings, script, shapes, count, [&](float y) { out.push_back(y); });
        }
        return out;
    }

    // tractscript::play with nextSamples: each step at the very sample it is due, the samples
    // between two steps in blocks shorter, as long as and longer than one hold of the lock.
    void playInBlocks(TractModel& tract, const std::vector<tractscript::Step>& script,
                      const tractscript::Shapes& shapes, std::uint32_t count, std::vector<float>& out) {
        constexpr std::size_t sizes[] = {16, 1, 37, 16, 5, 250, 15, 17};
        out.assign(count, 0.0f);
        std::size_t next = 0;
        std::size_t turn = 0;
        for (std::uint32_t n = 0; n < count;) {
            while (next < script.size() && tractscript::samplesOf(settings, script[next].atSeconds) <= n) {
                tractscript::apply(script[next], tract, settings, shapes);
                ++next;
            }
            std::uint32_t until = count;
            if (next < script.size())
                until = std::min(until, tractscript::samplesOf(settings, script[next].atSeconds));
            const std::size_t block = std::min<std::size_t>(sizes[turn++ % std::size(sizes)], until - n);
            tract.nextSamples(out.data() + n, block);
            n += static_cast<std::uint32_t>(block);
        }
    }

    // The fast model of the run's dimension against its reference. The mesh is played once on
    // every vector unit this processor has; all of them must give the very same samples.
    void expectReferenceNumbers(const std::vector<tractscript::Step>& script, double seconds,
                                double audiblePeak) {
        if (settings.dimension == 1) {
            const auto reference = render<ReferenceChain>(script, seconds, [](ReferenceChain&) {});
            const auto fast =
                render<WaveguideChain>(script, seconds, [](WaveguideChain& chain) { chain.buildSources(); });
            expectWithinTolerance(compare(fast, reference), audiblePeak);
            return;
        }
        expectMeshFollows<ReferenceMesh>(script, seconds, audiblePeak, tolerance);
    }

    // The fast mesh against the given reference, played once on every vector unit this processor
    // has; all of them must give the very same samples.
    template <typename Reference>
    void expectMeshFollows(const std::vector<tractscript::Step>& script, double seconds, double audiblePeak,
                           double allowed) {
        const auto reference = render<Reference>(script, seconds, [](Reference&) {});
        std::vector<float> baseline;
        noteUnitsMissing();
        for (VectorUnit unit : everyUnit) {
            if (!vectorUnitAvailable(unit)) continue;
            SCOPED_TRACE(vectorUnitName(unit));
            const auto fast = render<WaveguideMesh>(script, seconds, [unit](WaveguideMesh& mesh) {
                mesh.buildSources();
                mesh.useVectorUnit(unit);
                ASSERT_EQ(mesh.vectorUnit(), unit);
            });
            expectWithinTolerance(compare(fast, reference), audiblePeak, allowed);
            if (unit == VectorUnit::Baseline) {
                baseline = fast;
            } else {
                EXPECT_TRUE(fast == baseline) << "the vector units disagree";
            }
        }
    }

    // The fast model through the script with a nasal tract of this length (0: none).
    template <typename Model>
    std::vector<float> renderFast(const std::vector<tractscript::Step>& script, double seconds,
                                  float nasalLength) {
        settings.nasalLength = nasalLength;
        return render<Model>(script, seconds, [](Model& model) { model.buildSources(); });
    }

    SynthSettings settings;
    float initialPower = 2.0f;
};

struct RunCase {
    std::uint16_t dimension;
    std::uint32_t sampleRate;
};

std::string runName(const ::testing::TestParamInfo<RunCase>& info) {
    return std::string(info.param.dimension == 1 ? "Chain" : "Mesh") + std::to_string(info.param.sampleRate);
}

class EveryModelAndRate : public ModelEquivalence, public ::testing::WithParamInterface<RunCase> {};

TEST_P(EveryModelAndRate, FastModelFollowsTheReferenceThroughTwoSecondsOfUse) {
    prepareRun(GetParam().sampleRate, GetParam().dimension, 2.0f);
    expectReferenceNumbers(tractscript::userAtWork(), 2.0, 1e-2);
}

// The audio callback makes its buffer in blocks (TractModel::nextSamples): every sample is the
// one the model makes one at a time, to the last bit, through glides and still stretches, lips
// that shut and part, and a velum that opens and closes, in both models and both acoustics.
struct BlockRun {
    const char* name;
    std::uint16_t dimension;
    std::uint32_t sampleRate;
    Acoustics acoustics;
};

class BlocksAndSingleSamples : public ModelEquivalence, public ::testing::WithParamInterface<BlockRun> {};

TEST_P(BlocksAndSingleSamples, BlocksOfAnySizeMakeTheSamplesMadeOneAtATime) {
    const BlockRun& run = GetParam();
    prepareRun(run.sampleRate, run.dimension, 2.0f);
    settings.acoustics = run.acoustics;
    settings.nasalLength = 0.11f;
    const std::pair<const char*, std::vector<tractscript::Step>> scripts[] = {
        {"user", tractscript::userAtWork()},
        {"lips", tractscript::lipsAtWork()},
        {"nasals", tractscript::nasalsAtWork()}};
    for (const auto& [what, script] : scripts) {
        SCOPED_TRACE(what);
        const auto start = [](TractModel& model) { model.buildSources(); };
        const auto single = run.dimension == 1 ? render<WaveguideChain>(script, 1.4, start)
                                               : render<WaveguideMesh>(script, 1.4, start);
        const auto blocks = run.dimension == 1 ? render<WaveguideChain>(script, 1.4, start, true)
                                               : render<WaveguideMesh>(script, 1.4, start, true);
        ASSERT_EQ(single.size(), blocks.size());
        ASSERT_GT(compare(single, single).peak, 1e-2) << "the script must make sound";
        const auto differ = std::mismatch(single.begin(), single.end(), blocks.begin());
        EXPECT_TRUE(differ.first == single.end())
            << "first different at sample " << (differ.first - single.begin()) << ": " << *differ.first
            << " one at a time, " << *differ.second << " in blocks";
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, BlocksAndSingleSamples,
                         ::testing::Values(BlockRun{"Chain22050", 1, 22050, Acoustics::Classic},
                                           BlockRun{"Chain176400", 1, 176400, Acoustics::Classic},
                                           BlockRun{"ChainPhysical22050", 1, 22050, Acoustics::Physical},
                                           BlockRun{"Mesh22050", 2, 22050, Acoustics::Classic},
                                           BlockRun{"MeshPhysical22050", 2, 22050, Acoustics::Physical}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Runs, EveryModelAndRate,
                         ::testing::Values(RunCase{1, 22050}, RunCase{1, 44100}, RunCase{1, 88200},
                                           RunCase{1, 176400}, RunCase{2, 22050}, RunCase{2, 44100},
                                           RunCase{2, 88200}, RunCase{2, 176400}),
                         runName);

// Behind (nearly) shut lips the chain radiates only what flows out and its walls damp every wave;
// the fast chain follows its reference while the lips shut and part in vowel and slider glides.
class LipsAtEveryRate : public ModelEquivalence, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(LipsAtEveryRate, FastChainFollowsTheReferenceAsTheLipsShutAndPart) {
    prepareRun(GetParam(), 1, 2.0f);
    expectReferenceNumbers(tractscript::lipsAtWork(), 1.4, 1e-2);
}

INSTANTIATE_TEST_SUITE_P(Rates, LipsAtEveryRate, ::testing::Values(22050u, 44100u, 88200u, 176400u));

// The nasal tract: with the velum closed the models are the models without a nasal tract, to the
// last bit, whatever the user does; with it open the chain's three-port junction, the mesh's
// junction in the port row's wall and the branch follow the reference through velum moves, vowel
// glides, sliders at the port, the lip filter switch and an area power change.
class NasalTract : public ModelEquivalence, public ::testing::WithParamInterface<RunCase> {};

TEST_P(NasalTract, ClosedVelumLeavesEverySampleAsWithoutANasalTract) {
    prepareRun(GetParam().sampleRate, GetParam().dimension, 2.0f);
    const auto script = tractscript::userAtWork();
    if (settings.dimension == 1) {
        EXPECT_TRUE(renderFast<WaveguideChain>(script, 1.0, 0.11f) ==
                    renderFast<WaveguideChain>(script, 1.0, 0.0f));
    } else {
        EXPECT_TRUE(renderFast<WaveguideMesh>(script, 1.0, 0.11f) ==
                    renderFast<WaveguideMesh>(script, 1.0, 0.0f));
    }
}

TEST_P(NasalTract, OpenVelumFollowsTheReference) {
    prepareRun(GetParam().sampleRate, GetParam().dimension, 2.0f);
    settings.nasalLength = 0.11f;
    expectReferenceNumbers(tractscript::nasalsAtWork(), 1.3, 1e-2);
    // The branch must have been heard: the same script without a nasal tract sounds different.
    const auto script = tractscript::nasalsAtWork();
    const Comparison difference = settings.dimension == 1
                                      ? compare(renderFast<WaveguideChain>(script, 1.3, 0.11f),
                                                renderFast<WaveguideChain>(script, 1.3, 0.0f))
                                      : compare(renderFast<WaveguideMesh>(script, 1.3, 0.11f),
                                                renderFast<WaveguideMesh>(script, 1.3, 0.0f));
    EXPECT_GT(difference.largestError, 0.05 * difference.peak);
}

INSTANTIATE_TEST_SUITE_P(Runs, NasalTract,
                         ::testing::Values(RunCase{1, 22050}, RunCase{1, 44100}, RunCase{1, 88200},
                                           RunCase{1, 176400}, RunCase{2, 22050}, RunCase{2, 44100},
                                           RunCase{2, 88200}, RunCase{2, 176400}),
                         runName);

// The physical mesh's nasal port: with the velum closed the mesh is the mesh without a nasal
// tract, to the last bit, through two seconds of use at every rate; with it open (the nasals'
// script: opening, closing to 0, reopening while still gliding, glides to /m/, /A/ and /n/) the
// nostrils are heard: the output moves by more than a twentieth of its peak. That the open port
// computes the right numbers is PhysicalMeshAtEveryRate's "Nasals" runs, against the reference.
class NasalTractPhysical : public ModelEquivalence, public ::testing::WithParamInterface<std::uint32_t> {
protected:
    void prepare() {
        prepareRun(GetParam(), 2, 2.0f);
        settings.acoustics = Acoustics::Physical;
    }
};

TEST_P(NasalTractPhysical, ClosedVelumLeavesEverySampleAsWithoutANasalTract) {
    prepare();
    const auto script = tractscript::userAtWork();
    EXPECT_TRUE(renderFast<WaveguideMesh>(script, 2.0, 0.11f) ==
                renderFast<WaveguideMesh>(script, 2.0, 0.0f));
}

TEST_P(NasalTractPhysical, OpenVelumIsHeardThroughTheNostrils) {
    prepare();
    const auto script = tractscript::nasalsAtWork();
    const Comparison difference =
        compare(renderFast<WaveguideMesh>(script, 1.3, 0.11f), renderFast<WaveguideMesh>(script, 1.3, 0.0f));
    ASSERT_GT(difference.peak, 1e-2);
    EXPECT_GT(difference.largestError, 0.05 * difference.peak);
}

INSTANTIATE_TEST_SUITE_P(Rates, NasalTractPhysical, ::testing::Values(22050u, 44100u, 88200u, 176400u));

// The physical chain's nasal branch: with the velum closed the chain is the chain without a nasal
// tract, to the last bit, through two seconds of use; with it open the three-port loaded junction,
// the branch's walls and losses and the nostrils' radiation follow the physical reference through
// velum moves (opening, closing to 0, reopening while gliding), vowel glides to /m/, /A/ and /n/
// and a slider at the port.
class PhysicalNasalTract : public ModelEquivalence, public ::testing::WithParamInterface<std::uint32_t> {
protected:
    void prepare() {
        prepareRun(GetParam(), 1, 2.0f);
        settings.acoustics = Acoustics::Physical;
    }
};

TEST_P(PhysicalNasalTract, ClosedVelumLeavesEverySampleAsWithoutANasalTract) {
    prepare();
    const auto script = tractscript::userAtWork();
    EXPECT_TRUE(renderFast<WaveguideChain>(script, 2.0, 0.11f) ==
                renderFast<WaveguideChain>(script, 2.0, 0.0f));
}

TEST_P(PhysicalNasalTract, OpenVelumFollowsThePhysicalReference) {
    prepare();
    settings.nasalLength = 0.11f;
    const auto script = tractscript::nasalsAtWork();
    const auto reference = render<ReferencePhysicalChain>(script, 1.3, [](ReferencePhysicalChain&) {});
    const auto fast = renderFast<WaveguideChain>(script, 1.3, 0.11f);
    expectWithinTolerance(compare(fast, reference), 1e-2);
    // The branch must have been heard: the same script without a nasal tract sounds different.
    const Comparison difference = compare(fast, renderFast<WaveguideChain>(script, 1.3, 0.0f));
    EXPECT_GT(difference.largestError, 0.05 * difference.peak);
}

// The chain's choice of vector unit reaches its nasal branch (whose junctions and sections have
// loops of their own), and with the port open every unit gives the very same samples.
TEST_P(PhysicalNasalTract, OpenVelumGivesTheSameSamplesOnEveryUnit) {
    prepare();
    settings.nasalLength = 0.11f;
    const auto script = tractscript::nasalsAtWork();
    std::vector<float> baseline;
    for (VectorUnit unit : everyUnit) {
        if (!vectorUnitAvailable(unit)) continue;
        SCOPED_TRACE(vectorUnitName(unit));
        const auto fast = render<WaveguideChain>(script, 1.3, [unit](WaveguideChain& chain) {
            chain.buildSources();
            chain.useVectorUnit(unit);
            ASSERT_NE(chain.physical(), nullptr);
            ASSERT_NE(chain.physical()->nasalBranch(), nullptr);
            EXPECT_EQ(chain.physical()->nasalBranch()->vectorUnit(), unit);
        });
        if (unit == VectorUnit::Baseline) {
            baseline = fast;
        } else {
            EXPECT_TRUE(fast == baseline) << "the vector units disagree";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, PhysicalNasalTract, ::testing::Values(22050u, 44100u, 88200u, 176400u));

// The paranasal sinuses on the nasal branch: with the velum closed they change nothing, to the last
// bit; with it open the sinuses' loaded junctions follow the references (which gained the sinuses
// as second-order filters in their admittance's own coefficients) through the same velum moves and
// glides, in the classic chain and mesh and in the physical chain and mesh, and they are heard.
struct SinusRun {
    std::uint16_t dimension;
    std::uint32_t sampleRate;
    Acoustics acoustics;
};

class NasalSinuses : public ModelEquivalence, public ::testing::WithParamInterface<SinusRun> {
protected:
    void prepare() {
        prepareRun(GetParam().sampleRate, GetParam().dimension, 2.0f);
        settings.acoustics = GetParam().acoustics;
    }
    template <typename Model>
    std::vector<float> renderWith(bool sinuses, const std::vector<tractscript::Step>& script, double seconds,
                                  float nasalLength) {
        settings.sinuses = sinuses;
        return renderFast<Model>(script, seconds, nasalLength);
    }
};

TEST_P(NasalSinuses, ClosedVelumLeavesEverySampleAsWithoutANasalTract) {
    prepare();
    const auto script = tractscript::userAtWork();
    if (settings.dimension == 1) {
        EXPECT_TRUE(renderWith<WaveguideChain>(true, script, 1.0, 0.11f) ==
                    renderWith<WaveguideChain>(false, script, 1.0, 0.0f));
    } else {
        EXPECT_TRUE(renderWith<WaveguideMesh>(true, script, 1.0, 0.11f) ==
                    renderWith<WaveguideMesh>(false, script, 1.0, 0.0f));
    }
}

TEST_P(NasalSinuses, OpenVelumFollowsTheReference) {
    prepare();
    settings.nasalLength = 0.11f;
    settings.sinuses = true;
    const auto script = tractscript::nasalsAtWork();
    if (settings.acoustics == Acoustics::Physical && settings.dimension == 2) {
        expectMeshFollows<ReferencePhysicalMesh>(script, 1.3, 1e-2, tolerance);
    } else if (settings.acoustics == Acoustics::Physical) {
        const auto reference = render<ReferencePhysicalChain>(script, 1.3, [](ReferencePhysicalChain&) {});
        expectWithinTolerance(compare(renderWith<WaveguideChain>(true, script, 1.3, 0.11f), reference), 1e-2);
    } else {
        expectReferenceNumbers(script, 1.3, 1e-2);
    }
    // The sinuses must have been heard: the same script without them sounds different.
    const Comparison difference = settings.dimension == 1
                                      ? compare(renderWith<WaveguideChain>(true, script, 1.3, 0.11f),
                                                renderWith<WaveguideChain>(false, script, 1.3, 0.11f))
                                      : compare(renderWith<WaveguideMesh>(true, script, 1.3, 0.11f),
                                                renderWith<WaveguideMesh>(false, script, 1.3, 0.11f));
    EXPECT_GT(difference.largestError, 0.01 * difference.peak);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NasalSinuses,
    ::testing::Values(SinusRun{1, 22050, Acoustics::Classic}, SinusRun{1, 44100, Acoustics::Classic},
                      SinusRun{1, 88200, Acoustics::Classic}, SinusRun{1, 176400, Acoustics::Classic},
                      SinusRun{2, 22050, Acoustics::Classic}, SinusRun{2, 44100, Acoustics::Classic},
                      SinusRun{2, 176400, Acoustics::Classic}, SinusRun{1, 22050, Acoustics::Physical},
                      SinusRun{1, 44100, Acoustics::Physical}, SinusRun{1, 176400, Acoustics::Physical},
                      SinusRun{2, 22050, Acoustics::Physical}, SinusRun{2, 44100, Acoustics::Physical},
                      SinusRun{2, 176400, Acoustics::Physical}),
    [](const auto& info) {
        return std::string(info.param.dimension == 1 ? "Chain" : "Mesh") +
               std::to_string(info.param.sampleRate) +
               (info.param.acoustics == Acoustics::Physical ? "Physical" : "");
    });

// The physical acoustics of the chain (walls, losses, lip radiation, radiated output) against their
// own reference, through the same two seconds of use. The area power and the lip filter switch
// of the script do not apply to them; the glides and slider moves do, and move the lip radiation.
// The chain is played once on every vector unit this processor has; all give the very same samples.
class PhysicalChainAtEveryRate : public ModelEquivalence,
                                 public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(PhysicalChainAtEveryRate, FastChainFollowsThePhysicalReference) {
    prepareRun(GetParam(), 1, 2.0f);
    settings.acoustics = Acoustics::Physical;
    const auto script = tractscript::userAtWork();
    const auto reference = render<ReferencePhysicalChain>(script, 2.0, [](ReferencePhysicalChain&) {});
    std::vector<float> baseline;
    noteUnitsMissing();
    for (VectorUnit unit : everyUnit) {
        if (!vectorUnitAvailable(unit)) continue;
        SCOPED_TRACE(vectorUnitName(unit));
        const auto fast = render<WaveguideChain>(script, 2.0, [unit](WaveguideChain& chain) {
            chain.buildSources();
            chain.useVectorUnit(unit);
            ASSERT_EQ(chain.vectorUnit(), unit);
        });
        expectWithinTolerance(compare(fast, reference), 1e-2);
        if (unit == VectorUnit::Baseline) {
            baseline = fast;
        } else {
            EXPECT_TRUE(fast == baseline) << "the vector units disagree";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, PhysicalChainAtEveryRate, ::testing::Values(22050u, 44100u, 88200u, 176400u));

// The physical acoustics of the mesh (impedance rho c / A across every row, yielding side walls,
// lip radiation, radiated output) against their own reference at every rate the mesh runs at:
// held on the starting shape, through the two seconds of use (vowel glides and slider moves; the
// area power and the lip filter switch do not apply to them) and through the nasals' script, whose
// glides close the lips for /m/ and whose velum moves open the port row to the physical nasal
// branch (opening, closing to 0, reopening while still gliding).
//
// The tolerance is the classic models': the reference keeps everything in double precision, the
// mesh its waves, scatter weights and wall couplings in single precision, and a float carries 6e-8
// of its value; the least damped resonances (B1 of 40 to 110 Hz, up to some 4000 samples of memory
// at the top rate) add up the rounding of every junction on every sample, partly cancelling. The
// largest difference measured over these runs is 1.4e-6 of the peak; the wall filter's poles,
// which lie within 0.003 of the unit circle at the top rate, are shared by all rows and kept in
// double precision, since single-precision coefficients of a second-order section there move the
// wall's resonance by about a percent (5e-5 of the peak, still, at 176.4 kHz).
struct PhysicalRun {
    std::uint32_t sampleRate;
    int script;  // 0 still, 1 the user at work, 2 the nasals' script
};

class PhysicalMeshAtEveryRate : public ModelEquivalence, public ::testing::WithParamInterface<PhysicalRun> {};

TEST_P(PhysicalMeshAtEveryRate, FastMeshFollowsThePhysicalReference) {
    prepareRun(GetParam().sampleRate, 2, 2.0f);
    settings.acoustics = Acoustics::Physical;
    switch (GetParam().script) {
        case 0:
            expectMeshFollows<ReferencePhysicalMesh>({}, 1.0, 1e-2, tolerance);
            break;
        case 1:
            expectMeshFollows<ReferencePhysicalMesh>(tractscript::userAtWork(), 2.0, 1e-2, tolerance);
            break;
        default:
            settings.nasalLength = 0.11f;
            expectMeshFollows<ReferencePhysicalMesh>(tractscript::nasalsAtWork(), 1.3, 1e-2, tolerance);
            break;
    }
}

std::vector<PhysicalRun> physicalRuns() {
    std::vector<PhysicalRun> runs;
    for (std::uint32_t rate : {22050u, 44100u, 88200u, 176400u}) {
        for (int script = 0; script < 3; ++script) runs.push_back({rate, script});
    }
    return runs;
}

// "Glides88200" for the user at work at 88.2 kHz.
std::string physicalRunName(const ::testing::TestParamInfo<PhysicalRun>& info) {
    const char* names[] = {"Still", "Glides", "Nasals"};
    return std::string(names[info.param.script]) + std::to_string(info.param.sampleRate);
}

INSTANTIATE_TEST_SUITE_P(Runs, PhysicalMeshAtEveryRate, ::testing::ValuesIn(physicalRuns()), physicalRunName);

// The piriform fossae in both physical models: the chain's loaded junction and the mesh's two
// side-wall junctions with their closed side branches follow the references through the user's
// glides and slider moves and through the nasals' velum moves (the nasal port and the fossae on
// their own junctions), and they are heard: the same script without them sounds different.
struct FossaRun {
    std::uint16_t dimension;
    std::uint32_t sampleRate;
    int script;  // 1 the user at work, 2 the nasals' script
};

class PiriformFossaeEquivalence : public ModelEquivalence, public ::testing::WithParamInterface<FossaRun> {
protected:
    template <typename Model>
    std::vector<float> renderWith(bool fossae, const std::vector<tractscript::Step>& script, double seconds) {
        settings.piriformFossae = fossae;
        return render<Model>(script, seconds, [](Model& model) { model.buildSources(); });
    }
};

TEST_P(PiriformFossaeEquivalence, FastModelFollowsTheReferenceAndTheFossaeAreHeard) {
    const FossaRun run = GetParam();
    prepareRun(run.sampleRate, run.dimension, 2.0f);
    settings.acoustics = Acoustics::Physical;
    settings.piriformFossae = true;
    const auto script = run.script == 1 ? tractscript::userAtWork() : tractscript::nasalsAtWork();
    const double seconds = run.script == 1 ? 2.0 : 1.3;
    if (run.script == 2) settings.nasalLength = 0.11f;
    Comparison heard;
    if (run.dimension == 1) {
        const auto reference =
            render<ReferencePhysicalChain>(script, seconds, [](ReferencePhysicalChain&) {});
        const auto with = renderWith<WaveguideChain>(true, script, seconds);
        expectWithinTolerance(compare(with, reference), 1e-2);
        heard = compare(with, renderWith<WaveguideChain>(false, script, seconds));
    } else {
        expectMeshFollows<ReferencePhysicalMesh>(script, seconds, 1e-2, tolerance);
        heard = compare(renderWith<WaveguideMesh>(true, script, seconds),
                        renderWith<WaveguideMesh>(false, script, seconds));
    }
    EXPECT_GT(heard.largestError, 0.01 * heard.peak);
}

INSTANTIATE_TEST_SUITE_P(Runs, PiriformFossaeEquivalence,
                         ::testing::Values(FossaRun{1, 22050, 1}, FossaRun{1, 44100, 1},
                                           FossaRun{1, 88200, 2}, FossaRun{1, 176400, 1},
                                           FossaRun{2, 22050, 1}, FossaRun{2, 44100, 2},
                                           FossaRun{2, 88200, 1}),
                         [](const auto& info) {
                             return std::string(info.param.dimension == 1 ? "Chain" : "Mesh") +
                                    std::to_string(info.param.sampleRate) +
                                    (info.param.script == 1 ? "Glides" : "Nasals");
                         });

const std::vector<tractscript::Step> shortGlide = {
    {0.0, tractscript::Step::Action::Vowel, "MRI\\Additional\\i-beet", 0.2f},
    {0.1, tractscript::Step::Action::Slider, {}, 0.01f, 0.5, 1.5}};

// Every exponent of the panel's Area Power slider (1.0 to 4.0 in quarter steps), and exponents
// that it never produces, set at Run and then held through a vowel glide.
class EveryAreaPower : public ModelEquivalence,
                       public ::testing::WithParamInterface<std::tuple<std::uint16_t, float>> {};

TEST_P(EveryAreaPower, CoefficientsFollowTheReferenceForTheExponent) {
    const auto [dimension, power] = GetParam();
    prepareRun(44100, dimension, power);
    expectReferenceNumbers(shortGlide, 0.25, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Exponents, EveryAreaPower,
                         ::testing::Combine(::testing::Values(std::uint16_t{1}, std::uint16_t{2}),
                                            ::testing::Values(1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 2.5f,
                                                              2.75f, 3.0f, 3.25f, 3.5f, 3.75f, 4.0f,
                                                              // not on the panel's grid
                                                              2.1f, 0.5f, 4.5f)),
                         [](const auto& info) {
                             // "Chain_Power2_25" for the chain at area power 2.25.
                             const int hundredths =
                                 static_cast<int>(std::lround(100.0f * std::get<1>(info.param)));
                             return std::string(std::get<0>(info.param) == 1 ? "Chain" : "Mesh") + "_Power" +
                                    std::to_string(hundredths / 100) + "_" + std::to_string(hundredths % 100);
                         });

// Chains the panel never makes, from two junctions up: the short tube's one-pass scatter with an
// odd and an even number of junctions below the lips, and the lengths on either side of where the
// chain turns to the vectorised scatter.
class UnusualChain : public ModelEquivalence, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(UnusualChain, ChainFollowsTheReference) {
    prepareRun(22050, 1, 2.0f);
    settings.tractSections = GetParam();
    expectReferenceNumbers(shortGlide, 0.3, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Sections, UnusualChain, ::testing::Values<std::uint16_t>(2, 3, 4, 10, 16, 17),
                         [](const auto& info) { return std::to_string(info.param) + "Sections"; });

// Grids the panel never makes: a single row (glottis and lips in one), narrow and even widths. The
// ends, the walls and the spare junction at the end of each row meet in every combination.
class UnusualMesh : public ModelEquivalence,
                    public ::testing::WithParamInterface<std::pair<std::uint16_t, std::uint16_t>> {};

TEST_P(UnusualMesh, GridFollowsTheReference) {
    prepareRun(22050, 2, 2.0f);
    settings.tractSections = GetParam().first;
    settings.tractWidthJunctions = GetParam().second;
    expectReferenceNumbers(shortGlide, 0.3, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Grids, UnusualMesh,
                         ::testing::Values(std::pair<std::uint16_t, std::uint16_t>{1, 3},
                                           std::pair<std::uint16_t, std::uint16_t>{2, 3},
                                           std::pair<std::uint16_t, std::uint16_t>{3, 4},
                                           std::pair<std::uint16_t, std::uint16_t>{5, 7},
                                           std::pair<std::uint16_t, std::uint16_t>{4, 16},
                                           // Rows of 8, 9, 16 and 33 junctions with the spare: a
                                           // row's end at a vector's end and one lane past it
                                           // for vectors of 8 and 16 floats.
                                           std::pair<std::uint16_t, std::uint16_t>{3, 7},
                                           std::pair<std::uint16_t, std::uint16_t>{5, 8},
                                           std::pair<std::uint16_t, std::uint16_t>{3, 15},
                                           std::pair<std::uint16_t, std::uint16_t>{2, 32}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "Rows" +
                                    std::to_string(info.param.second) + "Columns";
                         });

// The physical boundaries on grids the panel never makes, down to a single row and a single
// column (both walls on one junction, the lips on the glottis row).
class UnusualPhysicalMesh : public ModelEquivalence,
                            public ::testing::WithParamInterface<std::pair<std::uint16_t, std::uint16_t>> {};

TEST_P(UnusualPhysicalMesh, GridFollowsThePhysicalReference) {
    prepareRun(22050, 2, 2.0f);
    settings.acoustics = Acoustics::Physical;
    settings.tractSections = GetParam().first;
    settings.tractWidthJunctions = GetParam().second;
    expectMeshFollows<ReferencePhysicalMesh>(shortGlide, 0.3, 1e-3, tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, UnusualPhysicalMesh,
    ::testing::Values(
        std::pair<std::uint16_t, std::uint16_t>{1, 3}, std::pair<std::uint16_t, std::uint16_t>{2, 3},
        std::pair<std::uint16_t, std::uint16_t>{3, 4}, std::pair<std::uint16_t, std::uint16_t>{4, 16},
        std::pair<std::uint16_t, std::uint16_t>{4, 1}, std::pair<std::uint16_t, std::uint16_t>{5, 2},
        // Rows of 8 and 9 junctions with the spare: the widths
        // at which the vector kernels' lanes meet a row's end
        // exactly at a vector's end, and one lane past it.
        std::pair<std::uint16_t, std::uint16_t>{3, 7}, std::pair<std::uint16_t, std::uint16_t>{5, 8},
        // The same for vectors of 16 (rows of 16 and 17), a
        // row of 12 (a vector of 16 would span three rows)
        // and a row of 33 (one vector and a masked rest).
        std::pair<std::uint16_t, std::uint16_t>{3, 15}, std::pair<std::uint16_t, std::uint16_t>{5, 16},
        std::pair<std::uint16_t, std::uint16_t>{7, 11}, std::pair<std::uint16_t, std::uint16_t>{2, 32}),
    [](const auto& info) {
        return std::to_string(info.param.first) + "Rows" + std::to_string(info.param.second) + "Columns";
    });

}  // namespace

// The nasal branch: its size and port on every grid, the velum's glide, and the three-port
// junction's energy balance in a closed, lossless tract.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "models/ModelTestSupport.h"
#include "models/classic/WaveguideMesh.h"
#include "models/nose/MeshNasalPort.h"
#include "models/nose/NasalBranch.h"
#include "models/nose/PhysicalNasalBranch.h"
#include "models/physical/MeshEndKernels.h"
#include "models/physical/TubeAcoustics.h"
#include "models/physical/WallShunt.h"
#include "realtime/VectorUnit.h"
#include "settings/SynthSettings.h"

using namespace modeltest;

namespace {

struct GridCase {
    std::uint32_t sampleRate;
    std::uint16_t dimension;
    std::uint16_t nasalSections;  // as the panel's readouts count 0.11 m along the tract
};

class NasalGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(NasalGrid, BranchHasTheReadoutsSectionsAndThePortSitsAtItsPlace) {
    const GridCase grid = GetParam();
    SynthSettings settings;
    prepare(settings, grid.sampleRate, grid.dimension);
    EXPECT_EQ(NasalBranch::sectionsFor(0.11f, NasalBranch::stepFor(settings)), grid.nasalSections);

    const std::uint16_t oral = gridFor(grid.sampleRate, grid.dimension).sections;
    const std::uint16_t k = NasalBranch::portJunctionFor(oral);
    // Junction k lies between profile points k and k+1: (k + 1/2) / N of the tract.
    EXPECT_NEAR((k + 0.5) / oral, NasalBranch::portPlace, 0.5 / oral);
}

INSTANTIATE_TEST_SUITE_P(Grids, NasalGrid,
                         ::testing::Values(GridCase{22050, 1, 7}, GridCase{44100, 1, 14},
                                           GridCase{88200, 1, 28}, GridCase{176400, 1, 56},
                                           // Sound crosses a mesh at 1/sqrt(2) of a step per
                                           // sample; the branch's sections are c T on either.
                                           GridCase{22050, 2, 7}, GridCase{44100, 2, 14},
                                           GridCase{88200, 2, 28}, GridCase{176400, 2, 56}),
                         [](const auto& info) {
                             return std::string(info.param.dimension == 1 ? "Chain" : "Mesh") +
                                    std::to_string(info.param.sampleRate);
                         });

class NasalBranchTest : public ScratchDirectoryTest {
protected:
    void prepareBranch(std::uint32_t sampleRate) {
        prepare(settings, sampleRate, 1);
        settings.nasalLength = 0.11f;
    }
    SynthSettings settings;
};

TEST_F(NasalBranchTest, VelumGlidesOpenAndShutsTheBranchWhenItArrivesClosed) {
    prepareBranch(22050);
    NasalBranch branch(&settings, settings.tractSections);
    branch.shapeChanged();
    const auto length =
        static_cast<std::uint32_t>(22050 * static_cast<double>(NasalBranch::velumGlideSeconds));

    branch.followVelum();
    EXPECT_FALSE(branch.open()) << "nothing asked for yet";
    settings.velumArea = 1.0f;
    branch.followVelum();  // fraction 0: still closed
    EXPECT_FALSE(branch.open());
    branch.followVelum();
    EXPECT_TRUE(branch.open());
    EXPECT_FLOAT_EQ(branch.portArea(), 1.0f / static_cast<float>(length));
    for (std::uint32_t i = 2; i <= length + 1; ++i) branch.followVelum();
    EXPECT_EQ(branch.portArea(), 1.0f);

    // Some sound into the open branch, then the velum shuts: the branch rings down behind the shut
    // port, losing what it holds through the nostrils, and holds nothing once it has rung out.
    float toLips = 0.0f, toGlottis = 0.0f;
    for (int i = 0; i < 50; ++i)
        branch.advance(2500.0, 2500.0, i == 0 ? 1.0f : 0.0f, 0.0f, toLips, toGlottis, false);
    EXPECT_GT(branch.waveEnergy(), 0.0);
    settings.velumArea = 0.0f;
    for (std::uint32_t i = 0; i < length; ++i) branch.followVelum();
    EXPECT_TRUE(branch.open()) << "one step before the glide's end the port is still ajar";
    branch.followVelum();
    EXPECT_FALSE(branch.open());
    EXPECT_TRUE(branch.ringing());
    EXPECT_EQ(branch.portArea(), 0.0f);
    const double shut = branch.waveEnergy();
    ASSERT_GT(shut, 0.0);
    const std::uint32_t ring = NasalBranch::ringLengthFor(22050);
    for (std::uint32_t i = 1; i < ring; ++i) branch.ringDown(false);
    EXPECT_TRUE(branch.ringing());
    EXPECT_LT(branch.waveEnergy(), 1e-10 * shut) << "rung out through the nostrils before it is cleared";
    branch.ringDown(false);
    EXPECT_FALSE(branch.ringing());
    EXPECT_EQ(branch.waveEnergy(), 0.0);
}

TEST_F(NasalBranchTest, VelumAreasOutsideTheRangeAreHeldToIt) {
    prepareBranch(22050);
    struct Case {
        float asked, held;
    };
    for (const Case c :
         {Case{-1.0f, 0.0f}, Case{std::numeric_limits<float>::quiet_NaN(), 0.0f},
          Case{5.0f, NasalBranch::maxVelumArea}, Case{1e30f, NasalBranch::maxVelumArea}, Case{0.5f, 0.5f}}) {
        NasalBranch branch(&settings, settings.tractSections);
        settings.velumArea = c.asked;
        for (int i = 0; i < 22050; ++i) branch.followVelum();
        EXPECT_EQ(branch.portArea(), c.held) << "asked for " << c.asked;
    }
}

TEST_F(NasalBranchTest, PortValueIsTheInverseDiameterOfItsArea) {
    EXPECT_NEAR(NasalBranch::portProfileValue(std::acos(-1.0f)), 50.0f, 1e-4f);  // pi cm²: a 2 cm tube
    EXPECT_EQ(NasalBranch::portProfileValue(0.0f), 10000.0f);
    EXPECT_EQ(NasalBranch::portProfileValue(1e-12f), 10000.0f);
}

// A tract closed at the glottis and the lips, with the nasal branch closed at the nostrils and
// every reflection lossless: the energy of an impulse, sum a^2 / z over every delay line of the
// tract and the branch, stays what it was while it spreads into the branch and back.
class ClosedBranchedTract {
public:
    ClosedBranchedTract(SynthSettings* settings, std::uint16_t sections)
        : n_(sections),
          z_(sections + 1u),
          rightIn_(sections),
          leftIn_(sections),
          rightOut_(sections),
          leftOut_(sections),
          branch_(settings, sections) {
        // An uneven tract: impedances from 1/(30 .. 130 1/m)^2, as the area power 2 makes them.
        for (std::size_t i = 0; i <= n_; ++i) {
            const double value = 80.0 + 50.0 * std::sin(0.7 * static_cast<double>(i));
            z_[i] = static_cast<float>(value * value);
        }
        branch_.nostrilReflection = 1.0f;
        branch_.shapeChanged();
    }

    NasalBranch& branch() { return branch_; }
    void inject(float wave) { rightIn_[0] = wave; }

    void step() {
        for (std::size_t i = 0; i < n_; ++i) {
            const float r = static_cast<float>((static_cast<double>(z_[i + 1]) - z_[i]) /
                                               (static_cast<double>(z_[i + 1]) + z_[i]));
            const float w = r * (rightIn_[i] - leftIn_[i]);
            rightOut_[i] = rightIn_[i] + w;
            leftOut_[i] = leftIn_[i] + w;
        }
        const std::size_t k = branch_.portJunction();
        branch_.advance(z_[k], z_[k + 1], rightIn_[k], leftIn_[k], rightOut_[k], leftOut_[k], false);
        rightIn_[0] = leftOut_[0];  // a closed glottis
        for (std::size_t i = 1; i < n_; ++i) rightIn_[i] = rightOut_[i - 1];
        for (std::size_t i = 0; i + 1 < n_; ++i) leftIn_[i] = leftOut_[i + 1];
        leftIn_[n_ - 1] = rightOut_[n_ - 1];  // closed lips
    }

    double tractEnergy() const {
        double energy = 0.0;
        for (std::size_t i = 0; i < n_; ++i) {
            energy += static_cast<double>(rightIn_[i]) * rightIn_[i] / z_[i];
            energy += static_cast<double>(leftIn_[i]) * leftIn_[i] / z_[i + 1];
        }
        return energy;
    }

private:
    std::size_t n_;
    std::vector<float> z_, rightIn_, leftIn_, rightOut_, leftOut_;
    NasalBranch branch_;
};

class ClosedTractEnergy : public NasalBranchTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(ClosedTractEnergy, ImpulseKeepsItsEnergyAcrossTheThreePortJunction) {
    prepareBranch(GetParam());
    settings.areaPower = 2.0f;
    ClosedBranchedTract tract(&settings, settings.tractSections);
    settings.velumArea = 1.0f;
    for (int i = 0; i < 22050; ++i) tract.branch().followVelum();
    ASSERT_TRUE(tract.branch().open());

    tract.inject(1.0f);
    const double start = tract.tractEnergy() + tract.branch().waveEnergy();
    double worst = 0.0;
    double mostInBranch = 0.0;
    for (int i = 0; i < 20000; ++i) {
        tract.step();
        const double inBranch = tract.branch().waveEnergy();
        worst = std::max(worst, std::abs(tract.tractEnergy() + inBranch - start) / start);
        mostInBranch = std::max(mostInBranch, inBranch / start);
    }
    EXPECT_LT(worst, 1e-4) << "the junction made or lost energy";
    EXPECT_GT(mostInBranch, 0.05) << "the impulse must reach the branch for the balance to mean anything";
}

// The mesh's port junction alone: the fifth ports of a row of junctions, of unequal admittances,
// meet the branch closed at the nostrils; the row's junctions are taken away (every fifth port
// ends in a pressure-free end, reflecting -1), so all the energy, sum Y5 a^2 on the fifth ports
// and the branch's as wide as the row, stays on the waveguides that meet at the port junction.
TEST_P(ClosedTractEnergy, ImpulseKeepsItsEnergyAcrossThePortJunction) {
    prepareBranch(GetParam());
    settings.areaPower = 2.0f;
    NasalBranch branch(&settings, settings.tractSections);
    branch.nostrilReflection = 1.0f;
    branch.shapeChanged();
    settings.velumArea = 0.7f;
    for (int i = 0; i < 22050; ++i) branch.followVelum();
    ASSERT_TRUE(branch.open());

    // A row of five junctions across a narrow section, its side columns widened by the weights.
    const std::vector<float> weight = {1.0f, 0.6f, 0.1f, 0.1f, 0.6f, 1.0f};
    std::vector<float> keep;
    for (float w : weight) keep.push_back(1.0f - w);
    MeshNasalPort port(weight.size() - 1);
    port.shareOut(9000.0f, 4000.0f, 300.0f, keep.data(), weight.data());
    ASSERT_NE(port.along(0), port.along(2));
    const std::vector<float> along(weight.size() - 1, 0.0f);
    const double coupling = 0.3;
    // One wave of 1 sent by the middle junction towards the port, nothing else anywhere.
    std::vector<float> sent(along.size(), 0.0f), none(along.size(), 0.0f), shares(along.size(), 0.0f);
    sent[2] = 1.0f;
    auto row = [&](std::vector<float>& up) {
        return MeshNasalPort::Row{up.data(),   none.data(),   none.data(),  none.data(),
                                  none.data(), shares.data(), shares.data()};
    };
    // With the up wave 1 and nothing arriving the junction's pressure is 1 and it sends 1 to the
    // port; thereafter its pressure is 0 and it returns what the port sends, inverted.
    port.scatterRow(coupling, row(sent));
    const double start = port.waveEnergy(coupling);
    ASSERT_GT(start, 0.0);
    double worst = 0.0, mostInBranch = 0.0;
    for (int i = 0; i < 20000; ++i) {
        port.meetBranch(branch, false);
        std::vector<float> up(along.size(), 0.0f);
        port.scatterRow(coupling, row(up));
        const double inBranch = port.branchWidth(coupling, branch.portImpedance()) * branch.waveEnergy();
        worst = std::max(worst, std::abs(port.waveEnergy(coupling) + inBranch - start) / start);
        mostInBranch = std::max(mostInBranch, inBranch / start);
    }
    EXPECT_LT(worst, 1e-4) << "the port junction made or lost energy";
    EXPECT_GT(mostInBranch, 0.05);
}

// An impulse from the glottis into a closed mesh with the velum open at 0.7 cm² across the port row
// of /A/'s uneven mesh: the classic mesh closed by reflections of +1 at every end, the physical one
// made lossless (WaveguideMesh::makeLossless), the sinuses, if on, without resistance. Returns the
// largest drift of the energy (WaveguideMesh::waveEnergy) from its start over 20 000 samples, and
// the most energy `reached` saw in the part the impulse must reach.
struct ClosedMeshRun {
    double worstDrift = std::numeric_limits<double>::infinity();
    double mostReached = 0.0;
};

template <typename Reached>
ClosedMeshRun runClosedMesh(SynthSettings& settings, std::uint32_t rate, Acoustics acoustics, bool sinuses,
                            Reached reached) {
    prepare(settings, rate, 2);
    settings.acoustics = acoustics;
    settings.nasalLength = 0.11f;
    settings.sinuses = sinuses;
    settings.glottisOn = true;
    settings.glottalMix = 1.0f;
    const bool physical = acoustics == Acoustics::Physical;
    const std::size_t opened = rate / 10;  // the velum has long finished its 50 ms glide
    const std::size_t count = 20000;
    std::vector<double> excitation(opened + count + 2, 0.0);
    excitation[opened] = 1.0;
    Driven<WaveguideMesh> mesh(&settings);
    ClosedMeshRun run;
    if (physical ? mesh.physicalNasalBranch() == nullptr
                 : sinuses && mesh.nasalBranch().sinuses() == nullptr) {
        ADD_FAILURE() << "the mesh has no branch or sinuses to close";
        return run;
    }
    if (sinuses && !physical) mesh.nasalBranch().sinuses()->makeLossless();
    mesh.buildSources();
    mesh.feedGlottal(&settings, excitation);
    mesh.shapeChanged();
    if (physical) {
        mesh.makeLossless();  // the sinuses' resistance goes with the rest
    } else {
        mesh.setEndReflections(1.0f, 1.0f, 1.0f, 1.0f);
    }
    settings.velumArea = 0.7f;
    for (std::size_t n = 0; n < opened + 2; ++n) mesh.nextSample();
    EXPECT_TRUE(mesh.nasalBranch().open());
    const double start = mesh.waveEnergy();
    if (!(start > 0.0)) {
        ADD_FAILURE() << "the impulse must have entered";
        return run;
    }
    run.worstDrift = 0.0;
    for (std::size_t n = 0; n < count; ++n) {
        mesh.nextSample();
        run.worstDrift = std::max(run.worstDrift, std::abs(mesh.waveEnergy() - start) / start);
        run.mostReached = std::max(run.mostReached, reached(mesh));
    }
    ::testing::Test::RecordProperty("largest_drift", std::to_string(run.worstDrift));
    return run;
}

// The whole mesh, closed: the glottis, the lips, the side walls and the nostrils all reflect with
// +1, and the velum stands open across the port row of /A/'s uneven mesh. An impulse from the
// glottis spreads through the mesh, the port row's fifth ports and the branch; the energy, sum
// a^2 / z over every waveguide (WaveguideMesh::waveEnergy), stays what it was.
TEST_P(ClosedTractEnergy, ImpulseKeepsItsEnergyInAClosedMeshThroughThePortRow) {
    const ClosedMeshRun run =
        runClosedMesh(settings, GetParam(), Acoustics::Classic, false,
                      [](WaveguideMesh& mesh) { return mesh.nasalBranch().waveEnergy(); });
    EXPECT_LT(run.worstDrift, 1e-4) << "the mesh and its port made or lost energy";
    EXPECT_GT(run.mostReached, 0.0) << "the impulse must reach the branch";
}

// The physical mesh, closed: the glottis, the lips and the nostrils closed rigidly, the side walls
// and the branch's walls rigid, no friction anywhere (WaveguideMesh::makeLossless), and the velum
// open across the port row of /A/'s mesh. The port junction of the physical branch, with its wall
// taken away, and the fifth ports must pass on exactly the power they receive: the energy, every
// wave of the mesh and its fifth ports squared over its impedance plus the branch's sum A a^2 in
// the mesh's units, stays what it was.
TEST_P(ClosedTractEnergy, ImpulseKeepsItsEnergyInAClosedPhysicalMeshThroughThePortRow) {
    const ClosedMeshRun run =
        runClosedMesh(settings, GetParam(), Acoustics::Physical, false,
                      [](WaveguideMesh& mesh) { return mesh.physicalNasalBranch()->waveEnergy(); });
    EXPECT_LT(run.worstDrift, 1e-4) << "the mesh and its port made or lost energy";
    EXPECT_GT(run.mostReached, 0.0) << "the impulse must reach the branch";
}

// The physical chain's three-port junction: the tract's loaded junctions (WallShunt) with no wall
// around them, the physical branch made lossless (rigid walls, no friction, nostrils closed rigidly),
// the glottis and the lips closed. The energy, sum y a^2 (area times wave squared) over every delay
// line, stays what it was in double precision while the impulse spreads into the branch and back.
class ClosedPhysicalTract {
public:
    ClosedPhysicalTract(SynthSettings* settings, std::uint16_t sections)
        : n_(sections),
          y_(sections + 1u),
          rightIn_(sections),
          leftIn_(sections),
          rightOut_(sections),
          leftOut_(sections),
          layout_(settings, sections) {
        std::vector<float> profile(n_ + 1);
        for (std::size_t i = 0; i <= n_; ++i) {
            profile[i] = static_cast<float>(80.0 + 50.0 * std::sin(0.7 * static_cast<double>(i)));
            y_[i] = tube::areaOf(profile[i]);
        }
        walls_.resize(n_);
        walls_.setRate(settings->sampleRate);
        for (std::size_t i = 0; i < n_; ++i) walls_.setJunction(i, y_[i], y_[i + 1], 0.0);
        nose_ = std::make_unique<PhysicalNasalBranch>(layout_, settings->sampleRate,
                                                      100.0 * settings->spatialStep);
        nose_->makeLossless();
        const std::size_t k = nose_->portJunction();
        nose_->setOralSides(profile[k], profile[k + 1]);
    }

    PhysicalNasalBranch& nose() { return *nose_; }
    void inject(double wave) { rightIn_[0] = wave; }

    void step() {
        const std::size_t k = nose_->portJunction();
        walls_.scatter(0, k, rightIn_.data(), leftIn_.data(), rightOut_.data(), leftOut_.data());
        walls_.scatter(k + 1, n_, rightIn_.data(), leftIn_.data(), rightOut_.data(), leftOut_.data());
        if (nose_->open()) {
            nose_->advance(walls_, rightIn_.data(), leftIn_.data(), rightOut_.data(), leftOut_.data());
        } else {
            // Shut, the port's junction is the tract's own two-port one; the branch rings behind it.
            walls_.scatter(k, k + 1, rightIn_.data(), leftIn_.data(), rightOut_.data(), leftOut_.data());
            if (nose_->ringing()) nose_->ringDown();
        }
        nose_->followVelum();
        rightIn_[0] = leftOut_[0];  // a closed glottis
        for (std::size_t i = 1; i < n_; ++i) rightIn_[i] = rightOut_[i - 1];
        for (std::size_t i = 0; i + 1 < n_; ++i) leftIn_[i] = leftOut_[i + 1];
        leftIn_[n_ - 1] = rightOut_[n_ - 1];  // closed lips
    }

    double tractEnergy() const {
        double energy = 0.0;
        for (std::size_t i = 0; i < n_; ++i)
            energy += y_[i] * rightIn_[i] * rightIn_[i] + y_[i + 1] * leftIn_[i] * leftIn_[i];
        return energy;
    }

private:
    std::size_t n_;
    std::vector<double> y_, rightIn_, leftIn_, rightOut_, leftOut_;
    NasalBranch layout_;
    WallShunt walls_;
    std::unique_ptr<PhysicalNasalBranch> nose_;
};

TEST_P(ClosedTractEnergy, ImpulseKeepsItsEnergyAcrossThePhysicalThreePortJunction) {
    prepareBranch(GetParam());
    ClosedPhysicalTract tract(&settings, settings.tractSections);
    settings.velumArea = 1.0f;
    for (int i = 0; i < 22050; ++i) tract.nose().followVelum();
    ASSERT_TRUE(tract.nose().open());

    tract.inject(1.0);
    const double start = tract.tractEnergy() + tract.nose().waveEnergy();
    double worst = 0.0, mostInBranch = 0.0;
    for (int i = 0; i < 20000; ++i) {
        tract.step();
        const double inBranch = tract.nose().waveEnergy();
        worst = std::max(worst, std::abs(tract.tractEnergy() + inBranch - start) / start);
        mostInBranch = std::max(mostInBranch, inBranch / start);
    }
    EXPECT_LT(worst, 1e-9) << "the junction made or lost energy";
    EXPECT_GT(mostInBranch, 0.05) << "the impulse must reach the branch for the balance to mean anything";
}

INSTANTIATE_TEST_SUITE_P(Rates, ClosedTractEnergy, ::testing::Values(22050u, 44100u, 176400u));

// The same closed tracts with the paranasal sinuses on the branch, made lossless (no resistance in
// their necks): the energy now also counts what the sinuses hold (ParanasalSinus::energy), the
// neck's air moving and the cavity's air compressed. The sinuses must take a share of it well
// above the tolerance, so that leaving them out of the count, or a junction that mistook their
// flow, breaks the balance.
class SinusEnergy : public ClosedTractEnergy {};

TEST_P(SinusEnergy, ClassicBranchKeepsTheImpulsesEnergyWithItsSinuses) {
    prepareBranch(GetParam());
    settings.areaPower = 2.0f;
    settings.sinuses = true;
    ClosedBranchedTract tract(&settings, settings.tractSections);
    ASSERT_NE(tract.branch().sinuses(), nullptr);
    tract.branch().sinuses()->makeLossless();
    settings.velumArea = 1.0f;
    for (int i = 0; i < 22050; ++i) tract.branch().followVelum();
    tract.inject(1.0f);
    const double start = tract.tractEnergy() + tract.branch().waveEnergy();
    double worst = 0.0, mostInSinuses = 0.0;
    for (int i = 0; i < 20000; ++i) {
        tract.step();
        worst = std::max(worst, std::abs(tract.tractEnergy() + tract.branch().waveEnergy() - start) / start);
        mostInSinuses = std::max(mostInSinuses, tract.branch().sinusEnergy() / start);
    }
    ::testing::Test::RecordProperty("largest_drift", std::to_string(worst));
    EXPECT_LT(worst, 1e-4) << "the sinuses' junctions made or lost energy";
    EXPECT_GT(mostInSinuses, 1e-3) << "the impulse must reach the sinuses";
}

TEST_P(SinusEnergy, PhysicalBranchKeepsTheImpulsesEnergyWithItsSinuses) {
    prepareBranch(GetParam());
    settings.sinuses = true;
    ClosedPhysicalTract tract(&settings, settings.tractSections);
    const ParanasalSinuses* sinuses = tract.nose().sinuses();
    ASSERT_NE(sinuses, nullptr);
    settings.velumArea = 1.0f;
    for (int i = 0; i < 22050; ++i) tract.nose().followVelum();
    tract.inject(1.0);
    const double start = tract.tractEnergy() + tract.nose().waveEnergy();
    double worst = 0.0, mostInSinuses = 0.0;
    for (int i = 0; i < 20000; ++i) {
        tract.step();
        worst = std::max(worst, std::abs(tract.tractEnergy() + tract.nose().waveEnergy() - start) / start);
        mostInSinuses = std::max(mostInSinuses, sinuses->energy([](std::size_t) { return 1.0; }) / start);
    }
    EXPECT_LT(worst, 1e-9) << "the sinuses' junctions made or lost energy";
    EXPECT_GT(mostInSinuses, 1e-3) << "the impulse must reach the sinuses";
}

TEST_P(SinusEnergy, ClosedMeshKeepsTheImpulsesEnergyWithItsSinuses) {
    const ClosedMeshRun run =
        runClosedMesh(settings, GetParam(), Acoustics::Classic, true,
                      [](WaveguideMesh& mesh) { return mesh.nasalBranch().sinusEnergy(); });
    EXPECT_LT(run.worstDrift, 1e-4) << "the mesh, its port and the sinuses made or lost energy";
    EXPECT_GT(run.mostReached, 0.0) << "the impulse must reach the sinuses";
}

// The closed physical mesh (WaveguideMesh::makeLossless, which takes the resistance out of the
// sinuses' necks too) with the sinuses on its physical branch.
TEST_P(SinusEnergy, ClosedPhysicalMeshKeepsTheImpulsesEnergyWithItsSinuses) {
    const ClosedMeshRun run =
        runClosedMesh(settings, GetParam(), Acoustics::Physical, true, [](WaveguideMesh& mesh) {
            const ParanasalSinuses* sinuses = mesh.physicalNasalBranch()->sinuses();
            return sinuses ? sinuses->energy([](std::size_t) { return 1.0; }) : 0.0;
        });
    EXPECT_LT(run.worstDrift, 1e-4) << "the mesh, its port and the sinuses made or lost energy";
    EXPECT_GT(run.mostReached, 0.0) << "the impulse must reach the sinuses";
}

INSTANTIATE_TEST_SUITE_P(Rates, SinusEnergy, ::testing::Values(22050u, 44100u, 176400u));

// The physical branch, shut off from the tract when the velum arrives closed, rings on behind the
// port (lossless here, so it keeps what it holds) for NasalBranch::ringSeconds, then falls silent,
// walls and nostrils included, and stays out of the sound afterwards.
TEST_F(NasalBranchTest, PhysicalBranchRingsDownThenFallsSilentWhenTheVelumCloses) {
    prepareBranch(44100);
    ClosedPhysicalTract tract(&settings, settings.tractSections);
    settings.velumArea = 1.5f;
    for (int i = 0; i < 4000; ++i) tract.step();
    tract.inject(1.0);
    for (int i = 0; i < 500; ++i) tract.step();
    ASSERT_GT(tract.nose().waveEnergy(), 0.0);
    settings.velumArea = 0.0f;
    for (int i = 0; i < 2300; ++i) tract.step();
    EXPECT_FALSE(tract.nose().open());
    EXPECT_TRUE(tract.nose().ringing());
    EXPECT_GT(tract.nose().waveEnergy(), 0.0);
    const double tract0 = tract.tractEnergy();
    const double nose0 = tract.nose().waveEnergy();
    for (int i = 0; i < 1000; ++i) tract.step();
    // Uncoupled: the tract gives the branch nothing and takes nothing from it while the branch
    // rings; the branch only loses the little its shut port's closed area takes in at the velum.
    EXPECT_NEAR(tract.tractEnergy(), tract0, 1e-9 * tract0);
    EXPECT_LE(tract.nose().waveEnergy(), nose0);
    EXPECT_GT(tract.nose().waveEnergy(), 0.9 * nose0);
    for (std::uint32_t i = 0; i < NasalBranch::ringLengthFor(44100); ++i) tract.step();
    EXPECT_FALSE(tract.nose().ringing());
    EXPECT_EQ(tract.nose().waveEnergy(), 0.0);
    EXPECT_EQ(tract.nose().nostrilFlow(), 0.0);
    EXPECT_GT(tract.tractEnergy(), 0.0) << "the tract keeps sounding without its branch";
}

// A port row without width weights (the physical mesh's) shares the port out evenly; the short cut
// for it must leave every number as the weighted share-out of that row would: the junctions'
// along-tract admittances, the branch's width and the mean the port junction takes of the row.
struct EvenRow {
    std::size_t columns;
    float glottisSide, lipSide;
};

class EvenPortRow : public ::testing::TestWithParam<EvenRow> {};

TEST_P(EvenPortRow, EvenShareOutIsTheWeightedOneOfAnUnweightedRow) {
    const EvenRow c = GetParam();
    const std::vector<float> keep(c.columns + 1, 1.0f), weight(c.columns + 1, 0.0f);
    MeshNasalPort weighted(c.columns), even(c.columns);
    weighted.shareOut(c.glottisSide, c.lipSide, 0.5f * std::min(c.glottisSide, c.lipSide), keep.data(),
                      weight.data());
    // Another shape first, so that nothing the constructor left can pass for the even shares.
    even.shareOut(3.0f * c.glottisSide, c.lipSide, 1.0f, keep.data(), weight.data());
    even.shareOutEvenly(c.glottisSide, c.lipSide);
    for (std::size_t j = 0; j < c.columns; ++j)
        EXPECT_EQ(even.along(j), weighted.along(j)) << "junction " << j;
    EXPECT_EQ(even.branchWidth(0.3, 7.0), weighted.branchWidth(0.3, 7.0));
    // The row sends the port a different wave from every junction; the port junction's mean of them
    // weighs each by its share.
    std::vector<float> up(c.columns), arrived(c.columns), none(c.columns, 0.0f), shares(c.columns, 0.5f);
    for (std::size_t j = 0; j < c.columns; ++j) {
        up[j] = 0.25f + 0.5f * static_cast<float>(j * j % 7);
        arrived[j] = -0.125f * static_cast<float>(j % 3);
    }
    for (MeshNasalPort* port : {&weighted, &even}) {
        std::vector<float> sentUp = up, left(c.columns, 0.0f), down(c.columns, 0.0f), right(c.columns, 0.0f);
        port->scatterRow(0.3, {sentUp.data(), left.data(), down.data(), right.data(), arrived.data(),
                               shares.data(), shares.data()});
    }
    ASSERT_NE(weighted.rowMean(), 0.0);
    EXPECT_EQ(even.rowMean(), weighted.rowMean());
}

// The physical mesh's port row scatters on one weight pair in the vector unit's loop; it must give
// the numbers of the per-junction loop over tables that hold that pair on every junction: the
// row's waves and what it sends the port, over three samples in which the port junction answers.
TEST_P(EvenPortRow, EvenScatterIsTheTablesScatterOnEveryUnit) {
    const EvenRow c = GetParam();
    const std::size_t w = c.columns;
    const float shareUp = 0.375f, shareDown = 0.625f;
    const std::vector<float> ups(w, shareUp), downs(w, shareDown);
    for (VectorUnit unit : {VectorUnit::Baseline, VectorUnit::Avx2, VectorUnit::Avx512}) {
        if (!vectorUnitAvailable(unit)) continue;
        SCOPED_TRACE(vectorUnitName(unit));
        const MeshEndKernels kernels = MeshEndKernels::forUnit(unit);
        MeshNasalPort tables(w), even(w);
        tables.shareOutEvenly(c.glottisSide, c.lipSide);
        even.shareOutEvenly(c.glottisSide, c.lipSide);
        for (int sample = 0; sample < 3; ++sample) {
            // Every sample other waves, and the port junction answers with the row's mean plus a wave
            // of the branch's.
            std::vector<float> waves[2][4], arrived(w);
            for (std::size_t j = 0; j < w; ++j) {
                arrived[j] = 0.1f * static_cast<float>((j + sample) % 5) - 0.2f;
                for (int k = 0; k < 4; ++k)
                    waves[0][k].push_back(0.3f * static_cast<float>((j * (k + 2) + sample) % 7) - 0.9f);
            }
            for (int k = 0; k < 4; ++k) waves[1][k] = waves[0][k];
            const auto row = [&](std::vector<float>* v, const float* up, const float* down) {
                return MeshNasalPort::Row{v[0].data(),    v[1].data(), v[2].data(), v[3].data(),
                                          arrived.data(), up,          down};
            };
            const double coupling = 0.05 + 0.4 * sample;
            tables.scatterRow(coupling, row(waves[0], ups.data(), downs.data()));
            even.scatterRowEvenly(coupling, row(waves[1], nullptr, nullptr), shareUp, shareDown, kernels);
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(waves[0][k] == waves[1][k]) << "sample " << sample;
            ASSERT_NE(tables.rowMean(), 0.0);
            EXPECT_EQ(even.rowMean(), tables.rowMean()) << "sample " << sample;
            tables.answerRow(0.25 + tables.rowMean());
            even.answerRow(0.25 + even.rowMean());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, EvenPortRow,
                         ::testing::Values(EvenRow{1, 2.0e4f, 3.0e3f}, EvenRow{3, 1.0e4f, 1.0e4f},
                                           EvenRow{19, 1.0e4f, 3.0e3f}, EvenRow{19, 4.0e6f, 7.5e2f},
                                           EvenRow{40, 3.3e2f, 2.9e8f}));

}  // namespace

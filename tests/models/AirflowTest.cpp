// Airflow through the physical chain: the mean-flow solver against its plain reference and against
// the series resistances of a steady flow, the pressure behind a closure and its release, the
// turbulence source's law, and the chain with the air flowing: an open vowel keeps its sound, a
// narrow channel hisses, a closed airflow changes nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "area/AreaFunction.h"
#include "models/ModelTestSupport.h"
#include "models/airflow/Airflow.h"
#include "models/airflow/FlowResistance.h"
#include "models/airflow/MeanFlow.h"
#include "models/airflow/MeshAirflow.h"
#include "models/airflow/TurbulenceNoise.h"
#include "models/classic/WaveguideChain.h"
#include "models/classic/WaveguideMesh.h"
#include "models/physical/PhysicalChain.h"
#include "models/physical/TubeAcoustics.h"
#include "models/reference/ReferenceMeanFlow.h"
#include "settings/SynthSettings.h"

using namespace modeltest;

namespace {

constexpr double rate = 44100.0;
constexpr double length = 0.78;  // cm, about a section at 44.1 kHz

std::vector<double> diameters(const std::vector<double>& areas) {
    std::vector<double> d;
    for (double a : areas) d.push_back(std::sqrt(4.0 * a / std::numbers::pi));
    return d;
}

// 22 sections of 3 cm^2 with `channel` cm^2 at point `place`.
std::vector<double> tubeWith(double channel, std::size_t place) {
    std::vector<double> areas(23, 3.0);
    areas[place] = channel;
    return areas;
}

MeanFlow solverFor(const std::vector<double>& areas) {
    MeanFlow flow;
    flow.resize(areas.size(), length, rate);
    const std::vector<double> d = diameters(areas);
    flow.reshape(areas.data(), d.data());
    return flow;
}

double rmsOf(const std::vector<double>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// `with` against `without` from sample `from` on: the gain that maps the one best onto the other,
// and the rms of what is left beside that scaled copy, as a share of the rms of `with`.
struct ScaledCopy {
    double gain;
    double residualShare;
};

ScaledCopy compareScaled(const std::vector<double>& with, const std::vector<double>& without,
                         std::size_t from) {
    double dot = 0.0, norm = 0.0;
    for (std::size_t i = from; i < with.size(); ++i) {
        dot += with[i] * without[i];
        norm += without[i] * without[i];
    }
    const double gain = dot / norm;
    std::vector<double> residual(with.size(), 0.0);
    for (std::size_t i = from; i < with.size(); ++i) residual[i] = with[i] - gain * without[i];
    return {gain, rmsOf(residual, from, with.size()) / rmsOf(with, from, with.size())};
}

}  // namespace

// A steady flow through glottis and constriction: the same U crosses both, and the lung pressure
// is what their series resistances spend, rho U^2 / 2 (1/Ag^2 + 1/Ac^2) plus the viscous terms.
TEST(MeanFlowTest, SteadyFlowSpendsTheLungPressureOnTheSeriesResistances) {
    struct Case {
        double glottis, channel, lungPa;
    };
    for (const Case c : {Case{0.05, 3.0, 800}, Case{0.25, 0.1, 800}, Case{0.05, 0.1, 800},
                         Case{0.25, 0.15, 400}, Case{0.1, 0.3, 1500}}) {
        SCOPED_TRACE(testing::Message() << "glottis " << c.glottis << " channel " << c.channel);
        const std::vector<double> areas = tubeWith(c.channel, 18);
        MeanFlow flow = solverFor(areas);
        for (int i = 0; i < 20000; ++i) flow.step(10.0 * c.lungPa, c.glottis, 0.0);
        const double u = flow.glottalFlow();
        EXPECT_NEAR(flow.constrictionFlow(), u, 1e-6 * u);
        double viscous = 0.0;
        for (double a : areas) viscous += 8.0 * std::numbers::pi * tube::airViscosity * length / (a * a);
        const double glottisViscous = 12.0 * tube::airViscosity * 0.3 * 1.4 * 1.4 / std::pow(c.glottis, 3);
        const double spent =
            tube::airDensity / 2.0 * u * u * (1.0 / (c.glottis * c.glottis) + 1.0 / (c.channel * c.channel)) +
            (viscous + glottisViscous) * u;
        EXPECT_NEAR(spent, 10.0 * c.lungPa, 1e-4 * 10.0 * c.lungPa);
        // The cavity pressure is what the constriction spends.
        EXPECT_NEAR(flow.cavityPressure(),
                    tube::airDensity / 2.0 * u * u / (c.channel * c.channel) + viscous * u,
                    1e-3 * flow.cavityPressure() + 1e-6);
    }
}

// The fast solver's Newton steps and the reference's bisections find the same pressures and flows,
// sample by sample, through a vowel, a closing, a held closure with the glottis spread, a release,
// an open velum behind the closure and a change of lung pressure.
TEST(MeanFlowTest, FollowsTheReferenceThroughClosureAndRelease) {
    std::vector<double> open = tubeWith(2.0, 17);
    std::vector<double> closed = tubeWith(7.85e-5, 17);
    std::vector<double> channel = tubeWith(0.1, 17);
    MeanFlow fast;
    fast.resize(open.size(), length, rate);
    fast.setNasalPort(9);
    ReferenceMeanFlow reference(length, rate);
    struct Phase {
        const std::vector<double>* shape;
        double glottis, lung, port;
        int samples;
    };
    const Phase phases[] = {{&open, 0.05, 8000, 0, 2000},    {&channel, 0.25, 8000, 0, 3000},
                            {&closed, 0.25, 8000, 0, 4000},  {&closed, 0.05, 8000, 0.5, 2000},
                            {&closed, 0.05, 8000, 0, 3000},  {&open, 0.25, 8000, 0, 3000},
                            {&channel, 0.05, 12000, 0, 2000}};
    double largest = 0.0;
    for (const Phase& phase : phases) {
        const std::vector<double> d = diameters(*phase.shape);
        fast.reshape(phase.shape->data(), d.data());
        reference.setShape(*phase.shape, 10);
        ASSERT_EQ(fast.constriction(), static_cast<std::size_t>(reference.constriction()));
        for (int i = 0; i < phase.samples; ++i) {
            fast.step(phase.lung, phase.glottis, phase.port);
            reference.step(phase.lung, phase.glottis, phase.port);
            ASSERT_NEAR(fast.cavityPressure(), reference.cavityPressure(), 1e-4 * phase.lung)
                << "sample " << i;
            ASSERT_NEAR(fast.glottalFlow(), reference.glottalFlow(),
                        1e-3 + 1e-5 * std::fabs(reference.glottalFlow()));
            ASSERT_NEAR(fast.constrictionFlow(), reference.constrictionFlow(),
                        1e-3 + 1e-5 * std::fabs(reference.constrictionFlow()));
            largest = std::max(largest, reference.constrictionFlow());
        }
    }
    // The release's flow exceeds the steady flow of the open tract: the stored pressure drives it.
    EXPECT_GT(largest, 500.0);
}

// Behind a full closure the cavity fills: the pressure rises towards the lung pressure within a few
// tens of milliseconds (the walls yield), no air leaves, and after the release it falls away
// within a few milliseconds while a burst of flow leaves.
TEST(MeanFlowTest, PressureBuildsBehindAClosureAndDrivesTheRelease) {
    const std::vector<double> closed = tubeWith(7.85e-5, 17);
    MeanFlow flow = solverFor(closed);
    const double lung = 8000.0;
    auto run = [&](double seconds, double glottis) {
        for (int i = 0; i < static_cast<int>(seconds * rate); ++i) flow.step(lung, glottis, 0.0);
    };
    run(0.002, 0.05);
    EXPECT_LT(flow.cavityPressure(), 0.5 * lung) << "filled within 2 ms: the walls hold too little";
    run(0.1, 0.05);
    EXPECT_GT(flow.cavityPressure(), 0.95 * lung);
    EXPECT_LT(flow.constrictionFlow(), 1.0);
    const std::vector<double> open = tubeWith(2.0, 17);
    const std::vector<double> d = diameters(open);
    flow.reshape(open.data(), d.data());
    double peak = 0.0;
    for (int i = 0; i < static_cast<int>(0.03 * rate); ++i) {
        flow.step(lung, 0.05, 0.0);
        peak = std::max(peak, flow.constrictionFlow());
    }
    EXPECT_LT(flow.cavityPressure(), 0.05 * lung);
    EXPECT_GT(peak, 2.0 * flow.constrictionFlow()) << "no burst of flow at the release";
}

// No noise below the critical Reynolds number; far above it the source grows as U^3 at a fixed
// area and as A^-2.5 at a fixed flow.
TEST(TurbulenceNoiseTest, SourceFollowsTheFlowLaw) {
    const double area = 0.1;
    const double critical = TurbulenceNoise::criticalReynolds * area *
                            (tube::airViscosity / tube::airDensity) /
                            std::sqrt(4.0 * area / std::numbers::pi);
    EXPECT_EQ(TurbulenceNoise::sourcePressure(0.99 * critical, area), 0.0);
    EXPECT_GT(TurbulenceNoise::sourcePressure(1.5 * critical, area), 0.0);
    const double u = 40.0 * critical;
    EXPECT_NEAR(TurbulenceNoise::sourcePressure(2.0 * u, area) / TurbulenceNoise::sourcePressure(u, area),
                8.0, 0.01);
    EXPECT_NEAR(
        TurbulenceNoise::sourcePressure(2.0 * u, 2.0 * area) / TurbulenceNoise::sourcePressure(2.0 * u, area),
        std::pow(2.0, -2.5), 0.01);
}

namespace {

class AirflowChainTest : public ScratchDirectoryTest {
protected:
    // The output of a physical chain on `areas` (cm^2, glottis to lips), with the airflow on or
    // off, the glottis voiced or spread, driven by a pulse train of 110 Hz.
    std::vector<double> render(const std::vector<double>& areas, bool airflow, GlottisAirway airway,
                               double seconds, bool voice = true) {
        prepare(settings, 44100, 1);
        settings.acoustics = Acoustics::Physical;
        settings.airflow = airflow;
        settings.glottisAirway = static_cast<int>(airway);
        writeStartingShape(scratch, areas);
        Driven<WaveguideChain> chain(&settings);
        chain.buildSources();
        chain.shapeChanged();
        std::vector<double> pulses(401, 0.0);
        pulses[0] = voice ? -0.5 : 0.0;
        pulses[1] = voice ? 0.2 : 0.0;
        chain.feedGlottal(&settings, pulses);
        settings.glottisOn = true;
        std::vector<double> out;
        for (int i = 0; i < static_cast<int>(seconds * 44100); ++i) out.push_back(chain.nextSample());
        return out;
    }
    SynthSettings settings;
};

}  // namespace

// An open tube makes no turbulence: once the lungs have reached their pressure the voice is the
// same sound as without airflow, only scaled by the pressure the tract's resistances take (well
// within 1 %), so its resonances stay where they were.
TEST_F(AirflowChainTest, OpenTractSoundsAsWithoutAirflow) {
    const std::vector<double> areas(8, 3.0);
    const std::vector<double> without = render(areas, false, GlottisAirway::Voiced, 0.4);
    const std::vector<double> with = render(areas, true, GlottisAirway::Voiced, 0.4);
    const ScaledCopy copy = compareScaled(with, without, 44100 / 5);
    EXPECT_NEAR(copy.gain, 1.0, 0.01);
    EXPECT_LT(copy.residualShare, 1e-4);
}

// A narrow channel near the lips with the glottis spread hisses; without airflow the same
// unvoiced tract is silent; and the hiss is broadband, reaching well above the voice's formants.
TEST_F(AirflowChainTest, ChannelNearTheLipsHisses) {
    std::vector<double> areas(44, 2.5);
    areas[40] = 0.1;
    const std::vector<double> hiss = render(areas, true, GlottisAirway::Spread, 0.3, false);
    const std::vector<double> silent = render(areas, false, GlottisAirway::Spread, 0.3, false);
    EXPECT_EQ(rmsOf(silent, 0, silent.size()), 0.0);
    EXPECT_GT(rmsOf(hiss, 4410, hiss.size()), 1e-3);
    std::vector<double> tail(hiss.begin() + 4410, hiss.begin() + 4410 + 8192);
    const std::vector<double> spectrum = magnitudeSpectrum(tail);
    const double bin = 44100.0 / 8192.0;
    double low = 0.0, high = 0.0;
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        const double f = k * bin;
        if (f < 1000.0) low += spectrum[k] * spectrum[k];
        if (f > 3000.0 && f < 10000.0) high += spectrum[k] * spectrum[k];
    }
    EXPECT_GT(high, low);
}

// Closed by a full closure with the glottis voiced, the cavity fills and the voice dies away (the
// voice bar of a voiced stop fades as the pressure across the glottis falls).
TEST(AirflowTest, VoiceFadesBehindAClosure) {
    SynthSettings settings;
    settings.lungPressure = 800.0f;
    settings.glottisAirway = 0;
    settings.velumArea = 0.0f;
    const std::size_t n = 22;
    Airflow airflow(&settings, n, rate, length);
    std::vector<float> profile(n + 1, 100.0f / std::sqrt(4.0f * 3.0f / 3.14159265f));
    airflow.reshape(profile.data());
    double voiceOpen = 0.0;
    for (int i = 0; i < 4410; ++i) voiceOpen = airflow.glottisWave(1.0);
    profile[18] = 10000.0f;  // closed
    airflow.reshape(profile.data());
    double early = 0.0, late = 0.0;
    for (int i = 0; i < 8820; ++i) {
        const double v = airflow.glottisWave(1.0);
        if (i == 441) early = v;
        late = v;
    }
    EXPECT_NEAR(voiceOpen, 1.0, 0.01);
    EXPECT_GT(early, 0.3) << "the voice stops at once: the walls should let it go on for a while";
    EXPECT_LT(late, 0.05);
}

// The airflow in the two-dimensional mesh (MeshAirflow): the same sources entering the rows they
// belong to.
namespace {

struct Grid {
    std::uint32_t rate;
    std::uint16_t dimension;
};
constexpr Grid chain44{44100, 1};
constexpr Grid mesh88{88200, 2};

// A closing and an opening of one profile point, at sample counts.
struct Closure {
    std::uint16_t point = 0;
    int closeAt = -1, openAt = -1, glide = 1;
    int spreadFrom = -1, voicedFrom = -1;  // the glottis: spread for the closure, voiced again
};

class AirflowModelTest : public ScratchDirectoryTest {
protected:
    // The physical model of `grid` on `areas` (cm^2, glottis to lips), the airflow on or off,
    // driven by a pulse train of 110 Hz (or nothing), moved by `closure`.
    template <class Model>
    std::vector<double> renderOn(Grid grid, const std::vector<double>& areas, bool airflow,
                                 Acoustics acoustics, GlottisAirway airway, double seconds, bool voice,
                                 const Closure& closure) {
        prepare(settings, grid.rate, grid.dimension);
        settings.acoustics = acoustics;
        settings.airflow = airflow;
        settings.glottisAirway = static_cast<int>(airway);
        writeStartingShape(scratch, areas);
        Driven<Model> model(&settings);
        model.buildSources();
        model.shapeChanged();
        // A flow derivative whose flow returns to where it was every period, as a glottal pulse's
        // does: behind a closure nothing piles up but what the air brings.
        // Each stroke lasts as long at every rate, so the voice is as loud in every model.
        std::vector<double> pulses(static_cast<std::size_t>(grid.rate / 110), 0.0);
        const std::size_t stroke = grid.rate / 44100;
        for (std::size_t i = 0; i < 3 * stroke; ++i) pulses[i] = !voice ? 0.0 : i < stroke ? -0.5 : 0.25;
        model.feedGlottal(&settings, pulses);
        settings.glottisOn = true;
        std::vector<double> out;
        const int total = static_cast<int>(seconds * grid.rate);
        for (int i = 0; i < total; ++i) {
            if (i == closure.closeAt)
                model.beginSectionGlide(closure.point, AreaFunction::closedValue,
                                        static_cast<std::uint32_t>(closure.glide));
            if (i == closure.openAt)
                model.beginSectionGlide(closure.point, model.workingShape().value(closure.point - 1),
                                        static_cast<std::uint32_t>(closure.glide));
            if (i == closure.spreadFrom) settings.glottisAirway = static_cast<int>(GlottisAirway::Spread);
            if (i == closure.voicedFrom) settings.glottisAirway = static_cast<int>(GlottisAirway::Voiced);
            out.push_back(model.nextSample());
        }
        return out;
    }
    std::vector<double> render(Grid grid, const std::vector<double>& areas, bool airflow,
                               GlottisAirway airway, double seconds, bool voice, const Closure& closure = {},
                               Acoustics acoustics = Acoustics::Physical) {
        if (grid.dimension == 1)
            return renderOn<WaveguideChain>(grid, areas, airflow, acoustics, airway, seconds, voice, closure);
        return renderOn<WaveguideMesh>(grid, areas, airflow, acoustics, airway, seconds, voice, closure);
    }
    SynthSettings settings;
};

// The frequency of the strongest part of a Welch spectrum (Hann, ~23 ms, half overlap) between
// 0.5 and 10 kHz, smoothed over 500 Hz so that one noisy bin does not decide.
double noisePeak(const std::vector<double>& x, std::size_t from, double rate) {
    const std::size_t n = rate > 50000.0 ? 2048 : 1024;
    std::vector<double> power(n / 2 + 1, 0.0);
    for (std::size_t start = from; start + n <= x.size(); start += n / 2) {
        std::vector<double> frame(x.begin() + static_cast<std::ptrdiff_t>(start),
                                  x.begin() + static_cast<std::ptrdiff_t>(start + n));
        for (std::size_t i = 0; i < n; ++i)
            frame[i] *= 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
        const std::vector<double> spectrum = magnitudeSpectrum(frame);
        for (std::size_t k = 0; k < power.size() && k < spectrum.size(); ++k)
            power[k] += spectrum[k] * spectrum[k];
    }
    const double bin = rate / static_cast<double>(n);
    const auto half = static_cast<std::ptrdiff_t>(250.0 / bin);
    double best = 0.0, where = 0.0;
    for (std::ptrdiff_t k = 0; k < static_cast<std::ptrdiff_t>(power.size()); ++k) {
        const double f = static_cast<double>(k) * bin;
        if (f < 500.0 || f > 10000.0) continue;
        double sum = 0.0;
        for (std::ptrdiff_t m = std::max<std::ptrdiff_t>(0, k - half);
             m <= std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(power.size()) - 1, k + half); ++m)
            sum += power[static_cast<std::size_t>(m)];
        if (sum > best) {
            best = sum;
            where = f;
        }
    }
    return where;
}

}  // namespace

// A fricative's channel held in the mesh hisses with its spectral peak where the chain's is: the
// peak is the cavity in front of the channel, which both models resolve, so the two agree within
// 12 % (the mesh's rows are 0.55 cm, the chain's sections 0.78 cm, and the channel and its front
// cavity are laid on each grid separately).
TEST_F(AirflowModelTest, HeldFricativeInTheMeshPeaksWhereTheChainDoes) {
    // 17.5 cm in 44 points: 3 cm^2, a 0.1 cm^2 channel 1.6 cm long, then a 2 cm front cavity.
    struct Case {
        double channel, front;
    };
    for (const Case c : {Case{0.1, 2.5}, Case{0.15, 1.2}}) {
        std::vector<double> areas(44, 3.0);
        for (std::size_t i = 35; i < 39; ++i) areas[i] = c.channel;
        for (std::size_t i = 39; i < 44; ++i) areas[i] = c.front;
        const std::vector<double> chain = render(chain44, areas, true, GlottisAirway::Spread, 0.4, false);
        const std::vector<double> mesh = render(mesh88, areas, true, GlottisAirway::Spread, 0.4, false);
        const double chainPeak = noisePeak(chain, 4410, 44100.0);
        const double meshPeak = noisePeak(mesh, 8820, 88200.0);
        EXPECT_GT(rmsOf(mesh, 8820, mesh.size()), 1e-3) << "the mesh's channel is silent";
        EXPECT_NEAR(meshPeak, chainPeak, 0.12 * chainPeak) << "channel " << c.channel << " front " << c.front;
        std::printf("channel %.2f cm2, front %.1f cm2: noise peak chain %.0f Hz, mesh %.0f Hz\n", c.channel,
                    c.front, chainPeak, meshPeak);
    }
}

// A stop, in the chain and in the mesh: a closure 2 cm behind the lips with the glottis spread is
// silent, more than 40 dB below the vowel (the closed row passes almost no wave, and the pressure
// building behind it reaches nothing that radiates), and its release bursts: the stored pressure
// drives a brief flow whose transient and noise reach the lips within a few milliseconds, 40 dB
// above the closure and louder than a tenth of the vowel. (Without airflow the voice simply comes
// back at the release; its figures are printed beside.)
TEST_F(AirflowModelTest, StopIsSilentInTheClosureAndBurstsAtTheReleaseInChainAndMesh) {
    const std::vector<double> areas(8, 3.0);
    for (const Grid grid : {chain44, mesh88}) {
        const double rate = grid.rate;
        const auto at = [rate](double seconds) { return static_cast<int>(seconds * rate); };
        Closure closure;
        const double rows = grid.dimension == 1 ? 22.0 : 31.0;
        closure.point = static_cast<std::uint16_t>(std::lround(rows * (1.0 - 2.0 / 17.5)));
        closure.glide = at(0.010);
        closure.closeAt = at(0.20);
        closure.spreadFrom = at(0.20);
        closure.openAt = at(0.30);
        closure.voicedFrom = at(0.36);
        for (const bool airflow : {true, false}) {
            const std::vector<double> y =
                render(grid, areas, airflow, GlottisAirway::Voiced, 0.45, true, closure);
            const auto window = [&](double from, double to) {
                return rmsOf(y, static_cast<std::size_t>(at(from)), static_cast<std::size_t>(at(to)));
            };
            const double vowel = window(0.10, 0.19);
            const double shut = window(0.23, 0.29);
            // The loudest 2 ms from the release's start to 5 ms after its end.
            double burst = 0.0;
            for (double t = 0.300; t < 0.3145; t += 0.001) burst = std::max(burst, window(t, t + 0.002));
            std::printf("%s airflow %s: vowel %.3g, closure %.1f dB, burst %.1f dB re vowel\n",
                        grid.dimension == 1 ? "chain" : "mesh", airflow ? "on" : "off", vowel,
                        20.0 * std::log10(shut / vowel + 1e-30), 20.0 * std::log10(burst / vowel + 1e-30));
            ASSERT_GT(vowel, 1e-4);
            EXPECT_LT(shut, 0.01 * vowel) << "the closure is not 40 dB below the vowel";
            if (airflow) {
                EXPECT_GT(burst, 0.1 * vowel) << "no burst at the release";
                EXPECT_GT(burst, 100.0 * shut) << "the burst does not stand out of the closure";
            }
        }
    }
}

// A held closure decays to silence: its last 20 ms lie more than 60 dB below the vowel, at the
// lips, behind the teeth and at the velum, with the glottis spread (/p t k/) or still voiced
// (/b d g/), in both models. In the mesh the shut channel's own waveguide reflects almost whole,
// inverted, at both ends: without the channel's viscous resistance it kept the flow the closing
// drove into it and leaked it to the lips as a constant, 49-57 dB below the vowel for 100 ms and
// more (the speaking /k/'s "closure" of -54 dB).
TEST_F(AirflowModelTest, HeldClosureDecaysToSilenceAtEveryPlaceInChainAndMesh) {
    const std::vector<double> areas(8, 3.0);
    struct Case {
        double behindLips;  // cm
        GlottisAirway airway;
    };
    for (const Grid grid : {chain44, mesh88}) {
        const double rate = grid.rate;
        const auto at = [rate](double seconds) { return static_cast<int>(seconds * rate); };
        const double rows = grid.dimension == 1 ? 22.0 : 31.0;
        for (const Case c : {Case{0.0, GlottisAirway::Spread}, Case{2.0, GlottisAirway::Spread},
                             Case{8.0, GlottisAirway::Spread}, Case{0.0, GlottisAirway::Voiced},
                             Case{2.0, GlottisAirway::Voiced}, Case{8.0, GlottisAirway::Voiced}}) {
            Closure closure;
            closure.point = static_cast<std::uint16_t>(std::lround(rows * (1.0 - c.behindLips / 17.5)));
            closure.glide = at(0.010);
            closure.closeAt = at(0.20);
            if (c.airway == GlottisAirway::Spread) closure.spreadFrom = at(0.20);
            const std::vector<double> y =
                render(grid, areas, true, GlottisAirway::Voiced, 0.32, true, closure);
            const double vowel =
                rmsOf(y, static_cast<std::size_t>(at(0.10)), static_cast<std::size_t>(at(0.19)));
            const double tail = rmsOf(y, static_cast<std::size_t>(at(0.30)), y.size());
            std::printf("%s, closure %.0f cm behind the lips, glottis %s: last 20 ms %.1f dB re vowel\n",
                        grid.dimension == 1 ? "chain" : "mesh", c.behindLips,
                        c.airway == GlottisAirway::Spread ? "spread" : "voiced",
                        20.0 * std::log10(tail / vowel + 1e-30));
            ASSERT_GT(vowel, 1e-4);
            EXPECT_LT(tail, 1e-3 * vowel)
                << (grid.dimension == 1 ? "chain" : "mesh") << ", closure " << c.behindLips
                << " cm behind the lips, glottis " << static_cast<int>(c.airway);
        }
    }
}

// An open vowel in the mesh with the air flowing makes no turbulence: the voice is what it is
// without airflow, scaled by the pressure the tract's resistances take, and what is left beside
// it lies more than 40 dB below it.
TEST_F(AirflowModelTest, OpenVowelInTheMeshMakesNoNoise) {
    const std::vector<double> areas(8, 3.0);
    const std::vector<double> without = render(mesh88, areas, false, GlottisAirway::Voiced, 0.3, true);
    const std::vector<double> with = render(mesh88, areas, true, GlottisAirway::Voiced, 0.3, true);
    const ScaledCopy copy = compareScaled(with, without, 88200 / 10);
    EXPECT_NEAR(copy.gain, 1.0, 0.01);
    EXPECT_LT(copy.residualShare, 0.01);
}

// The airflow has no place in the classic mesh: asked for there, nothing flows and every sample
// is what the classic mesh makes without it. In the physical mesh the airflow is there only when
// asked for.
TEST_F(AirflowModelTest, ClassicMeshIgnoresTheAirflowAndThePhysicalMeshHasItOnlyWhenAsked) {
    const std::vector<double> areas(8, 3.0);
    const std::vector<double> plain =
        render(mesh88, areas, false, GlottisAirway::Voiced, 0.05, true, {}, Acoustics::Classic);
    const std::vector<double> asked =
        render(mesh88, areas, true, GlottisAirway::Voiced, 0.05, true, {}, Acoustics::Classic);
    EXPECT_EQ(plain, asked);
    for (const bool airflow : {false, true}) {
        prepare(settings, 88200, 2);
        settings.acoustics = Acoustics::Physical;
        settings.airflow = airflow;
        writeStartingShape(scratch, areas);
        WaveguideMesh mesh(&settings);
        EXPECT_EQ(mesh.airflow() != nullptr, airflow);
    }
}

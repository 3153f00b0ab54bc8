// Airflow through the physical chain: the mean-flow solver against its plain reference and against
// the series resistances of a steady flow, the pressure behind a closure and its release, the
// turbulence source's law, and the chain with the air flowing: an open vowel keeps its sound, a
// narrow channel hisses, a closed airflow changes nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "models/ModelTestSupport.h"
#include "models/airflow/Airflow.h"
#include "models/airflow/FlowResistance.h"
#include "models/airflow/MeanFlow.h"
#include "models/airflow/TurbulenceNoise.h"
#include "models/classic/WaveguideChain.h"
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

double rms(const std::vector<double>& x, std::size_t from) {
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

}  // namespace

// An open tube makes no turbulence: once the lungs have reached their pressure the voice is the
// same sound as without airflow, only scaled by the pressure the tract's resistances take (well
// within 1 %), so its resonances stay where they were.
TEST_F(AirflowChainTest, OpenTractSoundsAsWithoutAirflow) {
    const std::vector<double> areas(8, 3.0);
    const std::vector<double> without = render(areas, false, GlottisAirway::Voiced, 0.4);
    const std::vector<double> with = render(areas, true, GlottisAirway::Voiced, 0.4);
    const std::size_t from = 44100 / 5;
    double dot = 0.0, norm = 0.0;
    for (std::size_t i = from; i < with.size(); ++i) {
        dot += with[i] * without[i];
        norm += without[i] * without[i];
    }
    const double gain = dot / norm;
    EXPECT_NEAR(gain, 1.0, 0.01);
    std::vector<double> residual(with.size(), 0.0);
    for (std::size_t i = from; i < with.size(); ++i) residual[i] = with[i] - gain * without[i];
    EXPECT_LT(rms(residual, from), 1e-4 * rms(with, from));
}

// A narrow channel near the lips with the glottis spread hisses; without airflow the same
// unvoiced tract is silent; and the hiss is broadband, reaching well above the voice's formants.
TEST_F(AirflowChainTest, ChannelNearTheLipsHisses) {
    std::vector<double> areas(44, 2.5);
    areas[40] = 0.1;
    const std::vector<double> hiss = render(areas, true, GlottisAirway::Spread, 0.3, false);
    const std::vector<double> silent = render(areas, false, GlottisAirway::Spread, 0.3, false);
    EXPECT_EQ(rms(silent, 0), 0.0);
    EXPECT_GT(rms(hiss, 4410), 1e-3);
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

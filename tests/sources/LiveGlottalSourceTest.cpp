/*
 * Checks the mapping from Rd to LF timing ratios and the live glottal source that makes one sample
 * per next() call while reading a VoiceSettings record. Tests change fields of that record between
 * run() calls, as the panel does while the voice plays, so each source carries its phase and pitch
 * across calls. periodStarts finds period boundaries from the periodsBegun() counter, largestStep
 * measures clicks, and harmonic reads a single DFT bin. Together they check the tabulated pulse
 * shapes, period lengths, pitch changes at boundaries, portamento, spectral tilt against Rd,
 * switching voicing off and on, aspiration gating, jitter, vibrato, allocation-free playing and
 * bounded output for nonsense settings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#include "settings/VoiceSettings.h"
#include "sources/LiveGlottalSource.h"
#include "sources/VoiceQuality.h"

// Counts every allocation of this test program (a real-time path must make none).
#include "support/AllocationCount.h"

namespace {

// A steady voice without vibrato, jitter, shimmer or aspiration.
void steady(VoiceSettings& voice, float hz, float rd = 1.0f) {
    // Only these five fields are set; vibrato is silenced through its zero depth, and jitter,
    // shimmer and bend keep the record's defaults, which the jitter test shows are zero for jitter
    // and shimmer.
    voice.pitchHz = hz;
    voice.rd = rd;
    voice.vibratoSemitones = 0.0f;
    voice.aspiration = 0.0f;
    voice.portamentoSeconds = 0.0f;
}

// Every sample comes from one next() call with the same voicing flag; the source keeps its state,
// so a second run() continues the same voice.
std::vector<double> run(LiveGlottalSource& source, std::size_t samples, bool voicing = true) {
    std::vector<double> out(samples);
    for (double& x : out) x = source.next(voicing);
    return out;
}

// The start index is raised to at least 1 so x[i - 1] exists; a vector of zero or one sample gives
// 0.
double largestStep(const std::vector<double>& x, std::size_t from = 1) {
    double largest = 0.0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < x.size(); ++i)
        largest = std::max(largest, std::fabs(x[i] - x[i - 1]));
    return largest;
}

// Magnitude of the harmonic at `hz` over a whole number of periods (a single DFT bin).
double harmonic(const std::vector<double>& x, double hz, double rate) {
    // Correlates x with a cosine and sine at hz and divides by the length, which gives half the
    // amplitude of a sinusoid at hz when x spans whole periods; for example 441 * 20 samples at
    // 44100 Hz hold exactly 20 periods of 100 Hz.
    double re = 0.0, im = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate;
        re += x[n] * std::cos(phase);
        im -= x[n] * std::sin(phase);
    }
    return std::hypot(re, im) / static_cast<double>(x.size());
}

// Sample indices at which a new period began.
std::vector<std::size_t> periodStarts(LiveGlottalSource& source, std::size_t samples) {
    // A boundary is recorded when the counter moves during a next() call; indices count from the
    // start of this call, not from the source's first sample.
    std::vector<std::size_t> starts;
    std::uint64_t begun = source.periodsBegun();
    for (std::size_t n = 0; n < samples; ++n) {
        source.next(true);
        if (source.periodsBegun() != begun) starts.push_back(n);
        begun = source.periodsBegun();
    }
    return starts;
}

}  // namespace

// The 2.7001 bound lets 2.7 through despite rounding in the repeated +0.1 steps, giving 25 values
// from 0.3.
TEST(VoiceQualityTest, FantsRatiosGiveAPulseThatOpensBeforeItClosesAcrossTheRange) {
    double lastOpenQuotient = 0.0;
    for (double rd = 0.3; rd <= 2.7001; rd += 0.1) {
        SCOPED_TRACE("Rd " + std::to_string(rd));
        const VoiceQuality q = VoiceQuality::fromRd(rd);
        // The regression's defining relation holds: Rd = (1/0.11)(0.5 + 1.2 Rk)(Rk/(4 Rg) + Ra).
        EXPECT_NEAR((0.5 + 1.2 * q.rk) * (q.rk / (4.0 * q.rg) + q.ra) / 0.11, rd, 1e-7);
        EXPECT_GT(q.tp, 0.0);
        EXPECT_LT(q.tp, q.te);
        EXPECT_LT(q.te + q.ta, 1.0);
        // The open quotient (te + ta) grows as the voice gets breathier.
        EXPECT_GT(q.te + q.ta, lastOpenQuotient);
        lastOpenQuotient = q.te + q.ta;
    }
    // Fant's published anchor points: a modal voice (Rd 1) has Ra 3.8 %, Rk 34 %.
    EXPECT_NEAR(VoiceQuality::fromRd(1.0).ra, 0.038, 1e-12);
    EXPECT_NEAR(VoiceQuality::fromRd(1.0).rk, 0.342, 1e-12);
    // Rd 5 lies above kMaxRd, so it must map to the same ratios as the largest allowed Rd.
    EXPECT_DOUBLE_EQ(VoiceQuality::fromRd(5.0).ra, VoiceQuality::fromRd(VoiceSettings::kMaxRd).ra)
        << "clamped";
}

TEST(VoiceQualityTest, EveryTabulatedPulseHasZeroNetFlowAUnitPeakAndNoStepAtTheMainExcitation) {
    VoiceSettings voice;
    // One source holds the tabulated shapes; the record's default voice does not matter here
    // because shapeFor picks the pulse by Rd.
    const LiveGlottalSource source(&voice, 44100);
    EXPECT_TRUE(source.shapesConverged());
    for (double rd : {0.3, 0.5, 0.8, 1.0, 1.4, 2.0, 2.7}) {
        SCOPED_TRACE("Rd " + std::to_string(rd));
        const NormalisedPulse& p = source.shapeFor(rd);
        // 200000 midpoint samples of the unit period approximate the integrals: the mean must be
        // near zero and the deepest value near -1.
        constexpr int n = 200000;
        double sum = 0.0, lowest = 0.0;
        for (int i = 0; i < n; ++i) {
            const double g = p.value((i + 0.5) / n);
            sum += g;
            lowest = std::min(lowest, g);
        }
        EXPECT_NEAR(sum / n, 0.0, 1e-6) << "net flow over a period";
        EXPECT_NEAR(lowest, -1.0, 5e-3) << "negative peak Ee";
        EXPECT_NEAR(p.value(p.te - 1e-9), p.value(p.te), 1e-6) << "continuous at te";
        EXPECT_NEAR(p.value(1.0 - 1e-12), 0.0, 1e-6) << "the return phase ends at zero";
        // The flow reaches its peak where the derivative changes sign; the stored peak is that
        // integral.
        double flow = 0.0, peak = 0.0;
        // Summing the derivative values gives the flow, whose running maximum must match the
        // stored peak to one part in 10^4.
        for (int i = 0; i < n; ++i) {
            flow += p.value((i + 0.5) / n) / n;
            peak = std::max(peak, flow);
        }
        EXPECT_NEAR(peak, p.peakFlow, 1e-4 * p.peakFlow);
    }
}

// Boundaries fall on whole samples, but rate/hz usually is not whole (44100/110 is 400.9), so the
// mean spacing from the first to the last boundary may differ from it by at most one sample spread
// over the counted periods; the slowest case, 60 Hz at 22050 Hz, still gives about 30 periods in
// half a second.
TEST(LiveGlottalSourceTest, PeriodsLastTheSampleRateOverThePitch) {
    const struct {
        std::uint32_t rate;
        float hz;
    } cases[] = {{22050, 60.0f},  {22050, 500.0f}, {44100, 110.0f}, {44100, 441.0f},
                 {88200, 233.3f}, {176400, 60.0f}, {176400, 500.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz rate, " + std::to_string(c.hz) + " Hz");
        VoiceSettings voice;
        steady(voice, c.hz);
        LiveGlottalSource source(&voice, c.rate);
        const std::vector<std::size_t> starts = periodStarts(source, c.rate / 2);
        ASSERT_GT(starts.size(), 20u);
        const double mean = static_cast<double>(starts.back() - starts.front()) / (starts.size() - 1);
        EXPECT_NEAR(mean, c.rate / c.hz, 1.0 / (starts.size() - 1) + 1e-9);
        EXPECT_NEAR(source.currentFrequency(), c.hz, 1e-3 * c.hz);
    }
}

// 176400/100 = 1764 samples per period exactly, so sample n sits at phase (n/1764) mod 1, and the
// output must be half the normalised pulse there.
TEST(LiveGlottalSourceTest, RecursionFollowsTheAnalyticPulse) {
    VoiceSettings voice;
    for (float rd : {0.3f, 1.0f, 2.7f}) {
        SCOPED_TRACE("Rd " + std::to_string(rd));
        steady(voice, 100.0f, rd);
        LiveGlottalSource source(&voice, 176400);
        const std::vector<double> out = run(source, 1764 * 3);
        const NormalisedPulse& p = source.shapeFor(rd);
        for (std::size_t n = 0; n < out.size(); ++n) {
            const double x = std::fmod(static_cast<double>(n) / 1764.0, 1.0);
            ASSERT_NEAR(out[n], 0.5 * p.value(x), 1e-5) << "sample " << n;
        }
    }
}

// 441*3 + 200 samples at 100 Hz stop 200 samples into the fourth period. The whole trace is then
// held to the largest step of a steady 300 Hz voice, so the change adds no click of its own.
TEST(LiveGlottalSourceTest, AJumpInPitchWaitsForThePeriodBoundaryAndMakesNoStep) {
    // Pitch jumps from 100 to 300 Hz in the middle of a period without portamento: the running
    // period finishes, the next one is a 300 Hz pulse. No step is larger than the 300 Hz tone's own.
    VoiceSettings voice;
    steady(voice, 300.0f);
    LiveGlottalSource high(&voice, 44100);
    const double steadyStep = largestStep(run(high, 44100 / 4));

    steady(voice, 100.0f);
    LiveGlottalSource source(&voice, 44100);
    std::vector<double> out = run(source, 441 * 3 + 200);
    voice.pitchHz = 300.0f;
    const std::vector<double> after = run(source, 44100 / 4);
    out.insert(out.end(), after.begin(), after.end());
    EXPECT_LE(largestStep(out), steadyStep * 1.0001);
    EXPECT_NEAR(source.currentFrequency(), 300.0, 0.01);
}

// 4410 samples are 0.1 s, half the 0.2 s glide; on a log scale half way from 100 to 400 Hz is
// their geometric mean, 200 Hz. After another 4410 + 441 samples the glide and one more 441-sample
// period are over, and the pitch must be exactly 400.
TEST(LiveGlottalSourceTest, PortamentoGlidesOnALogScaleInTheSetTime) {
    VoiceSettings voice;
    steady(voice, 100.0f);
    voice.portamentoSeconds = 0.2f;
    LiveGlottalSource source(&voice, 44100);
    run(source, 4410);
    voice.pitchHz = 400.0f;
    // Half way through the glide the pitch is the geometric mean, 200 Hz (within one period of
    // the moment it was read).
    run(source, 4410);
    EXPECT_NEAR(source.currentFrequency(), 200.0, 200.0 * 0.04);
    run(source, 4410 + 441);
    EXPECT_NEAR(source.currentFrequency(), 400.0, 1e-6);
}

// Each step up in Rd must raise the level of the first harmonic over the second by more than 1 dB,
// measured over 20 whole 100 Hz periods.
TEST(LiveGlottalSourceTest, H1MinusH2RisesWithRd) {
    double last = -100.0;
    for (float rd : {0.3f, 0.6f, 1.0f, 1.5f, 2.0f, 2.7f}) {
        VoiceSettings voice;
        steady(voice, 100.0f, rd);
        LiveGlottalSource source(&voice, 44100);
        const std::vector<double> out = run(source, 441 * 20);
        const double h1h2 = 20.0 * std::log10(harmonic(out, 100.0, 44100.0) / harmonic(out, 200.0, 44100.0));
        std::printf("Rd %.1f: H1-H2 %.2f dB\n", rd, h1h2);
        EXPECT_GT(h1h2, last + 1.0) << "Rd " << rd;
        last = h1h2;
    }
}

// 441 + 100 samples end 100 samples into the second period, so after voicing goes off the
// remaining 341 samples still play, sample 300 among them, and from index 341 on every sample is
// zero.
TEST(LiveGlottalSourceTest, SwitchingTheGlottisOffFinishesThePeriodThenFallsSilent) {
    VoiceSettings voice;
    steady(voice, 100.0f);
    LiveGlottalSource source(&voice, 44100);
    run(source, 441 + 100);  // into the second period
    const std::vector<double> off = run(source, 441, false);
    // The folds close: the rest of the period (341 samples) plays, then nothing.
    EXPECT_NE(off[300], 0.0);
    for (std::size_t n = 341; n < off.size(); ++n) ASSERT_EQ(off[n], 0.0) << n;
    EXPECT_EQ(source.currentFrequency(), 0.0);
    // Switched on again, the voice starts at once with a new period, at the opening (zero).
    voice.pitchHz = 200.0f;
    const std::vector<double> on = run(source, 10);
    EXPECT_EQ(on[0], 0.0);
    EXPECT_NE(on[5], 0.0);
    EXPECT_NEAR(source.currentFrequency(), 200.0, 1e-6) << "a voice starting from silence does not glide";
}

// Both sources read the same record apart from aspiration, so their difference is the breath
// alone. Phase is n mod 441 over 441: early is the first 3 % of each period, middle lies within
// 0.05 of tp.
TEST(LiveGlottalSourceTest, AspirationOnlySoundsWhileTheFoldsAreApart) {
    VoiceSettings voice;
    steady(voice, 100.0f, 2.7f);
    LiveGlottalSource dry(&voice, 44100);
    const std::vector<double> clean = run(dry, 441 * 10);
    voice.aspiration = 1.0f;
    LiveGlottalSource breathy(&voice, 44100);
    const std::vector<double> noisy = run(breathy, 441 * 10);
    // The noise is the difference; it is gated by the flow, which is nil as a period begins and
    // largest around tp.
    const double tp = VoiceQuality::fromRd(2.7).tp;
    double early = 0.0, middle = 0.0;
    for (std::size_t n = 0; n < noisy.size(); ++n) {
        const double x = static_cast<double>(n % 441) / 441.0;
        const double d = std::fabs(noisy[n] - clean[n]);
        if (x < 0.03) early = std::max(early, d);
        if (std::fabs(x - tp) < 0.05) middle = std::max(middle, d);
    }
    EXPECT_GT(middle, 0.2) << "full flow: breath at nearly the full level of 0.5";
    EXPECT_LT(early, 0.05 * middle);
    // A pressed voice has no breath even with the aspiration turned up.
    steady(voice, 100.0f, 0.3f);
    voice.aspiration = 1.0f;
    LiveGlottalSource pressed(&voice, 44100);
    const std::vector<double> p = run(pressed, 441 * 3);
    voice.aspiration = 0.0f;
    LiveGlottalSource pressedDry(&voice, 44100);
    // At Rd 0.3 the outputs with aspiration 1 and 0 must be identical, sample for sample.
    EXPECT_EQ(p, run(pressedDry, 441 * 3));
}

// Jitter and shimmer default to zero and the live flag to off.
TEST(LiveGlottalSourceTest, JitterAndShimmerAreOffByDefaultAndVaryPeriodsWhenSet) {
    VoiceSettings defaults;
    EXPECT_EQ(defaults.jitterPercent.load(), 0.0f);
    EXPECT_EQ(defaults.shimmerPercent.load(), 0.0f);
    EXPECT_FALSE(defaults.live.load());

    // Returns the span between the shortest and longest period as a fraction of the nominal 1764
    // samples at 100 Hz and 176400 Hz.
    auto periodSpread = [](float jitter) {
        VoiceSettings voice;
        steady(voice, 100.0f);
        voice.jitterPercent = jitter;
        LiveGlottalSource source(&voice, 176400);
        const std::vector<std::size_t> starts = periodStarts(source, 176400);
        double lo = 1e9, hi = 0.0;
        for (std::size_t i = 1; i < starts.size(); ++i) {
            lo = std::min(lo, static_cast<double>(starts[i] - starts[i - 1]));
            hi = std::max(hi, static_cast<double>(starts[i] - starts[i - 1]));
        }
        return (hi - lo) / 1764.0;
    };
    // Without jitter the spread may be one sample at most, 1/1764; at 2 % it must exceed 0.02 but
    // stay under 0.04 plus two samples of rounding.
    EXPECT_LE(periodSpread(0.0f), 1.0 / 1764.0 + 1e-12);
    EXPECT_GT(periodSpread(2.0f), 0.02);
    EXPECT_LT(periodSpread(2.0f), 0.04 + 2.0 / 1764.0);
}

// 88200/200 = 441 samples per period; one semitone either side gives 441/2^(1/12) = 416.2 and
// 441*2^(1/12) = 467.2, within 1.5 samples because periods are whole.
TEST(LiveGlottalSourceTest, VibratoSwingsThePeriodByItsDepth) {
    VoiceSettings voice;
    steady(voice, 200.0f);
    voice.vibratoHz = 5.0f;
    voice.vibratoSemitones = 1.0f;
    LiveGlottalSource source(&voice, 88200);
    const std::vector<std::size_t> starts = periodStarts(source, 88200);
    double lo = 1e9, hi = 0.0;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        lo = std::min(lo, static_cast<double>(starts[i] - starts[i - 1]));
        hi = std::max(hi, static_cast<double>(starts[i] - starts[i - 1]));
    }
    // +-1 semitone around 441 samples: 416 .. 467 (whole samples).
    EXPECT_NEAR(lo, 441.0 / std::pow(2.0, 1.0 / 12.0), 1.5);
    EXPECT_NEAR(hi, 441.0 * std::pow(2.0, 1.0 / 12.0), 1.5);
}

// Pitch and Rd change every 1000 samples, and voicing is off for n mod 20000 from 15000 to 19999,
// so the count also covers retuning and switching voicing off and on while playing.
TEST(LiveGlottalSourceTest, PlayingAllocatesNothing) {
    VoiceSettings voice;
    voice.aspiration = 0.5f;
    voice.jitterPercent = 1.0f;
    voice.shimmerPercent = 1.0f;
    LiveGlottalSource source(&voice, 44100);
    const std::uint64_t before = allocationCount();
    float sum = 0.0f;
    for (int n = 0; n < 44100; ++n) {
        if (n % 1000 == 0) {
            voice.pitchHz = 80.0f + static_cast<float>(n % 7000) * 0.05f;
            voice.rd = 0.3f + static_cast<float>(n % 5000) * 0.0005f;
        }
        sum += source.next(n % 20000 < 15000);
    }
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_EQ(allocationCount(), before);
}

// Each value goes into every numeric field at once; all 22050 samples must stay finite and within
// plus or minus 2.
TEST(LiveGlottalSourceTest, NonsenseSettingsGiveABoundedVoice) {
    const float values[] = {NAN, INFINITY, -INFINITY, -5.0f, 0.0f, 1e30f};
    for (float v : values) {
        VoiceSettings voice;
        voice.pitchHz = v;
        voice.rd = v;
        voice.vibratoSemitones = v;
        voice.vibratoHz = v;
        voice.portamentoSeconds = v;
        voice.jitterPercent = v;
        voice.shimmerPercent = v;
        voice.aspiration = v;
        voice.bendSemitones = v;
        LiveGlottalSource source(&voice, 22050);
        for (double x : run(source, 22050)) ASSERT_TRUE(std::isfinite(x) && std::fabs(x) <= 2.0) << v;
    }
}

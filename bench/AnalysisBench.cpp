// The cost of the live analysis: what the audio thread pays per sample to hand it over, and what
// the window thread pays for one refresh (a thirtieth of a second of sound, then one analysis).

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/BranchedTube.h"
#include "analysis/OutputAnalyzer.h"
#include "analysis/SampleRing.h"

namespace {

// One push per model sample; the consumer is kept from falling behind by draining outside the
// timed loop, so every push takes the ordinary path (room in the ring).
void SampleRingPush(benchmark::State& state) {
    SampleRing ring(65536);
    std::vector<float> sink(65536);
    float value = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) ring.push(value += 1.0f);  // one audio buffer
        if (ring.available() > 32768) {
            state.PauseTiming();
            ring.pop(sink.data(), sink.size());
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(SampleRingPush);

// A voiced test sound (110 Hz pulses through three resonances) at the run's rate.
std::vector<float> testSound(std::uint32_t rate, std::size_t length) {
    std::vector<float> sound(length, 0.0f);
    for (double t = 0.0; t < static_cast<double>(length); t += rate / 110.0)
        sound[static_cast<std::size_t>(t)] = 1.0f;
    for (double f : {700.0, 1200.0, 2600.0}) {
        const double r = std::exp(-std::numbers::pi * 80.0 / rate);
        const double a1 = 2.0 * r * std::cos(2.0 * std::numbers::pi * f / rate), a2 = -r * r;
        double y1 = 0.0, y2 = 0.0;
        for (float& x : sound) {
            const double y = (1.0 - a1 - a2) * x + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            x = static_cast<float>(0.1 * y);
        }
    }
    return sound;
}

// One refresh of the analysis window at each rate: take 1/30 s of samples, analyse the frame.
void AnalysisRefresh(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    OutputAnalyzer analyzer(rate);
    const std::size_t perRefresh = rate / 30;
    const std::vector<float> sound = testSound(rate, analyzer.frameLength() + 64 * perRefresh);
    std::size_t position = 0;
    analyzer.append(sound.data(), analyzer.frameLength());
    for (auto _ : state) {
        if (position + perRefresh > sound.size() - analyzer.frameLength()) position = 0;
        analyzer.append(sound.data() + analyzer.frameLength() + position, perRefresh);
        position += perRefresh;
        benchmark::DoNotOptimize(analyzer.analyze());
    }
}
BENCHMARK(AnalysisRefresh)->Arg(22050)->Arg(44100)->Arg(88200)->Arg(176400)->Unit(benchmark::kMicrosecond);

// The window's anti-resonances: the branched tube on the chain's grid at each rate (a 17.5 cm
// tract with a 1 cm² port at 45 % and an 11 cm nasal tract, areas varying along both), scanned to
// 5 kHz. The window does it only when the shape or the port changed since its last refresh.
void BranchedTubeAntiResonances(benchmark::State& state) {
    const double step = 34300.0 / static_cast<double>(state.range(0));
    const auto points = static_cast<std::size_t>(17.5 / step) + 1;
    const auto nasalPoints = static_cast<std::size_t>(11.0 / step);
    std::vector<double> oral(points), nasal(nasalPoints);
    for (std::size_t i = 0; i < points; ++i)
        oral[i] = 2.0 + 1.5 * std::sin(0.7 * static_cast<double>(i) * step);
    for (std::size_t i = 0; i < nasalPoints; ++i)
        nasal[i] = 1.5 + std::cos(0.9 * static_cast<double>(i) * step);
    const BranchedTube tube(
        BranchedTube::fromGrid(oral, step, static_cast<std::size_t>(0.45 * (points - 1)), 1.0, nasal));
    for (auto _ : state) benchmark::DoNotOptimize(tube.antiResonances(5000.0));
}
BENCHMARK(BranchedTubeAntiResonances)
    ->Arg(22050)
    ->Arg(44100)
    ->Arg(88200)
    ->Arg(176400)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

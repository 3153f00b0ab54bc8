// Building the excitation tables of one model at each rate: the LF pulse (1000 entries per output
// sample of a period), two seconds of noise, the recorded glottal train read from its file, and
// the raised-cosine width weighting (which writes "RaisedCosine.wav"). This is the part of Run
// the user waits for before the first sound, so it must stay far below a second.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "TractBenchSupport.h"
#include "settings/SynthSettings.h"
#include "sources/LFPulseSource.h"
#include "sources/LiveGlottalSource.h"
#include "sources/NoiseSource.h"
#include "sources/RaisedCosineSource.h"
#include "sources/RecordedGlottalSource.h"

namespace {

void configure(SynthSettings& settings, std::uint32_t rate) {
    settings.sampleRate = rate;
    settings.glottalFrequency = 110.0f;
    settings.lfPreset = 0;
    settings.tractWidthJunctions = 11;
    settings.dumpSources = false;
}

void buildAll(benchmark::State& state, std::uint32_t rate) {
    const tractbench::WorkingDirectory scratch;
    SynthSettings settings;
    configure(settings, rate);
    const std::string glottalFile = RecordedGlottalSource::fileNameFor(settings.sampleRate);
    for (auto _ : state) {
        LFPulseSource lf(&settings);
        lf.build();
        const NoiseSource noise(&settings, 2.0f);
        const RecordedGlottalSource glottal(glottalFile, &settings);
        RaisedCosineSource raisedCosine(&settings);
        raisedCosine.build();
        if (glottal.fileMissing()) state.SkipWithError("recorded glottal file not found");
        benchmark::DoNotOptimize(lf.table().data());
        benchmark::DoNotOptimize(glottal.table().data());
    }
}

void lfPulse(benchmark::State& state, std::uint32_t rate) {
    SynthSettings settings;
    configure(settings, rate);
    for (auto _ : state) {
        LFPulseSource lf(&settings);
        lf.build();
        benchmark::DoNotOptimize(lf.table().data());
    }
    state.SetItemsProcessed(state.iterations() * LFPulseSource(&settings).length());
}

void noise(benchmark::State& state, std::uint32_t rate) {
    SynthSettings settings;
    configure(settings, rate);
    for (auto _ : state) {
        const NoiseSource source(&settings, 2.0f);
        benchmark::DoNotOptimize(source.table().data());
    }
}

void recordedGlottal(benchmark::State& state, std::uint32_t rate) {
    SynthSettings settings;
    configure(settings, rate);
    const std::string glottalFile = RecordedGlottalSource::fileNameFor(settings.sampleRate);
    for (auto _ : state) {
        const RecordedGlottalSource source(glottalFile, &settings);
        if (source.fileMissing()) state.SkipWithError("recorded glottal file not found");
        benchmark::DoNotOptimize(source.table().data());
    }
}

// The live voice while it plays: one sample per item, at a high pitch (a period begins every
// few hundred samples) with vibrato and breath on, the most it ever does per sample. Compare the
// time per item (1 / items_per_second) with the audio budget of a sample (1 / rate) and with the
// chain's time per sample in ModelBench.
void liveVoice(benchmark::State& state, std::uint32_t rate) {
    VoiceSettings voice;
    voice.pitchHz = 440.0f;
    voice.rd = 1.8f;
    voice.aspiration = 0.2f;
    voice.vibratoSemitones = 0.5f;
    voice.live = true;
    LiveGlottalSource source(&voice, rate);
    constexpr int block = 4096;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < block; ++i) sum += source.next(true);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * block);
}

void registerRate(std::uint32_t rate) {
    const std::string prefix = "sources/" + std::to_string(rate) + "/";
    benchmark::RegisterBenchmark((prefix + "build_all").c_str(), buildAll, rate)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((prefix + "lf_pulse").c_str(), lfPulse, rate)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((prefix + "noise").c_str(), noise, rate)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((prefix + "recorded_glottal").c_str(), recordedGlottal, rate)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((prefix + "live_voice").c_str(), liveVoice, rate)
        ->Unit(benchmark::kMicrosecond);
}

const bool registered = [] {
    for (const std::uint32_t rate : {44100u, 176400u}) registerRate(rate);
    return true;
}();

}  // namespace

// The reference tract models (the straightforward oracle the equivalence test trusts), timed with
// the same cases as the fast models: reference/<model>/<rate>/<still|gliding>. Their
// realtime_factor beside the fast model's shows what the fast path buys.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "TractBenchSupport.h"
#include "models/reference/ReferenceChain.h"
#include "models/reference/ReferenceMesh.h"

namespace {

template <typename Tract>
void referenceCase(benchmark::State& state, std::uint32_t sampleRate, std::uint16_t dimension, bool gliding) {
    tractbench::WorkingDirectory scratch;
    SynthSettings settings;
    tractbench::prepare(settings, sampleRate, dimension);
    Tract tract(&settings);
    tract.shapeChanged();
    tractbench::run(state, tract, settings, gliding);
}

const bool registered = [] {
    for (const tractbench::Case& c : tractbench::cases()) {
        const std::string name = "reference/" + c.name();
        if (c.dimension == 1) {
            benchmark::RegisterBenchmark(name.c_str(), referenceCase<ReferenceChain>, c.sampleRate,
                                         c.dimension, c.gliding);
        } else {
            benchmark::RegisterBenchmark(name.c_str(), referenceCase<ReferenceMesh>, c.sampleRate,
                                         c.dimension, c.gliding);
        }
    }
    return true;
}();

}  // namespace

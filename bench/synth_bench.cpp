// Cost of making the game's sounds at start-up: all clips, and each one alone.
#include <benchmark/benchmark.h>

#include "platform/synth.h"

namespace {

void SynthesizeAllClips(benchmark::State& state) {
    const int sampleRate = static_cast<int>(state.range(0));
    std::size_t samples = 0;
    for (auto _ : state) {
        engine::AudioClips clips;
        engine::SynthesizeGameClips(clips, sampleRate);
        samples = 0;
        for (const std::string& name : clips.names()) samples += clips.Get(name)->samples.size();
        benchmark::DoNotOptimize(samples);
    }
    state.counters["samples"] = static_cast<double>(samples);
    state.counters["audio_seconds"] = static_cast<double>(samples) / sampleRate;
}
BENCHMARK(SynthesizeAllClips)->Arg(22050)->Arg(44100)->Unit(benchmark::kMillisecond);

void SynthesizeOneClip(benchmark::State& state) {
    const std::string& name = engine::GameClipNames()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(name);
    for (auto _ : state) benchmark::DoNotOptimize(engine::SynthesizeGameClip(name, 22050));
}
BENCHMARK(SynthesizeOneClip)->DenseRange(0, 12)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

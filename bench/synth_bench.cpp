// Cost of making the game's sounds at start-up: all clips, each one alone, and the share the
// running loops and the ambience take.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/synth.h"

namespace {

void SynthesizeAllClips(benchmark::State& state) {
    const int sampleRate = static_cast<int>(state.range(0));
    std::size_t samples = 0;
    for (auto _ : state) {
        engine::AudioClips clips;
        engine::SynthesizeGameClips(clips, sampleRate);
        // Starts again at zero on each pass, so the counters describe one set of clips and not the
        // sum over all iterations.
        samples = 0;
        for (const std::string& name : clips.names()) samples += clips.Get(name)->samples.size();
        benchmark::DoNotOptimize(samples);
    }
    state.counters["samples"] = static_cast<double>(samples);
    // Summed over the clips: 44,100 samples at a rate of 22,050 count as 2 seconds.
    state.counters["audio_seconds"] = static_cast<double>(samples) / sampleRate;
}
BENCHMARK(SynthesizeAllClips)->Arg(22050)->Arg(44100)->Unit(benchmark::kMillisecond);

void SynthesizeOneClip(benchmark::State& state) {
    const std::string& name = engine::GameClipNames()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(name);
    for (auto _ : state) benchmark::DoNotOptimize(engine::SynthesizeGameClip(name, 22050));
}
// DenseRange includes both ends, hence the minus one: three names give the indices 0, 1 and 2. The
// list is read while static objects are being initialised, before main runs.
BENCHMARK(SynthesizeOneClip)
    ->DenseRange(0, static_cast<int>(engine::GameClipNames().size()) - 1)
    ->Unit(benchmark::kMillisecond);

// What the train's three running loops and the level ambience cost at start-up, against
// making every clip in the same run.
void RunningLoopsAndAmbienceShare(benchmark::State& state) {
    // Matched by exact spelling against GameClipNames(); a name missing there adds nothing to the
    // loops' time and raises no error.
    const std::vector<std::string> ours = {"train_idle", "train_slow", "train_fast", "countryside"};
    using Clock = std::chrono::steady_clock;
    // The braces matter: a duration declared without them starts with an indeterminate count.
    Clock::duration oursTime{}, allTime{};
    for (auto _ : state) {
        for (const std::string& name : engine::GameClipNames()) {
            const auto start = Clock::now();
            benchmark::DoNotOptimize(engine::SynthesizeGameClip(name, 22050));
            const auto spent = Clock::now() - start;
            allTime += spent;
            // The search runs after the clock is read, so its cost stays out of both totals.
            if (std::find(ours.begin(), ours.end(), name) != ours.end()) oursTime += spent;
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["loops_ms"] = std::chrono::duration<double, std::milli>(oursTime).count() / runs;
    state.counters["all_ms"] = std::chrono::duration<double, std::milli>(allTime).count() / runs;
    // Both totals cover the same passes, so no division by the run count is needed: 30 ms out of
    // 120 ms gives 0.25.
    state.counters["share"] = std::chrono::duration<double>(oursTime).count() /
                              std::chrono::duration<double>(allTime).count();
}
BENCHMARK(RunningLoopsAndAmbienceShare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

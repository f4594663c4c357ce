// Cost of a frame with many running tweens and path movers, and of starting tweens.
#include <benchmark/benchmark.h>

#include "platform/path_mover.h"
#include "platform/tween.h"
#include "platform/world.h"

namespace {

using engine::Ease;
using engine::LoopType;
using engine::TweenSystem;
using engine::Vec3;

void BM_FrameOfMoveTweens(benchmark::State& state) {
    engine::World world;
    TweenSystem& tweens = TweenSystem::Of(world);
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto& g = world.CreateGameObject("Tweened");
        // Looping without end keeps the load constant. A single 2-second tween would be over after
        // about 120 frames of 1/60 s, and the remaining iterations would time an idle system.
        tweens.MoveTo(g.transform(), {static_cast<float>(i), 1, 0}, 2.0f)
            .SetEase(Ease::InOutSine)
            .SetLoops(-1, LoopType::PingPong);
    }
    // One frame runs untimed, so that work done only on the first step stays out of the
    // measurement.
    world.Step(1.0 / 60);
    for (auto _ : state) world.Step(1.0 / 60);
    state.counters["tweens"] = static_cast<double>(tweens.activeCount());
}
BENCHMARK(BM_FrameOfMoveTweens)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FrameOfPathMovers(benchmark::State& state) {
    engine::World world;
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto& mover = world.CreateGameObject("Walker").AddComponent<engine::PathMover>();
        mover.SetPoints({{0, 0, 10}, {10, 0, 10}, {10, 0, 0}, {0, 0, 0}});
        // Without looping a mover could reach its last point during a long run, and later frames
        // would cost less than earlier ones.
        mover.loop = true;
        mover.speed = 1.5f;
    }
    world.Step(1.0 / 60);
    for (auto _ : state) world.Step(1.0 / 60);
}
BENCHMARK(BM_FrameOfPathMovers)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Start and cancel: what a busy UI costs when it fires short tweens every frame.
void BM_StartCancelAndFrame(benchmark::State& state) {
    engine::World world;
    TweenSystem& tweens = TweenSystem::Of(world);
    auto& g = world.CreateGameObject("Button");
    float sink = 0;
    for (auto _ : state) {
        // The scale tween is cancelled through its handle and the value tween by CancelAll(), both
        // before the step, so no tweens pile up from one iteration to the next and no callback
        // outlives the sink it refers to.
        auto tween = tweens.ScaleTo(g.transform(), {1.1f, 1.1f, 1.1f}, 0.2f).SetEase(Ease::OutBack);
        tweens.ValueTo(0, 1, 0.2f, [&](float v) { sink += v; });
        tween.Cancel();
        tweens.CancelAll();
        world.Step(1.0 / 60);
    }
    // Uses the sum, so the compiler can't discard the callback's addition as dead work.
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_StartCancelAndFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Frames of the engine's test scene grown to 2,000 objects, with fog and UI, drawn at
// 1280 x 720 offscreen by this machine's GL (Mesa's llvmpipe on a build machine). Prints mean
// FPS and the 99th-percentile frame time; the aim is 60 FPS and a p99 of 20 ms or less.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_window.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render/environment.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/renderer.h"
#include "platform/render/test_scene.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/world.h"

namespace {

constexpr int kObjects = 2000;
constexpr int kWarmUpFrames = 30;

engine::Window& SharedWindow() {
    return bench::OffscreenWindow("render_bench");
}

// Mesh renderers the test scene makes by itself (the sleepers, one instanced list, aside).
int BaseObjectCount() {
    engine::World probe;
    engine::BuildEngineTestScene(probe);
    return static_cast<int>(engine::RenderScene::Of(probe).meshRenderers.size());
}

// `uniqueMeshes` gives every prop its own copy of its mesh, so none can be drawn together:
// what the frame would cost without instancing.
void DrawTestScene(benchmark::State& state, bool uniqueMeshes) {
    engine::SetLogLevel("warn");
    engine::Window& window = SharedWindow();
    engine::World world;
    engine::Renderer* drawing = bench::ProvideRenderer(world, state, "render_bench");
    if (!drawing) return;
    engine::Renderer& renderer = *drawing;
    engine::EngineTestSceneOptions options;
    options.extraProps = std::max(0, kObjects - BaseObjectCount());
    engine::BuildEngineTestScene(world, options);
    if (uniqueMeshes)
        for (engine::MeshRenderer* r : engine::RenderScene::Of(world).meshRenderers)
            if (r->gameObject().name() == "Prop")
                r->SetMesh(std::make_shared<engine::Mesh>(*r->resolvedMesh()));

    auto frame = [&] {
        window.PollEvents(world);
        world.Step(1.0 / 60.0);
        renderer.Finish();
    };
    for (int i = 0; i < kWarmUpFrames; ++i) frame();

    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000.0);
    }
    if (ms.empty()) return;
    double total = 0;
    for (double m : ms) total += m;
    const double mean = total / static_cast<double>(ms.size());
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted[std::min(
        sorted.size() - 1, static_cast<std::size_t>(0.99 * static_cast<double>(sorted.size())))];
    const engine::RenderStats& stats = renderer.stats();
    const int objects = static_cast<int>(engine::RenderScene::Of(world).meshRenderers.size());
    state.counters["objects"] = objects;
    state.counters["fps"] = 1000.0 / mean;
    state.counters["p99_ms"] = p99;
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["drawn"] = stats.objectsDrawn;
    state.counters["culled"] = stats.objectsCulled;
    state.counters["triangles"] = static_cast<double>(stats.triangles);
    std::printf(
        "%s: %d objects (+ %d instanced sleepers), %d drawn, %d culled, %d draw calls, "
        "%ld triangles, %d UI quads: mean %.1f FPS (%.2f ms), p99 %.2f ms over %zu frames\n",
        uniqueMeshes ? "without instancing" : "instanced", objects,
        stats.objectsDrawn + stats.objectsCulled - objects, stats.objectsDrawn, stats.objectsCulled,
        stats.drawCalls, stats.triangles, stats.uiQuads, 1000.0 / mean, mean, p99, ms.size());
}

void TestSceneInstanced(benchmark::State& state) {
    DrawTestScene(state, false);
}
void TestSceneWithoutInstancing(benchmark::State& state) {
    DrawTestScene(state, true);
}

BENCHMARK(TestSceneInstanced)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TestSceneWithoutInstancing)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// What the start-up's splash costs: the first 3 s of a first start (the welcome page waits,
// the splash plays over it) stepped frame by frame, with the game's splash player and with a
// player that shows nothing, in a run that draws nothing (headless: the UI lays out only for
// pointers) and in one that lays the pages out for drawing every frame. Prints the mean frame
// of each and the ratio of the splash run to the run without it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/ad_director_hooks.h"
#include "core/global_variables.h"
#include "frontend/game_services.h"
#include "frontend/splash_video.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/video.h"
#include "platform/world.h"

namespace {

struct NoVideo : engine::VideoPlayer {
    bool Play(const std::string&, const engine::VideoOptions&) override { return false; }
    void Stop() override {}
    bool playing() const override { return false; }
};

std::map<std::string, double> g_ms;

// Mean frame (ms) over the start-up's first 180 frames.
double MeanFrame(bool splash, bool drawn, bool* played) {
    GlobalVariables::RestoreStartValues();
    const std::string prefs =
        (std::filesystem::temp_directory_path() / "pr_splash_bench.db").string();
    std::filesystem::remove(prefs);
    double total = 0;
    constexpr int kFrames = 180;
    {
        engine::World world;
        world.MakeActive();
        GameServicesOptions options{prefs, false, ""};
        InstallGameServices(world, options);
        if (!splash) world.Provide<engine::VideoPlayer>(std::make_unique<NoVideo>());
        world.Get<engine::UISystem>()->layoutAfterUpdate = drawn;
        world.scenes().LoadSceneNow("Startup");
        bool seen = false;
        for (int i = 0; i < kFrames; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            world.Step(1.0 / 60);
            total +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
            seen = seen || SplashCard::current;
        }
        if (played) *played = seen;
    }
    AdDirectorHooks::Install(nullptr);
    std::filesystem::remove(prefs);
    return total / kFrames;
}

void Run(benchmark::State& state, const std::string& name, bool splash, bool drawn) {
    for (auto _ : state) {
        bool played = false;
        const double ms = MeanFrame(splash, drawn, &played);
        if (played != (splash && drawn))
            state.SkipWithError("the splash played where it should not");
        g_ms[name] = g_ms.count(name) ? std::min(g_ms[name], ms) : ms;
        state.counters["mean_frame_ms"] = ms;
    }
}

void BM_HeadlessWithoutSplash(benchmark::State& s) {
    Run(s, "headless, no splash", false, false);
}
void BM_HeadlessWithSplash(benchmark::State& s) {
    Run(s, "headless, splash player", true, false);
}
void BM_DrawnWithoutSplash(benchmark::State& s) {
    Run(s, "drawn, no splash", false, true);
}
void BM_DrawnWithSplash(benchmark::State& s) {
    Run(s, "drawn, splash", true, true);
}
BENCHMARK(BM_HeadlessWithoutSplash)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessWithSplash)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawnWithoutSplash)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawnWithSplash)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    engine::SetLogLevel("warn");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    const double hb = g_ms["headless, no splash"], hs = g_ms["headless, splash player"];
    const double db = g_ms["drawn, no splash"], ds = g_ms["drawn, splash"];
    std::printf("\nmean frame over the start-up's first 3 s (best of 5 runs):\n");
    std::printf("  headless, no splash:     %7.3f ms\n", hb);
    std::printf("  headless, splash player: %7.3f ms  (%.2fx; nothing is built)\n", hs,
                ratio(hs, hb));
    std::printf("  laid out for drawing, no splash: %7.3f ms\n", db);
    std::printf("  laid out for drawing, splash:    %7.3f ms  (%.2fx)\n", ds, ratio(ds, db));
    return 0;
}

// What each career level costs to draw while the autopilot drives it: frames drawn at
// 1280 x 720 offscreen by this machine's GL at four moments of the drive (20, 80, 140 and 200
// game seconds in, while the level lasts), with the draw calls and triangles per frame and
// those of its busiest moment. Prints a line per level and each level's frame time as a
// multiple of Level 1's in the same run, and names the heaviest level.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_window.h"
#include "core/global_variables.h"
#include "core/player_prefs.h"
#include "frontend/game_services.h"
#include "level/autopilot.h"
#include "platform/log.h"
#include "platform/render/camera.h"
#include "platform/render/renderer.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/world.h"

namespace {

// Game time moves by this step however long a frame takes to draw, so a slow machine measures the
// same stretches of the drive.
constexpr double kFrame = 1.0 / 60;
// A moment is 90 frames, or 1.5 game seconds; four of them give at most 360 measured frames a
// level.
constexpr int kFramesPerMoment = 90;
// Must stay in rising order, because the drive only runs forward.
const double kMoments[] = {20, 80, 140, 200};

engine::Window& SharedWindow() {
    return bench::OffscreenWindow("level_draw_bench");
}

// One level's result, averaged over the frames of all the moments it reached. The numbers stay
// zero when the drive ended before the first moment.
struct Cost {
    int level = 0;
    double meanMs = 0, p99Ms = 0, drawCalls = 0, triangles = 0;
    double peakTriangles = 0;  // of the busiest moment
    int frames = 0;
};
std::vector<Cost>& Costs() {
    static std::vector<Cost> costs;
    return costs;
}

// Cameras are looked up afresh on each call, so ones that appeared during the drive are switched
// too. All those found get the same state, whatever they had before.
void SetDrawing(engine::World& world, engine::Renderer& renderer, bool on) {
    for (engine::Camera* c : world.FindObjectsOfType<engine::Camera>(true)) c->SetEnabled(on);
    renderer.drawUI = on;
}

void DrawLevel(benchmark::State& state, int level) {
    engine::SetLogLevel("warn");
    engine::Window& window = SharedWindow();
    Cost cost;
    cost.level = level;
    for (auto _ : state) {
        // These values are global and would otherwise carry over from the level drawn before.
        GlobalVariables::RestoreStartValues();
        engine::World world;
        world.MakeActive();
        InstallGameServices(world, GameServicesOptions{});
        std::string error;
        auto made = engine::Renderer::Create(window, {}, &error);
        if (!made) {
            state.SkipWithError(error.c_str());
            return;
        }
        // Only the renderer is added here; the UI system used on the next line is already in the
        // world after InstallGameServices.
        engine::Renderer& renderer = world.Provide(std::move(made));
        world.Get<engine::UISystem>()->SetScreenSize(window.size());
        PlayerPrefs::SetInt("Kivra_TutorialDone", 1);  // a returning player's drive
        if (!world.scenes().LoadSceneNow(PrepareCareerLevel(level, 0), &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        auto& pilot = world.CreateGameObject("Autopilot").AddComponent<Autopilot>();
        std::vector<double> ms;
        double draws = 0, triangles = 0;
        for (double moment : kMoments) {
            // From the end of one moment to the start of the next the game is only stepped: after
            // 20 s and its 90 drawn frames the clock is near 21.5 s, and it runs undrawn to 80 s.
            SetDrawing(world, renderer, false);  // on to the moment without drawing
            while (world.time().time < moment && !pilot.finished()) world.Step(kFrame);
            // A level that ends early keeps the moments it had: one over at 130 s is measured at
            // 20 s and 80 s, 180 frames.
            if (pilot.finished()) break;
            SetDrawing(world, renderer, true);
            const double trianglesBefore = triangles;
            for (int i = 0; i < kFramesPerMoment; ++i) {
                // The time spans event polling, the whole world step with its game logic, and the
                // renderer's Finish, so it is the cost of a full frame and not of drawing alone.
                const auto start = std::chrono::steady_clock::now();
                window.PollEvents(world);
                world.Step(kFrame);
                renderer.Finish();
                ms.push_back(std::chrono::duration<double, std::milli>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
                draws += renderer.stats().drawCalls;
                triangles += static_cast<double>(renderer.stats().triangles);
            }
            // The busiest moment is an average over its 90 frames, not the highest single frame:
            // 90 million triangles added during a moment count as 1 million.
            cost.peakTriangles =
                std::max(cost.peakTriangles, (triangles - trianglesBefore) / kFramesPerMoment);
        }
        // Without frames the divisions and the index below would have nothing to work on.
        if (ms.empty()) continue;
        cost.frames = static_cast<int>(ms.size());
        double sum = 0;
        for (double m : ms) sum += m;
        cost.meanMs = sum / static_cast<double>(ms.size());
        std::sort(ms.begin(), ms.end());
        // With 360 sorted frames the index is 360 * 99 / 100 = 356, which leaves three frames
        // above it.
        cost.p99Ms = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
        cost.drawCalls = draws / static_cast<double>(ms.size());
        cost.triangles = triangles / static_cast<double>(ms.size());
    }
    state.counters["mean_ms"] = cost.meanMs;
    state.counters["p99_ms"] = cost.p99Ms;
    state.counters["draw_calls"] = cost.drawCalls;
    state.counters["triangles"] = cost.triangles;
    state.counters["peak_triangles"] = cost.peakTriangles;
    // Reached only when the level loaded and a renderer was made; the early returns above keep a
    // failed level out of main's table.
    Costs().push_back(cost);
}

}  // namespace

int main(int argc, char** argv) {
    // Levels are found by their scene files, so a gap in the numbering is simply passed over.
    std::vector<int> levels;
    for (int n = 1; n <= GlobalVariables::iTotalLevels; ++n)
        if (std::filesystem::exists(std::filesystem::path(PR_CONTENT_DIR) / "scenes" /
                                    ("Level" + std::to_string(n) + ".json")))
            levels.push_back(n);
    // Registration has to happen before RunSpecifiedBenchmarks. A single iteration is a whole
    // drive, and its measured frames are the sample.
    for (int n : levels)
        benchmark::RegisterBenchmark(("DrawLevel/" + std::to_string(n)).c_str(), DrawLevel, n)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const std::vector<Cost>& costs = Costs();
    if (costs.empty()) return 0;
    // The yardstick is the first level that gave a result, normally Level 1 but another one if a
    // filter left that out; the heading prints its number. A mean of 8 ms against its 4 ms shows
    // as 2.00.
    const Cost* first = &costs.front();
    const Cost* heaviest = first;
    std::printf("\nlevel  mean ms  p99 ms  draw calls  triangles  busiest moment  x Level %d\n",
                first->level);
    for (const Cost& c : costs) {
        std::printf("%5d  %7.2f  %6.2f  %10.0f  %9.0f  %14.0f  %9.2f\n", c.level, c.meanMs, c.p99Ms,
                    c.drawCalls, c.triangles, c.peakTriangles,
                    first->meanMs > 0 ? c.meanMs / first->meanMs : 0);
        if (c.meanMs > heaviest->meanMs) heaviest = &c;
    }
    std::printf("heaviest: Level %d, %.2f ms a frame (%.0f FPS), p99 %.2f ms\n", heaviest->level,
                heaviest->meanMs, heaviest->meanMs > 0 ? 1000 / heaviest->meanMs : 0,
                heaviest->p99Ms);
    return 0;
}

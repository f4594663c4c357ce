// The frame never waits for the network: the start-up scene and the menu it hands over to,
// stepped frame by frame while the configuration server stalls (it accepts and sends nothing
// for 30 s), against the same frames with no server at all. Prints the longest frame of each
// and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "ads/ad_settings.h"
#include "ads/xml_load_handler.h"
#include "core/ad_director_hooks.h"
#include "core/global_variables.h"
#include "frontend/game_services.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "support/local_server.h"

namespace {

std::map<std::string, double> g_longest;

// Longest frame (ms) of `frames` frames from the start-up scene.
double LongestFrame(const std::string& configUrl, int frames, bool* stillFetching) {
    GlobalVariables::RestoreStartValues();
    const std::string prefs = (std::filesystem::temp_directory_path() / "pr_ads_bench.db").string();
    std::filesystem::remove(prefs);
    {
        engine::PreferenceStore store;
        store.Open(prefs);
        store.SetString("IsGotWelcomeGift", "true");
    }
    AdSettings::configUrl = configUrl;
    double longest = 0;
    {
        engine::World world;
        world.MakeActive();
        GameServicesOptions options{prefs, false, ""};
        InstallGameServices(world, options);
        world.scenes().LoadSceneNow("Startup");
        for (int i = 0; i < frames; ++i) {
            const std::string before = world.scenes().activeScene();
            const auto t0 = std::chrono::steady_clock::now();
            world.Step(1.0 / 60);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
            // The menu scene's own load is a long frame in both runs; it is not the network's.
            if (world.scenes().activeScene() == before) longest = std::max(longest, ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (stillFetching)
            *stillFetching =
                XMLLoadHandler::Instance_ && !XMLLoadHandler::Instance_->downloadsOver();
    }
    AdDirectorHooks::Install(nullptr);
    AdSettings::configUrl.clear();
    std::filesystem::remove(prefs);
    return longest;
}

void Run(benchmark::State& state, const char* name, bool stalled) {
    LocalServer server;
    for (auto _ : state) {
        bool fetching = false;
        const double ms = LongestFrame(stalled ? server.Url("stall/") : "", 600, &fetching);
        if (stalled && !fetching) state.SkipWithError("the stalled download ended early");
        g_longest[name] = std::max(g_longest[name], ms);
        state.counters["longest_frame_ms"] = ms;
    }
}

void BM_NoServer(benchmark::State& state) {
    Run(state, "no server", false);
}
BENCHMARK(BM_NoServer)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StalledServer(benchmark::State& state) {
    Run(state, "stalled server", true);
}
BENCHMARK(BM_StalledServer)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    engine::SetLogLevel("warn");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double base = g_longest["no server"];
    const double stalled = g_longest["stalled server"];
    std::printf(
        "\nlongest frame over 10 s from the start-up scene (the menu scene's load aside):\n");
    std::printf("  no server:      %7.2f ms\n", base);
    std::printf("  stalled server: %7.2f ms  (%.2fx the run without a server; aim: under 50 ms)\n",
                stalled, base > 0 ? stalled / base : 0.0);
    return 0;
}

// Level 1 headless: the cost of one frame of game logic and physics while the train drives, and
// the whole route driven by the autopilot at full speed as a multiple of real time.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/player_prefs.h"
#include "frontend/game_services.h"
#include "level/autopilot.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "train/train_movement_script.h"

namespace {

constexpr double kFrame = 1.0 / 60;

struct Level {
    Level() {
        engine::Log().set_level(spdlog::level::warn);
        world.MakeActive();
        InstallGameServices(world, GameServicesOptions{});
        world.Get<engine::UISystem>()->layoutAfterUpdate = false;  // headless: nothing is drawn
        PlayerPrefs::SetInt("Kivra_TutorialDone", 1);  // a returning player: no guided tour
        std::string error;
        if (!world.scenes().LoadSceneNow(PrepareCareerLevel(1, 0), &error))
            throw std::runtime_error(error);
        pilot = &world.CreateGameObject("Autopilot").AddComponent<Autopilot>();
    }
    engine::World world;
    Autopilot* pilot = nullptr;
};

void FrameWhileDriving(benchmark::State& state) {
    Level level;
    // Out of the station and up to speed first.
    while (level.world.time().time < 60) level.world.Step(kFrame);
    for (auto _ : state) {
        level.world.Step(kFrame);
        if (level.pilot->finished()) state.SkipWithError("the level ended during the benchmark");
    }
    if (TrainMovementScript* train = TrainMovementScript::Instance())
        state.counters["speed"] = train->m_fTrainSpeed;
    state.counters["objects"] = static_cast<double>(level.world.objectCount());
}
BENCHMARK(FrameWhileDriving)->Unit(benchmark::kMicrosecond)->Iterations(3000);

void WholeRouteAtFullSpeed(benchmark::State& state) {
    double game = 0, wall = 0;
    bool complete = true;
    for (auto _ : state) {
        Level level;
        const auto start = std::chrono::steady_clock::now();
        while (!level.pilot->finished() && level.world.time().time < 900) level.world.Step(kFrame);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        game += level.world.time().time;
        complete = complete && level.pilot->result().outcome == "complete";
    }
    state.counters["times_real_time"] = game / wall;
    state.counters["game_s"] = game / static_cast<double>(state.iterations());
    state.counters["complete"] = complete ? 1 : 0;
}
BENCHMARK(WholeRouteAtFullSpeed)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();

// Level 1 headless with all of its traffic on the move at once: the goods train, the cars at
// the crossing and every crowd, the signal red, while the autopilot drives. One frame of the
// whole game logic and physics, and the traffic's own share of it.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/global_variables.h"
#include "frontend/game_services.h"
#include "level/autopilot.h"
#include "platform/log.h"
#include "platform/path_mover.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "presentation/character_anim_selector.h"
#include "traffic/computer_traffic.h"
#include "traffic/train_signal_handler.h"

namespace {

constexpr double kFrame = 1.0 / 60;

struct Level {
    Level() {
        engine::Log().set_level(spdlog::level::warn);
        world.MakeActive();
        InstallGameServices(world, GameServicesOptions{});
        std::string error;
        if (!world.scenes().LoadSceneNow(PrepareCareerLevel(1, 0), &error))
            throw std::runtime_error(error);
        world.CreateGameObject("Autopilot").AddComponent<Autopilot>();
        // Out of the first station, then everything is started together.
        while (GlobalVariables::mGameState != eGAME_STATE::GamePlay && world.time().time < 60)
            world.Step(kFrame);
        for (AIWayPointMovement* t : world.FindObjectsOfType<AIWayPointMovement>()) {
            t->mb_IsStart = true;
            ++movers;
        }
        for (engine::PathMover* m : world.FindObjectsOfType<engine::PathMover>()) {
            m->StartMoving(0);
            ++movers;
        }
        for (TrainSignalHandler* s : world.FindObjectsOfType<TrainSignalHandler>())
            s->SetSignalToRed();
    }
    engine::World world;
    int movers = 0;
};

void FrameWithAllTraffic(benchmark::State& state) {
    Level level;
    for (auto _ : state) {
        level.world.Step(kFrame);
        if (GlobalVariables::mGameState != eGAME_STATE::GamePlay &&
            GlobalVariables::mGameState != eGAME_STATE::MiddleStation)
            state.SkipWithError("the drive ended during the benchmark");
    }
    state.counters["moving"] = level.movers;
    state.counters["objects"] = static_cast<double>(level.world.objectCount());
}
BENCHMARK(FrameWithAllTraffic)->Unit(benchmark::kMicrosecond)->Iterations(2400);

// The traffic's components alone, as the frame runs them.
void TrafficUpdatesAlone(benchmark::State& state) {
    Level level;
    auto trains = level.world.FindObjectsOfType<AIWayPointMovement>();
    auto paths = level.world.FindObjectsOfType<engine::PathMover>();
    auto poses = level.world.FindObjectsOfType<CharacterAnimSelector>();
    auto figures = level.world.FindObjectsOfType<FigureAnimator>();
    for (auto _ : state) {
        for (AIWayPointMovement* t : trains) t->Update();
        for (engine::PathMover* p : paths) p->Update();
        for (CharacterAnimSelector* p : poses) p->Update();
        for (FigureAnimator* f : figures) f->LateUpdate();
    }
    state.counters["components"] =
        static_cast<double>(trains.size() + paths.size() + poses.size() + figures.size());
}
BENCHMARK(TrafficUpdatesAlone)->Unit(benchmark::kMicrosecond)->Iterations(2400);

}  // namespace

BENCHMARK_MAIN();

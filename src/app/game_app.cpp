#include "app/game_app.h"

#include <chrono>
#include <filesystem>

#include "platform/log.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace app {

namespace {

std::vector<std::string> GameBuildList() {
    std::vector<std::string> list = {"Startup", "GameUI", "TrainSelectionPage", "LoadingPage",
                                     "LevelSelectionPage"};
    for (int n = 1; n <= 30; ++n) list.push_back("Level" + std::to_string(n));
    list.push_back("Multiplayer_Scenes");
    // Not part of the player's road: the engine's own showcase, reached with --scene.
    list.push_back("EngineTest");
    return list;
}

}  // namespace

int RunGame(const Options& options) {
    engine::InitLogging(options.logLevel, "");
    engine::World world;
    world.MakeActive();
    engine::SceneManager& scenes = world.scenes();
    scenes.SetBuildList(GameBuildList());
    if (!options.contentDir.empty()) scenes.SetContentDir(options.contentDir);

    const std::string first = options.scene.empty() ? "EngineTest" : options.scene;
    std::string error;
    if (!scenes.LoadSceneNow(first, &error)) {
        std::fprintf(stderr, "cannot start: %s\n", error.c_str());
        return 2;
    }
    std::printf("scene %s: %zu objects, %zu components\n", first.c_str(), world.objectCount(),
                world.componentCount());

    engine::FixedClock headlessClock(1.0 / 60.0);
    engine::RealClock realClock;
    engine::Clock& clock = options.headless ? static_cast<engine::Clock&>(headlessClock)
                                            : static_cast<engine::Clock&>(realClock);
    const auto started = std::chrono::steady_clock::now();
    int frames = 0;
    while (!world.quitRequested() && (options.frames == 0 || frames < options.frames)) {
        world.Step(clock.Tick());
        ++frames;
        if (options.headless && options.frames == 0 && frames >= 600) break;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("stepped %d frames (%.2f game s) in %.3f s; scene %s\n", frames, world.time().time,
                wall, scenes.activeScene().c_str());
    return 0;
}

}  // namespace app

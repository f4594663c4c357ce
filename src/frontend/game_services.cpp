#include "frontend/game_services.h"

#include <fmt/format.h>
#include <memory>

#include "core/global_variables.h"
#include "core/pref_keys.h"
#include "level/level_hud.h"
#include "level/route_builder.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/physics/physics_system.h"
#include "platform/prefs.h"
#include "platform/render/test_scene.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "train/train_template.h"

std::vector<std::string> GameBuildList() {
    std::vector<std::string> list = {"Startup", "GameUI", "TrainSelectionPage", "LoadingPage",
                                     "LevelSelectionPage"};
    for (int n = 1; n <= GlobalVariables::iTotalLevels; ++n)
        list.push_back("Level" + std::to_string(n));
    list.push_back("Multiplayer_Scenes");
    // Not on the player's road: the engine's own showcase, reached with --scene.
    list.push_back("EngineTest");
    return list;
}

void InstallGameServices(engine::World& world, const GameServicesOptions& options) {
    auto& prefs = world.Provide(std::make_unique<engine::PreferenceStore>());
    if (!options.prefsPath.empty()) prefs.Open(options.prefsPath);
    world.Provide(std::make_unique<engine::InputSystem>());
    world.Provide(std::make_unique<engine::UISystem>()).SetScreenSize({1280, 720});
    world.Provide(std::make_unique<engine::TweenSystem>());
    world.Provide(std::make_unique<engine::PhysicsSystem>(world));
    engine::AudioSystem::Install(world, options.audioHardware);

    engine::SceneManager& scenes = world.scenes();
    scenes.SetBuildList(GameBuildList());
    if (!options.contentDir.empty()) scenes.SetContentDir(options.contentDir);
    route::RegisterRouteBuilder(scenes);
    RegisterLevelBuilders(scenes);
    RegisterTrainTemplates(world);
    engine::RegisterEngineTestSceneBuilder(scenes);
}

std::string PrepareCareerLevel(int level, int train, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return std::string();
    };
    if (level < 1 || level > GlobalVariables::iTotalLevels)
        return fail(fmt::format("there is no level {} (levels are 1 to {})", level,
                                GlobalVariables::iTotalLevels));
    if (train < 0 || train >= GlobalVariables::iTotalTrainsAvalaiable)
        return fail(fmt::format("there is no train {} (trains are 0 to {})", train,
                                GlobalVariables::iTotalTrainsAvalaiable - 1));
    GlobalVariables::isSinglePlayerMode = true;
    GlobalVariables::isMultiPlayerMode = false;
    GlobalVariables::iCurrentLevel = level;
    // As the level selection page does: the level chosen is stored as the player's choice.
    PrefKeys::CurrentLevel_Playerpref.Set(level);
    GlobalVariables::i_CurrentTrainSelected = train;
    GlobalVariables::sSceneToBeLoaded = "Level" + std::to_string(level);
    return GlobalVariables::sSceneToBeLoaded;
}

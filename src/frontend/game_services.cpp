/*
 * Builds the set of services a world needs to run the game, and reads or writes the player's level
 * and train state for callers outside the pages. InstallGameServices provides the services first
 * and then configures scenes, bindings and builders that rely on them. PrepareCareerLevel leaves
 * its choice in GlobalVariables and in one stored preference. The ownership queries go through
 * StoredTrains, which parses the stored list again on each call, so they follow changes to it
 * without a cache.
 */
#include "frontend/game_services.h"
#include "frontend/splash_video.h"

#include <fmt/format.h>
#include <memory>

#include "core/ad_director_hooks.h"
#include "core/game_manager.h"
#include "core/global_variables.h"
#include "core/pref_keys.h"
#include "core/train_list.h"
#include "frontend/reward_video.h"
#include "frontend/splash_video.h"
#include "level/level_hud.h"
#include "level/route_builder.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/physics/physics_system.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/render/particles.h"
#include "platform/render/test_scene.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "presentation/character_anim_selector.h"
#include "train/train_template.h"

// The order matters: the five fixed pages take indexes 0 to 4, so "Level1" is at index 5 and level
// n at n + 4. The level names match those PrepareCareerLevel returns.
std::vector<std::string> GameBuildList() {
    std::vector<std::string> list = {"Startup", "GameUI", "TrainSelectionPage", "LoadingPage",
                                     "LevelSelectionPage"};
    for (int n = 1; n <= GlobalVariables::iTotalLevels; ++n)
        list.push_back("Level" + std::to_string(n));
    list.push_back("Multiplayer_Scenes");
    // A title card that hands over to the menu, reached with --scene.
    list.push_back("TitleCard");
    // Not on the player's road: the engine's own showcase, reached with --scene.
    list.push_back("EngineTest");
    return list;
}

// Throws engine::ContentError when the key bindings cannot be loaded. By then the services are
// already in the world, but no scene builder or train template has been registered.
void InstallGameServices(engine::World& world, const GameServicesOptions& options) {
    // The world takes ownership of each service; the reference handed back is only for setting it
    // up here.
    auto& prefs = world.Provide(std::make_unique<engine::PreferenceStore>());
    if (!options.prefsPath.empty()) prefs.Open(options.prefsPath);
    auto& input = world.Provide(std::make_unique<engine::InputSystem>());
    // Gives the UI a size to lay out against even in a run without a window.
    world.Provide(std::make_unique<engine::UISystem>()).SetScreenSize({1280, 720});
    world.Provide(std::make_unique<engine::TweenSystem>());
    world.Provide(std::make_unique<engine::PhysicsSystem>(world));
    engine::AudioSystem::Install(world, options.audioHardware, options.presenting);
    // Per-frame work that only moves what is drawn: weather and smoke, figures' limbs.
    world.MarkPresentationOnly<engine::ParticleEmitter>();
    world.MarkPresentationOnly<FigureAnimator>();
    world.SetPresenting(options.presenting);
    // Runs given the same seed start from the same random sequence.
    world.Provide(std::make_unique<engine::Random>(options.seed));
    // No video decoder: the start-up's splash is the game's own title card.
    world.Provide<engine::VideoPlayer>(std::make_unique<TitleCardVideo>(world));
    if (options.standInVideos) AdDirectorHooks::Install(&StandInAds::Shared());
    // The store reports the menu page as it is made with the first menu scene.
    GameManager::SetMenuPageReporter([](int level, int score) {
        // The hooks are looked up at each report, not captured here, so a later Install takes
        // effect.
        AdDirectorHooks::Current().RunActions(PageType::Menu, level, score);
    });

    engine::SceneManager& scenes = world.scenes();
    scenes.SetBuildList(GameBuildList());
    if (!options.contentDir.empty()) scenes.SetContentDir(options.contentDir);
    // The pages' button keys, over the engine's own bindings.
    const std::string bindings = scenes.ContentPath("input.json");
    std::string error;
    // A failure stops the start-up, and the exception carries both the file's path and the reason.
    if (!input.LoadBindings(engine::LoadJsonFile(bindings), &error))
        throw engine::ContentError(bindings + ": " + error);
    route::RegisterRouteBuilder(scenes);
    RegisterLevelBuilders(scenes);
    RegisterTrainTemplates(world);
    engine::RegisterEngineTestSceneBuilder(scenes);
}

// Both arguments are checked before anything is written, so a refused call leaves the globals and
// the stored level as they were. It does not ask whether the level is unlocked or the train owned.
std::string PrepareCareerLevel(int level, int train, std::string* error) {
    // Callers may pass no `error`; the empty name alone then tells them of the failure.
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
    // The two mode flags are separate variables and are set as a pair, so a race played earlier in
    // the process leaves neither behind.
    GlobalVariables::isSinglePlayerMode = true;
    GlobalVariables::isMultiPlayerMode = false;
    GlobalVariables::iCurrentLevel = level;
    // As the level selection page does: the level chosen is stored as the player's choice.
    PrefKeys::CurrentLevel_Playerpref.Set(level);
    GlobalVariables::i_CurrentTrainSelected = train;
    GlobalVariables::sSceneToBeLoaded = "Level" + std::to_string(level);
    return GlobalVariables::sSceneToBeLoaded;
}

namespace {
// A repaired list is used but not written back. With four trains, a stored "1#0#1" gives 1, 0, 1,
// 0: the missing entry is locked, and trains 0 and 2 are owned.
std::vector<std::string> StoredTrains() {
    const int count = GlobalVariables::iTotalTrainsAvalaiable;
    if (!PrefKeys::TRAINS.Exists()) return FreshTrainList(count);
    return ParseTrainList(PrefKeys::TRAINS.Get(), count).entries;
}
}  // namespace

// An index out of range counts as not owned; the range tests come first because they guard the
// subscript.
bool TrainIsOwned(int train) {
    const std::vector<std::string> trains = StoredTrains();
    return train >= 0 && train < static_cast<int>(trains.size()) &&
           trains[static_cast<std::size_t>(train)] == kTrainOwned;
}

// The separator goes before every number but the first: entries 1, 0, 0, 1 give "0, 3".
std::string OwnedTrainsText() {
    std::string out;
    const std::vector<std::string> trains = StoredTrains();
    for (std::size_t i = 0; i < trains.size(); ++i)
        if (trains[i] == kTrainOwned) out += (out.empty() ? "" : ", ") + std::to_string(i);
    return out;
}

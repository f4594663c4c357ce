/*
 * Builds the list of named page states, each a recipe that loads a real scene, puts the page into
 * the wanted condition and steps the world until it has come in. The recipes write stored prefs
 * and globals, nearly always before the load, because the pages read them as they start. Load,
 * Show, MenuPage, TrainPage and LevelPage do the shared work and hand back false with the reason
 * in `why`, which a recipe passes straight on. Most of the written prefs and globals stay set
 * afterwards, so a recipe sets the ones it depends on itself. Callers reach the list through
 * PageStates and FindPageState.
 */
#include "frontend/page_tour.h"

#include "core/ad_director_hooks.h"
#include "core/global_variables.h"
#include "core/pref_keys.h"
#include "frontend/game_services.h"
#include "frontend/level_selection.h"
#include "frontend/menu_pages.h"
#include "frontend/scene_flow.h"
#include "frontend/train_selection.h"
#include "level/autopilot.h"
#include "level/game_play_manager.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace {

using engine::World;

// Time passes in fixed steps of a sixtieth of a second, so a state comes out the same on a slow
// machine as on a fast one. Half a second is about 30 steps. Timed calls made with Invoke move on
// only while the world is stepped.
void Settle(World& world, double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60.0) world.Step(1.0 / 60.0);
}

// Keys in use: the pages show their keys' badges and the focus ring.
void KeysInUse(World& world) {
    // Down and up are fed together, so the key is not left held. A world without an input system
    // is left as it is.
    if (auto* input = world.Get<engine::InputSystem>()) {
        input->FeedKey(engine::Key::F10, true);
        input->FeedKey(engine::Key::F10, false);
    }
}

// `why` may be null; it is written only when the load fails.
bool Load(World& world, const std::string& scene, std::string* why) {
    std::string error;
    if (world.scenes().LoadSceneNow(scene, &error)) return true;
    if (why) *why = error;
    return false;
}

bool Show(World& world, const std::string& name, std::string* why) {
    // Pages that are switched off have to be found too, since switching one on is the point of
    // this call.
    engine::GameObject* page = world.FindIncludingInactive(name);
    if (!page) {
        if (why) *why = "no page '" + name + "'";
        return false;
    }
    page->SetActive(true);
    // The object and its canvas are separate switches: activating the object would leave a
    // disabled canvas disabled.
    if (auto* canvas = page->GetComponent<engine::Canvas>()) canvas->SetEnabled(true);
    return true;
}

// `page` is the index the UIHandler knows the page by; the recipes below use 0 for the main menu,
// 1 for the settings and 3 for the mode page. The short settle before the request lets the scene's
// own start-up run first, so that it does not override the page asked for.
bool MenuPage(World& world, int page, std::string* why) {
    if (!Load(world, "GameUI", why)) return false;
    Settle(world, 0.1);
    if (UIHandler* pages = UIHandler::Instance()) pages->RequestToEnableObject(page);
    KeysInUse(world);
    Settle(world, 4);
    return true;
}

bool TrainPage(World& world, int train, bool gift, std::string* why) {
    // Written before the load because the page reads it in OnEnable, where "true" hides the gift
    // box. Asking for the gift therefore means storing "false".
    PrefKeys::UnlockTrain3.Set(gift ? "false" : "true");
    GlobalVariables::isSinglePlayerMode = true;
    if (!Load(world, "TrainSelectionPage", why)) return false;
    Settle(world, 0.1);
    TrainSelectionHandler* page = TrainSelectionHandler::Instance();
    if (!page) {
        if (why) *why = "no train page";
        return false;
    }
    // The page starts every visit at train 0, so `train` presses of the right arrow reach that
    // index, or the last train if there are fewer. Calling OnClickComplete directly skips the
    // click sound and the quarter-second wait.
    for (int i = 0; i < train; ++i) page->OnClickComplete("BTN_RIGHT_ARROW");
    KeysInUse(world);
    Settle(world, 3);
    return true;
}

bool LevelPage(World& world, const std::string& page, std::string* why) {
    PrefKeys::Kivra_TutorialDone.Set(1);
    // An empty scene name means the level could not be prepared, and there is nothing to load.
    const std::string scene = PrepareCareerLevel(1, 0, why);
    if (scene.empty() || !Load(world, scene, why)) return false;
    // The opening flight ends at the first station, with the driving screen up.
    for (int frame = 0; frame < 60 * 30; ++frame) {
        // Tested before the step, so a level already at the station is not moved on. The loop
        // gives the flight at most 1800 steps, thirty seconds of game time.
        if (GlobalVariables::mGameState == eGAME_STATE::StartStation) break;
        world.Step(1.0 / 60.0);
    }
    Settle(world, 0.5);
    // An empty `page` leaves the driving screen as the state; otherwise the named page is switched
    // on over it.
    if (!page.empty() && !Show(world, page, why)) return false;
    KeysInUse(world);
    Settle(world, 1);
    return true;
}

// The recipes run long after this function has returned, so they capture nothing by reference.
// Their order here is the order callers walk through.
std::vector<PageState> MakeStates() {
    std::vector<PageState> s;
    const std::string front = "front end", level = "in level";
    s.push_back({"title", front, [](World& w, std::string* why) {
                     if (!Load(w, "TitleCard", why)) return false;
                     // One second is half of the card's default `loadTime` of 2, so it is still up
                     // and has not yet handed over to the menu.
                     Settle(w, 1);
                     return true;
                 }});
    s.push_back(
        {"main-menu", front, [](World& w, std::string* why) { return MenuPage(w, 0, why); }});
    s.push_back({"gift", front, [](World& w, std::string* why) {
                     if (!MenuPage(w, 0, why)) return false;
                     // The press is delivered as already waited out, so only the panel's own
                     // opening needs the settle that follows.
                     if (MenuPageHandler* menu = MenuPageHandler::Instance())
                         menu->OnClickComplete("BTN_GIFT");
                     Settle(w, 1);
                     return true;
                 }});
    s.push_back(
        {"settings", front, [](World& w, std::string* why) { return MenuPage(w, 1, why); }});
    s.push_back({"mode", front, [](World& w, std::string* why) { return MenuPage(w, 3, why); }});
    s.push_back({"exit", front, [](World& w, std::string* why) {
                     if (!MenuPage(w, 0, why)) return false;
                     if (ExitPopHandler* exit = ExitPopHandler::Instance()) exit->Open();
                     Settle(w, 1.5);
                     return true;
                 }});
    s.push_back({"train-owned", front,
                 [](World& w, std::string* why) { return TrainPage(w, 0, false, why); }});
    s.push_back({"train-locked", front, [](World& w, std::string* why) {
                     if (!TrainPage(w, 2, false, why)) return false;
                     // This has to come after the load, because OnEnable hides the notice on each
                     // visit.
                     if (TrainSelectionHandler* page = TrainSelectionHandler::Instance())
                         page->ShowNotEnoughMoney(true);
                     Settle(w, 0.5);
                     return true;
                 }});
    s.push_back({"train-gift", front,
                 [](World& w, std::string* why) { return TrainPage(w, 0, true, why); }});
    s.push_back({"train-share", front, [](World& w, std::string* why) {
                     if (!TrainPage(w, 5, false, why)) return false;
                     // The page hides its share panel in Awake, so it is opened only once the page
                     // is standing.
                     if (TrainSelectionHandler* page = TrainSelectionHandler::Instance())
                         page->openshareopup();
                     Settle(w, 1);
                     return true;
                 }});
    s.push_back({"reward-video", front, [](World& w, std::string* why) {
                     if (!TrainPage(w, 2, false, why)) return false;
                     AdDirectorHooks::Current().ShowRewardVideoWithCallback(
                         0, RewardType::WatchVideoAgain, [](bool) {});
                     Settle(w, 2);
                     return true;
                 }});
    s.push_back({"loading", front, [](World& w, std::string* why) {
                     GlobalVariables::sSceneToBeLoaded = "";
                     if (!Load(w, "LoadingPage", why)) return false;
                     // LoadingPage empties its bar in Start, so that must have run before the bar
                     // is filled by hand. With the default `_Wait` of 2 the page has not yet asked
                     // for a scene by the end of this recipe.
                     Settle(w, 0.5);
                     if (auto* page = LoadingPage::Instance())
                         if (page->_ProgressBarSlider)
                             page->_ProgressBarSlider->SetFillAmount(0.6f);
                     Settle(w, 0.1);
                     return true;
                 }});
    s.push_back({"loading-failed", front, [](World& w, std::string* why) {
                     // A level past the last: not in the build list.
                     GlobalVariables::sSceneToBeLoaded = "Level31";
                     if (!Load(w, "LoadingPage", why)) return false;
                     // The load is asked for after the default two seconds and its failure shown
                     // soon after; the fallback, three seconds later by default, has not yet taken
                     // the page away.
                     Settle(w, 2.3);
                     return true;
                 }});
    s.push_back({"level-map", front, [](World& w, std::string* why) {
                     PrefKeys::UnloackedLevelsCount.Set(7);
                     for (int n = 1; n <= 6; ++n) {
                         // Spreads the ratings so that each star count appears: levels 1 to 6 get
                         // 2, 3, 1, 2, 3 and 1 stars. Level 7 is unlocked but given no rating
                         // here.
                         const int stars = n % 3 + 1;
                         IntPref{"Kivra_StarLevel" + std::to_string(n), 0}.Set(stars);
                         IntPref{"StarsGainedInEachLevel" + std::to_string(n), 0}.Set(stars);
                     }
                     GlobalVariables::iCurrentLevel = 2;
                     if (!Load(w, "LevelSelectionPage", why)) return false;
                     KeysInUse(w);
                     Settle(w, 3);
                     return true;
                 }});
    s.push_back({"level-gate", front, [](World& w, std::string* why) {
                     PrefKeys::UnloackedLevelsCount.Set(5);
                     IntPref{"NextLevelToUnlock", 0}.Set(6);
                     GlobalVariables::iCurrentLevel = 5;
                     const bool ok = Load(w, "LevelSelectionPage", why);
                     // Cleared before the result is looked at, so a failed load cannot leave the
                     // value behind for a later state. It is needed only while the scene loads.
                     IntPref{"NextLevelToUnlock", 0}.Set(0);
                     if (!ok) return false;
                     KeysInUse(w);
                     Settle(w, 2);
                     return true;
                 }});
    s.push_back(
        {"station", level, [](World& w, std::string* why) { return LevelPage(w, "", why); }});
    s.push_back({"driving", level, [](World& w, std::string* why) {
                     if (!LevelPage(w, "", why)) return false;
                     // The autopilot boards and sets off; the page is the driving screen.
                     w.CreateGameObject("Autopilot").AddComponent<Autopilot>();
                     // Boarding and setting off get at most 7200 steps, two minutes of game time.
                     for (int frame = 0; frame < 60 * 120; ++frame) {
                         if (GlobalVariables::mGameState == eGAME_STATE::GamePlay) break;
                         w.Step(1.0 / 60.0);
                     }
                     // The loop also ends when its steps run out, so the state is tested again to
                     // tell a departure from a timeout.
                     if (GlobalVariables::mGameState != eGAME_STATE::GamePlay) {
                         if (why) *why = "the train never left the first station";
                         return false;
                     }
                     Settle(w, 8);
                     return true;
                 }});
    for (const char* page :
         {"PausePopUp", "LevelComplete", "LevelFailed", "ExitCanvas", "RateCanvas", "ShareCanvas",
          "ContinuePanel", "FreeTimePopUp", "TutorialComplete"}) {
        // The same name serves as the state's name and as the scene object LevelPage looks up. The
        // recipe captures its own copy, since this variable ends with each turn of the loop.
        const std::string name = page;
        s.push_back(
            {name, level, [name](World& w, std::string* why) { return LevelPage(w, name, why); }});
    }
    return s;
}

}  // namespace

const std::vector<PageState>& PageStates() {
    // Made on the first call and kept until the program ends, so the pointers FindPageState
    // returns stay valid.
    static const std::vector<PageState> states = MakeStates();
    return states;
}

// The match is exact, capitals included: "PausePopUp" is found, "pausepopup" gives null.
const PageState* FindPageState(const std::string& name) {
    for (const PageState& s : PageStates())
        if (s.name == name) return &s;
    return nullptr;
}

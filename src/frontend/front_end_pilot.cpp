/*
 * Walks through the front end unattended: each Update reads the active scene and its pages, picks
 * the next control and feeds a pointer press to the input system. A press spans two updates, down
 * in one and up in the next, and a single wait clock paces the reactions. The scene-loaded
 * listener records every scene it hears of and puts an Autopilot into those that are driven. When
 * that drive ends it sets levelFinished_, and the next visit to the page where the walk began its
 * drive then ends the walk.
 */
#include "frontend/front_end_pilot.h"

#include <cctype>

#include "frontend/level_selection.h"
#include "frontend/menu_pages.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render/camera.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(FrontEndPilot, "FrontEndPilot");

namespace {

// "Level7" passes, while "LevelSelectionPage" fails because its sixth character is not a digit.
// The size test comes first so that scene[5] exists.
bool IsLevelScene(const std::string& scene) {
    return scene.size() > 5 && scene.rfind("Level", 0) == 0 &&
           std::isdigit(static_cast<unsigned char>(scene[5]));
}

}  // namespace

void FrontEndPilot::Describe(engine::Fields<FrontEndPilot>& f) {
    f("reactionSeconds", &FrontEndPilot::reactionSeconds)("levelToPlay",
                                                          &FrontEndPilot::levelToPlay);
}

// The object outlives scene loads, so the `this` held by the listener stays usable from one scene
// to the next. The scene already running is recorded by hand because the listener is added only
// afterwards.
void FrontEndPilot::Awake() {
    world().DontDestroyOnLoad(gameObject());
    const std::string& now = world().scenes().activeScene();
    if (!now.empty()) scenes_.push_back(now);
    listener_ = world().scenes().AddLoadedListener(
        [this](const std::string& scene) { OnSceneLoaded(scene); });
}

// The listener captures `this` and must go before the component does; an id of 0 means there is
// none to remove.
void FrontEndPilot::OnDestroy() {
    if (listener_) world().scenes().RemoveLoadedListener(listener_);
    listener_ = 0;
}

void FrontEndPilot::OnSceneLoaded(const std::string& scene) {
    scenes_.push_back(scene);
    // Each new scene gets a full reaction time, whatever had been counted in the last one.
    waited_ = 0;
    if (!IsLevelScene(scene) && scene != "Multiplayer_Scenes") return;
    auto& pilot = world().CreateGameObject("Autopilot").AddComponent<Autopilot>();
    pilot.pressResultButtons = true;
    // The copy comes before `extra` is filled in, as copying afterwards would overwrite the race's
    // facts.
    pilot.onFinished = [this](const AutopilotResult& r) {
        result_ = r;
        if (race && onRaceFinished) result_.extra = onRaceFinished();
        levelFinished_ = true;
    };
}

bool FrontEndPilot::Waited() {
    waited_ += world().time().unscaledDeltaTime;
    if (waited_ < reactionSeconds) return false;
    waited_ = 0;
    return true;
}

// Only the first half of a press: pointerDown_ makes the next Update let go. Without an input
// system nothing is marked as held.
void FrontEndPilot::Tap(engine::Vec2 at) {
    auto* input = world().Get<engine::InputSystem>();
    if (!input) return;
    input->FeedMouseMove(at);
    input->FeedMouseButton(engine::MouseButton::Left, true, at);
    pointerDown_ = true;
}

void FrontEndPilot::Release() {
    auto* input = world().Get<engine::InputSystem>();
    if (input) input->FeedMouseButton(engine::MouseButton::Left, false, input->mousePosition());
    pointerDown_ = false;
}

bool FrontEndPilot::PressButton(const std::string& name) {
    auto* ui = world().Get<engine::UISystem>();
    // A path names a button of one page ("Page/SafeArea/Panel/Close").
    engine::GameObject* object =
        name.find('/') == std::string::npos ? world().Find(name) : world().FindByPath(name);
    if (object && !object->activeInHierarchy()) return false;
    auto* button = object ? object->GetComponent<engine::Button>() : nullptr;
    if (!ui || !button) return false;
    // Layout brings the rectangles up to date before the centre is read from them.
    ui->Layout();
    const auto* image = object->GetComponent<engine::Graphic>();
    const auto* rect = object->GetComponent<engine::RectTransform>();
    const engine::Vec2 at = rect    ? rect->screenRect().center()
                            : image ? image->screenRect().center()
                                    : engine::Vec2(-1, -1);
    if (ui->SelectableAt(at) != button) return false;  // covered, hidden or not yet there
    engine::Log().info("pilot: presses {}", name);
    Tap(at);
    return true;
}

void FrontEndPilot::Update() {
    // Letting go takes a whole update and comes before the done_ test, so a press still held when
    // the walk ends is released too.
    if (pointerDown_) {
        Release();
        return;
    }
    if (done_) return;
    // A pop-up over the page is answered first, as a player would: accept the first-start
    // terms, take the daily reward, close the ads and offers (the ad framework's pop-ups are
    // held under one object of the start-up scene).
    static const char* const kPopUps[][2] = {
        {"WelcomePage", "AdPopUps/WelcomePage/SafeArea/Panel/Accept"},
        {"Interstitial", "Interstitial/SafeArea/Close"},
        {"HouseAd", "AdPopUps/HouseAd/SafeArea/Frame/Close"},
        {"CoinsClaim", "AdPopUps/CoinsClaim/SafeArea/Panel/Close"},
        {"DailyReward", "AdPopUps/DailyReward/SafeArea/Panel/Claim"},
        {"RatePopUp", "AdPopUps/RatePopUp/SafeArea/Panel/Close"},
        {"SharePopUp", "AdPopUps/SharePopUp/SafeArea/Panel/Close"},
        {"TrainOffer", "AdPopUps/TrainOffer/SafeArea/Panel/Close"},
        {"MoreGames", "AdPopUps/MoreGames/SafeArea/Panel/Close"},
        {"SocialPanel", "AdPopUps/SocialPanel/SafeArea/Panel/Close"},
        {"LikePopUp", "AdPopUps/LikePopUp/SafeArea/Panel/Close"}};
    // The first pop-up found in table order is answered. The return below is taken even while
    // waiting, so the page underneath is not pressed meanwhile.
    for (const auto& popUp : kPopUps) {
        if (!world().Find(popUp[0])) continue;
        if (Waited()) {
            intent_ = std::string("answers ") + popUp[0];
            PressButton(popUp[1]);
        }
        return;
    }
    const std::string& scene = world().scenes().activeScene();
    if (scene == "GameUI") {
        const UIHandler* pages = UIHandler::Instance();
        if (race && levelFinished_) {
            intent_ = "back on the mode page";
            done_ = true;
            if (onDone) onDone();
            return;
        }
        // Waited comes last in the condition, so the clock does not run until the pages exist.
        if (!pages || !Waited()) return;
        if (pages->currentPage == 0) {
            intent_ = "main menu: Play";
            PressButton("BTN_PLAY");
        } else if (pages->currentPage == 3 && !modeChosen_) {
            intent_ = race ? "mode: the race" : "mode: the career";
            // Stays false when the button could not be reached, so the press is tried again after
            // the next wait.
            modeChosen_ = PressButton(race ? "BTN_MULTIPLAYER" : "BTN_ENDLESS");
        }
    } else if (scene == "TrainSelectionPage") {
        // Tested before any press, since this page is passed both on the way to the level and on
        // the way back.
        if (levelFinished_) {
            intent_ = "back on the train page";
            done_ = true;
            if (onDone) onDone();
            return;
        }
        if (!Waited()) return;
        if (!giftSeen_ && world().Find("GiftBox")) {
            intent_ = "train page: claims the gift";
            giftSeen_ = PressButton("Claimtrain");
            return;
        }
        if (race && world().Find("RaceSelectPage")) {
            intent_ = "race page: finds a rival";
            PressButton("RaceSelectPage/SafeArea/Panel/BTN_1");
            return;
        }
        intent_ = "train page: drives the first train";
        PressButton("BTN_PLAY");
    } else if (scene == "LevelSelectionPage") {
        LevelSelectionHandler* map = LevelSelectionHandler::Instance();
        engine::Camera* camera = engine::Camera::main(world());
        if (!map || !camera || map->mPopUpState != e_POPUP_STATE::Levels || !Waited()) return;
        engine::GameObject* level = world().Find("Level" + std::to_string(levelToPlay));
        if (!level) return;
        intent_ = "level map: level " + std::to_string(levelToPlay);
        // The level is an object in the world, not a UI button, so its position is projected to
        // the screen and tapped there; PressButton would find nothing selectable.
        const engine::Vec3 at = camera->WorldToScreenPoint(level->transform().position());
        engine::Log().info("pilot: taps level {} at {:.0f}, {:.0f}", levelToPlay, at.x, at.y);
        Tap({at.x, at.y});
    } else if (IsLevelScene(scene)) {
        intent_ = "driving";
    }
}

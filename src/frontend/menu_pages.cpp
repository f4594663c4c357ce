/*
 * Drives the menu scene by button names: a press on a page reaches that page's OnClickComplete
 * after the shared wait, and the handler then switches page, loads the train scene or opens a
 * pop-up. UIHandler decides which page is visible, and the handlers reach it through its instance,
 * so their page changes do nothing while it is absent. The exit pop-up binds its own buttons and
 * acts without that wait. The menu train and the scenery selectors run beside the pages and take
 * no part in navigation.
 */
#include "frontend/menu_pages.h"

#include "core/ad_director_hooks.h"
#include "core/game_manager.h"
#include "core/global_variables.h"
#include "core/pref_keys.h"
#include "core/service_hooks.h"
#include "frontend/scene_flow.h"
#include "platform/log.h"
#include "platform/physics/rigidbody.h"
#include "platform/random.h"
#include "platform/render/environment.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "sound/sound_controller.h"
#include "train/train_laws.h"
#include "train/train_movement_script.h"

ENGINE_REGISTER_COMPONENT(UIHandler, "UIHandler");
ENGINE_REGISTER_COMPONENT(MenuPageHandler, "MenuPageHandler");
ENGINE_REGISTER_COMPONENT(SettingPageHandler, "SettingPageHandler");
ENGINE_REGISTER_COMPONENT(ModeSelectionHandler, "ModeSelectionHandler");
ENGINE_REGISTER_COMPONENT(ExitPopHandler, "ExitPopHandler");
ENGINE_REGISTER_COMPONENT(MenuTrainMovement, "MenuTrainMovement");
ENGINE_REGISTER_COMPONENT(ThemesHandler, "ThemesHandler");
ENGINE_REGISTER_COMPONENT(ThemesPathEnable, "ThemesPathEnable");

bool MainMenuTakesInput(engine::World& world) {
    if (world.scenes().activeScene() != "GameUI") return false;
    auto* ui = world.Get<engine::UISystem>();
    engine::GameObject* play = world.Find("BTN_PLAY");
    auto* button = play ? play->GetComponent<engine::Button>() : nullptr;
    auto* rect = play ? play->GetComponent<engine::RectTransform>() : nullptr;
    if (!ui || !button || !rect) return false;
    // Positions are brought up to date before the hit test, which would otherwise judge by an
    // older layout.
    ui->Layout();
    // Asks what a pointer would meet at the centre, so another control lying over Play makes the
    // answer false even though the button exists.
    return ui->SelectableAt(rect->screenRect().center()) == button;
}

// ---------------------------------------------------------------- page switcher

void UIHandler::Describe(engine::Fields<UIHandler>& f) {
    f("_UIObject", &UIHandler::_UIObject)("navigationTime", &UIHandler::navigationTime)(
        "_environmentInfo", &UIHandler::_environmentInfo);
}

// Pages are matched by their ID, not by their place in the list, so an ID that no entry carries
// hides them all. Asking for the page already shown makes previousPage equal to currentPage.
void UIHandler::RequestToEnableObject(int _currentPageID) {
    previousPage = currentPage;
    currentPage = _currentPageID;
    for (const UIObject& page : _UIObject)
        if (page._object) page._object->SetActive(page.ID == _currentPageID);
}

void UIHandler::RequestToEnvironmentEnable(int eIndex) {
    if (eIndex < 0 || eIndex >= static_cast<int>(_environmentInfo.size())) return;
    skyShown = eIndex;
    const std::string& name = _environmentInfo[static_cast<std::size_t>(eIndex)].skyBox;
    // The object holding a sky may be inactive in the scene, so the search has to include inactive
    // ones.
    engine::GameObject* holder = world().FindIncludingInactive(name);
    auto* source = holder ? holder->GetComponent<engine::RenderSettings>() : nullptr;
    if (!source) {
        engine::Log().warn("menu sky '{}' has no RenderSettings", name);
        return;
    }
    // The scene's own lighting re-applies itself every frame, so the sky goes there.
    const engine::Environment& sky = *source;
    for (auto* settings : world().FindObjectsOfType<engine::RenderSettings>())
        if (settings != source && settings->enabled()) {
            // The cast limits the copy to the environment part, so the component keeps its own
            // state, such as being enabled. The first enabled settings other than the source take
            // the sky, and the search ends there.
            static_cast<engine::Environment&>(*settings) = sky;
            return;
        }
    // Reached only when no other enabled settings exist; nothing would then copy the sky over, so
    // it is written straight to the render scene.
    engine::RenderScene::Of(world()).environment = sky;
}

void UIHandler::Start() {
    // The opening page comes from a global, so whoever sets it before the scene loads picks the
    // page: 0 gives the main menu, 3 the mode page.
    RequestToEnableObject(GlobalVariables::iMenuEnableIndex);
    // Either sky, as likely; the entries beyond the second are never used.
    const int draw = engine::Random::Of(world()).Range(0, 100);
    RequestToEnvironmentEnable(draw >= 50 ? 1 : 0);
}

// ---------------------------------------------------------------- main menu

void MenuPageHandler::Describe(engine::Fields<MenuPageHandler>& f) {
    f("_totalCoins", &MenuPageHandler::_totalCoins)("giftbox", &MenuPageHandler::giftbox);
}

// The base Awake binds the page's buttons; without that call no press would reach OnClickComplete.
void MenuPageHandler::Awake() {
    MenuPage::Awake();
    ShowCoins(_totalCoins);
}

void MenuPageHandler::Start() {
    if (giftbox) giftbox->SetActive(false);
    ShowCoins(_totalCoins);
    // Written only when the key is missing, so a value stored earlier survives each return to the
    // menu.
    if (!PrefKeys::UnlockTrain3.Exists()) PrefKeys::UnlockTrain3.Set("false");
    // A reminder that fell due while the game was closed shows over the menu.
    ServiceHooks::Current().ShowDueReminder();
}

void MenuPageHandler::Update() {
    ShowCoins(_totalCoins);  // coins earned or spent elsewhere show at once
}

void MenuPageHandler::OnClickComplete(const std::string& name) {
    UIHandler* pages = UIHandler::Instance();
    if (name == "BTN_PLAY") {
        if (pages) pages->RequestToEnableObject(3);
    } else if (name == "BTN_SETTING") {
        if (pages) pages->RequestToEnableObject(1);
    } else if (name == "BTN_GIFT") {
        if (giftbox) giftbox->SetActive(true);
    } else if (name == "BTN_GIFTCLOSE") {
        if (giftbox) giftbox->SetActive(false);
    } else if (name == "BTN_MORE_GAMES") {
        AdDirectorHooks::Current().OpenMoreGames();
    } else if (name == "BTN_EXIT") {
        // A true result means the exit page was shown by the hook, and the game's own pop-up must
        // then stay closed.
        if (AdDirectorHooks::Current().ShowExitPage()) return;
        if (ExitPopHandler* exit = ExitPopHandler::Instance()) exit->Open();
    }
}

// ---------------------------------------------------------------- settings

void SettingPageHandler::Describe(engine::Fields<SettingPageHandler>& f) {
    f("BTN_SOUND", &SettingPageHandler::BTN_SOUND)(
        "BTN_SOUND_ON", &SettingPageHandler::BTN_SOUND_ON)("BTN_SOUND_OFF",
                                                           &SettingPageHandler::BTN_SOUND_OFF)(
        "_soundLabel", &SettingPageHandler::_soundLabel)("_totalCoins",
                                                         &SettingPageHandler::_totalCoins);
}

// Only a stored 1 means off; any other value counts as on.
bool SettingPageHandler::SoundIsOff() {
    return PrefKeys::CheckForSounds.Get() == 1;
}

void SettingPageHandler::ShowSwitch() {
    const bool off = SoundIsOff();
    if (BTN_SOUND) BTN_SOUND->sprite = off ? BTN_SOUND_OFF : BTN_SOUND_ON;
    if (_soundLabel) _soundLabel->text = off ? "Sound off" : "Sound on";
}

void SettingPageHandler::OnEnable() {
    if (!GameManager::Instance()) return;
    ShowSwitch();
    ShowCoins(_totalCoins);
}

void SettingPageHandler::OnClickComplete(const std::string& name) {
    if (name == "BTN_SOUND") {
        if (SoundController* sound = SoundController::Instance()) sound->ChangeSoundState();
        // Redrawn after the change, because ShowSwitch reads the stored value again instead of
        // flipping the picture itself.
        ShowSwitch();
    } else if (name == "BTN_MORE_GAMES") {
        AdDirectorHooks::Current().OpenMoreGames();
    } else if (name == "BTN_BACK") {
        if (UIHandler* pages = UIHandler::Instance()) pages->RequestToEnableObject(0);
    }
}

// ---------------------------------------------------------------- mode

void ModeSelectionHandler::Describe(engine::Fields<ModeSelectionHandler>& f) {
    f("_totalCoins", &ModeSelectionHandler::_totalCoins)(
        "_raceNotice", &ModeSelectionHandler::_raceNotice)("raceScene",
                                                           &ModeSelectionHandler::raceScene);
}

// Runs each time the page is shown, so an old race notice is cleared and the first-frame rule in
// Update starts afresh.
void ModeSelectionHandler::OnEnable() {
    if (_raceNotice) _raceNotice->SetActive(false);
    const GameManager* store = GameManager::Instance();
    if (store && _totalCoins) _totalCoins->text = std::to_string(store->totalCoins);
    firstFrame_ = true;
}

void ModeSelectionHandler::Update() {
    // The store's copy is shown first; from the next frame the stored wallet wins.
    if (firstFrame_) {
        firstFrame_ = false;
        return;
    }
    ShowCoins(_totalCoins);
}

void ModeSelectionHandler::OnClickComplete(const std::string& name) {
    // This delay comes on top of the wait before OnClickComplete: with the default navigationTime
    // the scene loads about 0.15 + 0.3 = 0.45 s after the press.
    auto toTrainPage = [this] {
        Invoke("ToTrainPage", 0.3f, [this] { world().scenes().LoadScene("TrainSelectionPage"); });
    };
    if (name == "BTN_ENDLESS") {
        GlobalVariables::isSinglePlayerMode = true;
        toTrainPage();
    } else if (name == "BTN_MULTIPLAYER") {
        // Until the race has a scene, the page says so instead of leading nowhere.
        if (!SceneHasContent(world(), raceScene)) {
            engine::Log().info("the race scene '{}' is not built yet", raceScene);
            if (_raceNotice) _raceNotice->SetActive(true);
            // Leaving before the flags below are touched keeps the current mode as it was when the
            // race cannot open.
            return;
        }
        // The race against the computer: the train page picks the train, its Play opens the
        // race, and the race's end comes back to this page.
        GlobalVariables::isEndlessMode = false;
        GlobalVariables::isSinglePlayerMode = false;
        GlobalVariables::isMultiPlayerMode = false;
        toTrainPage();
    } else if (name == "BTN_BACK") {
        if (UIHandler* pages = UIHandler::Instance()) pages->RequestToEnableObject(0);
    }
}

// ---------------------------------------------------------------- exit pop-up

void ExitPopHandler::Describe(engine::Fields<ExitPopHandler>& f) {
    f("ExitInNoNet", &ExitPopHandler::ExitInNoNet)("PopUp", &ExitPopHandler::PopUp)(
        "YesBtn", &ExitPopHandler::YesBtn)("NoBtn", &ExitPopHandler::NoBtn);
}

// The handler compares against the names of the assigned Yes and No objects, so the layout may
// name them freely. Without a root nothing is bound, and Open does nothing either.
void ExitPopHandler::Awake() {
    if (!ExitInNoNet) return;
    buttons_.Bind(*ExitInNoNet, [this](const std::string& name) {
        PlayClick();
        if (YesBtn && name == YesBtn->gameObject().name()) YesClick();
        if (NoBtn && name == NoBtn->gameObject().name()) NoClick();
    });
    ExitInNoNet->SetActive(false);
}

void ExitPopHandler::Open() {
    // A second call while the pop-up is open is ignored, so the opening animation does not
    // restart.
    if (!ExitInNoNet || isNativeExtiOpened) return;
    auto& tweens = engine::TweenSystem::Of(world());
    ExitInNoNet->SetActive(true);
    isNativeExtiOpened = true;
    // Closing early can leave tweens from the last opening unfinished, and they would pull against
    // the new ones.
    for (engine::Transform* t : {PopUp, YesBtn, NoBtn})
        if (t) tweens.CancelAll(t->gameObject());
    if (PopUp) {
        // The resting place is read once, on the first opening. Later the pop-up may have been
        // closed halfway through its drop, and reading it again would make that halfway point its
        // new rest.
        if (!restTaken_) popUpRest_ = PopUp->localPosition(), restTaken_ = true;
        PopUp->SetLocalPosition(popUpRest_ + engine::Vec3(0, 1000, 0));
        // Ignoring the time scale lets the drop play even while game time is stopped.
        tweens.MoveTo(*PopUp, popUpRest_, 0.4f, engine::TweenSpace::Local)
            .SetEase(engine::Ease::Spring)
            .SetIgnoreTimeScale();
    }
    struct Grow {
        engine::Transform* button;
        float delay;
    };
    // Yes starts growing at 0.4 s, just as the drop ends, and No at 0.5 s; each takes 0.5 s, so
    // they finish at 0.9 s and 1.0 s. The zero scale is set at once to keep them unseen during the
    // delay.
    for (const Grow& g : {Grow{YesBtn, 0.4f}, Grow{NoBtn, 0.5f}}) {
        if (!g.button) continue;
        g.button->SetLocalScale({0, 0, 1});
        tweens.ScaleTo(*g.button, {1, 1, 1}, 0.5f)
            .SetDelay(g.delay)
            .SetEase(engine::Ease::Spring)
            .SetIgnoreTimeScale();
    }
}

void ExitPopHandler::YesClick() {
    engine::Log().info("the player leaves the game");
    world().RequestQuit();
}

void ExitPopHandler::NoClick() {
    if (ExitInNoNet) ExitInNoNet->SetActive(false);
    // Open refuses to run until this flag is cleared.
    isNativeExtiOpened = false;
}

// ---------------------------------------------------------------- menu train

void MenuTrainMovement::Describe(engine::Fields<MenuTrainMovement>& f) {
    f("_WheelRigidBodys", &MenuTrainMovement::_WheelRigidBodys)(
        "_iConstantForMoveVelocity", &MenuTrainMovement::_iConstantForMoveVelocity)(
        "_fTrainMoveVelocity", &MenuTrainMovement::_fTrainMoveVelocity)(
        "currentMaxSpeed", &MenuTrainMovement::currentMaxSpeed)("_train",
                                                                &MenuTrainMovement::_train);
}

void MenuTrainMovement::Awake() {
    if (!_train) return;
    if (auto* driver = _train->GetComponentInChildren<TrainMovementScript>(true)) {
        // Wheels given in the layout win; the driver's list is used only when none were given.
        if (_WheelRigidBodys.empty()) _WheelRigidBodys = driver->_WheelRigidBodys;
        // No level drives this train: its own driver would brake it by the level's phase.
        driver->SetEnabled(false);
    }
}

void MenuTrainMovement::FixedUpdate() {
    // The first wheel's speed stands for the whole train, so without it no torque is applied.
    if (_WheelRigidBodys.empty() || !_WheelRigidBodys[0]) return;
    m_fTrainSpeed = train_law::SpeedUnits(_WheelRigidBodys[0]->velocity());
    // With a step of 0.02 s the easing factor is 0.0002, so from 0 towards 3000 the first wheel
    // adds 0.6 and the next slightly less.
    const float dt = world().time().fixedDeltaTime;
    for (engine::Rigidbody* wheel : _WheelRigidBodys) {
        if (!wheel) continue;
        // Eased once per wheel, so a train with more wheels works up faster.
        _fTrainMoveVelocity +=
            (static_cast<float>(_iConstantForMoveVelocity) - _fTrainMoveVelocity) *
            engine::Clamp01(dt * 0.01f);
        // The limit holds back only the torque; the easing above goes on, so a train that slows
        // below the limit is pushed with the value reached meanwhile.
        if (m_fTrainSpeed < currentMaxSpeed) wheel->AddRelativeTorque({_fTrainMoveVelocity, 0, 0});
    }
}

// ---------------------------------------------------------------- scenery selectors

void ThemesHandler::Describe(engine::Fields<ThemesHandler>& f) {
    f("Themes", &ThemesHandler::Themes);
}
void ThemesHandler::Start() {
    // An empty list or an unset first entry leaves the scenery as the layout has it.
    if (!Themes.empty() && Themes.front()) Themes.front()->SetActive(true);
}

void ThemesPathEnable::Describe(engine::Fields<ThemesPathEnable>& f) {
    f("Paths", &ThemesPathEnable::Paths);
}
void ThemesPathEnable::Start() {
    if (!Paths.empty() && Paths.front()) Paths.front()->SetActive(true);
}

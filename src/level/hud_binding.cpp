// The level controller's HUD: the objects it finds by name at start-up, the speed display, the
// speed limit, the floating message, the sound and light icons, and showing and hiding the UI
// layers and pop-up pages.
#include <cmath>

#include "core/global_variables.h"
#include "core/player_prefs.h"
#include "level/game_play_manager.h"
#include "level/level_data.h"
#include "level/level_hud.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "sound/sound_controller.h"
#include "train/train_movement_script.h"

namespace {
// Used only when the message text carries no FloatingFade of its own.
constexpr float kFloatingRise = 160;  // canvas units the floating message climbs, on screen
constexpr float kFloatingSeconds = 1.5f;
}  // namespace

// Searches inactive objects too, so a page saved switched off is still found. A missing object
// gives null whether required or not; the flag only decides if a warning is logged, so callers
// must test the result.
engine::GameObject* GamePlayManager::Named(const char* name, bool required) const {
    engine::GameObject* g = world().FindIncludingInactive(name);
    if (!g && required) engine::Log().warn("level: no object named \"{}\"", name);
    return g;
}

// At most one warning per lookup: Named reports a missing object, this reports an object without
// the component. The template's body is in this source file, so other source files cannot
// instantiate it for new types.
template <class T>
T* GamePlayManager::NamedComponent(const char* name, bool required) const {
    engine::GameObject* g = Named(name, required);
    T* c = g ? g->GetComponent<T>() : nullptr;
    if (g && !c && required) engine::Log().warn("level: \"{}\" lacks the expected component", name);
    return c;
}

// Runs before anything else here touches the HUD, since the other methods use the pointers it
// stores. A failed lookup does not stop start-up: the pointer stays null and the code using it
// skips its work.
void GamePlayManager::BindHud() {
    _gSpeed = NamedComponent<engine::Text>("SpeedText", true);
    _WarningText = NamedComponent<engine::Text>("WarningText", true);
    _SpeedLimitText = NamedComponent<engine::Text>("MaxSpeedText", true);
    crashResetAlertText = NamedComponent<engine::Text>("CrashResetAlert", false);
    if (crashResetAlertText) crashResetAlertText->gameObject().SetActive(false);
    _gAccelSlider = NamedComponent<engine::Slider>("Accelerometer", false);
    _gDirectionChangeSlider = NamedComponent<engine::Slider>("DirectionChangeSlider", true);
    _scrLevelData = NamedComponent<LevelData>("LevelData", true);
    _SoundBtn = NamedComponent<engine::Image>("Sound", true);
    _XPText = NamedComponent<engine::Text>("XPGained", true);
    _GamePlayUI = NamedComponent<engine::Canvas>("GamePlayUICanvas", true);
    // A race has no boarding and no door buttons.
    _CatchTrainUI =
        NamedComponent<engine::Canvas>("Catch-LeaveTrain", GlobalVariables::isSinglePlayerMode);
    _HUDUI = NamedComponent<engine::Canvas>("HUD-Display", true);
    _LevelComplete = Named("LevelComplete", true);
    _LevelFailed = Named("LevelFailed", true);
    _Pause = Named("PausePopUp", true);
    _ExitPopUp = Named("ExitCanvas", true);
    _RatePopUp = Named("RateCanvas", true);
    _SharePopUp = Named("ShareCanvas", true);
    LC_Star1 = Named("LC_Star1", true);
    LC_Star2 = Named("LC_Star2", true);
    LC_Star3 = Named("LC_Star3", true);
    LC_XPEarned = NamedComponent<engine::Text>("LC_XPEarned", true);
    LC_XP1 = NamedComponent<engine::Text>("LC_XP1", false);
    LC_XP2 = NamedComponent<engine::Text>("LC_XP2", false);
    LC_XP3 = NamedComponent<engine::Text>("LC_XP3", false);
    LC_RewardEarned = NamedComponent<engine::Text>("LC_RewardEarned", true);
    LF_Coins = NamedComponent<engine::Text>("LF_Coins", true);
    LF_Distance = NamedComponent<engine::Text>("LF_Distance", true);
    // Stars and result texts start blank, so nothing authored in the scene shows before a result
    // is filled in.
    for (engine::GameObject* star : {LC_Star1, LC_Star2, LC_Star3})
        if (star) star->SetActive(false);
    for (engine::Text* t : {LC_XP1, LC_XP2, LC_XP3, LC_XPEarned, LC_RewardEarned})
        if (t) t->text.clear();
    SetToInVisibleLayer(_HUDUI);
    SetToInVisibleLayer(_CatchTrainUI);
    // The driving controls come up with the drive.
    SetToInVisibleLayer(_GamePlayUI);
    // Comes after the lookups because it reads the pointers they stored. Hiding through ShowPage
    // leaves each page object active with its canvas off.
    for (engine::GameObject* page :
         {_LevelComplete, _LevelFailed, _Pause, _ExitPopUp, _RatePopUp, _SharePopUp})
        ShowPage(page, false, false);
    // Taken once, before any message has moved the text. SetWarningText returns to this height
    // each time; reading it later could catch the text in mid-climb.
    if (_WarningText) warningRestY_ = _WarningText->transform().localPosition().y;
}

// Without a train nothing is updated, the sound loop included. Besides the display, this is where
// a reverse run is marked done, so it has to keep being called while the train backs up.
void GamePlayManager::UpdateSpeedDisplay() {
    TrainMovementScript* train = TrainMovementScript::Instance();
    if (!train) return;
    if (SoundController* sound = SoundController::Instance())
        sound->UpdateTrainLoop(train->m_fTrainSpeed);
    // The cast drops the fraction: 59.9 shows as 59, and a train rolling backwards at 0.9 already
    // counts as standing for ReverseDone.
    const int speed = static_cast<int>(train->m_fTrainSpeed);
    if (_gSpeed) {
        if (LevelEnabler::TrainDirection == 1) {
            _gSpeed->text = std::to_string(speed);
        } else {
            _gSpeed->text = "R" + std::to_string(speed);
            if (speed == 0) LevelEnabler::ReverseDone = true;
        }
        // Compares the uncut speed, so with a limit of 60 a speed of 60.4 reads 60 but already has
        // the warning colour.
        _gSpeed->color = train->m_fTrainSpeed > static_cast<float>(train->m_iSpeedLimiterValue)
                             ? _cColorForWaringText
                             : _cColorForNormalText;
    } else if (LevelEnabler::TrainDirection != 1 && speed == 0) {
        // The same standstill test as above, repeated so that a reverse can end in a scene without
        // a speed text.
        LevelEnabler::ReverseDone = true;
    }
}

void GamePlayManager::SetSpeedLimit(int limit) {
    // Changes the shown number only. The warning colour follows the train's own
    // m_iSpeedLimiterValue, which this does not touch.
    if (_SpeedLimitText) _SpeedLimitText->text = std::to_string(limit);
}

// Shows one message at a time: a new one stops the old climb, starts again from the rest height
// and takes over the clearing.
void GamePlayManager::SetWarningText(const std::string& text, const engine::Color& color,
                                     int delay) {
    if (!_WarningText) return;
    engine::Transform& t = _WarningText->transform();
    engine::TweenSystem& tweens = engine::TweenSystem::Of(world());
    // Must come before the position is reset, or an earlier climb would go on moving the text away
    // from its rest height.
    tweens.CancelAll(_WarningText->gameObject());
    _WarningText->text = text;
    // Only the height is restored; x and z stay as they are. The climb below is relative, so
    // starting from wherever the last message stopped would add up: with a rest height of 100 and
    // a rise of 160, a message interrupted at 180 would send the next one to 340 instead of 260.
    engine::Vec3 rest = t.localPosition();
    rest.y = warningRestY_;
    t.SetLocalPosition(rest);
    OnWarningTextYPosition = rest.y;
    _WarningText->color = color;
    // The message's own fade knows how far it climbs; the page authors it.
    const auto* fade = _WarningText->GetComponent<level_hud::FloatingFade>();
    const float rise = fade ? fade->rise : kFloatingRise;
    tweens.MoveBy(t, {0, rise, 0}, kFloatingSeconds, engine::TweenSpace::Local)
        .SetDelay(static_cast<float>(delay))
        .SetEase(engine::Ease::Linear);
    // Each message takes a new number and its clearing call remembers it. If message 1 comes at 0
    // s and message 2 at 1 s, the call at 1.5 s finds 2 instead of 1 and leaves the text alone;
    // the call at 2.5 s clears it.
    const int serial = ++warningSerial_;
    Invoke("ClearWarningText" + std::to_string(serial), kFloatingSeconds, [this, serial] {
        if (serial != warningSerial_ || !_WarningText) return;  // a newer message took over
        // Ends any climb still running, so the emptied text stays at the rest height set below.
        engine::TweenSystem::Of(world()).CancelAll(_WarningText->gameObject());
        _WarningText->text.clear();
        engine::Vec3 p = _WarningText->transform().localPosition();
        p.y = warningRestY_;
        _WarningText->transform().SetLocalPosition(p);
    });
}

void GamePlayManager::CheckSoundImage() {
    // Both sprites are needed, because the choice below indexes entry 0 or 1.
    if (!_SoundBtn || _SoundImgs.size() < 2) return;
    // A stored 1 selects the second, "off" sprite. A missing setting reads as 0 and so shows "on".
    _SoundBtn->sprite =
        PlayerPrefs::GetInt("CheckForSounds", 0) == 1 ? _SoundImgs[1] : _SoundImgs[0];
}

void GamePlayManager::OnLightClick() {
    isLightsOn = !isLightsOn;
    // The train is given the new state rather than told to toggle, so it cannot drift out of step
    // with isLightsOn. Without a train the flag still flips.
    if (TrainMovementScript* train = TrainMovementScript::Instance()) train->SetLights(isLightsOn);
}

// The Canvas overloads switch drawing only and leave the object active. Null is accepted, as a
// layer may not have been found at start-up.
void GamePlayManager::SetToVisibleLayer(engine::Canvas* layer) {
    if (layer) layer->SetEnabled(true);
}
void GamePlayManager::SetToInVisibleLayer(engine::Canvas* layer) {
    if (layer) layer->SetEnabled(false);
}
// The page overloads switch at once, without the entrance or its reverse.
void GamePlayManager::SetToVisibleLayer(engine::GameObject* page) {
    ShowPage(page, true, false);
}
void GamePlayManager::SetToInVisibleLayer(engine::GameObject* page) {
    ShowPage(page, false, false);
}

void GamePlayManager::ShowPage(engine::GameObject* page, bool show, bool animate) {
    if (!page) return;
    // Activates the object even when hiding, because visibility is carried by the canvas and not
    // by the active flag. A page without a Canvas therefore ends up active either way.
    if (!page->activeSelf()) page->SetActive(true);
    if (auto* canvas = page->GetComponent<engine::Canvas>()) canvas->SetEnabled(show);
    if (!animate) return;
    // A page without a PopUpAnimator is simply switched, even when animation is asked for.
    if (auto* anim = page->GetComponent<PopUpAnimator>()) {
        if (show)
            anim->CallAllAnims();
        else
            anim->ReverseAll();
    }
}

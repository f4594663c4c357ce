/*
 * Runs the level map: it works out from stored preferences which levels are open, draws their
 * buttons, stars and gates, and turns input into opening a level or passing a gate. Pointer
 * presses, keys and bound UI buttons all end in OnButtonClick, whose answer depends on
 * mPopUpState; None there makes it ignore input during a transition. Start settles the unlocked
 * count before the delayed Intro chooses between the map and the gate pop-up. That stored count
 * limits drawing, opening and keyboard steps alike. LevelButtonLook turns the state the page
 * leaves on each button into its visible label.
 */
#include "frontend/level_selection.h"

#include <cstdlib>

#include "core/ad_director_hooks.h"
#include "core/global_variables.h"
#include "core/pref_keys.h"
#include "frontend/front_end_cameras.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_system.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "presentation/popup_animator.h"
#include "presentation/ui_effects.h"

ENGINE_REGISTER_COMPONENT(LevelButtonLook, "LevelButtonLook");
ENGINE_REGISTER_COMPONENT(FollowWorldPoint, "FollowWorldPoint");
ENGINE_REGISTER_COMPONENT(LevelSelectionHandler, "LevelSelectionHandler");

namespace {

constexpr int kTotalLevels = GlobalVariables::iTotalLevels;
const IntPref kNextLevelToUnlock{"NextLevelToUnlock", 0};

// Two star records exist for each level: this one decides what the button shows, and StarsKey
// below is what the total is summed from. Both default to 0, so a level without a record adds
// nothing.
IntPref StarsShownKey(int level) {
    return IntPref{"Kivra_StarLevel" + std::to_string(level), 0};
}
IntPref StarsKey(int level) {
    return IntPref{GlobalVariables::sStarsGainedInEachLevel + std::to_string(level), 0};
}

// Gives null for a missing object or an index out of range, so callers can test the result alone.
engine::GameObject* Child(engine::GameObject* g, int i) {
    if (!g || i < 0 || i >= g->transform().childCount()) return nullptr;
    return &g->transform().GetChild(i)->gameObject();
}

}  // namespace

// ---------------------------------------------------------------- the buttons' look

void LevelButtonLook::Describe(engine::Fields<LevelButtonLook>& f) {
    f("picture", &LevelButtonLook::picture)("token", &LevelButtonLook::token)(
        "openColor", &LevelButtonLook::openColor)("lockedColor", &LevelButtonLook::lockedColor)(
        "label", &LevelButtonLook::label);
}

// Returns the position of the highest active star, not the number of active ones: with only the
// third child active it returns 3. DrawLevelButtons relies on this, as it switches on a single
// child for the whole count.
int LevelButtonLook::starsShown() const {
    int shown = 0;
    for (int i = 0; i < 3; ++i)
        if (engine::GameObject* star = Child(&gameObject(), i); star && star->activeSelf())
            shown = i + 1;
    return shown;
}

// Works from state set elsewhere, such as the star children and `focused`, and runs in LateUpdate
// so that changes made in this frame's Update already show.
void LevelButtonLook::LateUpdate() {
    if (token) token->material.color = locked() ? lockedColor : openColor;
    if (!label) return;
    // The label: "Number" or "Lock", stars "Star1".."Star3" lit up to the count, "Ring" for
    // the keyboard's choice.
    const int stars = starsShown();
    engine::Transform& l = label->transform();
    // Here and for the other parts, SetActive is called only when the state differs from the
    // wanted one, not in every frame.
    if (engine::Transform* number = l.Find("Number"))
        if (number->gameObject().activeSelf() == locked())
            number->gameObject().SetActive(!locked());
    if (engine::Transform* lock = l.Find("Lock"))
        if (lock->gameObject().activeSelf() != locked()) lock->gameObject().SetActive(locked());
    // Every star is coloured each time, so a changed count corrects all three: a count of 2 lights
    // Star1 and Star2 and dims Star3.
    for (int i = 1; i <= 3; ++i)
        if (engine::Transform* star = l.Find("Stars/Star" + std::to_string(i)))
            if (auto* image = star->gameObject().GetComponent<engine::Image>())
                image->color = i <= stars ? engine::Color{1.0f, 0.79f, 0.2f, 1}
                                          : engine::Color{0.30f, 0.34f, 0.41f, 0.9f};
    if (engine::Transform* stars3 = l.Find("Stars"))
        if (stars3->gameObject().activeSelf() == locked())
            stars3->gameObject().SetActive(!locked());
    // The keyboard's choice shows while keys are in use, as the pages' focus ring does.
    const auto* input = world().Get<engine::InputSystem>();
    // Without an input system the device is None, which keeps the ring off.
    const engine::InputDevice device = input ? input->lastDevice() : engine::InputDevice::None;
    const bool ringOn = focused && (device == engine::InputDevice::Keyboard ||
                                    device == engine::InputDevice::Gamepad);
    if (engine::Transform* ring = l.Find("Ring"))
        if (ring->gameObject().activeSelf() != ringOn) ring->gameObject().SetActive(ringOn);
}

void FollowWorldPoint::Describe(engine::Fields<FollowWorldPoint>& f) {
    f("target", &FollowWorldPoint::target)("offset", &FollowWorldPoint::offset);
}

// Runs after the frame's updates, so a camera or target moved in Update is followed without a
// frame's delay. It does nothing unless camera, target, rectangle and canvas are all there.
void FollowWorldPoint::LateUpdate() {
    engine::Camera* camera = engine::Camera::main(world());
    auto* rect = GetComponent<engine::RectTransform>();
    auto* canvas = gameObject().GetComponentInParent<engine::Canvas>();
    if (!camera || !target || !rect || !canvas) return;
    const engine::Vec3 at = camera->WorldToScreenPoint(target->position() + offset);
    // Falls back to 1 when the canvas has no positive scale, as the position is divided by it.
    const float scale = canvas->resolvedScale() > 0 ? canvas->resolvedScale() : 1;
    const engine::Vec2 screen = camera->screenSize();
    // Canvas units from the bottom-left corner; behind the camera it is put out of sight.
    rect->anchorMin = rect->anchorMax = {0, 0};
    // Screen points count y from the top and the anchor from the bottom, so y is turned over. On a
    // screen 720 high with scale 2, the point (640, 180) becomes (320, 270).
    rect->anchoredPosition =
        at.z > 0 ? engine::Vec2(at.x / scale, (screen.y - at.y) / scale) : engine::Vec2(-9999, 0);
}

// ---------------------------------------------------------------- the page

void LevelSelectionHandler::Describe(engine::Fields<LevelSelectionHandler>& f) {
    f("_LevelsButton", &LevelSelectionHandler::_LevelsButton)(
        "_sprites", &LevelSelectionHandler::_sprites)("_LevelPageUI",
                                                      &LevelSelectionHandler::_LevelPageUI)(
        "_UnlockUsingStarsPopUp", &LevelSelectionHandler::_UnlockUsingStarsPopUp)(
        "_UnlockLevel", &LevelSelectionHandler::_UnlockLevel)(
        "_CoinsText", &LevelSelectionHandler::_CoinsText)("_AnimationObj",
                                                          &LevelSelectionHandler::_AnimationObj)(
        "_StarReqText", &LevelSelectionHandler::_StarReqText)("_CoinReqText",
                                                              &LevelSelectionHandler::_CoinReqText)(
        "_pageButtons", &LevelSelectionHandler::_pageButtons)("markerOffset",
                                                              &LevelSelectionHandler::markerOffset);
}

// Reads what follows the first five characters as a whole number, without checking what those five
// are. "Level12" gives 12, while "Level" and "Level3x" give 0, which callers take as no level. The
// upper limit rejects oversized numbers before the cast to int.
int LevelSelectionHandler::LevelNumberOf(const std::string& name) {
    if (name.size() <= 5) return 0;
    const std::string rest = name.substr(5);
    char* end = nullptr;
    const long n = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || *end != '\0' || n < 0 || n > 100000) return 0;
    return static_cast<int>(n);
}

void LevelSelectionHandler::Awake() {
    // The first visit opens level 1.
    if (!PrefKeys::UnloackedLevelsCount.Exists()) PrefKeys::UnloackedLevelsCount.Set(1);
    // Loaded here because SetLockForImages, called from Start, compares the unlocked count with
    // it.
    GlobalVariables::iNextLevelToUnlock = kNextLevelToUnlock.Get();
    if (_CoinsText) _CoinsText->text = std::to_string(PrefKeys::sTotalCoinsAvaliable.Get());
    SetGates(PrefKeys::UnloackedLevelsCount.Get());
    if (_pageButtons)
        buttons_.Bind(*_pageButtons, [this](const std::string& name) { OnButtonClick(name); });
    if (_UnlockUsingStarsPopUp) {
        // The pop-up's buttons report to the same handler as the page's; mPopUpState decides which
        // names count. They are bound first, and the pop-up is then hidden until OpenGatePopUp.
        gateButtons_.Bind(_UnlockUsingStarsPopUp->gameObject(),
                          [this](const std::string& name) { OnButtonClick(name); });
        _UnlockUsingStarsPopUp->gameObject().SetActive(false);
    }
}

void LevelSelectionHandler::OnDestroy() {}

void LevelSelectionHandler::Start() {
    GlobalVariables::mCurrentScene = eCURRENT_SCENE::LevelSelection;
    MakeInstance();
    // The delay lets SetLockForImages below run first; it sets the flag by which Intro chooses
    // what to show.
    Invoke("Intro", 0.1f, [this] { Intro(); });
    SetLockForImages();
    Invoke("AutomaticOpening", 0.5f, [this] { AutomaticOpening(); });
    // Read after SetLockForImages, which may just have raised it, so that the newest open level is
    // the one that pulses.
    const int count = PrefKeys::UnloackedLevelsCount.Get();
    if (count >= 1 && count <= static_cast<int>(_LevelsButton.size()))
        if (engine::GameObject* newest = _LevelsButton[static_cast<std::size_t>(count - 1)])
            if (auto* pulse = newest->GetComponent<ScalePulse>()) pulse->SetEnabled(true);
    // Keeps the keyboard's start between 1 and the unlocked count: with 5 unlocked, a current
    // level of 7 starts at 5 and one of 0 starts at 1. The inner max keeps the upper bound at 1 or
    // more.
    keyboardLevel = std::max(1, std::min(GlobalVariables::iCurrentLevel, std::max(1, count)));
    // A step of 0 moves nothing within range, but limits the choice to the buttons present and
    // marks the focused one.
    StepKeyboard(0);
    followKeyboard = true;
    Invoke("ReportPage", 1, [] {
        AdDirectorHooks::Current().RunActions(PageType::LvlSelection,
                                              GlobalVariables::iCurrentLevel, 0);
    });
}

// Runs at the start and again after the gate pop-up closes. On the map, input stays ignored for
// half a second until IntroDone copies _state into mPopUpState; OpenGatePopUp sets the pop-up's
// state itself, so its buttons answer at once.
void LevelSelectionHandler::Intro() {
    mPopUpState = e_POPUP_STATE::None;
    if (isShowUnlockUsingStarsPopUp) {
        OpenGatePopUp();
        _state = e_POPUP_STATE::UnlockUsingStarsPopUp;
        // Cleared once used, so the Intro that follows the closing of the pop-up shows the levels
        // instead of opening it again.
        isShowUnlockUsingStarsPopUp = false;
    } else {
        _state = e_POPUP_STATE::Levels;
        if (_LevelPageUI) _LevelPageUI->CallAllAnims();
    }
    Invoke("IntroDone", 0.5f, [this] { mPopUpState = _state; });
}

// Moves a player who is on the newest open level straight on to the next one. With 5 unlocked, a
// current level of 3 stops at the first line, while 5 goes on. A next level still behind a gate is
// above the unlocked count, so OpenLevel refuses it.
void LevelSelectionHandler::AutomaticOpening() {
    if (GlobalVariables::iCurrentLevel < PrefKeys::UnloackedLevelsCount.Get()) return;
    // Set by hand because Intro starts at 0.1 seconds and needs another 0.5 to accept input, while
    // this runs at 0.5.
    mPopUpState = e_POPUP_STATE::Levels;
    OnButtonClick("Level" + std::to_string(GlobalVariables::iNextLevelToUnlock));
}

// Brings the stored count up to the next level to unlock unless that level is a gate. With count 4
// and next 5, the count becomes 5 when 5 is not in kGates; when it is, the count stays 4 and the
// flag for the pop-up is raised.
void LevelSelectionHandler::SetLockForImages() {
    int count = PrefKeys::UnloackedLevelsCount.Get();
    const int next = GlobalVariables::iNextLevelToUnlock;
    if (count < next && count < kTotalLevels) {
        bool gate = false;
        for (int g : kGates) gate = gate || g == next;
        if (gate) {
            isShowUnlockUsingStarsPopUp = true;
        } else {
            count = next;
            PrefKeys::UnloackedLevelsCount.Set(count);
        }
    }
    // Runs even when nothing changed, since this call gives the buttons their first look.
    DrawLevelButtons(count);
    SetGates(count);
}

// `count` is the number of open levels, while i starts at 0: a count of 3 opens indexes 0 to 2,
// which are levels 1 to 3. It can be called again at any time, as GateUnlock does after raising
// the count.
void LevelSelectionHandler::DrawLevelButtons(int count) {
    for (std::size_t i = 0; i < _LevelsButton.size(); ++i) {
        engine::GameObject* button = _LevelsButton[i];
        if (!button) continue;
        auto* look = button->GetComponent<LevelButtonLook>();
        const int level = static_cast<int>(i) + 1;
        if (static_cast<int>(i) < count) {
            if (look) look->picture = _sprites.empty() ? "" : _sprites[0];
            // The count is turned into one child index: 2 stars switch on child 1, and anything
            // above 3 is cut to 3 and switches on child 2. The lower stars are left to starsShown,
            // which counts up to the highest active one.
            const int s = StarsShownKey(level).Get();
            if (s >= 1)
                if (engine::GameObject* star = Child(button, std::min(s, 3) - 1))
                    star->SetActive(true);
        } else if (look && _sprites.size() > 1) {
            look->picture = _sprites[1];
        }
    }
    // The total is worked out again, never added to.
    int total = 0;
    // Covers every level of the game, not just those with a button here. The stored sum is what
    // the gate pop-up shows and GateUnlock compares.
    for (int n = 1; n <= kTotalLevels; ++n) total += StarsKey(n).Get();
    PrefKeys::TotalStarsGainedInAllLevels.Set(total);
    SetGates(count);
    PlaceMarker();
}

// Gate object i goes with threshold kGates[i], so the two lists must keep the same order and each
// object needs a threshold. Stopping at the first one not reached relies on ascending thresholds.
// Gates are only hidden here, never shown again.
void LevelSelectionHandler::SetGates(int count) {
    for (std::size_t i = 0; i < _UnlockLevel.size(); ++i) {
        if (count < kGates[i]) break;  // this gate and the later ones keep their look
        if (_UnlockLevel[i]) _UnlockLevel[i]->SetActive(false);
    }
}

// Also corrects the shared current level: 0 or less becomes 1, which keeps the index level - 1
// from going negative. A level beyond the last button leaves the marker where it is.
void LevelSelectionHandler::PlaceMarker() {
    if (GlobalVariables::iCurrentLevel <= 0) GlobalVariables::iCurrentLevel = 1;
    const int level = GlobalVariables::iCurrentLevel;
    if (!_AnimationObj || level > static_cast<int>(_LevelsButton.size())) return;
    if (engine::GameObject* button = _LevelsButton[static_cast<std::size_t>(level - 1)])
        _AnimationObj->transform().SetPosition(button->transform().position() + markerOffset);
}

// Returns 0 both for a keyboard level without a button and for a button that stands at x = 0, so
// callers cannot tell the two apart.
float LevelSelectionHandler::FocusX() const {
    if (keyboardLevel < 1 || keyboardLevel > static_cast<int>(_LevelsButton.size())) return 0;
    const engine::GameObject* b = _LevelsButton[static_cast<std::size_t>(keyboardLevel - 1)];
    return b ? b->transform().position().x : 0;
}

// The single entry for clicks from the UI, the map and the keys. A name is matched only against
// the buttons of the current state, so a map click does nothing while the gate pop-up is up.
void LevelSelectionHandler::OnButtonClick(const std::string& name) {
    switch (mPopUpState) {
        case e_POPUP_STATE::Levels:
            if (name == "Back") {
                // Leaving the Levels state at once makes a second press during the fade do
                // nothing; the scene is loaded half a second later.
                mPopUpState = e_POPUP_STATE::None;
                if (SceneFadeCamera* camera = FindFadeCamera(world())) camera->FadeToLoading();
                PlayClick();
                Invoke("Back", 0.5f, [this] {
                    GlobalVariables::sSceneToBeLoaded = "TrainSelectionPage";
                    world().scenes().LoadScene("LoadingPage");
                });
            } else if (name.find("Level") != std::string::npos) {
                OpenLevel(name);
                PlayClick2();
            } else if (name == "MoreGames") {
                PlayClick();
            }
            return;
        case e_POPUP_STATE::UnlockUsingStarsPopUp:
            if (name == "Cancel_star") {
                PlayClick();
                CloseGatePopUp();
            } else if (name == "UnlockUsingStars") {
                PlayClick();
                GateUnlock(false);
            } else if (name == "UnlockUsingCoins") {
                PlayClick();
                GateUnlock(true);
            }
            return;
        default:
            return;  // a transition runs
    }
}

void LevelSelectionHandler::OpenLevel(const std::string& name) {
    const int n = LevelNumberOf(name);
    // Returns before anything is changed, so a press on a locked level, or a name without a valid
    // number, has no effect on the stored choice.
    if (n == 0 || n > PrefKeys::UnloackedLevelsCount.Get()) return;
    GlobalVariables::iCurrentLevel = n;
    mPopUpState = e_POPUP_STATE::None;
    // Comes after iCurrentLevel is set, because the marker's place is taken from it.
    PlaceMarker();
    if (SceneFadeCamera* camera = FindFadeCamera(world())) camera->FadeToLoading();
    GlobalVariables::sSceneToBeLoaded = "Level" + std::to_string(n);
    PrefKeys::CurrentLevel_Playerpref.Set(n);
    LevelSelectionReturn::FromComplete = false;
    world().scenes().LoadScene("LoadingPage");
}

// ----- the gate pop-up

void LevelSelectionHandler::OpenGatePopUp() {
    // The page's UI is switched off under the pop-up, and CloseGatePopUp switches it on again.
    if (_LevelPageUI) {
        _LevelPageUI->ReverseAll();
        _LevelPageUI->gameObject().SetActive(false);
    }
    if (_UnlockUsingStarsPopUp) {
        _UnlockUsingStarsPopUp->gameObject().SetActive(true);
        if (auto* canvas = _UnlockUsingStarsPopUp->GetComponent<engine::Canvas>())
            canvas->SetEnabled(true);
        _UnlockUsingStarsPopUp->CallAllAnims();
    }
    // Set before the block is looked up, so the pop-up can be cancelled even when there is no
    // block for this count and the texts stay as they were.
    mPopUpState = e_POPUP_STATE::UnlockUsingStarsPopUp;
    const int c = PrefKeys::UnloackedLevelsCount.Get();
    const LevelUnlockBlock block = GlobalVariables::UnlockBlockFor(c);
    if (!block.exists()) return;
    if (_StarReqText)
        _StarReqText->text = "Req : " + std::to_string(block.stars) + "\nAva : " +
                             std::to_string(PrefKeys::TotalStarsGainedInAllLevels.Get());
    if (_CoinReqText)
        _CoinReqText->text = "Req : " + std::to_string(block.coins) +
                             "\nAva : " + std::to_string(PrefKeys::sTotalCoinsAvaliable.Get());
}

// Input is ignored until Intro has run again: half a second before it starts and half a second
// inside it, so the map answers about one second after the pop-up closes.
void LevelSelectionHandler::CloseGatePopUp() {
    if (_LevelPageUI) _LevelPageUI->gameObject().SetActive(true);
    if (_UnlockUsingStarsPopUp) {
        _UnlockUsingStarsPopUp->ReverseAll();
        _UnlockUsingStarsPopUp->gameObject().SetActive(false);
    }
    mPopUpState = e_POPUP_STATE::None;
    Invoke("IntroAgain", 0.5f, [this] { Intro(); });
}

// Opens exactly one level past the gate. Stars are a threshold and are not spent, while coins are
// deducted: a block of 300 coins with 500 in hand leaves 200. Too few stars leave the pop-up open,
// so coins can still be tried; too few coins close it.
void LevelSelectionHandler::GateUnlock(bool withCoins) {
    const int c = PrefKeys::UnloackedLevelsCount.Get();
    const LevelUnlockBlock block = GlobalVariables::UnlockBlockFor(c);
    // No block at this count: nothing opens and the count never goes down.
    if (!block.exists()) {
        CloseGatePopUp();
        return;
    }
    if (!withCoins) {
        if (PrefKeys::TotalStarsGainedInAllLevels.Get() < block.stars) return;
    } else if (PrefKeys::sTotalCoinsAvaliable.Get() < block.coins) {
        CloseGatePopUp();
        return;
    }
    PrefKeys::UnloackedLevelsCount.Set(c + 1);
    // The closing only schedules Intro, so the redraw below with the new count is finished before
    // it runs.
    CloseGatePopUp();
    GlobalVariables::iNextLevelToUnlock = c + 1;
    DrawLevelButtons(c + 1);
    if (withCoins) {
        PrefKeys::sTotalCoinsAvaliable.Set(PrefKeys::sTotalCoinsAvaliable.Get() - block.coins);
        if (_CoinsText) _CoinsText->text = std::to_string(PrefKeys::sTotalCoinsAvaliable.Get());
    }
}

// ----- touch, mouse and keys

void LevelSelectionHandler::Update() {
    ReadPointer();
    ReadKeys();
}

// Works in two steps: a press on a level object arms pressedPointer_, and the release of the same
// pointer opens that level. One pointer can be armed at a time, and any new press disarms the
// earlier one.
void LevelSelectionHandler::ReadPointer() {
    const auto* input = world().Get<engine::InputSystem>();
    const auto* ui = world().Get<engine::UISystem>();
    auto* physics = world().Get<engine::PhysicsSystem>();
    // Physics is needed for the ray, but the UI is optional; without it no press counts as being
    // over a button.
    if (!input || !physics) return;
    for (const engine::Pointer& p : input->pointers()) {
        if (p.pressedThisFrame) {
            // The ray is cast only when the pointer goes down, never while it is held; a press
            // on the page's own buttons is theirs.
            pressedPointer_ = -1;
            if (ui && ui->IsPointerOverUI(p.id)) continue;
            engine::Camera* camera = engine::Camera::main(world());
            if (!camera) continue;
            const auto found = physics->Raycast(camera->ScreenPointToRay(p.pressPosition));
            if (!found || !found->collider) continue;
            hit = &found->collider->gameObject();
            _currentLevelName = hit->name();
            // Other colliders leave pressedPointer_ at -1, so letting go over them does nothing.
            if (_currentLevelName.find("Level") != std::string::npos) {
                pressedPointer_ = p.id;
                pressedAt_ = p.pressPosition;
            }
        }
        // The level opens when the press lets go where it began: a drag over the map scrolls.
        if (p.releasedThisFrame && p.id == pressedPointer_) {
            pressedPointer_ = -1;
            // The distance is a straight line: a move of 10 by 10 is about 14.1 and still opens
            // the level, while 12 by 12 is about 17 and counts as a drag.
            if (glm::length(p.position - pressedAt_) < 16) OnButtonClick(_currentLevelName);
        }
    }
}

void LevelSelectionHandler::ReadKeys() {
    const auto* input = world().Get<engine::InputSystem>();
    const auto* ui = world().Get<engine::UISystem>();
    // Keys move the choice only while the map takes input, so it stays put during transitions and
    // under the pop-up.
    if (!input || mPopUpState != e_POPUP_STATE::Levels) return;
    // Input the UI has already taken is left to it, so one key press does not act on both a page
    // button and the map.
    if (ui && ui->TookAny()) return;
    if (input->ActionDown("ui_left") || input->ActionDown("ui_up")) StepKeyboard(-1);
    if (input->ActionDown("ui_right") || input->ActionDown("ui_down") ||
        input->ActionDown("ui_next"))
        StepKeyboard(1);
    // Goes through OnButtonClick like a pointer press, so the same state and unlock checks apply.
    if (input->ActionDown("submit") && keyboardLevel >= 1)
        OnButtonClick("Level" + std::to_string(keyboardLevel));
}

// Moves the keyboard's choice within the open levels that have a button, without wrapping: at
// level 1 a step of -1 stays at 1. With 8 unlocked and 6 buttons the limit is 6.
void LevelSelectionHandler::StepKeyboard(int step) {
    const int count =
        std::min(PrefKeys::UnloackedLevelsCount.Get(), static_cast<int>(_LevelsButton.size()));
    // With nothing to choose from, std::clamp would get an upper bound below its lower one, which
    // it does not allow.
    if (count < 1) return;
    keyboardLevel = std::clamp(keyboardLevel + step, 1, count);
    followKeyboard = true;
    // Goes over all the buttons, not just the old and new choice, so at most one stays focused.
    for (std::size_t i = 0; i < _LevelsButton.size(); ++i)
        if (_LevelsButton[i])
            if (auto* look = _LevelsButton[i]->GetComponent<LevelButtonLook>())
                look->focused = static_cast<int>(i) + 1 == keyboardLevel;
}

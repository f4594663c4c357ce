// The level map ("LevelSelectionPage"): the 30 career levels as buttons standing along a line
// through the land, scrolled sideways by dragging (the page's camera, camera/menu_cameras.h).
// Open levels show their best stars, locked ones a lock, and gates mark each block of five
// levels until the player's progress passes them. A touch or click on an open level starts it
// through the loading scene; the keyboard and gamepad step along the open levels.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/game_enums.h"
#include "frontend/page_buttons.h"
#include "platform/instance.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class Image;
class MeshRenderer;
class Text;
}  // namespace engine
class PopUpAnimator;

// How a level button looks: its token's colour by its picture ("" open, "lock" locked), and the
// label that follows it on screen (the level's number, or a lock, and its stars).
class LevelButtonLook : public engine::Component {
  public:
    std::string picture;  // set by the page: "" or a locked picture's name
    engine::MeshRenderer* token = nullptr;
    engine::Color openColor{0.13f, 0.40f, 0.74f, 1};
    engine::Color lockedColor{0.45f, 0.47f, 0.50f, 1};
    engine::GameObject* label = nullptr;  // the UI label
    bool focused = false;                 // the keyboard's choice

    bool locked() const { return !picture.empty(); }
    // Stars shown: the highest of children 0, 1, 2 that is visible, plus one.
    int starsShown() const;

    void LateUpdate() override;
    static void Describe(engine::Fields<LevelButtonLook>& f);
};

// Keeps a UI element over a point of the world, as the main camera sees it.
class FollowWorldPoint : public engine::Component {
  public:
    engine::Transform* target = nullptr;
    engine::Vec3 offset{0, 0, 0};  // metres above or beside the target

    void LateUpdate() override;
    static void Describe(engine::Fields<FollowWorldPoint>& f);
};

class LevelSelectionHandler : public engine::Component,
                              public engine::SceneInstance<LevelSelectionHandler> {
  public:
    e_POPUP_STATE mPopUpState = e_POPUP_STATE::None;
    std::vector<engine::GameObject*> _LevelsButton;  // entry 0 is level 1
    std::vector<std::string> _sprites{"", "lock"};   // entry 1: the locked picture
    PopUpAnimator* _LevelPageUI = nullptr;
    PopUpAnimator* _UnlockUsingStarsPopUp = nullptr;
    std::array<engine::GameObject*, 9> _UnlockLevel{};  // the gates before 6, 11, ... 46
    engine::Text* _CoinsText = nullptr;
    engine::GameObject* _AnimationObj = nullptr;  // the marker at the current level
    engine::GameObject* hit = nullptr;            // what the last touch met
    std::string _currentLevelName;
    e_POPUP_STATE _state = e_POPUP_STATE::None;
    bool isShowUnlockUsingStarsPopUp = false;
    engine::Text* _StarReqText = nullptr;
    engine::Text* _CoinReqText = nullptr;
    engine::GameObject* _pageButtons = nullptr;  // the page's own buttons (Back)
    engine::Vec3 markerOffset{-0.04f, -0.7f, 0};

    // The level the keyboard and gamepad point at, and where the camera should bring it.
    int keyboardLevel = 0;
    bool followKeyboard = false;
    float FocusX() const;

    static constexpr int kGates[9] = {6, 11, 16, 21, 26, 31, 36, 41, 46};

    void OnButtonClick(const std::string& name);
    void SetLockForImages();

    // The number in a level button's name ("Level12" -> 12); 0 when the rest is no number.
    static int LevelNumberOf(const std::string& name);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    static void Describe(engine::Fields<LevelSelectionHandler>& f);

  private:
    void Intro();
    void AutomaticOpening();
    void DrawLevelButtons(int count);
    void SetGates(int count);
    void PlaceMarker();
    void OpenLevel(const std::string& name);
    void OpenGatePopUp();
    void CloseGatePopUp();
    void GateUnlock(bool withCoins);
    void ReadPointer();
    void ReadKeys();
    void StepKeyboard(int step);
    PageButtons buttons_;
    PageButtons gateButtons_;
    int pressedPointer_ = -1;
    engine::Vec2 pressedAt_{0, 0};
};

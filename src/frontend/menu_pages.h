// The menu scene "GameUI": the page switcher with the main menu (page 0), the settings page
// (1) and the mode page (3); the exit pop-up the back key opens on the main menu; the train that
// drives behind the pages and the selectors of its scenery.
#pragma once

#include <string>
#include <vector>

#include "frontend/page_buttons.h"
#include "level/level_data.h"
#include "platform/instance.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/tween.h"

namespace engine {
class Image;
class Rigidbody;
class Text;
class World;
}  // namespace engine

// True once a player's press on the main menu's Play would land: the menu scene is up and the
// button is the control a pointer reaches at its centre.
bool MainMenuTakesInput(engine::World& world);

// Shows one page of the menu scene at a time. A sky variant's `skyBox` names an object of the
// scene whose (switched off) RenderSettings hold that sky.
class UIHandler : public engine::Component, public engine::SceneInstance<UIHandler> {
  public:
    std::vector<UIObject> _UIObject;
    int currentPage = 0;
    int previousPage = 0;
    float navigationTime = 0.15f;  // between a press and its action, on every menu page
    std::vector<EnvironmentInfo> _environmentInfo;
    int skyShown = -1;  // the entry the scene start chose

    // Shows the page whose ID is given and hides every other one, in array order.
    void RequestToEnableObject(int _currentPageID);
    // The scene's sky becomes that of entry `eIndex`.
    void RequestToEnvironmentEnable(int eIndex);

    void Start() override;

    static void Describe(engine::Fields<UIHandler>& f);
};

// The main menu page.
class MenuPageHandler : public MenuPage, public engine::SceneInstance<MenuPageHandler> {
  public:
    engine::Text* _totalCoins = nullptr;
    engine::GameObject* giftbox = nullptr;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnClickComplete(const std::string& name) override;

    static void Describe(engine::Fields<MenuPageHandler>& f);
};

// The settings page: the game-wide sound switch.
class SettingPageHandler : public MenuPage, public engine::SceneInstance<SettingPageHandler> {
  public:
    engine::Image* BTN_SOUND = nullptr;  // the switch's picture
    std::string BTN_SOUND_ON = "fa-volume-up";
    std::string BTN_SOUND_OFF = "fa-volume-off";
    engine::Text* _soundLabel = nullptr;  // "Sound on" / "Sound off", when the page has one
    engine::Text* _totalCoins = nullptr;

    // The stored switch reads off ("CheckForSounds" 1).
    static bool SoundIsOff();
    void ShowSwitch();

    void OnEnable() override;
    void OnClickComplete(const std::string& name) override;

    static void Describe(engine::Fields<SettingPageHandler>& f);
};

// The mode page: the career or the race, both through the train page.
class ModeSelectionHandler : public MenuPage, public engine::SceneInstance<ModeSelectionHandler> {
  public:
    engine::Text* _totalCoins = nullptr;
    // Said on the page while the race has no scene to open.
    engine::GameObject* _raceNotice = nullptr;
    std::string raceScene = "Multiplayer_Scenes";

    void OnEnable() override;
    void Update() override;
    void OnClickComplete(const std::string& name) override;

    static void Describe(engine::Fields<ModeSelectionHandler>& f);

  private:
    bool firstFrame_ = false;
};

// The exit pop-up of the main menu: asks before the game quits. The back key opens it on the
// main menu, a second press closes it; only "Yes" quits.
class ExitPopHandler : public engine::Component, public engine::SceneInstance<ExitPopHandler> {
  public:
    engine::GameObject* ExitInNoNet = nullptr;  // the pop-up's root
    engine::Transform* PopUp = nullptr;
    engine::Transform* YesBtn = nullptr;
    engine::Transform* NoBtn = nullptr;
    bool isNativeExtiOpened = false;

    void Open();
    void YesClick();
    void NoClick();

    void Awake() override;
    static void Describe(engine::Fields<ExitPopHandler>& f);

  private:
    PageButtons buttons_;
    engine::Vec3 popUpRest_{0, 0, 0};
    bool restTaken_ = false;
};

// The train behind the menu pages: torque on its wheels eases up to a constant and stops while
// it runs faster than `currentMaxSpeed`. Switched on by the menu camera when its opening move
// is over. `_train` names a train built from a template, whose wheels it takes and whose own
// driver it switches off.
class MenuTrainMovement : public engine::Component {
  public:
    std::vector<engine::Rigidbody*> _WheelRigidBodys;
    int _iConstantForMoveVelocity = 3000;
    float _fTrainMoveVelocity = 0;
    float currentMaxSpeed = 40;
    float m_fTrainSpeed = 0;
    engine::GameObject* _train = nullptr;

    void Awake() override;
    // Per physics step, so the ride is the same at any frame rate.
    void FixedUpdate() override;

    static void Describe(engine::Fields<MenuTrainMovement>& f);
};

// Scenery selectors: the first entry is shown when the scene starts; the rest keep what the
// layout gives them.
class ThemesHandler : public engine::Component {
  public:
    std::vector<engine::GameObject*> Themes;
    void Start() override;
    static void Describe(engine::Fields<ThemesHandler>& f);
};

class ThemesPathEnable : public engine::Component {
  public:
    std::vector<engine::GameObject*> Paths;
    void Start() override;
    static void Describe(engine::Fields<ThemesPathEnable>& f);
};

// The in-level UI: the heads-up display, the driving controls, the door buttons and the pop-up
// pages are content (content/ui/, listed by content/ui/level.json), each page a root canvas.
// The level controller finds every part by object name and every button reports its own name
// on click, so the names below are the contract between the page files, the controller and the
// button dispatchers. This file holds the components the pages use beyond the engine's UI.
//
// A level scene asks for its pages with {"builder": "ui_pages", "file": "ui/level.json"}.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "level/game_play_manager.h"
#include "platform/input.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class SceneManager;
class World;
class CanvasGroup;
class Image;
class Text;
class Slider;
class RectTransform;
}  // namespace engine

namespace level_hud {

// What the named object carries: the controller looks the component up on it.
enum class Part : std::uint8_t { Canvas, Page, Text, Image, Slider, Button };

struct NamedPart {
    const char* name;
    Part part;
    const char* canvas;  // the root canvas it lives under
};

// The root canvases, each a page the controller shows and hides by name.
inline constexpr const char* kHudCanvas = "HUD-Display";
inline constexpr const char* kControlsCanvas = "GamePlayUICanvas";
inline constexpr const char* kDoorsCanvas = "Catch-LeaveTrain";
inline constexpr const char* kPausePage = "PausePopUp";
inline constexpr const char* kCompletePage = "LevelComplete";
inline constexpr const char* kFailedPage = "LevelFailed";
inline constexpr const char* kExitPage = "ExitCanvas";
inline constexpr const char* kRatePage = "RateCanvas";
inline constexpr const char* kSharePage = "ShareCanvas";
// Scene-authored references of the controller point at these (its prelvlfail, colorround,
// freetimepopup and NewTutorialUI fields).
inline constexpr const char* kContinuePanel = "ContinuePanel";
inline constexpr const char* kCountdownRingPath = "ContinuePanel/SafeArea/Panel/CountdownRing";
inline constexpr const char* kFreeTimePage = "FreeTimePopUp";
inline constexpr const char* kTutorialCompletePage = "TutorialComplete";

inline constexpr const char* kRoutePointer = "RoutePointer";
inline constexpr const char* kRoutePointerOpponent = "RoutePointerAI";

// Every object the controller, the timer and the result pages look up by name.
const std::vector<NamedPart>& LookedUpParts();
// Every button, by the name it reports on click, and the canvas it sits on. A name may sit
// on several pages ("Retry", "Home"); each page has it once.
const std::vector<NamedPart>& Buttons();
// The root canvases of the level's pages, pop-ups included.
const std::vector<const char*>& RootCanvases();

// ----- components of the pages

// Plays a pop-up page in: the page fades up, its panel pops to size and its buttons follow
// one after another. Runs in real time, since the pause page stops the game clock.
class PageAnimator : public PopUpAnimator {
  public:
    engine::CanvasGroup* group = nullptr;
    engine::Transform* panel = nullptr;
    std::vector<engine::Transform*> pops;  // staggered, in order
    bool playOnEnable = false;             // for pages shown by activating them
    float fadeSeconds = 0.2f;              // the page fades up; the pops start half-way
    float popSeconds = 0.32f;              // each pop and the panel grow to size
    float stagger = 0.06f;                 // between one pop and the next
    float panelFrom = 0.86f;               // the panel's scale at the start
    float popFrom = 0.01f;                 // a pop's scale at the start

    void CallAllAnims() override;
    void ReverseAll() override;
    void OnEnable() override;

    static void Describe(engine::Fields<PageAnimator>& f);
};

// The speedometer: reads the digital speed the controller writes ("45", "R45") and turns the
// needle and the arc to it; the arc takes the text's colour when it warns.
class SpeedDial : public engine::Component {
  public:
    engine::Text* speedText = nullptr;
    engine::Transform* needle = nullptr;
    engine::Image* arc = nullptr;
    float maxSpeed = 160;
    engine::Color arcColor{0.18f, 0.80f, 0.56f, 1};

    // Fraction of the dial for a displayed speed; 0 for text without a number.
    static float FractionOf(std::string_view speed, float maxSpeed);
    // Needle angle in degrees, anticlockwise from straight up: +135 at 0, -135 at the top.
    static float NeedleAngle(float fraction) { return 135 - 270 * fraction; }

    void LateUpdate() override;

    static void Describe(engine::Fields<SpeedDial>& f);

  private:
    std::string shown_ = "\x01";
};

// The points bar under the score: fills toward the third star's points and lights a star for
// each one the level controller has awarded.
class StarProgress : public engine::Component {
  public:
    engine::Image* fill = nullptr;
    std::vector<engine::Image*> stars;          // three, left to right
    std::vector<engine::RectTransform*> marks;  // star positions along the bar
    engine::Color litColor{1.0f, 0.78f, 0.18f, 1};
    engine::Color unlitColor{0.42f, 0.46f, 0.52f, 1};

    // Bar fill and star positions (0..1) for points and the three thresholds.
    struct Progress {
        float fill = 0;
        std::array<float, 3> marks{1.f / 3, 2.f / 3, 1};
    };
    static Progress Compute(int points, int required1, int required2, int required3);
    void Show(int points, int required1, int required2, int required3, int lit);

    void LateUpdate() override;

    static void Describe(engine::Fields<StarProgress>& f);

  private:
    std::array<int, 5> shown_{-1, -1, -1, -1, -1};
};

// Keeps a dark copy of a text just behind it, so a floating message reads over the sky.
class TextShadow : public engine::Component {
  public:
    engine::Text* source = nullptr;
    engine::Vec2 offset{3, -3};
    float opacity = 0.65f;

    void LateUpdate() override;

    static void Describe(engine::Fields<TextShadow>& f);
};

// The route pointer: the player's marker climbs the route bar from the start to the last
// station as the train covers the distance between them along the route axis (z); the race
// opponent's marker the same. Tracking starts when the train is placed.
class PointerHandler : public engine::Component {
  public:
    engine::Transform* playerPointer = nullptr;
    engine::Transform* opponentPointer = nullptr;
    // Where the route ends; without one, the station stop farthest from the start.
    engine::Transform* finalPosition = nullptr;
    engine::Vec3 offset{0, 0, 0};  // canvas units added to the markers' start
    float travel = 0;              // canvas units from start to end

    // The scene's route pointer, found on demand; null when the scene has none.
    static PointerHandler* Find();
    void TrackPlayer(engine::Transform& train);
    void TrackOpponent(engine::Transform& train);
    // 0 at the start, 1 at the end of the route, clamped.
    static float Progress(float startZ, float nowZ, float totalDistance);

    void LateUpdate() override;

    static void Describe(engine::Fields<PointerHandler>& f);

  private:
    struct Tracked {
        engine::Transform* train = nullptr;
        float startZ = 0;
        float total = 0;
        engine::Vec3 initial{0, 0, 0};
    };
    Tracked Begin(engine::Transform& train, engine::Transform* pointer) const;
    void Place(const Tracked& t, engine::Transform* pointer) const;
    Tracked player_, opponent_;
};

// Fades the floating message out over the upper part of its climb (the controller moves it).
class FloatingFade : public engine::Component {
  public:
    float rise = 160;        // canvas units of the whole climb, within the screen
    float fadeFrom = 0.35f;  // fraction of the climb where the fade begins

    // Opacity at `climbed` units above the rest height.
    static float AlphaAt(float climbed, float rise, float fadeFrom);

    void Awake() override;
    void LateUpdate() override;

    static void Describe(engine::Fields<FloatingFade>& f);

  private:
    float restY_ = 0;
};

// Lights the lamp icon of the light button while the train's lights are on.
class LightButtonLook : public engine::Component {
  public:
    engine::Image* icon = nullptr;
    engine::Color onColor{1.0f, 0.82f, 0.30f, 1};
    engine::Color offColor = engine::Color::White();

    void LateUpdate() override;

    static void Describe(engine::Fields<LightButtonLook>& f);
};

// A small badge on a control naming its key while a keyboard is in use and its gamepad
// button while a gamepad is in use; hidden for touch and mouse.
class ControlBadge : public engine::Component {
  public:
    std::string action;  // an input action ("brake", "horn", ...)
    engine::Image* pill = nullptr;
    engine::Text* label = nullptr;

    void LateUpdate() override;

    static void Describe(engine::Fields<ControlBadge>& f);

  private:
    std::string text_;  // for shownFor_ and shownBindings_
    engine::InputDevice shownFor_ = engine::InputDevice::None;
    std::uint64_t shownBindings_ = 0;
    bool shown_ = false;
};

// What a button of the leave-the-level page asks of the level controller when clicked: no
// dispatcher knows those buttons.
enum class LevelCall : std::uint8_t { CloseExit, ShowFailRef, OnPlayOnClick };

class LevelCallButton : public engine::Component {
  public:
    LevelCall call = LevelCall::CloseExit;

    void Awake() override;
    void OnDestroy() override;

    static void Describe(engine::Fields<LevelCallButton>& f);

  private:
    int listener_ = 0;
};

// The short name a badge shows for an action on a device kind; empty when nothing is bound.
std::string BadgeText(const std::vector<engine::InputBinding>& bindings, bool gamepad);

}  // namespace level_hud

namespace engine {
ENGINE_NAMED_ENUM_FIELD(level_hud::LevelCall, "CloseExit", "ShowFailRef", "OnPlayOnClick");
}  // namespace engine

// Registers what a level's scene builds besides its route: the pages ("ui_pages"), the
// economy ("economy"), and the route pointer's start when a train is placed.
void RegisterLevelBuilders(engine::SceneManager& scenes);

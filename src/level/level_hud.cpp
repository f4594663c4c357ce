#include "level/level_hud.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <utility>

#include "core/global_variables.h"
#include "level/game_timer_handler.h"
#include "level/trigger_zones.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "train/track_change_handler.h"
#include "train/train_break_script.h"
#include "train/train_movement_script.h"

ENGINE_REGISTER_COMPONENT(level_hud::PageAnimator, "PageAnimator");
ENGINE_REGISTER_COMPONENT(level_hud::SpeedDial, "SpeedDial");
ENGINE_REGISTER_COMPONENT(level_hud::StarProgress, "StarProgress");
ENGINE_REGISTER_COMPONENT(level_hud::TextShadow, "TextShadow");
ENGINE_REGISTER_COMPONENT(level_hud::ControlBadge, "ControlBadge");
ENGINE_REGISTER_COMPONENT(level_hud::FloatingFade, "FloatingFade");
ENGINE_REGISTER_COMPONENT(level_hud::LightButtonLook, "LightButtonLook");
ENGINE_REGISTER_COMPONENT(level_hud::PointerHandler, "PointerHandler");

namespace level_hud {

namespace {

using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::RectTransform;
using engine::Text;
using engine::TextAlignment;
using engine::Vec2;
using engine::World;

// ----- look: dark glassy panels over the scene, saturated controls with white ink (each
// pairing at least 4.5:1), amber and gold with dark ink.
constexpr Color kPanel{0.06f, 0.09f, 0.14f, 0.86f};
constexpr Color kPage{0.11f, 0.14f, 0.20f, 1};
constexpr Color kInset{0.06f, 0.08f, 0.12f, 1};
constexpr Color kDim{0.01f, 0.02f, 0.04f, 0.62f};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kMuted{0.74f, 0.79f, 0.86f, 1};
constexpr Color kInk{0.07f, 0.08f, 0.10f, 1};
constexpr Color kGreen{0.09f, 0.52f, 0.27f, 1};
constexpr Color kBlue{0.13f, 0.40f, 0.74f, 1};
constexpr Color kRed{0.77f, 0.15f, 0.15f, 1};
constexpr Color kGrey{0.27f, 0.31f, 0.38f, 1};
constexpr Color kAmber{0.98f, 0.71f, 0.16f, 1};
constexpr Color kGold{1.0f, 0.79f, 0.20f, 1};
constexpr Color kUnlit{0.30f, 0.34f, 0.41f, 1};
constexpr Color kClear{0, 0, 0, 0};

// Canvas units of the 1280x720 reference; the canvases keep its height, so a wider screen
// only adds room in the middle.
constexpr float kMargin = 20;
constexpr float kRoundButton = 96;
constexpr float kTileButton = 104;
constexpr float kPageButtonHeight = 100;

enum SortOrder : int {
    kHudOrder = 10,
    kControlsOrder = 20,
    kDoorsOrder = 30,
    kOfferOrder = 60,
    kTutorialOrder = 70,
    kPageOrder = 80,
    kOverPageOrder = 90,
};

const Vec2 kTopLeft{0, 1}, kTop{0.5f, 1}, kTopRight{1, 1}, kCentre{0.5f, 0.5f}, kBottomLeft{0, 0},
    kBottom{0.5f, 0}, kBottomRight{1, 0}, kLeft{0, 0.5f};

// A rect placed from an anchor point of its parent; the pivot is the same point of the rect
// unless given, so positions measure inward from that corner.
struct Place {
    Vec2 anchor{0.5f, 0.5f};
    Vec2 position{0, 0};
    Vec2 size{100, 100};
    Vec2 pivot{-1, -1};
};

enum class Style : std::uint8_t { Round, Tile, Wide };

struct ButtonSpec {
    const char* name;
    Place place;
    Style style = Style::Wide;
    Color color = kBlue;
    const char* icon = nullptr;   // Font Awesome name
    const char* label = nullptr;  // short, under or beside the icon
    Color ink = kWhite;
    const char* badgeAction = nullptr;
};

// Builds the pages; every object goes into the world under construction.
class HudBuilder {
  public:
    explicit HudBuilder(World& world) : world_(world) {}

    GameObject& Node(GameObject* parent, const std::string& name, const Place& p) {
        GameObject& g = world_.CreateGameObject(name, parent);
        auto& rt = g.AddComponent<RectTransform>();
        rt.anchorMin = rt.anchorMax = p.anchor;
        rt.pivot = p.pivot.x < 0 ? p.anchor : p.pivot;
        rt.anchoredPosition = p.position;
        rt.sizeDelta = p.size;
        return g;
    }
    // Fills the parent, `inset` units in from each edge.
    GameObject& Fill(GameObject& parent, const std::string& name, float inset = 0) {
        GameObject& g = world_.CreateGameObject(name, &parent);
        auto& rt = g.AddComponent<RectTransform>();
        rt.Stretch();
        rt.sizeDelta = {-2 * inset, -2 * inset};
        return g;
    }
    static Image& Paint(GameObject& g, const Color& color, float radius = 0, float shadow = 0) {
        auto& image = g.AddComponent<Image>();
        image.color = color;
        image.cornerRadius = radius;
        image.shadowSize = shadow;
        return image;
    }
    GameObject& Icon(GameObject& parent, const std::string& name, const Place& p,
                     const std::string& icon, const Color& color) {
        GameObject& g = Node(&parent, name, p);
        Image& image = Paint(g, color);
        image.sprite = "fa-" + icon;
        image.raycastTarget = false;
        return g;
    }
    static Text& Write(GameObject& g, const std::string& text, float size, bool bold,
                       const Color& color, TextAlignment alignment = TextAlignment::MiddleCenter) {
        auto& t = g.AddComponent<Text>();
        t.text = text;
        t.fontSize = size;
        t.bold = bold;
        t.color = color;
        t.alignment = alignment;
        t.wrap = false;
        return t;
    }
    GameObject& Label(GameObject& parent, const std::string& name, const Place& p,
                      const std::string& text, float size, bool bold, const Color& color,
                      TextAlignment alignment = TextAlignment::MiddleCenter) {
        GameObject& g = Node(&parent, name, p);
        Write(g, text, size, bold, color, alignment);
        return g;
    }

    // A root canvas and the safe-area rect its controls sit in; a dimmed one darkens the
    // whole screen behind them.
    std::pair<GameObject*, GameObject*> Canvas(const std::string& name, int sortOrder,
                                               bool dimmed = false) {
        GameObject& root = world_.CreateGameObject(name);
        auto& canvas = root.AddComponent<engine::Canvas>();
        canvas.sortOrder = sortOrder;
        canvas.matchWidthOrHeight = 1;
        if (dimmed) Paint(Fill(root, "Dim"), kDim);
        GameObject& safe = Fill(root, "SafeArea");
        safe.AddComponent<engine::SafeArea>();
        return {&root, &safe};
    }

    // A key badge inside a corner of the control.
    void Badge(GameObject& control, const char* action, Vec2 corner) {
        Badge(control, action, Place{corner, {corner.x > 0.5f ? -6.f : 6.f, -6}, {68, 30}});
    }
    void Badge(GameObject& control, const char* action, const Place& place) {
        if (!action) return;
        GameObject& g = Node(&control, "Badge", place);
        Image& pill = Paint(g, Color{0.96f, 0.97f, 1.0f, 0.95f}, 9);
        pill.raycastTarget = false;
        GameObject& text = Fill(g, "Key");
        auto& badge = g.AddComponent<ControlBadge>();
        badge.action = action;
        badge.pill = &pill;
        badge.label = &Write(text, "", 18, true, kInk);
    }

    Button& MakeButton(GameObject& parent, const ButtonSpec& spec) {
        GameObject& g = Node(&parent, spec.name, spec.place);
        const Vec2 size = spec.place.size;
        const float radius = spec.style == Style::Round ? size.y * 0.5f : 22;
        Paint(g, spec.color, radius, 10);
        auto& button = g.AddComponent<Button>();
        switch (spec.style) {
            case Style::Round:
                if (spec.icon) Icon(g, "Icon", {kCentre, {0, 0}, size * 0.5f}, spec.icon, spec.ink);
                break;
            case Style::Tile:
                if (spec.icon) Icon(g, "Icon", {kTop, {0, -14}, {46, 46}}, spec.icon, spec.ink);
                if (spec.label)
                    Label(g, "Label", {kBottom, {0, 10}, {size.x - 12, 28}}, spec.label, 20, true,
                          spec.ink);
                break;
            case Style::Wide: {
                const float iconSize = std::min(44.f, size.y * 0.46f);
                float textLeft = 20;
                if (spec.icon) {
                    Icon(g, "Icon", {kLeft, {26, 0}, {iconSize, iconSize}}, spec.icon, spec.ink);
                    textLeft = 26 + iconSize + 8;
                }
                if (spec.label) {
                    GameObject& l = Fill(g, "Label");
                    auto& rt = *l.GetComponent<RectTransform>();
                    rt.sizeDelta = {-(textLeft + 20), 0};
                    rt.anchoredPosition = {(textLeft - 20) * 0.5f, 0};
                    Write(l, spec.label, size.y >= 110 ? 30 : 26, true, spec.ink);
                }
                break;
            }
        }
        if (spec.style == Style::Round)  // hung from the rim, clear of the icon
            Badge(g, spec.badgeAction, Place{kBottom, {0, -14}, {68, 28}});
        else
            Badge(g, spec.badgeAction, kTopRight);
        return button;
    }

    // A control whose own picture is swapped by the game (the sound icon, the reverse gear):
    // the picture is the button's first image, a rounded slot sits behind it and a clear
    // area the size of the slot takes the presses.
    Button& PictureButton(GameObject& parent, const char* name, const char* slotName,
                          const Place& place, const Color& color, const std::string& sprite,
                          const char* label) {
        GameObject& slot = Node(&parent, slotName, place);
        Paint(slot, color, 22, 10);
        const Vec2 size = place.size;
        const float iconSize = label ? 48.f : size.y * 0.55f;
        GameObject& g = Node(
            &slot, name, {label ? kTop : kCentre, {0, label ? -14.f : 0.f}, {iconSize, iconSize}});
        Image& picture = Paint(g, kWhite);
        picture.sprite = sprite;
        auto& button = g.AddComponent<Button>();
        GameObject& hit =
            Node(&g, "HitArea", {label ? kTop : kCentre, {0, label ? 14.f : 0.f}, size});
        Paint(hit, kClear);
        if (label)
            Label(slot, "Label", {kBottom, {0, 10}, {size.x - 12, 28}}, label, 20, true, kWhite);
        return button;
    }

    struct Page {
        GameObject* root = nullptr;
        GameObject* panel = nullptr;
        PageAnimator* animator = nullptr;
    };
    struct PageSpec {
        const char* name;
        int sortOrder;
        Vec2 panelSize;
        const char* title;
        const char* titleIcon;
        Color headerColor;
        Color headerInk = kWhite;
    };
    // A pop-up: the game dimmed behind a rounded panel with a coloured title band. Shown and
    // hidden by its canvas.
    Page MakePage(const PageSpec& spec) {
        auto [root, safe] = Canvas(spec.name, spec.sortOrder, true);
        auto& group = root->AddComponent<engine::CanvasGroup>();
        GameObject& panel = Node(safe, "Panel", {kCentre, {0, 0}, spec.panelSize});
        Image& face = Paint(panel, kPage, 28, 30);
        face.shadowColor = {0, 0, 0, 0.5f};
        face.shadowOffset = {0, -10};
        GameObject& header = Node(&panel, "Header", {kTop, {0, 0}, {spec.panelSize.x, 92}});
        Paint(header, spec.headerColor, 28);
        GameObject& base = Node(&header, "HeaderBase", {kBottom, {0, 0}, {spec.panelSize.x, 30}});
        Paint(base, spec.headerColor);
        if (spec.titleIcon)
            Icon(header, "TitleIcon", {kLeft, {34, 0}, {42, 42}}, spec.titleIcon, spec.headerInk);
        Label(header, "Title", {kCentre, {0, 0}, {spec.panelSize.x - 180, 56}}, spec.title, 38,
              true, spec.headerInk);
        auto& animator = root->AddComponent<PageAnimator>();
        animator.group = &group;
        animator.panel = &panel.transform();
        return {root, &panel, &animator};
    }
    // Parts of a page's body, placed from the panel's centre.
    Button& PageButton(Page& page, ButtonSpec spec) {
        spec.place.anchor = kCentre;
        spec.place.pivot = kCentre;
        Button& b = MakeButton(*page.panel, spec);
        page.animator->pops.push_back(&b.transform());
        return b;
    }
    GameObject& Body(Page& page, const std::string& name, Vec2 position, Vec2 size,
                     const std::string& text, float fontSize = 26, const Color& color = kMuted) {
        GameObject& g =
            Label(*page.panel, name, {kCentre, position, size}, text, fontSize, false, color);
        g.GetComponent<Text>()->wrap = true;
        return g;
    }
    // A dark well with rows of caption and value.
    GameObject& StatsWell(Page& page, Vec2 position, Vec2 size) {
        GameObject& well = Node(page.panel, "Stats", {kCentre, position, size});
        Paint(well, kInset, 18);
        return well;
    }
    void StatRow(GameObject& well, float y, const char* icon, const char* caption,
                 const char* valueName, const Color& valueColor) {
        const float width = well.GetComponent<RectTransform>()->sizeDelta.x;
        Icon(well, std::string(caption) + "Icon", {kLeft, {24, y}, {30, 30}}, icon, kMuted);
        Label(well, std::string(caption) + "Caption", {kLeft, {66, y}, {200, 40}}, caption, 24,
              false, kMuted, TextAlignment::MiddleLeft);
        Label(well, valueName, {{1, 0.5f}, {-24, y}, {width * 0.5f, 44}}, "", 32, true, valueColor,
              TextAlignment::MiddleRight);
    }

    GameObject* reverseIndicator = nullptr;  // on the dial, shown by the reverse gear

  private:
    World& world_;
};

// ----- the heads-up display

void BuildHud(HudBuilder& b) {
    auto [root, safe] = b.Canvas(kHudCanvas, kHudOrder);

    // Top left: points and the star progress.
    GameObject& score = b.Node(safe, "ScorePanel", {kTopLeft, {kMargin, -kMargin}, {300, 120}});
    HudBuilder::Paint(score, kPanel, 20, 8);
    b.Label(score, "XPCaption", {kTopLeft, {20, -10}, {200, 24}}, "POINTS", 18, true, kMuted,
            TextAlignment::MiddleLeft);
    b.Label(score, "XPGained", {kTopLeft, {20, -32}, {260, 48}}, "0", 40, true, kWhite,
            TextAlignment::MiddleLeft);
    GameObject& bar = b.Node(&score, "StarProgress", {kBottomLeft, {20, 18}, {244, 14}});
    HudBuilder::Paint(bar, Color{1, 1, 1, 0.16f}, 7);
    GameObject& fillObject = b.Fill(bar, "Fill");
    Image& fill = HudBuilder::Paint(fillObject, kGold, 7);
    fill.imageType = engine::ImageType::Filled;
    fill.fillMethod = engine::FillMethod::Horizontal;
    fill.SetFillAmount(0);
    auto& progress = bar.AddComponent<StarProgress>();
    progress.fill = &fill;
    for (int i = 0; i < 3; ++i) {
        const float t = (i + 1) / 3.0f;
        GameObject& star = b.Node(&bar, "ProgressStar" + std::to_string(i + 1),
                                  {{t, 0.5f}, {0, 0}, {34, 34}, kCentre});
        Image& image = HudBuilder::Paint(star, kUnlit);
        image.sprite = "fa-star";
        image.raycastTarget = false;
        progress.stars.push_back(&image);
        progress.marks.push_back(star.GetComponent<RectTransform>());
    }

    // Top centre: the level timer.
    GameObject& timer = b.Node(safe, "TimerPanel", {kTop, {0, -kMargin}, {204, 68}});
    HudBuilder::Paint(timer, kPanel, 20, 8);
    b.Icon(timer, "TimerIcon", {kLeft, {18, 0}, {30, 30}}, "clock-o", kMuted);
    GameObject& timerText =
        b.Label(timer, "TimerText", {kCentre, {18, 0}, {140, 56}}, "00:00", 38, true, kWhite);
    timerText.AddComponent<GameTimerHandler>();

    // The notice shown while the train backs away from a crash.
    GameObject& alert = b.Node(safe, "CrashResetAlert", {kTop, {0, -100}, {520, 60}});
    HudBuilder::Paint(alert, kRed, 30, 8);
    HudBuilder::Write(alert, "Reversing to clear the line", 24, true, kWhite);
    alert.SetActive(false);

    // Top right: pause, camera, lights.
    const ButtonSpec corner[] = {
        {"PauseButton",
         {kTopRight, {-kMargin, -kMargin}, {kRoundButton, kRoundButton}},
         Style::Round,
         kPanel,
         "pause",
         nullptr,
         kWhite,
         "pause"},
        {"CameraButton",
         {kTopRight, {-kMargin - (kRoundButton + 16), -kMargin}, {kRoundButton, kRoundButton}},
         Style::Round,
         kPanel,
         "video-camera",
         nullptr,
         kWhite,
         "next_camera"},
        {"Light",
         {kTopRight, {-kMargin - 2 * (kRoundButton + 16), -kMargin}, {kRoundButton, kRoundButton}},
         Style::Round,
         kPanel,
         "lightbulb-o",
         nullptr,
         kWhite,
         "lights"},
    };
    for (const ButtonSpec& spec : corner) b.MakeButton(*safe, spec);
    if (engine::Transform* lamp = safe->transform().Find("Light/Icon"))
        lamp->parent()->gameObject().AddComponent<LightButtonLook>().icon =
            lamp->gameObject().GetComponent<Image>();

    // Bottom centre: the speedometer, a 270 degree arc open at the bottom.
    GameObject& dial = b.Node(safe, "Speedometer", {kBottom, {0, 14}, {236, 236}});
    HudBuilder::Paint(dial, kPanel, 118, 10);
    auto arcPart = [&](const char* name, const Color& color, float amount) -> Image& {
        GameObject& g = b.Fill(dial, name, 14);
        Image& image = HudBuilder::Paint(g, color, 104);
        image.imageType = engine::ImageType::Filled;
        image.fillMethod = engine::FillMethod::Radial360;
        image.fillOrigin = 0;
        image.fillClockwise = true;
        image.SetFillAmount(amount);
        image.raycastTarget = false;
        g.transform().SetLocalEulerAngles({0, 0, -45});  // start at half past seven
        return image;
    };
    arcPart("DialTrack", Color{1, 1, 1, 0.14f}, 0.75f);
    Image& arc = arcPart("DialArc", Color{0.18f, 0.80f, 0.56f, 1}, 0);
    GameObject& face = b.Fill(dial, "DialFace", 32);
    HudBuilder::Paint(face, Color{0.05f, 0.07f, 0.11f, 1}, 86);
    GameObject& needle =
        b.Node(&dial, "DialNeedle", {kCentre, {0, 0}, {8, 34}, {0.5f, -70.f / 34}});
    HudBuilder::Paint(needle, kWhite, 4);
    needle.transform().SetLocalEulerAngles({0, 0, SpeedDial::NeedleAngle(0)});
    GameObject& speed =
        b.Label(dial, "SpeedText", {kCentre, {0, 12}, {170, 66}}, "0", 58, true, kWhite);
    b.Label(dial, "SpeedUnit", {kCentre, {0, -34}, {120, 26}}, "km/h", 20, false, kMuted);
    auto& speedDial = dial.AddComponent<SpeedDial>();
    speedDial.speedText = speed.GetComponent<Text>();
    speedDial.needle = &needle.transform();
    speedDial.arc = &arc;
    // The reverse gear's marker, in the gap of the arc.
    GameObject& reverse = b.Node(&dial, "ReverseIndicator", {kBottom, {0, 10}, {116, 32}});
    HudBuilder::Paint(reverse, kAmber, 16);
    HudBuilder::Write(reverse, "REVERSE", 18, true, kInk);
    reverse.SetActive(false);
    b.reverseIndicator = &reverse;

    // The limit sign beside the dial: a red ring round the number.
    GameObject& sign = b.Node(safe, "SpeedLimitSign", {kBottom, {138, 40}, {104, 104}, {0, 0}});
    HudBuilder::Paint(sign, kRed, 52, 8);
    GameObject& signFace = b.Fill(sign, "SignFace", 12);
    HudBuilder::Paint(signFace, kWhite, 40);
    b.Label(signFace, "MaxSpeedText", {kCentre, {0, 0}, {76, 50}}, "60", 36, true, kInk);

    // Left: the route, from the start (bottom) to the last station (top).
    GameObject& route = b.Node(safe, "RouteProgress", {kBottomLeft, {40, 290}, {44, 280}});
    HudBuilder::Paint(route, kPanel, 22, 6);
    GameObject& line = b.Node(&route, "RouteLine", {kCentre, {0, 0}, {6, 236}});
    HudBuilder::Paint(line, Color{1, 1, 1, 0.35f}, 3);
    b.Icon(route, "RouteGoal", {kTop, {0, -6}, {30, 30}}, "flag-checkered", kWhite);
    auto pointer = [&](const char* name, const Color& color) -> GameObject& {
        GameObject& g = b.Node(&route, name, {kBottom, {0, 22}, {40, 40}, kCentre});
        HudBuilder::Paint(g, color, 20, 4).raycastTarget = false;
        b.Icon(g, "Icon", {kCentre, {0, 0}, {24, 24}}, "train", kWhite);
        return g;
    };
    auto& handler = route.AddComponent<PointerHandler>();
    handler.playerPointer = &pointer(kRoutePointer, kBlue).transform();
    GameObject& opponent = pointer(kRoutePointerOpponent, kRed);
    handler.opponentPointer = &opponent.transform();
    opponent.SetActive(false);  // shown by a race

    // Middle: the floating message, over a soft dark copy of itself.
    const Place message{kCentre, {0, 60}, {900, 72}};
    GameObject& shadow = b.Node(safe, "WarningShadow", message);
    HudBuilder::Write(shadow, "", 44, true, Color{0, 0, 0, 0.65f});
    GameObject& warning = b.Node(safe, "WarningText", message);
    HudBuilder::Write(warning, "", 44, true, kWhite);
    warning.AddComponent<FloatingFade>();
    auto& follow = shadow.AddComponent<TextShadow>();
    follow.source = warning.GetComponent<Text>();
}

// ----- the driving controls

void BuildControls(HudBuilder& b) {
    auto [root, safe] = b.Canvas(kControlsCanvas, kControlsOrder);

    // Right: the accelerator, a tall lever.
    GameObject& accel = b.Node(safe, "Accelerometer", {kBottomRight, {-24, 164}, {124, 404}});
    HudBuilder::Paint(accel, kPanel, 30, 10);
    auto& slider = accel.AddComponent<engine::Slider>();
    slider.direction = engine::SliderDirection::BottomToTop;
    slider.minValue = 0;
    slider.maxValue = 1;
    const float travelInset = 40;
    GameObject& track = b.Node(&accel, "Track", {kCentre, {0, 0}, {24, 404 - 2 * travelInset}});
    HudBuilder::Paint(track, Color{1, 1, 1, 0.14f}, 12);
    GameObject& fillArea =
        b.Node(&accel, "FillArea", {kCentre, {0, 0}, {24, 404 - 2 * travelInset}});
    GameObject& fill = b.Fill(fillArea, "Fill");
    HudBuilder::Paint(fill, Color{0.20f, 0.82f, 0.50f, 1}, 12);
    GameObject& handleArea =
        b.Node(&accel, "HandleArea", {kCentre, {0, 0}, {124, 404 - 2 * travelInset}});
    GameObject& handle = b.Fill(handleArea, "Handle");
    {
        auto& rt = *handle.GetComponent<RectTransform>();
        rt.anchorMin = {0, 0};
        rt.anchorMax = {1, 0};
        rt.pivot = {0.5f, 0.5f};
        rt.sizeDelta = {-16, 58};
    }
    HudBuilder::Paint(handle, Color{0.93f, 0.95f, 0.98f, 1}, 16, 6);
    b.Icon(handle, "Grip", {kCentre, {0, 0}, {30, 30}}, "bars", kGrey);
    slider.fillRect = fill.GetComponent<RectTransform>();
    slider.handleRect = handle.GetComponent<RectTransform>();
    b.Badge(accel, "accelerate", kTopLeft);

    // Below it the brake, large and red; the reverse gear beside the lever.
    Button& brake = b.MakeButton(*safe, {"BrakeButton",
                                         {kBottomRight, {-24, 24}, {232, 116}},
                                         Style::Wide,
                                         kRed,
                                         "stop",
                                         "BRAKE",
                                         kWhite,
                                         "brake"});
    // First in the scene: the brake is the one other code reaches through Instance().
    brake.gameObject().AddComponent<TrainBreakScript>().isReverse = false;
    Button& gear = b.PictureButton(*safe, "ReverseGear", "ReverseGearSlot",
                                   {kBottomRight, {-168, 164}, {kTileButton, kTileButton}}, kGrey,
                                   kReverseSprites[1], "Gear");
    auto& reverse = gear.gameObject().AddComponent<TrainBreakScript>();
    reverse.isReverse = true;
    reverse.ReverseButtons = {kReverseSprites[0], kReverseSprites[1]};
    reverse.reverseIndication = b.reverseIndicator;

    // Left: the junction slider, centred, springing back when let go.
    GameObject& direction =
        b.Node(safe, "DirectionChangeSlider", {kBottomLeft, {24, 24}, {360, 112}});
    HudBuilder::Paint(direction, kPanel, 56, 10);
    auto& dirSlider = direction.AddComponent<engine::Slider>();
    dirSlider.direction = engine::SliderDirection::LeftToRight;
    dirSlider.minValue = -1;
    dirSlider.maxValue = 1;
    dirSlider.SetValueWithoutNotify(0);
    b.Icon(direction, "LeftArrow", {kLeft, {22, 0}, {40, 40}}, "chevron-left", kWhite);
    b.Icon(direction, "RightArrow", {{1, 0.5f}, {-22, 0}, {40, 40}}, "chevron-right", kWhite);
    GameObject& centre = b.Node(&direction, "CentreMark", {kCentre, {0, 0}, {4, 64}});
    HudBuilder::Paint(centre, Color{1, 1, 1, 0.3f}, 2);
    GameObject& dirArea = b.Node(&direction, "HandleArea", {kCentre, {0, 0}, {360 - 112, 112}});
    GameObject& knob = b.Fill(dirArea, "Handle");
    {
        auto& rt = *knob.GetComponent<RectTransform>();
        rt.anchorMin = {0.5f, 0};
        rt.anchorMax = {0.5f, 1};
        rt.sizeDelta = {96, -16};
    }
    HudBuilder::Paint(knob, Color{0.93f, 0.95f, 0.98f, 1}, 48, 6);
    b.Icon(knob, "Icon", {kCentre, {0, 0}, {40, 40}}, "random", kBlue);
    dirSlider.handleRect = knob.GetComponent<RectTransform>();
    direction.AddComponent<TrainDirectionChangeController>();
    GameObject& leftBadge = b.Node(&direction, "LeftKeys", {kTopLeft, {0, 0}, {1, 1}});
    b.Badge(leftBadge, "direction_left", kTopLeft);
    GameObject& rightBadge = b.Node(&direction, "RightKeys", {kTopRight, {0, 0}, {1, 1}});
    b.Badge(rightBadge, "direction_right", kTopRight);

    // Above it the horn.
    Button& horn = b.MakeButton(*safe, {"Horn",
                                        {kBottomLeft, {24, 160}, {112, 112}},
                                        Style::Round,
                                        kAmber,
                                        "bullhorn",
                                        nullptr,
                                        kInk,
                                        "horn"});
    horn.gameObject().AddComponent<HornCheckScript>();
}

// ----- the door buttons at a station

void BuildDoors(HudBuilder& b) {
    auto [root, safe] = b.Canvas(kDoorsCanvas, kDoorsOrder);
    b.MakeButton(*safe, {"DoorOpen",
                         {kBottom, {-12, 262}, {272, 96}, {1, 0}},
                         Style::Wide,
                         kGreen,
                         "expand",
                         "Open doors"});
    b.MakeButton(*safe, {"DoorClose",
                         {kBottom, {12, 262}, {272, 96}, {0, 0}},
                         Style::Wide,
                         kBlue,
                         "compress",
                         "Close doors"});
}

// ----- pop-up pages

ButtonSpec Tile(const char* name, float x, float y, const Color& color, const char* icon,
                const char* label) {
    return {name, {kCentre, {x, y}, {140, kTileButton}}, Style::Tile, color, icon, label};
}
ButtonSpec Wide(const char* name, float x, float y, float width, const Color& color,
                const char* icon, const char* label) {
    return {name, {kCentre, {x, y}, {width, kPageButtonHeight}}, Style::Wide, color, icon, label};
}

void Hide(HudBuilder::Page& page) {
    page.root->GetComponent<engine::Canvas>()->SetEnabled(false);
}

void BuildPause(HudBuilder& b) {
    auto page = b.MakePage({kPausePage, kPageOrder, {560, 470}, "Paused", "pause", kBlue});
    b.PageButton(page, Wide("Resume", 0, 44, 380, kGreen, "play", "Resume"));
    b.PageButton(page, Tile("Retry", -160, -116, kGrey, "refresh", "Retry"));
    b.PageButton(page, Tile("Home", 0, -116, kGrey, "home", "Home"));
    Button& sound = b.PictureButton(*page.panel, "Sound", "SoundSlot",
                                    {kCentre, {160, -116}, {140, kTileButton}}, kGrey,
                                    kSoundSprites[0], "Sound");
    page.animator->pops.push_back(sound.transform().parent());
    Hide(page);
}

void BuildComplete(HudBuilder& b) {
    auto page =
        b.MakePage({kCompletePage, kPageOrder, {760, 580}, "Level complete!", "trophy", kGreen});
    // Stars: gold over grey outlines; the controller shows and grows the gold ones.
    const struct { float x, y, size; } stars[] = {{-150, 100, 110}, {0, 118, 132}, {150, 100, 110}};
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        GameObject& slot = b.Icon(
            *page.panel, "StarSlot" + n,
            {kCentre, {stars[i].x, stars[i].y}, {stars[i].size, stars[i].size}}, "star", kUnlit);
        GameObject& star = b.Fill(slot, "LC_Star" + n);
        Image& gold = HudBuilder::Paint(star, kGold);
        gold.sprite = "fa-star";
        gold.raycastTarget = false;
        b.Label(*page.panel, "LC_XP" + n, {kCentre, {stars[i].x, 24}, {140, 28}}, "", 20, false,
                kMuted);
    }
    GameObject& well = b.StatsWell(page, {0, -64}, {540, 112});
    b.StatRow(well, 26, "road", "Score", "LC_XPEarned", kWhite);
    b.StatRow(well, -26, "money", "Reward", "LC_RewardEarned", kGold);
    b.PageButton(page, Tile("Home", -270, -200, kGrey, "home", "Home"));
    b.PageButton(page, Tile("Retry", -120, -200, kGrey, "refresh", "Retry"));
    b.PageButton(page, Tile("Share", 30, -200, kBlue, "share-alt", "Share"));
    b.PageButton(page, Wide("NextLevel", 240, -200, 220, kGreen, "play", "Next"));
    Hide(page);
}

void BuildFailed(HudBuilder& b) {
    auto page = b.MakePage(
        {kFailedPage, kPageOrder, {700, 500}, "Level failed", "exclamation-triangle", kRed});
    GameObject& timesUp = b.Label(*page.panel, "TimesUpText", {kCentre, {0, 112}, {600, 44}},
                                  "Time's up!", 32, true, kGold);
    timesUp.SetActive(false);
    GameObject& well = b.StatsWell(page, {0, 10}, {540, 112});
    b.StatRow(well, 26, "money", "Coins", "LF_Coins", kGold);
    b.StatRow(well, -26, "road", "Distance", "LF_Distance", kWhite);
    b.PageButton(page, Tile("Home", -190, -150, kGrey, "home", "Home"));
    b.PageButton(page, Wide("Retry", 90, -150, 320, kGreen, "refresh", "Try again"));
    Hide(page);
}

void BuildContinue(HudBuilder& b) {
    auto page = b.MakePage({kContinuePanel,
                            kOfferOrder,
                            {560, 470},
                            "Crashed!",
                            "exclamation-triangle",
                            kAmber,
                            kInk});
    page.animator->playOnEnable = true;
    GameObject& ringBack = b.Node(page.panel, "CountdownBack", {kCentre, {0, 40}, {150, 150}});
    HudBuilder::Paint(ringBack, Color{1, 1, 1, 0.12f}, 75);
    GameObject& ring = b.Fill(*page.panel, "CountdownRing");
    {
        auto& rt = *ring.GetComponent<RectTransform>();
        rt.anchorMin = rt.anchorMax = kCentre;
        rt.anchoredPosition = {0, 40};
        rt.sizeDelta = {150, 150};
    }
    Image& fill = HudBuilder::Paint(ring, kGold, 75);
    fill.imageType = engine::ImageType::Filled;
    fill.fillMethod = engine::FillMethod::Radial360;
    fill.fillOrigin = 2;
    fill.fillClockwise = true;
    fill.raycastTarget = false;
    GameObject& face = b.Fill(ring, "Face", 14);
    HudBuilder::Paint(face, kPage, 61).raycastTarget = false;
    b.Icon(face, "Icon", {kCentre, {0, 0}, {56, 56}}, "undo", kWhite);
    b.Body(page, "Question", {0, -70}, {480, 40}, "Back up and carry on?", 26, kWhite);
    b.PageButton(page, Tile("CloseCrash", -150, -160, kGrey, "times", "Give up"));
    b.PageButton(page, Wide("watchncontinue", 90, -160, 280, kGreen, "video-camera", "Continue"));
    page.root->SetActive(false);  // the controller shows it by activating it
}

void BuildExit(HudBuilder& b) {
    auto page =
        b.MakePage({kExitPage, kOverPageOrder, {720, 400}, "Leave the level?", "sign-out", kBlue});
    b.Body(page, "Message", {0, 40}, {540, 80}, "This run will count as failed.");
    // No dispatcher knows these names: the buttons call the controller themselves.
    const struct {
        ButtonSpec spec;
        void (GamePlayManager::*action)();
    } buttons[] = {
        {Wide("CloseExit", -230, -100, 210, kGrey, "times", "Stay"), &GamePlayManager::CloseExit},
        {Wide("ShowFailRef", 0, -100, 210, kRed, "sign-out", "Leave"),
         &GamePlayManager::ShowFailRef},
        {Wide("PlayOn", 230, -100, 210, kGreen, "play", "Play on"),
         &GamePlayManager::OnPlayOnClick},
    };
    for (const auto& button : buttons)
        b.PageButton(page, button.spec).onClick.Add([action = button.action] {
            if (GamePlayManager* level = GamePlayManager::Instance()) (level->*action)();
        });
    Hide(page);
}

void BuildRate(HudBuilder& b) {
    auto page = b.MakePage(
        {kRatePage, kOverPageOrder, {720, 440}, "Enjoying the ride?", "heart", kGold, kInk});
    for (int i = 0; i < 5; ++i)
        b.Icon(*page.panel, "Star" + std::to_string(i + 1),
               {kCentre, {(i - 2) * 64.f, 82}, {50, 50}}, "star", kGold);
    b.Body(page, "Message", {0, 10}, {540, 60}, "A rating helps other drivers find us.");
    b.PageButton(page, Wide("Cancel", -210, -120, 250, kGrey, "times", "No thanks"));
    b.PageButton(page, Wide("Later", 30, -120, 190, kGrey, "clock-o", "Later"));
    b.PageButton(page, Wide("Rate", 240, -120, 190, kGreen, "star", "Rate"));
    Hide(page);
}

void BuildShare(HudBuilder& b) {
    auto page =
        b.MakePage({kSharePage, kOverPageOrder, {600, 400}, "Share your run", "share-alt", kBlue});
    b.Body(page, "Message", {0, 40}, {500, 80}, "Show your friends how well you drove.");
    b.PageButton(page, Wide("Cancel", -140, -100, 220, kGrey, "times", "Close"));
    b.PageButton(page, Wide("Share", 130, -100, 240, kGreen, "share-alt", "Share"));
    Hide(page);
}

void BuildTutorialComplete(HudBuilder& b) {
    auto page = b.MakePage({kTutorialCompletePage,
                            kTutorialOrder,
                            {660, 440},
                            "Training complete!",
                            "check-circle",
                            kGreen});
    b.Body(page, "Message", {0, 36}, {560, 120},
           "Keep to the limit, sound the horn at crossings and stop inside every station.", 26,
           kWhite);
    b.PageButton(page, Wide("tutorialContinue", 0, -120, 320, kGreen, "play", "Let's drive"));
    Hide(page);
}

void BuildFreeTime(HudBuilder& b) {
    auto page =
        b.MakePage({kFreeTimePage, kOfferOrder, {640, 420}, "Need more time?", "clock-o", kBlue});
    page.animator->playOnEnable = true;
    b.Body(page, "Message", {0, 44}, {580, 80}, "Watch a short video for one more minute.", 26,
           kWhite);
    Button& close =
        b.PageButton(page, Wide("closetime", -150, -110, 250, kGrey, "times", "No thanks"));
    b.PageButton(page, Wide("freetime", 130, -110, 240, kGreen, "video-camera", "+1:00"));
    page.root->AddComponent<moretime>().closebtn = &close.gameObject();
    page.root->SetActive(false);  // shown by activating it
}

}  // namespace

// ----- names

const std::vector<NamedPart>& LookedUpParts() {
    static const std::vector<NamedPart> parts = {
        {kHudCanvas, Part::Canvas, kHudCanvas},
        {kControlsCanvas, Part::Canvas, kControlsCanvas},
        {kDoorsCanvas, Part::Canvas, kDoorsCanvas},
        {kPausePage, Part::Page, kPausePage},
        {kCompletePage, Part::Page, kCompletePage},
        {kFailedPage, Part::Page, kFailedPage},
        {kExitPage, Part::Page, kExitPage},
        {kRatePage, Part::Page, kRatePage},
        {kSharePage, Part::Page, kSharePage},
        {kContinuePanel, Part::Page, kContinuePanel},
        {kFreeTimePage, Part::Page, kFreeTimePage},
        {kTutorialCompletePage, Part::Page, kTutorialCompletePage},
        {"SpeedText", Part::Text, kHudCanvas},
        {"MaxSpeedText", Part::Text, kHudCanvas},
        {"WarningText", Part::Text, kHudCanvas},
        {"CrashResetAlert", Part::Text, kHudCanvas},
        {"XPGained", Part::Text, kHudCanvas},
        {"TimerText", Part::Text, kHudCanvas},
        {kRoutePointer, Part::Image, kHudCanvas},
        {"Accelerometer", Part::Slider, kControlsCanvas},
        {"DirectionChangeSlider", Part::Slider, kControlsCanvas},
        {"Sound", Part::Image, kPausePage},
        {"LC_Star1", Part::Image, kCompletePage},
        {"LC_Star2", Part::Image, kCompletePage},
        {"LC_Star3", Part::Image, kCompletePage},
        {"LC_XP1", Part::Text, kCompletePage},
        {"LC_XP2", Part::Text, kCompletePage},
        {"LC_XP3", Part::Text, kCompletePage},
        {"LC_XPEarned", Part::Text, kCompletePage},
        {"LC_RewardEarned", Part::Text, kCompletePage},
        {"LF_Coins", Part::Text, kFailedPage},
        {"LF_Distance", Part::Text, kFailedPage},
        {"TimesUpText", Part::Text, kFailedPage},
        {"CountdownRing", Part::Image, kContinuePanel},
    };
    return parts;
}

const std::vector<NamedPart>& Buttons() {
    static const std::vector<NamedPart> buttons = {
        {"PauseButton", Part::Button, kHudCanvas},
        {"CameraButton", Part::Button, kHudCanvas},
        {"Light", Part::Button, kHudCanvas},
        {"Horn", Part::Button, kControlsCanvas},
        {"BrakeButton", Part::Button, kControlsCanvas},
        {"ReverseGear", Part::Button, kControlsCanvas},
        {"DoorOpen", Part::Button, kDoorsCanvas},
        {"DoorClose", Part::Button, kDoorsCanvas},
        {"Resume", Part::Button, kPausePage},
        {"Retry", Part::Button, kPausePage},
        {"Home", Part::Button, kPausePage},
        {"Sound", Part::Button, kPausePage},
        {"Home", Part::Button, kCompletePage},
        {"Retry", Part::Button, kCompletePage},
        {"Share", Part::Button, kCompletePage},
        {"NextLevel", Part::Button, kCompletePage},
        {"Home", Part::Button, kFailedPage},
        {"Retry", Part::Button, kFailedPage},
        {"CloseCrash", Part::Button, kContinuePanel},
        {"watchncontinue", Part::Button, kContinuePanel},
        {"CloseExit", Part::Button, kExitPage},
        {"ShowFailRef", Part::Button, kExitPage},
        {"PlayOn", Part::Button, kExitPage},
        {"Cancel", Part::Button, kRatePage},
        {"Later", Part::Button, kRatePage},
        {"Rate", Part::Button, kRatePage},
        {"Cancel", Part::Button, kSharePage},
        {"Share", Part::Button, kSharePage},
        {"tutorialContinue", Part::Button, kTutorialCompletePage},
        {"closetime", Part::Button, kFreeTimePage},
        {"freetime", Part::Button, kFreeTimePage},
    };
    return buttons;
}

const std::vector<const char*>& RootCanvases() {
    static const std::vector<const char*> roots = {
        kHudCanvas,     kControlsCanvas, kDoorsCanvas,
        kContinuePanel, kFreeTimePage,   kTutorialCompletePage,
        kPausePage,     kCompletePage,   kFailedPage,
        kExitPage,      kRatePage,       kSharePage};
    return roots;
}

void BuildLevelHud(World& world) {
    HudBuilder b(world);
    BuildHud(b);
    BuildControls(b);
    BuildDoors(b);
    BuildContinue(b);
    BuildFreeTime(b);
    BuildTutorialComplete(b);
    BuildPause(b);
    BuildComplete(b);
    BuildFailed(b);
    BuildExit(b);
    BuildRate(b);
    BuildShare(b);
}

// ----- PageAnimator

namespace {
constexpr float kFadeSeconds = 0.2f;
constexpr float kPopSeconds = 0.32f;
constexpr float kStagger = 0.06f;
}  // namespace

void PageAnimator::Describe(engine::Fields<PageAnimator>& f) {
    f("group", &PageAnimator::group)("panel", &PageAnimator::panel)("pops", &PageAnimator::pops)(
        "playOnEnable", &PageAnimator::playOnEnable);
}

void PageAnimator::OnEnable() {
    if (playOnEnable) CallAllAnims();
}

void PageAnimator::CallAllAnims() {
    auto& tweens = engine::TweenSystem::Of(world());
    tweens.CancelAll(gameObject());
    if (group) {
        group->alpha = 0;
        engine::CanvasGroup* g = group;
        tweens.ValueTo(0, 1, kFadeSeconds, [g](float a) { g->alpha = a; })
            .SetOwner(gameObject())
            .SetIgnoreTimeScale();
    }
    if (panel) {
        panel->SetLocalScale({0.86f, 0.86f, 1});
        tweens.ScaleTo(*panel, {1, 1, 1}, kPopSeconds)
            .SetEase(engine::Ease::OutBack)
            .SetOwner(gameObject())
            .SetIgnoreTimeScale();
    }
    float delay = kFadeSeconds * 0.5f;
    for (engine::Transform* t : pops) {
        if (!t) continue;
        t->SetLocalScale({0.01f, 0.01f, 1});
        tweens.ScaleTo(*t, {1, 1, 1}, kPopSeconds)
            .SetEase(engine::Ease::OutBack)
            .SetDelay(delay)
            .SetOwner(gameObject())
            .SetIgnoreTimeScale();
        delay += kStagger;
    }
}

void PageAnimator::ReverseAll() {
    // The page is hidden by then: put everything at rest, ready to be shown again as it is.
    engine::TweenSystem::Of(world()).CancelAll(gameObject());
    if (group) group->alpha = 1;
    if (panel) panel->SetLocalScale({1, 1, 1});
    for (engine::Transform* t : pops)
        if (t) t->SetLocalScale({1, 1, 1});
}

// ----- SpeedDial

float SpeedDial::FractionOf(std::string_view speed, float maxSpeed) {
    std::size_t i = 0;
    while (i < speed.size() && !std::isdigit(static_cast<unsigned char>(speed[i]))) ++i;
    if (i == speed.size() || maxSpeed <= 0) return 0;
    float value = 0;
    for (; i < speed.size() && std::isdigit(static_cast<unsigned char>(speed[i])); ++i)
        value = value * 10 + static_cast<float>(speed[i] - '0');
    return engine::Clamp01(value / maxSpeed);
}

void SpeedDial::Describe(engine::Fields<SpeedDial>& f) {
    f("speedText", &SpeedDial::speedText)("needle", &SpeedDial::needle)("arc", &SpeedDial::arc)(
        "maxSpeed", &SpeedDial::maxSpeed)("arcColor", &SpeedDial::arcColor);
}

void SpeedDial::LateUpdate() {
    if (!speedText) return;
    if (arc) {
        // White is the normal speed colour; anything else is the warning and the arc shows it.
        const Color& c = speedText->color;
        const bool warning = c.r < 0.9f || c.g < 0.9f || c.b < 0.9f;
        arc->color = warning ? Color{c.r, c.g, c.b, 1} : arcColor;
    }
    if (speedText->text == shown_) return;
    shown_ = speedText->text;
    const float t = FractionOf(shown_, maxSpeed);
    if (needle) needle->SetLocalEulerAngles({0, 0, NeedleAngle(t)});
    if (arc) arc->SetFillAmount(0.75f * t);
}

// ----- StarProgress

StarProgress::Progress StarProgress::Compute(int points, int required1, int required2,
                                             int required3) {
    Progress p;
    if (required3 <= 0) return p;
    const float top = static_cast<float>(required3);
    p.fill = engine::Clamp01(static_cast<float>(points) / top);
    p.marks = {engine::Clamp01(required1 / top), engine::Clamp01(required2 / top), 1};
    return p;
}

void StarProgress::Show(int points, int required1, int required2, int required3, int lit) {
    const Progress p = Compute(points, required1, required2, required3);
    if (fill) fill->SetFillAmount(p.fill);
    for (std::size_t i = 0; i < marks.size() && i < p.marks.size(); ++i)
        if (marks[i]) marks[i]->anchorMin.x = marks[i]->anchorMax.x = p.marks[i];
    for (std::size_t i = 0; i < stars.size(); ++i)
        if (stars[i]) stars[i]->color = static_cast<int>(i) < lit ? litColor : unlitColor;
}

void StarProgress::Describe(engine::Fields<StarProgress>& f) {
    f("fill", &StarProgress::fill)("stars", &StarProgress::stars)("marks", &StarProgress::marks)(
        "litColor", &StarProgress::litColor)("unlitColor", &StarProgress::unlitColor);
}

void StarProgress::LateUpdate() {
    const GamePlayManager* level = GamePlayManager::Instance();
    if (!level) return;
    const std::array<int, 5> now{level->mi_XPPoint, level->requiredXP1, level->requiredXP2,
                                 level->requiredXP3, level->unlockedStars};
    if (now == shown_) return;
    shown_ = now;
    Show(now[0], now[1], now[2], now[3], now[4]);
}

// ----- TextShadow

void TextShadow::Describe(engine::Fields<TextShadow>& f) {
    f("source", &TextShadow::source)("offset", &TextShadow::offset)("opacity",
                                                                    &TextShadow::opacity);
}

void TextShadow::LateUpdate() {
    Text* own = GetComponent<Text>();
    if (!own || !source) return;
    if (own->text != source->text) own->text = source->text;
    own->fontSize = source->fontSize;
    own->bold = source->bold;
    own->color = {0, 0, 0, opacity * source->color.a};
    const engine::Vec3 p = source->transform().localPosition();
    transform().SetLocalPosition({p.x + offset.x, p.y + offset.y, p.z});
}

// ----- PointerHandler

void PointerHandler::Describe(engine::Fields<PointerHandler>& f) {
    f("playerPointer", &PointerHandler::playerPointer)("opponentPointer",
                                                       &PointerHandler::opponentPointer)(
        "finalPosition", &PointerHandler::finalPosition)("offset", &PointerHandler::offset)(
        "travel", &PointerHandler::travel);
}

PointerHandler* PointerHandler::Find() {
    World* world = World::Active();
    return world ? world->FindObjectOfType<PointerHandler>(true) : nullptr;
}

float PointerHandler::Progress(float startZ, float nowZ, float totalDistance) {
    if (totalDistance <= 0) return 0;
    return engine::Clamp01(std::fabs(nowZ - startZ) / totalDistance);
}

PointerHandler::Tracked PointerHandler::Begin(engine::Transform& train,
                                              engine::Transform* pointer) const {
    Tracked t;
    t.train = &train;
    t.startZ = train.position().z;
    float endZ = t.startZ;
    if (finalPosition) {
        endZ = finalPosition->position().z;
    } else {
        for (const auto* zone : world().FindObjectsOfType<TriggerPropertiesForTrain>(true)) {
            if (zone->mTriggerState != eTRIGGER_STATE::StationStop) continue;
            const float z = zone->transform().position().z;
            if (std::fabs(z - t.startZ) > std::fabs(endZ - t.startZ)) endZ = z;
        }
    }
    t.total = std::fabs(endZ - t.startZ);
    if (pointer) t.initial = pointer->localPosition();
    return t;
}

void PointerHandler::TrackPlayer(engine::Transform& train) {
    player_ = Begin(train, playerPointer);
}

void PointerHandler::TrackOpponent(engine::Transform& train) {
    opponent_ = Begin(train, opponentPointer);
}

void PointerHandler::Place(const Tracked& t, engine::Transform* pointer) const {
    if (!t.train || !pointer || t.train->gameObject().destroyed()) return;
    const float climbed = Progress(t.startZ, t.train->position().z, t.total) * travel;
    pointer->SetLocalPosition(t.initial + offset + engine::Vec3(0, climbed, 0));
}

void PointerHandler::LateUpdate() {
    if (GlobalVariables::isEndlessMode) return;
    Place(player_, playerPointer);
    Place(opponent_, opponentPointer);
}

// ----- FloatingFade

float FloatingFade::AlphaAt(float climbed, float rise, float fadeFrom) {
    if (rise <= 0) return 1;
    const float start = fadeFrom * rise;
    return 1 - engine::Clamp01((climbed - start) / std::max(1.f, rise - start));
}

void FloatingFade::Describe(engine::Fields<FloatingFade>& f) {
    f("rise", &FloatingFade::rise)("fadeFrom", &FloatingFade::fadeFrom);
}

void FloatingFade::Awake() {
    restY_ = transform().localPosition().y;
}

void FloatingFade::LateUpdate() {
    if (Text* text = GetComponent<Text>())
        text->color.a = AlphaAt(transform().localPosition().y - restY_, rise, fadeFrom);
}

// ----- LightButtonLook

void LightButtonLook::Describe(engine::Fields<LightButtonLook>& f) {
    f("icon", &LightButtonLook::icon)("onColor", &LightButtonLook::onColor)(
        "offColor", &LightButtonLook::offColor);
}

void LightButtonLook::LateUpdate() {
    const GamePlayManager* level = GamePlayManager::Instance();
    if (icon) icon->color = level && level->isLightsOn ? onColor : offColor;
}

// ----- ControlBadge

std::string BadgeText(const std::vector<engine::InputBinding>& bindings, bool gamepad) {
    using Kind = engine::InputBinding::Kind;
    using engine::GamepadAxis;
    using engine::GamepadButton;
    using engine::Key;
    if (!gamepad) {
        for (const engine::InputBinding& b : bindings) {
            if (b.kind != Kind::Key) continue;
            switch (b.key) {
                case Key::Up:
                    return "\u2191";
                case Key::Down:
                    return "\u2193";
                case Key::Left:
                    return "\u2190";
                case Key::Right:
                    return "\u2192";
                case Key::Escape:
                    return "Esc";
                default:
                    return engine::KeyName(b.key);
            }
        }
        return "";
    }
    // Triggers read best for the pedals; otherwise the first button.
    for (const engine::InputBinding& b : bindings)
        if (b.kind == Kind::GamepadAxis &&
            (b.axis == GamepadAxis::LeftTrigger || b.axis == GamepadAxis::RightTrigger))
            return b.axis == GamepadAxis::LeftTrigger ? "LT" : "RT";
    for (const engine::InputBinding& b : bindings) {
        if (b.kind != Kind::GamepadButton) continue;
        switch (b.button) {
            case GamepadButton::LeftShoulder:
                return "LB";
            case GamepadButton::RightShoulder:
                return "RB";
            case GamepadButton::LeftStick:
                return "LS";
            case GamepadButton::RightStick:
                return "RS";
            case GamepadButton::DpadUp:
                return "D\u2191";
            case GamepadButton::DpadDown:
                return "D\u2193";
            case GamepadButton::DpadLeft:
                return "D\u2190";
            case GamepadButton::DpadRight:
                return "D\u2192";
            default:
                return engine::GamepadButtonName(b.button);
        }
    }
    return "";
}

void ControlBadge::Describe(engine::Fields<ControlBadge>& f) {
    f("action", &ControlBadge::action)("pill", &ControlBadge::pill)("label", &ControlBadge::label);
}

void ControlBadge::LateUpdate() {
    const auto* input = world().Get<engine::InputSystem>();
    const engine::InputDevice device = input ? input->lastDevice() : engine::InputDevice::None;
    std::string text;
    if (device == engine::InputDevice::Keyboard || device == engine::InputDevice::Gamepad)
        text = BadgeText(input->Bindings(action), device == engine::InputDevice::Gamepad);
    const bool show = !text.empty();
    if (pill && pill->enabled() != show) pill->SetEnabled(show);
    if (label) {
        if (label->enabled() != show) label->SetEnabled(show);
        if (label->text != text) label->text = std::move(text);
    }
}

}  // namespace level_hud

void RegisterLevelHudBuilder(engine::SceneManager& scenes) {
    // One listener for the whole run: it finds the running scene's pointer when a train is
    // placed, so nothing is left behind when a level closes.
    static const bool listening = [] {
        TrainManager::SpawnListeners().push_back([](engine::GameObject& train) {
            if (!GlobalVariables::isSinglePlayerMode) return;  // a race sets its own up
            if (auto* pointer = level_hud::PointerHandler::Find())
                pointer->TrackPlayer(train.transform());
        });
        return true;
    }();
    (void)listening;
    scenes.RegisterBuilder(
        "level_hud", [](engine::World& world, const engine::Json& args, engine::ReadContext& ctx) {
            for (auto it = args.begin(); it != args.end(); ++it)
                if (it.key() != "builder" && it.key() != "comment")
                    ctx.Fail("level_hud: unknown key '" + it.key() + "' (it takes no settings)");
            level_hud::BuildLevelHud(world);
        });
}

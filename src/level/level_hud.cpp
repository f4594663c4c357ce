/*
 * Runs the live parts of the level's HUD and pages: page entrances, speed dial, star bar, text
 * shadows, route pointers, button looks and key badges. The parts that follow other state poll it
 * in LateUpdate, from the level controller, a text, a train or the input system, so nobody has to
 * notify them. The tables at the top name the parts and the canvas or page each belongs to.
 * RegisterLevelBuilders adds the scene builders and connects newly placed trains to the route
 * pointer.
 */
#include "level/level_hud.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <utility>

#include "core/global_variables.h"
#include "level/game_timer_handler.h"
#include "level/level_economy.h"
#include "level/trigger_zones.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/ui_pages.h"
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
ENGINE_REGISTER_COMPONENT(level_hud::LevelCallButton, "LevelCallButton");

namespace level_hud {

using engine::Color;
using engine::Image;
using engine::Text;
using engine::World;

// ----- names

const std::vector<NamedPart>& LookedUpParts() {
    // A row holds a name, the kind of part and the canvas or page it belongs to; a canvas or page
    // is listed as belonging to itself. The name alone does not settle the kind: "Sound" is an
    // image here and a button in Buttons().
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
    // Names repeat between pages: "Home" and "Retry" each occur on the pause, complete and failed
    // pages. A button is therefore identified by its name together with its page.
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
    // These are the same names as the Canvas and Page rows of LookedUpParts, in another order, so
    // a new root belongs in both tables.
    static const std::vector<const char*> roots = {
        kHudCanvas,     kControlsCanvas, kDoorsCanvas,
        kContinuePanel, kFreeTimePage,   kTutorialCompletePage,
        kPausePage,     kCompletePage,   kFailedPage,
        kExitPage,      kRatePage,       kSharePage};
    return roots;
}

// ----- PageAnimator

void PageAnimator::Describe(engine::Fields<PageAnimator>& f) {
    f("group", &PageAnimator::group)("panel", &PageAnimator::panel)("pops", &PageAnimator::pops)(
        "playOnEnable", &PageAnimator::playOnEnable)("fadeSeconds", &PageAnimator::fadeSeconds)(
        "popSeconds", &PageAnimator::popSeconds)("stagger", &PageAnimator::stagger)(
        "panelFrom", &PageAnimator::panelFrom)("popFrom", &PageAnimator::popFrom);
}

void PageAnimator::OnEnable() {
    // With playOnEnable off the page appears at rest, and the entrance runs only when CallAllAnims
    // is called.
    if (playOnEnable) CallAllAnims();
}

void PageAnimator::CallAllAnims() {
    auto& tweens = engine::TweenSystem::Of(world());
    // All tweens below are owned by this object, so this stops an entrance still in progress.
    // Otherwise the old and new tweens would both write the same alpha and scales.
    tweens.CancelAll(gameObject());
    if (group) {
        group->alpha = 0;
        // The setter keeps this raw pointer, so the group has to outlive the tween or the tween
        // has to be cancelled first. The tweens ignore the time scale, which lets a page animate
        // while the game's time stands still.
        engine::CanvasGroup* g = group;
        tweens.ValueTo(0, 1, fadeSeconds, [g](float a) { g->alpha = a; })
            .SetOwner(gameObject())
            .SetIgnoreTimeScale();
    }
    if (panel) {
        panel->SetLocalScale({panelFrom, panelFrom, 1});
        tweens.ScaleTo(*panel, {1, 1, 1}, popSeconds)
            .SetEase(engine::Ease::OutBack)
            .SetOwner(gameObject())
            .SetIgnoreTimeScale();
    }
    // The pops start halfway through the fade, one stagger apart. With fadeSeconds 0.2 and stagger
    // 0.05 the first three start at 0.1, 0.15 and 0.2 seconds. Null entries are skipped before the
    // delay grows, so they leave no gap.
    float delay = fadeSeconds * 0.5f;
    for (engine::Transform* t : pops) {
        if (!t) continue;
        // The small scale is set now and not when the delay ends, so that a waiting item does not
        // show at its old size first.
        t->SetLocalScale({popFrom, popFrom, 1});
        tweens.ScaleTo(*t, {1, 1, 1}, popSeconds)
            .SetEase(engine::Ease::OutBack)
            .SetDelay(delay)
            .SetOwner(gameObject())
            .SetIgnoreTimeScale();
        delay += stagger;
    }
}

void PageAnimator::ReverseAll() {
    // The page is hidden by then: put everything at rest, ready to be shown again as it is.
    engine::TweenSystem::Of(world()).CancelAll(gameObject());
    // These values hold only because the tweens were cancelled first; one still running would
    // overwrite them on its next step.
    if (group) group->alpha = 1;
    if (panel) panel->SetLocalScale({1, 1, 1});
    for (engine::Transform* t : pops)
        if (t) t->SetLocalScale({1, 1, 1});
}

// ----- SpeedDial

float SpeedDial::FractionOf(std::string_view speed, float maxSpeed) {
    // Reads the first run of digits and ignores the rest: "85 km/h" against a maxSpeed of 100
    // gives 0.85, and "12.5" counts as 12. A minus sign is skipped like any other character.
    std::size_t i = 0;
    while (i < speed.size() && !std::isdigit(static_cast<unsigned char>(speed[i]))) ++i;
    // Text without a digit puts the dial at zero, and a maxSpeed of zero or less must not reach
    // the division below.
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
    // The colour is handled before the text comparison, because the warning can come or go while
    // the number stays the same.
    if (arc) {
        // White is the normal speed colour; anything else is the warning and the arc shows it.
        const Color& c = speedText->color;
        const bool warning = c.r < 0.9f || c.g < 0.9f || c.b < 0.9f;
        // Alpha is forced to 1, so a translucent warning text still gives a solid arc.
        arc->color = warning ? Color{c.r, c.g, c.b, 1} : arcColor;
    }
    // Needle and arc move only when the text changes; a new maxSpeed by itself shows up with the
    // next change of text.
    if (speedText->text == shown_) return;
    shown_ = speedText->text;
    const float t = FractionOf(shown_, maxSpeed);
    if (needle) needle->SetLocalEulerAngles({0, 0, NeedleAngle(t)});
    // The arc's full travel is three quarters of its image: half of maxSpeed fills 0.375, and
    // maxSpeed or more fills 0.75.
    if (arc) arc->SetFillAmount(0.75f * t);
}

// ----- StarProgress

StarProgress::Progress StarProgress::Compute(int points, int required1, int required2,
                                             int required3) {
    Progress p;
    // Thresholds stay 0 when a level has no info; returning the default Progress then avoids
    // dividing by zero.
    if (required3 <= 0) return p;
    const float top = static_cast<float>(required3);
    p.fill = engine::Clamp01(static_cast<float>(points) / top);
    // Marks and fill share the 3-star threshold as their scale. Thresholds of 250, 425 and 500 put
    // the marks at 0.5, 0.85 and 1, and 300 points fill the bar to 0.6.
    p.marks = {engine::Clamp01(required1 / top), engine::Clamp01(required2 / top), 1};
    return p;
}

void StarProgress::Show(int points, int required1, int required2, int required3, int lit) {
    const Progress p = Compute(points, required1, required2, required3);
    if (fill) fill->SetFillAmount(p.fill);
    // Both horizontal anchors get the same fraction, which pins the mark to a point of its
    // parent's width without stretching it. The double bound allows for fewer or more authored
    // marks than computed ones.
    for (std::size_t i = 0; i < marks.size() && i < p.marks.size(); ++i)
        if (marks[i]) marks[i]->anchorMin.x = marks[i]->anchorMax.x = p.marks[i];
    // Stars light from the front of the list, so lit = 2 colours indices 0 and 1 and leaves the
    // others unlit.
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
    // The order of this snapshot is the argument order of Show: points, three thresholds, star
    // count. Comparing it with the last one shown means the bar is redrawn only after one of the
    // five changes.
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
    // The string is assigned only when it differs, while the cheap fields below are copied on each
    // frame.
    if (own->text != source->text) own->text = source->text;
    own->fontSize = source->fontSize;
    own->bold = source->bold;
    // Multiplying by the source's alpha makes the shadow fade along with it: opacity 0.5 under a
    // source at 0.4 gives 0.2.
    own->color = {0, 0, 0, opacity * source->color.a};
    const engine::Vec3 p = source->transform().localPosition();
    // The source's local position is reused as it is, so the offset is right only if both texts
    // sit under parents with the same frame.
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
    // The distance is absolute, so routes towards lower Z work too: from 100 to 40 with a total of
    // 240 gives 0.25. Backing up behind the start counts as progress as well.
    return engine::Clamp01(std::fabs(nowZ - startZ) / totalDistance);
}

PointerHandler::Tracked PointerHandler::Begin(engine::Transform& train,
                                              engine::Transform* pointer) const {
    Tracked t;
    t.train = &train;
    t.startZ = train.position().z;
    // Starting from the train's own position means that without an end point or a stop zone the
    // total is 0, and the pointer never climbs.
    float endZ = t.startZ;
    if (finalPosition) {
        endZ = finalPosition->position().z;
    } else {
        for (const auto* zone : world().FindObjectsOfType<TriggerPropertiesForTrain>(true)) {
            if (zone->mTriggerState != eTRIGGER_STATE::StationStop) continue;
            const float z = zone->transform().position().z;
            // The zone farthest from the start in either direction is taken as the end. For a
            // train at 10 and zones at 200 and -300 the distances are 190 and 310, so the route
            // ends at -300.
            if (std::fabs(z - t.startZ) > std::fabs(endZ - t.startZ)) endZ = z;
        }
    }
    t.total = std::fabs(endZ - t.startZ);
    // The rest position has to be read before Place first moves the pointer. Tracking again in the
    // middle of a run would take the moved position as the new rest and add the climb on top.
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
    // Once the train is destroyed the pointer stays where it was last placed.
    if (!t.train || !pointer || t.train->gameObject().destroyed()) return;
    // The position is built from the stored rest position on each frame, so errors do not add up.
    // Progress of 0.25 with a travel of 400 lifts the pointer by 100.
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
    // Alpha stays 1 up to the start height and then falls evenly to 0 at full rise. With rise 100
    // and fadeFrom 0.6, a climb of 80 gives 1 - 20 / 40 = 0.5. The minimum divisor of 1 covers a
    // fadeFrom of 1, where the span would be zero.
    return 1 - engine::Clamp01((climbed - start) / std::max(1.f, rise - start));
}

void FloatingFade::Describe(engine::Fields<FloatingFade>& f) {
    f("rise", &FloatingFade::rise)("fadeFrom", &FloatingFade::fadeFrom);
}

void FloatingFade::Awake() {
    // The climb is measured from here, so the object must still be at its resting height when it
    // wakes.
    restY_ = transform().localPosition().y;
}

void FloatingFade::LateUpdate() {
    // Only alpha is written, and on each frame, so other code may set the text's colour but not
    // its transparency.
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
    // Without a level controller the icon shows the off colour.
    if (icon) icon->color = level && level->isLightsOn ? onColor : offColor;
}

// ----- ControlBadge

std::string BadgeText(const std::vector<engine::InputBinding>& bindings, bool gamepad) {
    using Kind = engine::InputBinding::Kind;
    using engine::GamepadAxis;
    using engine::GamepadButton;
    using engine::Key;
    // For the keyboard the first key in binding order wins: Down followed by S shows the down
    // arrow. Gamepad bindings in the list are passed over.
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
    // Reached only when no trigger is bound. An action on LeftTrigger and A therefore shows "LT"
    // whatever their order, while one on DpadDown alone shows "D" with a down arrow.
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
    // An action bound only to some other axis gets an empty text, which makes ControlBadge hide
    // itself.
    return "";
}

void ControlBadge::Describe(engine::Fields<ControlBadge>& f) {
    f("action", &ControlBadge::action)("pill", &ControlBadge::pill)("label", &ControlBadge::label);
}

void ControlBadge::LateUpdate() {
    const auto* input = world().Get<engine::InputSystem>();
    const engine::InputDevice device = input ? input->lastDevice() : engine::InputDevice::None;
    const std::uint64_t bindings = input ? input->bindingsVersion() : 0;
    // The text changes with the device in use or the bindings only; it is made again then.
    if (!shown_ || device != shownFor_ || bindings != shownBindings_) {
        // The three remembered values decide when the text is rebuilt; changing action alone at
        // run time does not refresh it.
        shown_ = true;
        shownFor_ = device;
        shownBindings_ = bindings;
        text_.clear();
        // A missing input system was mapped to the device None above, so input is not null inside
        // this branch. For other devices the text stays empty.
        if (device == engine::InputDevice::Keyboard || device == engine::InputDevice::Gamepad)
            text_ = BadgeText(input->Bindings(action), device == engine::InputDevice::Gamepad);
    }
    // An empty text hides both pill and label. The setters below run only on a difference, so an
    // unchanged badge writes nothing.
    const bool show = !text_.empty();
    if (pill && pill->enabled() != show) pill->SetEnabled(show);
    if (label) {
        if (label->enabled() != show) label->SetEnabled(show);
        if (label->text != text_) label->text = text_;
    }
}

// ----- LevelCallButton

void LevelCallButton::Describe(engine::Fields<LevelCallButton>& f) {
    f("call", &LevelCallButton::call);
}

void LevelCallButton::Awake() {
    auto* button = GetComponent<engine::Button>();
    // A nonzero listener_ means the click is already connected; a second registration would make
    // one press call the level twice.
    if (!button || listener_) return;
    listener_ = button->onClick.Add([this] {
        // The level controller and the call are read at the click, not when the button wakes, so
        // the controller may appear later than the button.
        GamePlayManager* level = GamePlayManager::Instance();
        if (!level) return;
        switch (call) {
            case LevelCall::CloseExit:
                level->CloseExit();
                break;
            case LevelCall::ShowFailRef:
                level->ShowFailRef();
                break;
            case LevelCall::OnPlayOnClick:
                level->OnPlayOnClick();
                break;
        }
    });
}

void LevelCallButton::OnDestroy() {
    // The listener holds a pointer to this component, so it has to leave the button before the
    // component is gone.
    if (auto* button = GetComponent<engine::Button>(); button && listener_)
        button->onClick.Remove(listener_);
    listener_ = 0;
}

}  // namespace level_hud

void RegisterLevelBuilders(engine::SceneManager& scenes) {
    // One listener for the whole run: it finds the running scene's pointer when a train is
    // placed, so nothing is left behind when a level closes.
    static const bool listening = [] {
        // The static initialiser runs once per process, even if this function is called again; a
        // second listener would start tracking twice for the same train.
        TrainManager::SpawnListeners().push_back([](engine::GameObject& train) {
            if (!GlobalVariables::isSinglePlayerMode) return;  // a race sets its own up
            if (auto* pointer = level_hud::PointerHandler::Find())
                pointer->TrackPlayer(train.transform());
        });
        return true;
    }();
    (void)listening;
    // Unlike the listener, the builders are registered on each call, because they belong to the
    // scene manager passed in.
    engine::RegisterUiPageBuilder(scenes);
    RegisterEconomyBuilder(scenes);
}

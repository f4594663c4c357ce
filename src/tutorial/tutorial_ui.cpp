#include "tutorial/tutorial_ui.h"

#include <string>

#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "tutorial/instruction_handler.h"

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

namespace tutorial_ui {

namespace {

constexpr int kSortOrder = 65;  // over the driving controls and the doors, under the pages
constexpr Color kPanel{0.06f, 0.09f, 0.14f, 0.92f};
constexpr Color kGreen{0.09f, 0.52f, 0.27f, 1};
constexpr Color kHandColor{1.0f, 0.80f, 0.22f, 1};
constexpr Color kOverlay{0, 0, 0, 0.18f};
// The fingertip of the pointing-hand picture, as a fraction of its rect.
constexpr Vec2 kFingertip{0.40f, 0.97f};

GameObject& Node(engine::World& world, GameObject* parent, const std::string& name, Vec2 anchor,
                 Vec2 position, Vec2 size, Vec2 pivot) {
    GameObject& g = world.CreateGameObject(name, parent);
    auto& rt = g.AddComponent<engine::RectTransform>();
    rt.anchorMin = rt.anchorMax = anchor;
    rt.pivot = pivot;
    rt.anchoredPosition = position;
    rt.sizeDelta = size;
    return g;
}

GameObject& Fill(engine::World& world, GameObject& parent, const std::string& name) {
    GameObject& g = world.CreateGameObject(name, &parent);
    g.AddComponent<engine::RectTransform>().Stretch();
    return g;
}

engine::Text& Write(GameObject& g, const std::string& text, float size) {
    auto& t = g.AddComponent<engine::Text>();
    t.text = text;
    t.fontSize = size;
    t.bold = true;
    t.wrap = false;
    t.lineSpacing = 1.1f;
    return t;
}

// Where the hand points at a HUD control, measured from `corner`; `fallback` when the HUD
// has no such control.
Vec3 Aim(engine::World& world, const char* control, Vec2 aim, Vec2 corner, Vec2 fallback) {
    GameObject* g = world.FindIncludingInactive(control);
    auto* rt = g ? g->GetComponent<engine::RectTransform>() : nullptr;
    if (!rt || rt->anchorMin != rt->anchorMax) return {fallback, 0};
    return {OffsetFromCorner(rt->anchorMin, rt->pivot, rt->anchoredPosition, rt->sizeDelta, aim,
                             corner),
            0};
}

}  // namespace

Vec2 OffsetFromCorner(Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size, Vec2 aim, Vec2 corner,
                      Vec2 reference) {
    const Vec2 point = anchor * reference + position + (aim - pivot) * size;
    return point - corner * reference;
}

void BuildTutorialUi(engine::World& world) {
    GameObject& root = world.CreateGameObject(kCanvas);
    auto& canvas = root.AddComponent<engine::Canvas>();
    canvas.sortOrder = kSortOrder;
    canvas.matchWidthOrHeight = 1;  // as the HUD: the height is kept
    GameObject& safe = Fill(world, root, "SafeArea");
    safe.AddComponent<engine::SafeArea>();

    GameObject& overlay = Fill(world, safe, "InsOverlay");
    auto& dim = overlay.AddComponent<engine::Image>();
    dim.color = kOverlay;
    dim.raycastTarget = false;  // the controls being taught stay in reach

    const Vec2 centre{0.5f, 0.5f};
    GameObject& panel = Node(world, &safe, "InsBG", centre, {0, 150}, {800, 150}, centre);
    auto& background = panel.AddComponent<engine::Image>();
    background.color = kPanel;
    background.cornerRadius = 26;
    background.shadowSize = 12;
    GameObject& text = Fill(world, panel, "InstructionText");
    text.GetComponent<engine::RectTransform>()->sizeDelta = {-48, -24};
    Write(text, "", 30);

    GameObject& ok = Node(world, &safe, "InsOkButton", centre, {0, 36}, {210, 78}, centre);
    auto& okImage = ok.AddComponent<engine::Image>();
    okImage.color = kGreen;
    okImage.cornerRadius = 22;
    okImage.shadowSize = 10;
    ok.AddComponent<engine::Button>();
    GameObject& okIcon = Node(world, &ok, "Icon", {0, 0.5f}, {30, 0}, {36, 36}, {0, 0.5f});
    auto& check = okIcon.AddComponent<engine::Image>();
    check.sprite = "fa-check";
    check.raycastTarget = false;
    GameObject& okLabel = Fill(world, ok, "Label");
    okLabel.GetComponent<engine::RectTransform>()->anchoredPosition = {22, 0};
    Write(okLabel, "OK", 32);

    GameObject& hand =
        Node(world, &safe, kHand, {0, 0}, {-4000, -4000}, {kHandSize.x, kHandSize.y}, kFingertip);
    auto& handImage = hand.AddComponent<engine::Image>();
    handImage.sprite = "fa-hand-pointer-o";
    handImage.color = kHandColor;
    handImage.raycastTarget = false;
    auto& handler = hand.AddComponent<InstructionHandler>();
    handler._insText = text.GetComponent<engine::Text>();
    handler._insTexture = &background;
    handler._insOkButton = &okImage;
    handler._insHandTexture = &handImage;
    handler._transpTexture = &dim;
    handler._rectTransform = hand.GetComponent<engine::RectTransform>();

    const Vec2 bottomRight{1, 0}, topRight{1, 1}, bottomLeft{0, 0}, topLeft{0, 1};
    handler.AcclerationPos = Aim(world, "Accelerometer", {0.5f, 0.12f}, bottomRight, {-86, 212});
    handler.BreakPos = Aim(world, "BrakeButton", {0.62f, 0.55f}, bottomRight, {-112, 88});
    handler.CameraPos = Aim(world, "CameraButton", {0.5f, 0.3f}, topRight, {-180, -88});
    handler.HornPos = Aim(world, "Horn", {0.5f, 0.35f}, bottomLeft, {80, 190});
    handler.SpeedIndicatorPos = Aim(world, "Speedometer", {0.5f, 0.4f}, topLeft, {640, -560});
    handler.KMPos = Aim(world, "XPGained", {0.2f, 0.2f}, topLeft, {90, -92});
    handler.TimePos = Aim(world, "TimerPanel", {0.5f, 0.2f}, topLeft, {640, -74});
    handler.SpeedLimitPos = Aim(world, "SpeedLimitSign", {0.5f, 0.35f}, bottomRight, {-450, 76});
    // The swipe runs from the hand's own width to 0 or twice it, so it starts one width in.
    const Vec3 slider = Aim(world, "DirectionChangeSlider", {0.5f, 0.45f}, bottomLeft, {204, 74});
    handler.ChangeDirectionPos = {kHandSize.x, slider.y, 0};
    handler.ReversePos = Aim(world, "ReverseGear", {0.5f, 0.35f}, bottomRight, {-220, 200});
}

}  // namespace tutorial_ui

void RegisterTutorialUiBuilder(engine::SceneManager& scenes) {
    scenes.RegisterBuilder("tutorial_ui", [](engine::World& world, const engine::Json& args,
                                             engine::ReadContext& ctx) {
        for (auto it = args.begin(); it != args.end(); ++it)
            if (it.key() != "builder" && it.key() != "comment")
                ctx.Fail("tutorial_ui: unknown key '" + it.key() + "' (it takes no settings)");
        tutorial_ui::BuildTutorialUi(world);
    });
}

// The UI model under a real world: layout for several screens, pointer hits, clicks, slider
// drags and the draw list the renderer reads, with pointers fed through the input model.
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene.h"

namespace {

using engine::Button;
using engine::Canvas;
using engine::GameObject;
using engine::Image;
using engine::InputSystem;
using engine::Rect;
using engine::RectTransform;
using engine::Slider;
using engine::UISystem;
using engine::Vec2;

// Builds small UI trees in a world and compares what comes out with rectangles, values and names
// worked out by hand. A test creates canvases and controls, changes them or feeds pointers and
// keys to the input system, then either steps a frame or calls Layout directly when only geometry
// matters. Results are read back from screen rects, raycasts, the draw list and listeners. Canvas
// units run upwards from the bottom-left while screen rects are pixels running down from the
// top-left, so expected y values are flipped. The fixture's world, systems and click list are
// fresh for each test.
void ExpectRect(const Rect& r, const Rect& expected) {
    EXPECT_NEAR(r.x, expected.x, 1e-3f);
    EXPECT_NEAR(r.y, expected.y, 1e-3f);
    EXPECT_NEAR(r.width, expected.width, 1e-3f);
    EXPECT_NEAR(r.height, expected.height, 1e-3f);
}

// One row of the scaler table: a screen size, the width-to-height mix and the scale that must come
// out against a 1280x720 reference.
struct ScaleCase {
    Vec2 screen;
    float match;
    float expected;
};

TEST(UIScaler, FactorFollowsTheScreen) {
    // Match 0 takes the width ratio and match 1 the height ratio, so 2400x1080 gives 2400/1280 =
    // 1.875 or 1080/720 = 1.5. The first two screens share the reference's shape, where both
    // ratios agree and the mix cannot matter.
    const std::vector<ScaleCase> cases = {
        {{1280, 720}, 0.5f, 1},
        {{2560, 1440}, 0.5f, 2},
        {{640, 360}, 0.0f, 0.5f},
        {{1920, 1080}, 1.0f, 1.5f},
        {{2400, 1080}, 0.0f, 1.875f},
        {{2400, 1080}, 1.0f, 1.5f},
        // A 4:3 tablet: the mix of 0.8 by width and 1.0667 by height, in log space.
        {{1024, 768}, 0.5f, std::sqrt(0.8f * (768.f / 720.f))},
    };
    for (const ScaleCase& c : cases)
        EXPECT_NEAR(Canvas::ScaleFor(c.screen, {1280, 720}, c.match), c.expected, 1e-4f)
            << c.screen.x << "x" << c.screen.y << " match " << c.match;
}

// Shared setup for the tests below: a world with an input system and a UI system, plus helpers
// that build boxes and play pointer gestures.
class UI : public ::testing::Test {
  protected:
    // Both systems are handed to the world, which owns them from then on; the fixture keeps only
    // the references that Provide returns.
    UI()
        : input(world.Provide(std::make_unique<InputSystem>())),
          ui(world.Provide(std::make_unique<UISystem>())) {}

    // One step of a 60 Hz loop. Input that was fed takes effect on the UI here, and the step also
    // lays the page out and refreshes the draw list.
    void Frame() { world.Step(1.0 / 60.0); }

    // Puts a canvas on a new object without a parent. A higher sortOrder draws later and is hit
    // first.
    GameObject& MakeCanvas(const std::string& name, int sortOrder = 0) {
        GameObject& g = world.CreateGameObject(name);
        g.AddComponent<Canvas>().sortOrder = sortOrder;
        return g;
    }
    // A box placed in canvas units from the parent's bottom-left corner.
    GameObject& Box(GameObject& parent, const std::string& name, float x, float y, float w,
                    float h) {
        // The object is created under the parent, so sibling order follows the order of the Box
        // calls, and later boxes draw over earlier ones.
        GameObject& g = world.CreateGameObject(name, &parent);
        auto& rt = g.AddComponent<RectTransform>();
        // With both anchors on the same point nothing stretches, so sizeDelta is the box's actual
        // size and anchoredPosition is its bottom-left corner.
        rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
        rt.anchoredPosition = {x, y};
        rt.sizeDelta = {w, h};
        // The image makes the box something to draw and to hit; without it a raycast would find no
        // graphic here.
        g.AddComponent<Image>();
        return g;
    }
    // The button shares its object with the box's image, which is what the pointer hits and what
    // the pressed tint colours.
    Button& ButtonBox(GameObject& parent, const std::string& name, float x, float y, float w,
                      float h) {
        return Box(parent, name, x, y, w, h).AddComponent<Button>();
    }
    // Screen pixels of a canvas point at 1280x720, where a canvas unit is a pixel.
    static Vec2 At(float x, float y) { return {x, 720 - y}; }

    // Press and release fall in separate frames, so the UI sees a held button in between. The move
    // is fed before the release so that the pointer is already at its new place when it lifts.
    void Tap(Vec2 down, Vec2 up) {
        input.FeedMouseButton(engine::MouseButton::Left, true, down);
        Frame();
        input.FeedMouseMove(up);
        input.FeedMouseButton(engine::MouseButton::Left, false, up);
        Frame();
    }
    // Call it once per test: a second call would add a second listener and each click would be
    // recorded twice.
    void RecordClicks() {
        ui.onButtonClicked.Add([this](const std::string& n) { clicks.push_back(n); });
    }

    // Declared ahead of the references because members are initialised in declaration order and
    // both are bound to systems held by this world.
    engine::World world;
    InputSystem& input;
    UISystem& ui;
    std::vector<std::string> clicks;
};

// One row of the layout table. Position and size are canvas units with y up, as authored, while
// the expected rect is in pixels.
struct LayoutCase {
    const char* what;
    Vec2 anchorMin, anchorMax, pivot, position, size;
    Vec2 screen;
    Rect expected;  // pixels, y down
};

TEST_F(UI, RectsResolveFromAnchorsPivotAndScale) {
    // On the 2x screen the pivot sits at (1280 - 20, 20) units, so the box covers x 1160 to 1260
    // and y 20 to 320. Doubled and flipped, that is x 2320, y 1440 - 640 = 800, size 200x600. On
    // the ultra-wide phone the scale is 1.5 and the canvas 1600x720 units; a size of -100 leaves
    // 50 units on each side, which is 75 pixels.
    const std::vector<LayoutCase> cases = {
        {"centred box",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {200, 100},
         {1280, 720},
         {540, 310, 200, 100}},
        {"bottom-right corner",
         {1, 0},
         {1, 0},
         {1, 0},
         {-20, 20},
         {100, 300},
         {1280, 720},
         {1160, 400, 100, 300}},
        {"top strip", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {-40, 80}, {1280, 720}, {20, 0, 1240, 80}},
        {"bottom-right on a 2x screen",
         {1, 0},
         {1, 0},
         {1, 0},
         {-20, 20},
         {100, 300},
         {2560, 1440},
         {2320, 800, 200, 600}},
        {"stretched on an ultra-wide phone (by height)",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-100, -100},
         {2400, 1080},
         {75, 75, 2250, 930}},
    };
    GameObject& canvas = MakeCanvas("HUD");
    // Scaling by height alone is what the ultra-wide case counts on: 1080/720 = 1.5, where the
    // width would have given 1.875.
    canvas.GetComponent<Canvas>()->matchWidthOrHeight = 1;
    GameObject& g = world.CreateGameObject("Box", &canvas);
    auto& rt = g.AddComponent<RectTransform>();
    // One object serves all the cases, so each pass sets the full set of layout fields; one left
    // out would carry over from the previous row.
    for (const LayoutCase& c : cases) {
        rt.anchorMin = c.anchorMin;
        rt.anchorMax = c.anchorMax;
        rt.pivot = c.pivot;
        rt.anchoredPosition = c.position;
        rt.sizeDelta = c.size;
        ui.SetScreenSize(c.screen);
        // The rect is resolved by Layout, so it has to run after the fields and the screen size
        // are set and before screenRect is read.
        ui.Layout();
        SCOPED_TRACE(c.what);
        ExpectRect(rt.screenRect(), c.expected);
    }
}

TEST_F(UI, ChildrenFollowTheirParentAndTheTransform) {
    GameObject& canvas = MakeCanvas("Page");
    GameObject& panel = Box(canvas, "Panel", 100, 100, 400, 200);
    GameObject& grouping = world.CreateGameObject("Group", &panel);  // no rect: fills the panel
    GameObject& child = world.CreateGameObject("Child", &grouping);
    auto& rt = child.AddComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = {1, 1};
    rt.pivot = {1, 1};
    rt.sizeDelta = {50, 20};
    ui.Layout();
    // The group passes on the panel's area, x 100 to 500 and y 100 to 300. The child hangs from
    // its top-right corner, giving x 500 - 50 = 450 and, flipped, y 720 - 300 = 420.
    ExpectRect(rt.screenRect(), {450, 420, 50, 20});

    // Local position slides, local scale grows about the pivot and carries the children.
    panel.transform().SetLocalPosition({10, -10, 0});
    // The panel's pivot is its bottom-left corner, so that corner stays where the slide put it, at
    // (110, 90), while the box grows up and to the right.
    panel.transform().SetLocalScale({2, 2, 1});
    ui.Layout();
    // From y 90 the doubled panel reaches 90 + 400 = 490, so its top is at pixel 720 - 490 = 230.
    // The child keeps to the corner at (910, 490) and is doubled to 100x40, which puts its left
    // edge at 810.
    ExpectRect(panel.GetComponent<RectTransform>()->screenRect(), {110, 230, 800, 400});
    ExpectRect(rt.screenRect(), {810, 230, 100, 40});
    EXPECT_EQ(rt.pixelsPerUnit(), Vec2(2, 2));
}

// Each step hides one graphic in one way and probes the same points, so a wrong hit points at a
// single rule. Apart from the canvas order, a change is undone before the next one is tried.
TEST_F(UI, HitsFindTheTopmostBlockingGraphic) {
    GameObject& low = MakeCanvas("Low", 0);
    GameObject& high = MakeCanvas("High", 5);
    GameObject& under = Box(low, "Under", 0, 0, 400, 400);
    GameObject& over = Box(low, "Over", 100, 100, 100, 100);  // later sibling draws on top
    GameObject& popup = Box(high, "Popup", 300, 300, 100, 100);
    ui.Layout();
    struct Probe {
        Vec2 at;
        GameObject* expected;
    };
    // Lays out again before probing, so callers can change objects and go straight to the check. A
    // null expectation means the point must reach no graphic.
    auto check = [&](const char* what, std::vector<Probe> probes) {
        ui.Layout();
        for (const Probe& p : probes) {
            engine::Graphic* hit = ui.Raycast(p.at);
            EXPECT_EQ(hit ? &hit->gameObject() : nullptr, p.expected)
                << what << " at " << p.at.x << "," << p.at.y;
        }
    };
    check("overlap and canvas order", {{At(150, 150), &over},
                                       {At(50, 50), &under},
                                       {At(350, 350), &popup},
                                       {At(500, 500), nullptr}});
    // The high canvas now sorts below the low one and stays there to the end of the test, so the
    // popup shows up again only once the low canvas is disabled.
    high.GetComponent<Canvas>()->sortOrder = -1;
    check("canvas order changed", {{At(350, 350), &under}});
    over.SetActive(false);
    check("inactive", {{At(150, 150), &under}});
    over.SetActive(true);
    over.GetComponent<Image>()->SetEnabled(false);
    check("disabled graphic", {{At(150, 150), &under}});
    over.GetComponent<Image>()->SetEnabled(true);
    over.GetComponent<Image>()->raycastTarget = false;
    check("not a raycast target", {{At(150, 150), &under}});
    over.GetComponent<Image>()->raycastTarget = true;
    // The group sits on the box itself and switches off its hits without touching the image, whose
    // raycastTarget was just set back to true.
    over.AddComponent<engine::CanvasGroup>().blocksRaycasts = false;
    check("group lets hits through", {{At(150, 150), &under}});
    over.GetComponent<engine::CanvasGroup>()->blocksRaycasts = true;
    // The box stays on layer 7 from here on; making the layer visible again is enough to bring it
    // back for the last check.
    over.SetLayer(7);
    ui.SetLayerVisible(7, false);
    check("hidden layer", {{At(150, 150), &under}});
    ui.SetLayerVisible(7, true);
    low.GetComponent<Canvas>()->SetEnabled(false);
    check("hidden canvas", {{At(150, 150), nullptr}, {At(350, 350), &popup}});
    low.GetComponent<Canvas>()->SetEnabled(true);
    check("back again", {{At(150, 150), &over}});
}

TEST_F(UI, MasksClipChildrenHits) {
    GameObject& canvas = MakeCanvas("List");
    GameObject& view = Box(canvas, "View", 0, 0, 200, 200);
    view.AddComponent<engine::RectMask>();
    // The view is still drawn but no longer takes hits, so a hit inside it can only be the row. It
    // also shows that the mask works without its own image being a target.
    view.GetComponent<Image>()->raycastTarget = false;
    GameObject& row = Box(view, "Row", 150, 0, 200, 50);  // half outside the view
    ui.Layout();
    EXPECT_EQ(ui.Raycast(At(175, 25)), row.GetComponent<Image>());
    // The row reaches from x 150 to 350, so x 250 is inside its own rect but past the mask's edge
    // at 200.
    EXPECT_EQ(ui.Raycast(At(250, 25)), nullptr);
    // Entry 0 is the view and entry 1 the row, parent before child. The size is asserted first
    // because the next lines index into the list.
    ASSERT_EQ(ui.drawList().size(), 2u);
    EXPECT_TRUE(ui.drawList()[1].clipped);
    // The clip is the view's rect in pixels: its top at canvas y 200 becomes 720 - 200 = 520.
    ExpectRect(ui.drawList()[1].clip, {0, 520, 200, 200});
}

TEST_F(UI, ButtonReportsItsNameOncePerClick) {
    GameObject& canvas = MakeCanvas("Menu");
    Button& a = ButtonBox(canvas, "PlayButton", 0, 0, 100, 100);
    ButtonBox(canvas, "QuitButton", 200, 0, 100, 100);
    // The label covers the whole button, so taps land where a child lies on top; the click must
    // still be reported under the button's name.
    GameObject& label = world.CreateGameObject("Label", &a.gameObject());
    label.AddComponent<RectTransform>().Stretch();
    label.AddComponent<engine::Text>().text = "Play";
    int onClick = 0;
    a.onClick.Add([&] { ++onClick; });
    RecordClicks();
    Frame();

    Tap(At(50, 50), At(50, 50));
    EXPECT_EQ(clicks, std::vector<std::string>{"PlayButton"});
    EXPECT_EQ(onClick, 1);
    Frame();
    EXPECT_EQ(clicks.size(), 1u) << "one click, not one per frame";

    clicks.clear();
    // The release at x 250 is inside QuitButton, which spans 200 to 300. Neither button may
    // report, since a click needs press and release on the same one.
    Tap(At(50, 50), At(250, 50));
    EXPECT_TRUE(clicks.empty()) << "press on one button, release on another";

    // Wandering off and back before lifting still clicks.
    input.FeedMouseButton(engine::MouseButton::Left, true, At(50, 50));
    Frame();
    EXPECT_TRUE(a.isPressed());
    input.FeedMouseMove(At(600, 600));
    Frame();
    EXPECT_TRUE(a.isPressed()) << "held until the pointer lifts";
    input.FeedMouseButton(engine::MouseButton::Left, false, At(60, 60));
    Frame();
    EXPECT_EQ(clicks, std::vector<std::string>{"PlayButton"});

    clicks.clear();
    // Switching the button off removes it as a control but leaves its graphic in place, so
    // SelectableAt finds nothing while Raycast still hits. Otherwise the tap would fall through to
    // whatever lies behind.
    a.interactable = false;
    Tap(At(50, 50), At(50, 50));
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(ui.SelectableAt(At(50, 50)), nullptr);
    EXPECT_NE(ui.Raycast(At(50, 50)), nullptr) << "a disabled button still blocks";

    // The button's own flag goes back on first, so that the group alone is what stops the click.
    a.interactable = true;
    a.gameObject().AddComponent<engine::CanvasGroup>().interactable = false;
    Tap(At(50, 50), At(50, 50));
    EXPECT_TRUE(clicks.empty()) << "switched off by its group";
}

TEST_F(UI, TouchesPressControlsIndependently) {
    GameObject& canvas = MakeCanvas("HUD");
    Button& brake = ButtonBox(canvas, "BrakeButton", 1100, 50, 150, 150);
    Button& horn = ButtonBox(canvas, "HornButton", 50, 50, 150, 150);
    std::vector<std::string> downs, ups;
    ui.onPointerDown.Add([&](const std::string& n) { downs.push_back(n); });
    ui.onPointerUp.Add([&](const std::string& n) { ups.push_back(n); });
    RecordClicks();
    Frame();
    input.FeedTouchDown(11, At(1150, 100));
    Frame();
    input.FeedTouchDown(12, At(100, 100));
    // This finger goes down and up between two frames. Such a short tap must still give a full
    // press, release and click.
    input.FeedTouchUp(12, At(100, 100));
    Frame();
    Frame();
    EXPECT_TRUE(brake.isPressed()) << "the other finger does not let go of the brake";
    EXPECT_FALSE(horn.isPressed());
    EXPECT_EQ(clicks, std::vector<std::string>{"HornButton"});
    EXPECT_EQ(downs, (std::vector<std::string>{"BrakeButton", "HornButton"}));
    EXPECT_TRUE(ui.IsPointerOverUI(engine::TouchPointerId(0)));

    // Hiding a held control lets go of it without a click.
    brake.gameObject().SetActive(false);
    EXPECT_FALSE(brake.isPressed());
    EXPECT_EQ(ups, (std::vector<std::string>{"HornButton", "BrakeButton"}));
    // The finger that held the brake lifts only now. With its press already ended, the lift adds
    // no click, and the count stays at the horn's one.
    input.FeedTouchUp(11, At(1150, 100));
    Frame();
    Frame();
    EXPECT_EQ(clicks.size(), 1u);
}

// One row of the drag table: how the slider is set up, where the pointer is dragged to and the
// value it must leave.
struct DragCase {
    const char* what;
    engine::SliderDirection direction;
    float minValue, maxValue;
    bool whole;
    Vec2 pointer;  // canvas units; the track spans 100..500 across and 100..300 up
    float expected;
};

TEST_F(UI, SliderDragMapsThePointerAlongTheTrack) {
    using D = engine::SliderDirection;
    // The share of the track is scaled to the range: x 200 is (200 - 100) / 400 = 0.25, which in
    // 10 to 20 gives 12.5. With whole numbers x 260 gives 0.4 of 4 = 1.6, rounded to 2. Reversed
    // directions take the rest, so y 150, a quarter of the way up, reads 0.75 from the top.
    const std::vector<DragCase> cases = {
        {"middle", D::LeftToRight, 0, 1, false, {300, 200}, 0.5f},
        {"quarter", D::LeftToRight, 0, 1, false, {200, 200}, 0.25f},
        {"clamped low", D::LeftToRight, 0, 1, false, {-50, 200}, 0},
        {"clamped high", D::LeftToRight, 0, 1, false, {900, 200}, 1},
        {"min and max", D::LeftToRight, 10, 20, false, {200, 200}, 12.5f},
        {"whole numbers", D::LeftToRight, 0, 4, true, {260, 200}, 2},
        {"right to left", D::RightToLeft, 0, 1, false, {200, 200}, 0.75f},
        {"bottom to top", D::BottomToTop, 0, 1, false, {300, 150}, 0.25f},
        {"top to bottom", D::TopToBottom, 0, 1, false, {300, 150}, 0.75f},
    };
    GameObject& canvas = MakeCanvas("HUD");
    GameObject& root = Box(canvas, "Throttle", 100, 100, 400, 200);
    Slider& slider = root.AddComponent<Slider>();
    // The fill has no size of its own, so its rect is exactly what its anchors span and shows the
    // value directly.
    GameObject& fill = Box(root, "Fill", 0, 0, 0, 0);
    slider.fillRect = fill.GetComponent<RectTransform>();
    slider.fillRect->anchorMax = {1, 1};  // the slider sets the x span, the fill keeps its height
    // The fill lies over the track, and with hits switched off the press goes to the slider's own
    // image.
    fill.GetComponent<Image>()->raycastTarget = false;
    std::vector<float> changes;
    slider.onValueChanged.Add([&](float v) { changes.push_back(v); });
    Frame();
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.what);
        slider.direction = c.direction;
        slider.minValue = c.minValue;
        slider.maxValue = c.maxValue;
        slider.wholeNumbers = c.whole;
        // Starts each case from its minimum, whatever the last one left behind, and keeps the
        // reset out of the recorded changes.
        slider.SetValueWithoutNotify(c.minValue);
        // The press lands mid-track in each case, so the slider is already held when the pointer
        // goes to places outside it, such as x -50 or 900.
        input.FeedMouseButton(engine::MouseButton::Left, true, At(300, 200));
        Frame();
        input.FeedMouseMove(At(c.pointer.x, c.pointer.y));
        Frame();
        EXPECT_FLOAT_EQ(slider.value(), c.expected);
        input.FeedMouseButton(engine::MouseButton::Left, false, At(c.pointer.x, c.pointer.y));
        Frame();
        EXPECT_FLOAT_EQ(slider.value(), c.expected) << "the release does not move it";
        EXPECT_FALSE(slider.dragging());
    }
    ASSERT_FALSE(changes.empty());
    // The last row ends at 0.75, so the listener must have been told the final value and not just
    // the jump made by the press.
    EXPECT_FLOAT_EQ(changes.back(), 0.75f);

    // The fill shows the value: its anchors span up to it along the slider's direction.
    slider.direction = D::LeftToRight;
    slider.fillRect->anchorMin.y = 0;  // the vertical cases moved these
    slider.fillRect->anchorMax.y = 1;
    slider.SetValue(0.75f);
    ui.Layout();
    // A value of 0.75 covers 0.75 * 400 = 300 units from the track's left edge at 100, at the full
    // height of 200.
    ExpectRect(fill.GetComponent<RectTransform>()->screenRect(), {100, 420, 300, 200});
}

TEST_F(UI, GrabbingTheHandleKeepsItUnderThePointer) {
    GameObject& canvas = MakeCanvas("HUD");
    GameObject& root = Box(canvas, "Accelerator", 1000, 100, 100, 400);
    // Only the handle should take the press here, so the track's own image is taken out of the hit
    // test.
    root.GetComponent<Image>()->raycastTarget = false;
    Slider& slider = root.AddComponent<Slider>();
    slider.direction = engine::SliderDirection::BottomToTop;
    GameObject& area = world.CreateGameObject("Handle Slide Area", &root);
    area.AddComponent<RectTransform>().Stretch();
    GameObject& handle = Box(area, "Handle", 0, 0, 0, 40);
    auto& hrt = *handle.GetComponent<RectTransform>();
    // Box pins both anchors to a corner. These stretch the handle over the slide area's width
    // instead, so a sizeDelta of {0, 40} means full width and 40 units high.
    hrt.anchorMin = {0, 0};
    hrt.anchorMax = {1, 0};
    hrt.pivot = {0.5f, 0.5f};
    hrt.anchoredPosition = {0, 0};
    hrt.sizeDelta = {0, 40};
    slider.handleRect = &hrt;
    slider.SetValueWithoutNotify(0.5f);
    Frame();
    ExpectRect(hrt.screenRect(), {1000, 400, 100, 40});  // centred at canvas y 300
    // Grab 10 units above the handle's centre, then drag 100 up: the value follows the drag.
    input.FeedMouseButton(engine::MouseButton::Left, true, At(1050, 310));
    Frame();
    // The offset of 10 is remembered at the grab. Reading the pointer directly would give (310 -
    // 100) / 400 = 0.525 now and 0.775 after the drag, instead of 0.5 and 0.5 + 100/400 = 0.75.
    EXPECT_FLOAT_EQ(slider.value(), 0.5f) << "a grab does not jump";
    input.FeedMouseMove(At(1050, 410));
    Frame();
    EXPECT_NEAR(slider.value(), 0.75f, 1e-5f);
    input.FeedMouseButton(engine::MouseButton::Left, false, At(1050, 410));
    Frame();
}

TEST_F(UI, FillAmountsClamp) {
    GameObject& canvas = MakeCanvas("HUD");
    Image& dial = *Box(canvas, "Dial", 0, 0, 100, 100).GetComponent<Image>();
    dial.imageType = engine::ImageType::Filled;
    // Each pair is the amount set and the amount read back: values outside 0 to 1 stop at the
    // nearer end, and those inside pass unchanged.
    for (auto [set, expected] : std::vector<std::pair<float, float>>{
             {0.4f, 0.4f}, {1.5f, 1.f}, {-0.2f, 0.f}, {1.f, 1.f}}) {
        dial.SetFillAmount(set);
        EXPECT_FLOAT_EQ(dial.fillAmount(), expected) << set;
    }
    engine::ReadContext ctx("hud.json", world);
    // Goes through the registered reader, the path authored data takes, so the limit has to hold
    // there as well as in SetFillAmount.
    engine::ComponentRegistry::Global().Find("Image")->read(
        dial, engine::Json::parse(R"({"fillAmount": 3})"), ctx);
    EXPECT_FLOAT_EQ(dial.fillAmount(), 1) << "an authored value out of range";
}

TEST_F(UI, DrawListIsOrderedAndCarriesAlphaAndTint) {
    GameObject& hud = MakeCanvas("HUD", 0);
    GameObject& pause = MakeCanvas("Pause", 10);
    GameObject& dim = Box(pause, "Dim", 0, 0, 1280, 720);
    dim.GetComponent<Image>()->color = {0, 0, 0, 0.5f};
    Button& resume = ButtonBox(pause, "ResumeButton", 500, 300, 280, 100);
    // Created last but drawn first, because its canvas sorts at 0 and the pause canvas at 10.
    Box(hud, "Timer", 600, 650, 80, 40);
    auto& group = pause.AddComponent<engine::CanvasGroup>();
    group.alpha = 0.5f;
    ui.Layout();
    std::vector<std::string> order;
    ui.VisitDrawables([&](const engine::UIDrawItem& d) { order.push_back(d.graphic->name()); });
    EXPECT_EQ(order, (std::vector<std::string>{"Timer", "Dim", "ResumeButton"}));
    // The image's own alpha of 0.5 is multiplied by the group's 0.5.
    EXPECT_FLOAT_EQ(ui.drawList()[1].color.a, 0.25f);
    EXPECT_EQ(ui.drawList()[1].sortOrder, 10);

    input.FeedMouseButton(engine::MouseButton::Left, true, At(600, 350));
    Frame();
    // Entry 2 is the resume button. Red is compared rather than alpha, which also carries the
    // group's 0.5.
    EXPECT_FLOAT_EQ(ui.drawList()[2].color.r, resume.pressedColor.r) << "pressed tint";
    input.FeedMouseButton(engine::MouseButton::Left, false, At(600, 350));
    Frame();

    // Only the timer is left to draw, as it belongs to the other canvas. Alpha affects drawing
    // alone; letting hits through takes blocksRaycasts.
    group.alpha = 0;
    ui.Layout();
    EXPECT_EQ(ui.drawList().size(), 1u) << "nothing to draw at alpha 0";
    EXPECT_NE(ui.Raycast(At(10, 10)), nullptr) << "but the dim still blocks the game";
}

TEST_F(UI, KeyboardFocusMovesAndSubmits) {
    GameObject& canvas = MakeCanvas("Results");
    ButtonBox(canvas, "RetryButton", 100, 100, 100, 60);
    ButtonBox(canvas, "MenuButton", 300, 100, 100, 60);
    ButtonBox(canvas, "NextButton", 500, 100, 100, 60);
    RecordClicks();
    Frame();
    // With nothing focused the direction is not used for a move; the call just picks a starting
    // control.
    EXPECT_TRUE(ui.MoveFocus(engine::NavDirection::Right));
    EXPECT_EQ(ui.focused()->name(), "RetryButton") << "the first control when none is focused";
    EXPECT_TRUE(ui.MoveFocus(engine::NavDirection::Right));
    EXPECT_TRUE(ui.MoveFocus(engine::NavDirection::Right));
    // A failed move leaves the focus where it was, on NextButton, so the later step left arrives
    // at MenuButton.
    EXPECT_FALSE(ui.MoveFocus(engine::NavDirection::Right)) << "nothing further right";
    EXPECT_FALSE(ui.MoveFocus(engine::NavDirection::Up));
    EXPECT_TRUE(ui.MoveFocus(engine::NavDirection::Left));
    // Submitting clicks right away, with no frame needed before the listener has the name.
    EXPECT_TRUE(ui.SubmitFocus());
    EXPECT_EQ(clicks, std::vector<std::string>{"MenuButton"});
}

// Keys as a player presses them: fed to the input, seen by the next frame.
TEST_F(UI, KeysMoveFocusOnlyOnThePageInFront) {
    // Three pages stacked by sort order: one that opts out of focus, a menu, and a pop-up that
    // starts inactive and later covers both.
    GameObject& hud = MakeCanvas("Driving", 0);
    ButtonBox(hud, "Horn", 40, 40, 100, 100);
    hud.GetComponent<Canvas>()->navigation = false;  // the driving keys are its own
    GameObject& menu = MakeCanvas("Menu", 1);
    ButtonBox(menu, "Play", 100, 500, 200, 80);
    ButtonBox(menu, "Settings", 100, 400, 200, 80);
    GameObject& popup = MakeCanvas("ExitPopUp", 2);
    popup.SetActive(false);
    Box(popup, "Dim", 0, 0, 1280, 720);  // blocks the pages behind
    ButtonBox(popup, "Yes", 400, 300, 200, 80);
    Button& no = ButtonBox(popup, "No", 700, 300, 200, 80);
    no.cancel = true;
    // The focus starts on this button although Yes was created before it, and cancel makes it the
    // one that Escape and the gamepad's B press.
    no.firstFocus = true;
    RecordClicks();
    // Holds the key for one frame and lets go in the next, so that a repeated key counts as a new
    // press.
    auto press = [&](engine::Key key) {
        input.FeedKey(key, true);
        Frame();
        input.FeedKey(key, false);
        Frame();
    };

    Frame();
    EXPECT_EQ(ui.focusPage(), menu.GetComponent<Canvas>()) << "the driving page takes no focus";
    press(engine::Key::Down);
    EXPECT_EQ(ui.focused()->name(), "Play") << "the first key focuses the page's first control";
    press(engine::Key::Down);
    EXPECT_EQ(ui.focused()->name(), "Settings");
    press(engine::Key::Tab);
    EXPECT_EQ(ui.focused()->name(), "Play") << "Tab steps in reading order and wraps";
    press(engine::Key::Enter);
    EXPECT_EQ(clicks, std::vector<std::string>{"Play"});

    popup.SetActive(true);
    clicks.clear();
    // The focus was still on the menu's Play. The key does not move from there but lands on the
    // pop-up's first control.
    press(engine::Key::Right);
    EXPECT_EQ(ui.focused()->name(), "No") << "the pop-up in front takes the focus, at its first";
    press(engine::Key::Left);
    EXPECT_EQ(ui.focused()->name(), "Yes");
    // Both menu buttons lie higher on the screen than Yes, so Up would find them if the search
    // were not kept to the page in front.
    press(engine::Key::Up);
    press(engine::Key::Down);
    EXPECT_EQ(ui.focused()->name(), "Yes") << "nothing behind the pop-up can be reached";
    press(engine::Key::Escape);
    EXPECT_EQ(clicks, std::vector<std::string>{"No"}) << "Escape presses the close button";

    // A gamepad the same way.
    clicks.clear();
    input.FeedGamepadConnected(0);
    auto pad = [&](engine::GamepadButton b) {
        input.FeedGamepadButton(0, b, true);
        Frame();
        input.FeedGamepadButton(0, b, false);
        Frame();
    };
    pad(engine::GamepadButton::DpadRight);
    EXPECT_EQ(ui.focused()->name(), "No");
    // A submits the focused button and B presses the cancel button. Here both are No, hence two
    // equal entries.
    pad(engine::GamepadButton::A);
    pad(engine::GamepadButton::B);
    EXPECT_EQ(clicks, (std::vector<std::string>{"No", "No"}));
}

TEST_F(UI, ButtonKeysClickWhileTheirButtonCanBeReached) {
    GameObject& page = MakeCanvas("Pause");
    Button& retry = ButtonBox(page, "Retry", 100, 100, 100, 60);
    retry.action = "retry";
    Button& home = ButtonBox(page, "Home", 300, 100, 100, 60);
    home.action = "home";
    // The action name ties the two sides together: the button carries the same string that the key
    // is bound to.
    input.BindKey("retry", engine::Key::R);
    input.BindKey("home", engine::Key::Home);
    GameObject& cover = MakeCanvas("Cover", 5);
    // A full-screen image on a higher canvas blocks the buttons below, for keys just as for
    // pointers.
    Box(cover, "Dim", 0, 0, 1280, 720);
    RecordClicks();

    input.FeedKey(engine::Key::R, true);
    Frame();
    EXPECT_TRUE(clicks.empty()) << "a covered button does not answer its key";
    // R has to come up before it can count as a new press; the release and the removal of the
    // cover are both seen by the same frame.
    input.FeedKey(engine::Key::R, false);
    cover.SetActive(false);
    Frame();
    input.FeedKey(engine::Key::R, true);
    Frame();
    EXPECT_EQ(clicks, std::vector<std::string>{"Retry"});
    EXPECT_TRUE(ui.Took("retry")) << "game code reading R leaves this frame's press alone";
    EXPECT_EQ(ui.focused(), nullptr) << "a button's key moves no focus";
    input.FeedKey(engine::Key::R, false);
    Frame();
    // What was taken counts for one frame only, so the next frame starts with nothing taken.
    EXPECT_FALSE(ui.TookAny());
}

TEST_F(UI, FocusRingShowsWhileKeysAreInUse) {
    GameObject& page = MakeCanvas("Menu");
    ButtonBox(page, "Play", 100, 100, 200, 80);
    Frame();
    // The count without a ring serves as the baseline; the ring's bars are appended after the
    // page's own items, from this index on.
    const std::size_t plain = ui.drawList().size();
    input.FeedKey(engine::Key::Down, true);
    Frame();
    ASSERT_EQ(ui.focused()->name(), "Play");
    ASSERT_EQ(ui.drawList().size(), plain + 4) << "four bars around the focused button";
    const Rect button = ui.focused()->GetComponent<Image>()->screenRect();
    Rect ring = ui.drawList().back().rect;
    for (std::size_t i = plain; i < plain + 4; ++i) {
        const Rect& r = ui.drawList()[i].rect;
        // Grows the box to enclose each bar in turn. The new rect is complete before it is
        // assigned, so the width and height are still worked out from the old edges.
        ring = {std::min(ring.x, r.x), std::min(ring.y, r.y),
                std::max(ring.x + ring.width, r.x + r.width) - std::min(ring.x, r.x),
                std::max(ring.y + ring.height, r.y + r.height) - std::min(ring.y, r.y)};
    }
    // The bars must reach past the button on all four sides, so the ring frames it rather than
    // covering it.
    EXPECT_LT(ring.x, button.x);
    EXPECT_LT(ring.y, button.y);
    EXPECT_GT(ring.x + ring.width, button.x + button.width);
    EXPECT_GT(ring.y + ring.height, button.y + button.height);
    input.FeedKey(engine::Key::Down, false);
    // Presses empty space away from the button, so the ring goes because the mouse was used, not
    // because something else was clicked.
    input.FeedMouseButton(engine::MouseButton::Left, true, At(900, 600));
    Frame();
    EXPECT_EQ(ui.drawList().size(), plain) << "no ring once the mouse is in use";
}

TEST_F(UI, PageAuthoredInJson) {
    const engine::Json page = engine::ParseJsonText(R"({
      "name": "PausePage",
      "components": [{"type": "Canvas", "sortOrder": 3, "matchWidthOrHeight": 1}],
      "children": [
        {"name": "Panel",
         "components": [
           {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
            "sizeDelta": [600, 400]},
           {"type": "Image", "color": "#203040", "cornerRadius": 24, "shadowSize": 12}],
         "children": [
           {"name": "ResumeButton",
            "components": [
              {"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0],
               "pivot": [0.5, 0], "anchoredPosition": [0, 40], "sizeDelta": [240, 80]},
              {"type": "Image", "color": "#FFCC00"},
              {"type": "Button"}],
            "children": [
              {"name": "Label", "components": [
                 {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                  "sizeDelta": [0, 0]},
                 {"type": "Text", "text": "Resume", "fontSize": 32, "bold": true,
                  "alignment": "MiddleCenter", "color": "#101010"}]}]},
           {"name": "Volume",
            "components": [
              {"type": "RectTransform", "sizeDelta": [400, 40], "anchoredPosition": [0, 60]},
              {"type": "Image", "imageType": "Filled", "fillMethod": "Radial360",
               "fillAmount": 0.5},
              {"type": "Slider", "value": 0.25, "direction": "LeftToRight",
               "fillRect": "./Fill"}],
            "children": [
              {"name": "Fill", "components": [{"type": "RectTransform"},
                                              {"type": "Image"}]}]}]}]
    })",
                                                    "pause.json");
    // The order matters: the tree is built inside the begin and end pair and made active only
    // afterwards, when its references are in place.
    world.BeginBuild(world.currentSceneId());
    engine::ReadContext ctx("pause.json", world);
    GameObject& root = world.scenes().BuildObject(page, nullptr, ctx);
    ctx.SetRoots({&root});
    // The slider names "./Fill", a child of its own object, so the reference is looked up once the
    // whole tree exists and the context knows its root.
    ctx.ResolveDeferred();
    world.EndBuild();
    world.ActivateBuiltTree(root);

    RecordClicks();
    ui.SetScreenSize({1920, 1080});  // scale 1.5
    Frame();
    GameObject* button = world.FindByPath("PausePage/Panel/ResumeButton");
    ASSERT_NE(button, nullptr);
    // In pixels the panel is 900x600 around (960, 540), so its bottom edge is at 840. The button
    // sits 40 units, or 60 pixels, above that and is 120 high: 840 - 60 - 120 = 660. Its 360 width
    // is centred on 960.
    ExpectRect(button->GetComponent<RectTransform>()->screenRect(),
               {960 - 180, 540 + 300 - 60 - 120, 360, 120});
    const auto* text =
        world.FindByPath("PausePage/Panel/ResumeButton/Label")->GetComponent<engine::Text>();
    EXPECT_EQ(text->text, "Resume");
    EXPECT_TRUE(text->bold);
    const auto* volume = world.FindByPath("PausePage/Panel/Volume")->GetComponent<Slider>();
    ASSERT_NE(volume->fillRect, nullptr);
    EXPECT_EQ(volume->fillRect->name(), "Fill");
    EXPECT_FLOAT_EQ(volume->value(), 0.25f);
    const auto* dial = world.FindByPath("PausePage/Panel/Volume")->GetComponent<Image>();
    EXPECT_EQ(dial->fillMethod, engine::FillMethod::Radial360);
    EXPECT_FLOAT_EQ(dial->fillAmount(), 0.5f);

    const auto& draws = ui.drawList();
    // Parents come before their children and siblings in authored order: Panel, ResumeButton,
    // Label, Volume, Fill. That makes entry 2 the label, the one checked for text.
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_EQ(draws[0].graphic->name(), "Panel");
    EXPECT_EQ(draws[0].color.ToHex(), "#203040FF");
    EXPECT_FLOAT_EQ(draws[0].pixelsPerUnit, 1.5f);
    EXPECT_NE(draws[2].text, nullptr);

    // The pixel centre is taken from the rect because At assumes a scale of 1 and the screen is at
    // 1.5 here.
    const Vec2 centre = button->GetComponent<RectTransform>()->screenRect().center();
    input.FeedTouchDown(1, centre);
    input.FeedTouchUp(1, centre);
    Frame();
    Frame();
    EXPECT_EQ(clicks, std::vector<std::string>{"ResumeButton"});

    // A typo in an enum name is reported with the choices.
    const engine::Json bad = engine::Json::parse(R"({"imageType": "Sliced"})");
    // A bare image on no object is enough, since the reader is expected to throw on the enum name.
    Image scratch;
    try {
        engine::ComponentRegistry::Global().Find("Image")->read(scratch, bad, ctx);
        ADD_FAILURE() << "accepted an unknown image type";
    } catch (const engine::ContentError& e) {
        // Looks for one valid name in the message, which shows that the choices are listed and not
        // just the bad word.
        EXPECT_NE(std::string(e.what()).find("Filled"), std::string::npos) << e.what();
    }
}

TEST_F(UI, CopiedControlsStartWithoutListeners) {
    GameObject& canvas = MakeCanvas("Menu");
    Button& a = ButtonBox(canvas, "OkButton", 0, 0, 100, 100);
    int calls = 0;
    a.onClick.Add([&] { ++calls; });
    GameObject& copy = world.Instantiate(a.gameObject(), &canvas);
    // Moves the copy to x 300 to 400, clear of the original at 0 to 100, so the tap at 350 can
    // only reach the copy.
    copy.transform().SetLocalPosition({300, 0, 0});
    RecordClicks();
    Frame();
    Tap(At(350, 50), At(350, 50));
    // The listener added to the original's onClick did not come along with the copy. The
    // system-wide onButtonClicked still hears it, because that one belongs to the UI system and
    // not to a control.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(clicks, std::vector<std::string>{"OkButton"}) << "the copy reports its own name";
}

}  // namespace

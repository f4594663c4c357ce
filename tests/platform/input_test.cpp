// The input model as the game sees it: events fed by a backend become per-frame states,
// edges, touches, pointers and named actions.
#include "platform/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::GamepadAxis;
using engine::GamepadButton;
using engine::InputBinding;
using engine::InputSystem;
using engine::Key;
using engine::MouseButton;
using engine::TouchPhase;
using engine::Vec2;

struct KeyFrame {
    std::vector<bool> feed;  // key events fed before the frame (true = down)
    bool held, down, up;
};

TEST(InputKeys, EdgesHoldForOneFrame) {
    const std::vector<KeyFrame> frames = {
        {{true}, true, true, false},         // pressed
        {{}, true, false, false},            // still held
        {{true}, true, false, false},        // key repeat is not a new press
        {{false}, false, false, true},       // released
        {{}, false, false, false},           // idle
        {{true, false}, false, true, true},  // tapped between two frames: both edges seen
        {{}, false, false, false},
        {{false}, false, false, false},  // a release of a key that is up changes nothing
    };
    InputSystem input;
    for (size_t i = 0; i < frames.size(); ++i) {
        for (bool d : frames[i].feed) input.FeedKey(Key::H, d);
        input.NewFrame();
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(input.GetKey(Key::H), frames[i].held);
        EXPECT_EQ(input.GetKeyDown(Key::H), frames[i].down);
        EXPECT_EQ(input.GetKeyUp(Key::H), frames[i].up);
        EXPECT_FALSE(input.GetKey(Key::J));
    }
}

TEST(InputKeys, EventsFedAfterAFrameWaitForTheNext) {
    InputSystem input;
    input.NewFrame();
    input.FeedKey(Key::Space, true);
    EXPECT_FALSE(input.GetKeyDown(Key::Space)) << "the current frame keeps its state";
    input.NewFrame();
    EXPECT_TRUE(input.GetKeyDown(Key::Space));
    EXPECT_TRUE(input.anyKeyDown());
}

TEST(InputKeys, NamesRoundTrip) {
    for (int i = 1; i < static_cast<int>(Key::Count); ++i) {
        const Key k = static_cast<Key>(i);
        EXPECT_EQ(engine::KeyFromName(engine::KeyName(k)), k) << engine::KeyName(k);
    }
    EXPECT_EQ(engine::KeyFromName("NoSuchKey"), Key::Unknown);
}

// Every source of the default actions, fed the way a backend would.
struct ActionCase {
    const char* action;
    const char* source;
    std::function<void(InputSystem&, bool)> press;
    float axis;  // ActionAxis while pressed
};

std::function<void(InputSystem&, bool)> KeySource(Key k) {
    return [k](InputSystem& in, bool d) { in.FeedKey(k, d); };
}
std::function<void(InputSystem&, bool)> PadSource(GamepadButton b) {
    return [b](InputSystem& in, bool d) { in.FeedGamepadButton(3, b, d); };
}
std::function<void(InputSystem&, bool)> AxisSource(GamepadAxis a, float v) {
    return [a, v](InputSystem& in, bool d) { in.FeedGamepadAxis(3, a, d ? v : 0.f); };
}

TEST(InputActions, EachSourceDrivesItsAction) {
    const std::vector<ActionCase> cases = {
        {"back", "Escape", KeySource(Key::Escape), 1},
        {"back", "Android back", KeySource(Key::AndroidBack), 1},
        {"back", "pad B", PadSource(GamepadButton::B), 1},
        {"back", "pad Back", PadSource(GamepadButton::Back), 1},
        {"accelerate", "Up", KeySource(Key::Up), 1},
        {"accelerate", "W", KeySource(Key::W), 1},
        {"accelerate", "right trigger", AxisSource(GamepadAxis::RightTrigger, 1.f), 1},
        {"brake", "Down", KeySource(Key::Down), 1},
        {"brake", "left trigger", AxisSource(GamepadAxis::LeftTrigger, 1.f), 1},
        {"horn", "H", KeySource(Key::H), 1},
        {"horn", "pad X", PadSource(GamepadButton::X), 1},
        {"lights", "pad Y", PadSource(GamepadButton::Y), 1},
        {"pause", "pad Start", PadSource(GamepadButton::Start), 1},
        {"next_camera", "C", KeySource(Key::C), 1},
        {"direction_left", "Left", KeySource(Key::Left), 1},
        {"direction_left", "stick left", AxisSource(GamepadAxis::LeftX, -1.f), 1},
        {"direction_right", "stick right", AxisSource(GamepadAxis::LeftX, 1.f), 1},
        {"direction_right", "dpad right", PadSource(GamepadButton::DpadRight), 1},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " from " + c.source);
        InputSystem input;
        input.FeedGamepadConnected(3);
        input.NewFrame();
        EXPECT_FALSE(input.ActionHeld(c.action));
        c.press(input, true);
        input.NewFrame();
        EXPECT_TRUE(input.ActionDown(c.action));
        EXPECT_TRUE(input.ActionHeld(c.action));
        EXPECT_FLOAT_EQ(input.ActionAxis(c.action), c.axis);
        input.NewFrame();
        EXPECT_FALSE(input.ActionDown(c.action)) << "down lasts one frame";
        EXPECT_TRUE(input.ActionHeld(c.action));
        c.press(input, false);
        input.NewFrame();
        EXPECT_TRUE(input.ActionUp(c.action));
        EXPECT_FALSE(input.ActionHeld(c.action));
        EXPECT_FLOAT_EQ(input.ActionAxis(c.action), 0);
        // The action is the only one this source drives among the look-alikes.
        for (const char* other : {"back", "horn", "pause", "direction_left", "direction_right"})
            if (std::string(other) != c.action) {
                EXPECT_FALSE(input.ActionUp(other)) << other;
            }
    }
}

TEST(InputActions, TwoSourcesMakeOnePressAndOneRelease) {
    InputSystem input;
    input.FeedKey(Key::Escape, true);
    input.NewFrame();
    EXPECT_TRUE(input.ActionDown("back"));
    input.FeedGamepadButton(0, GamepadButton::B, true);
    input.NewFrame();
    EXPECT_FALSE(input.ActionDown("back")) << "already held by the keyboard";
    input.FeedKey(Key::Escape, false);
    input.NewFrame();
    EXPECT_FALSE(input.ActionUp("back")) << "the pad still holds it";
    EXPECT_TRUE(input.ActionHeld("back"));
    input.FeedGamepadButton(0, GamepadButton::B, false);
    input.NewFrame();
    EXPECT_TRUE(input.ActionUp("back"));
}

TEST(InputActions, OpposedKeysMakeAnAxis) {
    InputSystem input;
    input.BindKey("throttle", Key::Up, 1);
    input.BindKey("throttle", Key::Down, -1);
    input.BindAxis("throttle", GamepadAxis::LeftY, -1);  // stick up is negative y
    input.FeedKey(Key::Down, true);
    input.NewFrame();
    EXPECT_FLOAT_EQ(input.ActionAxis("throttle"), -1);
    input.FeedKey(Key::Up, true);
    input.NewFrame();
    EXPECT_FLOAT_EQ(input.ActionAxis("throttle"), 0);
    input.FeedKey(Key::Up, false);
    input.FeedKey(Key::Down, false);
    input.FeedGamepadAxis(0, GamepadAxis::LeftY, -0.6f);
    input.NewFrame();
    EXPECT_FLOAT_EQ(input.ActionAxis("throttle"), 0.5f);  // 0.6 past a 0.2 dead zone
}

TEST(InputActions, BindingFilesAreReadAndCheckedByName) {
    InputSystem input;
    std::string error;
    ASSERT_TRUE(input.LoadBindings(
        engine::Json::parse(
            R"({"horn": ["K", "pad:LeftShoulder", "axis:RightY-", "mouse:Right"]})"),
        &error))
        << error;
    const auto& horn = input.Bindings("horn");
    ASSERT_EQ(horn.size(), 4u);
    EXPECT_EQ(horn[0], InputBinding::OfKey(Key::K));
    EXPECT_EQ(horn[1], InputBinding::OfButton(GamepadButton::LeftShoulder));
    EXPECT_EQ(horn[2], InputBinding::OfAxis(GamepadAxis::RightY, -1));
    EXPECT_EQ(horn[3], InputBinding::OfMouse(MouseButton::Right));
    for (const auto& b : horn) {
        InputBinding again;
        ASSERT_TRUE(InputBinding::Parse(b.ToString(), again)) << b.ToString();
        EXPECT_EQ(again, b);
    }
    EXPECT_EQ(input.Bindings("back").size(), 4u) << "actions not in the file keep theirs";

    EXPECT_FALSE(input.LoadBindings(engine::Json::parse(R"({"horn": ["pad:Z"]})"), &error));
    EXPECT_NE(error.find("horn"), std::string::npos);
    EXPECT_NE(error.find("pad:Z"), std::string::npos);
    EXPECT_EQ(input.Bindings("horn").size(), 4u) << "a bad file changes nothing";
    EXPECT_FALSE(input.LoadBindings(engine::Json::parse(R"({"horn": "H"})"), &error));
}

struct AxisCase {
    GamepadAxis axis;
    float raw;
    float expected;
};

TEST(InputGamepad, DeadZoneAndRescale) {
    const std::vector<AxisCase> cases = {
        {GamepadAxis::LeftX, 0.1f, 0},          {GamepadAxis::LeftX, 0.2f, 0},
        {GamepadAxis::LeftX, 0.6f, 0.5f},       {GamepadAxis::LeftX, -0.6f, -0.5f},
        {GamepadAxis::LeftX, 1.0f, 1.0f},       {GamepadAxis::LeftX, -1.5f, -1.0f},
        {GamepadAxis::RightTrigger, 0.15f, 0},  {GamepadAxis::RightTrigger, 1.0f, 1.0f},
        {GamepadAxis::LeftTrigger, 0.6f, 0.5f},
    };
    for (const AxisCase& c : cases) {
        InputSystem input;
        input.FeedGamepadAxis(0, c.axis, c.raw);
        input.NewFrame();
        EXPECT_NEAR(input.GetAxis(c.axis), c.expected, 1e-5f)
            << engine::GamepadAxisName(c.axis) << " at " << c.raw;
    }
}

TEST(InputGamepad, StickDeadZoneIsRadial) {
    InputSystem input;
    input.FeedGamepadAxis(0, GamepadAxis::LeftX, 0.5f);
    input.FeedGamepadAxis(0, GamepadAxis::LeftY, 0.5f);
    input.NewFrame();
    // A diagonal push keeps its direction; each axis alone would be judged by its own length.
    EXPECT_NEAR(input.GetAxis(GamepadAxis::LeftX), input.GetAxis(GamepadAxis::LeftY), 1e-6f);
    const float m = std::hypot(0.5f, 0.5f);
    EXPECT_NEAR(input.GetAxis(GamepadAxis::LeftX), 0.5f / m * (m - 0.2f) / 0.8f, 1e-5f);
    EXPECT_EQ(input.GetAxis(GamepadAxis::RightX), 0);
}

TEST(InputGamepad, PadsMergeAndDisconnectReleases) {
    InputSystem input;
    input.FeedGamepadConnected(1);
    input.FeedGamepadConnected(2);
    input.FeedGamepadButton(1, GamepadButton::A, true);
    input.FeedGamepadAxis(2, GamepadAxis::LeftX, -0.9f);
    input.NewFrame();
    EXPECT_EQ(input.gamepadCount(), 2);
    EXPECT_TRUE(input.GetButtonDown(GamepadButton::A));
    EXPECT_LT(input.GetAxis(GamepadAxis::LeftX), -0.8f) << "a resting pad does not cancel";
    EXPECT_EQ(input.lastDevice(), engine::InputDevice::Gamepad);
    input.FeedGamepadDisconnected(1);
    input.NewFrame();
    EXPECT_TRUE(input.GetButtonUp(GamepadButton::A));
    EXPECT_EQ(input.gamepadCount(), 1);
}

TEST(InputTouch, PhasesThroughATouchsLife) {
    InputSystem input;
    struct Step {
        std::function<void()> feed;
        int count;
        TouchPhase phase;
        Vec2 delta;
    };
    const std::vector<Step> steps = {
        {[&] {
             input.FeedTouchDown(900, {100, 200});
         },
         1,
         TouchPhase::Began,
         {0, 0}},
        {[&] {
             input.FeedTouchMove(900, {110, 190});
         },
         1,
         TouchPhase::Moved,
         {10, -10}},
        {[] {}, 1, TouchPhase::Stationary, {0, 0}},
        {[&] {
             input.FeedTouchUp(900, {115, 190});
         },
         1,
         TouchPhase::Ended,
         {5, 0}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].feed();
        input.NewFrame();
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_EQ(input.touchCount(), steps[i].count);
        EXPECT_EQ(input.GetTouch(0).phase, steps[i].phase);
        EXPECT_EQ(input.GetTouch(0).deltaPosition, steps[i].delta);
        EXPECT_EQ(input.GetTouch(0).startPosition, Vec2(100, 200));
        EXPECT_EQ(input.GetTouch(0).fingerId, 0);
    }
    input.NewFrame();
    EXPECT_EQ(input.touchCount(), 0);
}

TEST(InputTouch, TapWithinOneFrameIsSeenBeganThenEnded) {
    InputSystem input;
    input.FeedTouchDown(5, {10, 10});
    input.FeedTouchUp(5, {10, 10});
    input.NewFrame();
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
    input.NewFrame();
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
    input.NewFrame();
    EXPECT_EQ(input.touchCount(), 0);
}

TEST(InputTouch, FingerIdsAreSmallAndReused) {
    InputSystem input;
    input.FeedTouchDown(1001, {0, 0});
    input.FeedTouchDown(2002, {50, 0});
    input.NewFrame();
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.GetTouch(0).fingerId, 0);
    EXPECT_EQ(input.GetTouch(1).fingerId, 1);
    input.FeedTouchUp(1001, {0, 0});
    input.NewFrame();
    input.NewFrame();
    input.FeedTouchDown(3003, {0, 0});
    input.NewFrame();
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.GetTouch(0).fingerId, 1);
    EXPECT_EQ(input.GetTouch(1).fingerId, 0) << "the freed id is taken again";
    EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Began);
}

TEST(InputTouch, PinchReportsTheChangeOfDistance) {
    InputSystem input;
    input.FeedTouchDown(1, {100, 100});
    input.FeedTouchDown(2, {200, 100});
    input.NewFrame();
    EXPECT_FLOAT_EQ(input.pinchDistance(), 100);
    EXPECT_FLOAT_EQ(input.pinchDelta(), 0) << "no change on the frame the fingers land";
    input.FeedTouchMove(1, {75, 100});
    input.FeedTouchMove(2, {225, 100});
    input.NewFrame();
    EXPECT_FLOAT_EQ(input.pinchDistance(), 150);
    EXPECT_FLOAT_EQ(input.pinchDelta(), 50);
    input.NewFrame();
    EXPECT_FLOAT_EQ(input.pinchDelta(), 0);
}

TEST(InputPointers, MouseAndTouchesShareOneList) {
    InputSystem input;
    input.FeedMouseMove({10, 20});
    input.FeedMouseButton(MouseButton::Left, true, {12, 22});
    input.FeedTouchDown(77, {300, 400});
    input.NewFrame();
    ASSERT_EQ(input.pointers().size(), 2u);
    const engine::Pointer* mouse = input.FindPointer(engine::kMousePointerId);
    ASSERT_NE(mouse, nullptr);
    EXPECT_TRUE(mouse->pressedThisFrame);
    EXPECT_TRUE(mouse->held);
    EXPECT_EQ(mouse->pressPosition, Vec2(12, 22));
    EXPECT_FALSE(mouse->isTouch);
    const engine::Pointer* touch = input.FindPointer(engine::TouchPointerId(0));
    ASSERT_NE(touch, nullptr);
    EXPECT_TRUE(touch->isTouch);
    EXPECT_EQ(touch->position, Vec2(300, 400));

    input.FeedMouseButton(MouseButton::Left, false, {40, 60});
    input.FeedMouseWheel({0, 2});
    input.NewFrame();
    mouse = input.FindPointer(engine::kMousePointerId);
    EXPECT_TRUE(mouse->releasedThisFrame);
    EXPECT_FALSE(mouse->held);
    EXPECT_EQ(mouse->delta, Vec2(28, 38));
    EXPECT_TRUE(input.GetMouseButtonUp(MouseButton::Left));
    EXPECT_EQ(input.mouseWheel(), Vec2(0, 2));
    input.NewFrame();
    EXPECT_EQ(input.mouseWheel(), Vec2(0, 0));
}

TEST(InputPause, FocusAndMinimiseSignalOncePerChange) {
    InputSystem input;
    std::vector<bool> signals;
    input.onPause().Add([&](bool paused) { signals.push_back(paused); });
    input.FeedKey(Key::Up, true);
    input.FeedTouchDown(1, {5, 5});
    input.NewFrame();
    input.FeedFocus(false);
    EXPECT_EQ(signals, std::vector<bool>{true}) << "at once, before the next frame";
    input.FeedMinimized(true);
    EXPECT_EQ(signals.size(), 1u) << "already paused";
    input.NewFrame();
    EXPECT_TRUE(input.GetKeyUp(Key::Up)) << "held keys are let go";
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
    input.FeedFocus(true);
    EXPECT_EQ(signals.size(), 1u) << "still minimised";
    input.FeedMinimized(false);
    EXPECT_EQ(signals, (std::vector<bool>{true, false}));
    EXPECT_FALSE(input.paused());
}

}  // namespace

// One input model for keyboard, mouse, touch and gamepad. The window backend (or a test, or a
// recorded drive) feeds raw events; the frame reads per-frame states, edges and named actions.
//
// Positions are window pixels from the top-left corner, y down, for mouse and touch alike.
// Events fed between frames become visible at the next BeginFrame: "down this frame" and
// "up this frame" then hold for that whole frame, even when a press and its release were
// both fed before it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/math.h"
#include "platform/registry.h"
#include "platform/signal.h"
#include "platform/world.h"

namespace engine {

// clang-format off
enum class Key : std::uint8_t {
    Unknown,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Left, Right, Up, Down,
    Space, Enter, Escape, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
    Minus, Equals, Comma, Period, Slash,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    AndroidBack,  // the system back key of a phone
    Count
};

enum class MouseButton : std::uint8_t { Left, Right, Middle, Count };

enum class GamepadButton : std::uint8_t {
    A, B, X, Y,
    LeftShoulder, RightShoulder,
    Back, Start, Guide,
    LeftStick, RightStick,  // stick presses
    DpadUp, DpadDown, DpadLeft, DpadRight,
    Count
};
// clang-format on

// Sticks go from -1 to 1 (x right, y down, as game controllers report them); triggers 0 to 1.
enum class GamepadAxis : std::uint8_t {
    LeftX,
    LeftY,
    RightX,
    RightY,
    LeftTrigger,
    RightTrigger,
    Count
};

// The kind of device the player touched last; controls show key or button badges by it.
enum class InputDevice : std::uint8_t { None, Keyboard, Mouse, Touch, Gamepad };

// Names as written in binding files and shown in badges: "A", "Num1", "Escape", "F5", ...
const char* KeyName(Key key);
Key KeyFromName(std::string_view name);  // Unknown when not a key name
const char* GamepadButtonName(GamepadButton button);
bool GamepadButtonFromName(std::string_view name, GamepadButton& out);
const char* GamepadAxisName(GamepadAxis axis);
bool GamepadAxisFromName(std::string_view name, GamepadAxis& out);

enum class TouchPhase : std::uint8_t { Began, Moved, Stationary, Ended };

struct Touch {
    int fingerId = 0;  // small and stable while the finger is down; freed ids are reused
    Vec2 position{0, 0};
    Vec2 deltaPosition{0, 0};  // since the previous frame
    Vec2 startPosition{0, 0};
    TouchPhase phase = TouchPhase::Began;
};

// The mouse and every touch as one list of pointers, for UI and gestures.
constexpr int kMousePointerId = 0;
inline int TouchPointerId(int fingerId) {
    return fingerId + 1;
}

struct Pointer {
    int id = kMousePointerId;
    bool isTouch = false;
    Vec2 position{0, 0};
    Vec2 delta{0, 0};          // since the previous frame
    Vec2 pressPosition{0, 0};  // where the current (or last) press began
    bool held = false;         // mouse: left button down; touch: finger on the screen
    bool pressedThisFrame = false;
    bool releasedThisFrame = false;
};

// A binding of an action to one control. Keys and buttons count as `value` while held (so
// a pair of keys bound with +1 and -1 makes an axis). An axis adds its value times `value`
// to ActionAxis, and holds the action while pushed beyond kAxisPressThreshold on the side
// `value` points to (so "axis:LeftX-" holds "direction_left" with the stick to the left).
struct InputBinding {
    enum class Kind : std::uint8_t { Key, MouseButton, GamepadButton, GamepadAxis };
    Kind kind = Kind::Key;
    Key key = Key::Unknown;
    MouseButton mouseButton = MouseButton::Left;
    GamepadButton button = GamepadButton::A;
    GamepadAxis axis = GamepadAxis::LeftX;
    float value = 1;

    static InputBinding OfKey(Key k, float value = 1);
    static InputBinding OfMouse(MouseButton b);
    static InputBinding OfButton(GamepadButton b, float value = 1);
    static InputBinding OfAxis(GamepadAxis a, float scale = 1);
    // "Escape", "mouse:Left", "pad:B", "axis:LeftX" (or "axis:LeftX-" for the negative half).
    static bool Parse(std::string_view text, InputBinding& out);
    std::string ToString() const;
    bool operator==(const InputBinding&) const = default;
};

constexpr float kAxisPressThreshold = 0.5f;

class InputSystem : public System {
  public:
    InputSystem();

    int order() const override { return -100; }  // before the UI reads pointers
    void BeginFrame(World&) override { NewFrame(); }
    // Makes the events fed since the last call visible as this frame's state.
    void NewFrame();

    // ----- feeding (window backend, tests, recorded drives)
    void FeedKey(Key key, bool down);  // a repeat of a held key is ignored
    void FeedMouseMove(Vec2 position);
    void FeedMouseButton(MouseButton button, bool down, Vec2 position);
    void FeedMouseWheel(Vec2 delta);  // y > 0 away from the player
    // `deviceFinger` is whatever the device calls the finger; touches get small ids of their own.
    void FeedTouchDown(std::int64_t deviceFinger, Vec2 position);
    void FeedTouchMove(std::int64_t deviceFinger, Vec2 position);
    void FeedTouchUp(std::int64_t deviceFinger, Vec2 position);
    void FeedGamepadConnected(int pad);
    void FeedGamepadDisconnected(int pad);  // its held buttons are released
    void FeedGamepadButton(int pad, GamepadButton button, bool down);
    void FeedGamepadAxis(int pad, GamepadAxis axis, float value);
    // Losing focus or being minimised releases every held control and signals a pause.
    void FeedFocus(bool focused);
    void FeedMinimized(bool minimized);

    // ----- keyboard
    bool GetKey(Key key) const;
    bool GetKeyDown(Key key) const;
    bool GetKeyUp(Key key) const;
    bool anyKeyDown() const;

    // ----- mouse
    bool mousePresent() const { return mousePresent_; }
    Vec2 mousePosition() const { return mousePosition_; }
    Vec2 mouseDelta() const { return mouseDelta_; }
    Vec2 mouseWheel() const { return wheel_; }
    bool GetMouseButton(MouseButton b) const;
    bool GetMouseButtonDown(MouseButton b) const;
    bool GetMouseButtonUp(MouseButton b) const;

    // ----- touch
    int touchCount() const { return static_cast<int>(touches_.size()); }
    // Touches of this frame in the order they began (ended ones are listed for one frame).
    const Touch& GetTouch(int index) const;
    const std::vector<Touch>& touches() const { return touches_; }
    // Distance between the first two fingers, and its change this frame (0 without two).
    float pinchDistance() const { return pinchDistance_; }
    float pinchDelta() const { return pinchDelta_; }

    // Mouse (when present) and touches, with this frame's edges.
    const std::vector<Pointer>& pointers() const { return pointers_; }
    const Pointer* FindPointer(int id) const;

    // ----- gamepad (all connected pads act as one)
    int gamepadCount() const { return static_cast<int>(pads_.size()); }
    bool GetButton(GamepadButton b) const;
    bool GetButtonDown(GamepadButton b) const;
    bool GetButtonUp(GamepadButton b) const;
    // With the dead zone applied (radial for sticks) and rescaled to reach 1 at full tilt.
    float GetAxis(GamepadAxis axis) const;
    float GetAxisRaw(GamepadAxis axis) const;
    void SetDeadZone(float deadZone) { deadZone_ = deadZone; }
    float deadZone() const { return deadZone_; }

    InputDevice lastDevice() const { return lastDevice_; }

    // ----- actions
    void Bind(const std::string& action, InputBinding binding);
    void BindKey(const std::string& action, Key key, float value = 1) {
        Bind(action, InputBinding::OfKey(key, value));
    }
    void BindButton(const std::string& action, GamepadButton b, float value = 1) {
        Bind(action, InputBinding::OfButton(b, value));
    }
    void BindAxis(const std::string& action, GamepadAxis a, float scale = 1) {
        Bind(action, InputBinding::OfAxis(a, scale));
    }
    void ClearAction(const std::string& action);
    void ClearBindings();
    // The game's controls: accelerate, brake, horn, lights, next_camera, direction_left,
    // direction_right, pause, back, submit, and the focus moves ui_up, ui_down, ui_left,
    // ui_right, ui_next. Installed by the constructor.
    void ResetBindings();
    // {"horn": ["H", "pad:X"], ...}; replaces the named actions only. False with a message
    // naming the action and the binding that could not be read.
    bool LoadBindings(const Json& map, std::string* error = nullptr);
    const std::vector<InputBinding>& Bindings(const std::string& action) const;
    // Changes whenever a binding is added, loaded or cleared (what shows a key may keep it).
    std::uint64_t bindingsVersion() const { return bindingsVersion_; }
    bool HasAction(const std::string& action) const { return actions_.count(action) != 0; }

    bool ActionHeld(const std::string& action) const;
    bool ActionDown(const std::string& action) const;
    bool ActionUp(const std::string& action) const;
    // Sum of held bindings' values and bound axes, clamped to -1..1.
    float ActionAxis(const std::string& action) const;

    // Called with true when the game should pause (focus lost, minimised) and false when it
    // comes back; at once, not at the next frame, since a phone may stop the process soon.
    Signal<bool>& onPause() { return onPause_; }
    bool paused() const { return !focused_ || minimized_; }

  private:
    // A control's state: held now, plus presses and releases fed since the last frame.
    struct Edge {
        bool held = false;       // live state as fed
        bool frameHeld = false;  // as seen by this frame
        bool down = false;
        bool up = false;
        std::uint8_t presses = 0;
        std::uint8_t releases = 0;
        void Feed(bool d);
        void Promote();
        void Release() { Feed(false); }
    };
    struct Pad {
        int id = 0;
        std::array<bool, static_cast<size_t>(GamepadButton::Count)> buttons{};
        std::array<float, static_cast<size_t>(GamepadAxis::Count)> axes{};
    };
    struct LiveTouch {
        std::int64_t deviceFinger = 0;
        int fingerId = 0;
        Vec2 position{0, 0};
        Vec2 lastFramePosition{0, 0};
        Vec2 startPosition{0, 0};
        bool seen = false;   // reported as Began already
        bool ended = false;  // lifted; reported as Ended at the next frame it is seen
        bool endReported = false;
    };

    LiveTouch* FindLiveTouch(std::int64_t deviceFinger);
    Pad* FindPad(int pad);
    float RawAxisAllPads(GamepadAxis axis) const;
    float BindingValue(const InputBinding& b) const;
    bool BindingHeld(const InputBinding& b) const;
    bool BindingDown(const InputBinding& b) const;
    bool BindingUp(const InputBinding& b) const;
    void ReleaseAll();
    void AfterPauseChange(bool wasPaused);

    std::array<Edge, static_cast<size_t>(Key::Count)> keys_{};
    std::array<Edge, static_cast<size_t>(MouseButton::Count)> mouseButtons_{};
    bool mousePresent_ = false;
    Vec2 mouseLive_{0, 0};
    Vec2 mousePosition_{0, 0};
    Vec2 mouseDelta_{0, 0};
    Vec2 mousePressLive_{0, 0};
    Vec2 mousePress_{0, 0};
    Vec2 wheelLive_{0, 0};
    Vec2 wheel_{0, 0};
    std::vector<LiveTouch> liveTouches_;
    std::vector<Touch> touches_;
    std::vector<Pointer> pointers_;
    float pinchDistance_ = 0;
    float pinchDelta_ = 0;
    std::vector<Pad> pads_;
    std::array<Edge, static_cast<size_t>(GamepadButton::Count)> padButtons_{};  // merged
    std::array<float, static_cast<size_t>(GamepadAxis::Count)> frameAxes_{};    // merged
    std::array<bool, static_cast<size_t>(GamepadAxis::Count)> axisHeldPrev_{};
    std::array<bool, static_cast<size_t>(GamepadAxis::Count)> axisHeldNow_{};
    std::array<bool, static_cast<size_t>(GamepadAxis::Count)> axisNegPrev_{};
    std::array<bool, static_cast<size_t>(GamepadAxis::Count)> axisNegNow_{};
    float deadZone_ = 0.2f;
    InputDevice lastDevice_ = InputDevice::None;
    std::map<std::string, std::vector<InputBinding>, std::less<>> actions_;
    std::uint64_t bindingsVersion_ = 0;
    bool stillFrame_ = false;  // this frame, nothing held, pressed or released, no axis off 0
    bool focused_ = true;
    bool minimized_ = false;
    Signal<bool> onPause_;
};

}  // namespace engine

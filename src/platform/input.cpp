/*
 * Turns raw device events into a steady per-frame view of keys, mouse, touches and gamepads, and
 * maps that view onto named actions. The Feed methods may run many times between two frames and
 * gather live state; NewFrame then takes the snapshot that the key, button, axis, touch and action
 * queries read. An event fed after NewFrame therefore shows in those queries one frame later.
 * Actions are lists of bindings, changed from code or loaded from JSON, and are answered through
 * the same device queries. Entering the paused state lets go of every control before listeners
 * hear of it.
 */
#include "platform/input.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Indexed by the enum's value, so the order must follow Key exactly. The array is sized by
// Key::Count: a new key without a name here would leave a null pointer at the end, which FromName
// must not compare. The two gamepad tables below follow the same rule.
constexpr std::array<const char*, static_cast<size_t>(Key::Count)> kKeyNames = {
    "Unknown", "A",        "B",        "C",         "D",          "E",          "F",
    "G",       "H",        "I",        "J",         "K",          "L",          "M",
    "N",       "O",        "P",        "Q",         "R",          "S",          "T",
    "U",       "V",        "W",        "X",         "Y",          "Z",          "Num0",
    "Num1",    "Num2",     "Num3",     "Num4",      "Num5",       "Num6",       "Num7",
    "Num8",    "Num9",     "Left",     "Right",     "Up",         "Down",       "Space",
    "Enter",   "Escape",   "Tab",      "Backspace", "Delete",     "Insert",     "Home",
    "End",     "PageUp",   "PageDown", "LeftShift", "RightShift", "LeftCtrl",   "RightCtrl",
    "LeftAlt", "RightAlt", "Minus",    "Equals",    "Comma",      "Period",     "Slash",
    "F1",      "F2",       "F3",       "F4",        "F5",         "F6",         "F7",
    "F8",      "F9",       "F10",      "F11",       "F12",        "AndroidBack"};

constexpr std::array<const char*, static_cast<size_t>(GamepadButton::Count)> kButtonNames = {
    "A",        "B",        "X",        "Y",         "LeftShoulder", "RightShoulder",
    "Back",     "Start",    "Guide",    "LeftStick", "RightStick",   "DpadUp",
    "DpadDown", "DpadLeft", "DpadRight"};

constexpr std::array<const char*, static_cast<size_t>(GamepadAxis::Count)> kAxisNames = {
    "LeftX", "LeftY", "RightX", "RightY", "LeftTrigger", "RightTrigger"};

// Linear, case-sensitive search; the position found becomes the enum value. Without a match `out`
// keeps what it held, and KeyFromName relies on that for its default.
template <class E, size_t N>
bool FromName(const std::array<const char*, N>& names, std::string_view name, E& out) {
    for (size_t i = 0; i < N; ++i)
        if (name == names[i]) {
            out = static_cast<E>(i);
            return true;
        }
    return false;
}

template <class E>
size_t Index(E e) {
    return static_cast<size_t>(e);
}

bool IsStickAxis(GamepadAxis a) {
    return a == GamepadAxis::LeftX || a == GamepadAxis::LeftY || a == GamepadAxis::RightX ||
           a == GamepadAxis::RightY;
}

// Rescales so that the value leaves 0 at the dead zone's edge and reaches 1 at full tilt.
float Rescale(float magnitude, float deadZone) {
    if (magnitude <= deadZone) return 0;
    // With a dead zone of 0.2, a magnitude of 0.6 gives 0.4 / 0.8 = 0.5. The floor of 1e-6 keeps
    // the divisor above zero for a dead zone of 1, and the cap is needed because a diagonal stick
    // can be longer than 1.
    return std::min(1.0f, (magnitude - deadZone) / std::max(1e-6f, 1.0f - deadZone));
}

}  // namespace

const char* KeyName(Key key) {
    const size_t i = Index(key);
    // Key::Count, or a number cast to Key from outside the table, ends up here as "Unknown"
    // instead of reading past the end.
    return i < kKeyNames.size() ? kKeyNames[i] : "Unknown";
}

Key KeyFromName(std::string_view name) {
    // An unlisted name and the name "Unknown" itself both come back as Key::Unknown, so callers
    // cannot tell them apart.
    Key k = Key::Unknown;
    FromName(kKeyNames, name, k);
    return k;
}

const char* GamepadButtonName(GamepadButton button) {
    const size_t i = Index(button);
    return i < kButtonNames.size() ? kButtonNames[i] : "?";
}

bool GamepadButtonFromName(std::string_view name, GamepadButton& out) {
    return FromName(kButtonNames, name, out);
}

const char* GamepadAxisName(GamepadAxis axis) {
    const size_t i = Index(axis);
    return i < kAxisNames.size() ? kAxisNames[i] : "?";
}

bool GamepadAxisFromName(std::string_view name, GamepadAxis& out) {
    return FromName(kAxisNames, name, out);
}

// ---------------------------------------------------------------- bindings

InputBinding InputBinding::OfKey(Key k, float value) {
    InputBinding b;
    b.kind = Kind::Key;
    b.key = k;
    b.value = value;
    return b;
}

InputBinding InputBinding::OfMouse(MouseButton m) {
    InputBinding b;
    b.kind = Kind::MouseButton;
    b.mouseButton = m;
    return b;
}

InputBinding InputBinding::OfButton(GamepadButton button, float value) {
    InputBinding b;
    b.kind = Kind::GamepadButton;
    b.button = button;
    b.value = value;
    return b;
}

InputBinding InputBinding::OfAxis(GamepadAxis a, float scale) {
    InputBinding b;
    b.kind = Kind::GamepadAxis;
    b.axis = a;
    b.value = scale;
    return b;
}

// Reads "mouse:Left", "pad:Start", "axis:LeftX-" or a bare key name such as "Space". `out` is
// written only on success, so a caller's binding survives text that cannot be read.
bool InputBinding::Parse(std::string_view text, InputBinding& out) {
    auto startsWith = [&](std::string_view prefix) {
        // substr shortens itself when the text is shorter than the prefix, so short or empty text
        // just fails to match. The prefix is cut off only on a match, which leaves `text` whole
        // for the next test.
        if (text.substr(0, prefix.size()) != prefix) return false;
        text.remove_prefix(prefix.size());
        return true;
    };
    if (startsWith("mouse:")) {
        if (text == "Left")
            out = OfMouse(MouseButton::Left);
        else if (text == "Right")
            out = OfMouse(MouseButton::Right);
        else if (text == "Middle")
            out = OfMouse(MouseButton::Middle);
        else
            return false;
        return true;
    }
    if (startsWith("pad:")) {
        GamepadButton b;
        if (!GamepadButtonFromName(text, b)) return false;
        out = OfButton(b);
        return true;
    }
    if (startsWith("axis:")) {
        float scale = 1;
        if (!text.empty() && (text.back() == '-' || text.back() == '+')) {
            // The sign picks the direction: "axis:LeftX-" gives scale -1 and the name "LeftX",
            // while "axis:LeftX+" and "axis:LeftX" both give 1. It has to be cut off before the
            // name is looked up.
            scale = text.back() == '-' ? -1.f : 1.f;
            text.remove_suffix(1);
        }
        GamepadAxis a;
        if (!GamepadAxisFromName(text, a)) return false;
        out = OfAxis(a, scale);
        return true;
    }
    const Key k = KeyFromName(text);
    if (k == Key::Unknown) return false;
    out = OfKey(k);
    return true;
}

// Writes the form that Parse reads. Of `value` only an axis's negative sign is kept: a scale of
// -0.5 is written just as -1 would be.
std::string InputBinding::ToString() const {
    switch (kind) {
        case Kind::Key:
            return KeyName(key);
        case Kind::MouseButton:
            return std::string("mouse:") + (mouseButton == MouseButton::Left    ? "Left"
                                            : mouseButton == MouseButton::Right ? "Right"
                                                                                : "Middle");
        case Kind::GamepadButton:
            return std::string("pad:") + GamepadButtonName(button);
        case Kind::GamepadAxis:
            return std::string("axis:") + GamepadAxisName(axis) + (value < 0 ? "-" : "");
    }
    return "?";
}

// ---------------------------------------------------------------- edges

void InputSystem::Edge::Feed(bool d) {
    // A repeat of the current state is no edge, so a key that sends further downs while held
    // counts as one press.
    if (d == held) return;
    held = d;
    if (d) {
        // Promote only asks whether a count is above zero, so stopping at 255 loses nothing.
        if (presses < 255) ++presses;
    } else if (releases < 255) {
        ++releases;
    }
}

// Counting edges instead of comparing states keeps quick taps: a press and release between two
// frames leave presses = 1, releases = 1 and held = false, so this frame reports both down and up,
// with frameHeld false. `held` carries over, since the control may stay down for many frames.
void InputSystem::Edge::Promote() {
    down = presses > 0;
    up = releases > 0;
    frameHeld = held;
    presses = releases = 0;
}

// ---------------------------------------------------------------- system

InputSystem::InputSystem() {
    ResetBindings();
}

// Call once per frame, after that frame's events were fed. The order inside matters: edges and
// axes come before the test for a still frame, touches before the pinch, and both mouse and
// touches before the pointers built from them.
void InputSystem::NewFrame() {
    for (auto& k : keys_) k.Promote();
    for (auto& b : mouseButtons_) b.Promote();
    for (auto& b : padButtons_) b.Promote();

    // The delta needs the old mousePosition_, so it is taken before the position is overwritten.
    mouseDelta_ = mouseLive_ - mousePosition_;
    mousePosition_ = mouseLive_;
    mousePress_ = mousePressLive_;
    wheel_ = wheelLive_;
    // Wheel steps add up between frames and have to be cleared here, or one notch would scroll in
    // every later frame.
    wheelLive_ = Vec2(0, 0);

    for (size_t i = 0; i < frameAxes_.size(); ++i) {
        frameAxes_[i] = RawAxisAllPads(static_cast<GamepadAxis>(i));
        // Last frame's flags are saved before the new ones are set; BindingDown and BindingUp find
        // an axis's edges by comparing the two.
        axisHeldPrev_[i] = axisHeldNow_[i];
        axisNegPrev_[i] = axisNegNow_[i];
        const float v = GetAxis(static_cast<GamepadAxis>(i));
        // Each direction has its own flag, so the two halves of a stick axis can serve different
        // actions, as LeftX does for direction_left and direction_right.
        axisHeldNow_[i] = v > kAxisPressThreshold;
        axisNegNow_[i] = v < -kAxisPressThreshold;
    }

    // A frame with every control at rest answers each action without looking up its bindings.
    auto atRest = [](const auto& edges) {
        return std::all_of(edges.begin(), edges.end(),
                           [](const Edge& e) { return !e.frameHeld && !e.down && !e.up; });
    };
    auto allOff = [](const auto& flags) {
        return std::none_of(flags.begin(), flags.end(), [](bool b) { return b; });
    };
    // The previous axis flags count too: in the frame where a stick comes back to 0 its axes
    // already read 0, yet ActionUp still has a release to report. The raw axes must be exactly 0,
    // so a slightly drifting stick merely makes the queries take the full path.
    stillFrame_ =
        atRest(keys_) && atRest(mouseButtons_) && atRest(padButtons_) &&
        std::all_of(frameAxes_.begin(), frameAxes_.end(), [](float v) { return v == 0.0f; }) &&
        allOff(axisHeldPrev_) && allOff(axisNegPrev_);

    // A touch goes only after a frame has shown its end, so Ended is visible for exactly one
    // frame.
    liveTouches_.erase(std::remove_if(liveTouches_.begin(), liveTouches_.end(),
                                      [](const LiveTouch& t) { return t.endReported; }),
                       liveTouches_.end());
    touches_.clear();
    for (LiveTouch& live : liveTouches_) {
        Touch t;
        t.fingerId = live.fingerId;
        t.position = live.position;
        t.startPosition = live.startPosition;
        // A new touch is reported as Began even if the finger has already lifted. `ended` stays
        // set, so the next frame reports Ended, and a quick tap spans two frames instead of
        // vanishing.
        if (!live.seen) {
            t.phase = TouchPhase::Began;
            t.deltaPosition = Vec2(0, 0);
            live.seen = true;
        } else {
            t.deltaPosition = live.position - live.lastFramePosition;
            if (live.ended) {
                t.phase = TouchPhase::Ended;
                live.endReported = true;
            } else {
                t.phase =
                    t.deltaPosition != Vec2(0, 0) ? TouchPhase::Moved : TouchPhase::Stationary;
            }
        }
        live.lastFramePosition = live.position;
        touches_.push_back(t);
    }

    pinchDistance_ = pinchDelta_ = 0;
    // The first two touches that have not ended form the pair; further fingers are ignored. The
    // pointers refer into touches_, which does not change again in this call.
    const Touch* pair[2] = {nullptr, nullptr};
    int found = 0;
    for (const Touch& t : touches_)
        if (t.phase != TouchPhase::Ended && found < 2) pair[found++] = &t;
    if (found == 2) {
        pinchDistance_ = glm::length(pair[0]->position - pair[1]->position);
        // A finger that has just landed has no earlier position, so the distance is set but the
        // change stays 0 for that frame.
        if (pair[0]->phase != TouchPhase::Began && pair[1]->phase != TouchPhase::Began) {
            // Subtracting each delta gives last frame's positions. Fingers at x = 100 and 300 that
            // moved by -10 and +10 were at 110 and 290, so the distance went from 180 to 200 and
            // pinchDelta_ is 20.
            const float before = glm::length((pair[0]->position - pair[0]->deltaPosition) -
                                             (pair[1]->position - pair[1]->deltaPosition));
            pinchDelta_ = pinchDistance_ - before;
        }
    }

    pointers_.clear();
    // The mouse gets a pointer only once a move or button event has been fed, so a device used by
    // touch alone has no idle mouse pointer. When present it comes before the touches.
    if (mousePresent_) {
        const Edge& left = mouseButtons_[Index(MouseButton::Left)];
        Pointer p;
        p.id = kMousePointerId;
        p.position = mousePosition_;
        p.delta = mouseDelta_;
        p.pressPosition = mousePress_;
        p.held = left.frameHeld;
        p.pressedThisFrame = left.down;
        p.releasedThisFrame = left.up;
        pointers_.push_back(p);
    }
    for (const Touch& t : touches_) {
        Pointer p;
        p.id = TouchPointerId(t.fingerId);
        p.isTouch = true;
        p.position = t.position;
        p.delta = t.deltaPosition;
        p.pressPosition = t.startPosition;
        p.held = t.phase != TouchPhase::Ended;
        p.pressedThisFrame = t.phase == TouchPhase::Began;
        p.releasedThisFrame = t.phase == TouchPhase::Ended;
        pointers_.push_back(p);
    }
}

// ----- feeding

void InputSystem::FeedKey(Key key, bool down) {
    const size_t i = Index(key);
    if (key == Key::Unknown || i >= keys_.size()) return;
    keys_[i].Feed(down);
    // Only a press changes the last used device; releasing an old key does not take it back from a
    // newer one.
    if (down) lastDevice_ = InputDevice::Keyboard;
}

void InputSystem::FeedMouseMove(Vec2 position) {
    if (!mousePresent_) mousePosition_ = position;  // no jump on the first sighting
    mousePresent_ = true;
    mouseLive_ = position;
}

void InputSystem::FeedMouseButton(MouseButton button, bool down, Vec2 position) {
    const size_t i = Index(button);
    if (i >= mouseButtons_.size()) return;
    FeedMouseMove(position);
    // Runs before Feed, while `held` still tells the old state: a repeated down must not shift the
    // point where the press began.
    if (down && button == MouseButton::Left && !mouseButtons_[i].held) mousePressLive_ = position;
    mouseButtons_[i].Feed(down);
    if (down) lastDevice_ = InputDevice::Mouse;
}

void InputSystem::FeedMouseWheel(Vec2 delta) {
    wheelLive_ += delta;
    lastDevice_ = InputDevice::Mouse;
}

// Skips ended touches, so a finger that lifts and lands again before the next frame starts a new
// touch instead of reviving the old one. The result points into liveTouches_ and must be used
// before that list changes.
InputSystem::LiveTouch* InputSystem::FindLiveTouch(std::int64_t deviceFinger) {
    for (LiveTouch& t : liveTouches_)
        if (t.deviceFinger == deviceFinger && !t.ended) return &t;
    return nullptr;
}

void InputSystem::FeedTouchDown(std::int64_t deviceFinger, Vec2 position) {
    if (LiveTouch* t = FindLiveTouch(deviceFinger)) {
        // A second down for a finger already on the screen only moves it; its id, start position
        // and phase go on as before.
        t->position = position;
        return;
    }
    int id = 0;
    // Takes the lowest free id: with 0 and 2 in use the new touch gets 1. Ended touches still in
    // the list keep theirs, so two touches never share an id within a frame.
    while (std::any_of(liveTouches_.begin(), liveTouches_.end(),
                       [&](const LiveTouch& t) { return t.fingerId == id; }))
        ++id;
    LiveTouch t;
    t.deviceFinger = deviceFinger;
    t.fingerId = id;
    t.position = t.lastFramePosition = t.startPosition = position;
    liveTouches_.push_back(t);
    lastDevice_ = InputDevice::Touch;
}

void InputSystem::FeedTouchMove(std::int64_t deviceFinger, Vec2 position) {
    if (LiveTouch* t = FindLiveTouch(deviceFinger)) t->position = position;
}

void InputSystem::FeedTouchUp(std::int64_t deviceFinger, Vec2 position) {
    if (LiveTouch* t = FindLiveTouch(deviceFinger)) {
        t->position = position;
        // The touch is only flagged here; NewFrame still has to report its end before removing it.
        // A move or up for an unknown finger does nothing.
        t->ended = true;
    }
}

// The result points into pads_, so it must not be kept across a connect or disconnect.
InputSystem::Pad* InputSystem::FindPad(int pad) {
    for (Pad& p : pads_)
        if (p.id == pad) return &p;
    return nullptr;
}

void InputSystem::FeedGamepadConnected(int pad) {
    if (FindPad(pad)) return;
    Pad p;
    p.id = pad;
    pads_.push_back(p);
}

void InputSystem::FeedGamepadDisconnected(int pad) {
    pads_.erase(
        std::remove_if(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.id == pad; }),
        pads_.end());
    // A button held on the lost pad would otherwise stay down for good. Recomputing over the
    // remaining pads releases it unless another pad holds it too; Feed ignores the buttons that
    // did not change.
    for (size_t b = 0; b < padButtons_.size(); ++b) {
        bool any = false;
        for (const Pad& p : pads_) any = any || p.buttons[b];
        padButtons_[b].Feed(any);
    }
}

void InputSystem::FeedGamepadButton(int pad, GamepadButton button, bool down) {
    const size_t b = Index(button);
    if (b >= padButtons_.size()) return;
    FeedGamepadConnected(pad);  // a pad that speaks is connected, whatever came first
    FindPad(pad)->buttons[b] = down;
    // The button is shared by all pads: if two hold A and one lets go, `any` stays true and no
    // release is seen.
    bool any = false;
    for (const Pad& p : pads_) any = any || p.buttons[b];
    padButtons_[b].Feed(any);
    if (down) lastDevice_ = InputDevice::Gamepad;
}

void InputSystem::FeedGamepadAxis(int pad, GamepadAxis axis, float value) {
    const size_t a = Index(axis);
    if (a >= frameAxes_.size()) return;
    FeedGamepadConnected(pad);
    FindPad(pad)->axes[a] = std::clamp(value, -1.0f, 1.0f);
    // Small readings from a resting stick do not make the gamepad the last used device.
    if (std::fabs(value) > kAxisPressThreshold) lastDevice_ = InputDevice::Gamepad;
}

void InputSystem::ReleaseAll() {
    for (auto& k : keys_) k.Release();
    for (auto& b : mouseButtons_) b.Release();
    for (Pad& p : pads_) {
        // The per-pad state must be cleared along with the shared edges, or the next event for the
        // same button on another pad would find it still held here.
        p.buttons.fill(false);
        p.axes.fill(0);
    }
    for (auto& b : padButtons_) b.Release();
    // Touches are ended, not erased, so the coming frames still report an Ended phase for each of
    // them.
    for (LiveTouch& t : liveTouches_) t.ended = true;
}

// Callers read paused() before they change their flag and pass it in. Listeners hear only of real
// changes: if a second cause arrives while already paused, nothing is released again and nobody is
// told.
void InputSystem::AfterPauseChange(bool wasPaused) {
    if (paused() == wasPaused) return;
    if (paused()) ReleaseAll();  // keys let go while away never report their release
    onPause_.Invoke(paused());
}

void InputSystem::FeedFocus(bool focused) {
    const bool was = paused();
    focused_ = focused;
    AfterPauseChange(was);
}

void InputSystem::FeedMinimized(bool minimized) {
    const bool was = paused();
    minimized_ = minimized;
    AfterPauseChange(was);
}

// ----- queries

bool InputSystem::GetKey(Key key) const {
    // The bounds check makes a value outside the table read as not held; the other key and button
    // queries do the same.
    const size_t i = Index(key);
    return i < keys_.size() && keys_[i].frameHeld;
}
bool InputSystem::GetKeyDown(Key key) const {
    const size_t i = Index(key);
    return i < keys_.size() && keys_[i].down;
}
bool InputSystem::GetKeyUp(Key key) const {
    const size_t i = Index(key);
    return i < keys_.size() && keys_[i].up;
}
bool InputSystem::anyKeyDown() const {
    for (const Edge& k : keys_)
        if (k.down) return true;
    return false;
}

bool InputSystem::GetMouseButton(MouseButton b) const {
    return Index(b) < mouseButtons_.size() && mouseButtons_[Index(b)].frameHeld;
}
bool InputSystem::GetMouseButtonDown(MouseButton b) const {
    return Index(b) < mouseButtons_.size() && mouseButtons_[Index(b)].down;
}
bool InputSystem::GetMouseButtonUp(MouseButton b) const {
    return Index(b) < mouseButtons_.size() && mouseButtons_[Index(b)].up;
}

const Touch& InputSystem::GetTouch(int index) const {
    // An index out of range yields this shared default touch, so a caller need not check first. A
    // real result refers into touches_ and is good only until the next NewFrame.
    static const Touch none{};
    if (index < 0 || index >= touchCount()) return none;
    return touches_[static_cast<size_t>(index)];
}

// Null when the id is not on screen this frame. The pointer refers into a list that NewFrame
// rebuilds, so keep the id across frames, not the pointer.
const Pointer* InputSystem::FindPointer(int id) const {
    for (const Pointer& p : pointers_)
        if (p.id == id) return &p;
    return nullptr;
}

bool InputSystem::GetButton(GamepadButton b) const {
    return Index(b) < padButtons_.size() && padButtons_[Index(b)].frameHeld;
}
bool InputSystem::GetButtonDown(GamepadButton b) const {
    return Index(b) < padButtons_.size() && padButtons_[Index(b)].down;
}
bool InputSystem::GetButtonUp(GamepadButton b) const {
    return Index(b) < padButtons_.size() && padButtons_[Index(b)].up;
}

float InputSystem::RawAxisAllPads(GamepadAxis axis) const {
    // The pad pushed furthest wins, so a resting second pad does not cancel the first.
    float best = 0;
    for (const Pad& p : pads_) {
        const float v = p.axes[Index(axis)];
        // Compares sizes but keeps the sign: -0.8 beats 0.5. On a tie the pad earlier in the list
        // stays.
        if (std::fabs(v) > std::fabs(best)) best = v;
    }
    return best;
}

float InputSystem::GetAxisRaw(GamepadAxis axis) const {
    return Index(axis) < frameAxes_.size() ? frameAxes_[Index(axis)] : 0.f;
}

float InputSystem::GetAxis(GamepadAxis axis) const {
    const float v = GetAxisRaw(axis);
    // A trigger stands alone: its size is rescaled and its sign put back.
    if (!IsStickAxis(axis)) return Rescale(std::fabs(v), deadZone_) * (v < 0 ? -1.f : 1.f);
    // Radial: a stick pushed diagonally is not cut off on one axis by the other's dead zone.
    const bool left = axis == GamepadAxis::LeftX || axis == GamepadAxis::LeftY;
    const Vec2 stick(GetAxisRaw(left ? GamepadAxis::LeftX : GamepadAxis::RightX),
                     GetAxisRaw(left ? GamepadAxis::LeftY : GamepadAxis::RightY));
    const float magnitude = glm::length(stick);
    if (magnitude <= deadZone_) return 0;
    // v / magnitude is the axis's share of the direction. With a dead zone of 0.2 and a stick at
    // (0.3, 0.4) the magnitude is 0.5, rescaled to 0.375, so X gives 0.6 * 0.375 = 0.225. The
    // early return above also keeps a centred stick from dividing by zero, provided the dead zone
    // is not negative.
    return std::clamp(v / magnitude * Rescale(magnitude, deadZone_), -1.0f, 1.0f);
}

// ----- actions

void InputSystem::Bind(const std::string& action, InputBinding binding) {
    auto& list = actions_[action];
    // A binding already in the list is not added twice, since ActionAxis would then count it
    // twice. The version rises either way.
    if (std::find(list.begin(), list.end(), binding) == list.end()) list.push_back(binding);
    ++bindingsVersion_;
}

void InputSystem::ClearAction(const std::string& action) {
    actions_.erase(action);
    ++bindingsVersion_;
}
void InputSystem::ClearBindings() {
    actions_.clear();
    ++bindingsVersion_;
}

// Starts from an empty map, so actions added by Bind or LoadBindings are dropped as well. The
// constructor calls this, so a new system already has these defaults.
void InputSystem::ResetBindings() {
    ClearBindings();
    using GB = GamepadButton;
    using GA = GamepadAxis;
    BindKey("accelerate", Key::Up);
    BindKey("accelerate", Key::W);
    BindButton("accelerate", GB::DpadUp);
    BindAxis("accelerate", GA::RightTrigger);
    BindKey("brake", Key::Down);
    BindKey("brake", Key::S);
    BindKey("brake", Key::Space);
    BindButton("brake", GB::DpadDown);
    BindAxis("brake", GA::LeftTrigger);
    BindKey("horn", Key::H);
    BindButton("horn", GB::X);
    BindKey("lights", Key::L);
    BindButton("lights", GB::Y);
    BindKey("next_camera", Key::C);
    BindButton("next_camera", GB::RightShoulder);
    BindKey("direction_left", Key::Left);
    BindKey("direction_left", Key::A);
    BindButton("direction_left", GB::DpadLeft);
    // The scale of -1 makes a tilt to the left positive for this action: LeftX at -0.6 gives 0.6.
    // It also makes the held and edge queries watch the negative flag.
    BindAxis("direction_left", GA::LeftX, -1);
    BindKey("direction_right", Key::Right);
    BindKey("direction_right", Key::D);
    BindButton("direction_right", GB::DpadRight);
    BindAxis("direction_right", GA::LeftX, 1);
    BindKey("pause", Key::P);
    BindButton("pause", GB::Start);
    BindKey("back", Key::Escape);
    BindKey("back", Key::AndroidBack);
    BindButton("back", GB::B);
    BindButton("back", GB::Back);
    BindKey("submit", Key::Enter);
    BindButton("submit", GB::A);
    // Moving the focus over a page's controls.
    BindKey("ui_up", Key::Up);
    BindButton("ui_up", GB::DpadUp);
    BindAxis("ui_up", GA::LeftY, -1);
    BindKey("ui_down", Key::Down);
    BindButton("ui_down", GB::DpadDown);
    BindAxis("ui_down", GA::LeftY, 1);
    BindKey("ui_left", Key::Left);
    BindButton("ui_left", GB::DpadLeft);
    BindAxis("ui_left", GA::LeftX, -1);
    BindKey("ui_right", Key::Right);
    BindButton("ui_right", GB::DpadRight);
    BindAxis("ui_right", GA::LeftX, 1);
    BindKey("ui_next", Key::Tab);
}

// Replaces the bindings of each action named in the map and leaves other actions alone; an empty
// array leaves its action without bindings. `error` is written only on failure.
bool InputSystem::LoadBindings(const Json& map, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!map.is_object()) return fail("the binding map must be an object of action: [bindings]");
    // Everything is read into a separate map first, so a bad entry late in the input leaves the
    // current bindings untouched.
    std::map<std::string, std::vector<InputBinding>, std::less<>> parsed;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it.value().is_array())
            return fail("action '" + it.key() + "': expected an array of bindings");
        auto& list = parsed[it.key()];
        for (const Json& item : it.value()) {
            InputBinding b;
            if (!item.is_string() || !InputBinding::Parse(item.get<std::string>(), b))
                return fail("action '" + it.key() + "': cannot read the binding " + item.dump());
            list.push_back(b);
        }
    }
    for (auto& [name, list] : parsed) actions_[name] = std::move(list);
    ++bindingsVersion_;
    return true;
}

const std::vector<InputBinding>& InputSystem::Bindings(const std::string& action) const {
    // An unknown action gets this shared empty list; find is used because operator[] would add the
    // action to the map.
    static const std::vector<InputBinding> none;
    auto it = actions_.find(action);
    return it == actions_.end() ? none : it->second;
}

bool InputSystem::BindingHeld(const InputBinding& b) const {
    switch (b.kind) {
        case InputBinding::Kind::Key:
            return GetKey(b.key);
        case InputBinding::Kind::MouseButton:
            return GetMouseButton(b.mouseButton);
        case InputBinding::Kind::GamepadButton:
            return GetButton(b.button);
        case InputBinding::Kind::GamepadAxis:
            // For an axis only the sign of `value` matters here: it picks which direction's flag
            // to read. The tilt itself must have passed the press threshold.
            return b.value < 0 ? axisNegNow_[Index(b.axis)] : axisHeldNow_[Index(b.axis)];
    }
    return false;
}

bool InputSystem::BindingDown(const InputBinding& b) const {
    switch (b.kind) {
        case InputBinding::Kind::Key:
            return GetKeyDown(b.key);
        case InputBinding::Kind::MouseButton:
            return GetMouseButtonDown(b.mouseButton);
        case InputBinding::Kind::GamepadButton:
            return GetButtonDown(b.button);
        case InputBinding::Kind::GamepadAxis: {
            const size_t a = Index(b.axis);
            // On now and off last frame; an axis has no press counter, so a flick that comes and
            // goes between two frames is not seen.
            return b.value < 0 ? axisNegNow_[a] && !axisNegPrev_[a]
                               : axisHeldNow_[a] && !axisHeldPrev_[a];
        }
    }
    return false;
}

bool InputSystem::BindingUp(const InputBinding& b) const {
    switch (b.kind) {
        case InputBinding::Kind::Key:
            return GetKeyUp(b.key);
        case InputBinding::Kind::MouseButton:
            return GetMouseButtonUp(b.mouseButton);
        case InputBinding::Kind::GamepadButton:
            return GetButtonUp(b.button);
        case InputBinding::Kind::GamepadAxis: {
            const size_t a = Index(b.axis);
            return b.value < 0 ? !axisNegNow_[a] && axisNegPrev_[a]
                               : !axisHeldNow_[a] && axisHeldPrev_[a];
        }
    }
    return false;
}

// An axis gives its analog value without the press threshold, so an action can have a small value
// while ActionHeld is still false. A tilt against the scale's sign gives a negative value.
float InputSystem::BindingValue(const InputBinding& b) const {
    if (b.kind == InputBinding::Kind::GamepadAxis) return GetAxis(b.axis) * b.value;
    return BindingHeld(b) ? b.value : 0;
}

bool InputSystem::ActionHeld(const std::string& action) const {
    if (stillFrame_) return false;
    for (const InputBinding& b : Bindings(action))
        if (BindingHeld(b)) return true;
    return false;
}

bool InputSystem::ActionDown(const std::string& action) const {
    if (stillFrame_) return false;
    // Down only when no other binding was already holding it.
    bool down = false;
    for (const InputBinding& b : Bindings(action)) {
        // BindingDown must be asked first, as a fresh press is normally held as well. With W held,
        // pressing Up gives no new "accelerate"; pressing both in the same frame gives one.
        if (BindingDown(b))
            down = true;
        else if (BindingHeld(b))
            return false;
    }
    return down;
}

bool InputSystem::ActionUp(const std::string& action) const {
    if (stillFrame_) return false;
    bool up = false;
    for (const InputBinding& b : Bindings(action)) {
        // The action ends only when its last binding lets go: releasing Up while W is still held
        // reports nothing.
        if (BindingHeld(b)) return false;
        if (BindingUp(b)) up = true;
    }
    return up;
}

float InputSystem::ActionAxis(const std::string& action) const {
    if (stillFrame_) return 0;
    float sum = 0;
    for (const InputBinding& b : Bindings(action)) sum += BindingValue(b);
    // Bindings add up before the clamp: a held key worth 1 plus a trigger at 0.5 makes 1.5 and
    // returns 1, while the same key against a stick giving -0.6 returns 0.4.
    return std::clamp(sum, -1.0f, 1.0f);
}

}  // namespace engine

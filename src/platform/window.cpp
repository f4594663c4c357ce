/*
 * Sets up SDL video, the window and its GL context, turns SDL events into calls on the input
 * system, and shows frames at a controlled pace. Create builds everything in a fixed order, and a
 * failure part way drops the half-built Window, whose destructor releases what exists so far.
 * After that a frame loop calls PollEvents to drain the queue and Swap to present. An optional
 * presenter adds a second context that Swap switches to and back from, so the main context is
 * current between calls. Open game controllers live in a static map outside the Window object.
 */
#include "platform/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "platform/input.h"
#include "platform/log.h"
#include "platform/render/gl.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace engine {

namespace {

// The header keeps its handles as void* so that its users need not include SDL. This is the way
// back to the real type.
SDL_Window* Sdl(void* w) {
    return static_cast<SDL_Window*>(w);
}

// A desktop without a display (a build machine, a container) still gets a real GL context.
void ChooseVideoDriver() {
#if !defined(__ANDROID__) && !defined(__APPLE__) && !defined(_WIN32)
    // A driver chosen by the user wins: the hint is set only when this variable and both display
    // variables are missing or empty.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool none = [](const char* v) { return !v || !*v; }(driver);
    const bool noX = !x11 || !*x11;
    const bool noWayland = !wayland || !*wayland;
    if (none && noX && noWayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
#endif
}

// Tries labels first, then physical positions, then the keypad digits. The arithmetic relies on
// Key holding A to Z, Num0 to Num9 and F1 to F12 in unbroken order: SDLK_c is 2 past SDLK_a, so it
// gives Key::A + 2.
Key KeyFromSdl(const SDL_Keysym& sym) {
    // Letters and digits by their label, so the H key sounds the horn on any layout.
    if (sym.sym >= SDLK_a && sym.sym <= SDLK_z)
        return static_cast<Key>(static_cast<int>(Key::A) + (sym.sym - SDLK_a));
    if (sym.sym >= SDLK_0 && sym.sym <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Num0) + (sym.sym - SDLK_0));
    if (sym.scancode >= SDL_SCANCODE_F1 && sym.scancode <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (sym.scancode - SDL_SCANCODE_F1));
    switch (sym.scancode) {
        case SDL_SCANCODE_LEFT:
            return Key::Left;
        case SDL_SCANCODE_RIGHT:
            return Key::Right;
        case SDL_SCANCODE_UP:
            return Key::Up;
        case SDL_SCANCODE_DOWN:
            return Key::Down;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return Key::Enter;
        case SDL_SCANCODE_ESCAPE:
            return Key::Escape;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_DELETE:
            return Key::Delete;
        case SDL_SCANCODE_INSERT:
            return Key::Insert;
        case SDL_SCANCODE_HOME:
            return Key::Home;
        case SDL_SCANCODE_END:
            return Key::End;
        case SDL_SCANCODE_PAGEUP:
            return Key::PageUp;
        case SDL_SCANCODE_PAGEDOWN:
            return Key::PageDown;
        case SDL_SCANCODE_LSHIFT:
            return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT:
            return Key::RightShift;
        case SDL_SCANCODE_LCTRL:
            return Key::LeftCtrl;
        case SDL_SCANCODE_RCTRL:
            return Key::RightCtrl;
        case SDL_SCANCODE_LALT:
            return Key::LeftAlt;
        case SDL_SCANCODE_RALT:
            return Key::RightAlt;
        case SDL_SCANCODE_MINUS:
        case SDL_SCANCODE_KP_MINUS:
            return Key::Minus;
        case SDL_SCANCODE_EQUALS:
        case SDL_SCANCODE_KP_PLUS:
            return Key::Equals;
        case SDL_SCANCODE_COMMA:
            return Key::Comma;
        case SDL_SCANCODE_PERIOD:
            return Key::Period;
        case SDL_SCANCODE_SLASH:
            return Key::Slash;
        // The Android back button arrives as a key because Create sets
        // SDL_HINT_ANDROID_TRAP_BACK_BUTTON.
        case SDL_SCANCODE_AC_BACK:
            return Key::AndroidBack;
        default:
            break;
    }
    // SDL numbers the keypad 1 to 9 in a row and puts 0 after 9, so zero needs its own test.
    // Keypad 3 gives Key::Num1 + 2, the same key as the digit 3 in the main row.
    if (sym.scancode >= SDL_SCANCODE_KP_1 && sym.scancode <= SDL_SCANCODE_KP_9)
        return static_cast<Key>(static_cast<int>(Key::Num1) + (sym.scancode - SDL_SCANCODE_KP_1));
    if (sym.scancode == SDL_SCANCODE_KP_0) return Key::Num0;
    return Key::Unknown;
}

// Returns false and leaves `out` unset for a button with no counterpart here, so PollEvents must
// test the result before it reads `out`.
bool PadButtonFromSdl(Uint8 b, GamepadButton& out) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            out = GamepadButton::A;
            return true;
        case SDL_CONTROLLER_BUTTON_B:
            out = GamepadButton::B;
            return true;
        case SDL_CONTROLLER_BUTTON_X:
            out = GamepadButton::X;
            return true;
        case SDL_CONTROLLER_BUTTON_Y:
            out = GamepadButton::Y;
            return true;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            out = GamepadButton::LeftShoulder;
            return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            out = GamepadButton::RightShoulder;
            return true;
        case SDL_CONTROLLER_BUTTON_BACK:
            out = GamepadButton::Back;
            return true;
        case SDL_CONTROLLER_BUTTON_START:
            out = GamepadButton::Start;
            return true;
        case SDL_CONTROLLER_BUTTON_GUIDE:
            out = GamepadButton::Guide;
            return true;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            out = GamepadButton::LeftStick;
            return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            out = GamepadButton::RightStick;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            out = GamepadButton::DpadUp;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            out = GamepadButton::DpadDown;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            out = GamepadButton::DpadLeft;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            out = GamepadButton::DpadRight;
            return true;
        default:
            return false;
    }
}

// Same contract as PadButtonFromSdl: `out` is written only when the result is true. The value
// itself is scaled in PollEvents.
bool PadAxisFromSdl(Uint8 a, GamepadAxis& out) {
    switch (a) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            out = GamepadAxis::LeftX;
            return true;
        case SDL_CONTROLLER_AXIS_LEFTY:
            out = GamepadAxis::LeftY;
            return true;
        case SDL_CONTROLLER_AXIS_RIGHTX:
            out = GamepadAxis::RightX;
            return true;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            out = GamepadAxis::RightY;
            return true;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            out = GamepadAxis::LeftTrigger;
            return true;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            out = GamepadAxis::RightTrigger;
            return true;
        default:
            return false;
    }
}

// Extra side buttons have no counterpart and give false, which makes PollEvents ignore them.
bool MouseButtonFromSdl(Uint8 b, MouseButton& out) {
    switch (b) {
        case SDL_BUTTON_LEFT:
            out = MouseButton::Left;
            return true;
        case SDL_BUTTON_RIGHT:
            out = MouseButton::Right;
            return true;
        case SDL_BUTTON_MIDDLE:
            out = MouseButton::Middle;
            return true;
        default:
            return false;
    }
}

// Open game controllers by their joystick instance id (what controller events carry).
std::unordered_map<SDL_JoystickID, SDL_GameController*>& Controllers() {
    // The map owns the opened handles. PollEvents adds and removes them as pads come and go, and
    // the Window destructor closes the rest.
    static std::unordered_map<SDL_JoystickID, SDL_GameController*> controllers;
    return controllers;
}

// Uses the steady clock, so a change of the system time cannot stretch or skip a wait in Swap.
// Only differences between two results mean anything.
double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Each failure after the Window object exists copies the SDL error text first and then resets the
// object, because the SDL calls in the destructor may replace that text.
std::unique_ptr<Window> Window::Create(const WindowOptions& options, std::string* error) {
    auto fail = [error](const std::string& what) -> std::unique_ptr<Window> {
        if (error) *error = what;
        return nullptr;
    };
    // Has to run before the video system starts, since SDL picks its driver at that moment.
    ChooseVideoDriver();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        // Kept because a failed second attempt would overwrite it, and the first error says more
        // about the display the user wanted.
        const std::string first = SDL_GetError();
        // A display that cannot be opened (a stale DISPLAY) still leaves the offscreen driver.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
            return fail("cannot start the video system: " + first);
    }
    // Missing controller support is not fatal: the game still runs with keyboard, mouse and touch.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        Log().info("no game controller support: {}", SDL_GetError());

    // The constructor is private, so std::make_unique cannot be used. From here on the destructor
    // takes care of shutting SDL down.
    std::unique_ptr<Window> w(new Window());
    w->driver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    w->offscreen_ = w->driver_ == "offscreen";

    // These attributes must be set before SDL_CreateWindow, because the window's pixel format is
    // chosen from them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // Only a presenter (SetPresenter) ever switches contexts, and it must not flush this one.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RELEASE_BEHAVIOR, SDL_GL_CONTEXT_RELEASE_BEHAVIOR_NONE);
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");

    // With high DPI allowed the drawable can be larger than the window, which is why size and
    // drawableSize are separate queries.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    // Offscreen, a request for fullscreen is dropped here, so fullscreen_ starts as false.
    if (options.fullscreen && !w->offscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         std::max(1, options.width), std::max(1, options.height), flags);
    if (!window) {
        const std::string why = SDL_GetError();
        w.reset();
        return fail("cannot open a window (" +
                    std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver()
                                                            : "no video driver") +
                    "): " + why);
    }
    w->window_ = window;
    w->fullscreen_ = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    // SDL also makes the new context current, which the GL queries below depend on.
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        const std::string why = SDL_GetError();
        w.reset();
        return fail("cannot create an OpenGL ES 3.0 context: " + why);
    }
    w->context_ = context;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Compares the 11 characters of the prefix, so "OpenGL ES 3.2" passes while an ES 2 context or
    // a desktop GL string fails. A null version means that GL gave no answer at all.
    if (!version || std::strncmp(version, "OpenGL ES 3", 11) != 0) {
        const std::string got = version ? version : "nothing";
        w.reset();
        return fail("the GL context is not OpenGL ES 3 (got " + got + ")");
    }
    w->glRenderer_ = renderer ? renderer : "";
    // GL_CONTEXT_RELEASE_BEHAVIOR_KHR: GL_NONE when a switch leaves the context alone.
    GLint behaviour = -1;
    // The value may be queried only where the extension exists. Otherwise behaviour stays -1,
    // which differs from GL_NONE, and switchFlushes_ reports that a switch does flush.
    if (SDL_GL_ExtensionSupported("GL_KHR_context_flush_control"))
        glGetIntegerv(0x82FB, &behaviour);
    w->switchFlushes_ = behaviour != GL_NONE;
    // Records what was obtained, not what was asked for: a driver that refuses the interval leaves
    // vsync_ false, and the automatic cap below then applies.
    w->vsync_ = options.vsync && SDL_GL_SetSwapInterval(1) == 0;
    if (!options.vsync) SDL_GL_SetSwapInterval(0);
    // A maxFps of 30 gives 30 even with vsync, and 0 gives no cap. The automatic -1 gives 0 with
    // vsync and 60 without it.
    w->frameCap_ = options.maxFps >= 0 ? options.maxFps : (w->vsync_ ? 0 : 60);
    // Starts the pacing from now, so the first Swap measures from the window's creation.
    w->lastSwap_ = Seconds();
    w->OpenControllers();
    // The log says "none" for an offscreen window even if frameCap_ holds 60, because Swap does
    // not apply the cap there.
    Log().info("window: {} driver, {}, {}x{} drawable, vsync {}, frame cap {}", w->driver_,
               w->glRenderer_, static_cast<int>(w->drawableSize().x),
               static_cast<int>(w->drawableSize().y), w->vsync_ ? "on" : "off",
               w->offscreen_ || w->frameCap_ == 0 ? "none" : std::to_string(w->frameCap_));
    return w;
}

// Releases in reverse order of creation: pads before their subsystem, contexts before the window,
// the video system last. The null tests matter because a failed Create destroys a Window that has
// only some of these.
Window::~Window() {
    for (auto& [id, pad] : Controllers()) SDL_GameControllerClose(pad);
    Controllers().clear();
    if (presentContext_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(presentContext_));
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(Sdl(window_));
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Window::OpenControllers() {
    // Pads plugged in before start arrive as device-added events too; nothing to do here but
    // make sure the events are delivered.
    SDL_GameControllerEventState(SDL_ENABLE);
}

Vec2 Window::size() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(Sdl(window_), &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

Vec2 Window::drawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(Sdl(window_), &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

// A width of zero gives 1, which avoids a division by zero. A 2560 pixel drawable in a 1280 pixel
// window gives 2.
float Window::pixelScale() const {
    const Vec2 s = size();
    return s.x > 0 ? drawableSize().x / s.x : 1.0f;
}

void Window::SetFullscreen(bool on) {
    // Nothing is on screen, so only the flag changes. ToggleFullscreen and fullscreen() still
    // behave consistently.
    if (offscreen_) {
        fullscreen_ = on;
        return;
    }
    // The flag follows only a successful switch, so after a failure the next toggle tries the same
    // change again.
    if (SDL_SetWindowFullscreen(Sdl(window_), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        fullscreen_ = on;
    else
        Log().warn("cannot switch fullscreen: {}", SDL_GetError());
}

void Window::SetTitle(const std::string& title) {
    SDL_SetWindowTitle(Sdl(window_), title.c_str());
}

void Window::SetSize(int width, int height) {
    if (fullscreen_) return;
    // At least one pixel each way, the same lower limit that Create uses.
    SDL_SetWindowSize(Sdl(window_), std::max(1, width), std::max(1, height));
}

WindowEvents Window::PollEvents(World& world) {
    return PollEvents(world.Get<InputSystem>(), world.Get<UISystem>());
}

// Empties the whole SDL queue in one call and folds it into three flags, so several resizes in one
// frame show up as a single `resized`. With a null `input` the queue is still drained and window
// events still count.
WindowEvents Window::PollEvents(InputSystem* input, UISystem* ui) {
    WindowEvents events;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
            case SDL_APP_TERMINATING:
                events.quit = true;
                break;
            // Going to the background and coming back on a mobile system is passed on as
            // minimising and restoring, so the input system has one signal for both.
            case SDL_APP_WILLENTERBACKGROUND:
                if (input) input->FeedMinimized(true);
                events.focusChanged = true;
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                if (input) input->FeedMinimized(false);
                events.focusChanged = true;
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        if (input) input->FeedFocus(e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
                        events.focusChanged = true;
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                        // Restored and maximized both mean that the window is visible again, so
                        // both feed false.
                        if (input)
                            input->FeedMinimized(e.window.event == SDL_WINDOWEVENT_MINIMIZED);
                        events.focusChanged = true;
                        break;
                    // SDL sends this for a resize by the user and also for one made through
                    // SetSize or a fullscreen switch.
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        events.resized = true;
                        break;
                    case SDL_WINDOWEVENT_CLOSE:
                        events.quit = true;
                        break;
                    default:
                        break;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const bool down = e.type == SDL_KEYDOWN;
                // Repeats are ignored, or holding F11 would flip the mode over and over. The key
                // is still passed on to the input system below.
                if (down && !e.key.repeat && e.key.keysym.scancode == SDL_SCANCODE_F11)
                    ToggleFullscreen();
                const Key key = KeyFromSdl(e.key.keysym);
                // A held key gives one press and one release: only repeated downs are dropped, and
                // a release always gets through.
                if (input && key != Key::Unknown && !(down && e.key.repeat))
                    input->FeedKey(key, down);
                break;
            }
            case SDL_MOUSEMOTION:
                // SDL also invents mouse events from touches. They are skipped here, for the
                // buttons and for the wheel, because the finger events below already report the
                // same touch.
                if (input && e.motion.which != SDL_TOUCH_MOUSEID)
                    input->FeedMouseMove(
                        {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                // Set only if MouseButtonFromSdl returns true. That call stands last in the
                // condition, so the body never reads an unset button.
                MouseButton b;
                if (input && e.button.which != SDL_TOUCH_MOUSEID &&
                    MouseButtonFromSdl(e.button.button, b))
                    input->FeedMouseButton(
                        b, e.type == SDL_MOUSEBUTTONDOWN,
                        {static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
                break;
            }
            case SDL_MOUSEWHEEL:
                if (input && e.wheel.which != SDL_TOUCH_MOUSEID) {
                    // With reversed scrolling SDL reports the opposite sign. Multiplying by -1
                    // gives the input system the same direction on every setup.
                    const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
                    input->FeedMouseWheel({e.wheel.preciseX * flip, e.wheel.preciseY * flip});
                }
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                if (input) {
                    // SDL gives touch positions as fractions of the window. They are scaled to the
                    // units of the mouse: 0.5 across a 1280 wide window is 640.
                    const Vec2 s = size();
                    const Vec2 p{e.tfinger.x * s.x, e.tfinger.y * s.y};
                    const auto finger = static_cast<std::int64_t>(e.tfinger.fingerId);
                    if (e.type == SDL_FINGERDOWN)
                        input->FeedTouchDown(finger, p);
                    else if (e.type == SDL_FINGERMOTION)
                        input->FeedTouchMove(finger, p);
                    else
                        input->FeedTouchUp(finger, p);
                }
                break;
            case SDL_CONTROLLERDEVICEADDED: {
                // In this event `which` is a device index, while the removal, button and axis
                // events carry the instance id. The id can only be read once the pad is open.
                SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which);
                if (!pad) break;
                const SDL_JoystickID id =
                    SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
                if (Controllers().count(id)) {
                    // SDL counts how often a controller is opened, so this drops only the extra
                    // reference and the handle in the map stays valid.
                    SDL_GameControllerClose(pad);  // already open (reported twice)
                    break;
                }
                Controllers()[id] = pad;
                if (input) input->FeedGamepadConnected(id);
                Log().info("game controller connected: {}",
                           SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "unnamed");
                break;
            }
            case SDL_CONTROLLERDEVICEREMOVED: {
                auto it = Controllers().find(e.cdevice.which);
                // Pads that were never opened here are ignored, so the input system hears of a
                // disconnection only for a pad in the map.
                if (it == Controllers().end()) break;
                SDL_GameControllerClose(it->second);
                Controllers().erase(it);
                // Takes the id from the event because the iterator is no longer valid after the
                // erase.
                if (input) input->FeedGamepadDisconnected(e.cdevice.which);
                break;
            }
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                GamepadButton b;
                if (input && PadButtonFromSdl(e.cbutton.button, b))
                    input->FeedGamepadButton(e.cbutton.which, b,
                                             e.type == SDL_CONTROLLERBUTTONDOWN);
                break;
            }
            case SDL_CONTROLLERAXISMOTION: {
                GamepadAxis a;
                // Raw values run from -32768 to 32767. The lowest would come out just under -1, so
                // it is clamped; 16384 gives about 0.5.
                if (input && PadAxisFromSdl(e.caxis.axis, a))
                    input->FeedGamepadAxis(e.caxis.which, a,
                                           std::clamp(e.caxis.value / 32767.0f, -1.0f, 1.0f));
                break;
            }
            default:
                break;
        }
    }
    // Compared once after the queue is empty, so a burst of resize events causes one update. It
    // also sets the size on the first call, when there may have been no resize event.
    if (ui) {
        const Vec2 s = size();
        if (s != ui->screenSize()) ui->SetScreenSize(s);
    }
    return events;
}

// Creates the second context on first use and keeps it, so a later call only replaces the draw
// function. It expects the main context to be current and makes it current again before returning.
bool Window::SetPresenter(std::function<void()> draw, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        // Creating a context also switches to it, so a failure has to hand the main context back
        // explicitly.
        SDL_GL_MakeCurrent(Sdl(window_), static_cast<SDL_GLContext>(context_));
        return false;
    };
    if (!presentContext_) {
        // Sharing applies to whichever context is current at creation. It is turned off again
        // right after, so that a context made later does not share by accident.
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        SDL_GLContext shared = SDL_GL_CreateContext(Sdl(window_));
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        if (!shared) return fail(std::string("no second GL context: ") + SDL_GetError());
        presentContext_ = shared;
        // Runs while the new context is current, since Swap presents from that one and needs the
        // same vsync setting.
        SDL_GL_SetSwapInterval(vsync_ ? 1 : 0);
    }
    presenter_ = std::move(draw);
    if (SDL_GL_MakeCurrent(Sdl(window_), static_cast<SDL_GLContext>(context_)) != 0)
        return fail(std::string("cannot make the GL context current again: ") + SDL_GetError());
    // SDL waits for the X server before every switch, a round trip twice a frame; GLX's own
    // switch does not. Used only when the context current now is GLX's and is this one.
    using Current = void* (*)();
    using Drawable = unsigned long (*)();
    auto context = reinterpret_cast<Current>(SDL_GL_GetProcAddress("glXGetCurrentContext"));
    auto display = reinterpret_cast<Current>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
    auto drawable = reinterpret_cast<Drawable>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
    // All three functions must exist before context() is called. If SDL draws through EGL on X11,
    // the current GLX context is not context_, the handles stay null and MakeCurrent goes through
    // SDL.
    if (driver_ == "x11" && context && display && drawable && context() == context_) {
        glxMakeCurrent_ = SDL_GL_GetProcAddress("glXMakeCurrent");
        glxDisplay_ = display();
        glxDrawable_ = drawable();
    }
    return true;
}

// Switches contexts on the same window. The GLX path does not tell SDL about the change, so Swap
// must return to context_ before other code runs, or SDL's own record of the current context would
// be wrong.
void Window::MakeCurrent(void* context) {
    using Switch = int (*)(void*, unsigned long, void*);
    if (glxMakeCurrent_ && glxDisplay_ && glxDrawable_)
        reinterpret_cast<Switch>(glxMakeCurrent_)(glxDisplay_, glxDrawable_, context);
    else
        SDL_GL_MakeCurrent(Sdl(window_), static_cast<SDL_GLContext>(context));
}

void Window::ClearPresenter() {
    presenter_ = nullptr;
    // Its context goes too: it may hold views of the objects its presenter drew from.
    if (presentContext_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(presentContext_));
    // Null makes the next SetPresenter create a new context instead of using the deleted one.
    presentContext_ = nullptr;
    // Leaves the main context current whatever the deletion did, so the caller can go on drawing.
    SDL_GL_MakeCurrent(Sdl(window_), static_cast<SDL_GLContext>(context_));
}

// Presents one frame and then waits if a cap applies. With a presenter the back buffer is filled
// in the second context, and the main context is current again on return.
void Window::Swap() {
    if (presenter_) {
        MakeCurrent(presentContext_);
        presenter_();
        // Nothing shows an offscreen swap, which then hands nothing over: what was drawn must
        // be there for the main context to read.
        if (offscreen_) glFinish();
        // Called while the second context is current, so the flush that belongs to a swap covers
        // the presenter's drawing and not the main context's pending work.
        SDL_GL_SwapWindow(Sdl(window_));
        MakeCurrent(context_);
        // The frame the main context drew since the last swap goes to the raster threads now.
        glFlush();
    } else {
        SDL_GL_SwapWindow(Sdl(window_));
    }
    if (!offscreen_ && frameCap_ > 0) {
        // The wait runs to a deadline instead of lasting a fixed time, so the time spent on
        // drawing counts towards it. At 60 frames a second with the last swap at 10.000 s, the
        // deadline is 10.0167 s, and arriving at 10.010 s sleeps 6.7 ms.
        const double next = lastSwap_ + 1.0 / frameCap_;
        const double now = Seconds();
        if (next > now) std::this_thread::sleep_for(std::chrono::duration<double>(next - now));
        // Storing the deadline and not the wake-up time keeps small oversleeps from adding up. The
        // second value limits the arrears to one frame: if a frame from 10.000 s ends at 10.050 s,
        // this stores 10.033 s, so one frame may follow at once but there is no burst of catching
        // up.
        lastSwap_ = std::max(next, Seconds() - 1.0 / frameCap_);
    } else {
        // Without a cap there is no wait, and the time of this swap is simply recorded.
        lastSwap_ = Seconds();
    }
}

}  // namespace engine

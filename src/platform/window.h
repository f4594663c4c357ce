// The game's window and its OpenGL ES 3.0 context, on SDL2. With no display the context is
// made by the offscreen video driver (EGL, no window on screen), so rendering and screenshots
// work on a build machine; a headless run makes no Window at all.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/math.h"

namespace engine {

class World;
class InputSystem;
class UISystem;

struct WindowOptions {
    std::string title = "Passenger Rail";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    // Swap sleeps so frames come no faster than this many a second; 0 never waits. The
    // default waits for 60 only when vsync cannot be had, so a frame never busy-loops. The
    // offscreen driver is never capped: tests and benchmarks run as fast as they can.
    int maxFps = kMaxFpsAuto;
    static constexpr int kMaxFpsAuto = -1;
};

// What PollEvents saw since the previous call.
struct WindowEvents {
    bool quit = false;          // the window was closed or the system asked the game to stop
    bool resized = false;       // size() and drawableSize() changed
    bool focusChanged = false;  // the pause signal went to the input model
};

class Window {
  public:
    // Null with a message in `error` when no GL ES 3.0 context can be made.
    static std::unique_ptr<Window> Create(const WindowOptions& options, std::string* error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Window pixels (what pointer positions use) and the GL drawable in device pixels.
    Vec2 size() const;
    Vec2 drawableSize() const;
    // Device pixels per window pixel (2 on a retina screen).
    float pixelScale() const;
    // The offscreen video driver: a real context, but nothing is shown.
    bool offscreen() const { return offscreen_; }
    const std::string& videoDriver() const { return driver_; }
    const std::string& glRenderer() const { return glRenderer_; }
    bool vsync() const { return vsync_; }
    // The frame cap in force: 0 for none.
    int frameCap() const { return frameCap_; }

    bool fullscreen() const { return fullscreen_; }
    void SetFullscreen(bool on);
    void ToggleFullscreen() { SetFullscreen(!fullscreen_); }
    void SetTitle(const std::string& title);
    // Window pixels; ignored in fullscreen.
    void SetSize(int width, int height);

    // Feeds every pending SDL event to the input model (when given), keeps the UI's screen
    // size and safe area in step with the window, and toggles fullscreen on F11.
    WindowEvents PollEvents(InputSystem* input, UISystem* ui = nullptr);
    // The same with the world's InputSystem and UISystem, whichever are provided.
    WindowEvents PollEvents(World& world);

    // Shows the frame; waits for vsync (or sleeps to the frame cap without it).
    void Swap();

    // From now on each Swap first runs `draw` with a second GL context current, one sharing
    // the first one's textures and programs, to fill the back buffer. Unless the GL flushes a
    // context it switches away from (switchFlushes), the swap then waits only for what `draw`
    // drew, not for what the first context drew since the last swap: on software GL that goes
    // to the driver's raster threads after the swap. False when no second context can be made.
    bool SetPresenter(std::function<void()> draw, std::string* error = nullptr);
    bool switchFlushes() const { return switchFlushes_; }
    void ClearPresenter();
    bool hasPresenter() const { return presenter_ != nullptr; }

    // Opaque SDL handles for the renderer.
    void* sdlWindow() const { return window_; }
    void* glContext() const { return context_; }

  private:
    Window() = default;
    void OpenControllers();
    void* window_ = nullptr;
    void* context_ = nullptr;
    void* presentContext_ = nullptr;
    std::function<void()> presenter_;
    // GLX's own switch when SDL draws through GLX (SDL's waits for the X server each time).
    void* glxMakeCurrent_ = nullptr;
    void* glxDisplay_ = nullptr;
    unsigned long glxDrawable_ = 0;
    void MakeCurrent(void* context);
    bool offscreen_ = false;
    bool fullscreen_ = false;
    bool vsync_ = false;
    bool switchFlushes_ = true;
    int frameCap_ = 60;
    double lastSwap_ = 0;
    std::string driver_;
    std::string glRenderer_;
};

}  // namespace engine

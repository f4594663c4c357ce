// The OpenGL ES 3.0 renderer: draws the world's cameras (sky, lit and fogged meshes batched
// into instanced calls, particles, motion blur) and then the UI's canvases, once a frame
// after everything else has moved. A headless run provides no Renderer; nothing in the game
// needs one (meshes, cameras, lights and particles all work without it).
//
//   auto window = engine::Window::Create({}, &error);
//   auto& renderer = world.Provide(engine::Renderer::Create(*window, {}, &error));
//   each frame: window->PollEvents(world); world.Step(dt); window->Swap();
#pragma once

#include <memory>
#include <string>

#include "platform/render/image.h"
#include "platform/world.h"

namespace engine {

class Window;

// How a drawn frame reaches the window.
enum class Presentation {
    Auto,        // a frame later on software GL in a window (where it pays), else direct
    Direct,      // drawn into the window's back buffer; the swap shows it
    FrameLater,  // drawn into a picture of the renderer's own, copied to the back buffer when
                 // the next frame starts drawing: the swap shows the frame before the last
};

struct RendererOptions {
    std::string regularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string boldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::string iconFont = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";
    // Software GL's swap waits for the driver's raster threads to finish the frame, so in a
    // window binning and raster would take turns; a frame later they overlap (one frame more
    // between input and screen).
    Presentation presentation = Presentation::Auto;
};

// What the last frame drew.
struct RenderStats {
    int drawCalls = 0;
    int objectsDrawn = 0;   // mesh renderers and instanced placements
    int objectsCulled = 0;  // outside the view or beyond their layer's cull distance
    long triangles = 0;
    long vertices = 0;
    int particles = 0;
    int uiQuads = 0;
    int cameras = 0;
    double cpuMilliseconds = 0;  // the caller's time inside Render (software GL: most of it)
};

class Renderer : public System {
  public:
    // Null with a message when a shader does not compile or a font cannot be read. The
    // window's GL context must stay current.
    static std::unique_ptr<Renderer> Create(Window& window, const RendererOptions& options = {},
                                            std::string* error = nullptr);
    ~Renderer() override;

    int order() const override { return 1000; }  // after UI layout and every other system
    void BeginFrame(World& world) override;      // cameras learn the screen size
    void AfterLateUpdate(World& world) override { Render(world); }
    void OnComponentDestroyed(Component* c) override;

    // Draws the world into the window's back buffer now.
    void Render(World& world);

    // The frame as drawn by the last Render, rows from the top.
    Bitmap ReadPixels() const;
    // What the window's back buffer holds, which the next Swap shows: the frame before the
    // last one drawn when frames are presented a frame later, else the same as ReadPixels.
    Bitmap ReadWindowPixels() const;
    bool presentsFrameLater() const;
    bool SaveScreenshot(const std::string& path, std::string* error = nullptr) const;
    // Saved at the end of the next drawn frame (that frame, however it is presented); the
    // result is logged.
    void RequestScreenshot(const std::string& path);
    bool screenshotPending() const;

    // Waits until the GL has finished the frame (software GL draws behind the caller's back);
    // for timing.
    void Finish() const;

    const RenderStats& stats() const;
    Window& window() const;
    bool drawUI = true;

  private:
    struct Impl;
    explicit Renderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine

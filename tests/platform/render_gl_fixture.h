// A real GL ES context (the offscreen video driver on a machine without a display) shared by
// every rendering test of the binary, and a world with input, UI and a renderer per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/input.h"
#include "platform/render/image.h"
#include "platform/render/renderer.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/world.h"

namespace engine {

// Made once and never closed: closing the context unloads the GL driver before the leak
// checker runs, and the driver's own leftovers could then not be told from ours.
inline Window* SharedTestWindow(std::string* error) {
    static std::string failure;
    static Window* window = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        return Window::Create({}, &failure).release();
    }();
    if (error) *error = failure;
    return window;
}

class GlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        window_ = SharedTestWindow(&error);
        ASSERT_NE(window_, nullptr) << "no GL ES 3.0 context could be made (the offscreen video "
                                       "driver, EGL and Mesa's llvmpipe are needed): "
                                    << error;
        world_ = std::make_unique<World>();
        world_->Provide(std::make_unique<InputSystem>());
        world_->Provide(std::make_unique<UISystem>());
        auto renderer = Renderer::Create(*window_, {}, &error);
        ASSERT_NE(renderer, nullptr) << error;
        renderer_ = &world_->Provide(std::move(renderer));
    }
    void TearDown() override { world_.reset(); }

    Bitmap DrawFrames(int frames) {
        for (int i = 0; i < frames; ++i) {
            window_->PollEvents(*world_);
            world_->Step(1.0 / 60.0);
        }
        return renderer_->ReadPixels();
    }

    Window* window_ = nullptr;
    std::unique_ptr<World> world_;
    Renderer* renderer_ = nullptr;
};

inline float Brightness(const Color& c) {
    return (c.r + c.g + c.b) / 3;
}
inline float ColorDistance(const Color& a, const Color& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

}  // namespace engine

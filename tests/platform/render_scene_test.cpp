// The engine's test scene drawn offscreen by the real GL ES renderer, checked by coarse
// colours where the sky, the ground and the UI belong.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/input.h"
#include "platform/render/camera.h"
#include "platform/render/environment.h"
#include "platform/render/renderer.h"
#include "platform/render/test_scene.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/world.h"

namespace engine {
namespace {

float Brightness(const Color& c) {
    return (c.r + c.g + c.b) / 3;
}
float Distance(const Color& a, const Color& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// One window and renderer for the whole suite: making a GL context is the slow part.
class RenderSceneTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        window_ = Window::Create({}, &error).release();
        ASSERT_NE(window_, nullptr) << "no GL ES 3.0 context could be made (offscreen driver, "
                                       "EGL and Mesa's llvmpipe are needed): "
                                    << error;
    }
    static void TearDownTestSuite() {
        delete window_;
        window_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(window_, nullptr);
        world_ = std::make_unique<World>();
        world_->Provide(std::make_unique<InputSystem>());
        world_->Provide(std::make_unique<UISystem>());
        std::string error;
        auto renderer = Renderer::Create(*window_, {}, &error);
        ASSERT_NE(renderer, nullptr) << error;
        renderer_ = &world_->Provide(std::move(renderer));
    }

    Bitmap DrawFrames(int frames) {
        for (int i = 0; i < frames; ++i) {
            window_->PollEvents(*world_);
            world_->Step(1.0 / 60.0);
        }
        return renderer_->ReadPixels();
    }

    static Window* window_;
    std::unique_ptr<World> world_;
    Renderer* renderer_ = nullptr;
};

Window* RenderSceneTest::window_ = nullptr;

TEST_F(RenderSceneTest, SkyGroundAndUiAreWhereTheyBelong) {
    BuildEngineTestScene(*world_);
    const Bitmap frame = DrawFrames(3);
    ASSERT_EQ(frame.width, 1280);
    ASSERT_EQ(frame.height, 720);
    const std::string out = std::string(PR_TEST_BINARY_DIR) + "/engine_test_scene.png";
    std::string error;
    EXPECT_TRUE(SavePng(frame, out, &error)) << error;

    // Top corners: sky, blue above the title panel's sides.
    for (int x0 : {20, 1000}) {
        const Color sky = frame.Average(x0, 2, x0 + 200, 12);
        EXPECT_GT(sky.b, sky.r + 0.1f) << "top at x " << x0 << " is not sky: " << sky.ToHex();
        EXPECT_GT(Brightness(sky), 0.45f);
    }
    // Bottom middle: meadow, green over red and blue.
    const Color ground = frame.Average(560, 660, 720, 712);
    EXPECT_GT(ground.g, ground.r + 0.05f) << ground.ToHex();
    EXPECT_GT(ground.g, ground.b + 0.1f) << ground.ToHex();

    // The title panel (near white) stands out from the sky beside it; the button is blue.
    const Color title =
        frame.Average(EngineTestSceneLayout::kTitleX - 280, EngineTestSceneLayout::kTitleY - 20,
                      EngineTestSceneLayout::kTitleX - 240, EngineTestSceneLayout::kTitleY + 20);
    EXPECT_GT(Brightness(title), 0.85f) << title.ToHex();
    EXPECT_GT(Distance(title, frame.Average(20, 40, 60, 70)), 0.15f);
    // Title text: dark ink in the middle of the panel, so the panel is not a blank box.
    float darkest = 1;
    for (int x = 400; x < 880; ++x)
        darkest = std::min(
            darkest, Brightness(frame.At(x, static_cast<int>(EngineTestSceneLayout::kTitleY))));
    EXPECT_LT(darkest, 0.35f) << "no title text drawn";
    const Color button =
        frame.Average(EngineTestSceneLayout::kButtonX + 30, EngineTestSceneLayout::kButtonY - 20,
                      EngineTestSceneLayout::kButtonX + 70, EngineTestSceneLayout::kButtonY - 12);
    EXPECT_GT(button.b, button.r + 0.3f) << button.ToHex();

    // Not blank anywhere: the middle band has real variety (track, trees, train).
    float lo = 1, hi = 0;
    for (int x = 0; x < 1280; x += 8) {
        const float b = Brightness(frame.At(x, 420));
        lo = std::min(lo, b);
        hi = std::max(hi, b);
    }
    EXPECT_GT(hi - lo, 0.3f);
    const RenderStats& stats = renderer_->stats();
    EXPECT_GT(stats.objectsDrawn, 200);
    EXPECT_GT(stats.uiQuads, 20);
}

}  // namespace
}  // namespace engine

// The engine's test scene drawn offscreen by the real GL ES renderer, checked by coarse
// colours where the sky, the ground and the UI belong.
#include <string>

#include "platform/render/renderer.h"
#include "platform/render/test_scene.h"
#include "render_gl_fixture.h"

namespace engine {
namespace {

using RenderSceneTest = GlTest;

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
    EXPECT_GT(ColorDistance(title, frame.Average(20, 40, 60, 70)), 0.15f);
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

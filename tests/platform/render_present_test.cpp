// What the window is given to show, read back from a real offscreen GL ES context: drawn
// frames reach the back buffer whole, at once or (software GL in a window) one swap later,
// and screenshots get the frame they asked for however frames are presented.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/environment.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "render_gl_fixture.h"

namespace engine {
namespace {

class PresentTest : public GlTest {
  protected:
    // A world of its own with a renderer presenting as asked: a lit box that moves and a
    // background that changes colour each frame, so no two frames look alike.
    void Start(Presentation presentation) {
        world_ = std::make_unique<World>();
        world_->Provide(std::make_unique<InputSystem>());
        world_->Provide(std::make_unique<UISystem>());
        RendererOptions options;
        options.presentation = presentation;
        std::string error;
        auto renderer = Renderer::Create(*window_, options, &error);
        ASSERT_NE(renderer, nullptr) << error;
        renderer_ = &world_->Provide(std::move(renderer));
        camera_ = &world_->CreateGameObject("Camera").AddComponent<Camera>();
        camera_->clearFlags = CameraClear::SolidColor;
        RenderScene::Of(*world_).environment.fogMode = FogMode::Off;
        GameObject& sun = world_->CreateGameObject("Sun");
        sun.transform().SetEulerAngles({50, 30, 0});
        sun.AddComponent<Light>();
        box_ = &world_->CreateGameObject("Box");
        box_->transform().SetEulerAngles({20, 35, 0});
        auto& r = box_->AddComponent<MeshRenderer>();
        r.mesh = "box";
        r.material.color = Color(0.9f, 0.6f, 0.2f, 1);
    }

    // Draws frame `i` and returns it as drawn.
    Bitmap Draw(int i) {
        camera_->backgroundColor = Color(0.1f * (i % 8), 0.2f, 1 - 0.1f * (i % 8), 1);
        box_->transform().SetPosition({-2 + 0.5f * i, 0, 6});
        window_->PollEvents(*world_);
        world_->Step(1.0 / 60.0);
        return renderer_->ReadPixels();
    }

    static bool Same(const Bitmap& a, const Bitmap& b) {
        return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
    }

    Camera* camera_ = nullptr;
    GameObject* box_ = nullptr;
};

TEST_F(PresentTest, TheSwapShowsEachFrameWholeAtOnceOrOneFrameLater) {
    struct Case {
        Presentation presentation;
        bool frameLater;
    };
    for (const Case& c : {Case{Presentation::Direct, false}, Case{Presentation::FrameLater, true},
                          Case{Presentation::Auto, false}}) {
        SCOPED_TRACE(c.frameLater ? "a frame later" : "direct");
        Start(c.presentation);
        if (HasFatalFailure()) return;
        EXPECT_EQ(renderer_->presentsFrameLater(), c.frameLater)
            << "offscreen, only an explicit request presents a frame later";
        std::vector<Bitmap> drawn;
        for (int i = 0; i < 5; ++i) {
            drawn.push_back(Draw(i));
            ASSERT_GT(drawn.back().width, 0);
            if (i > 0) {
                ASSERT_FALSE(Same(drawn[i], drawn[i - 1])) << "frames must differ";
            }
            window_->Swap();
            // What this swap showed: the frame just drawn, or the one before it.
            const Bitmap shown = renderer_->ReadWindowPixels();
            if (!c.frameLater) {
                EXPECT_TRUE(Same(shown, drawn[i])) << "frame " << i;
            } else if (i == 0) {
                EXPECT_LT(Brightness(shown.Average(0, 0, 1279, 719)), 0.01f)
                    << "nothing drawn before the first frame: black";
            } else {
                EXPECT_TRUE(Same(shown, drawn[i - 1])) << "frame " << i;
            }
        }
        world_.reset();
    }
}

TEST_F(PresentTest, ScreenshotsGetTheFrameAskedForWhenFramesAreShownLater) {
    Start(Presentation::FrameLater);
    if (HasFatalFailure()) return;
    const Bitmap first = Draw(0);
    window_->Swap();
    const Bitmap before = Draw(1);
    window_->Swap();

    // Asked for before the frame: written at its end.
    const std::string path = std::string(PR_TEST_BINARY_DIR) + "/present_requested.png";
    std::filesystem::remove(path);
    renderer_->RequestScreenshot(path);
    const Bitmap asked = Draw(2);
    std::string error;
    Bitmap saved;
    ASSERT_TRUE(LoadImageFile(path, saved, &error)) << error;
    EXPECT_TRUE(Same(saved, asked));
    EXPECT_FALSE(Same(saved, first)) << "not the frame the window shows meanwhile";
    EXPECT_TRUE(Same(renderer_->ReadWindowPixels(), first));

    // Saved right after the frame, before the swap (as --screenshot does).
    const std::string now = std::string(PR_TEST_BINARY_DIR) + "/present_now.png";
    ASSERT_TRUE(renderer_->SaveScreenshot(now, &error)) << error;
    ASSERT_TRUE(LoadImageFile(now, saved, &error)) << error;
    EXPECT_TRUE(Same(saved, asked));
    window_->Swap();
    EXPECT_TRUE(Same(renderer_->ReadWindowPixels(), before)) << "the swap showed frame 1";
    Draw(3);
    window_->Swap();
    EXPECT_TRUE(Same(renderer_->ReadWindowPixels(), asked)) << "the next one shows frame 2";
    world_.reset();
}

// A window that changes size: the frame drawn at the old size is shown stretched to the new
// one, and the next frames are drawn at the new size.
TEST_F(PresentTest, FramesShownLaterFollowTheWindowsSize) {
    Start(Presentation::FrameLater);
    if (HasFatalFailure()) return;
    Draw(0);
    window_->Swap();
    window_->SetSize(640, 480);
    const Bitmap small = Draw(1);
    EXPECT_EQ(small.width, 640);
    EXPECT_EQ(small.height, 480);
    window_->Swap();
    const Bitmap next = Draw(2);
    window_->Swap();
    EXPECT_TRUE(Same(renderer_->ReadWindowPixels(), small));
    EXPECT_FALSE(Same(next, small));
    window_->SetSize(1280, 720);
    Draw(3);
    world_.reset();
}

}  // namespace
}  // namespace engine

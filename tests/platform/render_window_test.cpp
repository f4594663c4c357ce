// The window as a build machine has it: the offscreen driver with a real GL ES context; and the
// rendering components working with no renderer at all, as a headless run has them.
#include <gtest/gtest.h>

#include "platform/render/camera.h"
#include "platform/render/environment.h"
#include "platform/render/particles.h"
#include "platform/render/test_scene.h"
#include "render_gl_fixture.h"

namespace engine {
namespace {

TEST(Window, OffscreenContextHasTheDefaultSizeAndFollowsResizes) {
    std::string error;
    Window* window = SharedTestWindow(&error);
    ASSERT_NE(window, nullptr) << error;
    EXPECT_TRUE(window->offscreen());
    EXPECT_NE(window->glRenderer(), "");
    EXPECT_EQ(window->size(), Vec2(1280, 720));
    EXPECT_EQ(window->drawableSize(), Vec2(1280, 720));
    EXPECT_FLOAT_EQ(window->pixelScale(), 1);

    InputSystem input;
    UISystem ui;
    ui.SetScreenSize({1, 1});
    const WindowEvents events = window->PollEvents(&input, &ui);
    EXPECT_FALSE(events.quit);
    EXPECT_EQ(ui.screenSize(), Vec2(1280, 720)) << "the UI lays out for the window";

    window->SetSize(1024, 600);
    window->PollEvents(&input, &ui);
    EXPECT_EQ(window->size(), Vec2(1024, 600));
    EXPECT_EQ(window->drawableSize(), Vec2(1024, 600));
    EXPECT_EQ(ui.screenSize(), Vec2(1024, 600));
    window->SetSize(1280, 720);
    window->PollEvents(&input, &ui);
    EXPECT_EQ(window->size(), Vec2(1280, 720));

    // Fullscreen has no meaning offscreen, but the setting round-trips.
    window->ToggleFullscreen();
    EXPECT_TRUE(window->fullscreen());
    window->SetFullscreen(false);
    EXPECT_FALSE(window->fullscreen());
}

TEST(Headless, TheTestSceneRunsWithoutARenderer) {
    World world;
    world.Provide(std::make_unique<InputSystem>());
    world.Provide(std::make_unique<UISystem>());
    BuildEngineTestScene(world);
    for (int i = 0; i < 30; ++i) world.Step(1.0 / 60.0);

    RenderScene& scene = RenderScene::Of(world);
    EXPECT_GT(scene.meshRenderers.size(), 300u);
    ASSERT_EQ(scene.particleEmitters.size(), 1u);
    EXPECT_FALSE(scene.particleEmitters[0]->particles().empty()) << "smoke keeps rising";

    // The main camera's ray through the bottom middle of the screen meets the ground ahead.
    Camera* camera = Camera::main(world);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->gameObject().name(), "Main Camera");
    const Ray ray = camera->ScreenPointToRay({640, 700});
    ASSERT_LT(ray.direction.y, 0);
    const Vec3 hit = ray.GetPoint(-ray.origin.y / ray.direction.y);
    const Vec3 eye = camera->transform().position();
    EXPECT_GT(glm::dot(hit - eye, camera->transform().forward()), 0) << "in front";
    EXPECT_LT(glm::length(hit - eye), 20) << "close below the view";
    // And a point of the sky above the horizon never meets it.
    EXPECT_GT(camera->ScreenPointToRay({640, 20}).direction.y, 0);
}

}  // namespace
}  // namespace engine

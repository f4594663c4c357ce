// The games service's screens and the reminder notice drawn by the real renderer over the
// engine's meadow; the pictures are kept beside the test binary.
#include <cstdlib>

#include "platform/render/image.h"
#include "platform/render/renderer.h"
#include "platform/render/test_scene.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "services_world.h"

namespace {

// Each test gets a running world with an off-screen window, a renderer and the meadow behind the
// service pages. A test opens a page through the hooks, lets Draw step the world and save the
// picture, then has Middle sample a page element by its path.
class ServicePagesPicture : public ServicesWorld {
  protected:
    void SetUp() override {
        ServicesWorld::SetUp();
        // The zero leaves a driver already set in the environment alone. It has to come before the
        // window is created, since SDL reads the variable when video starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Start();
        std::string error;
        engine::WindowOptions options;
        window = engine::Window::Create(options, &error);
        ASSERT_NE(window, nullptr) << error;
        auto renderer = engine::Renderer::Create(*window, {}, &error);
        ASSERT_NE(renderer, nullptr) << error;
        // The world takes the renderer over, so painter is only a borrowed pointer that lasts as
        // long as the world does.
        painter = &world->Provide(std::move(renderer));
        // Layout uses the window's own size, so an element's screenRect can serve directly as
        // pixel coordinates in the frame read back.
        world->Get<engine::UISystem>()->SetScreenSize(window->size());
        engine::EngineTestSceneOptions scene;
        scene.ui = false;
        scene.trees = 60;
        engine::BuildEngineTestScene(*world, scene);
    }
    void TearDown() override {
        ServicesWorld::TearDown();  // the renderer goes with the world, before its window
        window.reset();
    }
    // 45 steps of 1/60 s give the page 0.75 s of game time. A picture that can't be saved fails
    // the test, but the frame still comes back for the colour checks.
    engine::Bitmap Draw(const std::string& what) {
        for (int i = 0; i < 45; ++i) {  // the page has popped in
            window->PollEvents(*world);
            world->Step(1.0 / 60.0);
        }
        engine::Bitmap frame = painter->ReadPixels();
        std::string error;
        EXPECT_TRUE(engine::SavePng(
            frame, std::string(PR_TEST_BINARY_DIR) + "/services_" + what + ".png", &error))
            << error;
        return frame;
    }
    // Averages the inner 40 percent of the element in each direction, which keeps borders and
    // rounded corners out: x = 100 and width = 50 sample from 115 to 135. The path must exist on
    // the page.
    engine::Color Middle(const engine::Bitmap& frame, engine::GameObject& page,
                         const std::string& path) {
        const engine::Rect r = page.transform()
                                   .Find(path)
                                   ->gameObject()
                                   .GetComponent<engine::RectTransform>()
                                   ->screenRect();
        return frame.Average(
            static_cast<int>(r.x + r.width * 0.3f), static_cast<int>(r.y + r.height * 0.3f),
            static_cast<int>(r.x + r.width * 0.7f), static_cast<int>(r.y + r.height * 0.7f));
    }
    // The low limit on blue is what rules out white and light grey, which would pass the red and
    // green limits.
    static bool Gold(const engine::Color& c) { return c.r > 0.5f && c.g > 0.35f && c.b < 0.3f; }

    std::unique_ptr<engine::Window> window;
    engine::Renderer* painter = nullptr;
};

TEST_F(ServicePagesPicture, LeaderboardAchievementsAndReminderNotice) {
    ServiceHooks::Current().CheckAutoSignIn();
    ServiceHooks::Current().SubmitScoreToLB(12450);
    // Levels 1 and 15 belong to the first and third achievements, so the list drawn below has a
    // locked row between two unlocked ones.
    ServiceHooks::Current().Check_UnlockAchievement(1);
    ServiceHooks::Current().Check_UnlockAchievement(15);

    ServiceHooks::Current().ShowLeaderBoards();
    engine::GameObject* board = world->FindIncludingInactive("LeaderboardPage");
    ASSERT_NE(board, nullptr);
    engine::Bitmap frame = Draw("leaderboard");
    EXPECT_TRUE(Gold(Middle(frame, *board, "SafeArea/Panel/Header/HeaderBase")));
    // The page goes before the next one opens, so that it can't appear in the next picture.
    world->Destroy(*board);

    ServiceHooks::Current().ShowAchievements();
    engine::GameObject* list = world->FindIncludingInactive("AchievementsPage");
    ASSERT_NE(list, nullptr);
    frame = Draw("achievements");
    EXPECT_TRUE(Gold(Middle(frame, *list, "SafeArea/Panel/List/Row1/Icon")));
    EXPECT_TRUE(Gold(Middle(frame, *list, "SafeArea/Panel/List/Row3/Icon")));
    EXPECT_FALSE(Gold(Middle(frame, *list, "SafeArea/Panel/List/Row2/Icon")));
    world->Destroy(*list);

    // Four hours pass the first reminder's three, so one is due without a restart.
    now += 4 * 3600;
    ASSERT_TRUE(ServiceHooks::Current().ShowDueReminder());
    engine::GameObject* notice = world->FindIncludingInactive("ReminderNotice");
    ASSERT_NE(notice, nullptr);
    frame = Draw("reminder");
    const engine::Color header = Middle(frame, *notice, "SafeArea/Panel/Header/HeaderBase");
    EXPECT_GT(header.r, 0.8f);
    EXPECT_GT(header.g, 0.5f);
}

}  // namespace

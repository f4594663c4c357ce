// Level 1 as the game loads it, driven by the autopilot to the end and off the complete page,
// with the real services on a real data folder: what the analytics files, the leaderboard
// and the achievements hold afterwards.
#include "level/autopilot.h"
#include "level/game_play_manager.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "services_world.h"

namespace {

class Level1Services : public ServicesWorld {};

TEST_F(Level1Services, ADriveToTheEndReachesBothAnalyticsFilesTheLeaderboardAndAnAchievement) {
    Start();
    ServiceHooks::Current().CheckAutoSignIn();  // the menu's sign-in, before the level
    ASSERT_TRUE(services->gamesService().IsAuthenticated());
    const std::string scene = PrepareCareerLevel(1, 0);
    std::string error;
    ASSERT_TRUE(world->scenes().LoadSceneNow(scene, &error)) << error;
    auto& pilot = world->CreateGameObject("Autopilot").AddComponent<Autopilot>();
    pilot.pressResultButtons = true;  // leaves the complete page by "NextLevel"
    bool finished = false;            // the pilot goes with Level 1 when Level 2 loads
    pilot.onFinished = [&](const AutopilotResult& r) { finished = r.outcome == "complete"; };

    auto done = [&] {
        const auto flurry = EventNames("flurry");
        return std::find(flurry.begin(), flurry.end(), "1-Complete") != flurry.end() &&
               services->gamesService().BestScore("board") >= 0;
    };
    while (!done() && world->time().time < 900) world->Step(1.0 / 60);
    ASSERT_TRUE(finished);
    ASSERT_TRUE(done()) << "after " << world->time().time << " game s";

    EXPECT_EQ(EventNames("flurry"), (std::vector<std::string>{"SessionStart", "SessionStartTimed",
                                                              "1-Start", "1-Complete"}));
    EXPECT_EQ(EventNames("firebase"),
              (std::vector<std::string>{"user_properties", "level_start Level1 Level Start",
                                        "level_start Level1 Level Complete"}));
    EXPECT_EQ(PlayerPrefs::GetInt("Level1"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("LC1"), 1);
    // The wallet as it was after the level paid.
    const int wallet = PlayerPrefs::GetInt("sTotalCoinsAvaliable");
    EXPECT_GT(wallet, 0);
    EXPECT_EQ(services->gamesService().BestScore("board"), wallet);
    EXPECT_TRUE(services->gamesService().IsUnlocked("first_drive"));

    ServiceHooks::Current().ShowAchievements();
    engine::GameObject* page = world->FindIncludingInactive("AchievementsPage");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->transform()
                  .Find("SafeArea/Panel/List/Row1/Icon")
                  ->gameObject()
                  .GetComponent<engine::Image>()
                  ->sprite,
              "fa-trophy");
    EXPECT_EQ(page->transform()
                  .Find("SafeArea/Panel/Count")
                  ->gameObject()
                  .GetComponent<engine::Text>()
                  ->text,
              "1 of 10 unlocked");
}

}  // namespace

// The level's countdown on the HUD: its text for whole and part seconds, the blink in the
// last five seconds, the single time-up, and a paused game.
#include "level/game_timer_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/global_variables.h"
#include "level/game_play_manager.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace {

// Counts the pages the level reports, so a failure can be counted.
class PageLog : public AdDirectorHooks {
  public:
    void RunActions(PageType page, int, int) override { pages.push_back(page); }
    int Count(PageType page) const {
        int n = 0;
        for (PageType p : pages) n += p == page ? 1 : 0;
        return n;
    }
    std::vector<PageType> pages;
};

class Timer : public ::testing::Test {
  protected:
    Timer() {
        GlobalVariables::RestoreStartValues();
        world.MakeActive();
        // The countdown runs per physics step: quarter-second steps, one a frame.
        world.time().fixedDeltaTime = 0.25f;
        AdDirectorHooks::Install(&pages);
        engine::GameObject& hud = world.CreateGameObject("TimerText");
        text = &hud.AddComponent<engine::Text>();
        timer = &hud.AddComponent<GameTimerHandler>();
        timer->BaseColor = kBase;
        timer->AlertColor = kAlert;
    }
    ~Timer() override { AdDirectorHooks::Install(nullptr); }

    // A level controller, for the time-up.
    GamePlayManager& AddLevel() {
        GamePlayManager& level =
            world.CreateGameObject("GamePlayManager").AddComponent<GamePlayManager>();
        Frame(0);
        pages.pages.clear();
        return level;
    }
    void Frame(double seconds = 0.25) { world.Step(seconds); }

    static constexpr engine::Color kBase{0.2f, 0.8f, 1, 1};
    static constexpr engine::Color kAlert{1, 0, 0, 1};

    PageLog pages;
    engine::World world;
    engine::Text* text = nullptr;
    GameTimerHandler* timer = nullptr;
};

TEST_F(Timer, TextShowsMinutesAndSecondsRoundedUp) {
    struct Case {
        float seconds;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, "00:00"},       {0.4f, "00:01"}, {1, "00:01"},     {9, "00:09"},
        {59.5f, "01:00"},   {60, "01:00"},   {61, "01:01"},    {125, "02:05"},
        {599.01f, "10:00"}, {3599, "59:59"}, {6000, "100:00"}, {-0.01f, "00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameTimerHandler::FormatTime(c.seconds), c.text) << c.seconds << " s";

    // The same on the HUD, and the minutes and seconds it keeps.
    timer->UpdateTime(125);
    EXPECT_EQ(text->text, "02:05");
    EXPECT_EQ(timer->min, 2);
    EXPECT_EQ(timer->sec, 5);
}

TEST_F(Timer, ShowsTheStoredTimeUntilSetAndCountsOnlyWhileRunning) {
    Frame();
    EXPECT_EQ(text->text, "00:00");

    timer->UpdateTime(2);
    EXPECT_FALSE(timer->isTimmerUpdate) << "setting the time does not start the count";
    Frame();
    EXPECT_FLOAT_EQ(timer->mf_LevelCompleteTimer, 2);

    // Part seconds round up: 0.5 s left still reads one second.
    timer->isTimmerUpdate = true;
    for (int i = 0; i < 6; ++i) Frame();
    EXPECT_FLOAT_EQ(timer->mf_LevelCompleteTimer, 0.5f);
    EXPECT_EQ(text->text, "00:01");
    Frame(0.2);
    EXPECT_FLOAT_EQ(timer->mf_LevelCompleteTimer, 0.5f) << "no whole step yet";
}

TEST_F(Timer, PausedGameHoldsTheCount) {
    timer->UpdateTime(30);
    timer->isTimmerUpdate = true;
    world.time().timeScale = 0;
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_FLOAT_EQ(timer->mf_LevelCompleteTimer, 30);
    EXPECT_EQ(text->text, "00:30");

    world.time().timeScale = 1;
    Frame();
    EXPECT_FLOAT_EQ(timer->mf_LevelCompleteTimer, 29.75f);
}

TEST_F(Timer, FreeTimeSetsTheTimeRatherThanAddingIt) {
    const int levelSec = 120;
    timer->UpdateTime(levelSec);
    timer->isTimmerUpdate = true;
    for (int i = 0; i < 360; ++i) Frame();  // 90 s
    ASSERT_FLOAT_EQ(timer->mf_LevelCompleteTimer, 30);

    timer->UpdateTime(levelSec + 60);
    EXPECT_EQ(text->text, "03:00");
    EXPECT_TRUE(timer->isTimmerUpdate);
}

TEST_F(Timer, BlinksEverySecondFromFiveSecondsLeft) {
    timer->UpdateTime(6);
    timer->isTimmerUpdate = true;
    // Time left after each quarter-second frame, and the colour it shows.
    struct Step {
        float left;
        bool alert;
    };
    const std::vector<Step> steps = {
        {5.75f, false},
        {5.5f, false},
        {5.25f, false},
        {5.0f, true},  // 5 s counts: the first blink
                       // shows the alert colour at
                       // once
        {4.75f, true},
        {4.5f, true},
        {4.25f, true},
        {4.0f, false},  // a second later, back to
                        // the base colour
        {3.75f, false},
        {3.5f, false},
        {3.25f, false},
        {3.0f, true},
        {2.75f, true},
    };
    for (const Step& s : steps) {
        Frame();
        SCOPED_TRACE(testing::Message() << s.left << " s left");
        ASSERT_FLOAT_EQ(timer->mf_LevelCompleteTimer, s.left);
        EXPECT_EQ(timer->isColorChange, s.left <= 5);
        EXPECT_EQ(text->color, s.alert ? kAlert : kBase);
    }

    // More time: the base colour comes back at once.
    timer->UpdateTime(60);
    Frame();
    EXPECT_FALSE(timer->isColorChange);
    EXPECT_EQ(text->color, kBase);
}

TEST_F(Timer, RunningOutFailsTheLevelOnce) {
    GamePlayManager& level = AddLevel();
    timer->UpdateTime(1);
    timer->isTimmerUpdate = true;
    GlobalVariables::mGameState = eGAME_STATE::GamePlay;

    for (int i = 0; i < 4; ++i) Frame();  // exactly 0 left is not yet up
    EXPECT_FLOAT_EQ(timer->mf_LevelCompleteTimer, 0);
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay);
    EXPECT_FALSE(level.mb_isTimeUp);

    timer->Tick(0.01f);  // a step just past zero
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::LevelFailed);
    EXPECT_TRUE(level.mb_isTimeUp);
    EXPECT_FALSE(timer->isTimmerUpdate);
    EXPECT_EQ(text->text, "00:00");

    for (int i = 0; i < 10; ++i) Frame();  // the failed page follows after a moment
    EXPECT_EQ(pages.Count(PageType::LFPage), 1) << "time up fires once";
    EXPECT_FALSE(timer->isTimmerUpdate);
    EXPECT_NEAR(timer->mf_LevelCompleteTimer, -0.01f, 1e-4f);
}

TEST_F(Timer, InstanceIsTheScenesTimer) {
    EXPECT_EQ(GameTimerHandler::Instance(), timer);
    world.Destroy(timer->gameObject());
    Frame();
    EXPECT_EQ(GameTimerHandler::Instance(), nullptr);
}

}  // namespace

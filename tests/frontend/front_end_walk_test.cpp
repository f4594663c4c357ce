// A player's first run from launch to a completed Level 1 and back to the train page, pressing
// the real pages with the mouse, on a real preference file: what the store, the wallet and the
// level map hold afterwards; buying with too few and then enough coins; a train opened by
// rewarded videos.
#include "front_end.h"

#include <filesystem>
#include <functional>

#include "core/game_manager.h"
#include "frontend/level_selection.h"
#include "frontend/menu_pages.h"
#include "frontend/reward_video.h"
#include "frontend/train_selection.h"
#include "level/autopilot.h"
#include "level/game_play_manager.h"

namespace {

class Walk : public FrontEnd {
  protected:
    int ShownTrain() const { return GlobalVariables::i_CurrentTrainSelected; }
    // One press of a train-page button: its action follows after the page's click wait.
    bool PressOnTrainPage(const std::string& name) {
        if (!PressWhenShown(name)) return false;
        Run(0.4);
        return true;
    }
    void WatchVideo(bool toTheEnd) {
        ASSERT_TRUE(PressWhenShown("BTN_VideoUnlock"));
        ASSERT_TRUE(RunUntil([] { return RewardVideoStandIn::Instance() != nullptr; }, 1));
        if (toTheEnd) {
            ASSERT_TRUE(RunUntil([] { return RewardVideoStandIn::Instance() == nullptr; }, 8));
        } else {
            ASSERT_TRUE(PressWhenShown("CloseVideo"));
            Frame();
            ASSERT_EQ(RewardVideoStandIn::Instance(), nullptr);
        }
        Run(0.4);
    }
};

TEST_F(Walk, LaunchToACompletedFirstLevelAndBackToTheTrainPage) {
    StoreInt("sTotalCoinsAvaliable", 1000);  // with the daily reward, short of the next train
    Launch();

    // A first start asks to accept the terms; then the start-up hands over to the menu at
    // once: nothing is awaited.
    ASSERT_TRUE(PressWhenShown("Accept"));
    ASSERT_TRUE(ReachScene("GameUI", 0.5));
    Frame();
    EXPECT_EQ(Int("SessionCount"), 1);
    EXPECT_EQ(String("TRAINS"), "1#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0")
        << "the store is made with the menu scene: only the first train is owned";
    EXPECT_EQ(Int("PlayerPref"), -1);
    EXPECT_EQ(String("UnlockTrain3"), "false");
    // The once-a-run daily reward comes over the menu; its claim button shows after 3 s.
    ASSERT_TRUE(PressWhenShown("Claim"));
    EXPECT_EQ(Int("sTotalCoinsAvaliable"), 2000);
    ASSERT_TRUE(PressWhenShown("BTN_PLAY"));
    ASSERT_TRUE(RunUntil([] { return UIHandler::Instance()->currentPage == 3; }, 1));
    ASSERT_TRUE(PressWhenShown("BTN_ENDLESS"));
    ASSERT_TRUE(ReachScene("TrainSelectionPage", 2));
    EXPECT_TRUE(GlobalVariables::isSinglePlayerMode);

    // The train page: the gift waits; not now.
    ASSERT_TRUE(PressOnTrainPage("Closeclaim"));
    EXPECT_EQ(ShownTrain(), 0);
    EXPECT_TRUE(world->Find("BTN_PLAY")) << "the first train is the player's";
    EXPECT_FALSE(world->Find("BTN_BUY"));
    EXPECT_FALSE(world->Find("BTN_LEFT_ARROW"));
    ASSERT_TRUE(PressOnTrainPage("BTN_RIGHT_ARROW"));
    ASSERT_EQ(ShownTrain(), 1);
    ASSERT_TRUE(RunUntil([&] { return world->Find("TEX_LOCK") != nullptr; }, 1)) << "locked";
    ASSERT_TRUE(PressOnTrainPage("BTN_BUY"));
    EXPECT_EQ(Int("sTotalCoinsAvaliable"), 2000) << "2000 coins do not buy a 2500-coin train";
    EXPECT_EQ(String("TRAINS")[2], '0');
    EXPECT_TRUE(world->Find("NotEnoughMoney")) << "the page says why";
    ASSERT_TRUE(PressOnTrainPage("BTN_LEFT_ARROW"));
    ASSERT_TRUE(PressOnTrainPage("BTN_PLAY"));

    // Through the loading page to the map, where a new player finds level 1 open.
    ASSERT_TRUE(ReachScene("LoadingPage", 1));
    ASSERT_TRUE(ReachScene("LevelSelectionPage", 5));
    EXPECT_EQ(Int("UnloackedLevelsCount"), 1);
    ASSERT_TRUE(RunUntil(
        [] { return LevelSelectionHandler::Instance()->mPopUpState == e_POPUP_STATE::Levels; }, 2));
    Click(OnScreen(world->Find("Level1")->transform().position()));
    ASSERT_TRUE(ReachScene("LoadingPage", 1));
    EXPECT_EQ(Int("CurrentLevel_Playerpref"), 1);
    ASSERT_TRUE(ReachScene("Level1", 5));

    // The drive: the level's autopilot at the controls, the result page pressed by the player.
    auto& pilot = world->CreateGameObject("Autopilot").AddComponent<Autopilot>();
    ASSERT_TRUE(RunUntil([&] { return pilot.finished(); }, 900)) << pilot.intent();
    const AutopilotResult drive = pilot.result();  // the pilot goes with the level
    ASSERT_EQ(drive.outcome, "complete");
    ASSERT_TRUE(PressWhenShown("NextLevel", 5));
    ASSERT_TRUE(ReachScene("LoadingPage", 2)) << "every level exit goes through the loading page";
    ASSERT_TRUE(ReachScene("TrainSelectionPage", 5)) << "to the train page";

    EXPECT_EQ(Int("sTotalCoinsAvaliable"), 2000 + drive.coins);
    EXPECT_EQ(Int("UnloackedLevelsCount"), 2);
    EXPECT_EQ(Int("Kivra_StarLevel1"), drive.stars);
    EXPECT_EQ(Int("Kivra_TutorialDone"), 1) << "the first drive was the guided tour";

    // Now the coins are enough: exactly the price.
    ASSERT_EQ(Int("sTotalCoinsAvaliable"), 2500);
    ASSERT_TRUE(PressOnTrainPage("Closeclaim"));
    ASSERT_TRUE(PressOnTrainPage("BTN_RIGHT_ARROW"));
    ASSERT_TRUE(PressOnTrainPage("BTN_BUY"));
    EXPECT_EQ(Int("sTotalCoinsAvaliable"), 0);
    EXPECT_EQ(String("TRAINS").substr(0, 5), "1#1#0");
    EXPECT_TRUE(world->Find("BTN_PLAY")) << "the bought train can be driven at once";
    EXPECT_FALSE(world->Find("BTN_BUY"));

    // Train 2 opens after five rewarded videos; a skipped one does not count.
    ASSERT_TRUE(PressOnTrainPage("BTN_RIGHT_ARROW"));
    ASSERT_EQ(ShownTrain(), 2);
    EXPECT_EQ(TrainSelectionHandler::VideosLeft(2), 5);
    WatchVideo(false);
    EXPECT_EQ(TrainSelectionHandler::VideosLeft(2), 5) << "a skipped video pays nothing";
    for (int watched = 1; watched <= 5; ++watched) {
        WatchVideo(true);
        EXPECT_EQ(TrainSelectionHandler::VideosLeft(2), 5 - watched);
    }
    EXPECT_EQ(String("TRAINS").substr(0, 5), "1#1#1") << "the fifth video opened train 2";
    EXPECT_FALSE(world->Find("BTN_VideoUnlock"));
    EXPECT_TRUE(world->Find("BTN_PLAY"));

    // The map shows the best stars of level 1 and level 2 open.
    ASSERT_TRUE(PressOnTrainPage("BTN_PLAY"));
    ASSERT_TRUE(ReachScene("LevelSelectionPage", 6));
    Frame();
    auto* level1 = world->Find("Level1")->GetComponent<LevelButtonLook>();
    auto* level2 = world->Find("Level2")->GetComponent<LevelButtonLook>();
    auto* level3 = world->Find("Level3")->GetComponent<LevelButtonLook>();
    EXPECT_EQ(level1->starsShown(), drive.stars);
    EXPECT_FALSE(level2->locked());
    EXPECT_EQ(level2->starsShown(), 0);
    EXPECT_TRUE(level3->locked());
    EXPECT_EQ(Int("TotalStarsGainedInAllLevels"), drive.stars);
}

// The same way in, with no pointer at all: a keyboard alone, then a gamepad alone. Each page
// starts with the focus on its main button; the back key closes the gift.
TEST_F(Walk, KeysAloneLeadFromLaunchIntoTheFirstLevel) {
    struct Device {
        const char* name;
        std::function<void(engine::InputSystem&, bool)> submit, back;
    };
    const Device devices[] = {
        {"keyboard", [](engine::InputSystem& in, bool d) { in.FeedKey(engine::Key::Enter, d); },
         [](engine::InputSystem& in, bool d) { in.FeedKey(engine::Key::Escape, d); }},
        {"gamepad",
         [](engine::InputSystem& in, bool d) {
             in.FeedGamepadButton(0, engine::GamepadButton::A, d);
         },
         [](engine::InputSystem& in, bool d) {
             in.FeedGamepadButton(0, engine::GamepadButton::B, d);
         }},
    };
    for (const Device& device : devices) {
        SCOPED_TRACE(device.name);
        world.reset();
        GlobalVariables::RestoreStartValues();
        std::filesystem::remove(prefsFile);
        Launch();
        input->FeedGamepadConnected(0);
        auto press = [&](const std::function<void(engine::InputSystem&, bool)>& key) {
            key(*input, true);
            Frame();
            key(*input, false);
            Frame();
        };
        // Presses again while nothing has come of the last press (a page still coming in).
        auto pressUntil = [&](const std::function<void(engine::InputSystem&, bool)>& key,
                              const std::function<bool()>& done, double seconds) {
            for (double t = 0; t < seconds; t += 0.7) {
                press(key);
                if (RunUntil(done, 0.7)) return true;
            }
            return false;
        };
        // A first start: the welcome page's Accept has the focus; then the once-a-run daily
        // reward comes over the menu and its Claim takes the press once it shows.
        ASSERT_TRUE(pressUntil(
            device.submit, [&] { return Scene() == "GameUI"; }, 3))
            << "Accept, focused on the welcome page";
        ASSERT_TRUE(RunUntil([&] { return Shown("DailyReward"); }, 2)) << "the daily reward";
        ASSERT_TRUE(pressUntil(
            device.submit, [&] { return !Shown("DailyReward"); }, 6))
            << "Claim, focused on the daily reward";
        ASSERT_TRUE(pressUntil(
            device.submit,
            [] { return UIHandler::Instance() && UIHandler::Instance()->currentPage == 3; }, 5))
            << "Play, focused on the main menu";
        ASSERT_TRUE(pressUntil(
            device.submit, [&] { return Scene() == "TrainSelectionPage"; }, 5))
            << "Career, focused on the mode page";
        ASSERT_TRUE(RunUntil([&] { return Shown("Closeclaim"); }, 3)) << "the gift";
        ASSERT_TRUE(pressUntil(
            device.back, [&] { return !Shown("Closeclaim"); }, 3));
        ASSERT_TRUE(pressUntil(
            device.submit, [&] { return Scene() == "LoadingPage"; }, 5))
            << "Drive, focused on the train page";
        ASSERT_TRUE(ReachScene("LevelSelectionPage", 5));
        ASSERT_TRUE(pressUntil(
            device.submit, [&] { return Scene() == "LoadingPage"; }, 5))
            << "level 1 on the map";
        EXPECT_EQ(GlobalVariables::sSceneToBeLoaded, "Level1");
        ASSERT_TRUE(ReachScene("Level1", 5));
    }
}

}  // namespace

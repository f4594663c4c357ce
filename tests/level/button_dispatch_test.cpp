// Button names by phase: what each click means to the level controller's dispatcher (reached
// through the click router) and to LevelEnabler's, and what neither hears.
#include <gtest/gtest.h>

#include <functional>

#include "core/pref_keys.h"
#include "level/level_play.h"

namespace {

using S = eGAME_STATE;

// These helpers start from a fresh level and drive it into the phases that a click alone does not
// reach quickly. An ASSERT inside one of them returns from that helper but not from the test, so
// after a failed one the row's click and checks still run, and the first reported failure is the
// one to read.
class Dispatch : public LevelPlay {
  public:
    // A click of this name as the UI reports it, whether or not such a button is drawn.
    void Click(const std::string& name) { ui->onButtonClicked.Invoke(name); }

    // The record's stop count is lowered to 1 before the train stops, so the stop that follows can
    // finish the level. The phase changes after some seconds of play, hence the run before the
    // assertion.
    void ToComplete() {
        BoardAndDrive();
        LevelData::Instance()->_levelInfo[0]._LevelStop = 1;
        StopAtStation();
        Run(3.1);
        ASSERT_EQ(Phase(), S::LevelComplete);
    }
    // The phase is set by hand before OnLevelFailed, in place of a real collision. No time is run:
    // the continue offer has to be open as soon as the call returns, because the rows click on it
    // next.
    void ToCrash() {
        BoardAndDrive();
        GlobalVariables::mGameState = S::LevelFailed;
        level->OnLevelFailed();
        ASSERT_TRUE(level->continueOffered());
    }
    // EnablePausePopUp does not reach the Pause phase at once. The 0.9 seconds cover the page's
    // entrance, and a click sent earlier would find the level between phases.
    void ToPause() {
        BoardAndDrive();
        level->EnablePausePopUp();
        Run(0.9);
        ASSERT_EQ(Phase(), S::Pause);
    }
};

// One click and its outcome. The functions take the fixture as an argument because the lambdas
// capture nothing. A wait of 0 means the effect is expected as soon as the click returns, without
// time being run for it.
struct Row {
    const char* what;
    std::function<void(Dispatch&)> before;
    const char* name;
    double wait;  // seconds run after the click
    std::function<void(Dispatch&)> check;
};

// Wraps statements in a lambda that captures nothing, so a body reaches the level through t or
// through globals. The cast keeps a body that uses only globals free of an unused parameter
// warning. The macro takes one argument, so a comma in a body must stand inside parentheses;
// braces do not protect it.
#define EACH(body)    \
    [](Dispatch& t) { \
        (void)t;      \
        body;         \
    }

// The same name appears in several phases with different outcomes: "Retry" reloads the level from
// the complete and failed pages but opens the failed page from the pause page, and "Cancel" closes
// sharing or declines a rating. A row that expects nothing to happen waits at least as long as the
// row where that click works, for example 3.5 seconds against 3.1 for "DoorOpen", so a late effect
// would still be noticed.
TEST_F(Dispatch, ControllerTableByPhaseAndName) {
    // clang-format off
    const Row rows[] = {
        {"doors open at the first station",
         EACH(t.level->DoorAfterInitialCameraPos()), "DoorOpen", 3.1,
         EACH(EXPECT_TRUE(t.Shown("HUD-Display"));
              EXPECT_TRUE(t.Shown("Catch-LeaveTrain/SafeArea/DoorClose")))},
        {"doors close and the drive starts",
         EACH(t.level->DoorAfterInitialCameraPos()), "DoorClose", 1.1,
         EACH(EXPECT_EQ(t.Phase(), S::GamePlay))},
        {"door buttons mean nothing while driving",
         EACH(t.BoardAndDrive()), "DoorOpen", 3.5,
         EACH(EXPECT_EQ(t.Phase(), S::GamePlay); EXPECT_FALSE(t.Shown("Catch-LeaveTrain")))},
        {"pause", EACH(t.BoardAndDrive()), "PauseButton", 0.9,
         EACH(EXPECT_EQ(t.Phase(), S::Pause); EXPECT_TRUE(t.Shown("PausePopUp")))},
        {"no pause during a lesson",
         EACH(t.BoardAndDrive(); t.level->ChangeInstructionState(e_INSTRUCTION_STATE::Speed)),
         "PauseButton", 0.9, EACH(EXPECT_EQ(t.Phase(), S::GamePlay))},
        {"lights", EACH(t.BoardAndDrive()), "Light", 0,
         EACH(EXPECT_TRUE(t.level->isLightsOn))},
        {"reverse button backs up", EACH(t.BoardAndDrive()), "ReverseBtn", 0.1,
         EACH(EXPECT_TRUE(t.level->isReverse); EXPECT_EQ(LevelEnabler::TrainDirection, -1))},
        {"camera", EACH(t.BoardAndDrive()), "CameraButton", 0,
         EACH(EXPECT_EQ(GlobalVariables::mCameraMode, e_CAMERA_MODE::FrontView))},
        {"the camera lesson's first press", EACH(t.BoardAndDrive();
              t.level->ChangeInstructionState(e_INSTRUCTION_STATE::CameraButton)),
         "CameraButton", 0,
         EACH(EXPECT_EQ(GlobalVariables::mInsSubState, e_INSTRUCTION_STATE::CameraDriverMode);
              EXPECT_EQ(GlobalVariables::mInsState, e_INSTRUCTION_STATE::CameraButton))},
        {"the camera lesson's second press", EACH(t.BoardAndDrive();
              t.level->ChangeInstructionState(e_INSTRUCTION_STATE::CameraButton);
              GlobalVariables::mInsSubState = e_INSTRUCTION_STATE::CameraDriverMode),
         "CameraButton", 0,
         EACH(EXPECT_EQ(GlobalVariables::mInsState, e_INSTRUCTION_STATE::TimeForLevels);
              EXPECT_EQ(GlobalVariables::mCameraMode, e_CAMERA_MODE::FreeHandView))},
        {"lesson OK moves on", EACH(t.BoardAndDrive();
              t.level->ChangeInstructionState(e_INSTRUCTION_STATE::TimeForLevels)),
         "InsOkButton", 0,
         EACH(EXPECT_EQ(GlobalVariables::mInsState, e_INSTRUCTION_STATE::SpeedLimit))},
        {"the horn lesson's OK ends the tour", EACH(t.BoardAndDrive();
              t.timer->isTimmerUpdate = false;
              t.level->ChangeInstructionState(e_INSTRUCTION_STATE::Horn)),
         "InsOkButton", 0,
         EACH(EXPECT_TRUE(t.level->isTutorialCompletePopUpShow);
              EXPECT_TRUE(t.timer->isTimmerUpdate);
              EXPECT_EQ(t.Pref("TutorialComplete"), 1);
              EXPECT_TRUE(t.Shown("TutorialComplete")))},
        {"no more time without a video", EACH(t.BoardAndDrive();
              t.level->freetimepopup->SetActive(true)), "freetime", 0,
         EACH(EXPECT_TRUE(t.ads.Saw("video 60"));
              EXPECT_TRUE(t.level->freetimepopup->activeSelf()))},
        {"a minute more after a video", EACH(t.BoardAndDrive(); t.ads.videoWatched = true;
              t.level->freetimepopup->SetActive(true)), "freetime", 0,
         EACH(EXPECT_FLOAT_EQ(t.timer->mf_LevelCompleteTimer, 180);
              EXPECT_FALSE(t.level->freetimepopup->activeSelf()))},
        {"no thanks to more time", EACH(t.BoardAndDrive();
              t.level->freetimepopup->SetActive(true)), "closetime", 0,
         EACH(EXPECT_FALSE(t.level->freetimepopup->activeSelf()))},
        {"next level after the offers", EACH(t.ToComplete()), "NextLevel", 0,
         EACH(EXPECT_TRUE(t.ads.Saw("complete offers 7")); EXPECT_TRUE(t.ads.Saw("page LC 7")))},
        {"retry from the complete page", EACH(t.ToComplete()), "Retry", 0,
         EACH(EXPECT_TRUE(t.ads.Saw("page LC 7"));
              EXPECT_EQ(GlobalVariables::sSceneToBeLoaded, "Level7"))},
        {"share from the complete page", EACH(t.ToComplete()), "Share", 0,
         EACH(EXPECT_EQ(t.Phase(), S::Share); EXPECT_TRUE(t.Shown("ShareCanvas")))},
        {"a reward video from the complete page",
         EACH(t.ToComplete(); t.Run(1.0); t.ads.videoWatched = true), "RewardVideo", 0,
         // The director pays the video's coins through its reward path; the page shows them.
         EACH(EXPECT_EQ(t.TextOf("LC_RewardEarned"), "1000"); EXPECT_TRUE(t.ads.Saw("video 1000"));
              EXPECT_EQ(t.Pref("sTotalCoinsAvaliable"), 3500))},
        {"more games never reach the controller", EACH(t.ToComplete()), "MoreGames", 0,
         EACH(EXPECT_FALSE(t.ads.Saw("more games")))},
        {"back to the result from sharing", EACH(t.ToComplete(); t.level->OnSharePopUp()),
         "Cancel", 0, EACH(EXPECT_EQ(t.Phase(), S::LevelComplete))},
        {"the back key closes sharing too", EACH(t.ToComplete(); t.level->OnSharePopUp()),
         "Back", 0, EACH(EXPECT_EQ(t.Phase(), S::LevelComplete))},
        {"rate", EACH(t.ToComplete(); t.level->OnShowRatePopUp()), "Rate", 0,
         EACH(EXPECT_EQ(t.Pref("DoneWithRating"), 1); EXPECT_TRUE(t.ads.Saw("store page"));
              EXPECT_EQ(t.Phase(), S::LevelComplete))},
        {"decline rating", EACH(t.ToComplete(); t.level->OnShowRatePopUp()), "Cancel", 0,
         EACH(EXPECT_EQ(t.Pref("CanclRatingForCurrentGame"), 1);
              EXPECT_EQ(t.Phase(), S::LevelComplete))},
        {"rate later", EACH(t.ToComplete(); t.level->OnShowRatePopUp()), "Later", 0,
         EACH(EXPECT_EQ(t.Pref("DoneWithRating"), 0);
              EXPECT_EQ(t.Pref("CanclRatingForCurrentGame"), 0);
              EXPECT_EQ(t.Phase(), S::LevelComplete))},
        {"continue after a crash", EACH(t.ToCrash()), "watchncontinue", 2.1,
         EACH(EXPECT_EQ(t.Phase(), S::GamePlay); EXPECT_TRUE(t.level->isReverse))},
        {"give up after a crash", EACH(t.ToCrash()), "CloseCrash", 0.6,
         EACH(EXPECT_TRUE(t.Shown("LevelFailed")))},
        {"retry from the failed page", EACH(t.ToCrash(); t.Click("CloseCrash")), "Retry", 0,
         EACH(EXPECT_TRUE(t.ads.Saw("page LF 7"));
              EXPECT_EQ(GlobalVariables::sSceneToBeLoaded, "Level7"))},
        {"resume", EACH(t.ToPause()), "Resume", 0,
         EACH(EXPECT_EQ(t.Phase(), S::GamePlay); EXPECT_EQ(t.world->time().timeScale, 1))},
        {"retry on the pause page opens the failed page", EACH(t.ToPause()), "Retry", 0.6,
         EACH(EXPECT_EQ(t.Phase(), S::LevelFailed); EXPECT_TRUE(t.Shown("LevelFailed"));
              EXPECT_FALSE(t.Shown("PausePopUp")); EXPECT_EQ(t.world->time().timeScale, 1))},
        {"a hint is acknowledged", EACH(t.BoardAndDrive();
              t.level->SetInstructionVisibleOnTrigger(e_INSTRUCTION_STATE::Signals);
              t.Run(0.3)), "Halt", 0,
         EACH(EXPECT_EQ(t.Phase(), S::GamePlay); EXPECT_EQ(t.world->time().timeScale, 1);
              EXPECT_EQ(GlobalVariables::mInsState, e_INSTRUCTION_STATE::NoInstruction))},
        {"nothing at all while the tour's last page is up", EACH(t.BoardAndDrive();
              t.level->isTutorialCompletePopUpShow = true), "PauseButton", 0.9,
         EACH(EXPECT_EQ(t.Phase(), S::GamePlay))},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The framework has already called SetUp once and will call TearDown once more at the end,
        // so tearing down first keeps the calls paired. The fixture object itself stays the same
        // for the whole table, so a new member has to be reset in one of these two functions or it
        // leaks into the next row.
        TearDown();
        SetUp();
        row.before(*this);
        // Reaching the phase can make ad calls of its own. Clearing them after the setup leaves
        // those caused by the click and the wait, which is what the rows ask about.
        ads.calls.clear();
        Click(row.name);
        Run(row.wait);
        // The checks are EXPECTs, so a failing row does not hide the rows after it; the trace
        // names the row.
        row.check(*this);
    }
}

// Buttons are sent in two ways here. A direct call to OnButtonClick tests LevelEnabler without the
// controller, while Click goes through the UI event and so also tests the way there.
TEST_F(Dispatch, LevelEnablersOwnButtons) {
    // The tour's last page: only "tutorialContinue" counts, and it reaches LevelEnabler.
    BoardAndDrive();
    level->isTutorialCompletePopUpShow = true;
    // The timer and the preference are set to the opposite of what is expected later, so the
    // checks after "tutorialContinue" can pass only if something changed them.
    timer->isTimmerUpdate = false;
    prefs->SetInt("Kivra_TutorialDone", 0);
    // No time has to run before the phase is checked, because opening the pause page leaves
    // GamePlay immediately.
    LevelEnabler::mee->OnButtonClick("PauseButton");
    EXPECT_EQ(Phase(), S::GamePlay);
    Click("tutorialContinue");
    EXPECT_FALSE(level->isTutorialCompletePopUpShow);
    EXPECT_TRUE(timer->isTimmerUpdate);
    EXPECT_EQ(Pref("Kivra_TutorialDone"), 1);

    // On the pause page its "Retry" leaves the level at once, without the failed page.
    level->EnablePausePopUp();
    Run(0.9);
    ASSERT_EQ(Phase(), S::Pause);
    // Overwritten so that a scene name left from earlier cannot satisfy the check below.
    GlobalVariables::sSceneToBeLoaded = "";
    // The call bypasses the controller, whose own answer to "Retry" on this page is to open the
    // failed page. The time scale must return to 1 as well, since the pause had stopped the clock.
    LevelEnabler::mee->OnButtonClick("Retry");
    EXPECT_EQ(GlobalVariables::sSceneToBeLoaded, "Level7");
    EXPECT_FALSE(Shown("LevelFailed"));
    EXPECT_EQ(world->time().timeScale, 1);
}

// The level is driving throughout and would pause if it heard "PauseButton". What changes is
// mCurrentScene, which decides who gets the click.
TEST_F(Dispatch, ClickRouterSendsByScene) {
    std::vector<std::string> seen;
    ClickEventManager::levelSelectionDispatcher = [&](const std::string& n) { seen.push_back(n); };
    BoardAndDrive();
    // Start-up sets this to GamePlay, so it is changed after the level is running.
    GlobalVariables::mCurrentScene = eCURRENT_SCENE::LevelSelection;
    Click("PauseButton");
    ClickEventManager::CheckGUIClick("", nullptr);
    Click("MoreGamesButton");
    // As long as the pause page needs to finish its entrance, so a click that did reach the level
    // would show in the phase.
    Run(0.9);
    EXPECT_EQ(Phase(), S::GamePlay) << "the level did not hear it";
    // Three clicks went out and one may arrive; comparing the whole list also catches a repeated
    // delivery.
    EXPECT_EQ(seen, std::vector<std::string>{"PauseButton"});
    GlobalVariables::mCurrentScene = eCURRENT_SCENE::Menu;
    Click("PauseButton");
    Run(0.9);
    EXPECT_EQ(Phase(), S::GamePlay) << "menus have their own dispatch";
    // The dispatcher is static and its lambda refers to the local list, so it must be removed
    // before the list goes out of scope.
    ClickEventManager::levelSelectionDispatcher = nullptr;
}

}  // namespace

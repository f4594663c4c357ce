// The level controller against a small level built in code: start-up, controls, HUD, phases.
#include <gtest/gtest.h>

#include "core/global_variables.h"
#include "core/player_prefs.h"
#include "level/game_play_manager.h"
#include "level/game_timer_handler.h"
#include "level/level_data.h"
#include "platform/prefs.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "train/train_movement_script.h"

namespace {

using engine::GameObject;

// Builds the objects of a level by name, without scene files, and drives the controller mostly by
// direct calls. The framework makes a new fixture for each test, so the world is new each time,
// but the static game state and the preferences are not and have to be set again in SetUp.
class Level : public ::testing::Test {
  protected:
    void SetUp() override {
        world.MakeActive();
        world.Provide(std::make_unique<engine::UISystem>());
        world.Provide(std::make_unique<engine::TweenSystem>());
        // These statics outlive the world. A test that ended in Pause or in reverse would
        // otherwise hand that state to the next one.
        GlobalVariables::mGameState = eGAME_STATE::InitialDelay;
        GlobalVariables::isEndlessMode = false;
        GlobalVariables::isSinglePlayerMode = true;
        LevelEnabler::TrainDirection = 1;
        LevelEnabler::ReverseDone = false;
        // Marks the tutorial as done, so driving starts with the timer running; the tutorial test
        // sets it back to 0.
        PlayerPrefs::SetInt("Kivra_TutorialDone", 1);

        for (const char* name :
             {"GamePlayUICanvas", "Catch-LeaveTrain", "HUD-Display", "LevelComplete", "LevelFailed",
              "PausePopUp", "ExitCanvas", "RateCanvas", "ShareCanvas"})
            world.CreateGameObject(name).AddComponent<engine::Canvas>();
        for (const char* name : {"SpeedText", "WarningText", "MaxSpeedText", "XPGained"})
            world.CreateGameObject(name).AddComponent<engine::Text>();
        GameObject& timer = world.CreateGameObject("TimerText");
        timer.AddComponent<engine::Text>();
        timer.AddComponent<GameTimerHandler>();
        world.CreateGameObject("Sound").AddComponent<engine::Image>();
        accel = &world.CreateGameObject("Accelerometer").AddComponent<engine::Slider>();
        direction = &world.CreateGameObject("DirectionChangeSlider").AddComponent<engine::Slider>();
        // Lets the slider go below zero, as the direction test pushes it both ways from the
        // middle.
        direction->minValue = -1;
        GameObject& data = world.CreateGameObject("LevelData");
        LevelData& records = data.AddComponent<LevelData>();
        // The one level record, filled in before the controller is created. The start-up test
        // reads it back: number 4 becomes the current level, and 125 seconds are shown as 02:05,
        // two minutes and five seconds.
        records._levelInfo.push_back(LevelInfo{});
        records._levelInfo[0]._LevelNo = 4;
        records._levelInfo[0]._LevelSec = 125;
        records._levelInfo[0]._LevelMinRewards = 300;
        records._levelInfo[0]._LevelMaxRewards = 600;
        // Works from the two reward limits, so it comes after they are set.
        records.CalculateRewardsForLevel();
        manager = &world.CreateGameObject("GameController").AddComponent<GamePlayManager>();
        world.CreateGameObject("GameController2").AddComponent<LevelEnabler>();
        train = &world.CreateGameObject("Train").AddComponent<TrainMovementScript>();
        // One frame lets the components start, so a test body finds the level already set up.
        Frame();
    }
    void Frame(double seconds = 1.0 / 60) { world.Step(seconds); }
    // Counts the seconds handed to the world, not the world's own clock, so the loop still ends
    // while the game is paused. Adding up sixtieths is inexact and may give one frame more than
    // expected, so checks should not depend on an exact frame.
    void Run(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) Frame();
    }
    // Includes inactive objects, because layers and labels may be hidden when a test asks. The
    // name must be one that SetUp created with this component, as the result is used unchecked.
    engine::Canvas* CanvasOf(const char* name) {
        return world.FindIncludingInactive(name)->GetComponent<engine::Canvas>();
    }
    engine::Text* TextOf(const char* name) {
        return world.FindIncludingInactive(name)->GetComponent<engine::Text>();
    }

    engine::World world;
    // Plain pointers to components that the world owns; they are good for as long as the world is.
    GamePlayManager* manager = nullptr;
    TrainMovementScript* train = nullptr;
    engine::Slider* accel = nullptr;
    engine::Slider* direction = nullptr;
};

TEST_F(Level, StartUpHidesLayersAndSetsTheLevel) {
    EXPECT_EQ(GamePlayManager::Instance(), manager);
    for (const char* layer : {"Catch-LeaveTrain", "HUD-Display", "LevelComplete", "LevelFailed",
                              "PausePopUp", "ExitCanvas", "RateCanvas", "ShareCanvas"})
        EXPECT_FALSE(CanvasOf(layer)->enabled()) << layer;
    EXPECT_EQ(GlobalVariables::iCurrentLevel, 4);
    EXPECT_EQ(TextOf("TimerText")->text, "02:05");
    EXPECT_FALSE(GameTimerHandler::Instance()->isTimmerUpdate) << "the timer waits for the drive";
    EXPECT_EQ(manager->requiredXP3, 300);
    EXPECT_EQ(GlobalVariables::mCurrentScene, eCURRENT_SCENE::GamePlay);
}

// Both calls take effect immediately, so no frame is run between them and the checks.
TEST_F(Level, DoorsThenDrivingShowTheirLayers) {
    manager->DoorAfterInitialCameraPos();
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::StartStation);
    EXPECT_TRUE(CanvasOf("Catch-LeaveTrain")->enabled());
    manager->StartGamePlayAfterInitialCameraPos();
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay);
    EXPECT_TRUE(CanvasOf("HUD-Display")->enabled());
    EXPECT_TRUE(CanvasOf("GamePlayUICanvas")->enabled());
    EXPECT_TRUE(GameTimerHandler::Instance()->isTimmerUpdate);
    EXPECT_FALSE(manager->isTutorialMode);
}

TEST_F(Level, NewPlayerGetsTheTutorialAndNoTimer) {
    // Changed after start-up and still obeyed, since the preference is looked at when the driving
    // starts.
    PlayerPrefs::SetInt("Kivra_TutorialDone", 0);
    std::vector<e_INSTRUCTION_STATE> told;
    // Hooked up before the drive begins, otherwise the first step of the tutorial would be missed.
    // The check looks at the last state told, so earlier ones are allowed.
    manager->onInstructionState = [&](e_INSTRUCTION_STATE s) { told.push_back(s); };
    manager->StartGamePlayAfterInitialCameraPos();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), e_INSTRUCTION_STATE::CameraButton);
    EXPECT_TRUE(manager->isTutorialMode);
    EXPECT_TRUE(manager->IsInstructionAvlaiable);
    EXPECT_EQ(GlobalVariables::mInsState, e_INSTRUCTION_STATE::CameraButton);
    EXPECT_FALSE(GameTimerHandler::Instance()->isTimmerUpdate);
    manager->ContinueLevelAfterTutorial();
    EXPECT_EQ(PlayerPrefs::GetInt("Kivra_TutorialDone", 0), 1);
    EXPECT_TRUE(GameTimerHandler::Instance()->isTimmerUpdate);
}

// The slider value is passed on in either direction of travel. The exceptions are the reverse
// manoeuvre, which keeps the value at 1, and a lesson about something else, which leaves the old
// value alone.
TEST_F(Level, AcceleratorReadOut) {
    struct Case {
        float slider;
        int direction;
        bool reverse;
        e_INSTRUCTION_STATE instruction;
        float expected;
    };
    const Case cases[] = {
        {0.7f, 1, false, e_INSTRUCTION_STATE::NoInstruction, 0.7f},
        {0.0f, -1, false, e_INSTRUCTION_STATE::NoInstruction, 0.0f},
        {0.4f, -1, false, e_INSTRUCTION_STATE::NoInstruction, 0.4f},
        {0.7f, 1, true, e_INSTRUCTION_STATE::NoInstruction, 1.0f},  // reverse manoeuvre holds 1
        {0.7f, 1, false, e_INSTRUCTION_STATE::Horn, -5.0f},         // another step: untouched
        {0.3f, 1, false, e_INSTRUCTION_STATE::Accelration, 0.3f},
    };
    for (const Case& c : cases) {
        // The starting value makes an untouched result visible: no slider position in the table
        // gives -5, so the horn row can end at -5 only if nothing was written. The reverse row
        // starts at 1 and must still be 1 although the slider says 0.7.
        manager->f_DiffInSpeed = c.reverse ? 1.0f : -5.0f;
        manager->isReverse = c.reverse;
        LevelEnabler::TrainDirection = c.direction;
        manager->ChangeInstructionState(c.instruction);
        accel->SetValue(c.slider);
        manager->ReadAccelerator();
        EXPECT_FLOAT_EQ(manager->f_DiffInSpeed, c.expected) << c.slider << " " << c.direction;
    }
    manager->ChangeInstructionState(e_INSTRUCTION_STATE::Accelration);
    // The last row left the controller out of reverse and facing forward, so 0.6 counts as an
    // ordinary push, and being over 0.5 it completes the step.
    accel->SetValue(0.6f);
    manager->ReadAccelerator();
    EXPECT_EQ(GlobalVariables::mInsState, e_INSTRUCTION_STATE::Break)
        << "pushing past half way moves the lesson on";
}

TEST_F(Level, SpeedDisplay) {
    struct Case {
        float speed;
        int direction;
        int limit;
        const char* text;
        bool warning;
        bool reverseDone;
    };
    // At a limit of 60, a speed of 45 is shown plainly and 61 turns on the warning colour. Backing
    // up puts an R before the number, and coming to a halt while doing so marks the reverse as
    // done.
    const Case cases[] = {
        {45, 1, 60, "45", false, false},
        {61, 1, 60, "61", true, false},
        {45, -1, 60, "R45", false, false},
        {0, -1, 60, "R0", false, true},
    };
    for (const Case& c : cases) {
        // Cleared for every row, because the display update sets it.
        LevelEnabler::ReverseDone = false;
        LevelEnabler::TrainDirection = c.direction;
        // Speed and limit are written straight into the train and no frame runs before they are
        // read, so the train's own movement cannot change them.
        train->m_fTrainSpeed = c.speed;
        train->m_iSpeedLimiterValue = c.limit;
        manager->UpdateSpeedDisplay();
        const engine::Text* text = TextOf("SpeedText");
        EXPECT_EQ(text->text, c.text);
        // Checks both directions: the warning colour must be there over the limit and absent
        // otherwise.
        EXPECT_EQ(text->color == manager->_cColorForWaringText, c.warning) << c.text;
        EXPECT_EQ(LevelEnabler::ReverseDone, c.reverseDone) << c.text;
    }
}

TEST_F(Level, CameraButtonCyclesViews) {
    // Three views in a ring; the fourth press is there to prove that it closes.
    const e_CAMERA_MODE expected[] = {e_CAMERA_MODE::FrontView, e_CAMERA_MODE::TrainFullView,
                                      e_CAMERA_MODE::FreeHandView, e_CAMERA_MODE::FrontView};
    for (e_CAMERA_MODE mode : expected) {
        manager->OnChangeCameraButtonClick();
        EXPECT_EQ(GlobalVariables::mCameraMode, mode);
    }
    manager->OnStaticCameraEntry(e_CAMERA_MODE::OnPlaceView, nullptr);
    manager->OnChangeCameraButtonClick();
    EXPECT_EQ(GlobalVariables::mCameraMode, e_CAMERA_MODE::OnPlaceView) << "fixed camera holds";
    // Leaving the fixed camera goes to FreeHandView and does not restore the earlier view, which
    // was FrontView after the fourth press.
    manager->OnStaticCameraExit();
    EXPECT_EQ(GlobalVariables::mCameraMode, e_CAMERA_MODE::FreeHandView);
    manager->SetCameraBasedOnTag(2);
    EXPECT_EQ(GlobalVariables::mCameraMode, e_CAMERA_MODE::FrontView);
}

// Opening the page passes through Station, and Pause with a stopped clock comes once the entrance
// has played. Stopping the clock earlier would hold up an entrance that runs on game time. Closing
// works without a frame in between.
TEST_F(Level, PauseFreezesAfterItsEntrance) {
    manager->StartGamePlayAfterInitialCameraPos();
    manager->EnablePausePopUp();
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::Station);
    EXPECT_TRUE(CanvasOf("PausePopUp")->enabled());
    EXPECT_FALSE(CanvasOf("GamePlayUICanvas")->enabled());
    Run(0.9);
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::Pause);
    EXPECT_EQ(world.time().timeScale, 0);
    manager->ClosePausePopUp();
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay);
    EXPECT_EQ(world.time().timeScale, 1);
    EXPECT_FALSE(CanvasOf("PausePopUp")->enabled());
}

TEST_F(Level, FloatingMessageWithLongDelayClearsBeforeMoving) {
    engine::Text* warning = TextOf("WarningText");
    // The resting height is read before a message is shown, as the reference for the later
    // comparisons.
    const float rest = warning->transform().localPosition().y;
    manager->SetWarningText("Go Ahead for Next Station", engine::Color::White(), 3);
    Run(1.0);
    EXPECT_EQ(warning->text, "Go Ahead for Next Station");
    EXPECT_FLOAT_EQ(warning->transform().localPosition().y, rest);
    Run(0.6);
    EXPECT_TRUE(warning->text.empty());
    // Brings the total to about 4.6 seconds, well past the delay of 3, so a climb that started
    // late would be seen here.
    Run(3);
    EXPECT_FLOAT_EQ(warning->transform().localPosition().y, rest) << "it never moved";
    manager->SetWarningText("Horn", engine::Color::White(), 0);
    Run(0.75);
    EXPECT_GT(warning->transform().localPosition().y, rest + 60)
        << "a message without delay rises, half its climb in half its time";
}

// The slider is read by calling CheckDirectionSlider directly. With Right on offer, -0.5 leaves
// the index at 0, while 0.5 moves it to 1 and uses up the offer, setting it to None. The reset
// then brings the index back to 0.
TEST_F(Level, DirectionSliderSwitchesOnlyTheOfferedWay) {
    manager->StartGamePlayAfterInitialCameraPos();
    manager->mDirectionToChange = eDIRECTION_TO_CHANGE::Right;
    direction->SetValue(-0.5f);
    manager->CheckDirectionSlider();
    EXPECT_EQ(manager->mi_DirectionChangeArrayVal, 0) << "a move the wrong way does nothing";
    direction->SetValue(0.5f);
    manager->CheckDirectionSlider();
    EXPECT_EQ(manager->mi_DirectionChangeArrayVal, 1);
    EXPECT_EQ(manager->mDirectionToChange, eDIRECTION_TO_CHANGE::None);
    manager->RequestToResetDirectionChangeValue();
    EXPECT_EQ(manager->mi_DirectionChangeArrayVal, 0);
}

}  // namespace

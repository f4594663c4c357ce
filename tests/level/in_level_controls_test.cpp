// Keyboard and gamepad drive the same controls as the touch HUD.
#include <gtest/gtest.h>

#include "core/global_variables.h"
#include "level/game_play_manager.h"
#include "level/in_level_controls.h"
#include "level/level_data.h"
#include "level/level_hud.h"
#include "level/player_controls.h"
#include "level/trigger_zones.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "train/train_movement_script.h"

namespace {

using engine::Key;

// Fixture that stands a level controller on the HUD scene, so a test can feed raw keys at one end
// and read slider values, level flags and game state at the other.
class Controls : public ::testing::Test {
  protected:
    void SetUp() override {
        world.MakeActive();
        // Provide takes ownership and returns a reference to the stored system, so input is a
        // borrowed pointer that is good for as long as the world lives.
        input = &world.Provide(std::make_unique<engine::InputSystem>());
        world.Provide(std::make_unique<engine::UISystem>()).SetScreenSize({1280, 720});
        world.Provide(std::make_unique<engine::TweenSystem>());
        // The level's real pages.
        RegisterLevelBuilders(world.scenes());
        world.scenes().SetContentDir(PR_TEST_FIXTURES);
        world.scenes().SetBuildList({"LevelHud"});
        std::string error;
        ASSERT_TRUE(world.scenes().LoadSceneNow("LevelHud", &error)) << error;
        LevelData& data = world.CreateGameObject("LevelData").AddComponent<LevelData>();
        data._levelInfo.push_back(LevelInfo{});
        // Five minutes of clock against the few seconds a test steps through, so running out of
        // time can't change the game state halfway.
        data._levelInfo[0]._LevelSec = 300;
        engine::GameObject& controller = world.CreateGameObject("GameController");
        level = &controller.AddComponent<GamePlayManager>();
        controller.AddComponent<LevelEnabler>();
        // The pages' buttons reach the level as in a real level: P on the pause page presses
        // its Resume button.
        controller.AddComponent<ClickEventManager>();
        controller.AddComponent<InLevelControls>();
        // The controller goes through one frame before it is told that the opening camera move is
        // over.
        Frame();
        level->StartGamePlayAfterInitialCameraPos();
        // The game state is static and outlives the world of the test before, so it is set here to
        // give every test the same start.
        GlobalVariables::mGameState = eGAME_STATE::GamePlay;
    }
    void Frame() { world.Step(1.0 / 60); }
    // Steps about seconds * 60 frames with the key down, then one more after letting go, so the
    // controls have seen the release before the caller reads anything. Half a second is about 30
    // frames.
    void Hold(Key key, double seconds) {
        input->FeedKey(key, true);
        for (double t = 0; t < seconds; t += 1.0 / 60) Frame();
        input->FeedKey(key, false);
        Frame();
    }

    engine::World world;
    engine::InputSystem* input = nullptr;
    GamePlayManager* level = nullptr;
};

TEST_F(Controls, KeysMoveTheAcceleratorAndDirectionSliders) {
    ASSERT_NE(level->_gAccelSlider, nullptr);
    Hold(Key::Up, 1.0);
    const float up = level->_gAccelSlider->value();
    // One second moves the lever by about 0.6, or 0.01 a frame, so the tolerance of 0.05 forgives
    // five frames. Half a second down must then take off about 0.3.
    EXPECT_NEAR(up, 0.6f, 0.05f);
    Hold(Key::Down, 0.5);
    EXPECT_NEAR(level->_gAccelSlider->value(), up - 0.3f, 0.05f);
    EXPECT_NEAR(level->f_DiffInSpeed, level->_gAccelSlider->value(), 1e-5)
        << "the level reads the slider the keys moved";

    // A pending switch to the right is planted by hand. The held key has ten frames to push the
    // slider far enough for the request to be cleared.
    level->mDirectionToChange = eDIRECTION_TO_CHANGE::Right;
    input->FeedKey(Key::Right, true);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(level->mDirectionToChange, eDIRECTION_TO_CHANGE::None) << "the junction was asked";
    input->FeedKey(Key::Right, false);
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(level->_gDirectionChangeSlider->value(), 0) << "it springs back";
}

TEST_F(Controls, SpaceBrakesAndEscapePauses) {
    // Lifts the accelerator off zero first, so the zero read under the brake shows that the brake
    // dropped it.
    Hold(Key::Up, 0.5);
    input->FeedKey(Key::Space, true);
    Frame();
    EXPECT_TRUE(level->mb_IsBreak);
    EXPECT_EQ(LevelEnabler::TrainDirection, 1) << "the brake, not the reverse gear";
    EXPECT_FLOAT_EQ(level->_gAccelSlider->value(), 0);
    input->FeedKey(Key::Space, false);
    Frame();
    EXPECT_FALSE(level->mb_IsBreak);

    input->FeedKey(Key::Escape, true);
    Frame();
    input->FeedKey(Key::Escape, false);
    // Pausing goes through the Station state first and reaches Pause within the next second, so a
    // check for Pause right after the key would come too early.
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::Station);
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::Pause);
    input->FeedKey(Key::P, true);
    Frame();
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay);
    // Resuming has to start the clock again as well as restore the state.
    EXPECT_EQ(world.time().timeScale, 1);
}

// The keyboard holds the HUD's own horn button, so a key scores as a finger does, once per
// horn window, and lets go of the sound with the key.
TEST_F(Controls, HornKeyHoldsTheHornButton) {
    auto* horn = world.FindObjectOfType<HornCheckScript>();
    ASSERT_NE(horn, nullptr);
    level->OnResetHornBool(true);  // a horn window is open
    const int before = level->mi_XPPoint;
    input->FeedKey(Key::H, true);
    Frame();
    EXPECT_TRUE(horn->isHornClick);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(level->mi_XPPoint, before + 250) << "scored once however long it is held";
    input->FeedKey(Key::H, false);
    Frame();
    EXPECT_FALSE(horn->isHornClick);
}

// A driver that is not the keyboard (the autopilot) holds the same buttons through its own
// PlayerControls; a second hold is not a second press.
TEST_F(Controls, EveryDriverGoesThroughTheHudControls) {
    PlayerControls pilot(world);
    pilot.SetAccelerator(0.5f);
    Frame();
    // SetAccelerator takes a share of the slider's range, so 0.5 must arrive in the level as half
    // of maxValue.
    EXPECT_NEAR(level->f_DiffInSpeed, 0.5f * level->_gAccelSlider->maxValue, 1e-5);
    // No frame is stepped before the checks that follow, because a hold must take effect within
    // the call. The accelerator above was given a frame so the level could read the slider.
    pilot.HoldBrake(true);
    pilot.HoldBrake(true);
    EXPECT_TRUE(level->mb_IsBreak);
    EXPECT_FLOAT_EQ(level->_gAccelSlider->value(), 0) << "the brake drops the accelerator";
    pilot.HoldBrake(false);
    EXPECT_FALSE(level->mb_IsBreak);
    pilot.HoldHorn(true);
    EXPECT_TRUE(world.FindObjectOfType<HornCheckScript>()->isHornClick);
    pilot.HoldHorn(false);
    EXPECT_FALSE(world.FindObjectOfType<HornCheckScript>()->isHornClick);
}

}  // namespace

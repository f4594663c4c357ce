// Level 1 played by keys and gamepad buttons alone, fed to the input as a player presses them:
// the doors, the pause page and its focus, the result page.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/global_variables.h"
#include "frontend/game_services.h"
#include "level/game_play_manager.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace {

using engine::GamepadButton;
using engine::Key;

// Plays a career level through fed keys and gamepad buttons alone and reads the outcome from the
// global phase, the UI focus and the count of scene loads. SetUp builds a world on a preference
// file named after the test, loads level 1 and keeps plain pointers into that world, which end
// with it in TearDown. Input goes in through the press helpers, which step the frames themselves,
// and the waiting helpers step until a condition holds or the time is up.
class PageKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        GlobalVariables::RestoreStartValues();
        const auto dir = std::filesystem::path(PR_TEST_BINARY_DIR) / "page_keys";
        std::filesystem::create_directories(dir);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        prefsFile = (dir / (std::string(info->name()) + ".db")).string();
        std::filesystem::remove(prefsFile);
        world = std::make_unique<engine::World>();
        world->MakeActive();
        InstallGameServices(*world, GameServicesOptions{prefsFile, false, ""});
        // Stored before the scene loads, so the level starts with the tutorial already done.
        world->Get<engine::PreferenceStore>()->SetInt("Kivra_TutorialDone", 1);
        input = world->Get<engine::InputSystem>();
        ui = world->Get<engine::UISystem>();
        std::string error;
        ASSERT_TRUE(world->scenes().LoadSceneNow(PrepareCareerLevel(1, 0), &error)) << error;
        level = GamePlayManager::Instance();
        ASSERT_NE(level, nullptr);
    }
    void TearDown() override {
        // The world goes first, so its preference store has let go of the file before the file is
        // removed.
        world.reset();
        std::filesystem::remove(prefsFile);
    }

    void Frame() { world->Step(1.0 / 60.0); }
    // The condition is tested before each frame and once more after the last, so one that already
    // holds costs no frame. The seconds are game time: 2 gives about 120 steps. False means the
    // time ran out.
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60.0) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    bool RunUntilPhase(eGAME_STATE phase, double seconds) {
        return RunUntil([&] { return GlobalVariables::mGameState == phase; }, seconds);
    }
    // Down and up each get a frame of their own, so a second press of the same key counts as a new
    // one.
    void Press(Key key) {
        input->FeedKey(key, true);
        Frame();
        input->FeedKey(key, false);
        Frame();
    }
    void Pad(GamepadButton b) {
        input->FeedGamepadButton(0, b, true);
        Frame();
        input->FeedGamepadButton(0, b, false);
        Frame();
    }
    std::string Focused() const { return ui->focused() ? ui->focused()->name() : ""; }
    std::string FocusPage() const {
        return ui->focusPage() ? ui->focusPage()->gameObject().name() : "";
    }

    std::string prefsFile;
    std::unique_ptr<engine::World> world;
    engine::InputSystem* input = nullptr;
    engine::UISystem* ui = nullptr;
    GamePlayManager* level = nullptr;
};

// One continuous run: each stage starts in the phase the one before left behind, so the order
// matters.
TEST_F(PageKeys, DoorsPauseAndResultAnswerTheirKeys) {
    ASSERT_TRUE(RunUntilPhase(eGAME_STATE::StartStation, 30)) << "the opening flight ends";
    ui->Layout();
    EXPECT_EQ(FocusPage(), "Catch-LeaveTrain") << "the door buttons take the focus at a stop";
    Press(Key::O);
    ASSERT_TRUE(RunUntil([&] { return world->Find("DoorClose") != nullptr; }, 30))
        << "O opened the doors and the passengers boarded";
    Press(Key::X);
    ASSERT_TRUE(RunUntilPhase(eGAME_STATE::GamePlay, 5)) << "X closed the doors: off we go";

    // While driving no page takes the focus: the arrows are the train's.
    Frame();
    EXPECT_EQ(FocusPage(), "");
    Press(Key::P);
    ASSERT_TRUE(RunUntilPhase(eGAME_STATE::Pause, 2));
    EXPECT_EQ(FocusPage(), "PausePopUp");
    Press(Key::Down);
    EXPECT_EQ(Focused(), "Resume") << "the first key shows the focus on the page's first button";
    Press(Key::Down);
    EXPECT_NE(Focused(), "Resume") << "Down moves it to the row below";
    Press(Key::Tab);
    const std::string afterTab = Focused();
    EXPECT_NE(afterTab, "Resume");
    // Up must reach Resume from wherever Tab left the focus, because Enter presses the focused
    // button.
    Press(Key::Up);
    EXPECT_EQ(Focused(), "Resume");
    Press(Key::Enter);
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay) << "Enter pressed Resume";
    Frame();
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay) << "and the pause stays shut";

    Press(Key::Escape);
    ASSERT_TRUE(RunUntilPhase(eGAME_STATE::Pause, 2)) << "Escape pauses";
    Press(Key::Escape);
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay) << "and closes the pause";

    // The gamepad: Start pauses, the d-pad moves, B closes.
    input->FeedGamepadConnected(0);
    Pad(GamepadButton::Start);
    ASSERT_TRUE(RunUntilPhase(eGAME_STATE::Pause, 2));
    // The first press only brings the focus up on Resume; the second moves it off.
    Pad(GamepadButton::DpadDown);
    Pad(GamepadButton::DpadDown);
    EXPECT_NE(Focused(), "Resume");
    Pad(GamepadButton::B);
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay);

    // The pause page's Retry key goes to the failed page, whose Home key leaves the level.
    Press(Key::P);
    ASSERT_TRUE(RunUntilPhase(eGAME_STATE::Pause, 2));
    Press(Key::R);
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::LevelFailed);
    // The phase changes at once but the page opens later, and H needs the page to be there.
    ASSERT_TRUE(RunUntil([&] { return FocusPage() == "LevelFailed"; }, 2));
    const int loads = world->scenes().loadsCompleted();
    Press(Key::H);
    Frame();
    EXPECT_GT(world->scenes().loadsCompleted(), loads) << "H pressed Home: the level is left";
}

}  // namespace

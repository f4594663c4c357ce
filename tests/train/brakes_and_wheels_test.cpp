// Brake and reverse buttons, the opponent's brake, wheel drag per phase and the visible wheels.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/rigidbody.h"
#include "platform/ui.h"
#include "sound/sound_controller.h"
#include "train/train_break_script.h"
#include "train/train_laws.h"
#include "train/train_race_participant.h"
#include "train/train_wheels.h"
#include "train_world.h"

namespace {

using train_world::TrainWorld;

// ----- wheel drag

struct DragCase {
    eGAME_STATE state;
    bool brake;
    // The negative value is only a marker: the expected drag is then worked out with
    // train_law::BrakingDrag instead of being read from the table.
    float drag;  // after one frame from drag 0; negative: builds toward 3
};

TEST(WheelDrag, SetEveryFrameByPhaseAndBrake) {
    using S = eGAME_STATE;
    // The brake flag matters only in some phases. Station gives 50 with or without it, while
    // GamePlay goes from 0 to a gradual build-up.
    const DragCase cases[] = {
        {S::InitialDelay, false, 50}, {S::LevelComplete, false, 50}, {S::LevelFailed, false, 50},
        {S::Station, false, 50},      {S::Station, true, 50},        {S::GamePlay, false, 0},
        {S::Pause, false, 0},         {S::MiddleStation, false, 0},  {S::Instruction, false, 0},
        {S::GamePlay, true, -1},      {S::StartStation, true, -1},
    };
    TrainWorld w;
    for (const DragCase& c : cases) {
        GlobalVariables::mGameState = c.state;
        w.gm->mb_IsBreak = c.brake;
        // All rows share one world, so the drag is put back to 0 first. Otherwise the 50 of an
        // earlier row would be the starting point of a braking row and its expected value would be
        // wrong.
        for (auto* wheel : w.train->_WheelRigidBodys) wheel->SetDrag(0);
        w.Frame();
        // One step from 0 at a rate of 0.5 per second, the same rate the build-up test below
        // expects over two seconds.
        const float expected =
            c.drag >= 0 ? c.drag : train_law::BrakingDrag(0, train_world::kStep, 0.5f);
        for (auto* wheel : w.train->_WheelRigidBodys)
            ASSERT_FLOAT_EQ(wheel->drag(), expected)
                << "state " << EnumValue(c.state) << " brake " << c.brake;
    }
}

TEST(WheelDrag, BrakingBuildsUpAndReleaseDropsToZeroAtOnce) {
    TrainWorld w;
    w.Drive();
    w.gm->mb_IsBreak = true;
    w.Run(2);
    // Two seconds at 0.5 per second give an exponent of -1, so the drag should be 3 * (1 - 0.368),
    // about 1.9.
    const float built = w.probe().drag();
    EXPECT_NEAR(built, 3 * (1 - std::exp(-1.0f)), 0.02f) << "about half the gap per second";
    w.gm->mb_IsBreak = false;
    // A single frame is enough: the release does not fade out the way the braking builds up.
    w.Frame();
    EXPECT_FLOAT_EQ(w.probe().drag(), 0);
}

TEST(WheelDrag, WithoutALevelControllerTheWheelsRollFreely) {
    train_world::Options options;
    // With no controller there is no brake flag to follow, and the wheels are expected to keep a
    // small drag of 0.1 instead of the 0 they have in play.
    options.withController = false;
    TrainWorld w(options);
    for (auto* wheel : w.train->_WheelRigidBodys) EXPECT_FLOAT_EQ(wheel->drag(), 0.1f);
}

TEST(WheelDrag, SpinLimitComesFromTheTrain) {
    TrainWorld w;
    for (auto* wheel : w.train->_WheelRigidBodys)
        EXPECT_FLOAT_EQ(wheel->maxAngularVelocity(), w.train->maxAngularVelocity);

    // This wheel is not part of the train, so it has to find the train in the scene to get its
    // limit.
    engine::GameObject& loose = w.world.CreateGameObject("LooseWheel");
    loose.AddComponent<engine::Rigidbody>();
    // Changed before the script is added, so that 12 can only have come from the train and not
    // from a default.
    w.train->maxAngularVelocity = 12;  // the scene's train is found when the wheel has none
    loose.AddComponent<TrainWheelsScript>();
    w.Frame();
    EXPECT_FLOAT_EQ(loose.GetComponent<engine::Rigidbody>()->maxAngularVelocity(), 12);
}

TEST(WheelDrag, BrakingStopsAFastTrainWithinHalfAMinute) {
    TrainWorld w;
    w.Drive();
    // The read-out is not in metres per second. sqrt(5 * 90) is about 21.2, and the square of that
    // divided by 5 gives a read-out of 90, which leaves room above the 85 checked after one
    // braking frame.
    w.consist().SetSpeed(std::sqrt(5.0 * 90));
    w.gm->mb_IsBreak = true;
    w.Frame();
    ASSERT_GT(w.train->m_fTrainSpeed, 85);
    int frames = 0;
    // At 50 frames a second this gives up after a minute, so a train that never stops fails the
    // checks below instead of hanging the test.
    while (w.train->m_fTrainSpeed > 0 && frames < 60 * 50) {
        w.Frame();
        ++frames;
    }
    // The read-out must reach exactly 0, not just come close, because the loop above waits for
    // that.
    EXPECT_EQ(w.train->m_fTrainSpeed, 0);
    EXPECT_GT(frames, 5 * 50) << "a heavy train does not stop at once";
    EXPECT_LT(frames, 30 * 50);
}

// ----- visible wheels

TEST(VisibleWheels, TurnWithTheDistanceRolled) {
    TrainWorld w;
    w.Drive();
    TrainWheels* view = w.train->GetComponent<TrainWheels>();
    ASSERT_NE(view, nullptr);
    // The two lists are read in pairs by index, each model beside the body it copies, so they must
    // have the same length.
    ASSERT_EQ(view->_Wheels.size(), view->_WheelColliders.size());
    ASSERT_EQ(view->_Wheels.size(), w.train->_WheelRigidBodys.size());
    engine::Transform& model = *view->_Wheels.front();
    const engine::Quat start = model.localRotation();
    w.consist().SetSpeed(0);
    w.Run(1);
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(std::abs(glm::dot(model.localRotation(), start)), 1, 1e-6) << "standing still";

    // A quarter turn: the wheel rolls 2πr/4 along the rail.
    const double speed = 2;
    const double quarter = 2 * M_PI * w.spawned().wheelRadius / 4;
    // Rounding to whole frames causes most of the error allowed below. With a radius of 0.5 m, for
    // example, the quarter is 0.785 m, or 19.6 frames of 0.04 m, rounded to 20. Half a frame is
    // then about 2.3 degrees, inside the tolerance of 3.
    const int frames = static_cast<int>(std::lround(quarter / speed / train_world::kStep));
    const engine::Quat before = model.localRotation();
    for (int i = 0; i < frames; ++i) {
        w.consist().SetSpeed(speed);
        w.Frame();
    }
    w.consist().SetSpeed(0);
    // The models are one step behind the bodies, so this extra frame at speed 0 brings in the last
    // roll without adding more.
    w.Frame();  // the copy follows the step
    // Multiplying by the inverse of the earlier rotation leaves only the turn made since then,
    // seen in the wheel's own axes.
    const float turned = glm::degrees(glm::angle(glm::inverse(before) * model.localRotation()));
    EXPECT_NEAR(turned, 90, 3);
    const engine::Vec3 axis = glm::axis(glm::inverse(before) * model.localRotation());
    // The sign of x depends on the rolling direction, so only its size is checked.
    EXPECT_NEAR(std::abs(axis.x), 1, 1e-3) << "about the axle";
    for (std::size_t i = 0; i < view->_Wheels.size(); ++i)
        EXPECT_NEAR(std::abs(glm::dot(view->_Wheels[i]->localRotation(),
                                      view->_WheelColliders[i]->localRotation())),
                    1, 1e-6)
            << i;
}

// ----- brake and reverse buttons

class Buttons : public ::testing::Test {
  protected:
    // The brake object is made before the reverse one, which the Instance test relies on. Every
    // field of the reverse script is set before the first frame, so its start-up already sees
    // isReverse and the two sprite names.
    void SetUp() override {
        brakeObject = &w.world.CreateGameObject("Break");
        brakeObject->AddComponent<engine::Image>();
        brakeButton = &brakeObject->AddComponent<engine::Button>();
        brake = &brakeObject->AddComponent<TrainBreakScript>();
        engine::GameObject& r = w.world.CreateGameObject("Reverse");
        reverseImage = &r.AddComponent<engine::Image>();
        r.AddComponent<engine::Button>();
        reverse = &r.AddComponent<TrainBreakScript>();
        reverse->isReverse = true;
        reverse->ReverseButtons = {"reverse_on", "reverse_off"};
        indication = &w.world.CreateGameObject("ReverseIndication");
        indication->SetActive(false);
        reverse->reverseIndication = indication;
        w.Frame();
        // Leaves the slider at 0.8, so a press that is accepted shows as a drop to 0 and an
        // ignored one as no change.
        w.Drive(0.8f);
    }
    TrainWorld w;
    engine::GameObject* brakeObject = nullptr;
    engine::Button* brakeButton = nullptr;
    TrainBreakScript* brake = nullptr;
    TrainBreakScript* reverse = nullptr;
    engine::Image* reverseImage = nullptr;
    engine::GameObject* indication = nullptr;
};

TEST_F(Buttons, InstanceIsTheFirstButtonFound) {
    // SetUp created two buttons with this script; the one made first is expected.
    EXPECT_EQ(TrainBreakScript::Instance(), brake);
    EXPECT_EQ(reverseImage->sprite, "reverse_off") << "forward at start";
    EXPECT_EQ(LevelEnabler::TrainDirection, 1);
}

TEST_F(Buttons, PressBrakesThroughEveryChannelAndReleaseLetsGo) {
    brakeButton->onPointerDown.Invoke();  // as a finger on the button does
    EXPECT_TRUE(w.gm->mb_IsBreak);
    // Lasts only until the next frame: the press writes -1 directly, and the read-out then
    // replaces it with the slider's value.
    EXPECT_FLOAT_EQ(w.gm->f_DiffInSpeed, -1);
    EXPECT_FLOAT_EQ(w.accel->value(), 0);
    w.Frame();
    EXPECT_FLOAT_EQ(w.gm->f_DiffInSpeed, 0) << "the next read-out takes the slider's 0";
    EXPECT_FLOAT_EQ(w.train->currentMaxSpeed, 0);
    brakeButton->onPointerUp.Invoke();
    EXPECT_FALSE(w.gm->mb_IsBreak);
    w.Frame();
    EXPECT_FLOAT_EQ(w.probe().drag(), 0);
    // Letting go frees the wheels but does not restore the 0.8 from before; the player has to
    // raise the slider again.
    EXPECT_FLOAT_EQ(w.accel->value(), 0) << "the slider stays down";
}

TEST_F(Buttons, PressIgnoredOutsideDrivingOrAfterACrash) {
    GlobalVariables::mGameState = eGAME_STATE::Pause;
    brake->UseBreak();
    EXPECT_FALSE(w.gm->mb_IsBreak);
    GlobalVariables::mGameState = eGAME_STATE::GamePlay;
    // The state is back to GamePlay here, so the crash flag alone must block the press.
    w.gm->levelCrashed = true;
    brake->UseBreak();
    EXPECT_FALSE(w.gm->mb_IsBreak);
    // An ignored press must leave the slider alone too, not only the brake flag.
    EXPECT_FLOAT_EQ(w.accel->value(), 0.8f);
}

TEST_F(Buttons, TutorialTakesTheBrakeOnlyAtItsBrakeStep) {
    w.gm->ChangeInstructionState(e_INSTRUCTION_STATE::Accelration);
    ASSERT_TRUE(w.gm->IsInstructionAvlaiable);
    brake->UseBreak();
    EXPECT_FALSE(w.gm->mb_IsBreak) << "waiting for the accelerator step";
    w.gm->ChangeInstructionState(e_INSTRUCTION_STATE::Break);
    brake->UseBreak();
    EXPECT_TRUE(w.gm->mb_IsBreak);
    // The accepted press also moves the tutorial on, so a second press would no longer meet the
    // Break step.
    EXPECT_EQ(GlobalVariables::mInsState, e_INSTRUCTION_STATE::Horn);
    // Unlike a press outside the tutorial, which gives -1 at first, this one leaves the value at 0
    // straight away.
    EXPECT_FLOAT_EQ(w.gm->f_DiffInSpeed, 0);
    EXPECT_FLOAT_EQ(w.accel->value(), 0);
}

TEST_F(Buttons, ReverseTogglesTheDirectionWhileTheTimerRuns) {
    reverse->UseBreak();
    EXPECT_EQ(LevelEnabler::TrainDirection, -1);
    EXPECT_TRUE(w.gm->mb_IsBreak);
    EXPECT_FLOAT_EQ(w.accel->value(), 0);
    EXPECT_EQ(reverseImage->sprite, "reverse_on");
    EXPECT_TRUE(indication->activeSelf());
    // After switching to reverse, letting go releases the brake at once; only the switch back to
    // forward holds it.
    reverse->PostBreak();
    EXPECT_FALSE(w.gm->mb_IsBreak);

    // Back to forward: the brake holds for 0.5 s whatever the finger does.
    LevelEnabler::ReverseDone = true;
    reverse->UseBreak();
    EXPECT_EQ(LevelEnabler::TrainDirection, 1);
    EXPECT_FALSE(LevelEnabler::ReverseDone);
    EXPECT_FALSE(indication->activeSelf());
    EXPECT_EQ(reverseImage->sprite, "reverse_off");
    // The release comes during the hold and must not free the brake; waitForbreak marks that the
    // timer will do it.
    reverse->PostBreak();
    EXPECT_TRUE(w.gm->mb_IsBreak);
    EXPECT_TRUE(TrainBreakScript::waitForbreak);
    // Checked on both sides of the half second: still braking at 0.4 s, free at 0.6 s with no
    // further release.
    w.Run(0.4f);
    EXPECT_TRUE(w.gm->mb_IsBreak);
    w.Run(0.2f);
    EXPECT_FALSE(w.gm->mb_IsBreak);
    EXPECT_FALSE(TrainBreakScript::waitForbreak);
}

TEST_F(Buttons, ThePictureOnTheButtonsIconChanges) {
    engine::GameObject& gear = w.world.CreateGameObject("Gear");
    auto& panel = gear.AddComponent<engine::Image>();
    panel.sprite = "panel";
    gear.AddComponent<engine::Button>();
    // The gear has an image of its own and the icon is a child with another. The script must
    // change the child's picture and leave the panel as it is; the fixture's reverse button has no
    // child, so there its own image changes.
    engine::GameObject& icon = w.world.CreateGameObject("Icon", &gear);
    auto& picture = icon.AddComponent<engine::Image>();
    picture.sprite = "reverse_off";
    auto& button = gear.AddComponent<TrainBreakScript>();
    button.isReverse = true;
    button.ReverseButtons = {"reverse_on", "reverse_off"};
    w.Frame();
    button.UseBreak();
    EXPECT_EQ(picture.sprite, "reverse_on");
    EXPECT_EQ(panel.sprite, "panel");
}

TEST_F(Buttons, ReverseIgnoredWhileTheTimerIsStopped) {
    w.timer->isTimmerUpdate = false;
    // The whole press is dropped: neither the direction nor the brake flag changes.
    reverse->UseBreak();
    EXPECT_EQ(LevelEnabler::TrainDirection, 1);
    EXPECT_FALSE(w.gm->mb_IsBreak);
}

TEST_F(Buttons, OpponentBrake) {
    w.gm->f_DiffInSpeed_AI = 0.7f;
    // A value other than 0, so that the opponent's brake can be seen to clear it.
    reverse->UseAIBreak();
    EXPECT_FALSE(w.gm->mb_IsAIBreak) << "not the reverse button's";
    brake->UseAIBreak();
    EXPECT_TRUE(w.gm->mb_IsAIBreak);
    EXPECT_FLOAT_EQ(w.gm->f_DiffInSpeed_AI, 0);
    EXPECT_FALSE(w.gm->mb_IsBreak) << "the player's brake is not touched";
    brake->PostAIBreak();
    EXPECT_FALSE(w.gm->mb_IsAIBreak);

    // Level 3 drops a tutorial that is still marked as running.
    GlobalVariables::iCurrentLevel = 3;
    // At this step the player's brake press was refused in the tutorial test; here the opponent's
    // press ends the tutorial and goes through.
    w.gm->ChangeInstructionState(e_INSTRUCTION_STATE::Accelration);
    brake->UseAIBreak();
    EXPECT_FALSE(w.gm->IsInstructionAvlaiable);
    EXPECT_TRUE(w.gm->mb_IsAIBreak);
}

TEST_F(Buttons, OpponentTrainReadsTheOpponentsControls) {
    w.train->gameObject().AddComponent<TrainRaceParticipant>().isAI = true;
    // The two sets of controls hold different values, so reading the player's by mistake gives 1
    // instead of 0.25, or a brake that is on when it should be off.
    w.gm->f_DiffInSpeed = 1;
    w.gm->f_DiffInSpeed_AI = 0.25f;
    w.gm->mb_IsBreak = true;
    EXPECT_FLOAT_EQ(w.train->getSpeed(), 0.25f);
    EXPECT_FALSE(w.train->getBreak());
    w.gm->mb_IsAIBreak = true;
    EXPECT_TRUE(w.train->getBreak());
    // With the player's brake released, any drag after the next frame can only come from the
    // opponent's flag.
    w.gm->mb_IsBreak = false;
    w.Frame();
    EXPECT_GT(w.probe().drag(), 0) << "its wheels brake with the opponent's flag";
}

}  // namespace

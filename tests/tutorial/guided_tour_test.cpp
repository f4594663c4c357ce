// The first drive of a new player in Level 1, played as a person would: every press is a
// pointer press on the control the hand shows, through the real UI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/global_variables.h"
#include "core/player_prefs.h"
#include "frontend/game_services.h"
#include "level/game_play_manager.h"
#include "level/game_timer_handler.h"
#include "level/route_views.h"
#include "level/trigger_zones.h"
#include "platform/input.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/image.h"
#include "platform/render/renderer.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/world.h"
#include "train/train_movement_script.h"
#include "tutorial/instruction_handler.h"

namespace {

using I = e_INSTRUCTION_STATE;
using engine::Vec2;

// Owns a world with Level 1 in it and plays it frame by frame. Input is only queued by the Feed
// calls, so each helper that presses or drags runs Step for the frames to take it up. Tests check
// `loaded` first, wait for StartStation, and then call BoardAtTheFirstStation to get the train
// driving.
class FirstDrive {
  public:
    // The global values outlive a world, so they are put back before anything is built. Services
    // must be installed before the input and UI systems can be fetched and before the scene loads.
    // A failed load is only recorded here, since ASSERT cannot leave a constructor; each test
    // asserts `loaded` itself.
    explicit FirstDrive(bool tutorialDone = false, bool scenery = false) {
        GlobalVariables::RestoreStartValues();
        world.MakeActive();
        InstallGameServices(world, GameServicesOptions{});
        if (scenery)
            world.Provide(std::make_unique<engine::MeshViewSettings>()).buildWithoutRenderer = true;
        // Written before the level loads, so that the level already finds a returning player when
        // it starts.
        if (tutorialDone) PlayerPrefs::SetInt("Kivra_TutorialDone", 1);
        input = world.Get<engine::InputSystem>();
        ui = world.Get<engine::UISystem>();
        std::string error;
        loaded = world.scenes().LoadSceneNow(PrepareCareerLevel(1, 0), &error);
        EXPECT_TRUE(loaded) << error;
    }

    // Runs one frame of 1/60 s and notes the tour's state after it. A pair is added only when it
    // differs from the last one, so a lesson that lasts 300 frames gives one entry. A state
    // entered and left within a single frame is not seen.
    void Step() {
        world.Step(1.0 / 60);
        const std::pair<I, I> now{GlobalVariables::mInsState, GlobalVariables::mInsSubState};
        if (steps.empty() || steps.back() != now) steps.push_back(now);
    }
    // Steps until `done` holds or `seconds` of game time pass; true if it held.
    template <class F>
    bool Until(F done, double seconds = 20) {
        // The limit counts game time. `done` is asked before the first step, so a condition that
        // already holds costs no frame.
        const double end = world.time().time + seconds;
        while (!done()) {
            // Game time stands still at timeScale 0, so the limit is not applied then: a caller
            // that waits in a frozen game needs a condition that comes true without game time.
            if (world.time().time > end && world.time().timeScale > 0) return false;
            Step();
        }
        return true;
    }
    // Counts unscaled time, so it also ends while a hint holds the game at timeScale 0. Wait(0.5)
    // is about 30 steps.
    void Wait(double seconds) {
        const double end = world.time().unscaledTime + seconds;
        while (world.time().unscaledTime < end) Step();
    }

    // Null when no object has that name or it has no RectTransform. Otherwise it points at the
    // rectangle the component hands out, not at a copy, so it is read again after a layout.
    const engine::Rect* RectOf(const std::string& name) const {
        engine::GameObject* g = world.Find(name);
        auto* rt = g ? g->GetComponent<engine::RectTransform>() : nullptr;
        return rt ? &rt->screenRect() : nullptr;
    }
    // Tells what the last layout drew, so a change of state needs a Step before it shows here. A
    // name that is not found also gives false: a check that something is not drawn passes on a
    // misspelt name too.
    bool Drawn(const std::string& name) const {
        engine::GameObject* g = world.Find(name);
        auto* graphic = g ? g->GetComponent<engine::Graphic>() : nullptr;
        return graphic && graphic->drawnLastLayout();
    }
    // A press and release at the middle of the named control.
    void Tap(const std::string& name) {
        const engine::Rect* r = RectOf(name);
        // This leaves Tap only. The calling test goes on with the failure recorded and the press
        // not made.
        ASSERT_NE(r, nullptr) << name;
        // A copy, so that press and release hit the same point even if the first Step moves the
        // control.
        const Vec2 at = r->center();
        input->FeedMouseMove(at);
        input->FeedMouseButton(engine::MouseButton::Left, true, at);
        // The press gets a frame of its own; with both events in one frame the control would not
        // be seen held down between them.
        Step();
        input->FeedMouseButton(engine::MouseButton::Left, false, at);
        Step();
    }
    // At the first station: opens the doors, closes them once boarding is done and waits for
    // the drive to start; true if it started.
    bool BoardAtTheFirstStation() {
        Wait(0.5);
        Tap("DoorOpen");
        // The close button is the sign that boarding is over. Until gives up after its 20 s of
        // game time, and false goes back for the test to assert on.
        if (!Until([&] { return Drawn("DoorClose"); })) return false;
        Tap("DoorClose");
        if (!Until([] { return GlobalVariables::mGameState == eGAME_STATE::GamePlay; }))
            return false;
        // Until returns as soon as the state has turned. One more frame lets the checks that
        // follow read a frame that ran in GamePlay from its start.
        Step();
        return true;
    }
    // Drags the accelerator's handle from the bottom of its track to the top.
    void PushAccelerator() {
        const engine::Rect* r = RectOf("Accelerometer");
        ASSERT_NE(r, nullptr);
        // y grows downwards, so 0.9 of the height is near the bottom. Ten moves of 0.08 bring the
        // pointer to 0.9 - 0.8 = 0.1, near the top and still inside the track.
        Vec2 at{r->center().x, r->y + r->height * 0.9f};
        input->FeedMouseMove(at);
        input->FeedMouseButton(engine::MouseButton::Left, true, at);
        Step();
        for (int i = 0; i < 10; ++i) {
            at.y -= r->height * 0.08f;
            input->FeedMouseMove(at);
            // A frame after each move makes it a drag with the button held, not one jump.
            Step();
        }
        input->FeedMouseButton(engine::MouseButton::Left, false, at);
        Step();
    }
    // The hand's fingertip lies on the named control.
    bool HandOn(const std::string& name) const {
        // Tests the hand's pivot, not the middle of its picture, so the rest of the hand may lie
        // outside the control. False when either object is missing.
        const engine::GameObject* hand = world.Find("InsHand");
        const engine::Rect* target = RectOf(name);
        if (!hand || !target) return false;
        const auto* rt = hand->GetComponent<engine::RectTransform>();
        return target->Contains(rt->pivotPosition());
    }
    std::string Text() const {
        // Looks among inactive objects too, so the text can be read while the panel is hidden. It
        // says nothing about being shown; Drawn("InsBG") does.
        engine::GameObject* g = world.FindIncludingInactive("InstructionText");
        return g ? g->GetComponent<engine::Text>()->text : "";
    }

    // Owns the services that `input` and `ui` point to, so those two are valid only as long as it
    // lives.
    engine::World world;
    engine::InputSystem* input = nullptr;
    engine::UISystem* ui = nullptr;
    bool loaded = false;
    // The (state, sub-state) pairs in the order Step saw them, with no pair twice in a row.
    std::vector<std::pair<I, I>> steps;
};

// The stages build on each other: every press starts from the state the last one left. The ASSERTs
// on mInsState stop the test at the first stage that goes wrong, before later presses land on the
// wrong lesson.
TEST(GuidedTour, NewPlayersFirstDriveRunsTheWholeTourAndMarksItDone) {
    FirstDrive d;
    ASSERT_TRUE(d.loaded);
    GamePlayManager* level = GamePlayManager::Instance();
    ASSERT_NE(level, nullptr);
    ASSERT_NE(InstructionHandler::Instance(), nullptr);

    // The opening flight, then the doors of the first station.
    ASSERT_TRUE(d.Until([] { return GlobalVariables::mGameState == eGAME_STATE::StartStation; }));
    EXPECT_FALSE(d.Drawn("InsBG")) << "no panel before the drive";
    ASSERT_TRUE(d.BoardAtTheFirstStation());

    // The camera lesson: two presses of the camera button.
    ASSERT_EQ(GlobalVariables::mInsState, I::CameraButton);
    EXPECT_TRUE(level->isTutorialMode);
    GameTimerHandler* timer = GameTimerHandler::Instance();
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isTimmerUpdate) << "the clock waits for the tour";
    EXPECT_EQ(d.Text(), InstructionHandler::CameraText_freeHandView);
    EXPECT_TRUE(d.Drawn("InsBG"));
    EXPECT_FALSE(d.Drawn("InsOkButton"));
    EXPECT_TRUE(d.HandOn("CameraButton"));
    d.Tap("Horn");  // only the taught control works
    EXPECT_EQ(GlobalVariables::mInsState, I::CameraButton);
    // The first press keeps the lesson and moves only its sub-state, with the camera going to the
    // front view. The second brings the free view back and ends the lesson.
    d.Tap("CameraButton");
    EXPECT_EQ(GlobalVariables::mInsSubState, I::CameraDriverMode);
    EXPECT_EQ(d.Text(), InstructionHandler::CameraText_DriverView);
    EXPECT_EQ(GlobalVariables::mCameraMode, e_CAMERA_MODE::FrontView);
    d.Tap("CameraButton");
    EXPECT_EQ(GlobalVariables::mCameraMode, e_CAMERA_MODE::FreeHandView);

    // The explanations, each closed with OK.
    const std::vector<std::pair<I, std::string>> explained = {
        {I::TimeForLevels, InstructionHandler::TimerText},
        {I::SpeedLimit, InstructionHandler::SpeedLimiterText},
        {I::Speed, InstructionHandler::SpeedText},
        {I::XpPoints, InstructionHandler::XPText},
    };
    for (const auto& [step, text] : explained) {
        ASSERT_EQ(GlobalVariables::mInsState, step);
        EXPECT_EQ(d.Text(), text);
        EXPECT_TRUE(d.Drawn("InsOkButton"));
        // Each OK must lead to the next entry, which the ASSERT at the top of the next round
        // proves. The OK for XpPoints leads on to the accelerator.
        d.Tap("InsOkButton");
    }

    // The accelerator: the hand shows the slider; pushing it past half moves on.
    ASSERT_EQ(GlobalVariables::mInsState, I::Accelration);
    EXPECT_EQ(d.Text(), InstructionHandler::AccelrationText);
    EXPECT_FALSE(d.Drawn("InsOkButton"));
    EXPECT_TRUE(d.HandOn("Accelerometer"));
    d.PushAccelerator();
    ASSERT_EQ(GlobalVariables::mInsState, I::Break);
    EXPECT_EQ(d.Text(), InstructionHandler::BreakText);
    EXPECT_TRUE(d.HandOn("BrakeButton"));
    EXPECT_FALSE(d.Drawn("InsOkButton")) << "the brake itself answers this step";
    d.Tap("BrakeButton");

    // The horn, and OK completes the tour.
    ASSERT_EQ(GlobalVariables::mInsState, I::Horn);
    EXPECT_EQ(d.Text(), InstructionHandler::HornText);
    EXPECT_TRUE(d.HandOn("Horn"));
    // The hand points at the horn, yet this step is closed with OK, unlike the brake step before
    // it.
    d.Tap("InsOkButton");
    EXPECT_EQ(GlobalVariables::mInsState, I::NoInstruction);
    EXPECT_TRUE(level->isTutorialCompletePopUpShow);
    EXPECT_EQ(PlayerPrefs::GetInt("TutorialComplete", 0), 1);
    // Two marks are kept apart: TutorialComplete is set by the last OK, while Kivra_TutorialDone,
    // the one that makes a returning player, waits for the press on tutorialContinue.
    EXPECT_NE(PlayerPrefs::GetInt("Kivra_TutorialDone", 0), 1) << "not before the player goes on";
    EXPECT_FALSE(d.Drawn("InsBG"));
    d.Wait(1.0);
    d.Tap("tutorialContinue");

    EXPECT_EQ(PlayerPrefs::GetInt("Kivra_TutorialDone", 0), 1);
    EXPECT_FALSE(level->isTutorialMode);
    EXPECT_FALSE(level->IsInstructionAvlaiable);
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay);
    EXPECT_TRUE(timer->isTimmerUpdate);

    // The sub-state is CameraFreeHandMode in all entries but the one after the first camera press.
    // Because repeats are folded, a lesson that is skipped, added or out of order breaks the
    // comparison, even if it shows for a single frame.
    const std::vector<std::pair<I, I>> expected = {
        {I::NoInstruction, I::CameraFreeHandMode}, {I::CameraButton, I::CameraFreeHandMode},
        {I::CameraButton, I::CameraDriverMode},    {I::TimeForLevels, I::CameraFreeHandMode},
        {I::SpeedLimit, I::CameraFreeHandMode},    {I::Speed, I::CameraFreeHandMode},
        {I::XpPoints, I::CameraFreeHandMode},      {I::Accelration, I::CameraFreeHandMode},
        {I::Break, I::CameraFreeHandMode},         {I::Horn, I::CameraFreeHandMode},
        {I::NoInstruction, I::CameraFreeHandMode},
    };
    EXPECT_EQ(d.steps, expected);
}

// Kept for the whole binary: closing a GL context unloads the driver under the leak checker.
engine::Window* OffscreenWindow(std::string* error) {
    static std::string failure;
    // Made once, on the first call. release() gives up ownership, so the window is never
    // destroyed. `failure` is static as well, so later calls report the same error beside the same
    // null pointer.
    static engine::Window* window = [] {
        // Must come before the window is created, as SDL reads the variable when its video starts.
        // The last argument 0 keeps a driver that the environment already names.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        return engine::Window::Create({}, &failure).release();
    }();
    *error = failure;
    return window;
}

TEST(GuidedTour, HandIsDrawnOverTheAccelerator) {
    // The renderer exists before the level, as in the game; it draws only when asked here.
    std::string error;
    engine::Window* window = OffscreenWindow(&error);
    ASSERT_NE(window, nullptr) << error;
    auto renderer = engine::Renderer::Create(*window, {}, &error);
    ASSERT_NE(renderer, nullptr) << error;
    // Declared after the renderer, so the world is taken down first. The second argument asks for
    // the scenery to be built.
    FirstDrive d(false, true);
    ASSERT_TRUE(d.loaded);
    ASSERT_TRUE(d.Until([] { return GlobalVariables::mGameState == eGAME_STATE::StartStation; }));
    ASSERT_TRUE(d.BoardAtTheFirstStation());
    d.Tap("CameraButton");
    d.Tap("CameraButton");
    // Two camera presses and four OKs, for time, speed limit, speed and points, lead to the
    // accelerator step.
    for (int i = 0; i < 4; ++i) d.Tap("InsOkButton");
    ASSERT_EQ(GlobalVariables::mInsState, I::Accelration);
    d.Wait(2.5);  // the view has settled behind the train
    renderer->Render(d.world);
    const engine::Bitmap picture = renderer->ReadPixels();
    if (const char* dir = std::getenv("PR_SCREENSHOT_DIR"))
        engine::SavePng(picture, std::string(dir) + "/tutorial_accelerator.png");

    // The hand's amber shows just under its fingertip, on the accelerator.
    const engine::GameObject* hand = d.world.Find("InsHand");
    ASSERT_NE(hand, nullptr);
    const engine::Rect& drawn = hand->GetComponent<engine::RectTransform>()->screenRect();
    const engine::Rect* slider = d.RectOf("Accelerometer");
    ASSERT_NE(slider, nullptr);
    EXPECT_GT(drawn.Intersect(*slider).width, 0);
    int amber = 0;
    // The hand's screen rectangle is used directly as pixel coordinates of the picture, with
    // fractions cut off.
    for (int y = static_cast<int>(drawn.y); y < static_cast<int>(drawn.y + drawn.height); ++y)
        for (int x = static_cast<int>(drawn.x); x < static_cast<int>(drawn.x + drawn.width); ++x) {
            const engine::Color c = picture.At(x, y);
            // Strong red, middling green and little blue: (1.0, 0.75, 0.2) counts, while white
            // fails on both green and blue.
            if (c.r > 0.85f && c.g > 0.6f && c.g < 0.9f && c.b < 0.4f) ++amber;
        }
    EXPECT_GT(amber, 300) << "the hand is drawn";
}

TEST(GuidedTour, ReturningPlayerDrivesWithoutIt) {
    FirstDrive d(true);
    ASSERT_TRUE(d.loaded);
    ASSERT_TRUE(d.Until([] { return GlobalVariables::mGameState == eGAME_STATE::StartStation; }));
    ASSERT_TRUE(d.BoardAtTheFirstStation());
    EXPECT_EQ(GlobalVariables::mInsState, I::NoInstruction);
    EXPECT_FALSE(d.Drawn("InsBG"));
    EXPECT_TRUE(GameTimerHandler::Instance()->isTimmerUpdate);
}

TEST(GuidedTour, PromptZoneHintFreezesTheGameUntilOk) {
    FirstDrive d(true);
    ASSERT_TRUE(d.loaded);
    ASSERT_TRUE(d.Until([] { return GlobalVariables::mGameState == eGAME_STATE::StartStation; }));
    // Set by hand to skip the boarding, which this test does not need.
    GlobalVariables::mGameState = eGAME_STATE::GamePlay;
    GamePlayManager* level = GamePlayManager::Instance();
    GlobalVariables::mInsTrigger = e_INSTRUCTION_TRIGGER::SpeedTrigger;  // as the zone does
    level->SetInstructionVisibleOnTrigger(I::SpeedLimit);
    // A hint met on the way has a text of its own, not the SpeedLimiterText of the tour.
    EXPECT_EQ(d.Text(), InstructionHandler::SpeedLimiterTriggerText);
    d.Wait(0.5);
    EXPECT_EQ(d.world.time().timeScale, 0);
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::Instruction);
    EXPECT_TRUE(d.Drawn("InsOkButton"));
    EXPECT_EQ(InstructionHandler::AwaitedControl(
                  GamePlayManager::Instance()->isTutorialCompletePopUpShow),
              "InsOkButton");
    const double frozenAt = d.world.time().time;
    d.Wait(0.5);
    // Exact equality is right here: at timeScale 0 the frames add nothing to game time.
    EXPECT_EQ(d.world.time().time, frozenAt) << "game time stands still";
    // Also shows that input and buttons still work while the game is frozen; otherwise the hint
    // could not be closed.
    d.Tap("InsOkButton");
    EXPECT_EQ(d.world.time().timeScale, 1);
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay);
    EXPECT_EQ(GlobalVariables::mInsState, I::NoInstruction);
    EXPECT_FALSE(level->IsInstructionAvlaiable);
    d.Step();
    EXPECT_FALSE(d.Drawn("InsBG"));
}

// A station's prompt zone, as a route authors it, met by the driving train: the brake lesson
// shows without an OK button and the game freezes until the brake is pressed, on the screen or
// on the keyboard.
TEST(GuidedTour, StationPromptZoneIsEndedByTheBrake) {
    // Each round has a FirstDrive of its own, so the second starts from restored values and a
    // fresh level.
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "brake key" : "brake button");
        FirstDrive d(true);
        ASSERT_TRUE(d.loaded);
        ASSERT_TRUE(
            d.Until([] { return GlobalVariables::mGameState == eGAME_STATE::StartStation; }));
        ASSERT_TRUE(d.BoardAtTheFirstStation());
        TrainMovementScript* train = TrainMovementScript::Instance();
        engine::Transform& engineBody = train->_EngineRigidBody->transform();
        // A prompt zone 20 m ahead of the engine, across the line.
        engine::GameObject& zone = d.world.CreateGameObject("Prompt");
        zone.transform().SetPosition(engineBody.position() + engineBody.forward() * 20.0f +
                                     engine::Vec3(0, 2, 0));
        // Turned with the engine, so that the box lies across the line: 8 m wide, 6 m high and 4 m
        // along it.
        zone.transform().SetRotation(engineBody.rotation());
        auto& box = zone.AddComponent<engine::BoxCollider>();
        box.SetSize({8, 6, 4});
        box.SetTrigger(true);
        zone.AddComponent<InstructionTriggerScript>().mTriggerState =
            e_INSTRUCTION_TRIGGER::StationStopTrigger;
        GamePlayManager::Instance()->_gAccelSlider->SetValue(1);
        // The train must first gather speed and cover the 20 m, hence 60 s in place of the usual
        // 20.
        ASSERT_TRUE(
            d.Until([] { return GlobalVariables::mGameState == eGAME_STATE::Instruction; }, 60));
        EXPECT_EQ(GlobalVariables::mInsState, I::Break);
        EXPECT_EQ(d.world.time().timeScale, 0);
        EXPECT_FALSE(d.Drawn("InsOkButton")) << "no OK button in a station's hint";
        EXPECT_EQ(InstructionHandler::AwaitedControl(false), "BrakeButton");
        d.Wait(1);
        EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::Instruction) << "it waits";
        if (byKey) {
            d.input->FeedKey(engine::Key::Space, true);
            d.Step();
            d.input->FeedKey(engine::Key::Space, false);
            d.Step();
        } else {
            d.Tap("BrakeButton");
        }
        EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay);
        EXPECT_EQ(d.world.time().timeScale, 1);
        EXPECT_EQ(GlobalVariables::mInsState, I::NoInstruction);
        // The train still stands in the zone when the game goes on, so a zone left enabled could
        // show its hint again.
        EXPECT_FALSE(zone.GetComponent<engine::BoxCollider>()->enabled()) << "shown once";
    }
}

}  // namespace

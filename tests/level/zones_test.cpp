// Track zones as scenes author them: their fields, the junction zone's smaller sphere, the
// crossing barrier that closes once until reset, the horn button held and released, and the
// pattern boundary that only the driver's volume trips.
#include "level/trigger_zones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/global_variables.h"
#include "level/game_play_manager.h"
#include "level/level_data.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/physics/physics_system.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "sound/sound_controller.h"

namespace {

using engine::BoxCollider;
using engine::GameObject;
using engine::SphereCollider;
using engine::Vec3;

// Loads the TrackZones scene into a fresh world for each test, so a test may flip fields or turn
// arms without touching the next one. Tests reach the scene's objects by name, through Of for a
// component and Named for the object itself.
class Zones : public ::testing::Test {
  protected:
    // The order matters: the globals are reset and the world made active before anything loads,
    // and the content folder and build list are set before LoadSceneNow looks up the scene by
    // name. A failed EXPECT in a constructor doesn't stop the test body, so the result is also
    // kept in `loaded`.
    Zones() {
        GlobalVariables::RestoreStartValues();
        world.MakeActive();
        world.scenes().SetContentDir(PR_TEST_FIXTURES);
        world.scenes().SetBuildList({"TrackZones"});
        std::string error;
        loaded = world.scenes().LoadSceneNow("TrackZones", &error);
        EXPECT_TRUE(loaded) << error;
        world.Step(0);  // zones start
    }

    // T appears only in the return type, so callers must spell it out. The search includes
    // inactive objects, so a zone or prop that the scene has switched off is still found.
    template <class T>
    T& Of(const char* object) {
        GameObject* g = world.FindIncludingInactive(object);
        EXPECT_NE(g, nullptr) << object;
        T* c = g ? g->GetComponent<T>() : nullptr;
        EXPECT_NE(c, nullptr) << object;
        return *c;
    }
    GameObject* Named(const char* name) { return world.FindIncludingInactive(name); }

    engine::World world;
    // Tests assert this first, so a scene that didn't load ends the test there and not at the
    // first lookup by name.
    bool loaded = false;
};

// Compares the live components with the values written in the scene. References to other objects
// are compared by address, so a field must point at the very object of that name in this world.
TEST_F(Zones, FieldsReadAsAuthored) {
    ASSERT_TRUE(loaded);
    auto& speed = Of<TriggerPropertiesForTrain>("SpeedZone");
    EXPECT_EQ(speed.mTriggerState, eTRIGGER_STATE::SpeedLimiter);
    EXPECT_EQ(speed.SpeedLimit, 40);

    auto& junction = Of<TriggerPropertiesForTrain>("JunctionApproach");
    EXPECT_EQ(junction.mDirection, eDIRECTION_TO_CHANGE::Right);
    EXPECT_TRUE(junction.mb_IsFakeDirectionAvalaiable);
    EXPECT_EQ(junction.OfferedDirection(), eDIRECTION_TO_CHANGE::Left) << "the fake one";
    // Clearing the flag on the loaded component changes the answer from Left to Right, so
    // OfferedDirection works it out from the flag at each call and doesn't keep a result from
    // loading. The authored mDirection stays Right throughout.
    junction.mb_IsFakeDirectionAvalaiable = false;
    EXPECT_EQ(junction.OfferedDirection(), eDIRECTION_TO_CHANGE::Right);

    EXPECT_EQ(Of<TriggerPropertiesForTrain>("AITrainZone")._AITrain, Named("AITrain"));
    // The vectors compare element by element, so the order in the scene counts as well: Car1 must
    // come before Car2.
    EXPECT_EQ(Of<TriggerPropertiesForTrain>("CarZone")._Cars,
              (std::vector<GameObject*>{Named("Car1"), Named("Car2")}));
    EXPECT_EQ(Of<TriggerPropertiesForTrain>("SignalZone")._Signal, Named("Signal1"));
    EXPECT_EQ(Of<TriggerPropertiesForTrain>("WalkerZone")._Characters,
              std::vector<GameObject*>{Named("Walker1")});

    EXPECT_EQ(Of<InstructionTriggerScript>("HornLesson").mTriggerState,
              e_INSTRUCTION_TRIGGER::HornTrigger);
    EXPECT_EQ(Of<InstructionTriggerScript>("PlainLesson").mTriggerState,
              e_INSTRUCTION_TRIGGER::NoTrigger);

    auto& gate = Of<OnTriggerFunctionalities>("Crossing_Gate");
    // Nothing has armed the gate by hand: a freshly loaded crossing is ready for its first train.
    EXPECT_TRUE(gate.armed());
    EXPECT_EQ(gate._Barriers,
              (std::vector<GameObject*>{Named("BarrierLeft"), Named("BarrierRight")}));

    auto& bridge = Of<TrainStaticCamera>("BridgeZone");
    EXPECT_EQ(bridge.cameraMode, e_CAMERA_MODE::BridgeView_1);
    EXPECT_EQ(bridge._currentTransform, &Named("BridgeCamera")->transform());
    EXPECT_EQ(Of<CameraChangerHandler>("MenuCameraZone").cameraIndex, 2);
    EXPECT_FALSE(Of<HornCheckScript>("Horn").isHornClick);
    EXPECT_NE(Named("PatternBoundary")->GetComponent<ValueHandler>(), nullptr);
    EXPECT_EQ(Of<TrainStationTransform>("StationSide")._stationTransform,
              &Named("Station1")->transform());
}

TEST(ZoneTables, KindNamesAndTutorialInstructions) {
    EXPECT_STREQ(TriggerStateName(eTRIGGER_STATE::None), "None");
    EXPECT_STREQ(TriggerStateName(eTRIGGER_STATE::DirectionChangeEnable), "DirectionChangeEnable");
    EXPECT_STREQ(TriggerStateName(eTRIGGER_STATE::MenuCameraChanger), "MenuCameraChanger");
    EXPECT_STREQ(TriggerStateName(eTRIGGER_STATE::TrainSignalAlertExitMP),
                 "TrainSignalAlertExitMP");
    // A number with no name still yields a printable string, so code that logs a state needs no
    // check of its own.
    EXPECT_STREQ(TriggerStateName(static_cast<eTRIGGER_STATE>(25)), "?");

    using T = e_INSTRUCTION_TRIGGER;
    using S = e_INSTRUCTION_STATE;
    // One row per trigger kind: whether it shows an instruction, which one, and its optional
    // sub-state. Where hasSub is false, `sub` only fills the column and is not compared.
    struct Case {
        T trigger;
        bool shows;
        S state;
        bool hasSub;
        S sub;
    };
    // The two direction triggers share the ChangeDirection state and differ only in their
    // sub-state. NoTrigger is the one row that shows nothing.
    const std::vector<Case> cases = {
        {T::SpeedTrigger, true, S::SpeedLimit, false, S::NoInstruction},
        {T::ChangeDirectionLeft_Trigger, true, S::ChangeDirection, true, S::ChangeDirection_Left},
        {T::ChangeDirectionRight_Trigger, true, S::ChangeDirection, true, S::ChangeDirection_Right},
        {T::HornTrigger, true, S::Horn, false, S::NoInstruction},
        {T::StationStopTrigger, true, S::Break, false, S::NoInstruction},
        {T::AITrainSignalTrigger, true, S::Signals, false, S::NoInstruction},
        {T::NoTrigger, false, S::NoInstruction, false, S::NoInstruction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.trigger));
        const ZoneInstruction i = InstructionForTrigger(c.trigger);
        EXPECT_EQ(i.shows, c.shows);
        EXPECT_EQ(i.state, c.state);
        EXPECT_EQ(i.hasSubState, c.hasSub);
        if (c.hasSub) {
            EXPECT_EQ(i.subState, c.sub);
        }
    }
}

TEST_F(Zones, JunctionApproachSwapsItsBoxForASmallSphere) {
    ASSERT_TRUE(loaded);
    GameObject& junction = *Named("JunctionApproach");
    // The box is switched off, not removed: the component is still found on the object, but
    // disabled.
    EXPECT_FALSE(junction.GetComponent<BoxCollider>()->enabled());
    auto* sphere = junction.GetComponent<SphereCollider>();
    ASSERT_NE(sphere, nullptr);
    EXPECT_TRUE(sphere->isTrigger());
    EXPECT_FLOAT_EQ(sphere->radius(), 1.5f);
    EXPECT_EQ(sphere->center(), Vec3(0, 0.5f, 0)) << "in the box's place";

    // Other kinds keep their box.
    GameObject& speed = *Named("SpeedZone");
    EXPECT_TRUE(speed.GetComponent<BoxCollider>()->enabled());
    EXPECT_EQ(speed.GetComponent<SphereCollider>(), nullptr);
}

// A volume that logs the zones it enters.
struct Probe : engine::Component {
    // One name per entry, in order and with repeats, so comparing the whole list also proves that
    // a zone was entered exactly once.
    std::vector<std::string> entered;
    void OnTriggerEnter(engine::Collider& other) override {
        entered.push_back(other.gameObject().name());
    }
};

// Builds a small moving body whose tag plays the part of the train or of something else. It is
// kinematic, so tests move it by setting its position. The world owns it; the reference holds
// until the object is destroyed.
GameObject& AddProbe(engine::World& world, const std::string& tag, const Vec3& at) {
    GameObject& g = world.CreateGameObject("Probe");
    g.SetTag(tag);
    g.transform().SetPosition(at);
    g.AddComponent<SphereCollider>().SetRadius(0.2f);
    g.AddComponent<engine::Rigidbody>().SetKinematic(true);
    g.AddComponent<Probe>();
    return g;
}

TEST(ZonePreparation, OnlyTheSphereCatchesTheTrain) {
    engine::World world;
    world.MakeActive();
    world.Provide(std::make_unique<engine::PhysicsSystem>(world));
    GameObject& zone = world.CreateGameObject("Approach");
    zone.transform().SetPosition(Vec3(0, 2.5f, 100));
    auto& box = zone.AddComponent<BoxCollider>();
    box.SetSize(Vec3(8, 6, 4));
    box.SetTrigger(true);
    // The kind is set after the component is added but before the first step, so the swap of box
    // for sphere has to wait until the zone starts and can read it.
    zone.AddComponent<TriggerPropertiesForTrain>().mTriggerState =
        eTRIGGER_STATE::DirectionChangeEnable;
    // Starts 50 units short of the zone, so the first step finds no overlap and later contact
    // counts as an entry.
    GameObject& probe = AddProbe(world, "TrainDriver", Vec3(0, 2.5f, 50));
    world.Step(0.05);

    // Inside the authored box, outside the sphere: nothing.
    probe.transform().SetPosition(Vec3(3, 2.5f, 100));
    // The box is 8 wide and reaches x = 4, while the probe covers 2.8 to 3.2, so the authored box
    // would have caught it. A sphere of radius 1.5, as the scene test finds, ends well before
    // that.
    world.Step(0.05);
    EXPECT_TRUE(probe.GetComponent<Probe>()->entered.empty());

    probe.transform().SetPosition(Vec3(0.5f, 2.5f, 100));
    world.Step(0.05);
    EXPECT_EQ(probe.GetComponent<Probe>()->entered, std::vector<std::string>{"Approach"});
}

// ---------------------------------------------------------------- crossing barrier

float ArmAngle(GameObject& arm) {
    return arm.transform().localEulerAngles().x;
}
// The arm's local rotation is the authored heading turned to `x` about its own x axis.
void ExpectArm(GameObject& arm, float x, float heading) {
    // Compares rotations, not angles, since 310 and -50 degrees are the same pose. A quaternion
    // and its negative also mean the same turn, hence the absolute value. The dot is the cosine of
    // half the angle between them, so 0.99999 allows about half a degree.
    const engine::Quat expected = engine::EulerDegrees(Vec3(x, heading, 0));
    const float dot = std::abs(glm::dot(arm.transform().localRotation(), expected));
    EXPECT_GT(dot, 0.99999f) << arm.name() << " expected at " << x << " got " << ArmAngle(arm);
}

TEST_F(Zones, BarrierClosesOnceEvenlyUntilReset) {
    ASSERT_TRUE(loaded);
    auto& gate = Of<OnTriggerFunctionalities>("Crossing_Gate");
    GameObject& left = *Named("BarrierLeft");
    GameObject& right = *Named("BarrierRight");
    ExpectArm(left, 310, 0);
    ExpectArm(right, 310, 180);

    // The call reports that it started a closing, and the gate disarms at once, before the arms
    // have moved.
    EXPECT_TRUE(gate.OnHornGateClose());
    EXPECT_FALSE(gate.armed());
    // 310 is -50: the arms come down 50 degrees in a second at an even rate.
    for (float expected : {-37.5f, -25.0f, -12.5f, 0.0f}) {
        // A quarter of a second at 50 degrees a second is 12.5 degrees: -50, -37.5, -25, -12.5, 0.
        world.Step(0.25);
        ExpectArm(left, expected, 0);
        ExpectArm(right, expected, 180);
    }

    // Disarmed: the gate zone does nothing more until the crossing is reset.
    left.transform().SetLocalEulerAngles(Vec3(-20, 0, 0));
    // The arm was put at -20 by hand, a pose no closing ends in, so movement of any kind would
    // show. The 1.5 s that follow outlast the one-second closing.
    EXPECT_FALSE(gate.OnHornGateClose());
    for (int i = 0; i < 6; ++i) world.Step(0.25);
    ExpectArm(left, -20, 0);

    gate.OnHornReset();
    EXPECT_TRUE(gate.armed());
    ExpectArm(left, 310, 0);  // at once
    ExpectArm(right, 310, 180);
    // One more step shows that no movement is left over to pull the arm away from its raised pose.
    world.Step(0.25);
    ExpectArm(left, 310, 0);

    // Arming alone does not move the arms; the next train closes them again.
    gate.OnHornGateClose();
    EXPECT_FALSE(gate.armed());
    gate.OnHornResetTrigger();
    EXPECT_TRUE(gate.armed());
    // The closing begun before the re-arming runs on: four quarter-second steps make up its full
    // second and the arm ends level.
    for (int i = 0; i < 4; ++i) world.Step(0.25);
    ExpectArm(left, 0, 0);
}

TEST_F(Zones, ResetWhileClosingRaisesTheArmsForGood) {
    ASSERT_TRUE(loaded);
    auto& gate = Of<OnTriggerFunctionalities>("Crossing_Gate");
    GameObject& left = *Named("BarrierLeft");
    gate.OnHornTriggerEnter();
    world.Step(0.25);
    // The arms are a quarter of the way down here. The next 1.5 s would be enough to finish the
    // closing, so finding the arm still at 310 shows that the reset cancelled it.
    gate.OnHornReset();
    for (int i = 0; i < 6; ++i) world.Step(0.25);
    ExpectArm(left, 310, 0);
}

// ---------------------------------------------------------------- horn button and boundary

class HornButton : public ::testing::Test {
  protected:
    // The systems are provided before the components that use them are created. The horn clip is
    // one second of constant level, 22050 samples at 22050 Hz, marked as a loop so that it can
    // outlast a long press. The last frame lets everything start before a test feeds input.
    HornButton() {
        GlobalVariables::RestoreStartValues();
        world.MakeActive();
        world.Provide(std::make_unique<engine::AudioSystem>());
        auto* audio = world.Get<engine::AudioSystem>();
        audio->clips().Add(engine::AudioClip{"horn", 22050, std::vector<float>(22050, 0.1f), true});
        input = &world.Provide(std::make_unique<engine::InputSystem>());
        world.Provide(std::make_unique<engine::UISystem>());

        sound = &world.CreateGameObject("SoundController").AddComponent<SoundController>();
        level = &world.CreateGameObject("GamePlayManager").AddComponent<GamePlayManager>();
        GameObject& canvas = world.CreateGameObject("HUD");
        canvas.AddComponent<engine::Canvas>();
        button = &world.CreateGameObject("Horn", &canvas);
        auto& rect = button->AddComponent<engine::RectTransform>();
        // With anchors and pivot at the corner, the button covers 100 to 220 on both axes: (160,
        // 160) is its centre and (600, 600) lies far outside.
        rect.anchorMin = rect.anchorMax = rect.pivot = {0, 0};
        rect.anchoredPosition = {100, 100};
        rect.sizeDelta = {120, 120};
        button->AddComponent<engine::Image>();
        button->AddComponent<engine::Button>();
        horn = &button->AddComponent<HornCheckScript>();
        Frame();
    }

    void Frame() { world.Step(1.0 / 60.0); }
    // Canvas point to window pixels at 1280x720 (y down).
    static engine::Vec2 At(float x, float y) { return {x, 720 - y}; }
    // Asks the audio source itself, so the sound is checked apart from the button's isHornClick
    // flag.
    bool HornSounds() const { return sound->_HornSource->isPlaying(); }

    engine::World world;
    // These point at objects the world owns, and are valid as long as it keeps them.
    engine::InputSystem* input = nullptr;
    SoundController* sound = nullptr;
    GamePlayManager* level = nullptr;
    GameObject* button = nullptr;
    HornCheckScript* horn = nullptr;
};

TEST_F(HornButton, HeldSoundsTheHornAndTellsTheLevelEveryFrame) {
    constexpr int kHornPoints = 250;  // what one sounded horn window earns
    level->mb_HornEnabled = true;     // inside a horn zone
    input->FeedMouseButton(engine::MouseButton::Left, true, At(160, 160));
    Frame();
    EXPECT_TRUE(horn->isHornClick);
    EXPECT_TRUE(HornSounds());
    EXPECT_EQ(level->mi_XPPoint, kHornPoints);
    // Scoring also closes the window, which is why the five held frames that follow add nothing.
    EXPECT_FALSE(level->mb_HornEnabled);

    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(level->mi_XPPoint, kHornPoints) << "one horn zone scores once";

    // Still held when the next horn zone opens: the next frame scores it.
    level->mb_HornEnabled = true;
    // No new press is fed: the held button alone earns the second 250, for 500 in all.
    Frame();
    EXPECT_EQ(level->mi_XPPoint, 2 * kHornPoints);

    // Wandering off the button keeps it held.
    input->FeedMouseMove(At(600, 600));
    Frame();
    EXPECT_TRUE(horn->isHornClick);
    EXPECT_TRUE(HornSounds());

    // The release comes while the pointer is off the button, and it must still end the press that
    // began on it.
    input->FeedMouseButton(engine::MouseButton::Left, false, At(600, 600));
    Frame();
    EXPECT_FALSE(horn->isHornClick);
    EXPECT_FALSE(HornSounds());
    // The window is opened again so that an unchanged score can only come from the release, not
    // from a closed window.
    level->mb_HornEnabled = true;
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(level->mi_XPPoint, 2 * kHornPoints) << "released, it scores nothing";
}

TEST_F(HornButton, HidingTheButtonWhileHeldStopsTheHorn) {
    input->FeedMouseButton(engine::MouseButton::Left, true, At(160, 160));
    Frame();
    ASSERT_TRUE(HornSounds());
    // No release is fed, so hiding the button is the only thing that can end the press and silence
    // the horn.
    button->SetActive(false);
    Frame();
    EXPECT_FALSE(horn->isHornClick);
    EXPECT_FALSE(HornSounds());
}

TEST(PatternBoundary, OnlyTheDriverResetsTheJunctionCount) {
    engine::World world;
    world.MakeActive();
    GlobalVariables::RestoreStartValues();
    world.Provide(std::make_unique<engine::PhysicsSystem>(world));
    auto& level = world.CreateGameObject("GamePlayManager").AddComponent<GamePlayManager>();
    GameObject& boundary = world.CreateGameObject("Boundary");
    boundary.transform().SetPosition(Vec3(0, 2.5f, 300));
    auto& box = boundary.AddComponent<BoxCollider>();
    box.SetSize(Vec3(8, 6, 4));
    box.SetTrigger(true);
    boundary.AddComponent<ValueHandler>();
    world.Step(0.05);

    struct Case {
        const char* tag;
        int countAfter;
    };
    for (const Case& c : {Case{"Obstacle", 3}, Case{"Untagged", 3}, Case{"TrainDriver", 0}}) {
        SCOPED_TRACE(c.tag);
        // Set again for every case, so each tag starts from 3 whatever the case before it did.
        level.mi_DirectionChangeArrayVal = 3;
        GameObject& probe = AddProbe(world, c.tag, Vec3(0, 2.5f, 250));
        // This step sees the probe outside the boundary, so the move that follows is a true entry.
        world.Step(0.05);
        probe.transform().SetPosition(Vec3(0, 2.5f, 300));
        world.Step(0.05);
        // The probe logs the boundary for every tag, so a count still at 3 means the boundary
        // ignored that tag, not that the two never met.
        EXPECT_EQ(probe.GetComponent<Probe>()->entered, std::vector<std::string>{"Boundary"});
        EXPECT_EQ(level.mi_DirectionChangeArrayVal, c.countAfter);
        // The old probe is removed and a step run, so the next tag meets the boundary alone.
        world.Destroy(probe);
        world.Step(0.05);
    }
}

}  // namespace

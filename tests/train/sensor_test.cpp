// The train's sensor: every zone kind forwarded to its owner, tutorial zones, zone exits, and
// the crash on an obstacle with its effects.
#include "train/train_collision_handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/path_mover.h"
#include "platform/physics/collider.h"
#include "platform/ui.h"
#include "traffic/computer_traffic.h"
#include "traffic/train_signal_handler.h"
#include "train/train_race_participant.h"
#include "train_world.h"

namespace {

using engine::GameObject;
using train_world::TrainWorld;

// Runs a driving train into zones. The world is held by pointer so that Fresh can replace it
// within one test; SetUp builds a world only when there is none, then starts the drive.
class Sensor : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!w) w = std::make_unique<TrainWorld>();
        w->Drive();
    }
    // The hook is static and outlives both world and fixture. A test may install a lambda that
    // refers to its own local objects, so it must be cleared before the next test or table case
    // runs.
    void TearDown() override { TrainCollisionHandler::isMovingAITrain = nullptr; }
    GameObject& Zone(eTRIGGER_STATE kind, const char* name = "Zone") {
        return w->AddZone(name, kind, 2);
    }
    // A junction's approach zone trades its box for a sphere: any volume on counts.
    bool ZoneOn(GameObject& zone) {
        for (auto* c : zone.GetComponents<engine::Collider>())
            if (c->enabled()) return true;
        return false;
    }
    // Rolls the train for `seconds` at 5 m/s.
    void Roll(float seconds, double speed = 5) {
        // The speed is imposed before each frame, so the lever and brakes hardly matter to the
        // distance: 1.5 s at 5 m/s is about 7.5 m, enough to reach a zone placed at 2. A negative
        // speed rolls the train backwards.
        for (int i = 0; i < static_cast<int>(seconds / train_world::kStep); ++i) {
            w->consist().SetSpeed(speed);
            w->Frame();
        }
    }

    // A new level for the next case of a table.
    void Fresh() {
        // The order matters: SetUp builds a world only if `w` is empty, so without the reset the
        // next case would run on in the old one. The old world is also gone before the new one is
        // made. References to its objects are invalid after this call.
        TearDown();
        w.reset();
        SetUp();
    }
    // A walker or car with somewhere to go: its mover runs once the zone starts it.
    GameObject& Mover(const char* name) {
        GameObject& g = w->world.CreateGameObject(name);
        g.AddComponent<engine::PathMover>().SetPoints({{0, 0, 0}, {0, 0, 10}});
        // With playOnStart off, a mover seen moving must have been started by the zone.
        g.GetComponent<engine::PathMover>()->playOnStart = false;
        return g;
    }
    static bool Moving(GameObject* g) { return g->GetComponent<engine::PathMover>()->IsMoving(); }

    std::unique_ptr<TrainWorld> w;
};

// One zone kind entered: what it changes.
struct EntryCase {
    const char* what;
    eTRIGGER_STATE kind;
    // Runs after the zone is made and before the train rolls into it; null when the zone needs
    // nothing more.
    std::function<void(GameObject& zone)> arrange;
    // Called for each case without a null check, so a new case must supply it.
    std::function<void(GameObject& zone)> check;
    // False for the kinds that switch their own volume off once they have fired.
    bool zoneStaysOn = true;
};

TEST_F(Sensor, EveryZoneKindReachesItsOwner) {
    using K = eTRIGGER_STATE;
    using D = eDIRECTION_TO_CHANGE;
    auto props = [](GameObject& z) { return z.GetComponent<TriggerPropertiesForTrain>(); };
    // The lambdas reach the world through the fixture's `w` when they are called, not when the
    // table is made. That is why one table can serve all cases although Fresh replaces the world
    // before each; an object of the first world captured here would be gone.
    const EntryCase cases[] = {
        {"speed limit", K::SpeedLimiter, [&](GameObject& z) { props(z)->SpeedLimit = 40; },
         [&](GameObject&) {
             // The limit must arrive in two places: the train's own value and the text shown to
             // the player.
             EXPECT_EQ(w->train->m_iSpeedLimiterValue, 40);
             EXPECT_EQ(w->world.Find("MaxSpeedText")->GetComponent<engine::Text>()->text, "40");
         }},
        {"horn expected", K::Horn, nullptr,
         [&](GameObject&) { EXPECT_TRUE(w->gm->mb_HornEnabled); }},
        {"barrier closes once", K::HornGateClose,
         [&](GameObject& z) {
             // The barrier zone fires once by disarming this component. Its volume stays on, so
             // the case keeps the default zoneStaysOn.
             auto& gate = z.AddComponent<OnTriggerFunctionalities>();
             gate._Barriers = {&w->world.CreateGameObject("Arm1"),
                               &w->world.CreateGameObject("Arm2")};
         },
         [&](GameObject& z) { EXPECT_FALSE(z.GetComponent<OnTriggerFunctionalities>()->armed()); }},
        {"junction offered", K::DirectionChangeEnable,
         [&](GameObject& z) { props(z)->mDirection = D::Right; },
         [&](GameObject&) { EXPECT_EQ(w->gm->mDirectionToChange, D::Right); }},
        {"fake direction offered", K::DirectionChangeEnable,
         [&](GameObject& z) {
             // The real and the fake direction differ, so Left in the check proves that the flag
             // makes the fake one win.
             props(z)->mDirection = D::Right;
             props(z)->mb_IsFakeDirectionAvalaiable = true;
             props(z)->mFakeDirection = D::Left;
         },
         [&](GameObject&) { EXPECT_EQ(w->gm->mDirectionToChange, D::Left); }},
        {"junction left behind", K::DirectionChangeDisable,
         [&](GameObject& z) {
             // The pending Right differs from the zone's Left. None in the check therefore means
             // that the offer was cleared, not overwritten with the zone's direction as happens in
             // reverse.
             props(z)->mDirection = D::Left;
             w->gm->mDirectionToChange = D::Right;
         },
         [&](GameObject&) { EXPECT_EQ(w->gm->mDirectionToChange, D::None); }},
        {"computer train started", K::AITrainStart,
         [&](GameObject& z) {
             props(z)->_AITrain = &w->world.CreateGameObject("ComputerTrain");
             props(z)->_AITrain->AddComponent<AIWayPointMovement>();
         },
         [&](GameObject& z) {
             EXPECT_TRUE(props(z)->_AITrain->GetComponent<AIWayPointMovement>()->mb_IsStart);
         }},
        {"cars started, once", K::AICarStart,
         [&](GameObject& z) { props(z)->_Cars = {&Mover("Car")}; },
         [&](GameObject& z) { EXPECT_TRUE(Moving(props(z)->_Cars[0])); }, false},
        {"walkers started, once", K::AICharacterStart,
         [&](GameObject& z) { props(z)->_Characters = {&Mover("Walker")}; },
         [&](GameObject& z) { EXPECT_TRUE(Moving(props(z)->_Characters[0])); }, false},
        {"signal alerted, once", K::TrainSignalAlert,
         [&](GameObject& z) {
             GameObject& signal = w->world.CreateGameObject("Signal");
             // Starts at green so that the red found afterwards is the zone's doing.
             signal.AddComponent<TrainSignalHandler>().mCurrentSignal = e_TRAIN_SIGNAL::Green;
             props(z)->_Signal = &signal;
         },
         [&](GameObject& z) {
             EXPECT_EQ(props(z)->_Signal->GetComponent<TrainSignalHandler>()->mCurrentSignal,
                       e_TRAIN_SIGNAL::Red);
         },
         false},
        {"signal passed at red", K::TrainSignalAlertExit,
         [&](GameObject&) { w->gm->mi_XPPoint = 150; },
         [&](GameObject&) { EXPECT_EQ(w->gm->mi_XPPoint, 50); }},
        {"platform on the left", K::LeftTrainStationTrigger,
         [&](GameObject& z) {
             z.AddComponent<TrainStationTransform>()._stationTransform = &z.transform();
             // Set to false first, so that true can only come from entering the zone.
             w->gm->mb_IsStationLeftSide = false;
         },
         [&](GameObject& z) {
             EXPECT_EQ(w->gm->_currentTraget, &z.transform());
             EXPECT_TRUE(w->gm->mb_IsStationLeftSide);
         }},
        {"platform on the right", K::RightTrainStationTrigger,
         [&](GameObject& z) {
             z.AddComponent<TrainStationTransform>()._stationTransform = &z.transform();
         },
         [&](GameObject& z) {
             EXPECT_EQ(w->gm->_currentTraget, &z.transform());
             EXPECT_FALSE(w->gm->mb_IsStationLeftSide);
         }},
        {"fixed camera", K::StaticCameraEntry,
         [&](GameObject& z) {
             auto& cam = z.AddComponent<TrainStaticCamera>();
             cam.cameraMode = e_CAMERA_MODE::OnPlaceView;
             cam._currentTransform = &z.transform();
         },
         [&](GameObject& z) {
             EXPECT_TRUE(w->gm->isStaticCamera);
             EXPECT_EQ(w->gm->_currentTraget, &z.transform());
         }},
        {"fixed camera zone without its camera", K::StaticCameraEntry, nullptr,
         [&](GameObject&) { EXPECT_FALSE(w->gm->isStaticCamera); }},
        {"fixed camera left", K::StaticCameraExit,
         [&](GameObject&) { w->gm->isStaticCamera = true; },
         [&](GameObject&) { EXPECT_FALSE(w->gm->isStaticCamera); }},
        {"tunnel entered", K::TunnelStaticCameraEntry, nullptr,
         [&](GameObject&) { EXPECT_TRUE(w->gm->isTrainOnTunnel); }},
        {"tunnel left", K::TunnelStaticCameraExit,
         [&](GameObject&) { w->gm->isTrainOnTunnel = true; },
         [&](GameObject&) { EXPECT_FALSE(w->gm->isTrainOnTunnel); }},
        {"snow off", K::SnowEffectOff, nullptr,
         [&](GameObject&) { EXPECT_FALSE(w->gm->SnowEffect->activeSelf()); }},
        {"snow on", K::SnowEffectOn, [&](GameObject&) { w->gm->SnowEffect->SetActive(false); },
         [&](GameObject&) { EXPECT_TRUE(w->gm->SnowEffect->activeSelf()); }},
        {"rain off", K::RainEffectOff, nullptr,
         [&](GameObject&) { EXPECT_FALSE(w->gm->RainEffect->activeSelf()); }},
        {"rain on", K::RainEffectOn, [&](GameObject&) { w->gm->RainEffect->SetActive(false); },
         [&](GameObject&) { EXPECT_TRUE(w->gm->RainEffect->activeSelf()); }},
        {"race zone left to the race", K::TrainSignalAlertMP, nullptr,
         [&](GameObject&) { EXPECT_EQ(w->gm->mi_XPPoint, 0); }},
        {"station stop armed", K::StationStop, nullptr,
         [&](GameObject& z) {
             // The sensor keeps the station's collider as well as the flag. Leaving the zone needs
             // it, to know which volume to switch off.
             EXPECT_TRUE(w->sensor().mb_IsStationTriggered);
             EXPECT_EQ(w->sensor()._cCollider, z.GetComponent<engine::Collider>());
         }},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own world, so an offer, a camera or a switched-off effect from one
        // zone kind cannot make the next case pass or fail.
        Fresh();
        GameObject& zone = Zone(c.kind);
        if (c.arrange) c.arrange(zone);
        ASSERT_TRUE(w->RollInto(zone));
        // Checked for each kind, including those the sensor leaves to others: the zone's data must
        // have been picked up even where nothing else changes.
        EXPECT_EQ(w->sensor()._TriggerScript, zone.GetComponent<TriggerPropertiesForTrain>());
        c.check(zone);
        EXPECT_EQ(ZoneOn(zone), c.zoneStaysOn);
    }
}

TEST_F(Sensor, ReversingThroughAJunctionsEndReoffersIt) {
    GameObject& behind = w->AddZone("Clear", eTRIGGER_STATE::DirectionChangeDisable, -110);
    behind.GetComponent<TriggerPropertiesForTrain>()->mDirection = eDIRECTION_TO_CHANGE::Left;
    // Going forward, this zone kind withdraws the offer; with the direction at -1 it offers its
    // own direction again. The value has to be set along with the negative speed used below.
    LevelEnabler::TrainDirection = -1;
    bool met = false;
    // Stops at the first frame with the offer, or after 2000 frames, so a zone that is never met
    // fails the test and does not hang it.
    for (int i = 0; i < 40 * 50 && !met; ++i) {
        w->consist().SetSpeed(-8);
        w->Frame();
        met = w->gm->mDirectionToChange == eDIRECTION_TO_CHANGE::Left;
    }
    EXPECT_TRUE(met);
}

TEST_F(Sensor, CoachesDoNotReactToZones) {
    // Under the first coach, behind the engine.
    GameObject& zone = w->AddZone("Limit", eTRIGGER_STATE::SpeedLimiter, -30, 6);
    // The zone starts behind the engine and the train rolls forward, so only coaches can cross it.
    // The limit must stay at the starting 60 and not drop to 30.
    zone.GetComponent<TriggerPropertiesForTrain>()->SpeedLimit = 30;
    Roll(1.5f);
    EXPECT_EQ(w->train->m_iSpeedLimiterValue, 60);
}

TEST_F(Sensor, ZoneWithoutZoneDataIsIgnored) {
    GameObject& zone = w->AddZone("Plain", eTRIGGER_STATE::SpeedLimiter, 2);
    // Only the zone data goes; the volume stays and the train still runs into it. The sensor has
    // to cope with a collider that has no zone data and must not use it up.
    w->world.Destroy(*zone.GetComponent<TriggerPropertiesForTrain>());
    Roll(1.5f);
    EXPECT_EQ(w->sensor()._TriggerScript, nullptr);
    EXPECT_TRUE(ZoneOn(zone));
}

// ----- tutorial zones

struct LessonCase {
    e_INSTRUCTION_TRIGGER trigger;
    e_INSTRUCTION_STATE shown;
    e_INSTRUCTION_STATE subState;  // NoInstruction when none is kept
};

TEST_F(Sensor, TutorialZonesShowTheirInstructionOnce) {
    using T = e_INSTRUCTION_TRIGGER;
    using S = e_INSTRUCTION_STATE;
    const LessonCase cases[] = {
        {T::SpeedTrigger, S::SpeedLimit, S::NoInstruction},
        {T::ChangeDirectionLeft_Trigger, S::ChangeDirection, S::ChangeDirection_Left},
        {T::ChangeDirectionRight_Trigger, S::ChangeDirection, S::ChangeDirection_Right},
        {T::HornTrigger, S::Horn, S::NoInstruction},
        {T::StationStopTrigger, S::Break, S::NoInstruction},
        {T::AITrainSignalTrigger, S::Signals, S::NoInstruction},
    };
    for (const LessonCase& c : cases) {
        SCOPED_TRACE(EnumValue(c.trigger));
        Fresh();
        GameObject& zone = w->AddZone("Lesson", eTRIGGER_STATE::None, 2);
        // Without the ordinary zone data, the instruction script is the only thing on this zone
        // for the sensor to react to.
        w->world.Destroy(*zone.GetComponent<TriggerPropertiesForTrain>());
        zone.AddComponent<InstructionTriggerScript>().mTriggerState = c.trigger;
        Roll(1.5f);
        EXPECT_EQ(GlobalVariables::mInsState, c.shown);
        // NoInstruction in the table means that the sub-state is not checked, since a lesson
        // without one need not clear it.
        if (c.subState != S::NoInstruction) {
            EXPECT_EQ(GlobalVariables::mInsSubState, c.subState);
        }
        if (c.trigger == T::SpeedTrigger) {
            EXPECT_EQ(GlobalVariables::mInsTrigger, e_INSTRUCTION_TRIGGER::SpeedTrigger);
        }
        EXPECT_FALSE(ZoneOn(zone)) << "fires once";
        EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::Instruction) << "frozen after 0.2 s";
        w->world.time().timeScale = 1;
    }
}

TEST_F(Sensor, NoTriggerLessonDoesNothingAndStaysOn) {
    GameObject& zone = w->AddZone("Lesson", eTRIGGER_STATE::None, 2);
    w->world.Destroy(*zone.GetComponent<TriggerPropertiesForTrain>());
    // The trigger is left at its default. A lesson that shows nothing must not be used up either,
    // so the volume stays on.
    zone.AddComponent<InstructionTriggerScript>();
    Roll(1.5f);
    EXPECT_EQ(GlobalVariables::mInsState, e_INSTRUCTION_STATE::NoInstruction);
    EXPECT_TRUE(ZoneOn(zone));
}

// ----- leaving zones

TEST_F(Sensor, StationPassedWithoutStoppingIsSwitchedOffUntilRestored) {
    GameObject& station = w->AddZone("Station", eTRIGGER_STATE::StationStop, 2, 10);
    engine::Collider* volume = station.GetComponent<engine::Collider>();
    // 5 s at 10 m/s is about 50 m, enough to enter the zone and leave it again without a stop.
    Roll(5, 10);  // straight through
    EXPECT_FALSE(w->sensor().mb_IsStationTriggered);
    // Passing through switches the volume off, keeps it in finalStopCol and lets go of _cCollider.
    // EnableCollider then has what it needs to turn the same station on again.
    EXPECT_FALSE(volume->enabled());
    EXPECT_EQ(TrainCollisionHandler::finalStopCol, volume);
    EXPECT_EQ(w->sensor()._cCollider, nullptr);
    TrainCollisionHandler::mee->EnableCollider();
    EXPECT_TRUE(volume->enabled());
}

TEST_F(Sensor, ServedStationIsNotTakenForOnePassedThrough) {
    // The zone is given 60 here against 10 in the test above, so that the train comes to a stand
    // while still inside.
    GameObject& station = w->AddZone("Station", eTRIGGER_STATE::StationStop, 2, 60);
    engine::Collider* volume = station.GetComponent<engine::Collider>();
    ASSERT_TRUE(w->RollInto(station));
    w->consist().SetSpeed(0);
    w->Frame();
    ASSERT_EQ(GlobalVariables::mGameState, eGAME_STATE::MiddleStation);
    EXPECT_FALSE(volume->enabled());
    // Serving the station switches its volume off under a standing train. That must not count as
    // driving out: the sensor keeps the collider, and finalStopCol, which marks a station passed
    // through, stays empty.
    EXPECT_EQ(w->sensor()._cCollider, volume) << "still the station we stand in";
    EXPECT_EQ(TrainCollisionHandler::finalStopCol, nullptr);
}

TEST_F(Sensor, HornZoneLeftWithoutHornCostsPointsAndIsUsedUp) {
    GameObject& horn = w->AddZone("Horn", eTRIGGER_STATE::Horn, 2, 10);
    w->gm->mi_XPPoint = 150;
    w->gm->mf_TimerTargetToCalculateXP = 1e9f;  // no points for driving meanwhile
    Roll(5, 10);
    // Leaving without the horn costs 100 points: 150 becomes 50. Starting above 100 keeps the full
    // cost visible.
    EXPECT_EQ(w->gm->mi_XPPoint, 50);
    EXPECT_FALSE(w->gm->mb_HornEnabled);
    // A horn zone is used up as a whole object, whereas a passed station only has its collider
    // switched off.
    EXPECT_FALSE(horn.activeSelf());
}

// ----- crash

class Crash : public Sensor {
  protected:
    GameObject& Obstacle(float ahead, const char* tag = "Obstacle", GameObject* parent = nullptr) {
        GameObject& block = w->world.CreateGameObject("Obstacle1", parent);
        block.SetTag(tag);
        // EngineDistance is taken at the engine's middle, so half its length is added to reach the
        // nose.
        const float nose =
            static_cast<float>(w->EngineDistance()) + w->spawned().look.engineLength / 2;
        // The block is 3 deep, so the last 1.5 makes `ahead` the gap from the nose to its near
        // face: with 3, the face is 3 away and the centre 4.5. Height 1.5 stands the block on y 0.
        block.transform().SetPosition({0, 1.5f, nose + ahead + 1.5f});
        block.AddComponent<engine::BoxCollider>().SetSize({3, 3, 3});
        return block;
    }
    // Looks only at the engine's direct children, so an effect attached to a coach gives null;
    // ACoachHitsToo relies on that.
    GameObject* Effect() {
        for (engine::Transform* c : w->engineObject().transform().children())
            if (c->gameObject().CompareTag("Explosions")) return &c->gameObject();
        return nullptr;
    }
};

TEST_F(Crash, HittingAnObstacleFailsTheLevelWithItsEffects) {
    GameObject& block = Obstacle(3);
    engine::Collider* volume = block.GetComponent<engine::Collider>();
    // 2 s at 5 m/s would cover 10 m, well over the gap of 3.
    Roll(2);
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::LevelFailed);
    // A first crash offers the continue; the failed page waits for the offer to run out.
    EXPECT_TRUE(w->gm->levelCrashed);
    EXPECT_TRUE(w->gm->prelvlfailactive);
    EXPECT_FALSE(w->world.Find("LevelFailed")->GetComponent<engine::Canvas>()->enabled());
    GameObject* effect = Effect();
    ASSERT_NE(effect, nullptr) << "the crash effect rides the engine";
    EXPECT_NEAR(effect->transform().localPosition().z, w->spawned().look.engineLength / 2, 1.0f)
        << "where the nose met the block";
    EXPECT_FALSE(volume->enabled()) << "the train may pass after a continue";
    // The collider is remembered as well as switched off. No isMovingAITrain hook is set here, so
    // the obstacle must not be recorded as a computer train.
    EXPECT_EQ(TrainCollisionHandler::disabledCollider, volume);
    EXPECT_EQ(TrainCollisionHandler::AiMovingTrainCollider, nullptr);
}

TEST_F(Crash, OnlyObstaclesAndOnlyWhileDriving) {
    // Same place and size as in the crash test, so the tag is the only reason for the train to
    // pass unharmed.
    Obstacle(3, "Untagged");
    Roll(2);
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay);
    EXPECT_EQ(Effect(), nullptr);

    Fresh();
    GameObject& block = Obstacle(3);
    // Roll goes on pushing the train into the block, but outside GamePlay the contact must change
    // neither the state nor the block's collider.
    GlobalVariables::mGameState = eGAME_STATE::Pause;
    Roll(2);
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::Pause);
    EXPECT_TRUE(block.GetComponent<engine::Collider>()->enabled());
}

TEST_F(Crash, ACoachHitsToo) {
    // Behind the train: reversing, the last coach meets it first.
    const float length = w->spawned().Length();
    // Obstacle measures from the nose, so this puts the block's centre 4.5 behind the tail and its
    // near face 3 behind it. Rolling back for 3 s at 5 m/s covers up to 15 m.
    GameObject& block = Obstacle(-length - 6);
    Roll(3, -5);
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::LevelFailed);
    EXPECT_EQ(TrainCollisionHandler::disabledCollider, block.GetComponent<engine::Collider>());
    EXPECT_EQ(Effect(), nullptr) << "the effect is on the coach that hit";
}

TEST_F(Crash, AComputerTrainIsRememberedForTheContinue) {
    GameObject& aiTrain = w->world.CreateGameObject("AITrain");
    // The hook is handed the obstacle's parent, not the obstacle, so the block has to be a child
    // of aiTrain. The lambda refers to a local variable and is good only until TearDown clears it.
    TrainCollisionHandler::isMovingAITrain = [&](GameObject& parent) {
        return &parent == &aiTrain;
    };
    GameObject& block = Obstacle(3, "Obstacle", &aiTrain);
    Roll(2);
    EXPECT_EQ(TrainCollisionHandler::AiMovingTrainCollider, block.GetComponent<engine::Collider>());
}

TEST_F(Crash, RaceStationReachedByTheOpponentLosesTheRace) {
    GlobalVariables::isMultiPlayerMode = true;
    // Marks the train that carries the sensor as the opponent, so its arrival counts against the
    // player.
    w->train->gameObject().AddComponent<TrainRaceParticipant>().isAI = true;
    GameObject& station = w->AddZone("Station", eTRIGGER_STATE::StationStop, 2, 20);
    // In a race, reaching the station decides the result at once. Nothing stops the train here,
    // unlike ServedStationIsNotTakenForOnePassedThrough, which has to bring it to a stand first.
    ASSERT_TRUE(w->RollInto(station));
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::LevelFailed);
}

TEST_F(Crash, RaceStationReachedByThePlayerWins) {
    GlobalVariables::isMultiPlayerMode = true;
    GameObject& station = w->AddZone("Station", eTRIGGER_STATE::StationStop, 2, 20);
    ASSERT_TRUE(w->RollInto(station));
    // Winning also has to stop the clock and make the outcome final, not just change the game
    // state.
    EXPECT_FALSE(w->timer->isTimmerUpdate);
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::LevelComplete);
    EXPECT_TRUE(w->gm->outcomeFinal());
}

}  // namespace

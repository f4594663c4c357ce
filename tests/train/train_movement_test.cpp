// The speed model on a real train and rails: torque law, speed units, the station stop, the
// engine body's vertical lock per phase, doors, lights and spawning.
#include "train/train_movement_script.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/rigidbody.h"
#include "platform/render/environment.h"
#include "train/train_laws.h"
#include "train_world.h"

namespace {

using train_world::TrainWorld;

TEST(TrainSpawn, SelectedTrainStandsOnTheRailsAtTheSpawnPoint) {
    train_world::Options options;
    // Indices count from 0 and the names from 1, so index 2 is Train_3.
    options.trainIndex = 2;
    TrainWorld w(options);
    ASSERT_NE(w.train, nullptr);
    EXPECT_EQ(w.manager->_CurrentTrainObject->name(), "Train_3");
    EXPECT_EQ(TrainMovementScript::Instance(), w.train);
    EXPECT_NEAR(w.EngineDistance(), train_world::kSpawnAt, 0.5);
    EXPECT_EQ(w.train->selectedTrainID, 2);
    // Every body of the train rides one consist: the vehicles and an axle's wheel body for
    // each axle of their two bogies.
    EXPECT_EQ(w.consist().bodies().size(),
              1 + w.spawned().look.coaches +
                  2 * w.spawned().axlesPerBogie * (1 + w.spawned().look.coaches));
    EXPECT_EQ(w.train->m_iSpeedLimiterValue, 60) << "the level starts with limit 60";
    EXPECT_EQ(w.world.Find("MaxSpeedText")->GetComponent<engine::Text>()->text, "60");
}

TEST(TrainSpawn, ThePlayersTrainIsTheOneTheSpawnerPlaced) {
    // Another train was placed first, as a race opponent can be: a search of the scene would
    // find it before the player's.
    train_world::Options options;
    options.trainIndex = 1;
    // Template 4 is placed at 1100 m, 100 m past the spawn point, before the manager runs.
    // FindObjectOfType returning it below proves that Instance does not rest on scene order.
    options.othersBeforeSpawn = {4};
    TrainWorld w(options);
    ASSERT_EQ(w.others.size(), 1u);
    auto* other = w.others[0]->GetComponentInChildren<TrainMovementScript>();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(w.world.FindObjectOfType<TrainMovementScript>(), other);
    EXPECT_EQ(TrainMovementScript::Instance(), w.train);
    // The speed limit a zone sets reaches the player's train only.
    w.Drive();
    engine::GameObject& zone = w.AddZone("Limit", eTRIGGER_STATE::SpeedLimiter, 2);
    // Set before RollInto, because the limit has to be in place when the sensor meets the zone. 35
    // differs from the starting 60, so the other train's 60 shows it was left alone.
    zone.GetComponent<TriggerPropertiesForTrain>()->SpeedLimit = 35;
    ASSERT_TRUE(w.RollInto(zone));
    EXPECT_EQ(w.train->m_iSpeedLimiterValue, 35);
    EXPECT_EQ(other->m_iSpeedLimiterValue, 60);
}

TEST(TrainSpawn, IndexWithoutTemplateSpawnsNothing) {
    train_world::Options options;
    // The store's 25 trains have indices 0 to 24, so 25 is the first one without a template.
    options.trainIndex = 25;
    TrainWorld w(options);
    EXPECT_EQ(w.train, nullptr);
    EXPECT_EQ(w.manager->_CurrentTrainObject, nullptr);
}

TEST(SpeedModel, SpeedIsTheProbesSquaredVelocityOverFive) {
    TrainWorld w;
    w.Drive();
    struct Case {
        double velocity;
        float units;
    };
    for (const Case c : {Case{10, 20}, Case{20, 80}, Case{2, 0}, Case{15.8, 49}, Case{0, 0}}) {
        // MeasureSpeed is called straight after SetSpeed, with no frame between: a step's rolling
        // resistance would take 10 m/s just below 10 and the reading would drop from 20 to 19.
        w.consist().SetSpeed(c.velocity);
        w.train->MeasureSpeed();
        EXPECT_EQ(w.train->m_fTrainSpeed, c.units) << c.velocity << " m/s";
    }
}

TEST(SpeedModel, SmoothedTorqueAdvancesOncePerWheelEachStep) {
    TrainWorld w;
    w.Drive(0);
    w.accel->SetValue(1);
    w.Frame();  // the level reads the slider after this frame's step
    EXPECT_FLOAT_EQ(w.train->_fTrainMoveVelocity, 0);
    w.Frame();  // one step with the new throttle
    // The smoothing runs once for each wheel within a step, so a step moves the torque further the
    // more wheels there are. Each pass closes 0.005 x 0.02 = 0.0001 of the remaining gap: with a
    // target of 16750 the first wheel adds 1.675 and each later one slightly less, which gives the
    // power formula below.
    const auto wheels = static_cast<int>(w.train->_WheelRigidBodys.size());
    const float target = static_cast<float>(w.train->_iConstantForMoveVelocity);
    const float factor = 0.005f * train_world::kStep;
    EXPECT_NEAR(w.train->_fTrainMoveVelocity, target * (1 - std::pow(1 - factor, wheels)), 0.01);
    EXPECT_FLOAT_EQ(w.train->fTrainMaximumTorque, target);
    EXPECT_FLOAT_EQ(w.train->dragSpeed, 0.005f);
    EXPECT_FLOAT_EQ(w.train->currentMaxSpeed, w.train->_fMaxSpeedOfTrain);
}

// What one frame does to a moving train, by phase, throttle, direction and brake.
struct TorqueCase {
    const char* what;
    eGAME_STATE state;
    float throttle;
    int direction;
    bool brake;
    // Whether the speed after the second frame is above the speed after the first.
    bool speedsUp;
};

TEST(SpeedModel, TorqueActsOnlyWhenTheLawAllowsIt) {
    const TorqueCase cases[] = {
        {"full throttle", eGAME_STATE::GamePlay, 1, 1, false, true},
        {"throttle 0: ceiling 0, coasting", eGAME_STATE::GamePlay, 0, 1, false, false},
        {"above the ceiling", eGAME_STATE::GamePlay, 0.2f, 1, false, false},
        {"paused", eGAME_STATE::Pause, 1, 1, false, false},
        {"at a station", eGAME_STATE::MiddleStation, 1, 1, false, false},
        {"braking", eGAME_STATE::GamePlay, 1, 1, true, false},
        {"no direction", eGAME_STATE::GamePlay, 1, 0, false, false},
    };
    for (const TorqueCase& c : cases) {
        // A new world for each case: its constructor resets the phase, the direction and the other
        // statics that the case before has changed.
        TrainWorld w;
        w.Drive(c.throttle);
        w.gm->mb_IsBreak = c.brake;
        LevelEnabler::TrainDirection = c.direction;
        // A large stored torque makes a push that should not happen plain to see. The speed set
        // next comes to 30.5 units, so it still reads 30 after a little rolling resistance.
        w.train->_fTrainMoveVelocity = 20000;  // as after a long press
        // 30 speed units, above 0.2 x top speed.
        w.consist().SetSpeed(std::sqrt(5.0 * 30.5));
        // Set after Drive, which puts the phase to GamePlay and would overwrite it.
        GlobalVariables::mGameState = c.state;
        w.Frame();  // measures and adds this frame's torque
        const double before = w.consist().speed();
        w.Frame();  // the step takes it
        // The margin keeps rounding noise from counting as a push; coasting and slowing both count
        // as not speeding up.
        EXPECT_EQ(w.consist().speed() > before + 1e-4, c.speedsUp) << c.what;
    }
}

TEST(SpeedModel, ThrottleCeilingHoldsTheTrainAtThrottleTimesTopSpeed) {
    TrainWorld w;
    w.Drive(0.5f);
    const float ceiling = 0.5f * w.train->_fMaxSpeedOfTrain;
    float highest = 0;
    // 50 steps of 0.02 s make a second, so this is one minute.
    for (int i = 0; i < 60 * 50; ++i) {
        w.Frame();
        highest = std::max(highest, w.train->m_fTrainSpeed);
    }
    EXPECT_GE(highest, ceiling) << "reaches the ceiling in a minute";
    // The speed is compared in whole units and measured between pushes, so one last push may carry
    // the train slightly past the ceiling; one unit is allowed for it.
    EXPECT_LE(highest, ceiling + 1) << "and goes no further";
    EXPECT_FLOAT_EQ(w.train->m_fTrainSpeed, train_law::SpeedUnits(w.probe().velocity()));
}

TEST(SpeedModel, ReleasingTheThrottleCoastsWithoutTorque) {
    TrainWorld w;
    w.Drive(1);
    // Long enough to gain real speed, so that the 10 percent bound below can tell coasting from
    // braking.
    w.Run(20);
    const double fast = w.consist().speed();
    ASSERT_GT(fast, 3);
    const float smoothed = w.train->_fTrainMoveVelocity;
    w.accel->SetValue(0);
    w.Run(5);
    EXPECT_LE(w.consist().speed(), fast + 1e-6) << "no torque at ceiling 0";
    EXPECT_GT(w.consist().speed(), 0.9 * fast) << "no wheel drag without the brake";
    EXPECT_LT(w.train->_fTrainMoveVelocity, smoothed) << "the smoothed torque decays";
    // Each pass removes only a small share of what is left, so after 5 s the torque has shrunk but
    // is not yet 0.
    EXPECT_GT(w.train->_fTrainMoveVelocity, 0);
}

TEST(SpeedModel, BrakeHeldLeavesTheSmoothedTorqueAtMinusOne) {
    TrainWorld w;
    w.Drive(1);
    w.Run(10);
    w.gm->mb_IsBreak = true;
    w.Frame();
    EXPECT_TRUE(w.train->ISBreak);
    // -1 is a fixed value, not a decay: one frame with the brake on is enough to reach it,
    // whatever torque had built up in the 10 s before.
    EXPECT_FLOAT_EQ(w.train->_fTrainMoveVelocity, -1);
    w.gm->mb_IsBreak = false;
    w.Frame();
    const float target = static_cast<float>(w.train->_iConstantForMoveVelocity);
    const auto wheels = static_cast<int>(w.train->_WheelRigidBodys.size());
    // The share of the old torque that outlives one pass per wheel. The new value mixes -1 and the
    // target by that share, so a restart from 0 would differ by almost 1, far outside the 0.01
    // allowed.
    const float kept = std::pow(1 - 0.005f * train_world::kStep, wheels);
    EXPECT_NEAR(w.train->_fTrainMoveVelocity, -1 * kept + target * (1 - kept), 0.01)
        << "forward smoothing starts again from -1";
}

TEST(SpeedModel, ReverseRollingBeforeTheReverseStopUsesRateFive) {
    TrainWorld w;
    w.Drive(0);
    LevelEnabler::TrainDirection = -1;
    w.gm->isReverse = true;  // the manoeuvre's throttle of 1 stays
    w.gm->f_DiffInSpeed = 1;
    // Still rolling back (16 / 5 = 3 units), as the level saw it last frame.
    w.consist().SetSpeed(-4);
    // The frame with direction 1 measures the roll, so the reversing frame after it starts from a
    // reading of 3 units and not from the 0 left by Drive(0). A reading of 0 would count as the
    // stop, as the next test shows.
    LevelEnabler::TrainDirection = 1;
    w.Frame();
    LevelEnabler::TrainDirection = -1;
    w.Frame();
    EXPECT_FALSE(LevelEnabler::ReverseDone);
    EXPECT_FLOAT_EQ(w.train->dragSpeed, 5);
    // The torque aimed at in reverse is half the forward one: 8375 for a constant of 16750.
    EXPECT_FLOAT_EQ(w.train->fTrainMaximumTorque, 0.5f * w.train->_iConstantForMoveVelocity);
}

TEST(SpeedModel, ReverseFromStandstillCreepsBelowFive) {
    TrainWorld w;
    w.Drive(0);
    LevelEnabler::TrainDirection = -1;
    w.gm->isReverse = true;
    w.gm->f_DiffInSpeed = 1;
    w.Frame();
    EXPECT_TRUE(LevelEnabler::ReverseDone) << "the level marks the stop at speed 0";
    // The mark is set after the step of the frame before, so rate 10 first shows up here.
    w.Frame();  // the next step sees it
    // With a step of 0.02 s each pass now closes 10 x 0.02 = 0.2 of the gap, against 0.0001 when
    // driving forward, so the torque is there almost at once.
    EXPECT_FLOAT_EQ(w.train->dragSpeed, 10);
    float highest = 0;
    for (int i = 0; i < 40 * 50; ++i) {
        w.Frame();
        highest = std::max(highest, w.train->m_fTrainSpeed);
    }
    // Speed units come from a square and carry no sign; only the consist's own speed shows which
    // way the train moves.
    EXPECT_LT(w.consist().speed(), 0) << "backwards";
    EXPECT_GE(highest, 5);
    EXPECT_LE(highest, 6) << "pushed only below speed 5";
}

TEST(SpeedModel, InitialDelayResetsTheSmoothedTorque) {
    TrainWorld w;
    w.Drive(1);
    w.Run(2);
    // Without torque built up first, the check for 0 below would pass even if the phase did
    // nothing.
    ASSERT_GT(w.train->_fTrainMoveVelocity, 0);
    GlobalVariables::mGameState = eGAME_STATE::InitialDelay;
    w.Frame();
    EXPECT_FLOAT_EQ(w.train->_fTrainMoveVelocity, 0);
}

TEST(SpeedModel, PauseStillMeasuresTheSpeed) {
    TrainWorld w;
    w.Drive();
    GlobalVariables::mGameState = eGAME_STATE::Pause;
    // 10.05 squared over 5 is 20.2, which leaves room for that loss before the reading would fall
    // to 19.
    w.consist().SetSpeed(10.05);  // a step of rolling resistance leaves just above 10
    w.Frame();
    EXPECT_EQ(w.train->m_fTrainSpeed, 20);
}

TEST(SpeedModel, WarningLatchClearsBelowEightyPercentOfTheLimit) {
    TrainWorld w;
    w.Drive();
    // The latch is set by hand, so the test covers only its clearing. 80 percent of 60 is 48: a
    // speed of 50 units keeps it set, and 47.5, which reads 47, clears it.
    w.train->isWaringIssued = true;
    w.consist().SetSpeed(std::sqrt(5.0 * 50));  // 50 units, limit 60: above 48
    w.Frame();
    EXPECT_TRUE(w.train->isWaringIssued);
    w.consist().SetSpeed(std::sqrt(5.0 * 47.5));
    w.Frame();
    EXPECT_FALSE(w.train->isWaringIssued);
}

TEST(SpeedModel, MotionBlurNearTopSpeed) {
    TrainWorld w;
    w.Drive();
    auto& env = engine::RenderScene::Of(w.world).environment;
    const double top = w.train->_fMaxSpeedOfTrain;
    // For a top speed of 100 this is 91.5 units, where blur is on; the second speed, 89 units, is
    // far enough below for it to go off again.
    w.consist().SetSpeed(std::sqrt(5.0 * (top - 8.5)));
    w.Frame();
    EXPECT_TRUE(env.motionBlur);
    w.consist().SetSpeed(std::sqrt(5.0 * (top - 11)));
    w.Frame();
    EXPECT_FALSE(env.motionBlur);
}

// ----- station stop

class StationStop : public ::testing::Test {
  protected:
    // Leaves each test with the train rolling at about 5 m/s at the start of a 60 m zone, throttle
    // at 0, the sensor's flag set and the stop not yet made. The length gives the braking test
    // room to stop inside. A failed ASSERT here skips the test body.
    void SetUp() override {
        w.Drive(0);
        zone = &w.AddZone("Station1", eTRIGGER_STATE::StationStop, 1, 60);
        ASSERT_TRUE(w.RollInto(*zone));
        ASSERT_TRUE(w.sensor().mb_IsStationTriggered);
    }
    TrainWorld w;
    engine::GameObject* zone = nullptr;
};

TEST_F(StationStop, StandingStillInTheZoneStopsTheTrainOnce) {
    w.consist().SetSpeed(0);
    w.Frame();
    EXPECT_EQ(w.sensor()._cCollider, zone->GetComponent<engine::Collider>());
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::MiddleStation);
    EXPECT_FALSE(w.sensor().mb_IsStationTriggered);
    // With its volume switched off, the zone cannot set the sensor's flag again while the train is
    // still standing in it.
    EXPECT_FALSE(zone->GetComponent<engine::BoxCollider>()->enabled()) << "cannot fire twice";
    EXPECT_FLOAT_EQ(w.train->_EngineRigidBody->drag(), 100) << "held at the platform";
}

TEST_F(StationStop, SpeedZeroWhileStillRollingWaits) {
    // Two conditions are told apart here: the reading in whole units and the true velocity. 2 m/s
    // already reads 0 but must wait, while 0.9 m/s reads 0 and stops the train. The calls are made
    // directly so that no frame alters the speed between them.
    w.consist().SetSpeed(2);  // 4 / 5 reads 0
    w.train->MeasureSpeed();
    ASSERT_EQ(w.train->m_fTrainSpeed, 0);
    w.train->CheckForStationStop();
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay);
    EXPECT_TRUE(w.sensor().mb_IsStationTriggered);
    w.consist().SetSpeed(0.9);
    w.train->MeasureSpeed();
    w.train->CheckForStationStop();
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::MiddleStation);
}

TEST_F(StationStop, DuringTheReverseManoeuvreOnlyTheFlagClears) {
    w.gm->isReverse = true;
    w.consist().SetSpeed(0);
    w.train->MeasureSpeed();
    w.train->CheckForStationStop();
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay);
    EXPECT_FALSE(w.sensor().mb_IsStationTriggered);
    // The volume stays on, unlike after a real stop, so the zone can still be met once the
    // manoeuvre is over.
    EXPECT_TRUE(zone->GetComponent<engine::BoxCollider>()->enabled());
}

TEST_F(StationStop, BrakingIntoTheZoneStopsThere) {
    w.gm->mb_IsBreak = true;
    bool stopped = false;
    // Ends with the first frame that changes the phase, so the velocity checked below is the one
    // at the moment of stopping; 10 s is only the upper limit.
    for (int i = 0; i < 10 * 50 && !stopped; ++i) {
        w.Frame();
        stopped = GlobalVariables::mGameState == eGAME_STATE::MiddleStation;
    }
    EXPECT_TRUE(stopped) << "brakes to a stop within the zone in 10 s";
    EXPECT_LE(std::abs(w.probe().velocity().z), 1.0f);
}

// ----- vertical lock of the engine body

TEST(EngineLock, LockedOnlyWhileDrivingPausedOrInstructed) {
    using S = eGAME_STATE;
    const S all[] = {S::InitialDelay, S::StartStation,  S::MiddleStation, S::LastStation,
                     S::GamePlay,     S::LevelComplete, S::LevelFailed,   S::Pause,
                     S::Station,      S::Crash,         S::Instruction,   S::ExitPopUp,
                     S::Share,        S::Rate,          S::Tutorial,      S::None};
    // Three phases lock the body and six free it. The other seven, MiddleStation and Crash among
    // them, must leave it as it was.
    auto locks = [](S s) { return s == S::GamePlay || s == S::Pause || s == S::Instruction; };
    auto frees = [](S s) {
        return s == S::InitialDelay || s == S::Station || s == S::LevelComplete ||
               s == S::LevelFailed || s == S::ExitPopUp || s == S::Rate;
    };
    TrainWorld w;
    engine::Rigidbody& body = *w.train->_EngineRigidBody;
    for (S s : all) {
        for (bool kinematic : {false, true}) {
            w.train->ISKinematic = kinematic;
            // The constraint starts out in agreement with the flag: flag set means free, flag
            // clear means Y frozen. UpdateEngineBodyLock acts only when the phase asks for the
            // opposite state.
            const auto before = kinematic ? engine::RigidbodyConstraints::None
                                          : engine::RigidbodyConstraints::FreezePositionY;
            body.SetConstraints(before);
            GlobalVariables::mGameState = s;
            w.train->UpdateEngineBodyLock();
            const int state = EnumValue(s);
            if (kinematic && locks(s)) {
                EXPECT_FALSE(w.train->ISKinematic) << state;
                EXPECT_EQ(body.constraints(), engine::RigidbodyConstraints::FreezePositionY)
                    << state;
            } else if (!kinematic && frees(s)) {
                EXPECT_TRUE(w.train->ISKinematic) << state;
                EXPECT_EQ(body.constraints(), engine::RigidbodyConstraints::None) << state;
            } else {
                // Covers the neutral phases and also a phase that asks for the state the body is
                // already in; neither the flag nor the constraint may change.
                EXPECT_EQ(w.train->ISKinematic, kinematic) << state;
                EXPECT_EQ(body.constraints(), before) << state;
            }
        }
    }
}

TEST(EngineLock, FirstHoldPhaseFreesThenDrivingLocks) {
    TrainWorld w;  // starts in InitialDelay
    EXPECT_TRUE(w.train->ISKinematic);
    EXPECT_EQ(w.train->_EngineRigidBody->constraints(), engine::RigidbodyConstraints::None);
    w.Drive();
    w.Frame();
    EXPECT_FALSE(w.train->ISKinematic);
    EXPECT_EQ(w.train->_EngineRigidBody->constraints(),
              engine::RigidbodyConstraints::FreezePositionY);
}

// ----- doors, lights, coach locks

TEST(Doors, OpenMovesEveryLeafOutAndApartAndCloseUndoesIt) {
    TrainWorld w;
    const float x = w.train->_fDoorOpenXVal;
    const float z = w.train->_fDoorOpenZVal;
    ASSERT_FALSE(w.train->_CompartmentDoors.empty());
    const Doors& d = w.train->_CompartmentDoors.front();
    struct Leaf {
        engine::GameObject* door;
        engine::Vec3 offset;
    };
    // Left leaves move toward -x and right ones toward +x, out from the coach; front leaves move
    // toward +z and back ones toward -z, away from each other.
    const Leaf leaves[] = {{d._DoorLF, {-x, 0, z}},
                           {d._DoorLB, {-x, 0, -z}},
                           {d._DoorRF, {x, 0, z}},
                           {d._DoorRB, {x, 0, -z}}};
    // Taken before OpenDoor, since both the open and the closed checks measure from these
    // positions.
    std::vector<engine::Vec3> closed;
    for (const Leaf& l : leaves) closed.push_back(l.door->transform().localPosition());
    w.train->OpenDoor();
    // Run rounds to whole steps, so the leaf may be a little off the exact midpoint; the wide 0.05
    // tolerance allows for that.
    w.Run(w.train->doorOpenTimer * 0.5f);
    const engine::Vec3 halfway = leaves[0].door->transform().localPosition();
    EXPECT_NEAR(halfway.z, closed[0].z + z * 0.5f, 0.05f) << "linear";
    // Half the time has already gone, so a full timer more carries the movement safely past its
    // end.
    w.Run(w.train->doorOpenTimer);
    for (std::size_t i = 0; i < 4; ++i) {
        const engine::Vec3 p = leaves[i].door->transform().localPosition();
        EXPECT_NEAR(glm::length(p - (closed[i] + leaves[i].offset)), 0, 1e-4) << i;
    }
    w.train->CloseDoor();
    w.Run(w.train->doorOpenTimer + 0.1f);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(glm::length(leaves[i].door->transform().localPosition() - closed[i]), 0, 1e-4)
            << i;
}

TEST(Doors, CloseDuringAnOpenStillEndsClosed) {
    TrainWorld w;
    engine::GameObject* leaf = w.train->_CompartmentDoors.back()._DoorRB;
    const engine::Vec3 closed = leaf->transform().localPosition();
    w.train->OpenDoor();
    // The leaf is now part way out, and the opening movement has to give way to the closing one.
    // Moving back by the full offset from here would overshoot the closed position.
    w.Run(0.1f);
    w.train->CloseDoor();
    w.Run(1);
    EXPECT_NEAR(glm::length(leaf->transform().localPosition() - closed), 0, 1e-4);
}

TEST(Lights, OffAtStartAndSwitchedTogether) {
    TrainWorld w;
    ASSERT_FALSE(w.train->_TrainLights.empty());
    for (auto* light : w.train->_TrainLights) EXPECT_FALSE(light->activeSelf());
    w.train->SetLights(true);
    for (auto* light : w.train->_TrainLights) EXPECT_TRUE(light->activeSelf());
}

TEST(CoachLocks, ReleasedCoachesLeaveTheRails) {
    TrainWorld w;
    ASSERT_EQ(w.train->_rigidBodiesToRemoveConsrtrain.size(),
              static_cast<std::size_t>(w.spawned().look.coaches));
    // Frozen first, so that None afterwards can only come from RemoveConstraintsFromCoaches.
    for (auto* body : w.train->_rigidBodiesToRemoveConsrtrain)
        body->SetConstraints(engine::RigidbodyConstraints::FreezeAll);
    w.train->RemoveConstraintsFromCoaches();
    w.Frame();
    for (auto* body : w.train->_rigidBodiesToRemoveConsrtrain) {
        EXPECT_EQ(body->constraints(), engine::RigidbodyConstraints::None);
        EXPECT_FALSE(body->railBound());
    }
    // The engine is not in the list, so releasing the coaches must leave it riding the rails.
    EXPECT_TRUE(w.train->_EngineRigidBody->railBound());
}

}  // namespace

namespace {

// Metres the train covers in 60 game seconds at full throttle, the game stepped at `fps`.
double DistanceAtFullThrottle(double fps) {
    TrainWorld w;
    w.Drive(1);
    const double start = w.EngineDistance();
    // The added 0.5 rounds to the nearest count, as the cast alone would drop a frame if the
    // product fell just short: 60 x 144 gives 8640.
    const int frames = static_cast<int>(60.0 * fps + 0.5);
    // Steps the world directly, since Frame always passes 0.02 s. The fixed step stays 0.02 s, so
    // a frame at 20 fps spans 2.5 of them and one at 144 fps less than half of one.
    for (int i = 0; i < frames; ++i) w.world.Step(1.0 / fps);
    return w.EngineDistance() - start;
}

TEST(SpeedModel, FullThrottleCoversTheSameGroundAtAnyFrameRate) {
    const double at60 = DistanceAtFullThrottle(60);
    // The tolerance below is a share of this distance, so a train that hardly moved would make the
    // comparison meaningless.
    ASSERT_GT(at60, 100) << "the train pulled away";
    // Frames longer and shorter than a fixed step. Torque added once per frame, not once per fixed
    // step, would put these distances far more than 1 percent apart.
    for (double fps : {30.0, 144.0, 20.0}) {
        SCOPED_TRACE(fps);
        EXPECT_NEAR(DistanceAtFullThrottle(fps), at60, at60 * 0.01);
    }
}

}  // namespace

// The staged traffic: zones start computer trains, cars and walking figures; a computer train
// runs its waypoints in play only, rests at the last, goes back for a continue after a crash;
// hiders hide scenery behind the train; the shuttle and the path follower move on their own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/tween.h"
#include "presentation/character_anim_selector.h"
#include "traffic/scenery_hiders.h"
#include "traffic/traffic_zone_reactions.h"
#include "traffic_world.h"

namespace {

using engine::GameObject;
using engine::Vec3;
using train_world::TrainWorld;

// Fixture for a straight-line world that is already in drive when a test body begins. The table
// tests call SetUp again for each row, so a row never sees trains, flags or zones left by the row
// before it.
class Traffic : public ::testing::Test {
  protected:
    // Any reference taken from the old world is dead after a second call, so the rows build their
    // objects after calling it.
    void SetUp() override {
        w.reset();  // the old level's statics go before the new level sets them
        w = std::make_unique<TrainWorld>();
        w->Drive();
    }

    // Beside the line, so nothing here is in the player's way.
    traffic_world::ComputerTrain OffLineTrain(float speed = 10) {
        // Two legs of 20 m each, so at the default speed of 10 the whole run takes 4 s. Tests
        // choose their run times from that figure.
        return traffic_world::AddComputerTrain(
            w->world, {{50, 0, 1000}, {50, 0, 1020}, {50, 0, 1040}}, speed);
    }
    // A zone that has done its work is recognised by its disabled collider; the object itself is
    // not checked.
    bool ZoneOn(GameObject& zone) { return zone.GetComponent<engine::Collider>()->enabled(); }

    // Held by pointer so that one test can destroy the world and build another.
    std::unique_ptr<TrainWorld> w;
};

// How a zone names what it starts: a starter component, or its own reference fields.
struct StartCase {
    const char* what;
    eTRIGGER_STATE kind;
    // True puts a separate starter component on the zone; false fills the matching field of the
    // zone's own TriggerPropertiesForTrain instead.
    bool starterComponent;
    // Whether the collider is still enabled after the train has rolled in: true for the computer
    // train rows, false for cars and figures.
    bool zoneStaysOn;
};

// Every row builds a computer train, a car and a walker but wires only one of them to the zone.
// The two left out show that a zone starts nothing it does not name.
TEST_F(Traffic, ZonesStartWhatTheyName) {
    const StartCase cases[] = {
        {"computer train, by its starter", eTRIGGER_STATE::AITrainStart, true, true},
        {"computer train, by the zone's reference", eTRIGGER_STATE::AITrainStart, false, true},
        {"cars, by their starter", eTRIGGER_STATE::AICarStart, true, false},
        {"cars, by the zone's list", eTRIGGER_STATE::AICarStart, false, false},
        {"figures, by their starter", eTRIGGER_STATE::AICharacterStart, true, false},
        {"figures, by the zone's list", eTRIGGER_STATE::AICharacterStart, false, false},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp once, so the first row simply replaces an unused
        // world.
        SetUp();
        GameObject& zone = w->AddZone("Start", c.kind, 3);
        auto& props = *zone.GetComponent<TriggerPropertiesForTrain>();
        traffic_world::ComputerTrain train = OffLineTrain();
        // The paths must outlast the roll into the zone, because a mover that has arrived no
        // longer reports IsMoving. The car has 32 m at speed 9, about 3.6 s, and the walker 20 m
        // at 1.2, nearly 17 s.
        engine::PathMover& car =
            traffic_world::AddPathMover(w->world, "Car", {{-40, 0, 990}, {-8, 0, 990}}, 9);
        engine::PathMover& walker =
            traffic_world::AddPathMover(w->world, "Walker", {{6, 1, 980}, {6, 1, 960}}, 1.2f);
        // There is no FigureAnimator on this walker, so the walk flags are read straight from the
        // selector.
        auto& pose = walker.gameObject().AddComponent<CharacterAnimSelector>();
        switch (c.kind) {
            case eTRIGGER_STATE::AITrainStart:
                if (c.starterComponent)
                    zone.AddComponent<TrainAIEnableOnTrigger>().TrainAIScript = train.mover;
                else
                    props._AITrain = &train.mover->gameObject();
                break;
            case eTRIGGER_STATE::AICarStart:
                if (c.starterComponent)
                    zone.AddComponent<CarAIEnableOnTrigger>().CarsAIScript = {&car};
                else
                    props._Cars = {&car.gameObject()};
                break;
            // Stands for AICharacterStart, the one kind in the table without a label of its own. A
            // new kind added to the table would land here too.
            default:
                if (c.starterComponent)
                    zone.AddComponent<CharAIEnableOnTrigger>().CharsAIScript = {
                        &walker.gameObject()};
                else
                    props._Characters = {&walker.gameObject()};
                break;
        }
        // One frame with everything wired gives a mover that starts by itself the chance to show
        // it before the zone is reached.
        w->Frame();
        EXPECT_FALSE(train.mover->mb_IsStart || car.IsMoving() || walker.IsMoving())
            << "nothing moves before the train comes";
        ASSERT_TRUE(w->RollInto(zone));
        // Comparing with the row's kind checks both directions: the named mover has started and
        // the other two have not.
        EXPECT_EQ(train.mover->mb_IsStart, c.kind == eTRIGGER_STATE::AITrainStart);
        EXPECT_EQ(car.IsMoving(), c.kind == eTRIGGER_STATE::AICarStart);
        EXPECT_EQ(walker.IsMoving(), c.kind == eTRIGGER_STATE::AICharacterStart);
        // For figures both flags must be set. For the other kinds this only shows that they are
        // not both set.
        EXPECT_EQ(pose.walk && pose.NormalWalk, c.kind == eTRIGGER_STATE::AICharacterStart);
        EXPECT_EQ(ZoneOn(zone), c.zoneStaysOn);
    }
}

TEST_F(Traffic, CarsDriveUpToTheirLastPointAndWait) {
    engine::PathMover& car = traffic_world::AddPathMover(
        w->world, "Car", {{-40, 0, 990}, {-20, 0, 990}, {-8, 0, 990}}, 8);
    GameObject& zone = w->AddZone("Cars", eTRIGGER_STATE::AICarStart, 3);
    zone.AddComponent<CarAIEnableOnTrigger>().CarsAIScript = {&car};
    ASSERT_TRUE(w->RollInto(zone));
    // The legs are 20 m and 12 m, so at speed 8 the drive takes 4 s; 6 s leaves time to see that
    // the car stays at its last point.
    w->Run(6);
    EXPECT_FALSE(car.IsMoving());
    EXPECT_NEAR(glm::length(car.transform().position() - Vec3(-8, 0, 990)), 0, 1e-3);
    // The last leg runs along +x, so a forward x close to 1 means the car kept the heading of that
    // leg after stopping.
    EXPECT_GT(car.transform().forward().x, 0.99f) << "facing the crossing";
}

TEST_F(Traffic, FiguresWalkToTheEndOfTheirPathAndStand) {
    engine::PathMover& walker =
        traffic_world::AddPathMover(w->world, "Walker", {{6, 1, 980}, {6, 1, 976}}, 1.5f);
    auto& animator = walker.gameObject().AddComponent<FigureAnimator>();
    auto& pose = walker.gameObject().AddComponent<CharacterAnimSelector>();
    // Set before the start to show that starting the walk adds its flags without clearing this
    // one. The pose therefore stays Sit while Walk and NormalWalk are already true.
    pose.sitting = true;
    auto& crowd = w->world.CreateGameObject("Crowd").AddComponent<CharAIEnableOnTrigger>();
    crowd.CharsAIScript = {&walker.gameObject()};
    w->Frame();
    // Called directly, without a zone or a train, so only the starter's effect on the figure is
    // tested.
    crowd.OnTriggerToEnableAICharsMovement();
    w->Frame(2);
    EXPECT_EQ(animator.pose(), FigureAnimator::Pose::Sit) << "other flags are left as they were";
    EXPECT_TRUE(animator.GetBool("Walk"));
    EXPECT_TRUE(animator.GetBool("NormalWalk"));
    // The path is 4 m at 1.5, about 2.7 s, so the figure has arrived well before this ends.
    w->Run(4);
    EXPECT_FALSE(walker.IsMoving());
    // Rest is expected although sitting was set at the beginning, so arriving has to end the
    // sitting pose as well as the walk.
    EXPECT_EQ(animator.pose(), FigureAnimator::Pose::Rest) << "standing at the end";
    EXPECT_TRUE(animator.GetBool("Idle"));
}

TEST_F(Traffic, ComputerTrainRunsOnlyInPlayAndRestsAtTheEnd) {
    traffic_world::ComputerTrain t = OffLineTrain(10);
    w->Run(1);
    EXPECT_EQ(t.mover->transform().position(), Vec3(50, 0, 1000)) << "waits to be started";

    GlobalVariables::mGameState = eGAME_STATE::Pause;
    // The flag is set once, during the pause, and not again below. The train must remember it and
    // set off when play resumes.
    t.mover->mb_IsStart = true;
    w->Run(1);
    EXPECT_EQ(t.mover->transform().position(), Vec3(50, 0, 1000)) << "started while paused";

    GlobalVariables::mGameState = eGAME_STATE::GamePlay;
    w->Run(1);
    // One second at speed 10 covers 10 m from z = 1000; the tolerance allows for a frame or so of
    // difference.
    EXPECT_NEAR(t.mover->transform().position().z, 1010, 0.3);
    EXPECT_GT(t.mover->transform().forward().z, 0.999f) << "faces its way";
    // This makes 5 s of play in all for a 4 s run, so the train has had time to overshoot if it
    // did not stop.
    w->Run(4);
    // An exact comparison: the train must come to rest on the last waypoint, not merely within
    // reach of it.
    EXPECT_EQ(t.mover->transform().position(), Vec3(50, 0, 1040));
    EXPECT_EQ(t.mover->waypointID, 2);
    EXPECT_TRUE(t.mover->atRest());

    // The reset undoes position, waypoint index and start flag together; the train then needs a
    // new start.
    t.mover->OnRequestToSetInitialPosition();
    EXPECT_EQ(t.mover->transform().position(), Vec3(50, 0, 1000));
    EXPECT_EQ(t.mover->waypointID, 0);
    EXPECT_FALSE(t.mover->mb_IsStart);
}

TEST_F(Traffic, WaypointRadiusWiderThanTheSpacingSkipsOneAFrame) {
    std::vector<Vec3> points;
    // Six points 0.5 m apart span 2.5 m, so with a radius of 3 all of them are in reach from the
    // first one. At speed 0.01 the train hardly moves, and the index can only advance by the
    // radius check.
    for (int i = 0; i < 6; ++i) points.push_back({50, 0, 1000 + 0.5f * static_cast<float>(i)});
    traffic_world::ComputerTrain t = traffic_world::AddComputerTrain(w->world, points, 0.01f);
    t.mover->_fWayPointRadius = 3;
    t.mover->mb_IsStart = true;
    for (int frame = 1; frame <= 5; ++frame) {
        w->Frame();
        // Even with several points in reach, the index goes up by one a frame: 1 after the first
        // frame, 5 after the fifth.
        EXPECT_EQ(t.mover->waypointID, frame);
    }
    w->Frame();
    EXPECT_EQ(t.mover->waypointID, 5) << "never past the last";
}

TEST_F(Traffic, CrashedComputerTrainGoesBackForTheContinueAndRunsAgain) {
    // Standing across the line ahead, waiting for its start.
    const float nose = static_cast<float>(w->EngineDistance()) + w->spawned().look.engineLength / 2;
    // The vehicle's box reaches from its mover's origin to 14 m behind it. With the origin at nose
    // + 20 its near face is at nose + 6, so the player's engine has about 6 m to roll before it
    // hits.
    traffic_world::ComputerTrain t = traffic_world::AddComputerTrain(
        w->world, {{0, 0, nose + 20}, {0, 0, nose + 200}}, 5, "Crossing");
    w->Frame();
    // The frame limit ends the loop if no crash happens; the assertion after it then reports the
    // failure.
    for (int i = 0; i < 300 && GlobalVariables::mGameState == eGAME_STATE::GamePlay; ++i) {
        // Set again each frame so that drag or the throttle cannot change the approach speed.
        w->consist().SetSpeed(6);
        w->Frame();
    }
    ASSERT_EQ(GlobalVariables::mGameState, eGAME_STATE::LevelFailed);
    engine::Collider* vehicle = t.vehicle->GetComponent<engine::Collider>();
    EXPECT_EQ(TrainCollisionHandler::AiMovingTrainCollider, vehicle);
    EXPECT_FALSE(vehicle->enabled());

    // Puts the computer train in the state of one that had been running and was 40 m along.
    // Without this, the return to the first waypoint and the cleared start flag would not show.
    t.mover->mb_IsStart = true;
    t.mover->transform().SetPosition({0, 0, nose + 60});
    // The continue has two steps that must come in this order. This one puts the train back and
    // holds it; ChangeToNormalDirection then starts it, makes its collider solid and forgets the
    // collider that was hit.
    w->gm->TakeReverseDirection();
    EXPECT_EQ(t.mover->transform().position(), Vec3(0, 0, nose + 20));
    EXPECT_FALSE(t.mover->mb_IsStart);
    w->gm->ChangeToNormalDirection();
    EXPECT_TRUE(t.mover->mb_IsStart);
    EXPECT_TRUE(vehicle->enabled()) << "solid again";
    EXPECT_EQ(TrainCollisionHandler::AiMovingTrainCollider, nullptr);
}

struct HiderCase {
    const char* what;
    // Selects CharDisableHandler when true, ObjectDisableHandler when false.
    bool byCoach;
    float rollSeconds;  // at 5 m/s from the zone's near end at the nose
    bool hidden;
};

TEST_F(Traffic, HidersHideSceneryOnceTheTrainHasPassed) {
    const HiderCase cases[] = {
        {"the engine alone leaves a coach hider", true, 0.6f, false},
        {"the first coach hides it", true, 4.5f, true},
        {"the engine hides an engine hider", false, 0.6f, true},
    };
    for (const HiderCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        GameObject& crowd = w->world.CreateGameObject("Crowd");
        GameObject& zone = w->world.CreateGameObject("Hider");
        const float nose =
            static_cast<float>(w->EngineDistance()) + w->spawned().look.engineLength / 2;
        // The box is 2 m deep and centred 1 m ahead, so its near face lies exactly at the nose.
        // The distance rolled is then also how far the nose is into the zone: 0.6 s at 5 m/s gives
        // 3 m, 4.5 s gives 22.5 m.
        zone.transform().SetPosition({0, 2, nose + 1});
        auto& box = zone.AddComponent<engine::BoxCollider>();
        box.SetSize({6, 6, 2});
        box.SetTrigger(true);
        if (c.byCoach)
            zone.AddComponent<CharDisableHandler>().disableObject = &crowd;
        else
            zone.AddComponent<ObjectDisableHandler>().disableObject = &crowd;
        for (int i = 0; i < static_cast<int>(c.rollSeconds / train_world::kStep); ++i) {
            w->consist().SetSpeed(5);
            w->Frame();
        }
        EXPECT_EQ(!crowd.activeSelf(), c.hidden);
        // A coach hider that has met only the engine must keep its collider, or the coach behind
        // could no longer trigger it.
        EXPECT_EQ(box.enabled(), !c.hidden) << "a hider works once";
    }
}

TEST_F(Traffic, ShuttleRunsItsWaypointsAtItsHeightAndLoops) {
    GameObject& a = w->world.CreateGameObject("A");
    GameObject& b = w->world.CreateGameObject("B");
    a.transform().SetPosition({30, 5, 0});
    b.transform().SetPosition({30, 5, 20});
    GameObject& shuttle = w->world.CreateGameObject("Shuttle");
    // The waypoints are at height 5 and the shuttle at 1. It is 4 m below the first point yet
    // counts as having reached it, so the distance check must ignore height.
    shuttle.transform().SetPosition({30, 1, 0});
    auto& s = shuttle.AddComponent<TrainMoveForthAndBack>();
    s.waypoint = {&a.transform(), &b.transform()};
    s.speed = 10;
    w->Frame();
    EXPECT_EQ(s.currentWaypoint, 1) << "snapped onto the first, within a metre";
    w->Run(1);
    EXPECT_NEAR(shuttle.transform().position().z, 10, 0.5);
    EXPECT_FLOAT_EQ(shuttle.transform().position().y, 1) << "keeps its own height";
    // At speed 10 the 20 m to B take 2 s; after 2.2 s in all the index has wrapped from 1 to 0.
    w->Run(1.2f);
    EXPECT_EQ(s.currentWaypoint, 0) << "looped";
}

struct PathCase {
    ITWEEN_EVENT event;
    bool stillMoving;
    Vec3 after;  // where the object is 3 s into a 2 s pass
};

TEST_F(Traffic, PathFollowerLoopsRunsOnceOrStays) {
    const PathCase cases[] = {
        {ITWEEN_EVENT::LOOP, true, {40, 0, 10}},
        {ITWEEN_EVENT::ON_COMPLETE, false, {40, 0, 20}},
        {ITWEEN_EVENT::ONCE, false, {40, 0, 0}},
    };
    // The event names do not match the behaviour word for word: LOOP repeats, ON_COMPLETE makes
    // one pass and rests at the end, and ONCE leaves the boat on the first point.
    for (const PathCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.event));
        SetUp();
        // The boat is given no position of its own, so the expected x of 40 also shows that the
        // handler places it on the path, even for ONCE.
        GameObject& boat = w->world.CreateGameObject("Boat");
        auto& handler = w->world.CreateGameObject("Path").AddComponent<PathHandler>();
        for (float z : {0.0f, 20.0f}) {
            GameObject& p = w->world.CreateGameObject("Point");
            p.transform().SetPosition({40, 0, z});
            handler.path.push_back(&p.transform());
        }
        handler.transformObject = &boat.transform();
        // Used as the seconds for a pass, not as metres per second. After 3 s a looping boat is
        // halfway through its second pass, at z = 10; at 2 m/s it would be at z = 6.
        handler.mSpeed = 2;
        handler._itweenEvent = c.event;
        w->Run(3);
        EXPECT_EQ(engine::TweenSystem::Of(w->world).IsTweening(boat), c.stillMoving);
        EXPECT_NEAR(glm::length(boat.transform().position() - c.after), 0, 0.3);
    }
}

}  // namespace

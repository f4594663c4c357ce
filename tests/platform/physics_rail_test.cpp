// Trains on the rails: torque, drag, spin caps and grades move a consist as the laws say; a
// junction routes the whole train the way its guides point; bad bodies are refused by name;
// released bodies fall in the collision world; and a scripted run repeats bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "physics_scene.h"
#include "platform/physics/physics_system.h"
#include "platform/registry.h"

namespace {

using engine::ContentError;
using engine::ForceMode;
using engine::GameObject;
using engine::JunctionGuide;
using engine::Rigidbody;
using engine::RigidbodyConstraints;
using engine::SphereCollider;
using engine::TrackPieceDef;
using engine::TrackPieceKind;
using engine::Vec3;
using physics_scene::AddTrain;
using physics_scene::kStep;
using physics_scene::Piece;
using physics_scene::Scene;
using physics_scene::Train;
using physics_scene::TrainSpec;

// Game code as a train script writes it: torque about each wheel's axle in FixedUpdate.
struct Driver : engine::Component {
    std::vector<Rigidbody*> wheels;
    // Does nothing by default, so a Driver without a script leaves the train alone.
    std::function<float(int step)> torque = [](int) { return 0.0f; };
    // Counts the fixed steps from 0. A script driven by this count and not by a clock gives the
    // same torque on every run.
    int step = 0;
    void FixedUpdate() override {
        // Asked once per step, before the loop, so all wheels get the same value and the count
        // goes up by one however many there are.
        const float t = torque(step++);
        // The axle is the wheel's own right, taken anew each step, so it turns with the rail.
        // Positive torque therefore pushes the train the way it faces, even when it was set down
        // backwards.
        for (Rigidbody* w : wheels) w->AddTorque(w->transform().right() * t);
    }
};

// The component keeps the callable for as long as the train lives, so anything a lambda captures
// by reference has to outlive the scene's last step.
Driver& Drive(Train& t, std::function<float(int)> torque) {
    auto& d = t.root->AddComponent<Driver>();
    d.wheels = t.wheels;
    d.torque = std::move(torque);
    return d;
}

std::vector<TrackPieceDef> Straight(double length, double grade = 0) {
    TrackPieceDef d =
        Piece("line", grade != 0 ? TrackPieceKind::Grade : TrackPieceKind::Straight, length);
    d.grade = grade;
    return {d};
}

// Distance along the whole route and not within one piece, so the difference of two calls is the
// distance travelled even when a joint lies between them.
double TravelOf(const Train& t) {
    const auto at = t.consist().LocationOf();
    return t.consist().track().piece(at.piece).routeStart + at.offset;
}

TEST(PhysicsRail, TorqueAcceleratesAsTheLawsSay) {
    struct Case {
        float engineMass, wheelMass, radius;
        int wheels;
        float drag, angularDrag, torque;
    };
    const std::vector<Case> cases = {
        {0, 1000, 0.5f, 1, 0, 0, 500},          {20000, 800, 0.45f, 4, 0, 0, 2000},
        {5000, 300, 0.3f, 2, 0.5f, 0.05f, 900}, {40000, 1500, 0.6f, 8, 1.0f, 1.0f, 4000},
        {0, 50, 0.25f, 2, 2.0f, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "engine " << c.engineMass << " kg, " << c.wheels
                                        << " wheels of " << c.wheelMass << " kg r " << c.radius
                                        << ", drag " << c.drag << "/" << c.angularDrag);
        Scene s;
        s.physics.AddTrack("main", Straight(20000));
        TrainSpec spec;
        spec.engineMass = c.engineMass;
        spec.wheelMass = c.wheelMass;
        spec.wheelRadius = c.radius;
        spec.wheels = c.wheels;
        spec.drag = c.drag;
        spec.angularDrag = c.angularDrag;
        Train t = AddTrain(s.world, spec);
        Drive(t, [&](int) { return c.torque; });

        // A wheel rolling without slip: the rail sees the wheels' inertia I/r² = m/2 as mass.
        const double dt = kStep;
        const double rolling = c.wheels * c.wheelMass / 2.0;
        const double mass = c.engineMass + c.wheels * c.wheelMass + rolling;
        // For the first case the rail sees 0 + 1000 + 500 = 1500 kg and the impulse is 500 / 0.5 *
        // 0.02 = 20, so the first step ends at 20 / 1500 = 0.0133 m/s.
        const double impulse = c.wheels * c.torque / c.radius * dt;
        // The share of speed left after one step of drag. Linear drag works on the bodies' mass
        // and angular drag on the rolling part, each dividing by 1 + dt * drag, weighted by their
        // masses. In the third case (5600 / 1.01 + 300 / 1.001) / 5900 gives about 0.9906; without
        // drag it is exactly 1.
        const double keep = ((c.engineMass + c.wheels * c.wheelMass) / (1 + dt * c.drag) +
                             rolling / (1 + dt * c.angularDrag)) /
                            mass;
        s.Step();
        EXPECT_NEAR(t.consist().speed(), impulse / mass * keep, 1e-6 * impulse / mass);

        const int steps = 1500;
        double expected = impulse / mass * keep, travelled = expected * dt;
        // The first step has already run, so its distance is taken off again to get the place
        // where the train stood before it.
        const double start = TravelOf(t) - travelled;
        for (int i = 1; i < steps; ++i) {
            s.Step();
            // The impulse is added first and drag then acts on the sum. The other order would
            // leave each step's impulse undamped and miss the tolerance in the cases with drag.
            expected = (expected + impulse / mass) * keep;
            // Uses the speed just computed, as the simulation moves bodies after updating their
            // velocity.
            travelled += expected * dt;
        }
        EXPECT_NEAR(t.consist().speed(), expected, 1e-6 * expected);
        EXPECT_NEAR(TravelOf(t) - start, travelled, 1e-6 * travelled);
        if (c.drag > 0) {
            // The speed a constant torque settles at: what the torque adds, drag takes away.
            const double terminal = impulse / mass * keep / (1 - keep);
            s.Step(3000);
            EXPECT_NEAR(t.consist().speed(), terminal, 1e-6 * terminal);
        }
        // The wheels read back the train's speed along the rail.
        EXPECT_NEAR(glm::length(t.wheels[0]->velocity()), t.consist().speed(),
                    1e-5 * t.consist().speed());
        EXPECT_NEAR(t.wheels[0]->velocity().z, t.consist().speed(), 1e-5 * t.consist().speed());
    }
}

// 24 t of bodies plus 2 t for the wheels' inertia. The grade test writes these masses out again,
// and other tests count on the last wheel standing 20 m behind the engine, so a change here has to
// be carried over there.
TrainSpec HeavyTrain() {
    TrainSpec spec;
    spec.engineMass = 20000;
    spec.wheels = 4;
    spec.wheelMass = 1000;
    return spec;
}

// Has to reach every body, because each one's drag slows only its own share of the train's mass.
void SetDrag(const Train& t, float drag) {
    for (Rigidbody* b : t.bodies()) b->SetDrag(drag);
}

TEST(PhysicsRail, DragFiftyHoldsATrainWithinASecond) {
    for (double grade : {0.0, 0.02}) {
        SCOPED_TRACE(testing::Message() << "grade " << grade);
        Scene s;
        s.physics.AddTrack("main", Straight(5000, grade));
        Train t = AddTrain(s.world, HeavyTrain());
        t.engine->SetVelocity(Vec3(0, 0, 15));
        Drive(t, [](int) { return 50.0f; });  // the engine still pulls a little
        s.Step(10);
        // At drag 50 a step halves the linear part, 1 / (1 + 0.02 * 50). With the 2 t of wheel
        // inertia untouched, (12 + 2) / 26 = 0.54 of the speed is left after each step.
        SetDrag(t, 50);
        const double from = TravelOf(t);
        s.Step(50);
        EXPECT_LT(std::fabs(t.consist().speed()), 0.01);
        EXPECT_LT(TravelOf(t) - from, 0.5);
        const double held = TravelOf(t);
        s.Step(250);
        // Held does not mean frozen: the torque, and the slope in the second case, still add a
        // little speed each step and drag takes it away again. Hence a small allowed creep over
        // five seconds.
        EXPECT_LT(std::fabs(TravelOf(t) - held), 0.05) << "it stays held";
    }
}

TEST(PhysicsRail, DragHundredStopsARollingTrain) {
    Scene s;
    s.physics.AddTrack("main", Straight(5000));
    Train t = AddTrain(s.world, HeavyTrain());
    t.engine->SetVelocity(Vec3(0, 0, 20));
    s.Step(5);
    EXPECT_NEAR(t.consist().speed(), 20, 1e-9) << "no drag, no change";
    SetDrag(t, 100);
    const double from = TravelOf(t);
    s.Step(25);
    EXPECT_LT(t.consist().speed(), 1e-3);
    // The division 1 / (1 + 0.02 * 100) = 1/3 stays above zero however large the drag is.
    // Subtracting the drag instead, 1 - 0.02 * 100 = -1, would throw the train backwards.
    EXPECT_GT(t.consist().speed(), 0) << "drag never reverses a train";
    // Each step keeps (8 + 2) / 26 of the speed, so all the remaining steps together add up to
    // about 0.25 m.
    EXPECT_LT(TravelOf(t) - from, 0.3);
}

TEST(PhysicsRail, SpinCapLimitsSpeed) {
    struct Case {
        float maxAngularVelocity;
        std::vector<float> radii;
        // A wheel rolls at spin times radius, so the cap is the spin limit times the smallest
        // radius: 30 * 0.3 = 9 m/s in the last case.
        double cap;
    };
    const std::vector<Case> cases = {
        {7, {0.5f}, 3.5},
        {50, {0.4f, 0.4f}, 20},
        {30, {0.5f, 0.3f, 0.5f}, 9},  // the smallest wheel sets the cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxAngularVelocity << " rad/s");
        Scene s;
        s.physics.AddTrack("main", Straight(20000));
        TrainSpec spec;
        spec.wheels = static_cast<int>(c.radii.size());
        spec.maxAngularVelocity = c.maxAngularVelocity;
        Train t = AddTrain(s.world, spec);
        // Set after the train is built, so the cap must follow the wheels' present radii and not
        // those they were created with.
        for (size_t i = 0; i < c.radii.size(); ++i) t.wheels[i]->SetWheelRadius(c.radii[i]);
        Drive(t, [](int) { return 50000.0f; });
        double highest = 0;
        for (int i = 0; i < 500; ++i) {
            s.Step();
            // Looks at every step, because an overshoot that is corrected one step later would not
            // show in the final speed.
            highest = std::max(highest, t.consist().speed());
        }
        EXPECT_LE(highest, c.cap * (1 + 1e-7));
        EXPECT_NEAR(t.consist().speed(), c.cap, 1e-7 * c.cap);
    }
}

TEST(PhysicsRail, TrainRollsBackDownAGradeWithoutTorque) {
    const double grade = 0.04;
    Scene s;
    std::vector<TrackPieceDef> pieces = {Piece("flat", TrackPieceKind::Straight, 200),
                                         Piece("bank", TrackPieceKind::Grade, 2000)};
    pieces[1].grade = grade;
    s.physics.AddTrack("main", pieces);
    TrainSpec spec = HeavyTrain();
    // The bank starts at 200, so the train stands 1000 m up it. It rolls back only about 4.5 m, so
    // the whole run stays on one slope.
    spec.distance = 1200;
    Train t = AddTrain(s.world, spec);
    const float height = t.engine->transform().position().y;
    const double start = TravelOf(t);
    const int steps = 250;
    s.Step(steps);
    // Gravity pulls every body's mass down the slope; the wheels' inertia resists as well.
    const double massTotal = 20000 + 4 * 1000;
    // The grade is rise over run, so grade / sqrt(1 + grade²) is the sine of the slope. Only the
    // 24 t are pulled while 26 t have to be moved, which gives about -0.36 m/s².
    const double accel =
        -9.81 * grade / std::sqrt(1 + grade * grade) * massTotal / (massTotal + 2000);
    EXPECT_NEAR(t.consist().speed(), accel * steps * kStep,
                1e-6 * std::fabs(accel * steps * kStep));
    // Speed is updated before position, so step k moves k * accel * dt² and the sum is n(n + 1) /
    // 2 instead of the smooth n² / 2.
    const double expectedTravel = accel * kStep * kStep * steps * (steps + 1) / 2.0;
    EXPECT_NEAR(TravelOf(t) - start, expectedTravel, 1e-6 * std::fabs(expectedTravel));
    // The expected travel is negative, so the minus turns it into a drop: 4.5 m along the rail at
    // 4 in 100 is about 0.18 m.
    EXPECT_NEAR(height - t.engine->transform().position().y,
                -expectedTravel * grade / std::sqrt(1 + grade * grade), 1e-3);
    EXPECT_LT(t.engine->velocity().y, 0) << "velocity follows the rail downhill";
}

// A line that forks: straight on to "main" or right onto "branch", guides on a switch object.
struct Fork {
    Scene s;
    GameObject* mainGuide = nullptr;
    GameObject* branchGuide = nullptr;
    Train train;
    Fork() {
        TrackPieceDef branch = physics_scene::ArcPiece("branch", 300, 20);
        // Starts the branch at the end of "approach". Without it the piece would not fork there,
        // since the pieces in the list follow one another.
        branch.after = "approach";
        s.physics.AddTrack("main", {Piece("approach", TrackPieceKind::Straight, 100),
                                    Piece("main", TrackPieceKind::Straight, 300), branch});
        GameObject& sw = s.world.CreateGameObject("Switch");
        mainGuide = &s.world.CreateGameObject("Main", &sw);
        // The first name is the track and the second the piece to take out of the junction; here
        // both happen to be "main".
        mainGuide->AddComponent<JunctionGuide>().Set("main", "main");
        branchGuide = &s.world.CreateGameObject("Branch", &sw);
        branchGuide->AddComponent<JunctionGuide>().Set("main", "branch");
        TrainSpec spec = HeavyTrain();
        spec.distance = 60;
        train = AddTrain(s.world, spec);
        train.engine->SetVelocity(Vec3(0, 0, 10));
    }
    // Exactly one guide is active afterwards. Both are active when the Fork is built, so a test
    // has to call this before the first step.
    void Route(bool toBranch) {
        mainGuide->SetActive(!toBranch);
        branchGuide->SetActive(toBranch);
    }
    std::string PieceOf(const Rigidbody* b) const {
        const auto& c = train.consist();
        return c.track().piece(c.LocationOf(b).piece).name;
    }
};

TEST(PhysicsRail, JunctionSendsTheWholeTrainTheWayItsGuidesPoint) {
    for (bool toBranch : {false, true}) {
        SCOPED_TRACE(toBranch ? "set for the branch" : "set straight on");
        Fork f;
        f.Route(toBranch);
        f.s.Step(500);  // 50 m past the junction with the last wheel
        const std::string expected = toBranch ? "branch" : "main";
        for (Rigidbody* b : f.train.bodies()) {
            EXPECT_EQ(f.PieceOf(b), expected) << b->gameObject().name();
            const float x = b->transform().position().x;
            if (toBranch) {
                // The branch bends toward +x, so a body that only claimed to be on it while
                // standing on the straight line would fail here.
                EXPECT_GT(x, 1.0f);
            } else {
                EXPECT_NEAR(x, 0.0f, 1e-4f);
            }
        }
    }
}

TEST(PhysicsRail, SwitchingUnderATrainKeepsItOnOnePath) {
    Fork f;
    f.Route(false);
    // The engine is past the points, the rear wheels not yet: throwing the switch now must not
    // split the train.
    f.s.Step(250);
    ASSERT_EQ(f.PieceOf(f.train.engine), "main");
    ASSERT_EQ(f.PieceOf(f.train.wheels.back()), "approach");
    f.Route(true);
    f.s.Step(300);
    for (Rigidbody* b : f.train.bodies()) EXPECT_EQ(f.PieceOf(b), "main") << b->gameObject().name();
    // Going back over the junction the guides decide again, for the end now leading.
    f.train.engine->SetVelocity(Vec3(0, 0, -10));
    // The engine was at 170 by now, and 80 m back brings it to 90. Every body is then short of the
    // points at 100, even though the guides are still set for the branch.
    f.s.Step(400);
    for (Rigidbody* b : f.train.bodies()) EXPECT_EQ(f.PieceOf(b), "approach");
}

TEST(PhysicsRail, BadBodiesAreRefusedByName) {
    struct Case {
        const char* field;
        engine::Json value;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"mass", 0, "mass must be positive (got 0)"},
        {"mass", -5, "mass must be positive (got -5)"},
        {"drag", -1, "drag must be zero or more"},
        {"wheelRadius", -0.5, "wheel radius must be zero or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        Scene s;
        s.physics.AddTrack("main", Straight(1000));
        TrainSpec spec = HeavyTrain();
        // Leaves the train uncoupled, so that the bad value can be written into a body before
        // Attach examines it.
        spec.attach = false;
        Train t = AddTrain(s.world, spec);
        // As a level file would author it.
        engine::ReadContext ctx("level.json", s.world);
        // Goes through the registered reader and not the setters, which throw at once. The reader
        // takes the value as it is, and so the error is expected from Attach, the only call inside
        // the try.
        engine::ComponentRegistry::Global()
            .Find("Rigidbody")
            ->read(*t.wheels[1], {{c.field, c.value}}, ctx);
        try {
            t.rail->Attach();
            ADD_FAILURE() << "no error";
        } catch (const ContentError& e) {
            // The message has to give the path to the body, so that the author of a level can find
            // it; wheel names count from one, which makes wheels[1] "Wheel 2".
            EXPECT_NE(std::string(e.what()).find("rigid body 'Train/Wheel 2'"), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
        }
    }
    Scene s;
    Rigidbody& body = s.world.CreateGameObject("Coach").AddComponent<Rigidbody>();
    EXPECT_THROW(body.SetMass(0), std::invalid_argument);
    // NaN needs its own case, because it compares false with everything and would pass a plain
    // test for mass <= 0.
    EXPECT_THROW(body.SetMass(NAN), std::invalid_argument);
    EXPECT_THROW(body.AddTorque(Vec3(NAN, 0, 0)), std::invalid_argument);
    // The refused values must leave the body as it was, with its starting mass of 1.
    EXPECT_FLOAT_EQ(body.mass(), 1);
}

TEST(PhysicsRail, TrackEndsStopTrainsWithoutNaN) {
    for (bool forward : {true, false}) {
        Scene s;
        s.physics.AddTrack("main", Straight(300));
        TrainSpec spec = HeavyTrain();
        spec.distance = 150;
        Train t = AddTrain(s.world, spec);
        Drive(t, [forward](int) { return forward ? 30000.0f : -30000.0f; });
        s.Step(1000);
        EXPECT_TRUE(t.consist().atTrackEnd());
        // Exactly zero and not just small: the torque is still on, so any speed left over would
        // show that the end does not hold.
        EXPECT_EQ(t.consist().speed(), 0);
        const auto front = t.consist().LocationOf(t.engine);
        const auto rear = t.consist().LocationOf(t.wheels.back());
        EXPECT_NEAR(front.offset - rear.offset, 20, 1e-6) << "the train keeps its length";
        // The body that leads stops exactly at the end: the engine at 300 going forward, the last
        // wheel at 0 going back, which leaves the engine at 20.
        EXPECT_TRUE(forward ? front.offset == 300 : rear.offset == 0);
        for (Rigidbody* b : t.bodies()) {
            const Vec3 p = b->transform().position();
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        }
    }
}

TEST(PhysicsRail, ATrainPlacedByHandRunsTheWayItFaces) {
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "facing back along the line" : "facing along the line");
        Scene s;
        s.physics.AddTrack("main", Straight(2000));
        TrainSpec spec = HeavyTrain();
        spec.distance = -1;
        spec.attach = false;  // couples at the first fixed step, from where it stands
        Train t = AddTrain(s.world, spec);
        // Set down 0.4 m beside the rail and 0.3 m off its height on purpose, so the check on x
        // shows that coupling pulls the train onto the rail.
        t.root->transform().SetPosition(Vec3(0.4f, 0.3f, 500));
        t.root->transform().SetEulerAngles(Vec3(0, backwards ? 180.0f : 0.0f, 0));
        Drive(t, [](int) { return 2000.0f; });
        s.Step();
        ASSERT_TRUE(t.rail->attached());
        const float engineZ = t.engine->transform().position().z;
        EXPECT_NEAR(engineZ, 500, 0.01f);
        EXPECT_NEAR(t.engine->transform().position().x, 0, 1e-4f) << "on the rail";
        const float rearZ = t.wheels.back()->transform().position().z;
        // The wheels trail behind the way the engine faces, so they stand at the higher z when the
        // train looks back along the line.
        EXPECT_NEAR(rearZ, backwards ? 520 : 480, 0.01f) << "the train keeps its shape";
        s.Step(100);
        const float moved = t.engine->transform().position().z - engineZ;
        EXPECT_GT(backwards ? -moved : moved, 0.5f) << "forward torque runs it forward";
        EXPECT_GT(glm::dot(t.engine->velocity(), t.engine->transform().forward()), 0);
    }
}

TEST(PhysicsRail, VelocityPointsAlongTheRailOnACurve) {
    Scene s;
    s.physics.AddTrack("main", {Piece("in", TrackPieceKind::Straight, 50),
                                physics_scene::ArcPiece("curve", 120, 160)});
    TrainSpec spec = HeavyTrain();
    spec.distance = 40;
    Train t = AddTrain(s.world, spec);
    t.engine->SetVelocity(Vec3(0, 0, 12));
    // 200 steps at 12 m/s are 48 m, which takes the engine to 88 and the last wheel to 68. The
    // curve starts at 50, so every body is on it and each has a direction of its own.
    s.Step(200);
    for (Rigidbody* b : t.bodies()) {
        const auto pose = t.consist().track().PoseAt(t.consist().LocationOf(b));
        const Vec3 v = b->velocity();
        EXPECT_NEAR(glm::length(v), 12, 1e-4);
        EXPECT_LT(glm::length(v / 12.0f - pose.tangent), 1e-5f);
        // Wheels spin about the rail's right at v / r.
        if (b->wheelRadius() > 0) {
            EXPECT_LT(glm::length(b->angularVelocity() - pose.right * (12 / b->wheelRadius())),
                      1e-3f);
        }
    }
}

TEST(PhysicsRail, LocksAndKinematicBodiesHoldTheConsist) {
    for (int way = 0; way < 2; ++way) {
        Scene s;
        s.physics.AddTrack("main", Straight(1000));
        Train t = AddTrain(s.world, HeavyTrain());
        t.engine->SetVelocity(Vec3(0, 0, 10));
        t.engine->SetConstraints(RigidbodyConstraints::FreezePositionY);
        s.Step(10);
        // A freeze on height alone must not count as holding the train, since the rail already
        // decides its height.
        EXPECT_NEAR(t.consist().speed(), 10, 1e-9) << "the vertical lock alone changes nothing";
        if (way == 0)
            t.wheels[2]->SetConstraints(RigidbodyConstraints::FreezeAll);
        else
            t.wheels[2]->SetKinematic(true);
        s.Step();
        // One held wheel out of five bodies stops them all within a single step, as the consist
        // has one speed along the rail.
        EXPECT_EQ(t.consist().speed(), 0);
    }
}

// A level's ground under a track, and a coach whose locks come off.
struct Ground {
    Scene s;
    Train train;
    Rigidbody* coach = nullptr;
    Ground() {
        s.physics.AddTrack("main", Straight(2000));
        physics_scene::AddBox(s.world, "Ground", Vec3(0, -4, 1000), Vec3(200, 2, 2000), false);
        TrainSpec spec = HeavyTrain();
        spec.colliderSize = Vec3(2.8f, 3, 4);
        spec.wheels = 2;
        spec.distance = 200;
        train = AddTrain(s.world, spec);
        // The rear body, so taking it off leaves the rest of the train in one piece.
        coach = train.wheels[1];
        coach->SetMass(8000);
        train.engine->SetVelocity(Vec3(0, 0, 8));
        s.Step(5);
    }
};

TEST(PhysicsRail, AReleasedCoachFallsAndTumbles) {
    Ground g;
    const Vec3 before = g.coach->transform().position();
    // Comes before Detach because locks stay in force on a free body; the test with the vertical
    // lock below depends on that.
    g.coach->SetConstraints(RigidbodyConstraints::None);
    g.coach->Detach();
    EXPECT_FALSE(g.coach->railBound());
    EXPECT_NEAR(g.coach->velocity().z, 8, 1e-4) << "it leaves with the train's speed";
    // A blast under one side rolls it over.
    g.coach->AddExplosionForce(4e6f, before + Vec3(-1.5f, -2, 0), 10, 0, ForceMode::Force);
    g.s.Step();
    // Only the coach is simulated freely; the engine and the other wheel still belong to the rail.
    EXPECT_EQ(g.s.physics.freeBodyCount(), 1);
    float lowest = before.y;
    float tilt = 0;
    for (int i = 0; i < 300; ++i) {
        g.s.Step();
        lowest = std::min(lowest, g.coach->transform().position().y);
        // The angle between the body's up and the vertical, at its largest over the run, since the
        // coach may settle upright again. The clamp keeps a rounding such as 1.0000001 from making
        // acos return NaN.
        tilt = std::max(tilt, std::acos(std::clamp(g.coach->transform().up().y, -1.0f, 1.0f)));
    }
    EXPECT_LT(lowest, before.y - 1.0f) << "it fell";
    EXPECT_GT(tilt * engine::kRad2Deg, 30.0f) << "it tumbled";
    // It lies on the ground (top at y = -3), not in it.
    engine::Vec3 lo, hi;
    // Takes the lowest point of the box as it lies now, so the check works whichever side the
    // coach came to rest on.
    g.coach->GetComponent<engine::Collider>()->Bounds(&lo, &hi);
    EXPECT_NEAR(lo.y, -3.0f, 0.15f);
    EXPECT_LT(glm::length(g.coach->velocity()), 0.5f);
    // The rest of the train rolls on.
    EXPECT_TRUE(g.train.engine->railBound());
    // Losing the coach changes the train's mass but not its speed, and the blast must not reach
    // the consist through the body it let go.
    EXPECT_NEAR(g.train.consist().speed(), 8, 1e-9);
}

TEST(PhysicsRail, AFreeBodyWithTheVerticalLockStaysUp) {
    Ground g;
    const float y = g.coach->transform().position().y;
    g.coach->SetConstraints(RigidbodyConstraints::FreezePositionY);
    g.coach->Detach();
    g.s.Step(100);
    EXPECT_NEAR(g.coach->transform().position().y, y, 1e-4f);
    EXPECT_GT(g.coach->transform().position().z, 200) << "it slides on at its speed";
}

TEST(PhysicsRail, ExplosionsPushAwayFromTheirCentre) {
    struct Case {
        float upwards;
        ForceMode mode;
        // Of the 100, the ball gets 100 * (1 - 2.5 / 10) = 75. An impulse divides by the 2 kg and
        // gives 37.5 m/s, a velocity change ignores the mass and gives 75, and a force acts for
        // one step, 37.5 * 0.02 = 0.75 m/s.
        float speed;  // expected Δv, m/s
    };
    // A 2 kg ball of radius 0.5 at the origin, the blast 3 m to its left with a 10 m reach: the
    // nearest point of the ball is 2.5 m away, so three quarters of the force arrives.
    const std::vector<Case> cases = {
        {0, ForceMode::Impulse, 100 * 0.75f / 2},
        {0, ForceMode::VelocityChange, 100 * 0.75f},
        {0, ForceMode::Force, 100 * 0.75f / 2 * kStep},
        {2, ForceMode::Impulse, 100 * 0.75f / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << static_cast<int>(c.mode) << " up " << c.upwards);
        Scene s;
        GameObject& ball = s.world.CreateGameObject("Ball");
        ball.AddComponent<SphereCollider>().SetRadius(0.5f);
        Rigidbody& body = ball.AddComponent<Rigidbody>();
        body.SetMass(2);
        // With gravity off the velocity after the step comes from the blast alone.
        body.SetUseGravity(false);
        body.SetAngularDrag(0);
        body.AddExplosionForce(100, Vec3(-3, 0, 0), 10, c.upwards, c.mode);
        s.Step();
        const Vec3 v = body.velocity();
        EXPECT_NEAR(glm::length(v), c.speed, 1e-3f * c.speed);
        if (c.upwards == 0) {
            EXPECT_NEAR(v.y, 0, 1e-4f);
        } else {
            // The push runs from a point 2 m under the real centre to the nearest point of the
            // ball, 2.5 m across and 2 m up. The strength still goes by the real centre, so the
            // expected speed is the same as without the lift.
            EXPECT_NEAR(v.y / v.x, 2 / 2.5f, 1e-3f) << "the apparent centre sits lower";
        }
        Rigidbody& far = s.world.CreateGameObject("Far").AddComponent<Rigidbody>();
        far.SetUseGravity(false);
        far.transform().SetPosition(Vec3(50, 0, 0));
        far.AddExplosionForce(100, Vec3(-3, 0, 0), 10, 0, ForceMode::Impulse);
        s.Step();
        // 53 m from the blast with a reach of 10, so the velocity has to be exactly zero, without
        // a faint remainder.
        EXPECT_EQ(far.velocity(), Vec3(0)) << "out of reach";
    }
}

// ---------------------------------------------------------------- determinism

// Counts what the volumes report, so the hash covers events as well.
struct Tally : engine::Component {
    // One sum shared by all the zones and the engine. Multiplying before adding makes the order of
    // events count, and each kind has its own factor; the unsigned overflow simply wraps around.
    std::uint64_t* sum = nullptr;
    void OnTriggerEnter(engine::Collider& o) override {
        *sum = *sum * 31 + o.gameObject().name().size() + 1;
    }
    void OnTriggerExit(engine::Collider& o) override {
        *sum = *sum * 37 + o.gameObject().name().size();
    }
    void OnCollisionEnter(const engine::Collision& c) override {
        *sum = *sum * 41 + c.contacts.size();
    }
};

std::uint64_t ScriptedRun(float torqueScale) {
    std::uint64_t events = 0;  // outlives the scene, which reports exits as it goes
    Scene s;
    std::vector<TrackPieceDef> pieces = {Piece("start", TrackPieceKind::Straight, 300),
                                         Piece("climb", TrackPieceKind::Grade, 300),
                                         Piece("ease", TrackPieceKind::Transition, 60),
                                         physics_scene::ArcPiece("curve", 250, 40),
                                         Piece("out", TrackPieceKind::Transition, 60),
                                         Piece("main", TrackPieceKind::Straight, 3000),
                                         physics_scene::ArcPiece("siding", 200, 30)};
    pieces[1].grade = 0.015;
    pieces[3].grade = 0.015;
    // Makes the siding leave from the end of "out", where "main" starts as well, so there is a
    // junction on the way.
    pieces[6].after = "out";
    s.physics.AddTrack("main", pieces);
    GameObject& guideObject = s.world.CreateGameObject("Guide");
    guideObject.AddComponent<JunctionGuide>().Set("main", "siding");
    // Inactive at the start; step 700 switches it on, so the run also covers a guide that changes
    // while the train is moving.
    guideObject.SetActive(false);
    physics_scene::AddBox(s.world, "Ground", Vec3(0, -2, 1000), Vec3(4000, 1, 4000), false);
    for (int i = 0; i < 40; ++i) {
        GameObject& zone =
            physics_scene::AddBox(s.world, "Zone" + std::to_string(i),
                                  Vec3(0, 1, 40.0f + 25.0f * i), Vec3(8, 6, 3), true);
        zone.AddComponent<Tally>().sum = &events;
    }
    TrainSpec spec = HeavyTrain();
    spec.colliderSize = Vec3(2.8f, 2, 3);
    spec.distance = 30;
    Train t = AddTrain(s.world, spec);
    // Swings between 2000 and 10000 times the scale, so the pull changes at every step but is
    // never reversed.
    Drive(t, [&](int step) { return torqueScale * (6000 + 4000 * std::sin(step * 0.013f)); });
    t.engine->gameObject().AddComponent<Tally>().sum = &events;
    for (int step = 0; step < 1500; ++step) {
        if (step == 300) SetDrag(t, 50);
        if (step == 360) SetDrag(t, 0);
        if (step == 700) guideObject.SetActive(true);
        // From here on the last wheel is a free body near the ground, so the hash covers the
        // collision world's solver as well as the rails.
        if (step == 900) {
            t.wheels[3]->Detach();
            t.wheels[3]->AddExplosionForce(2e5f,
                                           t.wheels[3]->transform().position() + Vec3(1, -1, 0), 5);
        }
        if (step == 1200) SetDrag(t, 100);
        s.Step();
    }
    // Multiplying by an odd number loses nothing in 64 bits and spreads a small difference over
    // the high bits before the two are combined. The value is computed before the scene is torn
    // down, so the exits reported then do not count.
    return s.physics.StateHash() ^ (events * 0x9e3779b97f4a7c15ull);
}

TEST(PhysicsRail, AScriptedRunRepeatsBitForBit) {
    const std::uint64_t first = ScriptedRun(1);
    // The second run builds a new scene in the same process, so state carried over from the first
    // would show as a different hash.
    EXPECT_EQ(ScriptedRun(1), first);
    // Guards the check above, which a hash that is always the same would pass too.
    EXPECT_NE(ScriptedRun(1.0001f), first) << "the hash sees a small change";
}

}  // namespace

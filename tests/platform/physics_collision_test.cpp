// The collision world: trigger zones report enter and exit once per crossing to both objects,
// at any speed and when a volume goes away inside; solid contacts name the other object; ray
// casts find the nearest volume on the layers asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "physics_scene.h"
#include "platform/physics/physics_system.h"

namespace {

using engine::BoxCollider;
using engine::Collider;
using engine::Collision;
using engine::GameObject;
using engine::Ray;
using engine::Rigidbody;
using engine::SphereCollider;
using engine::Vec3;
using physics_scene::AddBox;
using physics_scene::AddTrain;
using physics_scene::kStep;
using physics_scene::Scene;
using physics_scene::Train;
using physics_scene::TrainSpec;

using Log = std::vector<std::string>;

// Writes what its object hears into a log that outlives the object.
struct Recorder : engine::Component {
    // Has to be set before the first step, since the handlers write through it unchecked; Listen
    // does this as it adds the component.
    Log* log = nullptr;
    std::vector<Collision>* hits = nullptr;
    void OnTriggerEnter(Collider& o) override { log->push_back("enter " + o.gameObject().name()); }
    void OnTriggerExit(Collider& o) override { log->push_back("exit " + o.gameObject().name()); }
    void OnCollisionEnter(const Collision& c) override {
        log->push_back("hit " + c.name());
        // Keeps a copy, so a test can look at the contacts after the step that reported them.
        if (hits) hits->push_back(c);
    }
    void OnCollisionExit(const Collision& c) override { log->push_back("part " + c.name()); }
};

// Declare the log and the hits before the Scene: locals are destroyed in reverse order, and the
// recorder holds bare pointers to both.
Recorder& Listen(GameObject& g, Log& log, std::vector<Collision>* hits = nullptr) {
    auto& r = g.AddComponent<Recorder>();
    r.log = &log;
    r.hits = hits;
    return r;
}

// One body on the rails carrying a small box, the way a train carries its sensor.
Train Probe(Scene& s, float distance, Vec3 size = Vec3(1, 1, 0.4f)) {
    TrainSpec spec;
    spec.engineMass = 1000;
    // Without wheels the engine is the only body, so one box meets the zone and the log holds one
    // entry for each event.
    spec.wheels = 0;
    spec.colliderSize = size;
    spec.distance = distance;
    Train t = AddTrain(s.world, spec);
    t.engine->SetUseGravity(false);
    return t;
}

// The rail runs along +z from the origin, so a train's distance on it is also its z: the zones at
// z = 50 are met at distance 50.
void Line(Scene& s) {
    s.physics.AddTrack("main",
                       {physics_scene::Piece("line", engine::TrackPieceKind::Straight, 5000)});
}

TEST(PhysicsCollision, TriggersReportEachCrossingOnceAtAnySpeed) {
    // The hard corner is 60 m/s through 0.05 m. The body moves about 1.2 m a step, while the probe
    // and the zone together are 0.45 m long, so a check of overlaps at the end of each step could
    // miss the crossing.
    for (float speed : {2.0f, 15.0f, 60.0f}) {
        for (float length : {0.05f, 0.5f, 3.0f, 20.0f}) {
            SCOPED_TRACE(testing::Message() << speed << " m/s through " << length << " m");
            Log probe, zoneLog;
            Scene s;
            Line(s);
            Train t = Probe(s, 10);
            GameObject& zone = AddBox(s.world, "Zone", Vec3(0, 1.5f, 50), Vec3(4, 4, length), true);
            Listen(t.engine->gameObject(), probe);
            Listen(zone, zoneLog);
            t.engine->SetVelocity(Vec3(0, 0, speed));
            // Leaving the zone takes 40 m to its centre, half its length and half the probe's 0.4
            // m. For 20 m that is 50.2 m, and 45 + 20 = 65 m leaves room. The five extra steps
            // cover rounding and give a repeated event time to show.
            const int steps = static_cast<int>(std::ceil((45 + length) / (speed * kStep))) + 5;
            s.Step(steps);
            EXPECT_EQ(probe, (Log{"enter Zone", "exit Zone"}));
            // Each side hears the name of the object carrying the other collider, hence "Engine"
            // and not the name of the train's root.
            EXPECT_EQ(zoneLog, (Log{"enter Engine", "exit Engine"}));
        }
    }
}

TEST(PhysicsCollision, AFastFallingBodyDoesNotSlipThroughAThinZone) {
    Log ballLog, slabLog;
    Scene s;
    GameObject& slab = AddBox(s.world, "Slab", Vec3(0, 0, 0), Vec3(10, 0.05f, 10), true);
    AddBox(s.world, "Floor", Vec3(0, -20, 0), Vec3(50, 2, 50), false);
    GameObject& ball = s.world.CreateGameObject("Ball");
    ball.transform().SetPosition(Vec3(0, 60, 0));
    ball.AddComponent<SphereCollider>().SetRadius(0.1f);
    ball.AddComponent<Rigidbody>();
    Listen(ball, ballLog);
    Listen(slab, slabLog);
    s.Step(250);  // past the slab at about 34 m/s, 0.7 m a step
    // The order matters as well: the exit from the slab has to arrive before the floor contact.
    // With no "part Floor" at the end, the ball must also stay in contact once it has landed.
    EXPECT_EQ(ballLog, (Log{"enter Slab", "exit Slab", "hit Floor"}));
    EXPECT_EQ(slabLog, (Log{"enter Ball", "exit Ball"}));
    // The floor's centre at -20 plus half its height of 2 puts the top at -19, and the ball's
    // radius of 0.1 puts its centre at -18.9. The fall takes about 4 of the 5 simulated seconds,
    // which leaves one to come to rest.
    EXPECT_NEAR(ball.transform().position().y, -18.9f, 0.05f) << "it rests on the floor";
}

TEST(PhysicsCollision, AVolumeGoingAwayInsideEndsTheCrossing) {
    struct Case {
        const char* what;
        // The callbacks get the scene, train and zone as arguments because each case builds its
        // own; the table exists before any of them.
        std::function<void(Scene&, Train&, GameObject& zone)> away;
        std::function<void(Scene&, Train&, GameObject& zone)> back;  // null: it cannot come back
    };
    const std::vector<Case> cases = {
        {"zone volume disabled",
         [](Scene&, Train&, GameObject& z) { z.GetComponent<BoxCollider>()->SetEnabled(false); },
         [](Scene&, Train&, GameObject& z) { z.GetComponent<BoxCollider>()->SetEnabled(true); }},
        {"zone object deactivated", [](Scene&, Train&, GameObject& z) { z.SetActive(false); },
         [](Scene&, Train&, GameObject& z) { z.SetActive(true); }},
        {"zone destroyed", [](Scene& s, Train&, GameObject& z) { s.world.Destroy(z); }, nullptr},
        {"train sensor disabled",
         [](Scene&, Train& t, GameObject&) {
             t.engine->GetComponent<BoxCollider>()->SetEnabled(false);
         },
         [](Scene&, Train& t, GameObject&) {
             t.engine->GetComponent<BoxCollider>()->SetEnabled(true);
         }},
        {"train deactivated", [](Scene&, Train& t, GameObject&) { t.root->SetActive(false); },
         [](Scene&, Train& t, GameObject&) { t.root->SetActive(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log probe, zoneLog;
        Scene s;
        Line(s);
        // The probe stands still at the centre of a zone reaching from 47 to 53, so only the
        // callback can end the crossing.
        Train t = Probe(s, 50);
        GameObject& zone = AddBox(s.world, "Zone", Vec3(0, 1.5f, 50), Vec3(4, 4, 6), true);
        Listen(t.engine->gameObject(), probe);
        Listen(zone, zoneLog);
        s.Step(2);
        ASSERT_EQ(probe, (Log{"enter Zone"}));
        c.away(s, t, zone);
        // Three steps rather than one, so an exit reported again on a later step would show up in
        // the log.
        s.Step(3);
        EXPECT_EQ(probe, (Log{"enter Zone", "exit Zone"}));
        // This holds for the destroyed zone too: its recorder must hear the exit before it goes,
        // and the log lives on outside the scene.
        EXPECT_EQ(zoneLog, (Log{"enter Engine", "exit Engine"}));
        // Past this point the zone is used again, which a destroyed one does not allow.
        if (!c.back) continue;
        c.back(s, t, zone);
        s.Step(3);
        EXPECT_EQ(probe, (Log{"enter Zone", "exit Zone", "enter Zone"})) << "back inside";
    }
}

TEST(PhysicsCollision, AHandlerSwitchingItsZoneOffGetsOneExit) {
    Log probe;
    Scene s;
    Line(s);
    Train t = Probe(s, 10);
    GameObject& zone = AddBox(s.world, "Zone", Vec3(0, 1.5f, 50), Vec3(4, 4, 6), true);
    Listen(t.engine->gameObject(), probe);
    struct OneShot : engine::Component {
        // Switches the zone off from inside the enter event, while the collision world is still
        // reporting. The probe must hear an exit for the vanished volume, and no second one when
        // it moves out of the place where the zone was.
        void OnTriggerEnter(Collider&) override { gameObject().SetActive(false); }
    };
    zone.AddComponent<OneShot>();
    t.engine->SetVelocity(Vec3(0, 0, 10));
    // 300 steps at 10 m/s carry the probe about 60 m, from 10 to 70, well beyond the zone's far
    // side at 53.
    s.Step(300);
    EXPECT_EQ(probe, (Log{"enter Zone", "exit Zone"}));
}

TEST(PhysicsCollision, OnlyPairsWithAMovingBodyReport) {
    Log zoneLog, wallLog, trainLog;
    Log craneLog;
    Scene s;
    Line(s);
    // Still volumes overlapping each other, and the bodies of one train overlapping each other.
    GameObject& zone = AddBox(s.world, "Zone", Vec3(0, 1, 200), Vec3(4, 4, 4), true);
    // The zone covers z 198 to 202 and the wall 199 to 203, so they share three metres from the
    // start, yet neither has a body.
    GameObject& wall = AddBox(s.world, "Wall", Vec3(0, 1, 201), Vec3(4, 4, 4), false);
    TrainSpec spec;
    spec.engineMass = 5000;
    spec.wheels = 3;
    // Bodies one metre apart with boxes three metres long overlap their neighbours, so an empty
    // log shows that pairs within one train are left out.
    spec.spacing = 1;
    spec.colliderSize = Vec3(2, 2, 3);
    Train t = AddTrain(s.world, spec);
    Listen(zone, zoneLog);
    Listen(wall, wallLog);
    for (Rigidbody* b : t.bodies()) Listen(b->gameObject(), trainLog);
    s.Step(20);
    EXPECT_TRUE(zoneLog.empty());
    EXPECT_TRUE(wallLog.empty());
    EXPECT_TRUE(trainLog.empty());
    // A kinematic body meets triggers but pushes nothing, so it reports no contact.
    GameObject& crane = s.world.CreateGameObject("Crane");
    // z = 200.5 lies inside both the zone and the wall, so a single step offers the crane a
    // trigger pair and a solid pair at once.
    crane.transform().SetPosition(Vec3(0, 1, 200.5f));
    crane.AddComponent<BoxCollider>();
    crane.AddComponent<Rigidbody>().SetKinematic(true);
    Listen(crane, craneLog);
    s.Step(2);
    // The log must match exactly: a "hit Wall" next to the enter would fail here, and the check
    // below covers the wall's side of the same pair.
    EXPECT_EQ(craneLog, (Log{"enter Zone"}));
    EXPECT_EQ(wallLog, Log{});
}

// A volume without a body is looked at again only when something moves it; whatever moves it,
// the collision world follows.
TEST(PhysicsCollision, AStillVolumeFollowsWhateverMovesIt) {
    enum class Mover { Itself, Parent, Grandparent, NewParent };
    for (Mover how : {Mover::Itself, Mover::Parent, Mover::Grandparent, Mover::NewParent}) {
        SCOPED_TRACE(static_cast<int>(how));
        Log craneLog;
        Scene s;
        GameObject& crane = AddBox(s.world, "Crane", Vec3(0, 1, 0), Vec3(2, 2, 2), false);
        // Kinematic, so the crane stays at the origin without falling. It also supplies the body
        // that a pair needs before it reports.
        crane.AddComponent<Rigidbody>().SetKinematic(true);
        Listen(crane, craneLog);
        GameObject& grandparent = s.world.CreateGameObject("Grandparent");
        GameObject& parent = s.world.CreateGameObject("Parent", &grandparent);
        GameObject& elsewhere = s.world.CreateGameObject("Elsewhere");
        elsewhere.transform().SetPosition(Vec3(0, 0, -50));
        GameObject& zone = AddBox(s.world, "Zone", Vec3(0, 1, 50), Vec3(4, 4, 4), true);
        // Both ancestors stand at the origin, so the zone's local z and its world z are both 50.
        // The offsets in place() rely on that.
        zone.transform().SetParent(&parent.transform());
        // Lets the collision world take in the zone where it stands first. Without these steps the
        // move could pass as part of adding the volume, and nothing would show that a later move
        // is noticed.
        s.Step(3);
        // Brings the zone's centre to world z by a different route for each mover. An ancestor
        // moves to z - 50 because the zone sits at local 50: place(0) puts the ancestor at -50,
        // and -50 + 50 = 0.
        auto place = [&](float z) {
            switch (how) {
                case Mover::Itself:
                    zone.transform().SetPosition(Vec3(0, 1, z));
                    break;
                case Mover::Parent:
                    parent.transform().SetPosition(Vec3(0, 0, z - 50));
                    break;
                case Mover::Grandparent:
                    grandparent.transform().SetPosition(Vec3(0, 0, z - 50));
                    break;
                case Mover::NewParent:
                    // With false the zone keeps its local position of 50 instead of its place in
                    // the world. Keeping the world place would make the local z 100 under an
                    // object at -50, and the zone would miss the crane.
                    zone.transform().SetParent(&elsewhere.transform(), false);
                    elsewhere.transform().SetPosition(Vec3(0, 0, z - 50));
                    break;
            }
        };
        EXPECT_EQ(craneLog, Log{});
        place(0);
        s.Step(2);
        EXPECT_EQ(craneLog, (Log{"enter Zone"}));
        // Moving back matters as much as moving in: a volume noticed only on its first move would
        // never report the exit.
        place(50);
        s.Step(2);
        EXPECT_EQ(craneLog, (Log{"enter Zone", "exit Zone"}));
    }
}

// Nor does a still volume need to move to take part: a body given to it later makes its pairs
// count.
TEST(PhysicsCollision, AStillVolumeGivenABodyStartsToReport) {
    Log wallLog;
    Scene s;
    AddBox(s.world, "Zone", Vec3(0, 1, 0), Vec3(4, 4, 4), true);
    GameObject& wall = AddBox(s.world, "Wall", Vec3(0, 1, 1), Vec3(2, 2, 2), false);
    Listen(wall, wallLog);
    s.Step(3);
    EXPECT_EQ(wallLog, Log{});
    // Nothing moves here. The wall already overlaps the zone, so the new body alone must make the
    // pair count, and being kinematic it does not fall out of the zone.
    wall.AddComponent<Rigidbody>().SetKinematic(true);
    s.Step(2);
    EXPECT_EQ(wallLog, (Log{"enter Zone"}));
}

TEST(PhysicsCollision, ContactsNameTheOtherObjectAndWhereTheyTouch) {
    Log trainLog, carLog;
    std::vector<Collision> trainHits, carHits;
    Scene s;
    Line(s);
    TrainSpec spec;
    spec.engineMass = 20000;
    spec.wheels = 0;
    spec.colliderSize = Vec3(2.8f, 3, 8);
    spec.distance = 50;
    Train t = AddTrain(s.world, spec);
    t.engine->gameObject().SetTag("Player");
    GameObject& car = AddBox(s.world, "Car", Vec3(0.5f, 1, 100), Vec3(2, 1.5f, 4), false);
    car.SetTag("Obstacle");
    Listen(t.engine->gameObject(), trainLog, &trainHits);
    Listen(car, carLog, &carHits);
    t.engine->SetVelocity(Vec3(0, 0, 5));
    // The engine's nose (4 m ahead of its centre at 50) reaches the car's back (98) after 44 m.
    s.Step(static_cast<int>(44 / (5 * kStep)) + 2);
    ASSERT_EQ(trainLog, (Log{"hit Car"}));
    ASSERT_EQ(carLog, (Log{"hit Engine"}));
    const Collision& seen = trainHits[0];
    EXPECT_EQ(seen.tag(), "Obstacle");
    EXPECT_EQ(seen.gameObject, &car);
    // The car is a collider without a body, so there is none to name; the car's own report below
    // does name the engine's.
    EXPECT_EQ(seen.rigidbody, nullptr);
    // The other object's velocity minus the listener's: the car stands still and the engine does
    // 5, so 0 - 5 = -5.
    EXPECT_NEAR(seen.relativeVelocity.z, -5, 1e-4);
    ASSERT_FALSE(seen.contacts.empty());
    for (const auto& c : seen.contacts) {
        EXPECT_NEAR(c.point.z, 98, 0.25f);
        // The touching area is the overlap of both boxes. The car spans x -0.5 to 1.5 and the
        // engine -1.4 to 1.4, which leaves -0.5 to 1.4. In height the limits are the car's own,
        // 0.25 to 1.75.
        EXPECT_GE(c.point.x, -0.5f - 0.01f);
        EXPECT_LE(c.point.x, 1.4f + 0.01f);
        EXPECT_GE(c.point.y, 0.25f - 0.01f);
        EXPECT_LE(c.point.y, 1.75f + 0.01f);
        EXPECT_LT(glm::length(c.normal - Vec3(0, 0, -1)), 1e-3f)
            << "from the car toward the engine";
        // Zero means just touching and a negative value is the depth of overlap, so a positive one
        // would be a contact across a gap.
        EXPECT_LE(c.separation, 0);
    }
    const Collision& felt = carHits[0];
    EXPECT_EQ(felt.tag(), "Player");
    EXPECT_EQ(felt.name(), "Engine");
    EXPECT_EQ(felt.rigidbody, t.engine);
    ASSERT_FALSE(felt.contacts.empty());
    // The same contact seen from the car has its normal turned round, since it points from the
    // other object toward the listener.
    EXPECT_LT(glm::length(felt.contacts[0].normal - Vec3(0, 0, 1)), 1e-3f);
    // Rails do not give way: the train runs on through, and the contact ends once.
    s.Step(300);
    EXPECT_EQ(trainLog, (Log{"hit Car", "part Car"}));
    EXPECT_EQ(carLog, (Log{"hit Engine", "part Engine"}));
}

// A row of 2 m cubes along +z, each with its near face one metre before its centre, so the box at
// 11 is hit at distance 10. Only "Side" stands off the axis. Both tests start from a fresh scene
// that has been stepped once, after the layers are set.
struct Range : ::testing::Test {
    Scene s;
    void SetUp() override {
        auto put = [&](const char* name, Vec3 at, int layer, bool trigger) {
            GameObject& g = AddBox(s.world, name, at, Vec3(2, 2, 2), trigger);
            g.SetLayer(layer);
        };
        put("Hidden", Vec3(0, 0, 3), engine::kIgnoreRaycastLayer, false);
        put("Zone", Vec3(0, 0, 6), 0, true);
        put("A", Vec3(0, 0, 11), 0, false);
        put("B", Vec3(0, 0, 21), 3, false);
        put("C", Vec3(0, 0, 31), 0, false);
        put("Side", Vec3(8, 3, 40), 0, false);
        s.Step();
    }
};

TEST_F(Range, RayCastsFindTheNearestVolumeOnTheLayersAsked) {
    struct Case {
        int mask;
        engine::QueryTriggers triggers;
        float reach;
        const char* expected;  // null: nothing
        float distance;
    };
    using engine::QueryTriggers;
    // Each row changes what may be hit. The default layers pass over Hidden, ignoring triggers
    // moves the hit from Zone to A, and 1 << 3 leaves only B's layer 3. In the last row A's face
    // at 10 lies beyond the reach of 8.
    const std::vector<Case> cases = {
        {engine::kDefaultRaycastLayers, QueryTriggers::Collide, 1000, "Zone", 5},
        {engine::kDefaultRaycastLayers, QueryTriggers::Ignore, 1000, "A", 10},
        {1 << 3, QueryTriggers::Collide, 1000, "B", 20},
        {engine::kAllLayers, QueryTriggers::Collide, 1000, "Hidden", 2},
        {0, QueryTriggers::Collide, 1000, nullptr, 0},
        {engine::kDefaultRaycastLayers, QueryTriggers::Ignore, 8, nullptr, 0},
    };
    // The direction is deliberately two units long. Distances must still come back in metres:
    // Zone's face is at 5, where a count of direction lengths would give 2.5.
    const Ray ray{Vec3(0, 0, 0), Vec3(0, 0, 2)};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " reach " << c.reach);
        const auto hit = s.physics.Raycast(ray, c.reach, c.mask, c.triggers);
        if (!c.expected) {
            EXPECT_FALSE(hit.has_value());
            continue;
        }
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->gameObject().name(), c.expected);
        EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
        EXPECT_NEAR(hit->point.z, c.distance, 1e-3f);
        EXPECT_LT(glm::length(hit->normal - Vec3(0, 0, -1)), 1e-3f);
    }
    std::vector<std::string> order;
    for (const auto& h : s.physics.RaycastAll(ray, 1000, engine::kAllLayers))
        order.push_back(h.gameObject().name());
    // The hits must come sorted from near to far with the trigger among them. "Side" is missing
    // because it spans x 7 to 9 and the ray stays at x = 0.
    EXPECT_EQ(order, (std::vector<std::string>{"Hidden", "Zone", "A", "B", "C"}));
    std::vector<std::string> near;
    // The sphere reaches from z 6.9 to 10.1, so it cuts 0.1 m into Zone, which ends at 7, and 0.1
    // m into A, which starts at 10.
    for (Collider* c : s.physics.OverlapSphere(Vec3(0, 0, 8.5f), 1.6f))
        near.push_back(c->gameObject().name());
    EXPECT_EQ(near, (std::vector<std::string>{"Zone", "A"}));
}

TEST_F(Range, ScreenPointsCastThroughTheCamera) {
    const engine::Mat4 view = glm::lookAt(Vec3(0, 0, -1), Vec3(0, 0, 10), Vec3(0, 1, 0));
    const engine::Mat4 projection =
        glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.1f, 500.0f);
    // The order counts: the view matrix is applied to a point first, then the projection.
    const engine::Mat4 viewProjection = projection * view;
    const engine::Vec2 screen(1920, 1080);
    const Ray middle = engine::ScreenPointToRay(viewProjection, screen * 0.5f, screen);
    EXPECT_LT(glm::length(middle.direction - Vec3(0, 0, 1)), 1e-4f);
    // Called with the ray alone, so the defaults are tested too: they must leave out Hidden's
    // layer and still accept a trigger.
    auto hit = s.physics.Raycast(middle);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->gameObject().name(), "Zone");
    // The pixel where the side box's middle shows (from the bottom-left corner) leads back to it.
    engine::Vec4 clip = viewProjection * engine::Vec4(8, 3, 40, 1);
    // Dividing by w applies the perspective and brings what is on screen into the range -1 to 1,
    // which the pixel formula below expects.
    clip /= clip.w;
    // Maps -1..1 onto 0..size without flipping y, because screen points count upward from the
    // bottom: a y of about 0.127 becomes pixel row 608 of 1080.
    const engine::Vec2 pixel((clip.x + 1) * 0.5f * screen.x, (clip.y + 1) * 0.5f * screen.y);
    hit = s.physics.Raycast(engine::ScreenPointToRay(viewProjection, pixel, screen));
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->gameObject().name(), "Side");
}

}  // namespace

// Cost of one physics fixed step on a full level: 4 trains of 12 bodies driving round a 20 km
// line past 500 trigger zones and 200 solid obstacles.
#include <benchmark/benchmark.h>

#include <memory>

#include "../tests/platform/physics_scene.h"

namespace {

using namespace physics_scene;

// Building one lays the track, places zones, posts and trains, and steps the scene so that it is
// already moving when a benchmark gets it.
struct Level {
    Scene s;
    std::vector<Train> trains;
    // The zones' counters hold a pointer to this member, so a Level must stay where it was built.
    long long events = 0;

    struct Counter : engine::Component {
        long long* events = nullptr;
        void OnTriggerEnter(engine::Collider&) override { ++*events; }
        void OnTriggerExit(engine::Collider&) override { ++*events; }
        void OnCollisionEnter(const engine::Collision&) override { ++*events; }
    };

    Level() {
        engine::Track& track = s.physics.AddTrack("main", Loop(20000));
        // One zone every 40 m: 500 of them go right round the 20 km loop, the last at 19,960 m.
        for (int i = 0; i < 500; ++i) {
            const auto pose = track.PoseAt(track.Locate(i * 40.0));
            GameObject& zone =
                AddBox(s.world, "Zone", pose.position + pose.up * 3.0f, Vec3(8, 6, 10), true);
            zone.transform().SetRotation(pose.rotation());
            zone.AddComponent<Counter>().events = &events;
        }
        // Posts stand 6 to the side of the line, every 100 m from 50 m on. They carry no Counter.
        for (int i = 0; i < 200; ++i) {
            const auto pose = track.PoseAt(track.Locate(50 + i * 100.0));
            GameObject& post = AddBox(s.world, "Obstacle", pose.position + pose.right * 6.0f,
                                      Vec3(2, 1.5f, 4), false);
            post.transform().SetRotation(pose.rotation());
        }
        // The trains start a quarter of the loop apart, at 100, 5100, 10100 and 15100 m. An engine
        // and 11 wheels make the 12 bodies.
        for (int i = 0; i < 4; ++i) {
            TrainSpec spec;
            spec.name = "Train " + std::to_string(i + 1);
            spec.distance = 100 + i * 5000.0f;
            spec.engineMass = 20000;
            spec.wheels = 11;
            spec.wheelMass = 1000;
            spec.spacing = 5;
            spec.colliderSize = Vec3(2.8f, 3, 4);
            spec.angularDrag = 0.05f;
            spec.drag = 0.01f;
            trains.push_back(AddTrain(s.world, spec));
            trains.back().engine->SetVelocity(Vec3(0, 0, 30));
        }
        s.Step(10);
    }

    // Steps the physics directly, without the rest of the world's frame. The wheels are given
    // their torque again before each step to keep the trains driving.
    void FixedStep() {
        for (Train& t : trains)
            for (engine::Rigidbody* w : t.wheels) w->AddTorque(w->transform().right() * 800.0f);
        s.physics.FixedStep(s.world, kStep);
    }
};

void BM_PhysicsFixedStep(benchmark::State& state) {
    Level level;
    for (int i = 0; i < 200; ++i) level.FixedStep();
    // Events from building the level and from the 200 untimed steps are subtracted, so events/step
    // covers the timed steps only: 30 new events in 60 steps give 0.5.
    const long long before = level.events;
    long long steps = 0;
    for (auto _ : state) {
        level.FixedStep();
        ++steps;
    }
    state.counters["colliders"] = level.s.physics.colliderCount();
    state.counters["events/step"] = static_cast<double>(level.events - before) / steps;
    // Shows whether the trains were still running at the end; a stopped train would make the step
    // look cheaper.
    state.counters["speed m/s"] = level.trains[0].consist().speed();
}
BENCHMARK(BM_PhysicsFixedStep)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The same step inside a whole frame of the world (FixedUpdate, Update and the rest).
void BM_PhysicsFrame(benchmark::State& state) {
    Level level;
    for (auto _ : state) {
        // The same torque as in Level::FixedStep, applied by hand because the step here goes
        // through the whole scene.
        for (Train& t : level.trains)
            for (engine::Rigidbody* w : t.wheels) w->AddTorque(w->transform().right() * 800.0f);
        level.s.Step();
    }
}
BENCHMARK(BM_PhysicsFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

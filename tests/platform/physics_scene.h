// Scenes the physics tests and the physics benchmark share: a world with physics, tracks, trains
// of rail bodies and zones beside the line.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/physics/physics_system.h"
#include "platform/world.h"

namespace physics_scene {

using engine::BoxCollider;
using engine::GameObject;
using engine::PhysicsSystem;
using engine::RailConsist;
using engine::Rigidbody;
using engine::TrackPieceDef;
using engine::TrackPieceKind;
using engine::Vec3;
using engine::World;

constexpr float kStep = 0.02f;

struct Scene {
    Scene() : physics(world.Provide(std::make_unique<PhysicsSystem>(world))) {
        world.time().fixedDeltaTime = kStep;
    }
    // Frames of exactly one fixed step each.
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world.Step(kStep);
    }
    World world;
    PhysicsSystem& physics;
};

inline TrackPieceDef Piece(std::string name, TrackPieceKind kind, double length) {
    TrackPieceDef d;
    d.name = std::move(name);
    d.kind = kind;
    d.length = length;
    return d;
}

inline TrackPieceDef ArcPiece(std::string name, double radius, double angle) {
    TrackPieceDef d;
    d.name = std::move(name);
    d.kind = TrackPieceKind::Arc;
    d.radius = radius;
    d.angle = angle;
    return d;
}

// A closed loop of `length` m: two straights and two half circles eased in and out by
// transitions.
inline std::vector<TrackPieceDef> Loop(double length, double radius = 400, double easing = 60) {
    const double easingTurn = easing / (2 * radius) * 180 / M_PI;  // degrees in each transition
    const double arcAngle = 180 - 2 * easingTurn;
    const double arcLength = radius * arcAngle * M_PI / 180;
    const double straight = (length - 2 * (arcLength + 2 * easing)) / 2;
    std::vector<TrackPieceDef> pieces;
    for (const char* side : {"north", "south"}) {
        const std::string s = side;
        pieces.push_back(Piece(s + " straight", TrackPieceKind::Straight, straight));
        pieces.push_back(Piece(s + " ease in", TrackPieceKind::Transition, easing));
        pieces.push_back(ArcPiece(s + " curve", radius, arcAngle));
        pieces.push_back(Piece(s + " ease out", TrackPieceKind::Transition, easing));
    }
    pieces.back().joins = pieces.front().name;
    return pieces;
}

struct TrainSpec {
    std::string name = "Train";
    std::string track = "main";
    float distance = 100;
    float engineMass = 0;  // kg; 0 builds no engine body (the root rides at the front)
    int wheels = 2;
    float wheelMass = 1000;
    float wheelRadius = 0.5f;
    float spacing = 5;  // m between bodies
    float maxAngularVelocity = 1000;
    float drag = 0;
    float angularDrag = 0;
    Vec3 colliderSize{0};  // a box on every body when set
    bool reversed = false;
    bool attach = true;  // false leaves the coupling to the first fixed step
};

struct Train {
    GameObject* root = nullptr;
    Rigidbody* engine = nullptr;
    std::vector<Rigidbody*> wheels;
    RailConsist* rail = nullptr;
    std::vector<Rigidbody*> bodies() const {
        std::vector<Rigidbody*> all;
        if (engine) all.push_back(engine);
        all.insert(all.end(), wheels.begin(), wheels.end());
        return all;
    }
    engine::Consist& consist() const { return *rail->consist(); }
};

inline Rigidbody& AddBody(GameObject& g, float mass, float radius, const TrainSpec& spec) {
    auto& body = g.AddComponent<Rigidbody>();
    body.SetMass(mass);
    body.SetWheelRadius(radius);
    body.SetMaxAngularVelocity(spec.maxAngularVelocity);
    body.SetDrag(spec.drag);
    body.SetAngularDrag(spec.angularDrag);
    if (spec.colliderSize != Vec3(0)) g.AddComponent<BoxCollider>().SetSize(spec.colliderSize);
    return body;
}

// Builds the train as a level does (under construction, attached, then activated).
inline Train AddTrain(World& world, const TrainSpec& spec) {
    Train t;
    world.BeginBuild(world.currentSceneId());
    t.root = &world.CreateGameObject(spec.name);
    t.root->SetTag("Player");
    int index = 0;
    if (spec.engineMass > 0) {
        GameObject& g = world.CreateGameObject("Engine", t.root);
        g.transform().SetLocalPosition(Vec3(0, 1.5f, 0));
        t.engine = &AddBody(g, spec.engineMass, 0, spec);
        ++index;
    }
    for (int i = 0; i < spec.wheels; ++i, ++index) {
        GameObject& g = world.CreateGameObject("Wheel " + std::to_string(i + 1), t.root);
        g.transform().SetLocalPosition(Vec3(0, spec.wheelRadius, -spec.spacing * index));
        t.wheels.push_back(&AddBody(g, spec.wheelMass, spec.wheelRadius, spec));
    }
    t.rail = &t.root->AddComponent<RailConsist>();
    t.rail->SetTrack(spec.track);
    t.rail->SetDistance(spec.distance);
    t.rail->SetReversed(spec.reversed);
    if (spec.attach) t.rail->Attach();
    world.EndBuild();
    world.ActivateBuiltTree(*t.root);
    return t;
}

// A box volume standing on its own (no body), the way a level places zones and obstacles.
inline GameObject& AddBox(World& world, const std::string& name, const Vec3& position,
                          const Vec3& size, bool trigger) {
    GameObject& g = world.CreateGameObject(name);
    g.transform().SetPosition(position);
    auto& box = g.AddComponent<BoxCollider>();
    box.SetSize(size);
    box.SetTrigger(trigger);
    return g;
}

}  // namespace physics_scene

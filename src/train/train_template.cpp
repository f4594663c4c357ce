#include "train/train_template.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

#include "platform/physics/collider.h"
#include "platform/physics/consist.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particles.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "train/train_movement_script.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Mat4;
using engine::Vec3;
namespace shape = train_shape;

constexpr const char* kCrashEffect = "TrainCrashEffect";

Mat4 At(const Vec3& p) {
    return glm::translate(Mat4(1.0f), p);
}

Color Darker(const Color& c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}

void Draw(GameObject& object, engine::MeshHandle mesh, bool unlit = false) {
    auto& r = object.AddComponent<engine::MeshRenderer>();
    r.SetMesh(std::move(mesh));
    r.material.unlit = unlit;
}

GameObject& Child(engine::World& w, GameObject& parent, const std::string& name, const Vec3& at,
                  const engine::Quat& rotation = {1, 0, 0, 0}) {
    GameObject& g = w.CreateGameObject(name, &parent);
    g.transform().SetLocalPosition(at);
    g.transform().SetLocalRotation(rotation);
    return g;
}

// The shell of one vehicle: body, window band, stripe, roof, under-frame; along +z.
engine::MeshHandle VehicleShell(const TrainLook& look, float length, bool engine) {
    engine::MeshBuilder b;
    const float w = shape::kWidth;
    const float h = shape::kHeight;
    const float y0 = shape::kFloor;
    auto box = [&](const Vec3& size, const Vec3& centre, const Color& c) {
        b.Append(*engine::meshkit::Box(size), At(centre), c);
    };
    box({w, h * 0.72f, length}, {0, y0 + h * 0.36f, 0}, look.body);
    box({w + 0.02f, 0.22f, length * 0.98f}, {0, y0 + h * 0.30f, 0}, look.stripe);
    // Windows: a dark band the lit windows show through at night.
    const Color glass{0.16f, 0.21f, 0.27f, 1};
    const int windows = engine ? 2 : 6;
    const float spacing = length / static_cast<float>(windows + 1);
    for (int i = 0; i < windows; ++i) {
        const float z = -length * 0.5f + spacing * static_cast<float>(i + 1);
        if (!engine && std::abs(z) < 1.4f) continue;  // the doors are there
        box({w + 0.04f, 0.85f, spacing * 0.55f}, {0, y0 + h * 0.58f, z}, glass);
    }
    box({w * 0.92f, h * 0.16f, length * 0.99f}, {0, y0 + h * 0.80f, 0}, look.roof);
    box({w * 0.80f, 0.45f, length * 0.90f}, {0, y0 - 0.15f, 0}, Darker(look.roof, 0.6f));
    if (engine) {
        // Cab windows at the front.
        box({w * 0.8f, 0.9f, 0.06f}, {0, y0 + h * 0.58f, length * 0.5f + 0.01f}, glass);
        const float front = length * 0.5f;
        switch (look.nose) {
            case TrainNose::Flat:
                box({w * 0.96f, 0.35f, 0.3f}, {0, y0 + 0.2f, front + 0.15f},
                    Darker(look.body, 0.8f));
                break;
            case TrainNose::Rounded: {
                Mat4 m = At({0, y0 + h * 0.34f, front});
                m = glm::scale(m, {w * 0.98f, h * 0.68f, 2.2f});
                b.Append(*engine::meshkit::Sphere(0.5f, 4, 10), m, look.body);
                break;
            }
            case TrainNose::Pointed: {
                Mat4 m = At({0, y0 + h * 0.30f, front});
                m = glm::rotate(m, glm::radians(90.0f), {1, 0, 0});
                m = glm::scale(m, {w * 0.95f, 3.0f, h * 0.62f});
                b.Append(*engine::meshkit::Cone(0.5f, 0.05f, 1.0f, 6), m, look.body);
                break;
            }
        }
    }
    return b.Build(look.name + (engine ? "_EngineShell" : "_CoachShell"));
}

// A bogie frame, which does not turn, and the wheel set that does (axle along x).
engine::MeshHandle BogieFrame() {
    engine::MeshBuilder b;
    const Color steel{0.22f, 0.22f, 0.24f, 1};
    b.Append(*engine::meshkit::Box({shape::kWidth * 0.75f, 0.3f, 2.6f}), At({0, 0.75f, 0}), steel);
    return b.Build("TrainBogie");
}

engine::MeshHandle WheelSet() {
    engine::MeshBuilder b;
    const Color wheel{0.15f, 0.15f, 0.16f, 1};
    const Color hub{0.65f, 0.62f, 0.55f, 1};
    for (float x : {-0.75f, 0.75f}) {
        Mat4 m = glm::rotate(At({x, 0, 0}), glm::radians(90.0f), {0, 0, 1});
        b.Append(*engine::meshkit::Cylinder(shape::kWheelRadius, 0.12f, 10), m, wheel);
        // The hub marks how far the wheel has turned.
        b.Append(*engine::meshkit::Box({0.14f, 0.18f, 0.6f}), At({x * 1.1f, 0, 0}), hub);
    }
    Mat4 axle = glm::rotate(Mat4(1.0f), glm::radians(90.0f), {0, 0, 1});
    b.Append(*engine::meshkit::Cylinder(0.08f, 1.5f, 6), axle, wheel);
    return b.Build("TrainWheelSet");
}

engine::MeshHandle DoorLeaf(const TrainLook& look) {
    engine::MeshBuilder b;
    b.Append(*engine::meshkit::Box({0.06f, 2.1f, 0.78f}), Mat4(1.0f), Darker(look.body, 0.85f));
    b.Append(*engine::meshkit::Box({0.08f, 0.7f, 0.5f}), At({0, 0.45f, 0}),
             Color{0.16f, 0.21f, 0.27f, 1});
    return b.Build(look.name + "_Door");
}

struct Vehicle {
    GameObject* object = nullptr;
    engine::Rigidbody* body = nullptr;
    TrainCollisionHandler* sensor = nullptr;
    std::vector<engine::Rigidbody*> wheels;
    std::vector<engine::Transform*> wheelBodies;
    std::vector<engine::Transform*> wheelModels;
};

Vehicle BuildVehicle(engine::World& w, GameObject& root, const TrainLook& look,
                     const std::string& name, float z, float length, bool isEngine,
                     const engine::Prefab* crashEffect) {
    Vehicle v;
    GameObject& g = Child(w, root, name, {0, 0, z});
    v.object = &g;
    auto& body = g.AddComponent<engine::Rigidbody>();
    body.SetMass(isEngine ? shape::kEngineMass : shape::kCoachMass);
    body.SetAngularDrag(0.05f);
    v.body = &body;
    // One solid volume: it meets the zones along the line and the obstacles on it.
    auto& box = g.AddComponent<engine::BoxCollider>();
    box.SetSize({shape::kWidth, shape::kHeight, length});
    box.SetCenter({0, shape::kFloor + shape::kHeight * 0.5f, 0});
    auto& sensor = g.AddComponent<TrainCollisionHandler>();
    sensor.IsEngine = isEngine;
    if (crashEffect) sensor._Particle = engine::PrefabRef{kCrashEffect, crashEffect};
    v.sensor = &sensor;
    if (isEngine) g.SetTag("TrainDriver");
    Draw(Child(w, g, "Body", {0, 0, 0}), VehicleShell(look, length, isEngine));

    static const engine::MeshHandle frame = BogieFrame();
    static const engine::MeshHandle wheels = WheelSet();
    const float bogie = length * 0.32f;
    int index = 1;
    for (float bz : {bogie, -bogie}) {
        const std::string n = std::to_string(index++);
        Draw(Child(w, g, "Bogie" + n, {0, 0, bz}), frame);
        GameObject& wheelBody = Child(w, g, "WheelBody" + n, {0, shape::kWheelRadius, bz});
        auto& rb = wheelBody.AddComponent<engine::Rigidbody>();
        rb.SetMass(shape::kWheelMass);
        rb.SetWheelRadius(shape::kWheelRadius);
        rb.SetMaxAngularVelocity(look.maxAngularVelocity);
        wheelBody.AddComponent<TrainWheelsScript>().IsLeftWheel = bz > 0;
        GameObject& model = Child(w, g, "Wheels" + n, {0, shape::kWheelRadius, bz});
        Draw(model, wheels);
        v.wheels.push_back(&rb);
        v.wheelBodies.push_back(&wheelBody.transform());
        v.wheelModels.push_back(&model.transform());
    }
    return v;
}

GameObject* BuildCrashEffect(engine::World& w, GameObject* parent) {
    GameObject& root = w.CreateGameObject(kCrashEffect, parent);
    root.SetTag("Explosions");
    auto& smoke = Child(w, root, "Smoke", {0, 0, 0}).AddComponent<engine::ParticleEmitter>();
    smoke.preset = engine::ParticlePreset::Smoke;
    auto& sparks = Child(w, root, "Sparks", {0, 0, 0}).AddComponent<engine::ParticleEmitter>();
    sparks.preset = engine::ParticlePreset::Sparks;
    return &root;
}

engine::Quat Facing(const Vec3& from, const Vec3& to) {
    return engine::LookRotation(glm::normalize(to - from));
}

}  // namespace

const std::vector<TrainLook>& TrainLooks() {
    static const std::vector<TrainLook> looks = [] {
        // Liveries: body, stripe, roof.
        struct Livery {
            Color body, stripe, roof;
        };
        const Livery liveries[] = {
            {{0.80f, 0.16f, 0.14f, 1}, {0.95f, 0.92f, 0.85f, 1}, {0.30f, 0.31f, 0.34f, 1}},
            {{0.12f, 0.35f, 0.62f, 1}, {0.98f, 0.80f, 0.20f, 1}, {0.26f, 0.28f, 0.32f, 1}},
            {{0.16f, 0.50f, 0.30f, 1}, {0.93f, 0.90f, 0.78f, 1}, {0.24f, 0.26f, 0.24f, 1}},
            {{0.92f, 0.62f, 0.14f, 1}, {0.20f, 0.20f, 0.22f, 1}, {0.34f, 0.34f, 0.36f, 1}},
            {{0.88f, 0.88f, 0.86f, 1}, {0.78f, 0.12f, 0.16f, 1}, {0.40f, 0.42f, 0.46f, 1}},
            {{0.35f, 0.22f, 0.45f, 1}, {0.85f, 0.75f, 0.40f, 1}, {0.22f, 0.20f, 0.26f, 1}},
            {{0.20f, 0.22f, 0.26f, 1}, {0.90f, 0.45f, 0.10f, 1}, {0.14f, 0.15f, 0.17f, 1}},
            {{0.10f, 0.55f, 0.60f, 1}, {0.96f, 0.96f, 0.94f, 1}, {0.30f, 0.36f, 0.38f, 1}},
        };
        const TrainNose noses[] = {TrainNose::Flat, TrainNose::Rounded, TrainNose::Pointed};
        std::vector<TrainLook> out;
        for (int i = 0; i < 25; ++i) {
            TrainLook l;
            l.name = "Train_" + std::to_string(i + 1);
            const Livery& liv = liveries[i % 8];
            l.body = liv.body;
            l.stripe = liv.stripe;
            l.roof = liv.roof;
            l.nose = noses[(i / 2) % 3];
            l.coaches = 2 + (i + 2) % 3;  // 4, 2, 3, 4, ...
            // Faster and stronger the further down the list, as the store prices them.
            l.topSpeed = 100.0f + 5.0f * static_cast<float>(i);
            l.torqueScale = 8000 + 250 * i;
            // Wheel spin must allow the top speed: v = sqrt(5 * speed units).
            const float topVelocity = std::sqrt(5.0f * l.topSpeed);
            l.maxAngularVelocity = 1.25f * topVelocity / shape::kWheelRadius;
            out.push_back(l);
        }
        return out;
    }();
    return looks;
}

GameObject* BuildTrain(engine::World& w, const TrainLook& look, GameObject* parent) {
    GameObject& root = w.CreateGameObject(look.name, parent);
    const engine::Prefab* crash = w.scenes().FindPrefab(kCrashEffect);

    std::vector<Vehicle> vehicles;
    vehicles.push_back(BuildVehicle(w, root, look, "Engine", 0, shape::kEngineLength, true, crash));
    float z = -(shape::kEngineLength * 0.5f + shape::kGap + shape::kCoachLength * 0.5f);
    for (int i = 1; i <= look.coaches; ++i) {
        vehicles.push_back(BuildVehicle(w, root, look, "Compartment" + std::to_string(i), z,
                                        shape::kCoachLength, false, crash));
        z -= shape::kCoachLength + shape::kGap;
    }
    Vehicle& engineCar = vehicles.front();

    auto& consist = root.AddComponent<engine::RailConsist>();
    consist.SetDistance(-1);  // where the spawn point puts it
    auto& move = root.AddComponent<TrainMovementScript>();
    auto& visible = root.AddComponent<TrainWheels>();

    move._scrEngineColliderScript = engineCar.sensor;
    move._EngineRigidBody = engineCar.body;
    move._iConstantForMoveVelocity = look.torqueScale;
    move._fMaxSpeedOfTrain = look.topSpeed;
    move.maxAngularVelocity = look.maxAngularVelocity;
    move._fDoorOpenXVal = shape::kDoorTravelX;
    move._fDoorOpenZVal = shape::kDoorTravelZ;
    for (Vehicle& v : vehicles) {
        for (auto* wheel : v.wheels) move._WheelRigidBodys.push_back(wheel);
        for (auto* t : v.wheelBodies) visible._WheelColliders.push_back(t);
        for (auto* t : v.wheelModels) visible._Wheels.push_back(t);
    }

    // Doors: a pair of sliding leaves on each side in the middle of every coach.
    const engine::MeshHandle leaf = DoorLeaf(look);
    const float side = shape::kWidth * 0.5f + 0.02f;
    const float doorY = shape::kFloor + 1.05f;
    const float platform = 0.9f;
    for (std::size_t i = 1; i < vehicles.size(); ++i) {
        GameObject& coach = *vehicles[i].object;
        Doors doors;
        auto leafAt = [&](const char* name, float x, float dz) {
            GameObject& d = Child(w, coach, name, {x, doorY, dz});
            Draw(d, leaf);
            return &d;
        };
        doors._DoorLF = leafAt("DoorLF", -side, 0.4f);
        doors._DoorLB = leafAt("DoorLB", -side, -0.4f);
        doors._DoorRF = leafAt("DoorRF", side, 0.4f);
        doors._DoorRB = leafAt("DoorRB", side, -0.4f);
        move._CompartmentDoors.push_back(doors);
        move._LeftSideDoorPoints.push_back(
            &Child(w, coach, "LeftDoorPoint", {-(side + 0.7f), platform, 0}));
        move._RightSideDoorPoints.push_back(
            &Child(w, coach, "RightDoorPoint", {side + 0.7f, platform, 0}));
        move._rigidBodiesToRemoveConsrtrain.push_back(vehicles[i].body);
    }

    // Head lamps, dark until the lights are switched on.
    GameObject& engineObject = *engineCar.object;
    const float front = shape::kEngineLength * 0.5f;
    GameObject& lamps = Child(w, engineObject, "HeadLights", {0, shape::kFloor + 0.6f, front});
    for (float x : {-0.9f, 0.9f}) {
        GameObject& lamp = Child(w, lamps, x < 0 ? "LampL" : "LampR", {x, 0, 0.25f});
        Draw(lamp, engine::meshkit::Sphere(0.2f, 3, 8, {1.0f, 0.95f, 0.75f, 1}), true);
    }
    {
        GameObject& beam =
            Child(w, lamps, "Beam", {0, -0.2f, 0.4f}, engine::EulerDegrees({90, 0, 0}));
        auto& r = beam.AddComponent<engine::MeshRenderer>();
        r.SetMesh(engine::meshkit::Cone(0.4f, 3.5f, 18, 10, {1.0f, 0.95f, 0.7f, 0.18f}));
        r.material.unlit = true;
        r.material.transparent = true;
    }
    move._TrainLights.push_back(&lamps);

    // Camera anchors.
    const float length = -z - shape::kEngineLength * 0.5f;  // engine front to the last coach's end
    const Vec3 middle{0, 2.0f, front - length * 0.5f};
    auto anchor = [&](const char* name, const Vec3& at, const engine::Quat& rot) {
        GameObject& a = Child(w, engineObject, name, at, rot);
        move.cameraPositions.push_back(&a.transform());
    };
    anchor("DriverView", {0, shape::kFloor + 1.9f, front - 1.2f}, {1, 0, 0, 0});
    // The follow view keeps its distance behind this point: at the nose, the engine fills the
    // foreground and the line ahead stays in sight.
    anchor("FreeHandDriverView", {0, 3.0f, front + 2.0f}, {1, 0, 0, 0});
    anchor("FreeDoorView",
           {0, 2.5f, front - shape::kEngineLength - shape::kGap - shape::kCoachLength * 0.5f},
           {1, 0, 0, 0});
    const Vec3 full{-28, 12, middle.z + length * 0.15f};
    anchor("TrainFullView", full, Facing(full, middle));
    const Vec3 nose{4, 3.2f, front + 14};
    anchor("TrainFrontView", nose, Facing(nose, {0, 2.2f, front}));
    return &root;
}

void RegisterTrainTemplates(engine::SceneManager& scenes) {
    scenes.RegisterPrefab(kCrashEffect, BuildCrashEffect);
    for (const TrainLook& look : TrainLooks())
        scenes.RegisterPrefab(look.name, [look](engine::World& w, GameObject* parent) {
            return BuildTrain(w, look, parent);
        });
}

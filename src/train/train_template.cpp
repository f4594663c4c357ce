/*
 * Turns the train descriptions of trains.json into checked templates, and each template into a
 * complete train of meshes, physics bodies, wheels, doors, lamps and camera anchors.
 * RegisterTrainTemplates is the way in: it loads and checks the list, then registers one prefab
 * per train whose builder runs BuildTrain. BuildTrain makes an engine and its coaches through
 * BuildVehicle, which draws into a Shell, and then hands the collected parts to
 * TrainMovementScript and TrainWheels. Within a vehicle +z is forward, y is height above the
 * vehicle's origin and x runs across. Object names matter here: LightTrainWindows later finds the
 * panes by theirs.
 */
#include "train/train_template.h"

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "core/global_variables.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/consist.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_views.h"
#include "platform/render/particles.h"
#include "platform/render/texture.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "train/train_movement_script.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Json;
using engine::Mat4;
using engine::Vec3;

// The effect is registered and looked up under this one constant, so both sides agree on the name.
constexpr const char* kCrashEffect = "TrainCrashEffect";

// glm multiplies on the right, so a rotate or scale applied to this matrix afterwards acts on the
// mesh first, about its own centre, and the move to p comes last.
Mat4 At(const Vec3& p) {
    return glm::translate(Mat4(1.0f), p);
}

// An f below 1 darkens the colour; alpha is left as it was.
Color Darker(const Color& c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}

// The material belongs to the renderer, not the mesh, so objects that share one mesh can still be
// coloured or lit differently.
void Draw(GameObject& object, engine::MeshHandle mesh, bool unlit = false) {
    auto& r = object.AddComponent<engine::MeshRenderer>();
    r.SetMesh(std::move(mesh));
    r.material.unlit = unlit;
}

// `at` and `rotation` are local to the parent, so whatever is built here moves along with its
// vehicle.
GameObject& Child(engine::World& w, GameObject& parent, const std::string& name, const Vec3& at,
                  const engine::Quat& rotation = {1, 0, 0, 0}) {
    GameObject& g = w.CreateGameObject(name, &parent);
    g.transform().SetLocalPosition(at);
    g.transform().SetLocalRotation(rotation);
    return g;
}

// The day colour of the panes: BuildVehicle sets it on a new train and LightTrainWindows puts it
// back when the lights go out.
const Color kGlass{0.16f, 0.21f, 0.27f, 1};
// Lit from inside at night: drawn unlit in this colour.
const Color kLitWindow{1.0f, 0.86f, 0.56f, 1};

// A vehicle's meshes: the painted body, and its windows apart so they can glow at night.
struct Shell {
    engine::MeshBuilder body;
    engine::MeshBuilder glass;
    void Box(const Vec3& size, const Vec3& centre, const Color& c) {
        body.Append(*engine::meshkit::Box(size), At(centre), c);
    }
    // A pane, white: the window material gives it its colour by day and by night.
    void Pane(const Vec3& size, const Vec3& centre) {
        glass.Append(*engine::meshkit::Box(size), At(centre), Color::White());
    }
    // For panes that lean, such as a windscreen on a slope: the caller supplies the whole
    // placement, turn included.
    void Pane(const Vec3& size, const Mat4& place) {
        glass.Append(*engine::meshkit::Box(size), place, Color::White());
    }
};

// The livery's second colour on a body `length` long.
void Livery(Shell& s, const TrainLook& look, float length) {
    // Each pattern is a box slightly wider than the body, so it stands 1 cm proud on both sides
    // and does not share a surface with the paint beneath. The panes are wider still (w + 0.06)
    // and stay visible on top of a band.
    const float w = look.width, h = look.height, y0 = look.floor;
    switch (look.pattern) {
        case LiveryPattern::Stripe:
            s.Box({w + 0.02f, 0.22f, length * 0.98f}, {0, y0 + h * 0.30f, 0}, look.stripe);
            break;
        case LiveryPattern::Band:
            s.Box({w + 0.02f, 1.25f, length * 0.985f}, {0, y0 + h * 0.58f, 0}, look.stripe);
            break;
        case LiveryPattern::Skirt:
            s.Box({w + 0.02f, h * 0.26f, length * 0.99f}, {0, y0 + h * 0.13f, 0}, look.stripe);
            // A dark edge over the skirt's top, which lies at 0.26 of the height. It is 0.01 wider
            // than the skirt so that it shows where the two overlap.
            s.Box({w + 0.03f, 0.10f, length * 0.99f}, {0, y0 + h * 0.27f, 0},
                  Darker(look.stripe, 0.7f));
            break;
    }
}

// A coach, or the body of an electric, diesel or high-speed engine: body, livery, windows,
// roof, under-frame; along +z.
void BoxShell(Shell& s, const TrainLook& look, float length, bool engine) {
    const float w = look.width;
    const float h = look.height;
    const float y0 = look.floor;
    // Heights stack as fractions of h above the floor: the body fills 0 to 0.72, and the roof
    // below, 0.16 high and centred on 0.80, fills 0.72 to 0.88. Pantograph stands on that 0.88, so
    // a change here must be carried over there.
    s.Box({w, h * 0.72f, length}, {0, y0 + h * 0.36f, 0}, look.body);
    Livery(s, look, length);
    // Windows: a row each side (the engine's few behind its cab), clear of the doors.
    const int windows = engine ? 2 : 6;
    // n windows divide the length into n + 1 equal steps, which keeps them off the ends. A coach
    // 14 long gets steps of 2 and centres at -5, -3, -1, 1, 3 and 5; the two at -1 and 1 fall
    // within 1.4 of the middle and are left out for the doors.
    const float spacing = length / static_cast<float>(windows + 1);
    for (int i = 0; i < windows; ++i) {
        const float z = -length * 0.5f + spacing * static_cast<float>(i + 1);
        if (!engine && std::abs(z) < 1.4f) continue;  // the doors are there
        s.Pane({w + 0.06f, 0.85f, spacing * 0.55f}, {0, y0 + h * 0.58f, z});
    }
    s.Box({w * 0.92f, h * 0.16f, length * 0.99f}, {0, y0 + h * 0.80f, 0}, look.roof);
    s.Box({w * 0.80f, 0.45f, length * 0.90f}, {0, y0 - 0.15f, 0}, Darker(look.roof, 0.6f));
}

// The nose on the engine's front at `front`, `reach` times as long as a plain one.
void Nose(Shell& s, const TrainLook& look, float front, float reach) {
    // `reach` stretches the nose forward only. Each shape starts at or behind `front`, so a longer
    // nose leaves no gap to the body.
    const float w = look.width;
    const float h = look.height;
    const float y0 = look.floor;
    switch (look.nose) {
        case TrainNose::Flat:
            s.Box({w * 0.96f, 0.35f, 0.3f * reach}, {0, y0 + 0.2f, front + 0.15f * reach},
                  Darker(look.body, 0.8f));
            // A yellow warning panel under the windscreen.
            s.Box({w * 0.5f, 0.32f, 0.05f}, {0, y0 + h * 0.36f, front + 0.02f},
                  Color{0.95f, 0.80f, 0.15f, 1});
            break;
        case TrainNose::Rounded: {
            // The sphere has a diameter of 1, so the scale factors are its final width, height and
            // length. Its centre lies on the body's front face, so half is buried and the visible
            // part sticks out by 1.1 times reach.
            Mat4 m = At({0, y0 + h * 0.34f, front});
            m = glm::scale(m, {w * 0.98f, h * 0.68f, 2.2f * reach});
            s.body.Append(*engine::meshkit::Sphere(0.5f, 6, 14), m, look.body);
            break;
        }
        case TrainNose::Pointed: {
            // A wedge from the body's front to a low, blunt tip, its windscreen on the slope.
            const float length = 3.0f * reach, hw = w * 0.5f;
            // The wedge narrows from the body's front (a, b below and c, d above) to the small tip
            // (e, f below and g, hh above). With h = 3.5 its top falls from 2.45 to 1.05 above the
            // floor.
            const float bottom = y0, top = y0 + h * 0.70f, tipTop = y0 + h * 0.30f;
            const float tip = front + length;
            const Vec3 a(-hw, bottom, front), b(hw, bottom, front), c(hw * 0.92f, top, front),
                d(-hw * 0.92f, top, front);
            const Vec3 e(-w * 0.22f, bottom + 0.12f, tip), f(w * 0.22f, bottom + 0.12f, tip),
                g(w * 0.12f, tipTop, tip), hh(-w * 0.12f, tipTop, tip);
            auto& m = s.body;
            // The builder's colour is set before the quads it is meant for, so the order of these
            // lines decides which face gets which paint. The vector at the end of each call points
            // outward from that face.
            m.color = look.body;
            m.QuadFacing(d, c, g, hh, {0, length, top - tipTop});  // the slope
            m.QuadFacing(a, d, hh, e, {-1, 0, 0.4f});              // left side
            m.QuadFacing(b, f, g, c, {1, 0, 0.4f});                // right side
            m.color = look.stripe;
            m.QuadFacing(e, hh, g, f, {0, 0, 1});  // the blunt tip
            m.color = Darker(look.body, 0.55f);
            m.QuadFacing(a, e, f, b, {0, -1, 0});  // underneath
            // The windscreen lies on the slope, a third of the way down.
            const float slope = std::atan2(top - tipTop, length);
            // Height and distance use the same 0.22, which keeps the centre on the slope, and 0.03
            // lifts the pane clear of the paint. At its lower end, at most 0.37 of the way along,
            // the slope is still about 0.67w wide against the pane's 0.62w, so a longer or wider
            // pane would soon overhang the edges.
            const Vec3 at(0, engine::Lerp(top, tipTop, 0.22f) + 0.03f, front + length * 0.22f);
            Mat4 pane = glm::rotate(At(at), slope, {1, 0, 0});
            s.Pane({w * 0.62f, 0.05f, length * 0.3f}, pane);
            break;
        }
    }
}

// A pantograph folded on the roof, for the engines that take their power from a wire.
void Pantograph(Shell& s, const TrainLook& look, float z) {
    // The top of the roof made by BoxShell: 0.80h plus half of 0.16h.
    const float top = look.floor + look.height * 0.88f;
    const Color steel{0.30f, 0.31f, 0.33f, 1};
    s.Box({1.2f, 0.12f, 1.2f}, {0, top + 0.06f, z}, steel);
    // The turn of -28 degrees raises the arm's front end. Half its length is 0.9, so that end
    // comes to about 0.87 above the roof and 0.7 ahead of z, where the contact bar below sits at
    // 0.88 and 0.65. Change the angle or length and the bar has to move too.
    Mat4 arm = glm::rotate(At({0, top + 0.45f, z - 0.1f}), glm::radians(-28.0f), {1, 0, 0});
    s.body.Append(*engine::meshkit::Box({0.08f, 0.08f, 1.8f}), arm, steel);
    s.Box({1.6f, 0.06f, 0.12f}, {0, top + 0.88f, z + 0.65f}, steel);
}

// A steam engine: boiler with smokebox, chimney and dome on a dark frame, the cab behind with
// its coal bunker.
void SteamShell(Shell& s, const TrainLook& look, float length) {
    const float w = look.width;
    const float h = look.height;
    const float y0 = look.floor;
    const Color dark = Darker(look.roof, 0.55f);
    // Cylinders stand along y; the quarter turn about x lays them along the engine.
    auto along = [&](float radius, float len, const Vec3& centre, const Color& c) {
        Mat4 m = glm::rotate(At(centre), glm::radians(90.0f), {1, 0, 0});
        s.body.Append(*engine::meshkit::Cylinder(radius, len, 12, c), m, c);
    };
    s.Box({w * 0.80f, 0.45f, length * 0.95f}, {0, y0 - 0.15f, 0}, dark);
    s.Box({w * 0.90f, 0.30f, length * 0.98f}, {0, y0 + 0.15f, 0}, look.stripe);
    // The cab takes the rear 30 percent of the length and the boiler the front 70; boilerZ is the
    // middle of that front part.
    const float cab = length * 0.30f;
    const float boiler = length - cab;
    // The narrower of the two limits wins, so the boiler suits both slim and low engines: a width
    // of 3 and a height of 3.5 give min(1.2, 1.05) = 1.05. The axis then puts the boiler's
    // underside 0.35 above the floor, just over the frame that ends at 0.30.
    const float radius = std::min(w * 0.40f, h * 0.30f);
    const float axis = y0 + 0.35f + radius;
    const float boilerZ = length * 0.5f - boiler * 0.5f;
    along(radius, boiler * 0.85f, {0, axis, boilerZ - boiler * 0.075f}, look.body);
    // Boiler bands, 4 percent larger in radius so that they stand out from the barrel. The barrel
    // ends 0.35 of the boiler's length ahead of boilerZ, so the front band at 0.3 still lies on
    // it.
    for (float t : {-0.3f, 0.0f, 0.3f})
        along(radius * 1.04f, 0.18f, {0, axis, boilerZ + t * boiler}, look.stripe);
    along(radius * 1.02f, boiler * 0.12f, {0, axis, length * 0.5f - boiler * 0.06f}, dark);
    // The chimney is 0.9 tall and stands on the boiler's top, so its mouth is at axis + radius +
    // 0.9. BuildTrain works out the same point for the smoke with its own copy of these numbers;
    // move the chimney and the smoke has to follow.
    Mat4 chimney = At({0, axis + radius + 0.45f, length * 0.5f - boiler * 0.12f});
    s.body.Append(*engine::meshkit::Cylinder(radius * 0.28f, 0.9f, 8), chimney, dark);
    s.body.Append(*engine::meshkit::Sphere(radius * 0.42f, 4, 8), At({0, axis + radius, boilerZ}),
                  look.stripe);
    // A round headlamp on the smokebox door and the buffer beam in the livery's colour.
    s.Box({w * 0.95f, 0.45f, 0.25f}, {0, y0 + 0.2f, length * 0.5f}, Color{0.62f, 0.14f, 0.12f, 1});
    const float cabZ = -length * 0.5f + cab * 0.5f;
    s.Box({w, h * 0.78f, cab}, {0, y0 + h * 0.39f, cabZ}, look.body);
    s.Pane({w + 0.06f, 0.8f, cab * 0.55f}, {0, y0 + h * 0.58f, cabZ});
    s.Box({w * 1.04f, 0.18f, cab * 1.1f}, {0, y0 + h * 0.80f, cabZ}, look.roof);
    // Coal heaped behind the cab.
    s.Box({w * 0.8f, 0.5f, cab * 0.35f}, {0, y0 + h * 0.5f, -length * 0.5f + cab * 0.17f},
          Color{0.10f, 0.10f, 0.11f, 1});
}

// An engine's shell by its kind, with the cab windows at the front.
void EngineShell(Shell& s, const TrainLook& look, float length) {
    const float w = look.width;
    const float h = look.height;
    const float y0 = look.floor;
    const float front = length * 0.5f;
    switch (look.locomotive) {
        case LocomotiveKind::Steam:
            SteamShell(s, look, length);
            break;
        case LocomotiveKind::Diesel: {
            BoxShell(s, look, length, true);
            // A raised hood with its grilles and two exhausts along the roof.
            const Color grille = Darker(look.roof, 0.5f);
            s.Box({w * 0.55f, 0.30f, length * 0.55f}, {0, y0 + h * 0.95f, -length * 0.08f},
                  look.roof);
            for (float z : {-0.25f, -0.08f, 0.09f})
                s.Box({w * 0.57f, 0.12f, 0.5f}, {0, y0 + h * 0.98f, z * length}, grille);
            for (float z : {0.20f, 0.26f})
                s.body.Append(*engine::meshkit::Cylinder(0.12f, 0.5f, 8),
                              At({0, y0 + h * 1.05f, z * length}), grille);
            // A pointed nose brings its own windscreen on the slope. An upright pane here would be
            // hidden inside the wedge.
            if (look.nose != TrainNose::Pointed)
                s.Pane({w * 0.8f, 0.9f, 0.06f}, {0, y0 + h * 0.58f, front + 0.01f});
            Nose(s, look, front, 1);
            break;
        }
        case LocomotiveKind::Electric:
            BoxShell(s, look, length, true);
            if (look.nose != TrainNose::Pointed)
                s.Pane({w * 0.8f, 0.9f, 0.06f}, {0, y0 + h * 0.58f, front + 0.01f});
            Pantograph(s, look, length * 0.22f);
            Nose(s, look, front, 1);
            break;
        case LocomotiveKind::HighSpeed: {
            BoxShell(s, look, length, true);
            // Smooth: a rounded fairing along the roof, a long nose and a windscreen swept
            // back into it.
            Mat4 fairing = At({0, y0 + h * 0.86f, -length * 0.02f});
            // The scale is written last and so acts first: it flattens the cylinder across its
            // local z, which the turn then makes the vertical. The fairing ends up 0.46w to each
            // side but only about 0.16w up and down. With the two lines swapped, the length would
            // be squashed instead.
            fairing = glm::rotate(fairing, glm::radians(90.0f), {1, 0, 0});
            fairing = glm::scale(fairing, {1, 1, 0.35f});
            s.body.Append(*engine::meshkit::Cylinder(w * 0.46f, length * 0.92f, 12), fairing,
                          look.roof);
            if (look.nose != TrainNose::Pointed) {
                Mat4 screen = At({0, y0 + h * 0.62f, front + 0.3f});
                // The negative angle leans the pane's top edge back towards the roof.
                screen = glm::rotate(screen, glm::radians(-35.0f), {1, 0, 0});
                s.Pane({w * 0.78f, 1.1f, 0.06f}, screen);
            }
            Pantograph(s, look, -length * 0.25f);
            Nose(s, look, front, 1.8f);
            break;
        }
    }
}

// A bogie frame, which does not turn, and the wheel set that does (axle along x).
engine::MeshHandle BogieFrame(float width) {
    engine::MeshBuilder b;
    const Color steel{0.22f, 0.22f, 0.24f, 1};
    b.Append(*engine::meshkit::Box({width * 0.75f, 0.3f, 3.0f}), At({0, 0.75f, 0}), steel);
    return b.Build("TrainBogie");
}

engine::MeshHandle WheelSet(float radius) {
    engine::MeshBuilder b;
    const Color wheel{0.15f, 0.15f, 0.16f, 1};
    const Color hub{0.65f, 0.62f, 0.55f, 1};
    for (float x : {-0.75f, 0.75f}) {
        Mat4 m = glm::rotate(At({x, 0, 0}), glm::radians(90.0f), {0, 0, 1});
        b.Append(*engine::meshkit::Cylinder(radius, 0.12f, 10), m, wheel);
        // The hub marks how far the wheel has turned.
        b.Append(*engine::meshkit::Box({0.14f, 0.18f, 0.6f}), At({x * 1.1f, 0, 0}), hub);
    }
    Mat4 axle = glm::rotate(Mat4(1.0f), glm::radians(90.0f), {0, 0, 1});
    b.Append(*engine::meshkit::Cylinder(0.08f, 1.5f, 6), axle, wheel);
    return b.Build("TrainWheelSet");
}

// Meshes shared by every train of the same size.
const engine::MeshHandle& Shared(const std::string& key,
                                 const std::function<engine::MeshHandle()>& make) {
    static std::map<std::string, engine::MeshHandle> cache;
    engine::MeshHandle& m = cache[key];
    if (!m) m = make();
    return m;
}

// One mesh serves every leaf of a train. Its pane is 0.02 thicker than the leaf and shows on both
// faces, so left and right doors can share it. The pane is part of the door's mesh and therefore
// keeps its dark colour when the windows light up.
engine::MeshHandle DoorLeaf(const TrainTemplate& train) {
    const TrainLook& look = train.look;
    engine::MeshBuilder b;
    b.Append(*engine::meshkit::Box({0.06f, 2.1f, 0.78f}), Mat4(1.0f), Darker(look.body, 0.85f));
    b.Append(*engine::meshkit::Box({0.08f, 0.7f, 0.5f}), At({0, 0.45f, 0}),
             Color{0.16f, 0.21f, 0.27f, 1});
    return b.Build(train.name + "_Door");
}

// What BuildVehicle hands back so that BuildTrain can connect the parts to the train's components.
// The pointers refer to objects created in the world and own nothing. wheelBodies and wheelModels
// run in parallel: entry i of both is the same axle.
struct Vehicle {
    GameObject* object = nullptr;
    engine::Rigidbody* body = nullptr;
    TrainCollisionHandler* sensor = nullptr;
    std::vector<engine::Rigidbody*> wheels;
    std::vector<engine::Transform*> wheelBodies;
    std::vector<engine::Transform*> wheelModels;
};

// Builds one vehicle centred on `z` along the train's root. `isEngine` picks the mass, the shell,
// the sensor's role and the driver tag; all else is shared by engine and coaches. Without a crash
// effect the sensor's _Particle keeps its default.
Vehicle BuildVehicle(engine::World& w, GameObject& root, const TrainTemplate& train,
                     const std::string& name, float z, float length, bool isEngine,
                     const engine::Prefab* crashEffect) {
    const TrainLook& look = train.look;
    Vehicle v;
    GameObject& g = Child(w, root, name, {0, 0, z});
    v.object = &g;
    auto& body = g.AddComponent<engine::Rigidbody>();
    body.SetMass(isEngine ? train.engineMass : train.coachMass);
    body.SetAngularDrag(0.05f);
    v.body = &body;
    // One solid volume: it meets the zones along the line and the obstacles on it.
    auto& box = g.AddComponent<engine::BoxCollider>();
    // The box covers the full height from the floor up and the vehicle's plain length. A nose is
    // drawn ahead of it and is not part of it: the pointed one of a high-speed engine reaches 5.4
    // units further.
    box.SetSize({look.width, look.height, length});
    box.SetCenter({0, look.floor + look.height * 0.5f, 0});
    auto& sensor = g.AddComponent<TrainCollisionHandler>();
    sensor.IsEngine = isEngine;
    if (crashEffect) sensor._Particle = engine::PrefabRef{kCrashEffect, crashEffect};
    v.sensor = &sensor;
    if (isEngine) g.SetTag("TrainDriver");
    Shell shell;
    if (isEngine)
        EngineShell(shell, look, length);
    else
        BoxShell(shell, look, length, false);
    const std::string kind = isEngine ? "_EngineShell" : "_CoachShell";
    Draw(Child(w, g, "Body", {0, 0, 0}), shell.body.Build(train.name + kind));
    // LightTrainWindows looks for exactly this name. With another name the panes would stay dark
    // at night.
    GameObject& windows = Child(w, g, "Windows", {0, 0, 0});
    Draw(windows, shell.glass.Build(train.name + kind + "Windows"));
    windows.GetComponent<engine::MeshRenderer>()->material.color = kGlass;

    // Both references are held at once, and the second call may add to the cache; this relies on
    // Shared returning references that survive later insertions.
    const engine::MeshHandle& frame =
        Shared(fmt::format("bogie {}", look.width), [&] { return BogieFrame(look.width); });
    const engine::MeshHandle& wheels = Shared(fmt::format("wheels {}", train.wheelRadius),
                                              [&] { return WheelSet(train.wheelRadius); });
    // The bogies sit 0.32 of the length either side of the middle: at 6.4 and -6.4 on a vehicle 20
    // long. The front one is built first, which also fixes the numbering of the axles.
    const float bogie = length * 0.32f;
    const int axles = std::max(1, train.axlesPerBogie);
    // Axles of a bogie this far apart, about its centre.
    const float wheelbase = axles > 1 ? std::max(1.6f, train.wheelRadius * 4.2f) : 0.0f;
    int bogieIndex = 1, axleIndex = 1;
    for (float bz : {bogie, -bogie}) {
        Draw(Child(w, g, "Bogie" + std::to_string(bogieIndex++), {0, 0, bz}), frame);
        for (int a = 0; a < axles; ++a) {
            // Spreads the axles evenly about the bogie's centre. A radius of 0.45 gives a
            // wheelbase of 1.89, so two axles sit at -0.945 and 0.945, and three add one at 0. A
            // single axle takes the centre directly, as the formula would divide by zero.
            const float z =
                bz + (axles > 1 ? wheelbase * (static_cast<float>(a) / (axles - 1) - 0.5f) : 0);
            const std::string n = std::to_string(axleIndex++);
            // An axle is two objects at the same place: this one carries the rigid body and draws
            // nothing, while the model below is only drawn. Their centres are one wheel radius up,
            // so the rims touch y = 0.
            GameObject& wheelBody = Child(w, g, "WheelBody" + n, {0, train.wheelRadius, z});
            auto& rb = wheelBody.AddComponent<engine::Rigidbody>();
            rb.SetMass(train.wheelMass);
            rb.SetWheelRadius(train.wheelRadius);
            rb.SetMaxAngularVelocity(train.maxAngularVelocity);
            wheelBody.AddComponent<TrainWheelsScript>().IsLeftWheel = bz > 0;
            GameObject& model = Child(w, g, "Wheels" + n, {0, train.wheelRadius, z});
            Draw(model, wheels);
            v.wheels.push_back(&rb);
            v.wheelBodies.push_back(&wheelBody.transform());
            v.wheelModels.push_back(&model.transform());
        }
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

// The two points must differ: with equal ones there is no direction to normalise.
engine::Quat Facing(const Vec3& from, const Vec3& to) {
    return engine::LookRotation(glm::normalize(to - from));
}

}  // namespace

// These names are the keys used in the trains file. CheckComplete walks the same list, so a field
// added here must then be given for every train, by itself or through the defaults.
void TrainLook::Describe(engine::Fields<TrainLook>& f) {
    f("locomotive", &TrainLook::locomotive)("nose", &TrainLook::nose)(
        "coaches", &TrainLook::coaches)("body", &TrainLook::body)("stripe", &TrainLook::stripe)(
        "roof", &TrainLook::roof)("pattern", &TrainLook::pattern)(
        "engineLength", &TrainLook::engineLength)("coachLength", &TrainLook::coachLength)(
        "width", &TrainLook::width)("height", &TrainLook::height)("floor", &TrainLook::floor);
}

void TrainTemplate::Describe(engine::Fields<TrainTemplate>& f) {
    using T = TrainTemplate;
    f("name", &T::name)("displayName", &T::displayName)("TrainCost", &T::TrainCost)(
        "_fMaxSpeedOfTrain", &T::_fMaxSpeedOfTrain)("_iConstantForMoveVelocity",
                                                    &T::_iConstantForMoveVelocity)(
        "maxAngularVelocity", &T::maxAngularVelocity)("_fDoorOpenXVal", &T::_fDoorOpenXVal)(
        "_fDoorOpenZVal", &T::_fDoorOpenZVal)("engineMass", &T::engineMass)(
        "coachMass", &T::coachMass)("wheelMass", &T::wheelMass)("wheelRadius", &T::wheelRadius)(
        "axlesPerBogie", &T::axlesPerBogie)("gap", &T::gap)("picture", &T::picture)("look",
                                                                                    &T::look);
}

// Each coach brings one gap with it, the one ahead of it: an engine of 16 with three coaches of 20
// and gaps of 1 makes 16 + 3 * 21 = 79. A nose that sticks out beyond the engine's length is not
// counted.
float TrainTemplate::Length() const {
    return look.engineLength + static_cast<float>(look.coaches) * (gap + look.coachLength);
}

namespace {

// Every field of `Owner` is given by the train or the defaults: nothing is made up in code.
template <class Owner>
void CheckComplete(const Json& train, const Json& defaults, engine::ReadContext& ctx,
                   const std::string& prefix = "") {
    // A field may come from either side, and inside "look" this is decided field by field: a train
    // may give only its coaches and take the rest from the defaults. If neither has the floor, the
    // message asks for "look.floor".
    for (const auto& field : engine::Fields<Owner>::Of().all()) {
        const bool own = train.is_object() && train.contains(field.name);
        const bool shared = defaults.is_object() && defaults.contains(field.name);
        if constexpr (std::is_same_v<Owner, TrainTemplate>) {
            if (field.name == "look") {
                CheckComplete<TrainLook>(own ? train["look"] : Json(),
                                         shared ? defaults["look"] : Json(), ctx, "look.");
                continue;
            }
        }
        if (!own && !shared) ctx.Fail("needs \"" + prefix + field.name + "\"");
    }
}

void CheckRange(engine::ReadContext& ctx, const char* field, double value, double low,
                double high = 1e12) {
    // Written as a test for what is accepted, so a value that is not a number fails it as well.
    // The default `high` marks a limit with no stated top and selects the "or more" wording.
    if (value >= low && value <= high) return;
    ctx.PushField(field);
    ctx.Fail(high < 1e12 ? fmt::format("must be from {} to {}, got {}", low, high, value)
                         : fmt::format("must be {} or more, got {}", low, value));
}

}  // namespace

// Reads the whole file or fails at the first problem, naming the train and field concerned. The
// lines after each check count on Fail not returning: doc["trains"] is read straight after the
// test that it exists, and names pushed with PushField are not popped again.
std::vector<TrainTemplate> LoadTrainTemplates(const std::string& path, engine::World& world) {
    const Json doc = engine::LoadJsonFile(path);
    engine::ReadContext ctx(path, world);
    if (!doc.is_object()) ctx.Fail("expected {\"defaults\": ..., \"trains\": [...]}");
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "defaults" && it.key() != "trains" && it.key() != "comment")
            ctx.Fail("unknown key '" + it.key() + "' (a trains file has defaults and trains)");
    const Json defaults = doc.value("defaults", Json::object());
    // The defaults are read once into `base`; each train starts as a copy of it and then reads its
    // own entry over the top, so one train's values cannot leak into the next.
    TrainTemplate base;
    ctx.SetItem("defaults");
    engine::Fields<TrainTemplate>::Of().ReadObject(base, defaults, ctx);
    ctx.SetItem("");
    if (!doc.contains("trains") || !doc["trains"].is_array())
        ctx.Fail("needs \"trains\", the list of the store's trains");
    const Json& list = doc["trains"];
    // The number of trains is fixed elsewhere in the game, so adding one to the file means raising
    // that constant as well.
    const int expected = GlobalVariables::iTotalTrainsAvalaiable;
    if (static_cast<int>(list.size()) != expected)
        ctx.Fail(fmt::format("lists {} trains; the store has {}", list.size(), expected));

    std::vector<TrainTemplate> trains;
    std::set<std::string> names;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json& entry = list[i];
        // The label for messages is chosen before the entry has been checked, so it must cope with
        // an entry that is no object or has no name; such a one is called by its place, for
        // example trains[2].
        const bool named = entry.is_object() && entry.contains("name") && entry["name"].is_string();
        ctx.SetItem(named ? "train '" + entry["name"].get<std::string>() + "'"
                          : fmt::format("trains[{}]", i));
        TrainTemplate t = base;
        engine::Fields<TrainTemplate>::Of().ReadObject(t, entry, ctx);
        CheckComplete<TrainTemplate>(entry, defaults, ctx);
        if (t.name.empty()) ctx.Fail("needs a \"name\"");
        // Each name becomes a prefab name in RegisterTrainTemplates, so it has to be unique.
        if (!names.insert(t.name).second) ctx.Fail("a second train of this name");
        CheckRange(ctx, "TrainCost", t.TrainCost, 0);
        CheckRange(ctx, "_fMaxSpeedOfTrain", t._fMaxSpeedOfTrain, 1);
        CheckRange(ctx, "_iConstantForMoveVelocity", t._iConstantForMoveVelocity, 1);
        CheckRange(ctx, "maxAngularVelocity", t.maxAngularVelocity, 0.001);
        CheckRange(ctx, "engineMass", t.engineMass, 1);
        CheckRange(ctx, "coachMass", t.coachMass, 1);
        CheckRange(ctx, "wheelMass", t.wheelMass, 1);
        CheckRange(ctx, "wheelRadius", t.wheelRadius, 0.05);
        CheckRange(ctx, "gap", t.gap, 0);
        CheckRange(ctx, "axlesPerBogie", t.axlesPerBogie, 1, 3);
        if (t.picture.empty()) {
            ctx.PushField("picture");
            ctx.Fail("needs the train page's picture (a PNG of the content folder)");
        }
        CheckRange(ctx, "look.coaches", t.look.coaches, 1, 6);
        CheckRange(ctx, "look.engineLength", t.look.engineLength, 1);
        CheckRange(ctx, "look.coachLength", t.look.coachLength, 1);
        CheckRange(ctx, "look.width", t.look.width, 0.5);
        CheckRange(ctx, "look.height", t.look.height, 0.5);
        CheckRange(ctx, "look.floor", t.look.floor, 0);
        trains.push_back(std::move(t));
    }
    // The first train is the one a new player owns: nothing may cost less.
    for (std::size_t i = 1; i < trains.size(); ++i)
        if (trains[i].TrainCost < trains[0].TrainCost) {
            ctx.SetItem("train '" + trains[i].name + "'");
            ctx.PushField("TrainCost");
            ctx.Fail(
                fmt::format("{} is below the first train's {}: the first train, owned from "
                            "the start, is the cheapest",
                            trains[i].TrainCost, trains[0].TrainCost));
        }
    return trains;
}

// Builds the whole train under one root object, with the engine's centre at the root's origin and
// the coaches behind it towards -z. The vehicles come first, because the components added
// afterwards are filled from the parts they return.
GameObject* BuildTrain(engine::World& w, const TrainTemplate& train, GameObject* parent) {
    const TrainLook& look = train.look;
    GameObject& root = w.CreateGameObject(train.name, parent);
    const engine::Prefab* crash = w.scenes().FindPrefab(kCrashEffect);

    std::vector<Vehicle> vehicles;
    vehicles.push_back(BuildVehicle(w, root, train, "Engine", 0, look.engineLength, true, crash));
    // Centre of the first coach: half the engine, a gap, then half a coach. With lengths of 16 and
    // 20 and a gap of 1 that is -(8 + 1 + 10) = -19, and each further coach lies 21 behind the one
    // before.
    float z = -(look.engineLength * 0.5f + train.gap + look.coachLength * 0.5f);
    for (int i = 1; i <= look.coaches; ++i) {
        vehicles.push_back(BuildVehicle(w, root, train, "Compartment" + std::to_string(i), z,
                                        look.coachLength, false, crash));
        z -= look.coachLength + train.gap;
    }
    Vehicle& engineCar = vehicles.front();

    auto& consist = root.AddComponent<engine::RailConsist>();
    consist.SetDistance(-1);  // where the spawn point puts it
    auto& move = root.AddComponent<TrainMovementScript>();
    auto& visible = root.AddComponent<TrainWheels>();

    move._scrEngineColliderScript = engineCar.sensor;
    move._EngineRigidBody = engineCar.body;
    move._iConstantForMoveVelocity = train._iConstantForMoveVelocity;
    move._fMaxSpeedOfTrain = train._fMaxSpeedOfTrain;
    move.maxAngularVelocity = train.maxAngularVelocity;
    move._fDoorOpenXVal = train._fDoorOpenXVal;
    move._fDoorOpenZVal = train._fDoorOpenZVal;
    // The order matters: the engine is first in `vehicles` and its front bogie first in `wheels`,
    // so element 0 of _WheelRigidBodys, which the movement script uses as its speed probe, is a
    // wheel of the engine. Bodies and models are added in step, so the same index in both lists of
    // TrainWheels means the same axle.
    for (Vehicle& v : vehicles) {
        for (auto* wheel : v.wheels) move._WheelRigidBodys.push_back(wheel);
        for (auto* t : v.wheelBodies) visible._WheelColliders.push_back(t);
        for (auto* t : v.wheelModels) visible._Wheels.push_back(t);
    }

    // Doors: a pair of sliding leaves on each side in the middle of every coach.
    const engine::MeshHandle leaf = DoorLeaf(train);
    // The leaves lie just outside the body's side. They are 2.1 tall, so a centre 1.05 above the
    // floor stands them on it, and at 0.4 either side of the middle with a width of 0.78 the
    // closed pair leaves a slit of 0.02.
    const float side = look.width * 0.5f + 0.02f;
    const float doorY = look.floor + 1.05f;
    const float platform = 0.9f;
    // Starts at 1 because the engine has no doors. The door list, both lists of door points and
    // the list of bodies to free after a crash each gain one entry per coach here, so an index
    // means the same coach in all four.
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
    const float front = look.engineLength * 0.5f;
    GameObject& lamps = Child(w, engineObject, "HeadLights", {0, look.floor + 0.6f, front});
    for (float x : {-0.9f, 0.9f}) {
        GameObject& lamp = Child(w, lamps, x < 0 ? "LampL" : "LampR", {x, 0, 0.25f});
        Draw(lamp, engine::meshkit::Sphere(0.2f, 3, 8, {1.0f, 0.95f, 0.75f, 1}), true);
    }
    {
        GameObject& beam =
            Child(w, lamps, "Beam", {0, -0.2f, 0.4f}, engine::EulerDegrees({90, 0, 0}));
        // Set up by hand because Draw has no option for transparency, which the beam's alpha of
        // 0.18 needs.
        auto& r = beam.AddComponent<engine::MeshRenderer>();
        r.SetMesh(engine::meshkit::Cone(0.4f, 3.5f, 18, 10, {1.0f, 0.95f, 0.7f, 0.18f}));
        r.material.unlit = true;
        r.material.transparent = true;
    }
    // The parent of both lamps and the beam is the only entry, so showing or hiding this one
    // object switches all of them.
    move._TrainLights.push_back(&lamps);

    // A steam engine smokes from its chimney, where it is drawn.
    if (look.locomotive == LocomotiveKind::Steam && engine::ViewsBuildMeshes(w)) {
        // The chimney's mouth, worked out again from SteamShell: the boiler starts 0.35 above the
        // floor, is two radii high and carries 0.9 of chimney. Along the engine, 0.5 minus 0.12 of
        // the boiler's 0.7 gives the 0.416. These must change together with the shell.
        const float radius = std::min(look.width * 0.40f, look.height * 0.30f);
        const float top = look.floor + 0.35f + 2 * radius + 0.9f;
        GameObject& smoke = Child(w, engineObject, "Smoke", {0, top, look.engineLength * 0.416f});
        auto& puff = smoke.AddComponent<engine::ParticleEmitter>();
        puff.preset = engine::ParticlePreset::Smoke;
        puff.rate = 7;
        puff.maxParticles = 60;
    }

    // Camera anchors.
    const float length = -z - look.engineLength * 0.5f;  // engine front to the last coach's end
    const Vec3 middle{0, 2.0f, front - length * 0.5f};
    // The anchors are children of the engine, so their positions are relative to it and they
    // travel with it. cameraPositions keeps the order of the calls below, from DriverView at 0 to
    // TrainFrontView at 4; a new anchor belongs at the end if those indices are to stay the same.
    auto anchor = [&](const char* name, const Vec3& at, const engine::Quat& rot) {
        GameObject& a = Child(w, engineObject, name, at, rot);
        move.cameraPositions.push_back(&a.transform());
    };
    anchor("DriverView", {0, look.floor + 1.9f, front - 1.2f}, {1, 0, 0, 0});
    // The follow view keeps its distance behind this point: at the nose, the engine fills the
    // foreground and the line ahead stays in sight.
    anchor("FreeHandDriverView", {0, 3.0f, front + 2.0f}, {1, 0, 0, 0});
    // This z is the centre of the first coach, the same value at which the loop above placed it.
    anchor("FreeDoorView",
           {0, 2.5f, front - look.engineLength - train.gap - look.coachLength * 0.5f},
           {1, 0, 0, 0});
    const Vec3 full{-28, 12, middle.z + length * 0.15f};
    anchor("TrainFullView", full, Facing(full, middle));
    // Ahead of the engine and a little to one side, turned round to look back at its nose.
    const Vec3 nose{4, 3.2f, front + 14};
    anchor("TrainFrontView", nose, Facing(nose, {0, 2.2f, front}));
    return &root;
}

// Call once the content folder is known to the scene manager, as both the list and the pictures
// are found through it. The templates come back in the order of the file.
std::vector<TrainTemplate> RegisterTrainTemplates(engine::World& world) {
    engine::SceneManager& scenes = world.scenes();
    std::vector<TrainTemplate> trains =
        LoadTrainTemplates(scenes.ContentPath("trains.json"), world);
    scenes.RegisterPrefab(kCrashEffect, BuildCrashEffect);
    // The pictures the pages show, by their file names, read when a page first shows them.
    for (const TrainTemplate& train : trains) {
        // A name that is already registered is left alone, so trains may share a picture and a
        // repeated call does not load it again.
        if (engine::textures::Named(train.picture)) continue;
        const std::string path = scenes.ContentPath(train.picture);
        // With an error code passed in, a failed file check gives false instead of throwing. A
        // missing picture therefore costs a warning only, and the train is registered all the
        // same.
        std::error_code missing;
        if (std::filesystem::is_regular_file(path, missing))
            engine::textures::RegisterNamed(train.picture,
                                            engine::Texture::FromFile(path, train.picture));
        else
            engine::Log().warn("train '{}': no picture (there is no file {})", train.name, path);
    }
    for (const TrainTemplate& train : trains)
        scenes.RegisterPrefab(train.name, [train](engine::World& w, GameObject* parent) {
            return BuildTrain(w, train, parent);
        });
    return trains;
}

// Changes only the renderers on objects named "Windows", so body paint, door panes and lamps stay
// as they are. Unlit and colour are set together both ways, which makes switching off restore
// exactly what BuildVehicle set up, and repeated calls do no harm.
void LightTrainWindows(GameObject& train, bool lit) {
    for (engine::MeshRenderer* r : train.GetComponentsInChildren<engine::MeshRenderer>(true)) {
        if (r->gameObject().name() != "Windows") continue;
        r->material.unlit = lit;
        r->material.color = lit ? kLitWindow : kGlass;
    }
}

/*
 * Builds the meshes of signals, computer trains and cars out of boxes and cylinders. Each view
 * does its drawing in Start and leaves at once in a world that does not build meshes; only the
 * signal's lamp positions are set earlier, in Awake. Signal meshes are made once and shared, while
 * each train vehicle gets a mesh cut to its own collider. Builder functions return mesh handles,
 * and Draw hangs them on an object.
 */
#include "traffic/traffic_views.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/physics/collider.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_views.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(SignalView, "SignalView");
ENGINE_REGISTER_COMPONENT(ComputerTrainView, "ComputerTrainView");
ENGINE_REGISTER_COMPONENT(CarView, "CarView");

namespace {

using engine::Color;
using engine::Mat4;
using engine::MeshHandle;
using engine::Vec3;
namespace meshkit = engine::meshkit;

Mat4 At(const Vec3& p) {
    return glm::translate(Mat4(1.0f), p);
}

// A disc facing -z (towards a train coming along +z).
Mat4 FacingTrain(const Vec3& p) {
    // The rotation is multiplied on the right, so it acts first: the cylinder, upright along y,
    // tips over about its own centre and is then moved to p.
    return glm::rotate(At(p), glm::radians(90.0f), {1, 0, 0});
}

// Scales the colour but keeps alpha: kSteel at 0.7 gives a red of 0.21 and stays opaque.
Color Shade(const Color& c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}

// Adds a new renderer on each call, so call it once per object. An unlit mesh keeps its full
// colour in the dark, as a lamp needs.
engine::MeshRenderer& Draw(engine::GameObject& host, MeshHandle mesh, bool unlit = false,
                           bool transparent = false) {
    auto& r = host.AddComponent<engine::MeshRenderer>();
    r.SetMesh(std::move(mesh));
    r.material.unlit = unlit;
    r.material.transparent = transparent;
    return r;
}

// Null when there is no such child, so callers test the result and a signal may lack any of its
// lamps or glows.
engine::GameObject* Child(engine::Component& c, const char* name) {
    engine::Transform* t = c.transform().Find(name);
    return t ? &t->gameObject() : nullptr;
}

const Color kSteel{0.30f, 0.31f, 0.33f, 1};
const Color kDark{0.07f, 0.07f, 0.08f, 1};
const Color kGlass{0.16f, 0.21f, 0.27f, 1};

// Built on the first call and shared by every signal after that, so nothing particular to one
// signal may go into it.
MeshHandle SignalBody() {
    static const MeshHandle mesh = [] {
        engine::MeshBuilder b;
        b.Append(*meshkit::Box({0.7f, 0.3f, 0.7f}), At({0, 0.15f, 0}), {0.6f, 0.6f, 0.58f, 1});
        b.Append(*meshkit::Cylinder(0.09f, 5.0f, 8), At({0, 2.5f, 0.12f}), kSteel);
        // Halfway between the lenses: (4.75 + 3.85) / 2 = 4.30 m. The black head, 1.8 m tall, then
        // spans 3.40 to 5.20 m, and the rim shows 7.5 cm beyond it above and below.
        const float mid = (SignalView::kRedHeight + SignalView::kGreenHeight) / 2;
        // A white rim round a black head, so the head stands out against sky and trees.
        b.Append(*meshkit::Box({0.95f, 1.95f, 0.06f}), At({0, mid, -0.05f}),
                 {0.92f, 0.92f, 0.90f, 1});
        b.Append(*meshkit::Box({0.8f, 1.8f, 0.3f}), At({0, mid, 0.05f}), kDark);
        // The head's front face is at z = -0.10. The unlit lens reaches from there to -0.14, which
        // leaves the lit lamp at kLensFront, -0.2, clear in front of it.
        for (float y : {SignalView::kRedHeight, SignalView::kGreenHeight}) {
            // The unlit lens and its hood.
            b.Append(*meshkit::Cylinder(0.22f, 0.04f, 12), FacingTrain({0, y, -0.12f}),
                     {0.13f, 0.13f, 0.14f, 1});
            b.Append(*meshkit::Box({0.56f, 0.05f, 0.32f}), At({0, y + 0.3f, -0.22f}), kDark);
        }
        return b.Build("signal_body");
    }();
    return mesh;
}

// Centred on its own origin, because the lamp object carries the position. The colour is baked
// into the mesh; an alpha below 1 needs a transparent material to show.
MeshHandle Lens(const Color& c, float radius) {
    engine::MeshBuilder b;
    b.Append(*meshkit::Cylinder(radius, 0.03f, 14), FacingTrain({0, 0, 0}), c);
    return b.Build("signal_lens");
}

// One vehicle of a computer train, along +z, standing on y = 0 (the rail head).
MeshHandle VehicleMesh(const Vec3& size, bool locomotive, const ComputerTrainView& v) {
    // Every measure comes from the collider's size, with the underside of the body fixed 1 m above
    // the rail. The height must therefore be more than 1 m, or the body has no height left.
    engine::MeshBuilder b;
    const float w = size.x, h = size.y, l = size.z;
    const float floor = 1.0f;
    auto box = [&](const Vec3& s, const Vec3& c, const Color& col) {
        b.Append(*meshkit::Box(s), At(c), col);
    };
    // The frame's top is at 0.8 + 0.25 = 1.05 m, 5 cm inside the body, so no gap shows between
    // them.
    box({w * 0.8f, 0.5f, l * 0.9f}, {0, floor - 0.2f, 0}, Shade(kSteel, 0.7f));
    for (float z : {-l * 0.32f, l * 0.32f}) {
        box({w * 0.75f, 0.3f, 2.4f}, {0, 0.75f, z}, kSteel);
        // Four wheels to a bogie. Their centres are one radius, 0.46 m, above the rail so that
        // they just touch it, and the turn about z lays each one's axis across the track.
        for (float dz : {-0.7f, 0.7f})
            for (float x : {-0.75f, 0.75f})
                b.Append(*meshkit::Cylinder(0.46f, 0.12f, 10, {0.14f, 0.14f, 0.15f, 1}),
                         glm::rotate(At({x, 0.46f, z + dz}), glm::radians(90.0f), {0, 0, 1}));
    }
    // The locomotive's body takes the lower 80% of this and its roof the rest. With h = 3.5, bodyH
    // is 2.5: body from 1.0 to 3.0 m, roof from 3.0 to 3.5 m, level with the top of the collider.
    const float bodyH = h - floor;
    if (locomotive) {
        box({w, bodyH * 0.8f, l}, {0, floor + bodyH * 0.4f, 0}, v.body);
        // 1 cm proud of the body on each side; flush faces would flicker against each other. The
        // windows and ribs below are wider than the body for the same reason.
        box({w + 0.02f, 0.3f, l * 0.98f}, {0, floor + bodyH * 0.3f, 0}, v.stripe);
        box({w * 0.9f, bodyH * 0.2f, l * 0.96f}, {0, floor + bodyH * 0.9f, 0}, Shade(v.body, 0.6f));
        // Cab windows at both ends and along the sides.
        for (float s : {-1.0f, 1.0f}) {
            box({w * 0.8f, 0.8f, 0.06f}, {0, floor + bodyH * 0.62f, s * (l * 0.5f + 0.01f)},
                kGlass);
            box({w + 0.04f, 0.7f, 1.2f}, {0, floor + bodyH * 0.62f, s * (l * 0.5f - 1.2f)}, kGlass);
        }
        // Yellow warning panels on the noses.
        for (float s : {-1.0f, 1.0f})
            box({w * 0.85f, bodyH * 0.3f, 0.05f},
                {0, floor + bodyH * 0.25f, s * (l * 0.5f + 0.02f)}, v.stripe);
    } else {
        // An open wagon with a load of ballast.
        box({w, bodyH * 0.55f, l}, {0, floor + bodyH * 0.275f, 0}, v.wagon);
        // Ribs every 2 m, starting 1 m in from the end. A 12 m wagon gets six, at -5, -3, -1, 1, 3
        // and 5.
        for (float z = -l * 0.5f + 1.0f; z < l * 0.5f; z += 2.0f)
            box({w + 0.04f, bodyH * 0.5f, 0.12f}, {0, floor + bodyH * 0.27f, z},
                Shade(v.wagon, 0.75f));
        // The wagon body is a solid box, so the load is sunk about halfway into it. With bodyH = 2
        // the body ends 1.1 m above its floor and the load reaches 1.32 m, leaving 22 cm in sight.
        box({w * 0.92f, 0.4f, l * 0.92f}, {0, floor + bodyH * 0.56f, 0}, {0.52f, 0.50f, 0.46f, 1});
    }
    return b.Build(locomotive ? "computer_loco" : "computer_wagon");
}

}  // namespace

void SignalView::Awake() {
    // The lamps stand where the view puts them, drawn or not.
    const std::pair<const char*, Vec3> places[] = {
        {"RedLamp", {0, kRedHeight, kLensFront}},
        {"RedGlow", {0, kRedHeight, kLensFront - 0.05f}},
        {"GreenLamp", {0, kGreenHeight, kLensFront}},
        {"GreenGlow", {0, kGreenHeight, kLensFront - 0.05f}}};
    // The glow sits 5 cm nearer the train than its lamp, so the see-through disc lies over the lit
    // lens and not behind it.
    for (const auto& [name, at] : places)
        if (auto* g = Child(*this, name)) g->transform().SetLocalPosition(at);
}

void SignalView::Start() {
    if (!engine::ViewsBuildMeshes(world())) return;
    Draw(gameObject(), SignalBody());
    // The lenses are static like the body, so all signals share four meshes. Only the renderers
    // are made per signal; switching the child objects shows or hides them.
    static const MeshHandle red = Lens({1.0f, 0.13f, 0.08f, 1}, 0.2f);
    static const MeshHandle green = Lens({0.25f, 1.0f, 0.42f, 1}, 0.2f);
    static const MeshHandle redGlow = Lens({1.0f, 0.25f, 0.15f, 0.35f}, 0.55f);
    static const MeshHandle greenGlow = Lens({0.3f, 1.0f, 0.5f, 0.35f}, 0.55f);
    if (auto* g = Child(*this, "RedLamp")) Draw(*g, red, true);
    if (auto* g = Child(*this, "GreenLamp")) Draw(*g, green, true);
    if (auto* g = Child(*this, "RedGlow")) Draw(*g, redGlow, true, true);
    if (auto* g = Child(*this, "GreenGlow")) Draw(*g, greenGlow, true, true);
}

// The first child with a box collider becomes the locomotive and later ones wagons, so the order
// of the children matters. Children without a box are passed over and do not use up the first
// place.
void ComputerTrainView::Start() {
    if (!engine::ViewsBuildMeshes(world())) return;
    bool first = true;
    for (engine::Transform* child : transform().children()) {
        auto* box = child->gameObject().GetComponent<engine::BoxCollider>();
        if (!box) continue;
        // The shell goes under the vehicle, not the train, so the list being looped over does not
        // change. Only the box's size is used, not its centre: the vehicle's origin must be at
        // rail height.
        engine::GameObject& shell = world().CreateGameObject("Shell", &child->gameObject());
        shell.transform().SetLocalPosition({0, 0, 0});
        Draw(shell, VehicleMesh(box->size(), first, *this));
        first = false;
    }
}

// The colour is read once, here; a later change to the field does not repaint the car.
void CarView::Start() {
    if (!engine::ViewsBuildMeshes(world())) return;
    meshkit::CarOptions options;
    options.body = color;
    Draw(gameObject(), meshkit::Car(options));
}

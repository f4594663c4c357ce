/*
 * Builds one outdoor railway scene in a World to exercise the renderer: terrain, track, station,
 * train, village, trees, hills and, if asked for, a UI canvas. RegisterEngineTestSceneBuilder is
 * the entry by name: its callback turns JSON arguments into options and hands them to
 * BuildEngineTestScene, which creates everything in one pass. The layout hangs on two shared
 * things, the line's shape (TrackX and the path sampled from it) and the ground formula, which
 * both the terrain mesh and the objects standing on it use. A single seeded random sequence
 * supplies the variation, so the order of its calls is part of the layout. Small helpers create an
 * object, attach one component and return a reference for further settings.
 */
#include "platform/render/test_scene.h"

#include <cmath>
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/environment.h"
#include "platform/render/light.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particles.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace engine {

namespace {

// Small deterministic generator, so the scene is the same on every run.
struct Random {
    // Must start non-zero: the shifts and xors in Next() turn zero into zero again, so the
    // sequence would never leave it.
    std::uint32_t state;
    // One xorshift step, then the low 24 bits divided by 2^24. A float holds 24 bits exactly, so
    // the result stays below 1; with all 32 bits it could round up to 1.
    float Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state & 0xFFFFFF) / static_cast<float>(0x1000000);
    }
    float Range(float a, float b) { return a + (b - a) * Next(); }
};

// The line runs straight along +z, then curves gently right past the station.
float TrackX(float z) {
    // Both the value and the slope are zero at z = 150, so the bend starts without a kink. At z =
    // 250 the line is 0.0009 * 100 * 100 = 9 to the right, at z = 700 about 272.
    return z > 150 ? 0.0009f * (z - 150) * (z - 150) : 0.0f;
}

// Gives 86 points, 10 apart in z rather than in length, so on the bend neighbouring points lie
// further than 10 apart. Point i is at z = -150 + 10 * i, which the ground pieces rely on for
// their offset.
std::vector<Vec3> TrackPath() {
    std::vector<Vec3> path;
    for (float z = -150; z <= 700; z += 10) path.push_back({TrackX(z), 0, z});
    return path;
}

// Ground height by distance along the line and across it: flat by the track, rolling
// further out, hills far away.
float GroundHeight(float along, float across) {
    // Flat out to the road on the left, so it lies on the ground.
    const float a = across < 0 ? std::max(0.0f, -across - 24) : across;
    // Weight of the rolling part: 0 until `a` reaches 10, 1 from 70 on. With the 24 taken off on
    // the left, the flat band runs from across = -34 to across = 10.
    const float near = a < 10 ? 0.0f : std::min(1.0f, (a - 10) / 60);
    // The waves swing between -1 and 4 at full weight. Both sines mix along and across, so the
    // ridges run at a slant to the line.
    const float roll = 1.5f + 1.5f * std::sin(along * 0.021f + across * 0.013f) +
                       1.0f * std::sin(across * 0.045f - along * 0.008f);
    // Starts from zero at 120, so there is no step where the hills begin; at a = 220 it adds 9.
    const float far = a > 120 ? (a - 120) * 0.09f : 0.0f;
    // The weight is squared so the ground leaves the flat band gradually: at across = 40 it is
    // 0.5, and only a quarter of the roll counts. The base of -0.05 keeps flat ground just under
    // things laid at height 0.
    return -0.05f + near * near * roll + far;
}

// World position to the terms of GroundHeight. The path starts at z = -150, hence the 150;
// `across` is taken straight along x, not square to the bend. Anything set on the terrain gets its
// height here, so this must stay in step with the offsets given to the terrain strips.
float GroundAt(float x, float z) {
    return GroundHeight(z + 150, x - TrackX(z));
}

// The values are local, so under a parent they are relative to it, and the parent's scale applies
// too; the chimney smoke depends on that.
GameObject& Object(World& world, const char* name, GameObject* parent, const Vec3& position,
                   const Vec3& euler = {0, 0, 0}, const Vec3& scale = {1, 1, 1}) {
    GameObject& g = world.CreateGameObject(name, parent);
    g.transform().SetLocalPosition(position);
    g.transform().SetLocalEulerAngles(euler);
    g.transform().SetLocalScale(scale);
    return g;
}

// For meshes built in code, which mostly carry their own colours, hence the white default. The
// handle may be shared by many objects. The renderer is returned so a caller can go on to set a
// texture or other material values.
MeshRenderer& Draw(GameObject& g, MeshHandle mesh, const Color& color = Color::White()) {
    auto& r = g.AddComponent<MeshRenderer>();
    r.SetMesh(std::move(mesh));
    r.material.color = color;
    return r;
}

// For stock shapes chosen by name, such as "box". The name goes into the renderer's `mesh` field
// instead of a handle, and the colour has no default, since the caller has to say what the shape
// should look like.
MeshRenderer& Draw(GameObject& g, const char* kitName, const Color& color) {
    auto& r = g.AddComponent<MeshRenderer>();
    r.mesh = kitName;
    r.material.color = color;
    return r;
}

// A coach in two-tone livery with a window band, on bogies; nose along +z.
MeshHandle Coach(const Color& lower, const Color& upper, bool engine) {
    // The boxes are merged into one mesh, so a whole vehicle is one object with one renderer. The
    // box lambda takes a centre and a full size.
    MeshBuilder b;
    const float len = engine ? 16.0f : 20.0f;
    auto box = [&](const Vec3& c, const Vec3& s, const Color& col) {
        b.Append(*meshkit::Box(s, col), glm::translate(Mat4(1.0f), c));
    };
    // The two body halves meet at y = 2.4: this one spans 1.1 to 2.4, the next 2.4 to 3.6.
    box({0, 1.75f, 0}, {2.9f, 1.3f, len}, lower);
    box({0, 3.0f, 0}, {2.9f, 1.2f, len}, upper);
    // The window band is 2.94 wide against the body's 2.9, so it stands out 0.02 on each side; at
    // equal width the two surfaces would flicker against each other. It stops 0.8 short of each
    // end.
    box({0, 2.85f, 0}, {2.94f, 0.75f, len - 1.6f}, {0.18f, 0.22f, 0.28f, 1});
    // The roof's underside is at 3.595, slightly inside the body's top at 3.6, which leaves no
    // gap.
    box({0, 3.72f, 0}, {2.6f, 0.25f, len - 0.4f}, {0.55f, 0.56f, 0.58f, 1});
    for (float z : {-len * 0.33f, len * 0.33f})
        box({0, 0.85f, z}, {2.2f, 0.7f, 2.6f}, {0.15f, 0.15f, 0.16f, 1});
    // The nose adds 1 to the front only, so an engine of length 16 reaches from z = -8 to z = 9
    // and is not centred on its origin.
    if (engine) {
        // A sloped cab front with a dark windscreen and head lights.
        box({0, 2.2f, len * 0.5f + 0.5f}, {2.8f, 2.2f, 1.0f}, lower);
        box({0, 3.05f, len * 0.5f + 0.3f}, {2.5f, 0.8f, 0.8f}, {0.15f, 0.2f, 0.26f, 1});
        // The lamps are centred 0.02 beyond the nose's front face and are 0.05 deep, so they show
        // 0.045 in front of it.
        for (float x : {-0.9f, 0.9f})
            box({x, 1.6f, len * 0.5f + 1.02f}, {0.35f, 0.2f, 0.05f}, {1, 0.95f, 0.7f, 1});
    }
    return b.Build(engine ? "test_engine" : "test_coach");
}

// A soft blob shadow on the ground under something standing at `at`.
void Shadow(World& world, const MeshHandle& disc, const Vec3& at, const Vec3& size, float yaw = 0) {
    // The shadow gets no parent: it stays where it is put and would not follow an object moved
    // later. It is lifted 0.04 so that it does not share a plane with the surface beneath.
    GameObject& g = world.CreateGameObject("Shadow");
    g.transform().SetPosition(at + Vec3(0, 0.04f, 0));
    g.transform().SetEulerAngles({0, yaw, 0});
    g.transform().SetLocalScale(size);
    auto& r = g.AddComponent<MeshRenderer>();
    r.SetMesh(disc);
    // Transparent so the surface shows through the blob, unlit so the sun does not brighten the
    // dark disc.
    r.material.transparent = true;
    r.material.unlit = true;
}

// Size reads in two ways, depending on the anchors. With equal anchors it is the element's own
// size; with anchors that span the parent it is the difference from the parent's, so {-16, -16}
// leaves a margin of 8 on each side and {0, 0} fills it.
GameObject& Ui(World& world, const char* name, GameObject* parent, Vec2 anchorMin, Vec2 anchorMax,
               Vec2 pivot, Vec2 position, Vec2 size) {
    GameObject& g = world.CreateGameObject(name, parent);
    auto& rt = g.AddComponent<RectTransform>();
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    rt.pivot = pivot;
    rt.anchoredPosition = position;
    rt.sizeDelta = size;
    return g;
}

// Adds the object's Image, so it has to run before any GetComponent<Image>() that wires up a
// button or slider.
Image& Panel(GameObject& g, const Color& color, float radius, float shadow = 0) {
    auto& img = g.AddComponent<Image>();
    img.color = color;
    img.cornerRadius = radius;
    img.shadowSize = shadow;
    return img;
}

Text& Label(GameObject& g, const std::string& text, float size, bool bold, const Color& color,
            TextAlignment alignment = TextAlignment::MiddleCenter) {
    auto& t = g.AddComponent<Text>();
    t.text = text;
    t.fontSize = size;
    t.bold = bold;
    t.color = color;
    t.alignment = alignment;
    return t;
}

void BuildUi(World& world) {
    GameObject& canvasObject = world.CreateGameObject("Canvas");
    auto& canvas = canvasObject.AddComponent<Canvas>();
    canvas.scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    // Positions and sizes below are in units of this 1280 by 720 layout, not in screen pixels.
    canvas.referenceResolution = {1280, 720};
    canvasObject.AddComponent<RectTransform>().Stretch();
    const Color ink{0.12f, 0.14f, 0.18f, 1};
    const Color panel{1, 1, 1, 0.92f};

    GameObject& title =
        Ui(world, "Title", &canvasObject, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -18}, {620, 68});
    Panel(title, panel, 22, 10);
    GameObject& titleText = Ui(world, "Text", &title, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    Label(titleText, "Passenger Rail  \xc2\xb7  engine test", 30, true, ink);

    // Points and stars, top left.
    GameObject& points =
        Ui(world, "Points", &canvasObject, {0, 1}, {0, 1}, {0, 1}, {24, -22}, {230, 52});
    Panel(points, {0.10f, 0.12f, 0.16f, 0.72f}, 16);
    GameObject& pointsText =
        Ui(world, "Text", &points, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-24, 0});
    // The spaces before 1250 also end the last hex escape: digits written directly after it would
    // be read as part of the escape.
    Label(pointsText, "\xef\x80\x85\xef\x80\x85\xef\x80\x86  1250", 24, true,
          {1.0f, 0.84f, 0.25f, 1}, TextAlignment::MiddleLeft);

    // The accelerator: a tall vertical slider with a lever handle.
    GameObject& sliderObject = Ui(world, "Accelerator", &canvasObject, {1, 0.5f}, {1, 0.5f},
                                  {1, 0.5f}, {-44, 10}, {64, 340});
    // A radius of 32 is half the width of 64, so the ends are fully round. The fill matches it
    // with radius 24 on a width of 64 - 16 = 48.
    Panel(sliderObject, {0.10f, 0.12f, 0.16f, 0.72f}, 32, 8);
    auto& slider = sliderObject.AddComponent<Slider>();
    slider.direction = SliderDirection::BottomToTop;
    GameObject& fillArea =
        Ui(world, "Fill Area", &sliderObject, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-16, -16});
    // Has no height of its own, as both anchors sit at the bottom and the size is zero; its extent
    // comes from the slider, which receives it as fillRect.
    GameObject& fill = Ui(world, "Fill", &fillArea, {0, 0}, {1, 0}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    Panel(fill, {0.30f, 0.78f, 0.42f, 1}, 24);
    // Shortened by 20 at each end. The handle is 36 high, so with its centre at either end of this
    // area it reaches 18 further and stays within the slider.
    GameObject& handleArea = Ui(world, "Handle Slide Area", &sliderObject, {0, 0}, {1, 1},
                                {0.5f, 0.5f}, {0, 0}, {0, -40});
    // Width is a difference here and height is absolute: 64 + 28 = 92 wide, so the lever sticks
    // out 14 on each side of the slider, and 36 high.
    GameObject& handle =
        Ui(world, "Handle", &handleArea, {0, 0}, {1, 0}, {0.5f, 0.5f}, {0, 0}, {28, 36});
    Panel(handle, {0.97f, 0.97f, 0.97f, 1}, 12, 4);
    slider.fillRect = fill.GetComponent<RectTransform>();
    slider.handleRect = handle.GetComponent<RectTransform>();
    slider.targetGraphic = handle.GetComponent<Image>();
    // Set once the fill and handle are assigned, so the slider already knows both when it gets its
    // value, and without raising a change event while the scene is being built.
    slider.SetValueWithoutNotify(0.62f);

    // A big button with an icon and a label, bottom left.
    GameObject& button =
        Ui(world, "StartButton", &canvasObject, {0, 0}, {0, 0}, {0, 0}, {40, 40}, {180, 60});
    Panel(button, {0.16f, 0.50f, 0.92f, 1}, 30, 8);
    button.AddComponent<Button>().targetGraphic = button.GetComponent<Image>();
    GameObject& icon =
        Ui(world, "Icon", &button, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {22, 0}, {30, 30});
    auto& iconImage = icon.AddComponent<Image>();
    iconImage.sprite = "fa-play";
    iconImage.color = Color::White();
    // The icon lies over the button; left as a raycast target it could take the pointer in the
    // button's place.
    iconImage.raycastTarget = false;
    // Shifted and narrowed to leave room for the icon: 180 - 44 = 136 wide and centred at 112, it
    // covers 44 to 180 of the button.
    GameObject& label =
        Ui(world, "Label", &button, {0, 0}, {1, 1}, {0.5f, 0.5f}, {22, 0}, {-44, 0});
    Label(label, "Start", 28, true, Color::White());

    // A round gauge with a radial fill, above the button.
    GameObject& gauge =
        Ui(world, "Gauge", &canvasObject, {0, 0}, {0, 0}, {0, 0}, {40, 122}, {110, 110});
    auto& back = gauge.AddComponent<Image>();
    back.sprite = "circle";
    back.color = {0.10f, 0.12f, 0.16f, 0.72f};
    GameObject& ring = Ui(world, "Ring", &gauge, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-12, -12});
    auto& ringImage = ring.AddComponent<Image>();
    ringImage.sprite = "circle";
    ringImage.color = {1.0f, 0.62f, 0.15f, 1};
    ringImage.imageType = ImageType::Filled;
    ringImage.fillMethod = FillMethod::Radial360;
    ringImage.fillOrigin = 0;
    ringImage.SetFillAmount(0.68f);
    // Covers the middle of the filled disc to make a ring of it. The disc is 110 - 12 = 98 across
    // and the hub 110 - 30 = 80, which leaves a band 9 wide. It has to come after the ring to lie
    // on top.
    GameObject& hub = Ui(world, "Hub", &gauge, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-30, -30});
    auto& hubImage = hub.AddComponent<Image>();
    hubImage.sprite = "circle";
    hubImage.color = {0.10f, 0.12f, 0.16f, 1};
    GameObject& speed = Ui(world, "Speed", &gauge, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    Label(speed, "72", 30, true, Color::White());
}

}  // namespace

void BuildEngineTestScene(World& world, const EngineTestSceneOptions& options) {
    Environment& env = RenderScene::Of(world).environment;
    // Back to defaults first, so nothing set by an earlier scene survives in the fields not
    // assigned below.
    env = Environment{};
    env.fogStart = 90;
    env.fogEnd = 520;
    env.skyAmbient = {0.50f, 0.55f, 0.64f, 1};
    env.groundAmbient = {0.34f, 0.32f, 0.28f, 1};

    GameObject& sun = Object(world, "Sun", nullptr, {0, 50, 0}, {48, -35, 0});
    auto& light = sun.AddComponent<Light>();
    light.color = {1.0f, 0.95f, 0.84f, 1};
    light.intensity = 0.85f;

    GameObject& cameraObject = Object(world, "Main Camera", nullptr, {-9, 4.2f, -14});
    cameraObject.SetTag("MainCamera");
    cameraObject.transform().LookAt({-1, 2.2f, 40});
    auto& camera = cameraObject.AddComponent<Camera>();
    camera.fieldOfView = 55;
    // Beyond fogEnd, so the far plane cuts geometry that the fog has already covered.
    camera.farClipPlane = 700;
    // Goes with the SetLayer(8) calls below on sleepers, poles, arms and extra props. A new small
    // prop needs the same layer to be dropped at this distance.
    camera.layerCullDistances[8] = 260;  // small props vanish into the fog early

    // Ground and track.
    const std::vector<Vec3> path = TrackPath();
    meshkit::TerrainStripOptions ground;
    ground.widthLeft = ground.widthRight = 320;
    ground.divisionsAcross = 30;
    ground.acrossCurve = 1.6f;
    ground.step = 12;
    // The same function that GroundAt wraps, so objects placed through GroundAt meet the terrain.
    ground.height = GroundHeight;
    ground.nearColor = {0.46f, 0.62f, 0.30f, 1};
    ground.farColor = {0.36f, 0.52f, 0.28f, 1};
    ground.colorJitter = 0.07f;
    ground.patchColor = {0.66f, 0.66f, 0.36f, 1};
    ground.patchAmount = 0.25f;
    ground.seed = 4;
    // In pieces of 120 m, so the ground behind the camera is not drawn.
    for (std::size_t first = 0; first + 1 < path.size(); first += 12) {
        const std::vector<Vec3> piece(
            path.begin() + static_cast<std::ptrdiff_t>(first),
            path.begin() + static_cast<std::ptrdiff_t>(std::min(path.size(), first + 13)));
        // Tells the strip how far along the whole line it starts, since each piece is built from
        // its own short path. Without it the waves would restart at every piece and the edges
        // would not meet.
        ground.alongOffset = 10.0f * static_cast<float>(first);
        Draw(Object(world, "Ground", nullptr, {0, 0, 0}), meshkit::TerrainStrip(piece, ground));
    }

    // The path is in world coordinates, so meshes extruded along it are already in place and their
    // objects stay at the origin. Moving this parent would shift the track away from the terrain
    // and the train.
    GameObject& track = Object(world, "Track", nullptr, {0, 0, 0});
    meshkit::ExtrudeOptions ballast;
    ballast.uvScale = {0.7f, 0.7f};
    Draw(Object(world, "Ballast", &track, {0, 0, 0}),
         meshkit::Extrude(meshkit::BallastProfile(3.2f, 4.6f, 0.35f), path, ballast))
        .material.texture = "ballast";
    const MeshHandle shadow = meshkit::ShadowDisc(1, 0.45f);
    meshkit::ExtrudeOptions rail;
    rail.closedProfile = true;
    rail.color = {0.42f, 0.36f, 0.32f, 1};
    // The list has to be filled before one entry is replaced, and kRailTopEdge must be below its
    // size of 12. That edge alone gets the bright, worn-steel colour.
    rail.edgeColors.assign(12, rail.color);
    rail.edgeColors[meshkit::kRailTopEdge] = {0.86f, 0.87f, 0.90f, 1};
    for (float side : {-0.7175f, 0.7175f})
        Draw(
            Object(world, "Rail", &track, {0, 0, 0}),
            meshkit::Extrude(meshkit::RailProfile(), meshkit::OffsetPath(path, side, 0.51f), rail));
    // Sleepers as instanced lists of about 80 m each, so the far ones are culled together.
    const MeshHandle sleeper = meshkit::Box({2.6f, 0.16f, 0.26f}, {0.30f, 0.23f, 0.18f, 1});
    // A sleeper is 0.16 high and centred at 0.43, so it fills 0.35 to 0.51: from the height given
    // to the ballast up to that of the rail path. Change one of these heights and the others have
    // to follow.
    const std::vector<Mat4> placements = meshkit::PlaceAlongPath(path, 0.65f, 0, {0, 0.43f, 0});
    // 120 sleepers at 0.65 make 78 m. Unlike the ground pieces the chunks share no element, as a
    // shared sleeper would be drawn twice.
    for (std::size_t first = 0; first < placements.size(); first += 120) {
        GameObject& chunk = Object(world, "Sleepers", &track, {0, 0, 0});
        chunk.SetLayer(8);
        auto& list = chunk.AddComponent<InstancedMeshRenderer>();
        list.SetMesh(sleeper);
        list.SetInstances({placements.begin() + static_cast<std::ptrdiff_t>(first),
                           placements.begin() + static_cast<std::ptrdiff_t>(
                                                    std::min(placements.size(), first + 120))});
    }

    // Poles along the line: many renderers of one mesh, drawn as one batch.
    const MeshHandle pole = meshkit::Cylinder(0.12f, 7, 6, {0.55f, 0.56f, 0.58f, 1});
    const MeshHandle arm = meshkit::Box({2.6f, 0.12f, 0.12f}, {0.5f, 0.5f, 0.52f, 1});
    // Here `d` is distance along the path, not z. The path is at least 850 long, so the last pole,
    // at 820, is still on it.
    for (float d = 10; d < 840; d += 45) {
        const meshkit::PathFrame f = meshkit::SamplePath(path, d);
        // The pole is 7 high and centred on its origin, so it is raised by 3.5 to stand at the
        // path's height.
        GameObject& p =
            Object(world, "Pole", nullptr, f.position + f.right * 2.9f + Vec3(0, 3.5f, 0));
        p.transform().SetRotation(LookRotation(f.forward));
        p.SetLayer(8);
        Draw(p, pole);
        // In the pole's frame, which is turned to the line's direction, -1.2 in x points back over
        // the track. The arm follows the bend without any further calculation.
        GameObject& a = Object(world, "Arm", &p, {-1.2f, 2.8f, 0});
        a.SetLayer(8);
        Draw(a, arm);
    }

    // The station: a platform with its yellow line, a building, people waiting, a train in.
    std::vector<Vec3> platformPath;
    // A fixed x is enough because the line is straight up to z = 150.
    for (float z = 0; z <= 100; z += 10) platformPath.push_back({3.45f, 0, z});
    meshkit::ExtrudeOptions platform;
    platform.closedProfile = true;
    platform.capEnds = true;
    platform.color = {0.76f, 0.75f, 0.72f, 1};
    Draw(Object(world, "Platform", nullptr, {0, 0, 0}),
         meshkit::Extrude(meshkit::PlatformProfile(3.4f, 0.9f), platformPath, platform));
    meshkit::ExtrudeOptions line;
    line.color = {0.98f, 0.82f, 0.12f, 1};
    // The stripe runs at 0.91, just above the platform's 0.9, so the two surfaces do not flicker.
    // The offset of -1.25 moves it to x = 2.2, on the track side.
    Draw(Object(world, "SafetyLine", nullptr, {0, 0, 0}),
         meshkit::Extrude(meshkit::RoadProfile(0.18f),
                          meshkit::OffsetPath(platformPath, -1.25f, 0.91f), line))
        .material.unlit = false;
    GameObject& station = Object(world, "Station", nullptr, {10.5f, 0.9f, 48}, {0, -90, 0});
    Draw(station, meshkit::Building({16,
                                     7,
                                     2,
                                     3.2f,
                                     meshkit::RoofKind::Gable,
                                     {0.86f, 0.74f, 0.55f, 1},
                                     {0.33f, 0.36f, 0.42f, 1},
                                     {0.22f, 0.30f, 0.38f, 1},
                                     {0.40f, 0.26f, 0.18f, 1},
                                     5}));

    const Color shirts[] = {{0.36f, 0.46f, 0.64f, 1}, {0.70f, 0.32f, 0.30f, 1},
                            {0.42f, 0.58f, 0.40f, 1}, {0.80f, 0.66f, 0.32f, 1},
                            {0.52f, 0.40f, 0.58f, 1}, {0.30f, 0.52f, 0.56f, 1}};
    // All later variation draws on this one sequence, so adding, removing or moving a call shifts
    // whatever is placed after it. A different tree count, for example, also changes the hills and
    // extra props.
    Random random{12345u};
    // People stand 6.5 apart with up to 1 of jitter either way, so they stay in order and at least
    // 4.5 apart. Yaw varies around -90, which faces them towards the track. Each has a mesh of its
    // own because height and clothes differ.
    for (int i = 0; i < 12; ++i) {
        meshkit::FigureOptions fig;
        fig.shirt = shirts[i % 6];
        fig.trousers = i % 3 == 0 ? Color{0.25f, 0.30f, 0.42f, 1} : Color{0.28f, 0.28f, 0.30f, 1};
        fig.height = random.Range(1.6f, 1.85f);
        fig.swingDegrees = (i % 4 == 0) ? 22.0f : 0.0f;
        GameObject& person =
            Object(world, "Passenger", nullptr,
                   {random.Range(3.2f, 4.6f), 0.9f, 8 + i * 6.5f + random.Range(-1, 1)},
                   {0, random.Range(-120, -60), 0});
        Draw(person, meshkit::Figure(fig));
        Shadow(world, shadow, person.transform().position(), {0.35f, 1, 0.35f});
    }

    const MeshHandle engineMesh = Coach({0.78f, 0.16f, 0.14f, 1}, {0.95f, 0.92f, 0.84f, 1}, true);
    const MeshHandle coachMesh = Coach({0.78f, 0.16f, 0.14f, 1}, {0.95f, 0.92f, 0.84f, 1}, false);
    // The first shadow is at 82.5, not at the engine's 82, because the nose moves the engine's
    // middle: it spans 74 to 91. A height of 0.31 plus the 0.04 added by Shadow gives 0.35, the
    // ballast's height.
    for (float z : {82.5f, 62.5f, 42.0f}) Shadow(world, shadow, {0, 0.31f, z}, {2.0f, 1, 11.5f});
    Draw(Object(world, "Engine", nullptr, {0, 0.0f, 82}), engineMesh);
    // Coaches are 20 long: this one spans 52.5 to 72.5 and the next 32 to 52, leaving gaps of 1.5
    // behind the engine and 0.5 between the coaches.
    Draw(Object(world, "Coach", nullptr, {0, 0.0f, 62.5f}), coachMesh);
    Draw(Object(world, "Coach", nullptr, {0, 0.0f, 42}), coachMesh);

    // Goods by the platform end: crates (boxes) and tanks (cylinders).
    for (int i = 0; i < 10; ++i) {
        const float s = random.Range(0.8f, 1.4f);
        Draw(Object(world, "Crate", nullptr, {random.Range(6, 9), 0.9f + s * 0.5f, 96 + i * 1.6f},
                    {0, random.Range(0, 40), 0}, {s, s, s}),
             "box", {0.62f, 0.46f, 0.30f, 1});
    }
    for (int i = 0; i < 4; ++i)
        Draw(Object(world, "Tank", nullptr, {12, 1.6f, 100 + i * 4.0f}, {0, 0, 0},
                    {2.6f, 3.2f, 2.6f}),
             "cylinder", {0.35f, 0.48f, 0.60f, 1});

    // A village on the right, its road and cars on the left.
    const Color walls[] = {{0.80f, 0.48f, 0.36f, 1},
                           {0.88f, 0.82f, 0.66f, 1},
                           {0.74f, 0.70f, 0.62f, 1},
                           {0.70f, 0.40f, 0.32f, 1}};
    const Color roofs[] = {{0.35f, 0.38f, 0.44f, 1}, {0.62f, 0.26f, 0.20f, 1}};
    for (int i = 0; i < 10; ++i) {
        // A grid of three columns, 14 apart, with the integer division i / 3 choosing the row; the
        // tenth house stands alone in a fourth row. The jitter is small against the spacing, so
        // the grid stays loose but ordered.
        const float x = 24 + (i % 3) * 14 + random.Range(-2, 2);
        const float z = 20 + (i / 3) * 22 + random.Range(-3, 3);
        meshkit::BuildingOptions house;
        house.width = random.Range(7, 10);
        house.depth = random.Range(6, 8);
        // The cast drops the fraction of a number from 0 to just under 2.5, giving 1, 2 or 3
        // floors; 3 comes up half as often as either of the others.
        house.floors = 1 + static_cast<int>(random.Next() * 2.5f);
        house.wall = walls[i % 4];
        house.roofColor = roofs[i % 2];
        house.seed = static_cast<std::uint32_t>(i + 1);
        GameObject& h = Object(world, "House", nullptr, {x, GroundAt(x, z), z},
                               {0, random.Range(-10, 10) - 90, 0});
        Draw(h, meshkit::Building(house));
        // The fifth house alone gets a chimney, and only with smoke on. The branch takes nothing
        // from `random`, so the option leaves the rest of the layout unchanged.
        if (i == 4 && options.smoke) {
            GameObject& chimney =
                Object(world, "Chimney", &h, {1.5f, house.floors * 3.0f + 2.2f, 1.2f});
            Draw(chimney, "box", {0.45f, 0.30f, 0.26f, 1})
                .transform()
                .SetLocalScale({0.6f, 1.6f, 0.6f});
            // The chimney's scale applies to this offset: 0.6 * 1.6 = 0.96 above its centre, just
            // over its top at 0.8.
            GameObject& smoke = Object(world, "Smoke", &chimney, {0, 0.6f, 0});
            auto& emitter = smoke.AddComponent<ParticleEmitter>();
            emitter.rate = 9;
            emitter.Simulate(0);
            // A sky with smoke already drifting, not the first puff.
            for (int k = 0; k < 240; ++k) emitter.Simulate(1.0f / 60.0f);
        }
    }
    std::vector<Vec3> roadPath;
    for (float z = -150; z <= 700; z += 20) roadPath.push_back({-26, 0.02f, z});
    meshkit::ExtrudeOptions road;
    // The road is 7 wide, so 1/7 fits the marking texture across it once; along the road it
    // repeats every 12.
    road.uvScale = {1.0f / 7.0f, 1.0f / 12.0f};
    auto& roadRenderer = Draw(Object(world, "Road", nullptr, {0, 0, 0}),
                              meshkit::Extrude(meshkit::RoadProfile(7), roadPath, road));
    roadRenderer.material.texture = "road_marking";
    const Color carColors[] = {{0.80f, 0.22f, 0.18f, 1},
                               {0.22f, 0.42f, 0.75f, 1},
                               {0.92f, 0.90f, 0.86f, 1},
                               {0.28f, 0.62f, 0.40f, 1}};
    for (int i = 0; i < 4; ++i) {
        meshkit::CarOptions car;
        car.body = carColors[i];
        const bool north = i % 2 == 0;
        // The lanes lie 1.7 to either side of the road's middle at -26. Even cars face +z on the
        // outer lane and odd ones are turned round on the inner lane, at z = 10, 47, 84 and 121.
        const Vec3 at{north ? -27.7f : -24.3f, 0.02f, 10.0f + i * 37};
        Draw(Object(world, "Car", nullptr, at, {0, north ? 0.0f : 180.0f, 0}), meshkit::Car(car));
        Shadow(world, shadow, at, {1.3f, 1, 2.6f});
    }

    // Trees in rings away from the line: three meshes shared by every tree.
    const MeshHandle treeMeshes[] = {
        meshkit::Tree(
            {meshkit::TreeKind::Round, 7, {0.45f, 0.32f, 0.22f, 1}, {0.33f, 0.58f, 0.26f, 1}, 1}),
        meshkit::Tree(
            {meshkit::TreeKind::Round, 6, {0.45f, 0.32f, 0.22f, 1}, {0.42f, 0.62f, 0.28f, 1}, 2}),
        meshkit::Tree(
            {meshkit::TreeKind::Pine, 9, {0.40f, 0.30f, 0.20f, 1}, {0.20f, 0.42f, 0.26f, 1}, 3})};
    for (int i = 0; i < options.trees; ++i) {
        // Both ranges stay inside the terrain, which runs from z = -150 to 700 and 320 to each
        // side. About 70 in 100 trees go to the left.
        const float z = random.Range(-60, 650);
        float across = random.Range(12, 240) * (random.Next() < 0.7f ? -1.0f : 1.0f);
        // Trees that would land here are moved rather than drawn again, so each tree uses the same
        // number of random values. On the left they go from -31..-21 to -43..-33, on the right
        // from 18..70 to 73..125, clear of both areas.
        if (across < -21 && across > -31) across -= 12;                    // keep the road clear
        if (across > 18 && across < 70 && z > 0 && z < 110) across += 55;  // and the village
        const float x = TrackX(z) + across;
        const float s = random.Range(0.75f, 1.3f);
        // Sunk by 0.1 so the foot of the trunk does not hang in the air on a slope. The shadow
        // below uses the height without it.
        GameObject& t = Object(world, "Tree", nullptr, {x, GroundAt(x, z) - 0.1f, z},
                               {0, random.Range(0, 360), 0}, {s, s, s});
        Draw(t, treeMeshes[i % 3]);
        const float crown = (i % 3 == 2 ? 2.6f : 2.3f) * s;
        Shadow(world, shadow, {x, GroundAt(x, z), z}, {crown, 1, crown});
    }

    // Far hills: big faceted cones lost in the fog, silhouettes on the horizon.
    const MeshHandle hill = meshkit::Cone(1, 0, 1, 7, {0.38f, 0.52f, 0.36f, 1});
    for (int i = 0; i < 12; ++i) {
        // Bearings from -1.2 to 1.0 radians in steps of 0.2, with 0 straight ahead along +z; i = 6
        // gives x = 0 and z = 150 + d. The cone has unit size, so the scale sets each hill's width
        // and height.
        const float a = (i / 12.0f) * 2.4f - 1.2f;
        const float d = random.Range(460, 600);
        Draw(Object(world, "Hill", nullptr, {std::sin(a) * d, -2, 150 + std::cos(a) * d},
                    {0, random.Range(0, 360), 0},
                    {random.Range(90, 160), random.Range(35, 70), random.Range(90, 160)}),
             hill);
    }

    // Extra props for load tests: boxes and cylinders scattered near the line.
    for (int i = 0; i < options.extraProps; ++i) {
        const float z = random.Range(-40, 600);
        const float across = random.Range(6, 90) * (i % 2 ? 1.0f : -1.0f);
        const float x = TrackX(z) + across;
        const float s = random.Range(0.6f, 2.0f);
        // The stock shapes are centred on their origin, so half the scaled size lifts the base to
        // ground level.
        GameObject& g = Object(world, "Prop", nullptr, {x, GroundAt(x, z) + s * 0.5f, z},
                               {0, random.Range(0, 360), 0}, {s, s, s});
        g.SetLayer(8);
        if (i % 3 == 0)
            Draw(g, "cylinder", {0.50f, 0.54f, 0.60f, 1});
        else
            Draw(g, "box",
                 i % 3 == 1 ? Color{0.62f, 0.46f, 0.30f, 1} : Color{0.70f, 0.66f, 0.58f, 1});
    }

    // Built last and without random values, so the landscape is the same with or without it.
    if (options.ui) BuildUi(world);
}

void RegisterEngineTestSceneBuilder(SceneManager& scenes) {
    scenes.RegisterBuilder("EngineTestScene", [](World& world, const Json& args, ReadContext& ctx) {
        EngineTestSceneOptions options;
        // The options start from their defaults, and a key that is absent leaves its default in
        // place. The name and the type are tested together, so a known key with the wrong type,
        // such as "trees": 2.5 or "ui": 1, ends in the same failure as an unknown key.
        for (auto it = args.begin(); it != args.end(); ++it) {
            // This key arrives among the arguments but is not an option, so it has to be passed
            // over before the checks that would reject it.
            if (it.key() == "builder") continue;
            if (it.key() == "trees" && it.value().is_number_integer())
                options.trees = it.value().get<int>();
            else if (it.key() == "extraProps" && it.value().is_number_integer())
                options.extraProps = it.value().get<int>();
            else if (it.key() == "ui" && it.value().is_boolean())
                options.ui = it.value().get<bool>();
            else
                ctx.Fail("unknown or malformed argument '" + it.key() + "' of EngineTestScene");
        }
        BuildEngineTestScene(world, options);
    });
}

}  // namespace engine

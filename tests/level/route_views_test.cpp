// The look of a route: a small line built by the route builder, its views checked for meshes,
// rails on the gauge, scenery clear of the line, nothing heavy headless, blinking crossing
// lamps; and pictures of it drawn offscreen by the real renderer.
#include "level/route_views.h"
#include "level/junction_indicator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "level/route_builder.h"
#include "level/trigger_zones.h"
#include "platform/physics/physics_system.h"
#include "platform/render/camera.h"
#include "platform/render/environment.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/renderer.h"
#include "platform/scene.h"
#include "platform/window.h"
#include "platform/world.h"
#include "train/track_change_handler.h"
#include "train/train_template.h"
#include "train/train_world.h"

namespace {

using engine::GameObject;
using engine::Vec3;
using route::TrackView;

namespace fs = std::filesystem;

// A short country line: a station each side, a crossing, a curve and a climb, a tunnel and a
// junction whose spur ends at a buffer stop.
const char* kSmallRoute = R"({
  "track": {
    "start": {"position": [0, 0, 0], "heading": 0},
    "pieces": [
      {"name": "Main1", "kind": "straight", "length": 400},
      {"name": "Curve1", "kind": "arc", "radius": 350, "angle": 30},
      {"name": "Climb", "kind": "grade", "length": 200, "grade": 0, "endGrade": 0.015},
      {"name": "Main2", "kind": "straight", "length": 300, "grade": 0.015},
      {"name": "Ease", "kind": "grade", "length": 150, "grade": 0.015, "endGrade": 0},
      {"name": "Spur", "kind": "straight", "length": 120, "after": "Ease"},
      {"name": "Branch", "kind": "arc", "radius": 300, "angle": -20, "after": "Ease", "guide": false},
      {"name": "Main3", "kind": "straight", "length": 300, "after": "Branch"}
    ]
  },
  "stations": [
    {"name": "Station1", "at": 80, "side": "left", "stop": 40},
    {"name": "Station2", "piece": "Main3", "at": 180, "side": "right", "stop": 40}
  ],
  "crossings": [{"name": "Crossing1", "at": 330, "horn": 150, "barrier": 60}],
  "junctions": [{"name": "Junction1", "at": 1160, "current": "Spur", "branch": "Branch",
                 "direction": "Left"}],
  "tunnels": [{"name": "Tunnel1", "at": 760, "length": 180}],
  "obstacles": [{"name": "BufferStop", "piece": "Spur", "at": 100, "model": "buffer"},
                {"name": "Rocks", "piece": "Main3", "at": 290, "model": "rocks"},
                {"name": "Truck", "piece": "Branch", "at": 60, "model": "truck"}]
})";

// One folder per test: ctest runs the cases side by side, each writing its own route.
std::string ContentDir() {
    // current_test_info is null when no test is running, hence the fallback name. Inside a test
    // the folder is called after it, such as "RouteViews.SceneryComesFromTheSeed".
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name =
        test ? std::string(test->test_suite_name()) + "." + test->name() : "route_views";
    // The folder is not cleared, so it may already exist from an earlier run or from another
    // RouteWorld in the same test. That is why the themes are copied with overwrite_existing,
    // which would otherwise throw the second time.
    const fs::path dir = fs::path(PR_TEST_BINARY_DIR) / "route_views_content" / name;
    fs::create_directories(dir / "scenes");
    fs::create_directories(dir / "routes");
    // The themes the scenery takes its look from.
    fs::copy_file(fs::path(PR_CONTENT_DIR) / "themes.json", dir / "themes.json",
                  fs::copy_options::overwrite_existing);
    return dir.string();
}

// The folder of `path` must exist already. The stream closes on return, so the file is complete
// when the scene loader opens it.
void Write(const fs::path& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
}

// A world holding one route scene: physics always, views' meshes when asked or drawn.
struct RouteWorld {
    // Writes the route and a scene for it, loads the scene and steps one frame. The order matters:
    // the services must be in the world before the load, and the view must exist before the first
    // step. `routeText` is a whole route document, while `extraObjects` is the inside of a JSON
    // array and may be empty.
    explicit RouteWorld(bool buildMeshes, const std::string& routeText = kSmallRoute,
                        engine::Window* window = nullptr, const std::string& extraObjects = "") {
        world.MakeActive();
        world.Provide(std::make_unique<engine::PhysicsSystem>(world));
        // Views normally build their meshes for a renderer. This setting makes them build without
        // one, so geometry can be tested with no graphics context. With `buildMeshes` false and no
        // window, the world is headless.
        if (buildMeshes)
            world.Provide(std::make_unique<engine::MeshViewSettings>()).buildWithoutRenderer = true;
        // The window is borrowed and must outlive this world. If the renderer cannot be made, the
        // failure is recorded and `renderer` stays null; a fatal assertion is not possible in a
        // constructor, so callers check the pointer themselves.
        if (window) {
            std::string error;
            auto r = engine::Renderer::Create(*window, {}, &error);
            EXPECT_NE(r, nullptr) << error;
            if (r) renderer = &world.Provide(std::move(r));
        }
        const std::string dir = ContentDir();
        Write(fs::path(dir) / "routes" / "route.json", routeText);
        Write(fs::path(dir) / "scenes" / "RouteViews.json",
              R"({"builders": [{"builder": "route", "file": "routes/route.json"}], "objects": [)" +
                  extraObjects + "]}");
        auto& scenes = world.scenes();
        scenes.SetContentDir(dir);
        scenes.SetBuildList({"RouteViews"});
        route::RegisterRouteBuilder(scenes);
        std::string error;
        loaded = scenes.LoadSceneNow("RouteViews", &error);
        EXPECT_TRUE(loaded) << error;
        // A headless build may leave the track without a view. One is added then, so that tests
        // can ask for its summary either way, and an existing one is kept so that the track never
        // carries two.
        if (GameObject* t = world.FindByPath("Track"))
            view = t->GetComponent<TrackView>() ? t->GetComponent<TrackView>()
                                                : &t->AddComponent<TrackView>();
        world.Step(1.0 / 60);  // views build on Start
        track = world.Get<engine::PhysicsSystem>()->FindTrack("Track");
    }

    // The world owns everything the pointers below refer to, so they are valid no longer than this
    // struct lives. They stay null when the load or the renderer failed, which is why tests assert
    // `loaded` before using them.
    engine::World world;
    engine::Renderer* renderer = nullptr;
    TrackView* view = nullptr;
    const engine::Track* track = nullptr;
    bool loaded = false;
};

// The horizontal distance from `p` to the centreline of any piece, and the pose there.
struct Closest {
    // Starts beyond any real distance, so the first piece measured always replaces it.
    float distance = 1e9f;
    engine::TrackPose pose;
};
// Searches the pieces one by one: coarse samples find the neighbourhood of the nearest point, then
// a narrowing search refines it. It relies on the track's positions alone, so it checks the views
// independently of how they placed things.
Closest ClosestOnTrack(const engine::Track& track, const Vec3& p) {
    Closest best;
    auto flat = [](const glm::dvec3& v, const Vec3& q) { return std::hypot(v.x - q.x, v.z - q.z); };
    for (int i = 0; i < track.pieceCount(); ++i) {
        const double length = track.piece(i).length;
        // One sample about every 2 m, with at least two steps for very short pieces. A 400 m
        // straight gets 200 steps, a 120 m one 60.
        const int steps = std::max(2, static_cast<int>(length / 2));
        double bestS = 0, bestD = 1e18;
        for (int k = 0; k <= steps; ++k) {
            const double s = length * k / steps;
            const double d = flat(track.PositionAt(i, s), p);
            if (d < bestD) bestD = d, bestS = s;
        }
        // The true minimum lies within one sample of the best one, so the search is limited to
        // that stretch and clamped to the ends of the piece.
        double a = std::max(0.0, bestS - length / steps),
               b = std::min(length, bestS + length / steps);
        // Golden-section search: each round drops the part of the interval beyond the worse of two
        // inner points and keeps 0.618 of it. From at most about 4 m, 50 rounds leave far less
        // than a millimetre. It assumes a single minimum in the interval, which holds for curves
        // this gentle.
        for (int k = 0; k < 50; ++k) {
            const double c = b - 0.618 * (b - a), d = a + 0.618 * (b - a);
            if (flat(track.PositionAt(i, c), p) < flat(track.PositionAt(i, d), p))
                b = d;
            else
                a = c;
        }
        const double s = 0.5 * (a + b);
        const float d = static_cast<float>(flat(track.PositionAt(i, s), p));
        // The strict comparison keeps the earlier piece when two are equally near, as where one
        // ends and the next begins.
        if (d < best.distance) {
            best.distance = d;
            best.pose = track.PoseAt({i, s});
        }
    }
    return best;
}

// Works for any renderer type that offers resolvedMesh(). A renderer without a mesh counts as 0
// vertices, so a missing mesh shows up as a failed count and not as a crash.
template <class T>
std::size_t MeshVertices(const T& renderer) {
    const auto& mesh = renderer.resolvedMesh();
    return mesh ? mesh->vertices.size() : 0;
}

TEST(RouteViews, EveryViewBuildsItsMeshes) {
    RouteWorld w(true);
    ASSERT_TRUE(w.loaded);
    ASSERT_NE(w.view, nullptr);
    ASSERT_NE(w.track, nullptr);

    // Adds up all mesh renderers on the object, as a view may use several. A missing object is
    // reported by its path and counted as 0, so the loop below goes on to the remaining paths.
    auto vertices = [&](const char* path) {
        GameObject* g = w.world.FindByPath(path);
        EXPECT_NE(g, nullptr) << path;
        std::size_t n = 0;
        if (g)
            for (auto* r : g->GetComponents<engine::MeshRenderer>()) n += MeshVertices(*r);
        return n;
    };
    for (const char* path :
         {"Station1_Platform", "Station2_Platform", "Crossing1", "Crossing1/BarrierLeft",
          "Crossing1/BarrierRight", "Tunnel1", "BufferStop", "Rocks", "Truck",
          "Junction1_Approach/Arrows/Straight", "Junction1_Approach/Arrows/Left",
          "Junction1_Approach/Arrows/Right", "Junction1_Approach/Arrows/ArrowBoard"})
        EXPECT_GT(vertices(path), 0u) << path;
    EXPECT_GT(w.world.FindByPath("Station1_Platform")
                  ->GetComponent<route::StationPlatformView>()
                  ->vertexCount(),
              1000u);

    const TrackView::Summary& s = w.view->summary();
    EXPECT_GT(s.groundVertices, 10000u);
    EXPECT_GT(s.ballastVertices, 1000u);
    EXPECT_GT(s.sceneryInstances, 100u);
    // A sleeper every 0.6 m on every piece, less where a branch shares its neighbour's.
    double length = 0;
    // The pieces add up to about 1758 m. At a sleeper every 0.6 m that is some 2930, so the two
    // bounds come to about 2783 and 2940. The lower one leaves 5% for sleepers shared at the
    // junction, the upper one a few extra for rounding at the ends of pieces.
    for (const auto& p : w.track->pieces()) length += p.length;
    EXPECT_GT(s.sleepers, static_cast<std::size_t>(0.95 * length / TrackView::kSleeperSpacing));
    EXPECT_LE(s.sleepers, static_cast<std::size_t>(length / TrackView::kSleeperSpacing) + 10);
    // The instanced lists hold what the summary says.
    std::size_t instanced = 0;
    for (auto* r : w.view->gameObject().GetComponentsInChildren<engine::InstancedMeshRenderer>())
        instanced += r->instanceCount();
    EXPECT_EQ(instanced, s.sleepers + s.railPieces + s.sceneryInstances);
    // Two rails in pieces of about 5 m along every piece.
    EXPECT_GT(s.railPieces, static_cast<std::size_t>(2 * length / 5.0));
    // For about 1758 m of line the bounds are 703 and 899 pieces: the first if all were 5 m long,
    // the second if all were 4 m, with 20 to spare for short ends.
    EXPECT_LT(s.railPieces, static_cast<std::size_t>(2 * length / 4.0) + 20);
    std::printf(
        "small route: %d chunks, %d renderers, %zu ground + %zu ballast vertices, %zu "
        "sleepers, %zu scenery; built in %.1f ms\n",
        s.chunks, s.renderers, s.groundVertices, s.ballastVertices, s.sleepers, s.sceneryInstances,
        s.buildMilliseconds);
}

TEST(RouteViews, RailsLieOnTheGaugeAndSceneryKeepsClear) {
    RouteWorld w(true);
    ASSERT_TRUE(w.loaded);
    ASSERT_NE(w.view, nullptr);
    const engine::Track& track = *w.track;

    // Every swept point of a rail's head is half the gauge beside some piece's centreline, at
    // the rail head's height.
    ASSERT_GE(w.view->railLines().size(), 2u * track.pieceCount());
    int points = 0;
    for (const auto& line : w.view->railLines())
        for (const Vec3& q : line) {
            const Closest c = ClosestOnTrack(track, q);
            // The rail may be the left or the right one, so the point is measured against both
            // places and the nearer counts. This is a full 3D distance, so a wrong height fails as
            // well as a wrong gauge.
            const float offRail = std::min(
                glm::length(q - (c.pose.position + c.pose.right * (TrackView::kGauge / 2))),
                glm::length(q - (c.pose.position - c.pose.right * (TrackView::kGauge / 2))));
            // The nearest centreline to a rail may be the other branch's at a switch.
            if (c.distance < TrackView::kGauge / 2 - 0.01f) continue;
            ASSERT_LT(offRail, 0.01f) << "rail point " << q.x << ", " << q.y << ", " << q.z;
            ++points;
        }
    // Points near a switch are skipped above. This makes sure that enough were really measured, so
    // the test cannot pass by skipping them all.
    EXPECT_GT(points, 500);

    // Every placed scenery mesh, as drawn: its whole footprint is at least 6 m from any line.
    const auto chunks =
        w.view->gameObject().GetComponentsInChildren<engine::InstancedMeshRenderer>();
    int placed = 0, railPieces = 0;
    // The mesh name decides the check: sleepers are left out because they lie under the line,
    // rails are measured against the gauge, and whatever remains is treated as scenery.
    for (auto* r : chunks) {
        const auto& mesh = r->resolvedMesh();
        if (mesh->name == "sleeper") continue;
        if (mesh->name == "rail") {
            // Each piece starts at a rail's foot, half the gauge beside the line.
            for (const engine::Mat4& local : r->instances()) {
                // Column 3 of an instance matrix is its translation, so this is the instance's
                // origin taken from the chunk's space to the world's.
                const Vec3 foot(r->transform().localToWorld() * local[3]);
                const Closest c = ClosestOnTrack(track, foot);
                ++railPieces;
                if (c.distance < TrackView::kGauge / 2 - 0.01f) continue;  // the other branch
                EXPECT_NEAR(c.distance, TrackView::kGauge / 2, 0.01f);
                // The pose lies at the height of the rail head, as the check of the swept points
                // shows, so the foot of a rail is one rail height below it.
                EXPECT_NEAR(c.pose.position.y - foot.y, TrackView::kRailHeight, 0.01f);
            }
            continue;
        }
        for (const engine::Mat4& local : r->instances()) {
            const engine::Mat4 m = r->transform().localToWorld() * local;
            const Vec3 origin(m[3]);
            // The largest horizontal distance from the origin to a vertex after the instance's own
            // scale and rotation. It treats the mesh as a circle, which errs on the strict side:
            // with a reach of 3 m, an origin 10 m from the line leaves 7 m and passes, one at 8 m
            // leaves 5 m and fails.
            float reach = 0;
            for (const auto& v : mesh->vertices) {
                const Vec3 p = Vec3(m * engine::Vec4(v.position, 1));
                reach = std::max(reach, std::hypot(p.x - origin.x, p.z - origin.z));
            }
            const float clear = ClosestOnTrack(track, origin).distance - reach;
            ASSERT_GE(clear, 6.0f) << mesh->name << " at " << origin.x << ", " << origin.z;
            ++placed;
        }
    }
    // Both totals must match the summary, which proves that no instance escaped the loop above,
    // for example under an unexpected mesh name.
    EXPECT_EQ(static_cast<std::size_t>(placed), w.view->summary().sceneryInstances);
    EXPECT_EQ(static_cast<std::size_t>(railPieces), w.view->summary().railPieces);
    // The view's own list of scenery is held to the same 6 m. Its radius is the footprint the view
    // itself recorded, whereas the loop above measured the meshes.
    for (const auto& item : w.view->scenery())
        EXPECT_GE(ClosestOnTrack(track, item.position).distance - item.radius, 6.0f) << item.kind;
}

TEST(RouteViews, SceneryComesFromTheSeed) {
    // Both worlds are built from the same text, which names no seed, so the default one has to
    // give a repeatable result too. The order of the items must match as well, since they are
    // compared index by index.
    RouteWorld a(true), b(true);
    ASSERT_TRUE(a.loaded && b.loaded);
    ASSERT_EQ(a.view->scenery().size(), b.view->scenery().size());
    for (std::size_t i = 0; i < a.view->scenery().size(); ++i) {
        EXPECT_EQ(a.view->scenery()[i].kind, b.view->scenery()[i].kind);
        EXPECT_LT(glm::length(a.view->scenery()[i].position - b.view->scenery()[i].position),
                  1e-4f);
    }
}

TEST(RouteViews, HeadlessWorldBuildsNothingHeavy) {
    RouteWorld w(false);
    ASSERT_TRUE(w.loaded);
    // Half a second more of frames, so that anything built late and not on the first step would be
    // caught as well.
    for (int i = 0; i < 30; ++i) w.world.Step(1.0 / 60);
    ASSERT_NE(w.view, nullptr);
    EXPECT_EQ(w.view->summary().chunks, 0);
    EXPECT_TRUE(w.world.FindObjectsOfType<engine::InstancedMeshRenderer>().empty());
    // Only the junction's arrows carry a renderer: the indicator tints them headless too, and
    // their white mesh shows its colours as they are.
    const auto renderers = w.world.FindObjectsOfType<engine::MeshRenderer>();
    EXPECT_EQ(renderers.size(), 3u);
    for (auto* r : renderers) {
        EXPECT_NE(r->GetComponent<route::ArrowView>(), nullptr);
        EXPECT_GT(MeshVertices(*r), 0u);
        for (const auto& v : r->resolvedMesh()->vertices) ASSERT_EQ(v.color, engine::Vec4(1));
    }
    auto* indicator =
        w.world.FindByPath("Junction1_Approach")->GetComponent<TrackChangerIndicator>();
    ASSERT_NE(indicator, nullptr);
    ASSERT_EQ(indicator->_PathIndicator.size(), 3u);
    const int lit = indicator->litArrow();
    EXPECT_EQ(lit, 1);  // the junction offers Left
    for (int i = 0; i < 3; ++i) {
        auto* r = indicator->_PathIndicator[static_cast<std::size_t>(i)]
                      ->gameObject()
                      .GetComponent<engine::MeshRenderer>();
        ASSERT_NE(r, nullptr);
        // The lit arrow is left out because its colour is not the red one. The other two must each
        // show the red of their own index.
        if (i != lit) {
            EXPECT_EQ(r->material.color, indicator->_RedMaterial[static_cast<std::size_t>(i)]);
        }
    }
    // The board behind the arrows is pure decoration: it exists when meshes are built, as the
    // first test checks, and is left out here.
    EXPECT_EQ(w.world.FindByPath("Junction1_Approach/Arrows/ArrowBoard"), nullptr);
}

TEST(RouteViews, CrossingLampsBlinkWhileABarrierIsDown) {
    RouteWorld w(true);
    ASSERT_TRUE(w.loaded);
    GameObject* crossing = w.world.FindByPath("Crossing1");
    ASSERT_NE(crossing, nullptr);
    auto* view = crossing->GetComponent<route::CrossingView>();
    std::vector<engine::MeshRenderer*> lamps;
    // Looks at the direct children of the crossing and picks the lamps by name. The pointers stay
    // good for the whole test, as nothing is destroyed in it.
    for (engine::Transform* t : crossing->transform().children())
        if (t->gameObject().name() == "CrossingLamp")
            lamps.push_back(t->gameObject().GetComponent<engine::MeshRenderer>());
    ASSERT_EQ(lamps.size(), 4u);
    auto lit = [&] {
        int n = 0;
        // The comparison adds 1 for each lamp whose red is above a half, so the result is the
        // number of lamps lit.
        for (auto* l : lamps) n += l->material.color.r > 0.5f;
        return n;
    };
    w.world.Step(1.0 / 60);
    EXPECT_FALSE(view->blinking());
    EXPECT_EQ(lit(), 0);

    engine::Transform& arm = w.world.FindByPath("Crossing1/BarrierLeft")->transform();
    const Vec3 raised = arm.localEulerAngles();
    // Setting the roll to 0 lays the arm down while its yaw is kept. Nothing else is told about
    // it: the view has to notice from the arm's transform that the barrier is down.
    arm.SetLocalEulerAngles({0, raised.y, 0});
    std::vector<int> seen;
    // 90 frames are a second and a half, long enough to take in changes from one pair to the
    // other. Exactly two lamps must be lit in every frame, so there may be no dark or fully lit
    // frame at a change.
    for (int i = 0; i < 90; ++i) {
        w.world.Step(1.0 / 60);
        seen.push_back(lit());
    }
    EXPECT_TRUE(view->blinking());
    // Half the lamps at a time, and the other half half a second later.
    for (int n : seen) EXPECT_EQ(n, 2);
    // Counting cannot tell which pair is lit, so one lamp is followed: 30 frames, or half a
    // second, later it must be in the opposite state.
    const bool firstPair = lamps[0]->material.color.r > 0.5f;
    for (int i = 0; i < 30; ++i) w.world.Step(1.0 / 60);
    EXPECT_NE(lamps[0]->material.color.r > 0.5f, firstPair);

    arm.SetLocalEulerAngles(raised);
    w.world.Step(1.0 / 60);
    EXPECT_FALSE(view->blinking());
    EXPECT_EQ(lit(), 0);
}

// ----- bridges, earthworks, towns and atmospheres

// A straight line of 1600 m for the land's shapes.
std::string Straight(const std::string& items) {
    // `items` follows the stations array and must begin with a comma or be empty. The line starts
    // at the origin with heading 0, so it runs along z at x = 0: an "at" of 800 is z = 800, and
    // the right-hand side is positive x.
    return R"({"track": {"start": {"position": [0, 0, 0], "heading": 0},
                         "pieces": [{"name": "Main", "kind": "straight", "length": 1600}]},
               "stations": [{"name": "S", "at": 40}])" +
           items + "}";
}

// Heights of the drawn ground within `radius` of `p` across the land.
std::vector<float> GroundAround(RouteWorld& w, Vec3 p, float radius) {
    // Reads the heights from the vertices actually drawn, not from a height function. The result
    // is empty when no vertex falls within the radius, so callers have to check before taking a
    // minimum or maximum.
    std::vector<float> out;
    for (auto* r : w.view->gameObject().GetComponentsInChildren<engine::MeshRenderer>()) {
        const auto& mesh = r->resolvedMesh();
        if (!mesh || mesh->name != "track_ground") continue;
        const engine::Mat4 toWorld = r->transform().localToWorld();
        for (const engine::Vertex& v : mesh->vertices) {
            const Vec3 q(toWorld * engine::Vec4(v.position, 1));
            if (std::hypot(q.x - p.x, q.z - p.z) < radius) out.push_back(q.y);
        }
    }
    return out;
}

TEST(RouteViews, ARiverBridgeCarvesItsValleyAndTheWaterLiesInIt) {
    // A bridge's "at" is its middle: 800 with a length of 80 spans z from 760 to 840.
    RouteWorld w(true, Straight(R"(, "bridges": [{"name": "B", "at": 800, "length": 80,
                                                  "view": true}])"));
    ASSERT_TRUE(w.loaded);
    GameObject* bridge = w.world.Find("B");
    ASSERT_NE(bridge, nullptr);
    // The order of the components matters to the checks below: the bridge's own mesh comes first,
    // the river second.
    const auto renderers = bridge->GetComponents<engine::MeshRenderer>();
    ASSERT_EQ(renderers.size(), 2u) << "the bridge and its river";
    EXPECT_GT(MeshVertices(*renderers[0]), 500u);
    EXPECT_EQ(renderers[1]->material.texture, "water");
    // Under the span the land falls to the river bed; away from it the land is at the line.
    for (float across : {-25.0f, 25.0f}) {
        SCOPED_TRACE(across);
        const std::vector<float> under = GroundAround(w, {across, 0, 800}, 8);
        ASSERT_FALSE(under.empty());
        // Even the highest vertex found must be below the water, so no part of the sampled valley
        // floor stands dry. The samples lie 25 m to each side, in the open and not under the deck.
        EXPECT_LT(*std::max_element(under.begin(), under.end()), -route::BridgeView::kWaterDepth)
            << "the valley floor is under the water";
        const std::vector<float> away = GroundAround(w, {across, 0, 400}, 8);
        ASSERT_FALSE(away.empty());
        // The same spots 400 m back along the line, far outside the valley: even the lowest vertex
        // stays within 3 m of the line's level.
        EXPECT_GT(*std::min_element(away.begin(), away.end()), -3.0f);
    }
    // Nothing stands in the river.
    for (const TrackView::SceneryItem& item : w.view->scenery())
        EXPECT_GT(std::abs(item.position.z - 800),
                  bridge->GetComponent<route::BridgeView>()->HalfValley())
            << item.kind << " at " << item.position.x << ", " << item.position.z;
    // The camera watches the crossing from the bank.
    GameObject* on = w.world.Find("B_CameraOn");
    ASSERT_NE(on, nullptr);
    auto* fixed = on->GetComponent<TrainStaticCamera>();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->cameraMode, e_CAMERA_MODE::OnPlaceView);
    ASSERT_NE(fixed->_currentTransform, nullptr);
    EXPECT_LT(fixed->_currentTransform->position().y, -1) << "down on the bank";
    // The bridge begins at z = 760, so the object that switches the camera on must stand more than
    // 60 m before it, giving the camera time to take over before the train arrives.
    EXPECT_LT(on->transform().position().z, 760 - 60) << "before the bridge";
    EXPECT_NE(w.world.Find("B_CameraOff"), nullptr);
}

TEST(RouteViews, CuttingsRaiseAndEmbankmentsLowerTheLandBesideTheLine) {
    RouteWorld w(true, Straight(R"(, "cuttings": [{"at": 300, "length": 300, "depth": 10}],
                                    "embankments": [{"at": 900, "length": 300, "height": 6}])"));
    ASSERT_TRUE(w.loaded);
    // With no vertex in range this returns -1e9, and `lowest` returns 1e9. Both values fail each
    // comparison they are used in, so missing ground is reported as a failure and not taken for a
    // good height.
    auto highest = [&](float z, float across) {
        const std::vector<float> g = GroundAround(w, {across, 0, z}, 5);
        return g.empty() ? -1e9f : *std::max_element(g.begin(), g.end());
    };
    auto lowest = [&](float z, float across) {
        const std::vector<float> g = GroundAround(w, {across, 0, z}, 5);
        return g.empty() ? 1e9f : *std::min_element(g.begin(), g.end());
    };
    // Here "at" is the start of the item and not its middle: the cutting runs from 300 to 600 and
    // the bank from 900 to 1200, so 450 and 1050 are their midpoints, where the depth and the
    // height are complete. Both sides of the line are checked.
    for (float side : {-1.0f, 1.0f}) {
        SCOPED_TRACE(side);
        EXPECT_GT(highest(450, side * 18), 7) << "the cutting's walls";
        EXPECT_LT(lowest(1050, side * 20), -5) << "the land below the bank";
    }
    // The line itself stays on its level, the ballast's shoulders at the ground beside it.
    EXPECT_LT(std::abs(lowest(450, 3.0f) + 0.6f), 1.0f);
    // Adding 0.6 centres the allowed range on a level 0.6 m below the line, so heights from -1.6
    // to 0.4 pass. At 3 m from the line, neither the cutting nor the bank may move the ground out
    // of it.
    EXPECT_LT(std::abs(highest(1050, 3.0f) + 0.6f), 1.0f);
}

TEST(RouteViews, ATownLaysStreetsOfHousesBesideTheLine) {
    RouteWorld with(true, Straight(R"(, "towns": [{"at": 700, "length": 300, "side": "right",
                                                   "streets": 2}])"));
    ASSERT_TRUE(with.loaded);
    int right = 0, left = 0;
    for (const TrackView::SceneryItem& item : with.view->scenery()) {
        if (item.kind != "townhouse") continue;
        // A town's "at" is its middle, so 300 m around 700 reaches from 550 to 850. The tolerance
        // of 160 leaves 10 m beyond each end.
        EXPECT_NEAR(item.position.z, 700, 160) << "within the town";
        // The line runs along x = 0, so |x| is the distance to it. The clearance is counted from
        // the edge of the house, not its centre, with a centimetre for rounding.
        EXPECT_GT(std::abs(item.position.x), TrackView::kSceneryClearance + item.radius - 0.01f);
        (item.position.x > 0 ? right : left)++;
    }
    EXPECT_GT(right, 30) << "two streets, houses both sides of each";
    EXPECT_EQ(left, 0) << "the town is on the right";
    // The land is flat there.
    const std::vector<float> ground = GroundAround(with, {50, 0, 700}, 40);
    ASSERT_FALSE(ground.empty());
    // Compares the highest and lowest vertex with each other and not with the line, so the town
    // may lie at any level as long as it is even to within 1.5 m.
    EXPECT_LT(*std::max_element(ground.begin(), ground.end()) -
                  *std::min_element(ground.begin(), ground.end()),
              1.5f);
}

TEST(RouteViews, TheAtmosphereMakesTheSunAndTheSky) {
    // This world just serves the loader. The expected values come from the same themes.json the
    // route is built from, so retuning an atmosphere there does not break the test.
    engine::World reader;
    const auto atmospheres =
        route::LoadAtmospheres(std::string(PR_CONTENT_DIR) + "/themes.json", reader);
    for (const char* name : {"clear", "overcast", "fog", "dusk", "night"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(atmospheres.count(name), 1u);
        // Built without meshes: the sun and the sky must be there in a headless world too.
        RouteWorld w(false,
                     Straight(std::string(R"(, "scenery": {"atmosphere": ")") + name + R"("})"));
        ASSERT_TRUE(w.loaded);
        const route::Atmosphere& a = atmospheres.at(name).atmosphere;
        GameObject* sun = w.world.Find("Sun");
        ASSERT_NE(sun, nullptr);
        auto* light = sun->GetComponent<engine::Light>();
        ASSERT_NE(light, nullptr);
        EXPECT_FLOAT_EQ(light->intensity, a.sunIntensity);
        EXPECT_NEAR(
            std::abs(glm::dot(sun->transform().rotation(), engine::EulerDegrees(a.sunRotation))), 1,
            1e-5);
        auto* sky = w.world.Find("Sky")->GetComponent<engine::RenderSettings>();
        ASSERT_NE(sky, nullptr);
        EXPECT_FLOAT_EQ(sky->fogEnd, a.sky.fogEnd);
        EXPECT_FLOAT_EQ(sky->skyTop.b, a.sky.skyTop.b);
        auto* night = w.world.Find("Sky")->GetComponent<route::NightLights>();
        // The component is expected exactly when the atmosphere lights windows or head lamps. A
        // daytime sky without either must not carry it, so both its presence and its absence are
        // checked.
        EXPECT_EQ(night != nullptr, a.litWindows || a.headLights);
        if (night) {
            EXPECT_EQ(night->headLamps, a.headLights);
        }
    }
    // Darker skies for dusk and night, fog closing in for fog.
    EXPECT_LT(atmospheres.at("night").atmosphere.sky.skyTop.b, 0.2f);
    // Fog must end at less than half the distance of a clear day, a relation that holds whatever
    // the exact figures are.
    EXPECT_LT(atmospheres.at("fog").atmosphere.sky.fogEnd,
              atmospheres.at("clear").atmosphere.sky.fogEnd / 2);
}

TEST(RouteViews, AnUnknownAtmosphereIsRefused) {
    // The world is set up by hand because RouteWorld records a failed load as a test failure, and
    // here the load has to fail.
    engine::World world;
    world.MakeActive();
    world.Provide(std::make_unique<engine::PhysicsSystem>(world));
    const std::string dir = ContentDir();
    Write(fs::path(dir) / "routes" / "air.json",
          Straight(R"(, "scenery": {"atmosphere": "smog"})"));
    Write(fs::path(dir) / "scenes" / "Air.json",
          R"({"builders": [{"builder": "route", "file": "routes/air.json"}]})");
    world.scenes().SetContentDir(dir);
    world.scenes().SetBuildList({"Air"});
    route::RegisterRouteBuilder(world.scenes());
    std::string error;
    EXPECT_FALSE(world.scenes().LoadSceneNow("Air", &error));
    // The message must name the file, the key and the refused value, and also "clear", a valid
    // name that shows the reader what could be written instead.
    for (const char* m : {"air.json", "atmosphere", "'smog'", "clear"})
        EXPECT_NE(error.find(m), std::string::npos) << m << " not in: " << error;
}

TEST(RouteViews, NightLightsLightTheTrainsWindowsAndLamps) {
    // The two runs differ in the head lamps alone: at dusk the windows are lit and the lamps stay
    // off, at night both are on.
    for (bool lamps : {false, true}) {
        SCOPED_TRACE(lamps ? "night" : "dusk");
        train_world::TrainWorld w;
        ASSERT_NE(w.train, nullptr);
        // The component is added and set before the first frames run, so that it finds its final
        // settings when it acts on the train.
        auto& night = w.world.CreateGameObject("Sky").AddComponent<route::NightLights>();
        night.headLamps = lamps;
        w.Frame(2);
        std::vector<engine::MeshRenderer*> windows;
        for (auto* r :
             w.manager->_CurrentTrainObject->GetComponentsInChildren<engine::MeshRenderer>())
            if (r->gameObject().name() == "Windows") windows.push_back(r);
        // One set of windows for the engine and one for each coach, so a train with three coaches
        // has 4. This also keeps the loop below from passing on an empty list.
        ASSERT_EQ(windows.size(), 1u + w.spawned().look.coaches) << "every vehicle's windows";
        for (auto* r : windows) {
            EXPECT_TRUE(r->material.unlit) << "lit from inside";
            EXPECT_GT(r->material.color.r, 0.9f);
        }
        // The lamps must be on or off as the component was told, and the game manager's own flag
        // must agree, or the player's first press of the light button would do nothing visible.
        for (engine::GameObject* lamp : w.train->_TrainLights) EXPECT_EQ(lamp->activeSelf(), lamps);
        EXPECT_EQ(w.gm->isLightsOn, lamps) << "the light button switches them off from there";
        // Switching the windows off again must undo the unlit material on the very same renderers
        // collected above.
        LightTrainWindows(*w.manager->_CurrentTrainObject, false);
        for (auto* r : windows) EXPECT_FALSE(r->material.unlit) << "dark glass by day";
    }
}

// The hill over a tunnel wears the land's grass: snow on a winter line, not a meadow's green.
TEST(RouteViews, TunnelHillTakesTheThemesGrass) {
    // Themes with different grass are tried, so a hill with one fixed green could not pass for all
    // of them.
    for (const char* theme : {"meadow", "coast", "snow"}) {
        SCOPED_TRACE(theme);
        // Puts a scenery block at the front of the small route: the new text supplies the opening
        // brace and ends in a comma, and substr(1) drops the route's own brace. This works because
        // kSmallRoute begins with that brace, with no space or line break before it.
        const std::string text = std::string(R"({"scenery": {"seed": 5, "theme": ")") + theme +
                                 R"("},)" + std::string(kSmallRoute).substr(1);
        RouteWorld w(true, text);
        ASSERT_TRUE(w.loaded);
        ASSERT_NE(w.view->palette(), nullptr);
        const engine::Color grass = w.view->palette()->grassNear;
        const engine::Mesh* hill = nullptr;
        // The tunnel has several renderers, so the hill is found by the name of its mesh. The
        // plain pointer does not keep the mesh alive; it stays good because the renderer holding
        // it lives as long as `w`.
        for (auto* r : w.world.FindByPath("Tunnel1")->GetComponents<engine::MeshRenderer>())
            if (r->resolvedMesh() && r->resolvedMesh()->name == "tunnel_hill")
                hill = r->resolvedMesh().get();
        ASSERT_NE(hill, nullptr);
        // Counts the vertices whose red, green and blue are each within 0.08 of the theme's near
        // grass. More than a quarter must match, so of 400 vertices at least 101, which leaves
        // room for shading and for other colours on the hill.
        std::size_t grassy = 0;
        for (const auto& v : hill->vertices)
            grassy += std::abs(v.color.r - grass.r) < 0.08f &&
                      std::abs(v.color.g - grass.g) < 0.08f &&
                      std::abs(v.color.b - grass.b) < 0.08f;
        EXPECT_GT(grassy, hill->vertices.size() / 4)
            << grassy << " of " << hill->vertices.size() << " vertices in the theme's grass";
    }
}

// ----- pictures, when a GL ES context can be had

// A camera placed in the frame of a named object of the route.
struct Shot {
    // The names are plain pointers and are not copied, so the strings behind them must live until
    // the pictures are taken. `offset` is in the anchor's own frame, `euler` in degrees relative
    // to its heading.
    const char* file;
    const char* anchor;
    Vec3 offset;
    Vec3 euler;
};

// Takes each picture in turn and raises *maxDrawCalls to the highest count seen, so the caller
// must set it first, usually to 0. A missing anchor ends this function alone: the caller carries
// on with the count reached so far.
void Photograph(RouteWorld& w, engine::Window& window, const std::vector<Shot>& shots,
                int* maxDrawCalls) {
    GameObject& eye = w.world.CreateGameObject("ShotCamera");
    auto& camera = eye.AddComponent<engine::Camera>();
    camera.farClipPlane = 700;
    GameObject& sun = w.world.CreateGameObject("Sun");
    sun.transform().SetEulerAngles({50, 30, 0});
    sun.AddComponent<engine::Light>();
    for (const Shot& s : shots) {
        GameObject* anchor = w.world.FindByPath(s.anchor);
        ASSERT_NE(anchor, nullptr) << s.anchor;
        const engine::Transform& a = anchor->transform();
        eye.transform().SetPosition(a.TransformPoint(s.offset));
        // Of the anchor's rotation just the heading is used, so a gradient does not tilt the
        // picture. The shot's own angles are applied within that heading, which lets the same
        // angles work wherever the line has turned to.
        eye.transform().SetRotation(engine::EulerDegrees({0, a.eulerAngles().y, 0}) *
                                    engine::EulerDegrees(s.euler));
        window.PollEvents(w.world);
        // The frame is stepped after the camera has been moved, so the picture and the statistics
        // read below belong to this shot and not to the one before.
        w.world.Step(1.0 / 60);
        const std::string out = std::string(PR_TEST_BINARY_DIR) + "/" + s.file;
        std::string error;
        EXPECT_TRUE(w.renderer->SaveScreenshot(out, &error)) << error;
        const engine::RenderStats& st = w.renderer->stats();
        std::printf("%s: %d draw calls, %d objects drawn, %d culled, %ld triangles\n", s.file,
                    st.drawCalls, st.objectsDrawn, st.objectsCulled, st.triangles);
        *maxDrawCalls = std::max(*maxDrawCalls, st.drawCalls);
    }
}

std::unique_ptr<engine::Window> OffscreenWindow() {
    // The last argument 0 keeps a driver that is already set in the environment, so a developer
    // can choose another one. It has to come before the window is created, when the variable is
    // read.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    auto window = engine::Window::Create({}, &error);
    // Having no graphics context is not an error here: the reason is printed and null returned,
    // and the picture tests skip themselves.
    if (!window) std::printf("no GL ES context (%s)\n", error.c_str());
    return window;
}

TEST(RouteViewsPicture, SmallRouteDrawsInFewCalls) {
    auto window = OffscreenWindow();
    if (!window) GTEST_SKIP() << "no GL ES context";
    // No meshes are asked for, yet they are built because the world has a renderer, which the
    // check on the chunks confirms. The window is declared before the world, so it is destroyed
    // after the renderer that draws to it.
    RouteWorld w(false, kSmallRoute, window.get());
    ASSERT_TRUE(w.loaded);
    ASSERT_NE(w.renderer, nullptr);
    EXPECT_GT(w.view->summary().chunks, 0);
    int maxCalls = 0;
    Photograph(w, *window,
               {{"route_station.png", "Station1", {0, 3.2f, -45}, {5, 0, 0}},
                {"route_crossing.png", "Crossing1", {9, 5, -40}, {8, -12, 0}},
                {"route_tunnel.png", "Tunnel1", {3, 4, -60}, {4, -3, 0}},
                {"route_junction.png", "Junction1_Approach", {0, 1, -45}, {-2, 0, 0}},
                {"route_overview.png", "Station1", {-140, 90, -80}, {30, 45, 0}},
                {"route_crossing_close.png", "Crossing1", {-9, 2.2f, -16}, {8, 25, 0}},
                {"route_inside_tunnel.png", "Tunnel1", {0.5f, 3, 40}, {2, 0, 0}},
                {"route_buffer.png", "BufferStop", {1.5f, 0.5f, -12}, {6, -6, 0}},
                {"route_rocks.png", "Rocks", {-1.5f, 0.5f, -14}, {6, 6, 0}},
                {"route_truck.png", "Truck", {-6, 1.0f, -16}, {4, 18, 0}},
                {"route_platform.png", "Station2_Platform", {-3, 1.5f, -50}, {3, 10, 0}}},
               &maxCalls);
    // The limit holds for the most expensive single picture, not for the sum of them all.
    EXPECT_LT(maxCalls, 300);
}

TEST(RouteViewsPicture, Level1RouteStaysUnderThreeHundredCalls) {
    auto window = OffscreenWindow();
    if (!window) GTEST_SKIP() << "no GL ES context";
    std::ifstream in(std::string(PR_CONTENT_DIR) + "/routes/level1.json");
    ASSERT_TRUE(in.good());
    // Reads the whole file into a string. The extra parentheses around the first iterator are
    // needed: without them the statement would be parsed as the declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RouteWorld w(false, text, window.get());
    ASSERT_TRUE(w.loaded);
    std::printf("level 1: %d chunks, %d renderers, built in %.1f ms\n", w.view->summary().chunks,
                w.view->summary().renderers, w.view->summary().buildMilliseconds);
    int maxCalls = 0;
    Photograph(w, *window,
               {{"level1_start.png", "Station1", {0, 3.4f, -30}, {5, 0, 0}},
                {"level1_tunnel.png", "Tunnel1", {2, 4, -70}, {5, -2, 0}},
                {"level1_high.png", "Crossing1", {-160, 150, -250}, {28, 35, 0}}},
               &maxCalls);
    EXPECT_LT(maxCalls, 300);
}

TEST(RouteViewsPicture, EveryLevelsRouteStaysUnderThreeHundredCalls) {
    auto window = OffscreenWindow();
    if (!window) GTEST_SKIP() << "no GL ES context";
    // Each entry of the folder is taken as a route, so a new level is covered without a change
    // here. It also means that nothing but route files may be kept there. One window serves all
    // the worlds, which are built and destroyed one after another.
    for (const auto& entry : fs::directory_iterator(fs::path(PR_CONTENT_DIR) / "routes")) {
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        RouteWorld w(false, text, window.get());
        ASSERT_TRUE(w.loaded);
        int maxCalls = 0;
        // The names are kept in local strings because a Shot stores bare pointers; the result of a
        // temporary's c_str() would be dangling by the time the picture is saved.
        const std::string start = name + "_start.png", high = name + "_high.png";
        // A route without stations (the race's) is seen from where its train starts.
        const bool stations = w.world.FindByPath("Station2") != nullptr;
        // Station2 decides for both pictures: a route lacking it is seen from TrainPos in each,
        // even if it had a single station.
        Photograph(
            w, *window,
            {{start.c_str(), stations ? "Station1" : "TrainPos", {0, 3.4f, -30}, {5, 0, 0}},
             {high.c_str(), stations ? "Station2" : "TrainPos", {-160, 150, -250}, {28, 35, 0}}},
            &maxCalls);
        EXPECT_LT(maxCalls, 300);
    }
}

TEST(RouteViewsPicture, ThemesGiveTheLineItsLook) {
    auto window = OffscreenWindow();
    if (!window) GTEST_SKIP() << "no GL ES context";
    for (const char* theme : {"forest", "town", "coast", "snow"}) {
        SCOPED_TRACE(theme);
        // The theme is put in front of the small route in the same way as for the tunnel hill, so
        // the line itself is identical in all the pictures and just its look differs.
        const std::string text = std::string(R"({"scenery": {"seed": 5, "theme": ")") + theme +
                                 R"("},)" + std::string(kSmallRoute).substr(1);
        RouteWorld w(false, text, window.get());
        ASSERT_TRUE(w.loaded);
        EXPECT_EQ(w.view->theme, theme);
        const std::string near = std::string("theme_") + theme + ".png";
        const std::string high = std::string("theme_") + theme + "_high.png";
        int maxCalls = 0;
        Photograph(w, *window,
                   {{near.c_str(), "Crossing1", {0, 3.2f, -70}, {4, 0, 0}},
                    {high.c_str(), "Station2", {-160, 110, -160}, {30, 40, 0}}},
                   &maxCalls);
        // Scenery differs from theme to theme and so does the number of draw calls, so each theme
        // is held to the limit on its own.
        EXPECT_LT(maxCalls, 300);
    }
}

}  // namespace

// The look of a route: the track with its ballast, sleepers and rails, the land either side
// with its scenery, and the platforms, crossings, barrier arms, junction arrows, tunnels and
// obstacles the route builder places. Everything is made in code from the mesh kit, merged or
// instanced per stretch of line so a long route stays cheap to draw.
//
// Views build their meshes only in a world that draws (one with a Renderer), or when the world
// provides engine::MeshViewSettings asking for them; a headless game builds nothing heavy. The
// arrows are the exception: the junction indicator tints their material headless too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_views.h"

namespace engine {
class Track;
class World;
class MeshRenderer;
}  // namespace engine

namespace route {

using engine::ViewsBuildMeshes;

// A platform beside the track, `length` metres centred on the object, with its shelter,
// station building, name board, benches and lamps. The object stands beside the track, on the
// platform's side, facing along the line.
class StationPlatformView : public engine::Component {
  public:
    float length = 120;
    bool leftSide = true;

    void Start() override;
    std::size_t vertexCount() const { return vertices_; }

    static void Describe(engine::Fields<StationPlatformView>& f) {
        f("length", &StationPlatformView::length)("leftSide", &StationPlatformView::leftSide);
    }

  private:
    std::size_t vertices_ = 0;
};

// A road across the track at the object (which faces along the line): the road both ways, the
// deck between the rails, crossing boards with lamps that blink while a barrier is down.
class CrossingView : public engine::Component {
  public:
    static constexpr float kRoadReach = 40;  // metres each side of the track
    static constexpr float kRoadWidth = 6;

    void Start() override;
    void Update() override;
    std::size_t vertexCount() const { return vertices_; }
    bool blinking() const { return blinking_; }

  private:
    std::size_t vertices_ = 0;
    std::vector<engine::MeshRenderer*> lamps_;
    std::vector<engine::Transform*> arms_;
    std::vector<engine::Quat> armsAtRest_;
    float blinkClock_ = 0;
    bool blinking_ = false;
};

// A striped barrier arm along the object's +z from a pivot at its origin, so turning the object
// about x raises and lowers it; its post stands beside it and does not turn.
class BarrierArmView : public engine::Component {
  public:
    static constexpr float kArmLength = 4.2f;

    void Start() override;
    std::size_t vertexCount() const { return vertices_; }

  private:
    std::size_t vertices_ = 0;
};

// A flat arrow sign facing an approaching train; the junction indicator lights it by setting
// its MeshRenderer's material colour (the mesh itself is white). The three arrows of a junction
// sit side by side: left, straight, right.
class ArrowView : public engine::Component {
  public:
    std::string direction = "Straight";  // Straight, Left or Right

    void Awake() override;
    void Start() override;

    static void Describe(engine::Fields<ArrowView>& f) { f("direction", &ArrowView::direction); }
};

// A tunnel following the track for `length` metres from the object: a dark arch inside, a
// stone portal at each end and the hill it runs through.
class TunnelView : public engine::Component {
  public:
    float length = 200;

    void Start() override;
    std::size_t vertexCount() const { return vertices_; }

    static void Describe(engine::Fields<TunnelView>& f) { f("length", &TunnelView::length); }

  private:
    std::size_t vertices_ = 0;
};

// What blocks the line: a buffer stop, fallen rocks or a stalled truck, centred on the object
// (which sits 1.5 m above the rail head, the middle of its collider).
class ObstacleView : public engine::Component {
  public:
    std::string model = "buffer";  // buffer, rocks or truck

    void Start() override;

    static void Describe(engine::Fields<ObstacleView>& f) { f("model", &ObstacleView::model); }
};

// The whole line and the land it runs through, built once on Start from the physics track
// `trackName`: rails, sleepers and ballast on every piece, a strip of rolling ground either
// side, and scenery scattered from `seed` in rings away from the track (poles and fences near,
// trees and houses in the middle, hills far off), clear of platforms, roads and tunnels.
class TrackView : public engine::Component {
  public:
    std::string trackName = "Track";
    int seed = 1;
    // meadow, forest, town, coast, snow or night (meadow with lit windows)
    std::string theme = "meadow";
    float treeDensity = 1;
    float bushDensity = 1;
    float buildingDensity = 1;
    float fenceDensity = 1;
    float poleSpacing = 50;  // metres between telegraph poles; 0 for none
    float hilliness = 1;
    float terrainWidth = 300;  // metres of ground each side
    float chunkLength = 250;   // metres of line per batch of meshes

    static constexpr float kGauge = 1.435f;
    static constexpr float kRailHeight = 0.172f;
    static constexpr float kSleeperSpacing = 0.6f;
    static constexpr float kSceneryClearance = 6.5f;  // from the centreline of any track

    struct SceneryItem {
        std::string kind;  // tree, pine, bush, pole, fence, house, barn, rock
        engine::Vec3 position;
        float radius;  // of its footprint
    };
    // What Start built, for tools and tests.
    struct Summary {
        int chunks = 0;
        std::size_t groundVertices = 0;
        std::size_t ballastVertices = 0;
        std::size_t sleepers = 0;
        std::size_t railPieces = 0;  // straight pieces of rail, placed like the sleepers
        std::size_t sceneryInstances = 0;
        int renderers = 0;
        double buildMilliseconds = 0;
    };

    void Start() override;

    const Summary& summary() const { return summary_; }
    const std::vector<SceneryItem>& scenery() const { return scenery_; }
    // The top of each rail's head along every piece, as the rails were swept.
    const std::vector<std::vector<engine::Vec3>>& railLines() const { return railLines_; }

    static void Describe(engine::Fields<TrackView>& f) {
        f("trackName", &TrackView::trackName)("seed", &TrackView::seed)("theme", &TrackView::theme)(
            "treeDensity", &TrackView::treeDensity)("bushDensity", &TrackView::bushDensity)(
            "buildingDensity", &TrackView::buildingDensity)(
            "fenceDensity", &TrackView::fenceDensity)("poleSpacing", &TrackView::poleSpacing)(
            "hilliness", &TrackView::hilliness)("terrainWidth", &TrackView::terrainWidth)(
            "chunkLength", &TrackView::chunkLength);
    }

  private:
    void Build(const engine::Track& track);

    Summary summary_;
    std::vector<SceneryItem> scenery_;
    std::vector<std::vector<engine::Vec3>> railLines_;
};

}  // namespace route

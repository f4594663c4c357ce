// The look of a route: the track with its ballast, sleepers and rails, the land either side
// with its scenery, and the platforms, crossings, barrier arms, junction arrows, tunnels and
// obstacles the route builder places. Everything is made in code from the mesh kit, merged or
// instanced per stretch of line so a long route stays cheap to draw.
//
// Views build their meshes only in a world that draws (one with a Renderer), or when the world
// provides engine::MeshViewSettings asking for them; a headless game builds nothing heavy. The
// arrows are the exception: the junction indicator tints their material headless too.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/render/environment.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_views.h"

namespace engine {
class Track;
class World;
class MeshRenderer;
}  // namespace engine

namespace route {

using engine::ViewsBuildMeshes;

// The colours and scenery mix of a theme, authored by name in content/themes.json.
struct Palette {
    engine::Color grassNear, grassFar, verge, woodsFloor, rock, sand;
    std::array<engine::Color, 3> fields;  // straw, ploughed, young crop
    std::array<engine::Color, 3> leaves, pine;
    engine::Color trunk;
    std::array<engine::Color, 2> bush;
    std::array<engine::Color, 4> walls;
    std::array<engine::Color, 3> roofs;
    engine::Color sleeper, railSide, railTop;
    engine::Color fence;
    float woodsAbove = 0, villageBelow = 0;  // biome thresholds of the low-frequency noise
    float pineShare = 0;                     // of trees in the open
    float houses = 0;                        // how built up the villages are
    bool coast = false, snow = false, litWindows = false;

    static void Describe(engine::Fields<Palette>& f);
};

// The themes of a themes file by name. A theme with "base" starts from that theme; one without
// gives every field. A file that cannot be used is refused with a ContentError naming the file,
// the theme and the field.
std::map<std::string, Palette> LoadThemes(const std::string& path, engine::World& world);
// The themes of the world's content folder (themes.json).
std::map<std::string, Palette> LoadContentThemes(engine::World& world);

// The light and air of a level, authored by name in the themes file's "atmospheres": the sun
// (its direction as Euler degrees, colour and strength), the sky with its ambient light and
// fog, and whether it is dark enough for lit windows and the train's head lamps.
struct Atmosphere {
    engine::Vec3 sunRotation{0, 0, 0};
    engine::Color sunColor;
    float sunIntensity = 1;
    engine::Environment sky;
    bool litWindows = false;
    bool headLights = false;

    static void Describe(engine::Fields<Atmosphere>& f);
};

// The atmospheres of a themes file by name, each as read (`atmosphere`) and as its resolved
// JSON (`json`, every field given, for the scene objects made from it). One with "base" starts
// from that one and changes what it lists ("sky" field by field).
struct AtmosphereEntry {
    Atmosphere atmosphere;
    engine::Json json;
};
std::map<std::string, AtmosphereEntry> LoadAtmospheres(const std::string& path,
                                                       engine::World& world);

// A dark atmosphere's lights on the trains: their windows lit from inside and, at night, the
// head lamps on (the light button still switches them). Each train is lit once it is there.
class NightLights : public engine::Component {
  public:
    bool trainWindows = true;
    bool headLamps = false;

    void LateUpdate() override;

    static void Describe(engine::Fields<NightLights>& f) {
        f("trainWindows", &NightLights::trainWindows)("headLamps", &NightLights::headLamps);
    }

  private:
    std::vector<engine::GameObject*> lit_;
};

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

// A girder bridge carrying the line for `length` metres centred on the object (which faces
// along the line): a deck under the ballast, plate girders either side, a truss over a long
// span, piers and abutments down to the river bed, and the river's water when `water`. The
// track view carves the valley under it.
class BridgeView : public engine::Component {
  public:
    float length = 60;
    bool water = true;
    static constexpr float kBedDepth = 8.5f;    // river bed below the rail head
    static constexpr float kWaterDepth = 5.8f;  // water surface below the rail head
    static constexpr float kWaterReach = 320;   // metres of river each side of the line

    void Start() override;
    std::size_t vertexCount() const { return vertices_; }
    // Half the valley's width at the river bed: the span less the abutments.
    float HalfValley() const { return length * 0.5f - 5; }

    static void Describe(engine::Fields<BridgeView>& f) {
        f("length", &BridgeView::length)("water", &BridgeView::water);
    }

  private:
    std::size_t vertices_ = 0;
};

// Earthworks for `length` metres from the object along the line: a cutting (`height` above 0:
// the land rises to walls that high either side) or an embankment (below 0: the line runs on a
// bank that high over the land). The track view shapes the land by it.
class Earthwork : public engine::Component {
  public:
    float length = 300;
    float height = 8;

    static void Describe(engine::Fields<Earthwork>& f) {
        f("length", &Earthwork::length)("height", &Earthwork::height);
    }
};

// A town of `length` metres centred on the object: `streets` streets (1 or 2) beside the line
// on `side` (0 left, 1 right, 2 both), lined with houses facing them. The track view lays the
// streets and houses and keeps the land flat there.
class TownView : public engine::Component {
  public:
    float length = 300;
    int side = 2;
    int streets = 2;
    int seed = 1;

    static void Describe(engine::Fields<TownView>& f) {
        f("length", &TownView::length)("side", &TownView::side)("streets", &TownView::streets)(
            "seed", &TownView::seed);
    }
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
    // a theme of content/themes.json (meadow, forest, town, coast, snow, night...)
    std::string theme = "meadow";
    // an atmosphere of content/themes.json (clear, overcast, fog, dusk, night...)
    std::string atmosphere = "clear";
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
        std::string kind;  // tree, pine, bush, pole, fence, house, barn, rock, townhouse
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

    // The look of `theme`, as the route builder read it from the themes file; without one,
    // Start reads the content folder's themes.
    void SetPalette(const Palette& palette) { palette_ = palette; }
    // The look the builder set, or null before Start reads one itself.
    const Palette* palette() const { return palette_ ? &*palette_ : nullptr; }
    // The houses' windows lit, whatever the theme says: the atmosphere is dark.
    void LightWindows() { lightWindows_ = true; }

    const Summary& summary() const { return summary_; }
    const std::vector<SceneryItem>& scenery() const { return scenery_; }
    // The top of each rail's head along every piece, as the rails were swept.
    const std::vector<std::vector<engine::Vec3>>& railLines() const { return railLines_; }

    static void Describe(engine::Fields<TrackView>& f) {
        f("trackName", &TrackView::trackName)("seed", &TrackView::seed)("theme", &TrackView::theme)(
            "atmosphere", &TrackView::atmosphere)("treeDensity", &TrackView::treeDensity)(
            "bushDensity", &TrackView::bushDensity)("buildingDensity", &TrackView::buildingDensity)(
            "fenceDensity", &TrackView::fenceDensity)("poleSpacing", &TrackView::poleSpacing)(
            "hilliness", &TrackView::hilliness)("terrainWidth", &TrackView::terrainWidth)(
            "chunkLength", &TrackView::chunkLength);
    }

  private:
    void Build(const engine::Track& track);

    std::optional<Palette> palette_;
    bool lightWindows_ = false;
    Summary summary_;
    std::vector<SceneryItem> scenery_;
    std::vector<std::vector<engine::Vec3>> railLines_;
};

}  // namespace route

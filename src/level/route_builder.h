// Routes: a compact, hand-editable description of a level's line (track pieces, stations,
// zones, crossings, junctions, tunnels, weather, obstacles, scenery), placed by distance along
// the track and expanded into the level scene's objects at load. The format is documented in
// docs/content-format.md.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/physics/track.h"
#include "platform/registry.h"

namespace engine {
class SceneManager;
class World;
}  // namespace engine

namespace route {

// One place on the track, as an item of a route names it.
struct Placement {
    engine::TrackLocation location;
    engine::TrackPose pose;
    double distance = 0;  // along the main line, when the item was placed by distance
};

// The parsed route: the laid track and the items, each still its JSON description.
struct Route {
    std::string file;
    std::vector<engine::TrackPieceDef> pieces;
    std::shared_ptr<engine::Track> track;
    engine::Json doc;
};

// Hands the level's track to the physics while the level's scene is the running one.
class RouteTrack : public engine::Component {
  public:
    static constexpr const char* kTrackName = "Track";
    std::vector<engine::TrackPieceDef> pieces;
    const engine::Track* track() const;
    void Awake() override;
    void OnDestroy() override;

  private:
    bool added_ = false;
};

// Reads and checks a route file; a ContentError names the file, the item and the field.
Route LoadRoute(const std::string& path, engine::World& world);

// Object descriptions (the scene format) for every item of the route, in build order.
std::vector<engine::Json> ExpandRoute(const Route& route, engine::ReadContext& ctx);

// Registers the scene builder "route": {"builder": "route", "file": "routes/level1.json"}.
void RegisterRouteBuilder(engine::SceneManager& scenes);

// The pose `at` metres along the main line, or `at` metres into the named piece.
Placement Place(const engine::Track& track, const engine::Json& item, engine::ReadContext& ctx,
                double extraOffset = 0);

}  // namespace route

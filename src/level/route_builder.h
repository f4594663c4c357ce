// Routes: a compact, hand-editable description of a level's line (track pieces, stations,
// zones, crossings, junctions, tunnels, weather, obstacles, scenery), placed by distance along
// the track and expanded into the level scene's objects at load. The format is documented in
// docs/content-format.md.
#pragma once

#include <memory>
#include <optional>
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

// The line a train drives from the start of the first piece: at each junction of the route it
// takes the branch the junction switches to, elsewhere the enabled guide. Items placed by "at"
// alone count their metres along it.
struct DrivenLine {
    struct Leg {
        int piece = -1;
        double start = 0;  // metres along the line where the piece begins
    };
    std::vector<Leg> legs;
    double length = 0;

    // Metres along the line of a place on it; nothing when the place is off the line.
    std::optional<double> DistanceOf(engine::TrackLocation at) const;
    // The place `distance` metres along the line (clamped to its ends).
    engine::TrackLocation Locate(double distance) const;
    bool Contains(int piece) const;
};

// Walks `track` from piece `first`; `branches` are the pieces junctions switch to.
DrivenLine DriveLine(const engine::Track& track, const std::vector<std::string>& branches,
                     int first = 0);

// The parsed route: the laid track and the items, each still its JSON description.
struct Route {
    std::string file;
    std::vector<engine::TrackPieceDef> pieces;
    std::shared_ptr<engine::Track> track;
    DrivenLine line;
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

// The pose `at` metres along the driven line, or `at` metres into the named piece; then
// `extraOffset` metres on along the rails (along the driven line while on it).
Placement Place(const Route& route, const engine::Json& item, engine::ReadContext& ctx,
                double extraOffset = 0);

}  // namespace route

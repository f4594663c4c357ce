/*
 * Loads a scene into a world of its own as the game does, runs its first frames and compares what
 * stands in it with the route, turning each mismatch into a line of text. The route gives the
 * rails, the line the train drives and the start; zones, stations, junctions and signals are then
 * placed by their distance along that line. Station stops are gathered first, in driving order,
 * because the level's records are compared with them by count and position. A scene that cannot be
 * loaded or has no route ends its check early, while later problems are collected side by side.
 * The store's trains are checked apart from the scenes.
 */
#include "content_checker.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "core/global_variables.h"
#include "frontend/game_services.h"
#include "level/game_play_manager.h"
#include "level/level_data.h"
#include "level/route_builder.h"
#include "level/route_views.h"
#include "level/trigger_zones.h"
#include "platform/physics/collider.h"
#include "platform/physics/consist.h"
#include "platform/physics/physics_system.h"
#include "platform/render/font.h"
#include "platform/render/texture.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "race/train_multiplayer_manager.h"
#include "traffic/computer_traffic.h"
#include "traffic/scenery_hiders.h"
#include "traffic/train_signal_handler.h"
#include "train/track_change_handler.h"
#include "train/train_movement_script.h"
#include "train/train_template.h"

namespace content_check {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::Json;
using engine::Vec3;

namespace {

constexpr double kZoneHeight = 2.5;    // zones stand this far over the rail head
constexpr double kOnTheLine = 1.0;     // m a zone may stray from the rail
constexpr double kBehindStart = 10;    // m behind the start the engine still covers
constexpr double kMinStopZone = 20;    // m a train needs to come to rest in
constexpr double kNearPlatform = 100;  // m from its station a passenger may wait
constexpr double kOnComputerPath = 4;  // m from a computer train's path

// Takes the first builder entry of kind "route" that names a file and joins that to the content
// folder. An empty result means that the scene has no route, which CheckScene reports for levels
// only.
std::string RouteFileOf(const Json& scene, const std::string& contentDir) {
    if (!scene.contains("builders") || !scene["builders"].is_array()) return {};
    for (const Json& b : scene["builders"])
        if (b.is_object() && b.value("builder", "") == "route" && b.contains("file"))
            return (fs::path(contentDir) / b["file"].get<std::string>()).string();
    return {};
}

// Where things are on the route, as the train meets them.
struct Line {
    // Borrowed from the loaded Route, which must outlive this.
    const engine::Track* track = nullptr;
    route::DrivenLine driven;
    engine::TrackLocation start;
    // Stays 0 when the start is not on the driven line.
    double startDistance = 0;
    std::set<int> reachable;  // pieces a train can enter from the start, any branch
    // A race's other trains: each drives its own line from its own start.
    struct Run {
        route::DrivenLine driven;
        double startDistance = 0;
    };
    // Empty except in a race.
    std::vector<Run> others;

    // Gives a location however far away the point is, so a caller that cares must also ask
    // OffLine.
    engine::TrackLocation Nearest(const Vec3& p) const { return track->Nearest(p); }
    // Tries the main line first and then the race's other runs; nothing comes back for a branch
    // that none of them drives. A distance is counted along the line that was found, so it may
    // only be compared with StartFor of the same location.
    std::optional<double> Along(const engine::TrackLocation& at) const {
        if (auto d = driven.DistanceOf(at)) return d;
        for (const Run& run : others)
            if (auto d = run.driven.DistanceOf(at)) return d;
        return std::nullopt;
    }
    // Where the train that drives over `at` started, along its line.
    double StartFor(const engine::TrackLocation& at) const {
        // Searches in the same order as Along, so both speak of the same line. A location on no
        // line gets the main start.
        if (driven.DistanceOf(at)) return startDistance;
        for (const Run& run : others)
            if (run.driven.DistanceOf(at)) return run.startDistance;
        return startDistance;
    }
    // How far a zone stands from where it should, over the rail.
    double OffLine(const Vec3& p, const engine::TrackLocation& at) const {
        // The expected place is 2.5 m from the rail along the track's own up direction, so it
        // leans with the track. A zone 3 m up is 0.5 m off and passes the 1 m limit; one set on
        // the rail itself is 2.5 m off and does not.
        const engine::TrackPose pose = track->PoseAt(at);
        return glm::length(p - (pose.position + pose.up * static_cast<float>(kZoneHeight)));
    }
};

// Collects the piece and all that can be entered from it by following `next`. A piece already in
// the set ends the descent, which keeps a loop in the track from recursing without end.
void Reach(const engine::Track& track, int piece, std::set<int>& out) {
    if (!out.insert(piece).second) return;
    for (int next : track.piece(piece).next) Reach(track, next, out);
}

// Only triggers with one of these components are held to the line; other triggers may stand where
// they like.
bool IsTrainZone(GameObject& g) {
    return g.GetComponent<TriggerPropertiesForTrain>() ||
           g.GetComponent<InstructionTriggerScript>() || g.GetComponent<CharDisableHandler>() ||
           g.GetComponent<ObjectDisableHandler>();
}

// The box's z size is its extent along the rail. Without a box the length is 0, which then fails
// the check for the shortest stop zone.
double ZoneLength(GameObject& g) {
    if (auto* box = g.GetComponent<engine::BoxCollider>()) return box->size().z;
    return 0;
}

// A point's distance from a path of waypoints, across the ground.
double FromPath(const Vec3& p, const std::vector<engine::Transform*>& path) {
    // What a path with fewer than two usable points in a row returns: too far away to count as
    // near anything.
    double best = 1e9;
    // Written as i + 1 < size because size - 1 would wrap around for an empty path.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        // A missing waypoint drops the two segments that touch it; its neighbours are not joined
        // across the gap.
        if (!path[i] || !path[i + 1]) continue;
        const glm::vec2 a(path[i]->position().x, path[i]->position().z);
        const glm::vec2 b(path[i + 1]->position().x, path[i + 1]->position().z);
        const glm::vec2 q(p.x, p.z);
        const glm::vec2 ab = b - a;
        const float len2 = glm::dot(ab, ab);
        // The nearest point of the segment, held between its ends. With a = (0, 0), b = (10, 0)
        // and q = (13, 4), the raw value 1.3 becomes 1, and the distance is that from b, 5. Two
        // waypoints on one spot would divide by zero, so they count as the point a.
        const float t = len2 > 0 ? std::clamp(glm::dot(q - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
        best = std::min(best, static_cast<double>(glm::length(q - (a + ab * t))));
    }
    return best;
}

}  // namespace

// Keeps the order of the build list. A scene without a file is left out silently, so it is not a
// problem.
std::vector<std::string> ScenesWithFiles(const std::string& contentDir) {
    std::vector<std::string> out;
    for (const std::string& scene : GameBuildList())
        if (fs::exists(fs::path(contentDir) / "scenes" / (scene + ".json"))) out.push_back(scene);
    return out;
}

// Fills one report. `loaded` turns true only once the scene is in the world, and the facts stay at
// their defaults for whatever an early return does not get to.
SceneReport CheckScene(const std::string& contentDir, const std::string& scene) {
    SceneReport r;
    r.scene = scene;
    r.file = (fs::path(contentDir) / "scenes" / (scene + ".json")).string();
    auto problem = [&](const std::string& file, const std::string& item, const std::string& what) {
        r.problems.push_back(fmt::format("{}: {}: {}", file, item, what));
    };

    // Global values survive from the scene checked before in the same run and would otherwise
    // colour this one.
    GlobalVariables::RestoreStartValues();
    // "Level2" and "Level12" are levels, 2 and 12; a name such as "LevelSelect" is not, for want
    // of a digit after the word. The cast is needed because isdigit must not be given a negative
    // char.
    const bool level = scene.rfind("Level", 0) == 0 && scene.size() > 5 &&
                       std::isdigit(static_cast<unsigned char>(scene[5]));
    const int number = level ? std::atoi(scene.c_str() + 5) : 0;
    r.isLevel = level;
    if (level) {
        std::string why;
        // Chooses the level before the scene loads, as the game does. An empty result means
        // failure, with the cause in `why`.
        if (PrepareCareerLevel(number, 0, &why).empty()) {
            problem(r.file, "scene", why);
            return r;
        }
    }
    engine::World world;
    world.MakeActive();
    try {
        // An exception is turned into a problem of this scene, so the remaining scenes still get
        // their check.
        InstallGameServices(world, GameServicesOptions{"", false, contentDir});
    } catch (const std::exception& e) {
        problem(r.file, "start", e.what());
        return r;
    }
    std::string error;
    if (!world.scenes().LoadSceneNow(scene, &error)) {
        // Goes in as it is, without the file and item that `problem` would put in front.
        r.problems.push_back(error);
        return r;
    }
    r.loaded = true;
    // The scene's first frames: every component awake and started.
    for (int i = 0; i < 3; ++i) world.Step(1.0 / 60);

    // ----- the route
    Json sceneDoc;
    try {
        // Read once more as plain JSON, because the name of the route file is wanted here, not the
        // objects built from it.
        sceneDoc = engine::LoadJsonFile(r.file);
    } catch (const std::exception& e) {
        problem(r.file, "scene", e.what());
        return r;
    }
    const std::string routeFile = RouteFileOf(sceneDoc, contentDir);
    if (routeFile.empty()) {
        // Pages and other scenes without a route are done at this point; only a level must have
        // one.
        if (level) problem(r.file, "builders", "a level needs a route (a \"route\" builder)");
        return r;
    }
    route::Route rt;
    try {
        // Loads the route for the checker itself, so that its track and line can be asked
        // directly. `rt` has to live to the end of the function, since line.track points into it.
        rt = route::LoadRoute(routeFile, world);
    } catch (const std::exception& e) {
        problem(routeFile, "route", e.what());
        return r;
    }
    Line line;
    line.track = rt.track.get();
    line.driven = rt.line;
    GameObject* spawn = world.FindIncludingInactive("TrainPos");
    if (!spawn) {
        problem(routeFile, "spawn", "there is no \"TrainPos\" for the train to start at");
        return r;
    }
    line.start = line.Nearest(spawn->transform().position());
    // A start off the line is reported but does not end the check; distances are then taken from
    // 0.
    if (auto d = line.Along(line.start))
        line.startDistance = *d;
    else
        problem(routeFile, "spawn", "the train starts off the line it drives");
    Reach(*line.track, line.start.piece, line.reachable);
    // A race's trains stand at their starts of every track variant.
    if (auto* race = world.FindObjectOfType<TrainMultiPlayerManager>(true)) {
        // A copy, as the opponents' starts are appended to it and the race's own list must stay
        // unchanged.
        std::vector<engine::Transform*> starts = race->playerStarts;
        starts.insert(starts.end(), race->opponentStarts.begin(), race->opponentStarts.end());
        for (engine::Transform* s : starts) {
            if (!s) continue;
            const engine::TrackLocation at = line.Nearest(s->position());
            Line::Run run;
            // Each racer drives its own line from the piece it stands on, so that zones on its
            // track variant can be found by Along and count as reachable.
            run.driven = route::DriveLine(*line.track, {}, at.piece);
            run.startDistance = run.driven.DistanceOf(at).value_or(0);
            line.others.push_back(std::move(run));
            Reach(*line.track, at.piece, line.reachable);
        }
    }
    // Zones behind the start on its own piece are out of reach too.
    auto reachable = [&](const engine::TrackLocation& at) {
        // On a driven line the distance decides: with a start at 40 m, a zone at 30 m is still in
        // reach and one at 29 m is not. Off the driven lines it is enough that the piece can be
        // entered by some branch.
        if (auto d = line.Along(at)) return *d >= line.StartFor(at) - kBehindStart;
        return line.reachable.count(at.piece) > 0;
    };

    // ----- every zone the train meets lies on the line, ahead of the start
    for (engine::Collider* c : world.FindObjectsOfType<engine::Collider>(true)) {
        GameObject& g = c->gameObject();
        // Solid colliders and triggers meant for others are passed over.
        if (!c->isTrigger() || !IsTrainZone(g)) continue;
        const Vec3 p = g.transform().position();
        const engine::TrackLocation at = line.Nearest(p);
        const double off = line.OffLine(p, at);
        const std::string item = "zone '" + g.path() + "'";
        // Only one of the two is reported. For a zone far off the rail, the nearest track location
        // says little, so asking whether it can be reached would mislead.
        if (off > kOnTheLine)
            problem(routeFile, item, fmt::format("lies {:.1f} m off the line", off));
        else if (!reachable(at))
            problem(routeFile, item,
                    fmt::format("cannot be reached from the start (on '{}' at {:.0f} m)",
                                line.track->piece(at.piece).name, at.offset));
    }

    // ----- stations: stop zones on the driven line, after the start, long enough
    struct Stop {
        double distance;
        GameObject* zone;
    };
    // In driving order, because zonesOf sorts by distance. The comparisons by index further down
    // rely on this.
    std::vector<Stop> stops;
    std::vector<TriggerPropertiesForTrain*> zones =
        world.FindObjectsOfType<TriggerPropertiesForTrain>(true);
    // Zones of one kind, sorted by distance along the line. One that lies on no driven line gets
    // -1 and so comes first; callers that need the line must drop negative distances, while those
    // that only count take them in. The sort is stable, so zones at equal distance keep the order
    // they were found in.
    auto zonesOf = [&](eTRIGGER_STATE kind) {
        std::vector<std::pair<double, TriggerPropertiesForTrain*>> out;
        for (TriggerPropertiesForTrain* z : zones) {
            if (z->mTriggerState != kind) continue;
            const auto d = line.Along(line.Nearest(z->transform().position()));
            out.push_back({d ? *d : -1.0, z});
        }
        std::stable_sort(out.begin(), out.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        return out;
    };
    for (auto& [d, z] : zonesOf(eTRIGGER_STATE::StationStop)) {
        GameObject& g = z->gameObject();
        const std::string item = "station stop '" + g.name() + "'";
        if (d < 0) {
            problem(routeFile, item,
                    "is not on the line the train drives: it can never stop there");
            // Not added to `stops`, so it does not count towards the level's number of stops
            // either.
            continue;
        }
        // With the start at 40 m, a stop at 50 m is reported and one at 51 m is not. A stop that
        // fails here or on length is still kept, so that one mistake does not also upset the
        // count.
        if (d <= line.startDistance + kBehindStart)
            problem(routeFile, item, "lies at or behind the train's start");
        if (ZoneLength(g) < kMinStopZone)
            problem(routeFile, item,
                    fmt::format("is {:.0f} m long; a train needs at least {:.0f} m to stop in",
                                ZoneLength(g), kMinStopZone));
        stops.push_back({d, &g});
    }

    // ----- the level's records
    LevelData* data = nullptr;
    // Found by name, even when inactive.
    if (GameObject* g = world.FindIncludingInactive("LevelData"))
        data = g->GetComponent<LevelData>();
    LevelManager* manager = LevelManager::Instance();
    if (level) {
        if (!data || !data->levelInfo()) {
            problem(r.file, "LevelData", "a level needs \"LevelData\" with its _levelInfo");
        } else {
            const LevelInfo& info = *data->levelInfo();
            // Copied before the checks, so the table of levels shows what the author wrote even
            // where it is wrong.
            r.facts.number = info._LevelNo;
            r.facts.seconds = info._LevelSec;
            r.facts.stops = info._LevelStop;
            r.facts.minRewards = info._LevelMinRewards;
            r.facts.maxRewards = info._LevelMaxRewards;
            if (info._LevelNo != number)
                problem(
                    r.file, "LevelData",
                    fmt::format("_LevelNo is {}, the scene is level {}", info._LevelNo, number));
            if (info._LevelSec <= 0) problem(r.file, "LevelData", "_LevelSec must be above 0");
            if (info._LevelMinRewards <= 0)
                problem(r.file, "LevelData", "_LevelMinRewards must be above 0");
            // The count is taken down while playing; the scene has run a few frames only.
            if (info._LevelStop != static_cast<int>(stops.size()))
                problem(r.file, "LevelData",
                        fmt::format("_LevelStop is {} but the train meets {} station stops",
                                    info._LevelStop, stops.size()));
        }
        if (!manager) problem(r.file, "LevelManager", "a level needs its LevelManager");
    }
    // Applies to any scene that has a manager, not only to levels.
    if (manager) {
        const std::string item = "LevelManager";
        // Intermediate stations, in the order the train meets them.
        const std::size_t middle = stops.empty() ? 0 : stops.size() - 1;
        // The last stop ends the drive and has no entry in this list: three stops need two
        // entries. With no stops the number is 0, as taking 1 from an unsigned 0 would give a huge
        // value.
        if (manager->_stationCharacterInfo.size() != middle)
            problem(r.file, item,
                    fmt::format("_stationCharacterInfo lists {} stations; the train stops at {} "
                                "before the last",
                                manager->_stationCharacterInfo.size(), middle));
        for (std::size_t i = 0; i < manager->_stationCharacterInfo.size(); ++i) {
            const StationCharacterInfo& s = manager->_stationCharacterInfo[i];
            const std::string where = fmt::format("{} _stationCharacterInfo[{}]", item, i);
            if (!s._StationTrigger) {
                problem(r.file, where, "has no _StationTrigger");
                continue;
            }
            // The index guard keeps a list that is too long from reading past `stops`; its length
            // has been reported already. A station in the wrong place still has its passengers
            // checked below, against the zone it names.
            if (i < middle && s._StationTrigger != stops[i].zone)
                problem(r.file, where,
                        fmt::format("names '{}', but the train's stop number {} is '{}'",
                                    s._StationTrigger->name(), i + 1, stops[i].zone->name()));
            for (const CharacterInfo& c : s._characterInStation) {
                if (!c._Character) {
                    problem(r.file, where, "lists a passenger that is not there");
                    continue;
                }
                // A straight line through space, not a distance along the track.
                const double d = glm::length(c._Character->transform().position() -
                                             s._StationTrigger->transform().position());
                if (d > kNearPlatform)
                    problem(r.file, where,
                            fmt::format("passenger '{}' waits {:.0f} m from the station",
                                        c._Character->path(), d));
            }
        }
        for (std::size_t i = 0; i < manager->_characterInStation.size(); ++i) {
            const StationCharacter& c = manager->_characterInStation[i];
            const std::string where = fmt::format("{} _characterInStation[{}]", item, i);
            if (!c._Character) {
                problem(r.file, where, "is not there");
                continue;
            }
            // These passengers belong to no station zone, so they are measured from the place
            // where the train starts.
            const double d =
                glm::length(c._Character->transform().position() - spawn->transform().position());
            if (d > kNearPlatform)
                problem(r.file, where,
                        fmt::format("'{}' waits {:.0f} m from the train's start",
                                    c._Character->path(), d));
        }
        for (std::size_t i = 0; i < manager->_Characters.size(); ++i) {
            const LeaveCharacters& c = manager->_Characters[i];
            if (!c._Character || !c._EndPoint)
                problem(r.file, fmt::format("{} _Characters[{}]", item, i),
                        "needs its _Character and _EndPoint");
        }
        // Those waiting at the start plus those of each listed station: 4 at the start and
        // stations with 3 and 5 give 12.
        int passengers = static_cast<int>(manager->_characterInStation.size());
        for (const StationCharacterInfo& s : manager->_stationCharacterInfo)
            passengers += static_cast<int>(s._characterInStation.size());
        r.facts.passengers = passengers;

        // Junctions: the list in the order the train meets their approach zones.
        std::vector<std::string> met;
        // Leaves out zones behind the start, zones off the line, which carry -1, and zones that
        // offer no direction.
        for (auto& [d, z] : zonesOf(eTRIGGER_STATE::DirectionChangeEnable))
            if (d >= line.startDistance && z->OfferedDirection() != eDIRECTION_TO_CHANGE::None)
                met.push_back(z->gameObject().name());
        const auto& list = manager->_scrTrackChange;
        if (list.size() != met.size())
            problem(r.file, item,
                    fmt::format("_scrTrackChange lists {} junctions; the train meets {}",
                                list.size(), met.size()));
        for (std::size_t i = 0; i < list.size(); ++i) {
            const TrackInfo& t = list[i];
            const std::string where = fmt::format("{} _scrTrackChange[{}]", item, i);
            if (!t.trackChanger || !t.startCollider) {
                problem(r.file, where, "needs its trackChanger and startCollider");
                continue;
            }
            // Compared by name and position, so the same junctions in another order are reported
            // too. The guard covers a list longer than the junctions met.
            if (i < met.size() && t.startCollider->name() != met[i])
                problem(r.file, where,
                        fmt::format("is '{}', but the junction the train meets {} is '{}'",
                                    t.startCollider->name(),
                                    i == 0 ? "first" : fmt::format("number {}", i + 1), met[i]));
            // The switch turns the train onto the line it drives on.
            auto* handler = t.trackChanger->GetComponent<TrackChangeHandler>();
            if (!handler) problem(r.file, where, "its trackChanger has no TrackChangeHandler");
            // Without a handler there is no new track to look at, and the loop is skipped.
            if (engine::Transform* next = handler ? handler->_NewTrack : nullptr)
                for (int k = 0; k < next->childCount(); ++k)
                    if (auto* guide =
                            next->GetChild(k)->gameObject().GetComponent<engine::JunctionGuide>()) {
                        const int piece = line.track->Find(guide->piece());
                        // Only a piece the track knows and the driven line leaves out is reported;
                        // a name that Find does not know passes here.
                        if (piece >= 0 && !line.driven.Contains(piece))
                            problem(r.file, where,
                                    fmt::format("switches to '{}', which is not on the line the "
                                                "train drives",
                                                guide->piece()));
                    }
        }
        r.facts.junctions = static_cast<int>(list.size());
    }

    // ----- signals: cleared by a computer train that is started in time
    std::vector<AIWayPointMovement*> computers = world.FindObjectsOfType<AIWayPointMovement>(true);
    for (TrainSignalHandler* s : world.FindObjectsOfType<TrainSignalHandler>(true)) {
        // Counted before the checks, so an incomplete signal is in the table as well.
        ++r.facts.signals;
        const std::string item = "signal '" + s->gameObject().name() + "'";
        if (!s->_trainAlertEntryCollider || !s->_trainAlertExitCollider) {
            problem(routeFile, item, "needs its alert and exit zones");
            continue;
        }
        const auto alert =
            line.Along(line.Nearest(s->_trainAlertEntryCollider->transform().position()));
        const auto exit =
            line.Along(line.Nearest(s->_trainAlertExitCollider->transform().position()));
        // Both distances are needed for the comparisons below, so a signal with either zone off
        // the line ends here.
        if (!alert || !exit) {
            problem(routeFile, item, "stands off the line the train drives");
            continue;
        }
        if (*alert >= *exit) problem(routeFile, item, "its alert zone must come before the signal");
        // Without a clearing zone the signal does not depend on a computer train, and the rest
        // does not apply.
        if (!s->AISignalCollider) continue;
        const Vec3 clear = s->AISignalCollider->transform().position();
        AIWayPointMovement* by = nullptr;
        // A train counts as passing when its path comes within 4 m of the clearing zone, measured
        // across the ground so that height does not matter.
        for (AIWayPointMovement* c : computers)
            if (FromPath(clear, c->_WayPoints) < kOnComputerPath) by = c;
        if (!by) {
            problem(routeFile, item,
                    "no computer train runs through its clearing zone: it would stay red");
            continue;
        }
        bool started = false;
        for (auto& [d, z] : zonesOf(eTRIGGER_STATE::AITrainStart))
            if (z->_AITrain == &by->gameObject() && d >= line.startDistance && d < *exit)
                started = true;
        if (!started)
            problem(routeFile, item,
                    fmt::format("the computer train '{}' that clears it is not started before "
                                "the train reaches it",
                                by->gameObject().name()));
    }

    // ----- weather zones have their effects
    const bool rain = !zonesOf(eTRIGGER_STATE::RainEffectOn).empty();
    const bool snow = !zonesOf(eTRIGGER_STATE::SnowEffectOn).empty();
    // The effect may be inactive, as long as it is in the scene.
    if (rain && !world.FindIncludingInactive("Rain_Drop"))
        problem(r.file, "Rain_Drop", "the route has rain zones but the scene has no \"Rain_Drop\"");
    if (snow && !world.FindIncludingInactive("Snow"))
        problem(r.file, "Snow", "the route has snow zones but the scene has no \"Snow\"");
    r.facts.weather = rain && snow ? "rain, snow" : rain ? "rain" : snow ? "snow" : "-";

    // ----- the train manager spawns the store's trains in store order
    if (auto* trains = world.FindObjectOfType<TrainManager>(true)) {
        std::vector<TrainTemplate> store;
        // A store file that cannot be read leaves the list empty. The cause is not reported here,
        // because CheckTrains reads the same file and gives it.
        try {
            store = LoadTrainTemplates((fs::path(contentDir) / "trains.json").string(), world);
        } catch (const std::exception&) {
        }
        if (trains->_DiffTrains.size() != store.size())
            problem(r.file, "TrainManager",
                    fmt::format("_DiffTrains lists {} trains; the store has {}",
                                trains->_DiffTrains.size(), store.size()));
        // Goes only as far as both lists reach. Position matters, not just membership: a train in
        // the wrong place is reported even if its name occurs elsewhere in the list.
        for (std::size_t i = 0; i < std::min(store.size(), trains->_DiffTrains.size()); ++i)
            if (trains->_DiffTrains[i].name != store[i].name)
                problem(r.file, fmt::format("TrainManager _DiffTrains[{}]", i),
                        fmt::format("is '{}'; train {} of the store is '{}'",
                                    trains->_DiffTrains[i].name, i, store[i].name));
    } else if (level) {
        problem(r.file, "TrainManager", "a level needs a TrainManager to place the train");
    }

    // ----- pages: every picture is an icon or a texture; the HUD names the level finds exist
    for (engine::Image* image : world.FindObjectsOfType<engine::Image>(true)) {
        const std::string& s = image->sprite;
        // An image without a sprite and the plain circle need no picture.
        if (s.empty() || s == "circle") continue;
        // A name with "fa-" is looked up whole, while "icon:" is cut off first, as its five
        // characters are not part of the icon's name. A code point of 0 means that there is no
        // such icon, and the name must then be a texture.
        const bool icon = (s.rfind("fa-", 0) == 0 && engine::IconCodepoint(s) != 0) ||
                          (s.rfind("icon:", 0) == 0 && engine::IconCodepoint(s.substr(5)) != 0);
        if (!icon && !engine::textures::Named(s))
            problem(r.file, "object '" + image->gameObject().path() + "'",
                    "picture '" + s + "' is neither an icon nor a texture");
    }
    if (level) {
        GamePlayManager* gm = GamePlayManager::Instance();
        if (!gm) {
            problem(r.file, "GameController", "a level needs its GamePlayManager");
        } else {
            // The members are of different types, so they are held as plain pointers and tested
            // for null only. The scene has run its first frames by now, so the manager has had its
            // chance to find them.
            const std::pair<const void*, const char*> hud[] = {
                {gm->_gSpeed, "SpeedText"},
                {gm->_WarningText, "WarningText"},
                {gm->_SpeedLimitText, "MaxSpeedText"},
                {gm->_gDirectionChangeSlider, "DirectionChangeSlider"},
                {gm->_gAccelSlider, "Accelerometer"},
                {gm->_XPText, "XPGained"},
                {gm->_GamePlayUI, "GamePlayUICanvas"},
                {gm->_CatchTrainUI, "Catch-LeaveTrain"},
                {gm->_HUDUI, "HUD-Display"},
                {gm->_LevelComplete, "LevelComplete"},
                {gm->_LevelFailed, "LevelFailed"},
                {gm->_Pause, "PausePopUp"},
            };
            for (const auto& [found, name] : hud)
                if (!found)
                    problem(r.file, "pages",
                            fmt::format("the level finds no \"{}\" on its pages", name));
        }
    }

    // ----- what the level holds
    if (auto* view = world.FindObjectOfType<route::TrackView>(true)) {
        r.facts.theme = view->theme;
        r.facts.atmosphere = view->atmosphere;
    }
    // From the start to the last stop, not the whole track: a start at 40 m and a last stop at
    // 4240 m give 4200 m. It stays at its default when there are no stops.
    if (!stops.empty()) r.facts.length = stops.back().distance - line.startDistance;
    r.facts.crossings = static_cast<int>(world.FindObjectsOfType<route::CrossingView>(true).size());
    r.facts.tunnels = static_cast<int>(world.FindObjectsOfType<route::TunnelView>(true).size());
    r.facts.bridges = static_cast<int>(world.FindObjectsOfType<route::BridgeView>(true).size());
    r.facts.limits = static_cast<int>(zonesOf(eTRIGGER_STATE::SpeedLimiter).size());
    // Computer trains are counted as objects, road traffic by the zones that start it.
    r.facts.traffic =
        static_cast<int>(computers.size() + zonesOf(eTRIGGER_STATE::AICarStart).size());
    return r;
}

// Checks the store's file without any scene, in a world of its own that exists only because
// loading the templates asks for one. If the file cannot be loaded, that error is the single
// result.
std::vector<std::string> CheckTrains(const std::string& contentDir) {
    std::vector<std::string> problems;
    const std::string file = (fs::path(contentDir) / "trains.json").string();
    engine::World world;
    world.MakeActive();
    std::vector<TrainTemplate> trains;
    try {
        trains = LoadTrainTemplates(file, world);
    } catch (const std::exception& e) {
        problems.push_back(e.what());
        return problems;
    }
    for (const TrainTemplate& t : trains) {
        const std::string item = "train '" + t.name + "'";
        if (t.displayName.empty()) problems.push_back(file + ": " + item + ": needs a displayName");
        // Tests only that the file is there, not that it is a readable picture. A train can be
        // listed for this and for its missing name at once.
        if (!fs::exists(fs::path(contentDir) / t.picture))
            problems.push_back(file + ": " + item + ": its picture '" + t.picture +
                               "' is not in the content folder (tools/train_pictures draws it)");
    }
    return problems;
}

}  // namespace content_check

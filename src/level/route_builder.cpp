#include "level/route_builder.h"

#include <fmt/format.h>
#include <cmath>
#include <optional>

#include "core/game_enums.h"
#include "level/route_views.h"
#include "platform/physics/physics_system.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace route {

using engine::ContentError;
using engine::Json;
using engine::ReadContext;
using engine::TrackPieceDef;
using engine::TrackPieceKind;

namespace {

// ----- reading with the item's place in every message

struct Item {
    ReadContext& ctx;
    const Json& json;
    std::string where;  // "stations[2]"

    [[noreturn]] void Fail(const std::string& what) const { ctx.Fail(where + ": " + what); }
    bool has(const char* key) const { return json.contains(key); }
    double Number(const char* key) const {
        if (!json.contains(key)) Fail(std::string("needs \"") + key + "\" (a number)");
        const Json& v = json[key];
        if (!v.is_number())
            Fail(std::string("\"") + key + "\" must be a number, got " + engine::JsonKind(v));
        const double d = v.get<double>();
        if (!std::isfinite(d)) Fail(std::string("\"") + key + "\" must be finite");
        return d;
    }
    double Number(const char* key, double fallback) const {
        return json.contains(key) ? Number(key) : fallback;
    }
    double Positive(const char* key, double fallback) const {
        const double d = Number(key, fallback);
        if (!(d > 0)) Fail(std::string("\"") + key + "\" must be above 0");
        return d;
    }
    std::string String(const char* key, const std::string& fallback = {}) const {
        if (!json.contains(key)) {
            if (fallback.empty()) Fail(std::string("needs \"") + key + "\" (a string)");
            return fallback;
        }
        const Json& v = json[key];
        if (!v.is_string())
            Fail(std::string("\"") + key + "\" must be a string, got " + engine::JsonKind(v));
        return v.get<std::string>();
    }
    // One of `choices`, by name.
    int Choice(const char* key, std::initializer_list<const char*> choices, int fallback) const {
        if (!json.contains(key)) return fallback;
        const std::string s = String(key);
        int i = 0;
        std::string list;
        for (const char* c : choices) {
            if (s == c) return i;
            list += (i ? ", " : "") + std::string(c);
            ++i;
        }
        Fail(fmt::format("\"{}\" must be one of {}, got \"{}\"", key, list, s));
    }
    void AllowOnly(std::initializer_list<const char*> keys) const {
        if (!json.is_object()) Fail("expected an object, got " + engine::JsonKind(json));
        for (auto it = json.begin(); it != json.end(); ++it) {
            bool ok = it.key() == "comment";
            for (const char* k : keys) ok = ok || it.key() == k;
            if (!ok) Fail("unknown key '" + it.key() + "'");
        }
    }
};

const Json& ListOf(const Json& doc, const char* key, ReadContext& ctx) {
    static const Json empty = Json::array();
    if (!doc.contains(key)) return empty;
    const Json& v = doc[key];
    if (!v.is_array()) ctx.Fail(std::string("\"") + key + "\" must be an array");
    return v;
}

Json Vec(const engine::Vec3& v) {
    return Json::array({v.x, v.y, v.z});
}

// Scene-file object at a pose of the track, `side` metres to the right and `up` metres high.
Json ObjectAt(const std::string& name, const Placement& at, double side = 0, double up = 0) {
    const engine::Vec3 p = at.pose.position + at.pose.right * static_cast<float>(side) +
                           at.pose.up * static_cast<float>(up);
    return Json{{"name", name},
                {"position", Vec(p)},
                {"rotation", Vec(engine::ToEulerDegrees(at.pose.rotation()))},
                {"components", Json::array()},
                {"children", Json::array()}};
}

// A trigger volume over the track: `length` metres along it, wide and high enough for a coach.
Json Zone(const std::string& name, const Placement& at, double length, eTRIGGER_STATE kind,
          Json extra = Json::object()) {
    Json zone = ObjectAt(name, at, 0, 2.5);
    zone["components"].push_back(
        {{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {8.0, 6.0, length}}});
    Json props = {{"type", "TriggerPropertiesForTrain"}, {"mTriggerState", static_cast<int>(kind)}};
    props.update(extra);
    zone["components"].push_back(props);
    return zone;
}

// Zone kinds by the names authors write.
std::optional<eTRIGGER_STATE> TriggerStateFromName(const std::string& name) {
    static const char* const kNames[] = {"None",
                                         "SpeedLimiter",
                                         "Horn",
                                         "HornGateClose",
                                         "DirectionChangeEnable",
                                         "StationStop",
                                         "DirectionChangeDisable",
                                         "AITrainStart",
                                         "AICarStart",
                                         "TrainSignalAlert",
                                         "TrainSignalAlertExit",
                                         "LeftTrainStationTrigger",
                                         "RightTrainStationTrigger",
                                         "StaticCameraEntry",
                                         "StaticCameraExit",
                                         "TunnelStaticCameraEntry",
                                         "TunnelStaticCameraExit",
                                         "AICharacterStart",
                                         "MenuCameraChanger",
                                         "SnowEffectOn",
                                         "SnowEffectOff",
                                         "RainEffectOn",
                                         "RainEffectOff",
                                         "TrainSignalAlertMP",
                                         "TrainSignalAlertExitMP"};
    for (int i = 0; i < static_cast<int>(std::size(kNames)); ++i)
        if (name == kNames[i]) return static_cast<eTRIGGER_STATE>(i);
    return std::nullopt;
}

}  // namespace

Placement Place(const engine::Track& track, const Json& json, ReadContext& ctx,
                double extraOffset) {
    Item item{ctx, json, ""};
    Placement out;
    const double at = item.Number("at");
    if (json.contains("piece")) {
        const std::string name = item.String("piece");
        const int piece = track.Find(name);
        if (piece < 0) ctx.Fail("no track piece named '" + name + "'");
        const double length = track.piece(piece).length;
        if (at < 0 || at > length)
            ctx.Fail(
                fmt::format("\"at\" {} is outside piece '{}' (0 to {:.1f} m)", at, name, length));
        out.location = {piece, at};
        out.distance = track.piece(piece).routeStart + at;
    } else {
        if (at < 0 || at > track.totalLength())
            ctx.Fail(fmt::format("\"at\" {} is outside the line (0 to {:.1f} m)", at,
                                 track.totalLength()));
        out.location = track.Locate(at);
        out.distance = at;
    }
    // Parts of an item (a station's side zone, a crossing's horn window) lie before or after it
    // along the rails, across piece boundaries.
    if (extraOffset != 0) {
        bool end = false;
        out.location = track.Advance(out.location, extraOffset, &end);
        if (end)
            ctx.Fail(fmt::format("the item at {} reaches past the end of the line ({:+.0f} m)", at,
                                 extraOffset));
        out.distance += extraOffset;
    }
    out.pose = track.PoseAt(out.location);
    return out;
}

Route LoadRoute(const std::string& path, engine::World& world) {
    Route route;
    route.file = path;
    route.doc = engine::LoadJsonFile(path);
    ReadContext ctx(path, world);
    const Json& doc = route.doc;
    Item top{ctx, doc, "route"};
    top.AllowOnly({"level", "track", "stations", "zones", "crossings", "junctions", "tunnels",
                   "weather", "obstacles", "scenery", "objects", "spawn"});
    if (!doc.contains("track") || !doc["track"].is_object())
        ctx.Fail("needs \"track\": {\"start\": ..., \"pieces\": [...]}");
    const Json& trackJson = doc["track"];
    Item track{ctx, trackJson, "track"};
    track.AllowOnly({"start", "pieces"});

    std::vector<TrackPieceDef> defs;
    const Json& pieces = ListOf(trackJson, "pieces", ctx);
    if (pieces.empty()) ctx.Fail("track: needs at least one piece");
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Item p{ctx, pieces[i], fmt::format("track.pieces[{}]", i)};
        p.AllowOnly({"name", "kind", "length", "radius", "angle", "grade", "endGrade", "curvature",
                     "endCurvature", "after", "joins", "guide", "start"});
        TrackPieceDef d;
        d.name = p.String("name", fmt::format("piece{}", i));
        p.where = fmt::format("track piece '{}'", d.name);
        d.kind = static_cast<TrackPieceKind>(
            p.Choice("kind", {"straight", "arc", "grade", "transition"}, 0));
        d.length = p.Number("length", 0);
        d.radius = p.Number("radius", 0);
        d.angle = p.Number("angle", 0);
        if (p.has("grade")) d.grade = p.Number("grade");
        if (p.has("endGrade")) d.endGrade = p.Number("endGrade");
        if (p.has("curvature")) d.curvature = p.Number("curvature");
        if (p.has("endCurvature")) d.endCurvature = p.Number("endCurvature");
        if (p.has("after")) d.after = p.String("after");
        if (p.has("joins")) d.joins = p.String("joins");
        if (p.has("guide")) {
            if (!pieces[i]["guide"].is_boolean()) p.Fail("\"guide\" must be true or false");
            d.guide = pieces[i]["guide"].get<bool>();
        }
        const Json* start = i == 0 && trackJson.contains("start") ? &trackJson["start"]
                            : pieces[i].contains("start")         ? &pieces[i]["start"]
                                                                  : nullptr;
        if (start) {
            Item s{ctx, *start, p.where + " start"};
            s.AllowOnly({"position", "heading"});
            engine::TrackStart ts;
            if (start->contains("position")) {
                engine::Vec3 v;
                ctx.PushField("start.position");
                engine::FieldReader<engine::Vec3>::Read(v, (*start)["position"], ctx);
                ctx.PopField();
                ts.position = glm::dvec3(v);
            }
            ts.heading = s.Number("heading", 0);
            d.start = ts;
        }
        defs.push_back(std::move(d));
    }
    route.pieces = defs;
    try {
        route.track = std::make_shared<engine::Track>(RouteTrack::kTrackName, defs);
    } catch (const ContentError& e) {
        throw ContentError(path + ": " + e.what());
    } catch (const std::invalid_argument& e) {
        throw ContentError(path + ": " + e.what());
    }
    return route;
}

std::vector<Json> ExpandRoute(const Route& route, ReadContext& ctx) {
    const engine::Track& track = *route.track;
    const Json& doc = route.doc;
    std::vector<Json> out;

    // Stations: a platform beside the stop zone and the side zone that tells where it is.
    const Json& stations = ListOf(doc, "stations", ctx);
    for (std::size_t i = 0; i < stations.size(); ++i) {
        Item s{ctx, stations[i], fmt::format("stations[{}]", i)};
        s.AllowOnly({"name", "at", "piece", "side", "stop", "platform", "announce"});
        const std::string name = s.String("name", fmt::format("Station{}", i + 1));
        s.where = "station '" + name + "'";
        const Placement at = Place(track, stations[i], ctx);
        const bool left = s.Choice("side", {"left", "right"}, 0) == 0;
        const double stop = s.Positive("stop", 30);
        const double platform = s.Positive("platform", 120);
        Json station = ObjectAt(name, at);
        Json stand = ObjectAt(name + "_Platform", at, left ? -4.5 : 4.5, 0);
        stand["components"].push_back(
            {{"type", "StationPlatformView"}, {"length", platform}, {"leftSide", left}});
        out.push_back(std::move(station));
        out.push_back(std::move(stand));
        // The train starts at the first station: boarding there is the level's opening, so
        // its platform has no stop zone to arrive in.
        const bool start = i == 0 && !doc.contains("spawn");
        if (!start) out.push_back(Zone(name + "_Stop", at, stop, eTRIGGER_STATE::StationStop));
        const double announce = s.Number("announce", 150);
        if (at.distance - announce > 0) {
            Json sideZone = Zone(name + "_Side", Place(track, stations[i], ctx, -announce), 4,
                                 left ? eTRIGGER_STATE::LeftTrainStationTrigger
                                      : eTRIGGER_STATE::RightTrainStationTrigger);
            sideZone["components"].push_back(
                {{"type", "TrainStationTransform"}, {"_stationTransform", name}});
            out.push_back(std::move(sideZone));
        }
    }

    // Plain zones: {"kind": "SpeedLimiter", "at": 300, "length": 6, ...fields of the zone}.
    const Json& zones = ListOf(doc, "zones", ctx);
    for (std::size_t i = 0; i < zones.size(); ++i) {
        Item z{ctx, zones[i], fmt::format("zones[{}]", i)};
        const std::string kindName = z.String("kind");
        const auto kind = TriggerStateFromName(kindName);
        if (!kind) z.Fail("unknown zone kind '" + kindName + "'");
        Json extra = Json::object();
        for (auto it = zones[i].begin(); it != zones[i].end(); ++it)
            if (it.key() != "kind" && it.key() != "at" && it.key() != "piece" &&
                it.key() != "length" && it.key() != "comment")
                extra[it.key()] = it.value();
        out.push_back(Zone(fmt::format("Zone{}_{}", i, kindName), Place(track, zones[i], ctx),
                           z.Positive("length", 4), *kind, extra));
    }

    // Level crossings: a horn window before the road, the barrier zone, the road and its barriers.
    const Json& crossings = ListOf(doc, "crossings", ctx);
    for (std::size_t i = 0; i < crossings.size(); ++i) {
        Item c{ctx, crossings[i], fmt::format("crossings[{}]", i)};
        c.AllowOnly({"name", "at", "piece", "horn", "barrier"});
        const std::string name = c.String("name", fmt::format("Crossing{}", i + 1));
        c.where = "crossing '" + name + "'";
        const Placement at = Place(track, crossings[i], ctx);
        const double horn = c.Positive("horn", 150);
        const double barrier = c.Positive("barrier", 60);
        if (horn <= barrier) c.Fail("\"horn\" must start before \"barrier\"");
        // The horn window runs from `horn` metres before the road up to the barrier zone.
        const double hornLength = horn - barrier;
        out.push_back(Zone(name + "_Horn", Place(track, crossings[i], ctx, -(horn + barrier) / 2),
                           hornLength, eTRIGGER_STATE::Horn));
        Json gate = Zone(name + "_Gate", Place(track, crossings[i], ctx, -barrier), 4,
                         eTRIGGER_STATE::HornGateClose);
        gate["components"].push_back(
            {{"type", "OnTriggerFunctionalities"},
             {"mTriggerState", EnumValue(eTRIGGER_STATE::HornGateClose)},
             {"_Barriers", {name + "/BarrierLeft", name + "/BarrierRight"}}});
        out.push_back(std::move(gate));
        Json road = ObjectAt(name, at);
        road["components"].push_back({{"type", "CrossingView"}});
        for (const char* side : {"BarrierLeft", "BarrierRight"}) {
            const bool left = std::string(side) == "BarrierLeft";
            // Arms rest raised (310 degrees about x) and close down to 0.
            road["children"].push_back({{"name", side},
                                        {"position", {left ? -4.5 : 4.5, 1.0, left ? -5.0 : 5.0}},
                                        {"rotation", {310.0, left ? 0.0 : 180.0, 0.0}},
                                        {"components", {{{"type", "BarrierArmView"}}}}});
        }
        out.push_back(std::move(road));
    }

    // Junctions: the approach zone offers the switch, the switch holds both sets of guides.
    const Json& junctions = ListOf(doc, "junctions", ctx);
    for (std::size_t i = 0; i < junctions.size(); ++i) {
        Item j{ctx, junctions[i], fmt::format("junctions[{}]", i)};
        j.AllowOnly(
            {"name", "at", "piece", "direction", "fake", "current", "branch", "approach", "clear"});
        const std::string name = j.String("name", fmt::format("Junction{}", i + 1));
        j.where = "junction '" + name + "'";
        const int direction = j.Choice("direction", {"None", "Left", "Right", "Straight"}, 2);
        const std::string current = j.String("current");
        const std::string branch = j.String("branch");
        for (const std::string& piece : {current, branch})
            if (track.Find(piece) < 0) j.Fail("no track piece named '" + piece + "'");
        const Placement at = Place(track, junctions[i], ctx);
        const double approach = j.Positive("approach", 120);
        Json extra = {{"mDirection", direction}};
        if (j.has("fake")) {
            extra["mb_IsFakeDirectionAvalaiable"] = true;
            extra["mFakeDirection"] = j.Choice("fake", {"None", "Left", "Right", "Straight"}, 0);
        }
        Json enable = Zone(name + "_Approach", Place(track, junctions[i], ctx, -approach), 4,
                           eTRIGGER_STATE::DirectionChangeEnable, extra);
        enable["components"].push_back(
            {{"type", "TrackChangerIndicator"},
             {"_script", name + "_Approach"},
             {"_PathIndicator",
              {name + "_Approach/Arrows/Straight", name + "_Approach/Arrows/Left",
               name + "_Approach/Arrows/Right"}},
             {"_RedMaterial", {"#7A1F1A", "#7A1F1A", "#7A1F1A"}},
             {"_GreenMaterial", {"#3DDC5A", "#3DDC5A", "#3DDC5A"}}});
        Json arrows = {
            {"name", "Arrows"}, {"position", {0.0, 3.5, 0.0}}, {"children", Json::array()}};
        for (const char* a : {"Straight", "Left", "Right"})
            arrows["children"].push_back(
                {{"name", a}, {"components", {{{"type", "ArrowView"}, {"direction", a}}}}});
        enable["children"].push_back(arrows);
        out.push_back(std::move(enable));
        Json disable =
            Zone(name + "_Clear", Place(track, junctions[i], ctx, j.Positive("clear", 30)), 4,
                 eTRIGGER_STATE::DirectionChangeDisable, {{"mDirection", direction}});
        out.push_back(std::move(disable));
        Json sw = ObjectAt(name, at);
        sw["components"].push_back({{"type", "TrackChangeHandler"},
                                    {"_CurrentTrack", name + "/CurrentTrack"},
                                    {"_NewTrack", name + "/NewTrack"}});
        // The switch's first child is its hint on screen, hidden once the switch is used.
        sw["children"].push_back({{"name", "Hint"}});
        for (const auto& [holder, piece] :
             {std::pair{"CurrentTrack", current}, std::pair{"NewTrack", branch}})
            sw["children"].push_back(
                {{"name", holder},
                 {"children",
                  {{{"name", "Guide"},
                    {"components", {{{"type", "JunctionGuide"}, {"piece", piece}}}}}}}});
        out.push_back(std::move(sw));
    }

    // Tunnels and weather: a pair of zones at the two ends.
    const Json& tunnels = ListOf(doc, "tunnels", ctx);
    for (std::size_t i = 0; i < tunnels.size(); ++i) {
        Item t{ctx, tunnels[i], fmt::format("tunnels[{}]", i)};
        t.AllowOnly({"name", "at", "piece", "length"});
        const std::string name = t.String("name", fmt::format("Tunnel{}", i + 1));
        const double length = t.Positive("length", 200);
        const Placement at = Place(track, tunnels[i], ctx);
        Place(track, tunnels[i], ctx, length);  // the far end must be on the line too
        out.push_back(Zone(name + "_Enter", at, 4, eTRIGGER_STATE::TunnelStaticCameraEntry));
        out.push_back(Zone(name + "_Exit", Place(track, tunnels[i], ctx, length), 4,
                           eTRIGGER_STATE::TunnelStaticCameraExit));
        Json view = ObjectAt(name, at);
        view["components"].push_back({{"type", "TunnelView"}, {"length", length}});
        out.push_back(std::move(view));
    }
    const Json& weather = ListOf(doc, "weather", ctx);
    for (std::size_t i = 0; i < weather.size(); ++i) {
        Item w{ctx, weather[i], fmt::format("weather[{}]", i)};
        w.AllowOnly({"kind", "at", "piece", "length"});
        const bool rain = w.Choice("kind", {"rain", "snow"}, 0) == 0;
        const double length = w.Positive("length", 300);
        const std::string name = fmt::format("{}{}", rain ? "Rain" : "Snow", i + 1);
        out.push_back(Zone(name + "_On", Place(track, weather[i], ctx), 4,
                           rain ? eTRIGGER_STATE::RainEffectOn : eTRIGGER_STATE::SnowEffectOn));
        out.push_back(Zone(name + "_Off", Place(track, weather[i], ctx, length), 4,
                           rain ? eTRIGGER_STATE::RainEffectOff : eTRIGGER_STATE::SnowEffectOff));
    }

    // Obstacles: solid blocks a train crashes into.
    const Json& obstacles = ListOf(doc, "obstacles", ctx);
    for (std::size_t i = 0; i < obstacles.size(); ++i) {
        Item o{ctx, obstacles[i], fmt::format("obstacles[{}]", i)};
        o.AllowOnly({"name", "at", "piece", "model"});
        Json block = ObjectAt(o.String("name", fmt::format("Obstacle{}", i + 1)),
                              Place(track, obstacles[i], ctx), 0, 1.5);
        block["tag"] = "Obstacle";
        block["components"].push_back(
            {{"type", "BoxCollider"}, {"isTrigger", false}, {"size", {3.0, 3.0, 3.0}}});
        block["components"].push_back(
            {{"type", "ObstacleView"}, {"model", o.String("model", "buffer")}});
        out.push_back(std::move(block));
    }

    // Where the train is placed: the first station's stop unless "spawn" says otherwise.
    if (doc.contains("spawn")) {
        out.push_back(ObjectAt("TrainPos", Place(track, doc["spawn"], ctx)));
    } else if (!stations.empty()) {
        out.push_back(ObjectAt("TrainPos", Place(track, stations[0], ctx)));
    } else {
        ctx.Fail("a route needs \"spawn\" or at least one station");
    }

    // Anything else the level needs, in the scene format.
    for (const Json& raw : ListOf(doc, "objects", ctx)) out.push_back(raw);
    return out;
}

const engine::Track* RouteTrack::track() const {
    auto* physics = world().Get<engine::PhysicsSystem>();
    return physics ? physics->FindTrack(kTrackName) : nullptr;
}

void RouteTrack::Awake() {
    auto* physics = world().Get<engine::PhysicsSystem>();
    if (!physics) return;
    // The scene before this one has gone by now; its track with it.
    if (physics->FindTrack(kTrackName)) physics->RemoveTrack(kTrackName);
    physics->AddTrack(kTrackName, pieces);
    added_ = true;
}

void RouteTrack::OnDestroy() {
    auto* physics = world().Get<engine::PhysicsSystem>();
    if (added_ && physics) physics->RemoveTrack(kTrackName);
}

void RegisterRouteBuilder(engine::SceneManager& scenes) {
    scenes.RegisterBuilder(
        "route", [&scenes](engine::World& world, const Json& args, ReadContext& ctx) {
            Item a{ctx, args, "route builder"};
            a.AllowOnly({"builder", "file"});
            const std::string file = scenes.ContentPath(a.String("file"));
            const Route r = LoadRoute(file, world);
            ReadContext routeCtx(file, world);
            engine::GameObject& trackObject =
                scenes.BuildObject(Json{{"name", RouteTrack::kTrackName}}, nullptr, ctx);
            trackObject.AddComponent<RouteTrack>().pieces = r.pieces;
            // The rails, the ground and the scenery of the whole line, by the route's "scenery".
            TrackView& view = trackObject.AddComponent<TrackView>();
            view.trackName = RouteTrack::kTrackName;
            if (r.doc.contains("scenery")) {
                routeCtx.SetComponent("scenery");
                engine::Fields<TrackView>::Of().ReadObject(view, r.doc["scenery"], routeCtx);
            }
            for (const Json& desc : ExpandRoute(r, routeCtx))
                scenes.BuildObject(desc, nullptr, ctx);
        });
}

}  // namespace route

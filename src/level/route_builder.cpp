#include "level/route_builder.h"

#include <fmt/format.h>
#include <cmath>
#include <optional>

#include "core/game_enums.h"
#include "level/route_views.h"
#include "level/trigger_zones.h"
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

// Past these a route is refused: larger values only stall loading or overflow.
constexpr double kMaxNumber = 1e6;       // any number of an item
constexpr double kMaxLength = 20000;     // m: one track piece, or any length of an item
constexpr double kMaxLine = 100000;      // m: all pieces together
constexpr std::size_t kMaxItems = 500;   // pieces, or items of one list
constexpr std::size_t kMaxTraffic = 16;  // computer trains, car groups, crowds; cars of a group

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
        if (std::fabs(d) > kMaxNumber)
            Fail(fmt::format("\"{}\" {} is past the limit of {}", key, d, kMaxNumber));
        return d;
    }
    double Number(const char* key, double fallback) const {
        return json.contains(key) ? Number(key) : fallback;
    }
    double Positive(const char* key, double fallback, double max = kMaxLength) const {
        const double d = Number(key, fallback);
        if (!(d > 0)) Fail(std::string("\"") + key + "\" must be above 0");
        if (d > max) Fail(fmt::format("\"{}\" {} is past the limit of {}", key, d, max));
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

const Json& ListOf(const Json& doc, const char* key, ReadContext& ctx,
                   std::size_t max = kMaxItems) {
    static const Json empty = Json::array();
    if (!doc.contains(key)) return empty;
    const Json& v = doc[key];
    if (!v.is_array()) ctx.Fail(std::string("\"") + key + "\" must be an array");
    if (v.size() > max)
        ctx.Fail(fmt::format("\"{}\" has {} items, more than the limit of {}", key, v.size(), max));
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

// Zone kinds by the names authors write, the names the zone table gives them.
std::optional<eTRIGGER_STATE> TriggerStateFromName(const std::string& name) {
    for (int i = 0; i <= static_cast<int>(eTRIGGER_STATE::TrainSignalAlertExitMP); ++i)
        if (name == TriggerStateName(static_cast<eTRIGGER_STATE>(i)))
            return static_cast<eTRIGGER_STATE>(i);
    return std::nullopt;
}

// A bare trigger volume over the track, for the zones that other objects watch.
Json Volume(const std::string& name, const Placement& at, double length) {
    Json volume = ObjectAt(name, at, 0, 2.5);
    volume["components"].push_back(
        {{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {8.0, 6.0, length}}});
    return volume;
}

// The item of `list` called `name` (items without a name are called `fallback` + number).
const Json* Named(const Json& list, const std::string& name, const char* fallback) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json& item = list[i];
        const std::string own = item.contains("name") && item["name"].is_string()
                                    ? item["name"].get<std::string>()
                                    : fmt::format("{}{}", fallback, i + 1);
        if (own == name) return &item;
    }
    return nullptr;
}

// A place of an item given as {"at": ..., "piece": ...} under `key`.
Placement PlaceOf(const engine::Track& track, const Item& item, const char* key) {
    if (!item.has(key) || !item.json[key].is_object())
        item.Fail(std::string("needs \"") + key + "\": {\"at\": metres} (a place on the line)");
    return Place(track, item.json[key], item.ctx);
}

// Signals: the alert zone ahead turns the signal red, the exit zone at it is the offence while
// live, and the zone on the crossing track clears it when the computer train passes.
void ExpandSignals(const engine::Track& track, const Json& doc, ReadContext& ctx,
                   std::vector<Json>& out) {
    const Json& signals = ListOf(doc, "signals", ctx);
    for (std::size_t i = 0; i < signals.size(); ++i) {
        Item s{ctx, signals[i], fmt::format("signals[{}]", i)};
        s.AllowOnly({"name", "at", "piece", "side", "alert", "crossing", "aspect", "raceSeconds"});
        const std::string name = s.String("name", fmt::format("Signal{}", i + 1));
        s.where = "signal '" + name + "'";
        const Placement at = Place(track, signals[i], ctx);
        const bool left = s.Choice("side", {"left", "right"}, 1) == 0;
        const double alert = s.Positive("alert", 100);
        const bool red = s.Choice("aspect", {"Red", "Green"}, 1) == 0;
        const double raceSeconds = s.Number("raceSeconds", 0);
        if (raceSeconds < 0) s.Fail("\"raceSeconds\" must be 0 or more");

        out.push_back(Zone(name + "_Alert", Place(track, signals[i], ctx, -alert), 4,
                           eTRIGGER_STATE::TrainSignalAlert, {{"_Signal", name}}));
        out.push_back(Zone(name + "_Exit", at, 4, eTRIGGER_STATE::TrainSignalAlertExit));
        Json handler = {{"type", "TrainSignalHandler"},
                        {"mCurrentSignal", red ? 0 : 1},
                        {"SignalEffect", {name + "/RedGlow", name + "/GreenGlow"}},
                        {"mg_signalRed", name + "/RedLamp"},
                        {"mg_signalGreen", name + "/GreenLamp"},
                        {"_trainAlertEntryCollider", name + "_Alert"},
                        {"_trainAlertExitCollider", name + "_Exit"},
                        {"multiplayerSignalTime", raceSeconds}};
        if (s.has("crossing")) {
            Json clear = Volume(name + "_Clear", PlaceOf(track, s, "crossing"), 6);
            clear["components"].push_back(
                {{"type", "AITrainSignalHandler"}, {"_trainSignalHandler", name}});
            out.push_back(std::move(clear));
            handler["AISignalCollider"] = name + "_Clear";
        }
        Json signal = ObjectAt(name, at, left ? -3.4 : 3.4, 0);
        signal["components"].push_back(handler);
        signal["components"].push_back({{"type", "SignalView"}});
        for (const auto& [lamp, on] : {std::pair{"RedLamp", red}, std::pair{"GreenLamp", !red},
                                       std::pair{"RedGlow", false}, std::pair{"GreenGlow", false}})
            signal["children"].push_back({{"name", lamp}, {"active", on}});
        out.push_back(std::move(signal));
    }
}

// A figure of the crowd: height and clothes from `unit` (a draw from 0 to 1 by salt).
template <class Unit>
Json Look(const Unit& unit) {
    static const char* const shirts[] = {"#5973A0", "#BF4038", "#408C59", "#D9B340",
                                         "#8C5999", "#E6E6E0", "#2E3440", "#D97A33"};
    static const char* const skins[] = {"#EDC29E", "#C2916B", "#855C40", "#F2D5B8"};
    static const char* const trousers[] = {"#3A3A46", "#27324A", "#5B4A3A", "#6B6B70"};
    static const char* const hair[] = {"#4D3826", "#1E1A17", "#9C7A4A", "#8A8A8A"};
    auto pick = [&](std::uint32_t salt, std::size_t n) {
        return std::min(n - 1, static_cast<std::size_t>(unit(salt) * static_cast<double>(n)));
    };
    return {{"type", "FigureAnimator"},
            {"height", 1.6 + 0.3 * unit(4)},
            {"shirt", shirts[pick(5, std::size(shirts))]},
            {"skin", skins[pick(6, std::size(skins))]},
            {"trousers", trousers[pick(7, std::size(trousers))]},
            {"hair", hair[pick(8, std::size(hair))]}};
}

// Computer trains on their own track, cars on a level crossing's road, figures on a platform;
// each waits for the zone that starts it.
void ExpandTraffic(const engine::Track& track, const Json& doc, ReadContext& ctx,
                   std::vector<Json>& out) {
    if (!doc.contains("traffic")) return;
    const Json& traffic = doc["traffic"];
    Item all{ctx, traffic, "traffic"};
    all.AllowOnly({"trains", "cars", "crowds"});

    const Json& trains = ListOf(traffic, "trains", ctx, kMaxTraffic);
    for (std::size_t i = 0; i < trains.size(); ++i) {
        Item t{ctx, trains[i], fmt::format("traffic.trains[{}]", i)};
        t.AllowOnly({"name", "piece", "from", "to", "speed", "wagons", "start", "body", "stripe"});
        const std::string name = t.String("name", fmt::format("ComputerTrain{}", i + 1));
        t.where = "computer train '" + name + "'";
        const std::string pieceName = t.String("piece");
        const int piece = track.Find(pieceName);
        if (piece < 0) t.Fail("no track piece named '" + pieceName + "'");
        const double length = track.piece(piece).length;
        const double from = t.Number("from", 0), to = t.Number("to", length);
        if (from < 0 || from > length || to < 0 || to > length || from == to)
            t.Fail(
                fmt::format("\"from\" and \"to\" must be two places in piece '{}' (0 to {:.1f} m)",
                            pieceName, length));
        const int wagons = static_cast<int>(t.Number("wagons", 3));
        if (wagons < 0 || wagons > 12) t.Fail("\"wagons\" must be 0 to 12");

        // Waypoints every 20 m of rail, so the train follows curves too.
        Json path = {{"name", name + "_Path"}, {"children", Json::array()}};
        Json waypoints = Json::array();
        const int steps = std::max(1, static_cast<int>(std::ceil(std::abs(to - from) / 20)));
        for (int k = 0; k <= steps; ++k) {
            const double s = from + (to - from) * k / steps;
            const engine::TrackPose pose = track.PoseAt({piece, s});
            const std::string point = fmt::format("P{}", k);
            path["children"].push_back({{"name", point}, {"position", Vec(pose.position)}});
            waypoints.push_back(name + "_Path/" + point);
        }
        out.push_back(std::move(path));

        Placement first;
        first.location = {piece, from};
        first.pose = track.PoseAt(first.location);
        if (to < from) first.pose.tangent = -first.pose.tangent;
        Json train = ObjectAt(name, first);
        train["rotation"] = Vec(engine::ToEulerDegrees(engine::LookRotation(first.pose.tangent)));
        Json view = {{"type", "ComputerTrainView"}};
        if (t.has("body")) view["body"] = trains[i]["body"];
        if (t.has("stripe")) view["stripe"] = trains[i]["stripe"];
        train["components"] = {
            {{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}},
            {{"type", "AIWayPointMovement"},
             {"mb_IsOrientToPath", true},
             {"_WayPoints", waypoints},
             {"mf_Speed", t.Positive("speed", 12, 100)},
             {"_fWayPointRadius", 1.0}},
            view};
        // The vehicles trail behind the nose; each is a solid obstacle.
        double z = 0;
        for (int v = 0; v <= wagons; ++v) {
            const double vehicle = v == 0 ? 14.0 : 12.0;
            z -= vehicle / 2;
            train["children"].push_back(
                {{"name", v == 0 ? std::string("Locomotive") : fmt::format("Wagon{}", v)},
                 {"tag", "Obstacle"},
                 {"position", {0.0, 0.0, z}},
                 {"components",
                  {{{"type", "BoxCollider"},
                    {"size", {2.9, 3.6, vehicle}},
                    {"center", {0.0, 1.9, 0.0}}}}}});
            z -= vehicle / 2 + 1.2;
        }
        out.push_back(std::move(train));

        Json start = Zone(name + "_Start", PlaceOf(track, t, "start"), 4,
                          eTRIGGER_STATE::AITrainStart, {{"_AITrain", name}});
        start["components"].push_back(
            {{"type", "TrainAIEnableOnTrigger"}, {"TrainAIScript", name}});
        out.push_back(std::move(start));
    }

    // Cars drive up the road to the barriers and wait there, in the lane on their right.
    const Json& crossings = ListOf(doc, "crossings", ctx);
    const Json& cars = ListOf(traffic, "cars", ctx, kMaxTraffic);
    for (std::size_t i = 0; i < cars.size(); ++i) {
        Item c{ctx, cars[i], fmt::format("traffic.cars[{}]", i)};
        c.AllowOnly({"crossing", "start", "speed", "cars"});
        const std::string crossingName = c.String("crossing");
        c.where = "cars at '" + crossingName + "'";
        const Json* crossing = Named(crossings, crossingName, "Crossing");
        if (!crossing) c.Fail("no crossing named '" + crossingName + "'");
        const Placement road = Place(track, *crossing, ctx);
        const double speed = c.Positive("speed", 9, 100);
        const Json& list = ListOf(cars[i], "cars", ctx, kMaxTraffic);
        if (list.empty()) c.Fail("needs \"cars\": [{\"from\": \"left\"}, ...]");
        Json names = Json::array();
        for (std::size_t k = 0; k < list.size(); ++k) {
            Item spec{ctx, list[k], fmt::format("{} car {}", c.where, k + 1)};
            spec.AllowOnly({"from", "queue", "color"});
            const float s = spec.Choice("from", {"left", "right"}, 0) == 0 ? -1.0f : 1.0f;
            const double queue = spec.Number("queue", 0);
            if (queue < 0 || queue > 4) spec.Fail("\"queue\" must be 0 to 4");
            const float stop = 7.8f + 6.0f * static_cast<float>(queue);
            const float lane = 1.5f * s;  // along the line: the road's right-hand lane
            // The road's height, as the crossing lays it: level by the rails, down the banks.
            auto roadAt = [&](float x) {
                const float a = std::abs(x);
                const float t = std::clamp((a - 3.4f) / (11.0f - 3.4f), 0.0f, 1.0f);
                const float y = -0.015f - 0.485f * t * t * (3 - 2 * t);
                return road.pose.position + road.pose.right * (s * x) + road.pose.tangent * lane +
                       road.pose.up * y;
            };
            Json points = Json::array();
            for (float x : {38.0f, 26.0f, 16.0f, 11.0f, 9.0f})
                if (x > stop + 0.5f) points.push_back(Vec(roadAt(x)));
            points.push_back(Vec(roadAt(stop)));
            const std::string carName = fmt::format("{}_Car{}_{}", crossingName, i + 1, k + 1);
            const engine::Vec3 at = roadAt(38.0f);
            Json car = {{"name", carName},
                        {"position", Vec(at)},
                        {"rotation",
                         Vec(engine::ToEulerDegrees(engine::LookRotation(-road.pose.right * s)))},
                        {"components",
                         {{{"type", "PathMover"},
                           {"points", points},
                           {"speed", speed},
                           {"playOnStart", false}},
                          {{"type", "CarView"}}}}};
            if (spec.has("color")) car["components"][1]["color"] = list[k]["color"];
            out.push_back(std::move(car));
            names.push_back(carName);
        }
        Json start = Zone(fmt::format("{}_Cars{}", crossingName, i + 1), PlaceOf(track, c, "start"),
                          4, eTRIGGER_STATE::AICarStart, {{"_Cars", names}});
        start["components"].push_back({{"type", "CarAIEnableOnTrigger"}, {"CarsAIScript", names}});
        out.push_back(std::move(start));
    }

    // A crowd on a platform walks along it when the train comes.
    const Json& stations = ListOf(doc, "stations", ctx);
    const Json& crowds = ListOf(traffic, "crowds", ctx, kMaxTraffic);
    for (std::size_t i = 0; i < crowds.size(); ++i) {
        Item c{ctx, crowds[i], fmt::format("traffic.crowds[{}]", i)};
        c.AllowOnly({"station", "start", "count", "seed"});
        const std::string stationName = c.String("station");
        c.where = "crowd at '" + stationName + "'";
        const Json* station = Named(stations, stationName, "Station");
        if (!station) c.Fail("no station named '" + stationName + "'");
        const bool left = !station->contains("side") || (*station)["side"] == "left";
        const double platform =
            station->contains("platform") ? (*station)["platform"].get<double>() : 120.0;
        const int count = static_cast<int>(c.Number("count", 6));
        if (count < 1 || count > 40) c.Fail("\"count\" must be 1 to 40");
        const double seedNumber = c.Number("seed", static_cast<double>(i + 1));
        if (seedNumber < 0) c.Fail("\"seed\" must not be negative");
        const auto seed = static_cast<std::uint32_t>(seedNumber);
        const std::string group = stationName + "_Crowd";
        Json crowd = {{"name", group}, {"children", Json::array()}};
        Json names = Json::array();
        const double reach = std::max(10.0, platform / 2 - 6);
        for (int k = 0; k < count; ++k) {
            const std::uint32_t h = (seed * 2654435761u) ^ (static_cast<std::uint32_t>(k) * 40503u);
            auto unit = [&](std::uint32_t salt) {
                return static_cast<double>(((h ^ (salt * 2246822519u)) * 3266489917u) >> 8) /
                       16777216.0;
            };
            const double along = -reach + 2 * reach * (k + 0.5) / count;
            const double walk = (12 + 14 * unit(1)) * (k % 2 ? 1 : -1);
            const double end = std::clamp(along + walk, -reach, reach);
            const double across = (left ? -1 : 1) * (4.1 + 1.2 * unit(2));
            auto point = [&](double d) {
                const Placement p = Place(track, *station, ctx, d);
                return p.pose.position + p.pose.right * static_cast<float>(across) +
                       p.pose.up * 0.78f;
            };
            Json points = Json::array();
            const int legs = std::max(1, static_cast<int>(std::abs(end - along) / 8));
            for (int l = 1; l <= legs; ++l)
                points.push_back(Vec(point(along + (end - along) * l / legs)));
            const engine::Vec3 from = point(along), towards = point(end);
            const std::string figure = fmt::format("Walker{}", k + 1);
            crowd["children"].push_back(
                {{"name", figure},
                 {"position", Vec(from)},
                 {"rotation", Vec(engine::ToEulerDegrees(engine::LookRotation(
                                  glm::normalize(towards - from + engine::Vec3(0, 1e-4f, 0)))))},
                 {"components",
                  {{{"type", "PathMover"},
                    {"points", points},
                    {"speed", 1.1 + 0.5 * unit(3)},
                    {"playOnStart", false}},
                   Look(unit),
                   {{"type", "CharacterAnimSelector"}}}}});
            names.push_back(group + "/" + figure);
        }
        out.push_back(std::move(crowd));
        Json start = Zone(stationName + "_CrowdStart", PlaceOf(track, c, "start"), 4,
                          eTRIGGER_STATE::AICharacterStart, {{"_Characters", names}});
        start["components"].push_back(
            {{"type", "CharAIEnableOnTrigger"}, {"CharsAIScript", names}});
        out.push_back(std::move(start));
    }
}

// Hiders: scenery switched off once the train's coaches (or its engine) have passed.
void ExpandHiders(const engine::Track& track, const Json& doc, ReadContext& ctx,
                  std::vector<Json>& out) {
    const Json& hiders = ListOf(doc, "hiders", ctx);
    for (std::size_t i = 0; i < hiders.size(); ++i) {
        Item h{ctx, hiders[i], fmt::format("hiders[{}]", i)};
        h.AllowOnly({"at", "piece", "hide", "by", "length"});
        const bool byCoach = h.Choice("by", {"coach", "engine"}, 0) == 0;
        Json zone = Volume(fmt::format("Hider{}", i + 1), Place(track, hiders[i], ctx),
                           h.Positive("length", 4));
        zone["components"].push_back(
            {{"type", byCoach ? "CharDisableHandler" : "ObjectDisableHandler"},
             {"disableObject", h.String("hide")}});
        out.push_back(std::move(zone));
    }
}

// Prompt zones: a one-off hint of the tutorial panel, shown with the game frozen when the
// train's engine enters it ({"at": 700, "trigger": "StationStopTrigger"}).
void ExpandPrompts(const engine::Track& track, const Json& doc, ReadContext& ctx,
                   std::vector<Json>& out) {
    const Json& prompts = ListOf(doc, "prompts", ctx);
    for (std::size_t i = 0; i < prompts.size(); ++i) {
        Item p{ctx, prompts[i], fmt::format("prompts[{}]", i)};
        p.AllowOnly({"name", "at", "piece", "trigger", "length"});
        // In the order of the trigger kinds' numbers.
        const int trigger =
            p.Choice("trigger",
                     {"SpeedTrigger", "ChangeDirectionLeft_Trigger", "ChangeDirectionRight_Trigger",
                      "HornTrigger", "StationStopTrigger", "AITrainSignalTrigger", "NoTrigger"},
                     -1);
        if (trigger < 0) p.Fail("needs \"trigger\"");
        Json zone = Volume(p.String("name", fmt::format("Prompt{}", i + 1)),
                           Place(track, prompts[i], ctx), p.Positive("length", 4));
        zone["components"].push_back(
            {{"type", "InstructionTriggerScript"}, {"mTriggerState", trigger}});
        out.push_back(std::move(zone));
    }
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
    top.AllowOnly({"track", "stations", "zones", "crossings", "junctions", "tunnels", "weather",
                   "obstacles", "signals", "traffic", "hiders", "prompts", "scenery", "objects",
                   "spawn"});
    if (!doc.contains("track") || !doc["track"].is_object())
        ctx.Fail("needs \"track\": {\"start\": ..., \"pieces\": [...]}");
    const Json& trackJson = doc["track"];
    Item track{ctx, trackJson, "track"};
    track.AllowOnly({"start", "pieces"});

    std::vector<TrackPieceDef> defs;
    double line = 0;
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
        if (std::fabs(d.angle) > 360) p.Fail("\"angle\" must be -360 to 360 degrees");
        const double laid =
            d.kind == TrackPieceKind::Arc ? d.radius * std::fabs(d.angle) * M_PI / 180 : d.length;
        if (laid > kMaxLength)
            p.Fail(fmt::format("is {:.0f} m long, past the limit of {:.0f} m", laid, kMaxLength));
        line += std::max(laid, 0.0);
        if (line > kMaxLine)
            p.Fail(fmt::format("brings the track to {:.0f} m, past the limit of {:.0f} m", line,
                               kMaxLine));
        if (p.has("grade")) d.grade = p.Number("grade");
        if (p.has("endGrade")) d.endGrade = p.Number("endGrade");
        if (p.has("curvature")) d.curvature = p.Number("curvature");
        if (p.has("endCurvature")) d.endCurvature = p.Number("endCurvature");
        if (std::fabs(d.curvature.value_or(0)) > 1 || std::fabs(d.endCurvature.value_or(0)) > 1)
            p.Fail("a curvature must be -1 to 1 (a radius of at least 1 m)");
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
                for (int axis = 0; axis < 3; ++axis)
                    if (std::fabs(v[axis]) > kMaxNumber)
                        s.Fail(
                            fmt::format("\"position\" lies past {} m from the origin", kMaxNumber));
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
        // The station's viewpoint, which the station view copies: high on the far side of the
        // line ahead of the stopped engine, looking over the train at the platform, where the
        // passengers walk (the station building stands beyond them, out of the way).
        const float sideSign = left ? -1.0f : 1.0f;
        const engine::TrackPose& pose = at.pose;
        const engine::Vec3 eye =
            pose.position - pose.right * (sideSign * 7.0f) + pose.up * 9.0f + pose.tangent * 20.0f;
        const engine::Vec3 look =
            pose.position + pose.right * (sideSign * 3.5f) + pose.up * 0.5f - pose.tangent * 6.0f;
        out.push_back(
            {{"name", name + "_View"},
             {"position", Vec(eye)},
             {"rotation", Vec(engine::ToEulerDegrees(engine::LookRotation(look - eye, pose.up)))},
             {"components", Json::array()},
             {"children", Json::array()}});
        const double announce = s.Number("announce", 150);
        if (at.distance - announce > 0) {
            Json sideZone = Zone(name + "_Side", Place(track, stations[i], ctx, -announce), 4,
                                 left ? eTRIGGER_STATE::LeftTrainStationTrigger
                                      : eTRIGGER_STATE::RightTrainStationTrigger);
            sideZone["components"].push_back(
                {{"type", "TrainStationTransform"}, {"_stationTransform", name + "_View"}});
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

    ExpandSignals(track, doc, ctx, out);
    ExpandTraffic(track, doc, ctx, out);
    ExpandHiders(track, doc, ctx, out);
    ExpandPrompts(track, doc, ctx, out);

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
                const Json& scenery = r.doc["scenery"];
                routeCtx.SetComponent("scenery");
                engine::Fields<TrackView>::Of().ReadObject(view, scenery, routeCtx);
                // A theme the themes file does not define is a mistake, not the default look.
                if (scenery.is_object() && scenery.contains("theme")) {
                    const std::string themesFile = scenes.ContentPath("themes.json");
                    const std::map<std::string, Palette> themes = LoadThemes(themesFile, world);
                    auto theme = themes.find(view.theme);
                    if (theme == themes.end()) {
                        std::string known;
                        for (const auto& entry : themes)
                            known += (known.empty() ? "" : ", ") + entry.first;
                        routeCtx.PushField("theme");
                        routeCtx.Fail("no theme named '" + view.theme + "' (" + themesFile +
                                      " has " + known + ")");
                    }
                    view.SetPalette(theme->second);
                }
            }
            for (const Json& desc : ExpandRoute(r, routeCtx))
                scenes.BuildObject(desc, nullptr, ctx);
        });
}

}  // namespace route

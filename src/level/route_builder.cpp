/*
 * Turns a route document into scene objects described as JSON, which the scene manager then
 * builds. LoadRoute checks the track, lays it and works out the driven line; ExpandRoute then goes
 * through the document's sections and appends objects that find one another by name. Place is the
 * step they share: it maps an item's "at" to a spot on the rails and a pose, so the line must be
 * known before anything is expanded. RouteTrack lays the same pieces in the physics system when it
 * awakes. Bad content ends in a Fail call, and the code after one relies on it not returning.
 */
#include "level/route_builder.h"

#include <fmt/format.h>
#include <cmath>
#include <optional>

#include "core/game_enums.h"
#include "level/route_items.h"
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

using namespace items;

// Signals: the alert zone ahead turns the signal red, the exit zone at it is the offence while
// live, and the zone on the crossing track clears it when the computer train passes.
void ExpandSignals(const Route& route, const Json& doc, ReadContext& ctx, std::vector<Json>& out) {
    const Json& signals = ListOf(doc, "signals", ctx);
    for (std::size_t i = 0; i < signals.size(); ++i) {
        // The label starts as the list index, counted from 0, and gives way to the item's name
        // once that is read. An error in the name itself is thus reported against "signals[0]", a
        // later one against "signal 'Signal1'".
        Item s{ctx, signals[i], fmt::format("signals[{}]", i)};
        s.AllowOnly(
            {"name", "at", "piece", "side", "alert", "crossing", "aspect", "raceSeconds", "race"});
        const std::string name = s.String("name", fmt::format("Signal{}", i + 1));
        s.where = "signal '" + name + "'";
        const Placement at = Place(route, signals[i], ctx);
        // Choice gives the index of the word in the list, and its last argument is the index used
        // when the field is absent. Here 1 stands for "right", and a few lines below for "Green".
        const bool left = s.Choice("side", {"left", "right"}, 1) == 0;
        const double alert = s.Positive("alert", 100);
        const bool red = s.Choice("aspect", {"Red", "Green"}, 1) == 0;
        const double raceSeconds = s.Number("raceSeconds", 0);
        if (raceSeconds < 0) s.Fail("\"raceSeconds\" must be 0 or more");
        // A race signal goes red for raceSeconds when a train meets its alert zone; running
        // it is a race's loss (or the player's win, when the opponent does).
        const bool race = s.Flag("race", false);

        // With the default of 100, a signal at 800 has its alert zone at 700. Place refuses a zone
        // that would fall before the start of the line, so a signal needs at least its alert
        // distance of line ahead of it. The zone carries the signal's name to find the object
        // pushed at the end of this loop.
        out.push_back(
            Zone(name + "_Alert", Place(route, signals[i], ctx, -alert), 4,
                 race ? eTRIGGER_STATE::TrainSignalAlertMP : eTRIGGER_STATE::TrainSignalAlert,
                 {{"_Signal", name}}));
        out.push_back(Zone(
            name + "_Exit", at, 4,
            race ? eTRIGGER_STATE::TrainSignalAlertExitMP : eTRIGGER_STATE::TrainSignalAlertExit));
        // The four lamp and glow references are paths below the signal object and must match the
        // children added at the end of the loop. The two collider references must match the names
        // of the zones just pushed. mCurrentSignal is 0 for red and 1 for green.
        Json handler = {{"type", "TrainSignalHandler"},
                        {"mCurrentSignal", red ? 0 : 1},
                        {"SignalEffect", {name + "/RedGlow", name + "/GreenGlow"}},
                        {"mg_signalRed", name + "/RedLamp"},
                        {"mg_signalGreen", name + "/GreenLamp"},
                        {"_trainAlertEntryCollider", name + "_Alert"},
                        {"_trainAlertExitCollider", name + "_Exit"},
                        {"multiplayerSignalTime", raceSeconds}};
        // Without "crossing" there is no clearing volume and the handler gets no AISignalCollider.
        // With it the link runs both ways: the volume's component names the signal, and the
        // signal's handler names the volume, so a change of either name has to be made on both
        // sides.
        if (s.has("crossing")) {
            Json clear = Volume(name + "_Clear", PlaceOf(route, s, "crossing"), 6);
            clear["components"].push_back(
                {{"type", "AITrainSignalHandler"}, {"_trainSignalHandler", name}});
            out.push_back(std::move(clear));
            handler["AISignalCollider"] = name + "_Clear";
        }
        Json signal = ObjectAt(name, at, left ? -3.4 : 3.4, 0);
        signal["components"].push_back(handler);
        signal["components"].push_back({{"type", "SignalView"}});
        // One lamp starts lit, chosen by the aspect, and both glows start switched off. For "Red"
        // that makes RedLamp active and GreenLamp, RedGlow and GreenGlow inactive.
        for (const auto& [lamp, on] : {std::pair{"RedLamp", red}, std::pair{"GreenLamp", !red},
                                       std::pair{"RedGlow", false}, std::pair{"GreenGlow", false}})
            signal["children"].push_back({{"name", lamp}, {"active", on}});
        out.push_back(std::move(signal));
    }
}

// Computer trains on their own track, cars on a level crossing's road, figures on a platform;
// each waits for the zone that starts it.
void ExpandTraffic(const Route& route, const Json& doc, ReadContext& ctx, std::vector<Json>& out) {
    const engine::Track& track = *route.track;
    if (!doc.contains("traffic")) return;
    const Json& traffic = doc["traffic"];
    Item all{ctx, traffic, "traffic"};
    all.AllowOnly({"trains", "cars", "crowds"});

    // The trains, the cars and the crowds are each read with the kMaxTraffic limit, as is the
    // inner list of cars at one crossing.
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
        // The run stays within one piece, and the order of the two ends sets its direction: from
        // 200 to 50 runs against the piece's own direction. Without either field the train covers
        // the whole piece forwards. Equal ends are refused, since such a run would have no length
        // and no direction.
        if (from < 0 || from > length || to < 0 || to > length || from == to)
            t.Fail(
                fmt::format("\"from\" and \"to\" must be two places in piece '{}' (0 to {:.1f} m)",
                            pieceName, length));
        // The number is cut to a whole one before the range is checked, so 12.9 counts as 12 and
        // is accepted. Zero is valid and leaves the locomotive on its own.
        const int wagons = static_cast<int>(t.Number("wagons", 3));
        if (wagons < 0 || wagons > 12) t.Fail("\"wagons\" must be 0 to 12");

        // Waypoints every 20 m of rail, so the train follows curves too.
        Json path = {{"name", name + "_Path"}, {"children", Json::array()}};
        Json waypoints = Json::array();
        // A run of 50 m gives ceil(2.5) = 3 steps and therefore four points about 16.7 m apart.
        // Both ends are included, as k runs from 0 to steps, and the spacing shrinks to fit so
        // that no short step is left at the end. At least one step also keeps the division below
        // defined.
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
        // The track's tangent points towards growing offsets, so it is turned round for a train
        // that runs the other way. Otherwise the train would start facing backwards, with its
        // wagons laid out ahead of it.
        if (to < from) first.pose.tangent = -first.pose.tangent;
        Json train = ObjectAt(name, first);
        train["rotation"] = Vec(engine::ToEulerDegrees(engine::LookRotation(first.pose.tangent)));
        Json view = {{"type", "ComputerTrainView"}};
        // The colours are handed on only when the document gives them, which leaves the view's own
        // defaults in force otherwise.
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
        // Here z runs backwards from the nose and is moved by half a vehicle before and after each
        // one, plus a gap of 1.2 m. The 14 m locomotive is centred at -7 and ends at -14; the
        // first 12 m wagon is centred at -21.2 and the second at -34.4. Index 0 is the locomotive,
        // so the loop makes wagons + 1 vehicles. The collider, 3.6 m high and centred at 1.9,
        // reaches from 0.1 to 3.7 m above the train's origin.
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

        // The start zone has its own place, read from "start", and does not depend on the computer
        // train's piece. The train's name is given twice, to the zone and to the component that
        // enables it, and both must be the name of the object pushed above.
        Json start = Zone(name + "_Start", PlaceOf(route, t, "start"), 4,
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
        // The lookup gets the same "Crossing" prefix that ExpandRoute uses for the default names
        // of crossings. If that prefix changes, it has to change here too.
        const Json* crossing = Named(crossings, crossingName, "Crossing");
        if (!crossing) c.Fail("no crossing named '" + crossingName + "'");
        const Placement road = Place(route, *crossing, ctx);
        const double speed = c.Positive("speed", 9, 100);
        const Json& list = ListOf(cars[i], "cars", ctx, kMaxTraffic);
        if (list.empty()) c.Fail("needs \"cars\": [{\"from\": \"left\"}, ...]");
        Json names = Json::array();
        for (std::size_t k = 0; k < list.size(); ++k) {
            Item spec{ctx, list[k], fmt::format("{} car {}", c.where, k + 1)};
            spec.AllowOnly({"from", "queue", "color"});
            // The sign s says on which side of the rails the car starts, -1 for left and 1 for
            // right, and x below is the distance from the rails on that side. A car from the left
            // drives towards the right, so its right-hand lane lies back along the line, at -1.5
            // m; a car from the right gets +1.5 m.
            const float s = spec.Choice("from", {"left", "right"}, 0) == 0 ? -1.0f : 1.0f;
            const double queue = spec.Number("queue", 0);
            if (queue < 0 || queue > 4) spec.Fail("\"queue\" must be 0 to 4");
            // The first car stops 7.8 m from the line's centre and each further place in the queue
            // lies 6 m behind, so a queue of 2 stops at 19.8 m. The largest value, 4, gives 31.8
            // m, still short of the 38 m where cars start. Fractions are allowed and move the stop
            // in proportion.
            const float stop = 7.8f + 6.0f * static_cast<float>(queue);
            const float lane = 1.5f * s;  // along the line: the road's right-hand lane
            // The road's height, as the crossing lays it: level by the rails, down the banks.
            auto roadAt = [&](float x) {
                // The road stays at -0.015 m up to 3.4 m from the centre, then eases down to -0.5
                // m at 11 m and stays there. The cubic in t makes the slope zero at both ends, so
                // there is no kink: at 7.2 m, t is 0.5 and the height is -0.2575 m. The crossing's
                // view must use the same shape, or the cars would float or sink.
                const float a = std::abs(x);
                const float t = std::clamp((a - 3.4f) / (11.0f - 3.4f), 0.0f, 1.0f);
                const float y = -0.015f - 0.485f * t * t * (3 - 2 * t);
                return road.pose.position + road.pose.right * (s * x) + road.pose.tangent * lane +
                       road.pose.up * y;
            };
            // Fixed points at or inside stop + 0.5 are left out, so a car neither overshoots its
            // place nor makes a tiny last hop. For a stop at 19.8 m the path is 38, 26, 19.8; for
            // 7.8 m it is 38, 26, 16, 11, 9, 7.8. The stop itself is added last in either case.
            Json points = Json::array();
            for (float x : {38.0f, 26.0f, 16.0f, 11.0f, 9.0f})
                if (x > stop + 0.5f) points.push_back(Vec(roadAt(x)));
            points.push_back(Vec(roadAt(stop)));
            // The name holds both the index of the traffic entry and that of the car in it, so two
            // entries for one crossing do not produce the same names. The start zone finds the
            // cars by these strings.
            const std::string carName = fmt::format("{}_Car{}_{}", crossingName, i + 1, k + 1);
            const engine::Vec3 at = roadAt(38.0f);
            // The car stands on the first point of its path and faces the rails: from the left, s
            // is -1 and the look direction becomes +right. With playOnStart off it stays there
            // until the start zone's component sets it going.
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
            // Index 1 is the CarView in the list above, so the order of those two components
            // matters here.
            if (spec.has("color")) car["components"][1]["color"] = list[k]["color"];
            out.push_back(std::move(car));
            names.push_back(carName);
        }
        Json start = Zone(fmt::format("{}_Cars{}", crossingName, i + 1), PlaceOf(route, c, "start"),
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
        // The fields are read without checks because ExpandRoute has already gone through the
        // stations before it calls this function. The fallbacks, left and 120 m, repeat the
        // defaults used there and must stay equal to them, or the figures would walk beside a
        // platform that is not there.
        const bool left = !station->contains("side") || (*station)["side"] == "left";
        const double platform =
            station->contains("platform") ? (*station)["platform"].get<double>() : 120.0;
        const int count = static_cast<int>(c.Number("count", 6));
        if (count < 1 || count > 40) c.Fail("\"count\" must be 1 to 40");
        // The default seed is the crowd's position in the list, counted from 1, so crowds without
        // a seed still differ from one another. A negative value is refused before the cast,
        // because converting it to an unsigned integer is undefined in C++.
        const double seedNumber = c.Number("seed", static_cast<double>(i + 1));
        if (seedNumber < 0) c.Fail("\"seed\" must not be negative");
        const auto seed = static_cast<std::uint32_t>(seedNumber);
        const std::string group = stationName + "_Crowd";
        Json crowd = {{"name", group}, {"children", Json::array()}};
        Json names = Json::array();
        // The figures keep 6 m away from the platform's ends: 120 m gives a reach of 54 m either
        // way from the station's middle. For platforms below 32 m the reach stays at 10 m, so the
        // crowd has some room to spread.
        const double reach = std::max(10.0, platform / 2 - 6);
        for (int k = 0; k < count; ++k) {
            // The seed and the figure's index are mixed into h, and unit mixes h again with a salt
            // and keeps the upper 24 bits, divided by 2^24, which gives a value from 0 up to but
            // not including 1. Unsigned arithmetic wraps by definition, so the same seed gives the
            // same crowd on every run. The salts separate the draws: 1 is used for the walk, 2 for
            // the place across, 3 for the speed.
            const std::uint32_t h = (seed * 2654435761u) ^ (static_cast<std::uint32_t>(k) * 40503u);
            auto unit = [&](std::uint32_t salt) {
                return static_cast<double>(((h ^ (salt * 2246822519u)) * 3266489917u) >> 8) /
                       16777216.0;
            };
            // The platform is cut into count equal slots with one figure in the middle of each.
            // Six figures with a reach of 54 stand at -45, -27, -9, 9, 27 and 45.
            const double along = -reach + 2 * reach * (k + 0.5) / count;
            // A figure walks 12 to 26 m, odd indices forwards along the line and even ones
            // backwards. The clamp shortens a walk that would leave the platform: the figure at
            // -45 drawn to walk 20 m back stops at -54, after 9 m.
            const double walk = (12 + 14 * unit(1)) * (k % 2 ? 1 : -1);
            const double end = std::clamp(along + walk, -reach, reach);
            // Figures stand 4.1 to 5.3 m from the line's centre, on the platform's side, and keep
            // that distance for the whole walk.
            const double across = (left ? -1 : 1) * (4.1 + 1.2 * unit(2));
            auto point = [&](double d) {
                // Every point goes through Place with its own offset, so a walk beside a curved
                // platform bends with the rails. It also means that a point past the end of the
                // line stops the load, as with any other part of an item.
                const Placement p = Place(route, *station, ctx, d);
                return p.pose.position + p.pose.right * static_cast<float>(across) +
                       p.pose.up * 0.78f;
            };
            Json points = Json::array();
            // The walk is split into whole legs of at least 8 m where it is that long: 20 m gives
            // two legs of 10 m, and 9 m gives one. The loop starts at 1 because the figure already
            // stands on point 0.
            const int legs = std::max(1, static_cast<int>(std::abs(end - along) / 8));
            for (int l = 1; l <= legs; ++l)
                points.push_back(Vec(point(along + (end - along) * l / legs)));
            const engine::Vec3 from = point(along), towards = point(end);
            const std::string figure = fmt::format("Walker{}", k + 1);
            // The figure looks from its first point towards the end of its walk. The tiny lift
            // added before normalising keeps the vector from being zero should the two points
            // coincide, since normalising a zero vector divides by zero.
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
        Json start = Zone(stationName + "_CrowdStart", PlaceOf(route, c, "start"), 4,
                          eTRIGGER_STATE::AICharacterStart, {{"_Characters", names}});
        start["components"].push_back(
            {{"type", "CharAIEnableOnTrigger"}, {"CharsAIScript", names}});
        out.push_back(std::move(start));
    }
}

// Hiders: scenery switched off once the train's coaches (or its engine) have passed.
void ExpandHiders(const Route& route, const Json& doc, ReadContext& ctx, std::vector<Json>& out) {
    const Json& hiders = ListOf(doc, "hiders", ctx);
    for (std::size_t i = 0; i < hiders.size(); ++i) {
        Item h{ctx, hiders[i], fmt::format("hiders[{}]", i)};
        h.AllowOnly({"at", "piece", "hide", "by", "length"});
        // The choice selects the component that does the switching off; the zone and the name of
        // the object to hide are the same for both. "hide" has no default, unlike "by" and
        // "length".
        const bool byCoach = h.Choice("by", {"coach", "engine"}, 0) == 0;
        Json zone = Volume(fmt::format("Hider{}", i + 1), Place(route, hiders[i], ctx),
                           h.Positive("length", 4));
        zone["components"].push_back(
            {{"type", byCoach ? "CharDisableHandler" : "ObjectDisableHandler"},
             {"disableObject", h.String("hide")}});
        out.push_back(std::move(zone));
    }
}

// Prompt zones: a one-off hint of the tutorial panel, shown with the game frozen when the
// train's engine enters it ({"at": 700, "trigger": "StationStopTrigger"}).
void ExpandPrompts(const Route& route, const Json& doc, ReadContext& ctx, std::vector<Json>& out) {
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
        // A default of -1 tells an absent field from the first kind, whose index is 0. The index
        // is written straight into mTriggerState, so "StationStopTrigger" is stored as 4, and
        // reordering the list above would change what existing documents mean.
        if (trigger < 0) p.Fail("needs \"trigger\"");
        Json zone = Volume(p.String("name", fmt::format("Prompt{}", i + 1)),
                           Place(route, prompts[i], ctx), p.Positive("length", 4));
        zone["components"].push_back(
            {{"type", "InstructionTriggerScript"}, {"mTriggerState", trigger}});
        out.push_back(std::move(zone));
    }
}

}  // namespace

// Turns a spot on a piece into metres along the line: offset 25 on a leg that starts at 300 gives
// 325. The first match is the sole one, because DriveLine never adds a piece twice. A piece off
// the line gives no value, which Place uses to tell the two cases apart.
std::optional<double> DrivenLine::DistanceOf(engine::TrackLocation at) const {
    for (const Leg& leg : legs)
        if (leg.piece == at.piece) return leg.start + at.offset;
    return std::nullopt;
}

// The reverse of DistanceOf. It relies on legs being in order of their start, as DriveLine leaves
// them. A joint belongs to the later leg: with legs starting at 0 and 100, distance 100 is offset
// 0 of the second. The last leg also takes the end of the line. Distances outside are clamped
// silently, so a caller that must refuse them has to check first, as Place does.
engine::TrackLocation DrivenLine::Locate(double distance) const {
    if (legs.empty()) return {};
    distance = std::clamp(distance, 0.0, length);
    std::size_t i = 0;
    while (i + 1 < legs.size() && legs[i + 1].start <= distance) ++i;
    return {legs[i].piece, distance - legs[i].start};
}

// DriveLine asks this before it adds a piece, which is what ends the walk on a track that closes
// on itself.
bool DrivenLine::Contains(int piece) const {
    for (const Leg& leg : legs)
        if (leg.piece == piece) return true;
    return false;
}

// Walks the track from the first piece to wherever it ends or meets a piece already driven, and
// notes at what distance each piece begins. A closed circuit is therefore one lap long. A first
// piece out of range, as on an empty track, gives a line without legs and of zero length.
DrivenLine DriveLine(const engine::Track& track, const std::vector<std::string>& branches,
                     int first) {
    DrivenLine line;
    if (first < 0 || first >= track.pieceCount()) return line;
    int piece = first;
    double at = 0;
    while (piece >= 0 && !line.Contains(piece)) {
        line.legs.push_back({piece, at});
        at += track.piece(piece).length;
        const std::vector<int>& next = track.piece(piece).next;
        // A follower named as a junction's branch is preferred, so the line runs the way the
        // player is meant to be switched. If several followers are named, the last one in the list
        // is taken. Without any, the track's own NextPiece decides, and a negative result ends the
        // loop.
        int chosen = -1;
        for (int candidate : next)
            for (const std::string& branch : branches)
                if (track.piece(candidate).name == branch) chosen = candidate;
        piece = chosen >= 0 ? chosen : track.NextPiece(piece);
    }
    line.length = at;
    return line;
}

// Finds where an item lies. With "piece", "at" counts from the start of that piece; without it,
// "at" counts from the start of the driven line. On a line of pieces 100 m and 150 m long, "at":
// 130 and "at": 30 on the second piece are the same spot. The result holds the rail location, the
// distance and the pose, all after extraOffset has been applied.
Placement Place(const Route& route, const Json& json, ReadContext& ctx, double extraOffset) {
    const engine::Track& track = *route.track;
    const DrivenLine& line = route.line;
    Item item{ctx, json, ""};
    Placement out;
    const double at = item.Number("at");
    // Holds the distance along the driven line, and stays empty for an item on a piece the line
    // does not use. The step for extraOffset below picks its method by this.
    std::optional<double> along;
    if (json.contains("piece")) {
        const std::string name = item.String("piece");
        const int piece = track.Find(name);
        if (piece < 0) ctx.Fail("no track piece named '" + name + "'");
        const double length = track.piece(piece).length;
        if (at < 0 || at > length)
            ctx.Fail(
                fmt::format("\"at\" {} is outside piece '{}' (0 to {:.1f} m)", at, name, length));
        out.location = {piece, at};
        along = line.DistanceOf(out.location);
        // Off the driven line the distance is the track's own routeStart plus the offset, so it is
        // still usable for comparisons such as the one for a station's announcement.
        out.distance = along ? *along : track.piece(piece).routeStart + at;
    } else {
        if (at < 0 || at > line.length)
            ctx.Fail(fmt::format("\"at\" {} is outside the line (0 to {:.1f} m)", at, line.length));
        out.location = line.Locate(at);
        out.distance = at;
        along = at;
    }
    // Parts of an item (a station's side zone, a crossing's horn window) lie before or after it
    // along the rails, across piece boundaries: along the driven line while the item is on it.
    if (extraOffset != 0) {
        bool end = false;
        if (along) {
            // The raw sum is tested before Locate clamps it, or an item could end up silently at
            // the end of the line. An item at 90 with an offset of -100 gives d = -10 and fails
            // with a message naming both numbers.
            const double d = *along + extraOffset;
            end = d < 0 || d > line.length;
            out.location = line.Locate(d);
        } else {
            out.location = track.Advance(out.location, extraOffset, &end);
        }
        if (end)
            ctx.Fail(fmt::format("the item at {} reaches past the end of the line ({:+.0f} m)", at,
                                 extraOffset));
        out.distance += extraOffset;
    }
    // The pose is taken last, from the moved location, so that an offset part turns and climbs
    // with the rails where it actually lies.
    out.pose = track.PoseAt(out.location);
    return out;
}

// Reads and checks the document in the order its parts depend on: the allowed sections, then the
// pieces and their limits, then the track built from them, then the driven line over that track.
// Items are not checked here apart from the junctions' branches; their errors come up in
// ExpandRoute.
Route LoadRoute(const std::string& path, engine::World& world) {
    Route route;
    route.file = path;
    route.doc = engine::LoadJsonFile(path);
    ReadContext ctx(path, world);
    const Json& doc = route.doc;
    Item top{ctx, doc, "route"};
    top.AllowOnly({"track",   "stations", "zones",       "crossings", "junctions", "tunnels",
                   "bridges", "cuttings", "embankments", "towns",     "weather",   "obstacles",
                   "signals", "traffic",  "hiders",      "prompts",   "scenery",   "objects",
                   "spawn",   "level",    "finishes"});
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
        // Unnamed pieces count from 0, so the first is "piece0", while unnamed stations, signals
        // and the like count from 1. "after", "joins" and the items' "piece" fields refer to these
        // names.
        d.name = p.String("name", fmt::format("piece{}", i));
        p.where = fmt::format("track piece '{}'", d.name);
        // The index of the word is cast to the enum, so the list must keep the order of
        // TrackPieceKind.
        d.kind = static_cast<TrackPieceKind>(
            p.Choice("kind", {"straight", "arc", "grade", "transition"}, 0));
        d.length = p.Number("length", 0);
        d.radius = p.Number("radius", 0);
        d.angle = p.Number("angle", 0);
        if (std::fabs(d.angle) > 360) p.Fail("\"angle\" must be -360 to 360 degrees");
        // An arc's length follows from its radius and angle: 300 m and 60 degrees give about 314.2
        // m. The angle's sign does not matter for the length, hence the absolute value. Other
        // kinds use "length" as given.
        const double laid =
            d.kind == TrackPieceKind::Arc ? d.radius * std::fabs(d.angle) * M_PI / 180 : d.length;
        if (laid > kMaxLength)
            p.Fail(fmt::format("is {:.0f} m long, past the limit of {:.0f} m", laid, kMaxLength));
        // The total covers all pieces, branches included, not just the driven line. A negative
        // length counts as 0, so it cannot lower the sum and make room for more track than the
        // limit allows. These checks come before the track is built, so oversized input stops
        // here.
        line += std::max(laid, 0.0);
        if (line > kMaxLine)
            p.Fail(fmt::format("brings the track to {:.0f} m, past the limit of {:.0f} m", line,
                               kMaxLine));
        if (p.has("grade")) d.grade = p.Number("grade");
        if (p.has("endGrade")) d.endGrade = p.Number("endGrade");
        if (p.has("curvature")) d.curvature = p.Number("curvature");
        if (p.has("endCurvature")) d.endCurvature = p.Number("endCurvature");
        // A curvature that was not given passes as 0 in this test but stays unset in the
        // definition, which keeps "absent" apart from "straight". Curvature is the inverse of the
        // radius: 0.002 stands for 500 m.
        if (std::fabs(d.curvature.value_or(0)) > 1 || std::fabs(d.endCurvature.value_or(0)) > 1)
            p.Fail("a curvature must be -1 to 1 (a radius of at least 1 m)");
        if (p.has("after")) d.after = p.String("after");
        if (p.has("joins")) d.joins = p.String("joins");
        if (p.has("guide")) {
            if (!pieces[i]["guide"].is_boolean()) p.Fail("\"guide\" must be true or false");
            d.guide = pieces[i]["guide"].get<bool>();
        }
        // The first piece takes the track's "start" if there is one and otherwise its own; later
        // pieces can only have their own. With both present on the first piece, the track's wins.
        // A piece with neither leaves d.start as it is.
        const Json* start = i == 0 && trackJson.contains("start") ? &trackJson["start"]
                            : pieces[i].contains("start")         ? &pieces[i]["start"]
                                                                  : nullptr;
        if (start) {
            Item s{ctx, *start, p.where + " start"};
            s.AllowOnly({"position", "heading"});
            engine::TrackStart ts;
            if (start->contains("position")) {
                engine::Vec3 v;
                // The field name is pushed so that an error in the vector is reported under
                // "start.position", and popped again right after, or later errors would carry the
                // wrong field.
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
    // The definitions are kept beside the finished track because RouteTrack needs them to lay the
    // same track again in the physics system.
    route.pieces = defs;
    // Errors from laying the track know nothing of the document, so the path is put in front of
    // them. Both exception types leave as ContentError, which gives callers a single type to
    // expect.
    try {
        route.track = std::make_shared<engine::Track>(RouteTrack::kTrackName, defs);
    } catch (const ContentError& e) {
        throw ContentError(path + ": " + e.what());
    } catch (const std::invalid_argument& e) {
        throw ContentError(path + ": " + e.what());
    }
    std::vector<std::string> branches;
    // The driven line is needed before the junctions can be placed, so just their branch names are
    // picked out here. Malformed entries are passed over without a message, since ExpandRoute
    // examines the junctions in full later.
    for (const Json& j : ListOf(doc, "junctions", ctx))
        if (j.is_object() && j.contains("branch") && j["branch"].is_string())
            branches.push_back(j["branch"].get<std::string>());
    route.line = DriveLine(*route.track, branches);
    return route;
}

// Returns descriptions in the order they are to be built. Links between objects are strings made
// from an item's name and a suffix, such as "_Stop" or "_View", so the names must differ between
// items and both ends of a link must be changed together. The route has to come from LoadRoute,
// which fills the track and the line used by Place.
std::vector<Json> ExpandRoute(const Route& route, ReadContext& ctx) {
    const engine::Track& track = *route.track;
    const Json& doc = route.doc;
    std::vector<Json> out;

    // Stations: a platform beside the stop zone and the side zone that tells where it is.
    const Json& stations = ListOf(doc, "stations", ctx);
    for (std::size_t i = 0; i < stations.size(); ++i) {
        Item s{ctx, stations[i], fmt::format("stations[{}]", i)};
        s.AllowOnly({"name", "at", "piece", "side", "stop", "platform", "announce", "passengers"});
        const std::string name = s.String("name", fmt::format("Station{}", i + 1));
        s.where = "station '" + name + "'";
        const Placement at = Place(route, stations[i], ctx);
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
        // With "spawn" in the document the train may start elsewhere, so the first station then
        // gets a stop zone like the others.
        if (!start) out.push_back(Zone(name + "_Stop", at, stop, eTRIGGER_STATE::StationStop));
        // The station's viewpoint, which the station view copies: high on the far side of the
        // line ahead of the stopped engine, looking over the train at the platform, where the
        // passengers walk (the station building stands beyond them, out of the way).
        const float sideSign = left ? -1.0f : 1.0f;
        const engine::TrackPose& pose = at.pose;
        // For a platform on the left, sideSign is -1, which puts the eye 7 m to the right, 9 m up
        // and 20 m ahead. The look point is 3.5 m to the left, 0.5 m up and 6 m back, so the view
        // crosses the train diagonally. A platform on the right mirrors both points.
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
        // A station too close to the start of the line simply goes without its side zone: one at
        // 100 with the default of 150 would need it at -50, which Place would refuse. The test has
        // to come before that call.
        if (at.distance - announce > 0) {
            Json sideZone = Zone(name + "_Side", Place(route, stations[i], ctx, -announce), 4,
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
        // Fields other than the five handled here are copied as they are into the zone, which is
        // why this section has no list of allowed names. "comment" is dropped, so a document can
        // carry notes on its zones. Zone names count from 0, as in "Zone0_SpeedLimiter".
        Json extra = Json::object();
        for (auto it = zones[i].begin(); it != zones[i].end(); ++it)
            if (it.key() != "kind" && it.key() != "at" && it.key() != "piece" &&
                it.key() != "length" && it.key() != "comment")
                extra[it.key()] = it.value();
        out.push_back(Zone(fmt::format("Zone{}_{}", i, kindName), Place(route, zones[i], ctx),
                           z.Positive("length", 4), *kind, extra));
    }

    // Level crossings: a horn window before the road, the barrier zone, the road and its barriers.
    const Json& crossings = ListOf(doc, "crossings", ctx);
    for (std::size_t i = 0; i < crossings.size(); ++i) {
        Item c{ctx, crossings[i], fmt::format("crossings[{}]", i)};
        c.AllowOnly({"name", "at", "piece", "horn", "barrier"});
        const std::string name = c.String("name", fmt::format("Crossing{}", i + 1));
        c.where = "crossing '" + name + "'";
        const Placement at = Place(route, crossings[i], ctx);
        const double horn = c.Positive("horn", 150);
        const double barrier = c.Positive("barrier", 60);
        if (horn <= barrier) c.Fail("\"horn\" must start before \"barrier\"");
        // The horn window runs from `horn` metres before the road up to the barrier zone.
        const double hornLength = horn - barrier;
        // A zone is placed by its middle. With horn 150 and barrier 60 the window is 90 m long and
        // centred 105 m before the road, so it reaches from 150 to 60 m before it. Equal values
        // were refused above because the window would have no length.
        out.push_back(Zone(name + "_Horn", Place(route, crossings[i], ctx, -(horn + barrier) / 2),
                           hornLength, eTRIGGER_STATE::Horn));
        // The gate zone stands at the barrier distance and is 4 m long. Its component finds the
        // arms by paths below the crossing object, so those must match the names of the children
        // added below.
        Json gate = Zone(name + "_Gate", Place(route, crossings[i], ctx, -barrier), 4,
                         eTRIGGER_STATE::HornGateClose);
        gate["components"].push_back(
            {{"type", "OnTriggerFunctionalities"},
             {"mTriggerState", EnumValue(eTRIGGER_STATE::HornGateClose)},
             {"_Barriers", {name + "/BarrierLeft", name + "/BarrierRight"}}});
        out.push_back(std::move(gate));
        Json road = ObjectAt(name, at);
        road["components"].push_back({{"type", "CrossingView"}});
        for (const char* side : {"BarrierLeft", "BarrierRight"}) {
            // The arms stand at opposite corners of the crossing, the left one 5 m before the
            // road's middle and the right one 5 m after. The right arm is turned by 180 degrees,
            // so that it reaches inwards from its own side as the left one does.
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
        // Both names are checked before either is used, because the length of the current piece is
        // looked up by index further down and the guides refer to both pieces.
        for (const std::string& piece : {current, branch})
            if (track.Find(piece) < 0) j.Fail("no track piece named '" + piece + "'");
        const Placement at = Place(route, junctions[i], ctx);
        const double approach = j.Positive("approach", 120);
        // The real direction is always passed on, while the two fields for a false one are added
        // just when "fake" is given.
        Json extra = {{"mDirection", direction}};
        if (j.has("fake")) {
            extra["mb_IsFakeDirectionAvalaiable"] = true;
            extra["mFakeDirection"] = j.Choice("fake", {"None", "Left", "Right", "Straight"}, 0);
        }
        // The three lists of the indicator run in parallel in the order straight, left, right:
        // entry 1 of the paths, the red and the green colours all belong to the left arrow. The
        // paths must match the "Arrows" child attached below, and _script names this very zone.
        Json enable = Zone(name + "_Approach", Place(route, junctions[i], ctx, -approach), 4,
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
        // The offer ends where a train that was not switched runs on.
        const double clear =
            std::min(j.Positive("clear", 30), track.piece(track.Find(current)).length);
        // The distance is limited to the length of the current piece, so a 20 m piece with the
        // default of 30 gets the zone at its end instead of an error from Place. The place is
        // given by piece because the driven line may follow the branch here, and then a distance
        // along the line could not reach the current piece.
        Json disable =
            Zone(name + "_Clear", Place(route, Json{{"piece", current}, {"at", clear}}, ctx), 4,
                 eTRIGGER_STATE::DirectionChangeDisable, {{"mDirection", direction}});
        out.push_back(std::move(disable));
        Json sw = ObjectAt(name, at);
        sw["components"].push_back({{"type", "TrackChangeHandler"},
                                    {"_CurrentTrack", name + "/CurrentTrack"},
                                    {"_NewTrack", name + "/NewTrack"}});
        // The switch's first child is its hint on screen, hidden once the switch is used.
        sw["children"].push_back({{"name", "Hint"}});
        // The two holders are named as the handler above expects them. Each has one guide child
        // that names its piece: the way on without the switch under CurrentTrack, the branch under
        // NewTrack. They come after the hint, which has to stay the first child.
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
        // Here "at" is the tunnel's entrance, not its middle: at 500 with a length of 200, the
        // enter zone lies at 500 and the exit zone at 700.
        const Placement at = Place(route, tunnels[i], ctx);
        Place(route, tunnels[i], ctx, length);  // the far end must be on the line too
        out.push_back(Zone(name + "_Enter", at, 4, eTRIGGER_STATE::TunnelStaticCameraEntry));
        out.push_back(Zone(name + "_Exit", Place(route, tunnels[i], ctx, length), 4,
                           eTRIGGER_STATE::TunnelStaticCameraExit));
        Json view = ObjectAt(name, at);
        view["components"].push_back({{"type", "TunnelView"}, {"length", length}});
        out.push_back(std::move(view));
    }
    // Bridges: a girder bridge carrying the line over a river (or a dry valley), the land
    // carved away under it; with "view", the camera watches the crossing from the bank.
    const Json& bridges = ListOf(doc, "bridges", ctx);
    for (std::size_t i = 0; i < bridges.size(); ++i) {
        Item b{ctx, bridges[i], fmt::format("bridges[{}]", i)};
        b.AllowOnly({"name", "at", "piece", "length", "water", "view"});
        const std::string name = b.String("name", fmt::format("Bridge{}", i + 1));
        b.where = "bridge '" + name + "'";
        const double length = b.Positive("length", 60);
        if (length < 20 || length > 400) b.Fail("\"length\" must be 20 to 400 m");
        const Placement at = Place(route, bridges[i], ctx);
        // "at" is the middle of a bridge, so one at 300 that is 60 m long spans 270 to 330. The
        // results of these two calls are not needed; a bridge that overhangs the line fails here,
        // before anything is added to the list.
        Place(route, bridges[i], ctx, -length / 2);  // both ends on the line
        Place(route, bridges[i], ctx, length / 2);
        // A bridge has water unless the document says otherwise; when the field is given, just the
        // value true keeps it.
        const bool water = !b.has("water") || bridges[i]["water"] == true;
        Json bridge = ObjectAt(name, at);
        bridge["components"].push_back(
            {{"type", "BridgeView"}, {"length", length}, {"water", water}});
        out.push_back(std::move(bridge));
        if (b.has("view") && bridges[i]["view"] == true) {
            const engine::TrackPose& p = at.pose;
            // The camera stands 34 m to the left of the line, 3 m below the rails and 45 percent
            // of the length before the middle, which is 27 m for a 60 m bridge. It looks at the
            // bridge's middle, slightly upwards.
            const engine::Vec3 eye = p.position - p.right * 34.0f -
                                     p.tangent * static_cast<float>(length * 0.45) + p.up * -3.0f;
            out.push_back({{"name", name + "_View"},
                           {"position", Vec(eye)},
                           {"rotation", Vec(engine::ToEulerDegrees(
                                            engine::LookRotation(p.position - eye, p.up)))},
                           {"components", Json::array()},
                           {"children", Json::array()}});
            // The camera switches over 70 m before the bridge and back 30 m after it. For a 60 m
            // bridge that is 100 m before and 60 m after its middle, so a bridge with "view" needs
            // more line around it than one without.
            Json on = Zone(name + "_CameraOn", Place(route, bridges[i], ctx, -length / 2 - 70), 4,
                           eTRIGGER_STATE::StaticCameraEntry);
            on["components"].push_back(
                {{"type", "TrainStaticCamera"},
                 {"cameraMode", static_cast<int>(e_CAMERA_MODE::OnPlaceView)},
                 {"_currentTransform", name + "_View"}});
            out.push_back(std::move(on));
            out.push_back(Zone(name + "_CameraOff", Place(route, bridges[i], ctx, length / 2 + 30),
                               4, eTRIGGER_STATE::StaticCameraExit));
        }
    }

    // Earthworks: a cutting the line runs down into, or an embankment it runs along the top of.
    const Json& cuttings = ListOf(doc, "cuttings", ctx);
    const Json& embankments = ListOf(doc, "embankments", ctx);
    for (int kind = 0; kind < 2; ++kind) {
        const Json& list = kind == 0 ? cuttings : embankments;
        const char* key = kind == 0 ? "cuttings" : "embankments";
        for (std::size_t i = 0; i < list.size(); ++i) {
            Item e{ctx, list[i], fmt::format("{}[{}]", key, i)};
            e.AllowOnly({"name", "at", "piece", "length", "depth", "height"});
            const char* size = kind == 0 ? "depth" : "height";
            const double length = e.Positive("length", 300);
            // One loop handles both lists because the two differ in a few words and one sign. The
            // amount is positive in the document for either kind, 8 m by default for a cutting and
            // 5 m for an embankment.
            const double amount = e.Positive(size, kind == 0 ? 8 : 5);
            if (amount > 25) e.Fail(fmt::format("\"{}\" must be at most 25 m", size));
            Place(route, list[i], ctx, length);  // the far end must be on the line too
            Json work = ObjectAt(
                e.String("name", fmt::format("{}{}", kind == 0 ? "Cutting" : "Embankment", i + 1)),
                Place(route, list[i], ctx));
            // The sign tells the component which way the land goes: a cutting 8 m deep is stored
            // as 8, land above the rails, and an embankment 5 m high as -5, land below them. "at"
            // is the start of the work, which runs on from there for its length.
            work["components"].push_back({{"type", "Earthwork"},
                                          {"length", length},
                                          {"height", kind == 0 ? amount : -amount}});
            out.push_back(std::move(work));
        }
    }

    // Towns: streets of houses beside the line, on one side or both.
    const Json& towns = ListOf(doc, "towns", ctx);
    for (std::size_t i = 0; i < towns.size(); ++i) {
        Item t{ctx, towns[i], fmt::format("towns[{}]", i)};
        t.AllowOnly({"name", "at", "piece", "length", "side", "streets", "seed"});
        const double length = t.Positive("length", 300);
        // "at" is the town's middle, and both ends must lie on the line. The calls are made for
        // that check alone.
        Place(route, towns[i], ctx, -length / 2);
        Place(route, towns[i], ctx, length / 2);
        const int side = t.Choice("side", {"left", "right", "both"}, 2);
        const double streets = t.Number("streets", 2);
        // The number is compared before it is cast, so 1.5 is refused and not cut down to 1. The
        // side is passed on as its index: 0 for left, 1 for right, 2 for both.
        if (streets != 1 && streets != 2) t.Fail("\"streets\" must be 1 or 2");
        Json town =
            ObjectAt(t.String("name", fmt::format("Town{}", i + 1)), Place(route, towns[i], ctx));
        town["components"].push_back(
            {{"type", "TownView"},
             {"length", length},
             {"side", side},
             {"streets", static_cast<int>(streets)},
             {"seed", static_cast<int>(t.Number("seed", static_cast<double>(i + 1)))}});
        out.push_back(std::move(town));
    }

    const Json& weather = ListOf(doc, "weather", ctx);
    for (std::size_t i = 0; i < weather.size(); ++i) {
        Item w{ctx, weather[i], fmt::format("weather[{}]", i)};
        w.AllowOnly({"kind", "at", "piece", "length"});
        const bool rain = w.Choice("kind", {"rain", "snow"}, 0) == 0;
        const double length = w.Positive("length", 300);
        // Rain and snow share one list and one count, so a document with rain first and snow
        // second gives Rain1 and Snow2. The pair of zones marks the start and the end of the
        // stretch: at 400 with the default length, the effect goes on at 400 and off at 700.
        const std::string name = fmt::format("{}{}", rain ? "Rain" : "Snow", i + 1);
        out.push_back(Zone(name + "_On", Place(route, weather[i], ctx), 4,
                           rain ? eTRIGGER_STATE::RainEffectOn : eTRIGGER_STATE::SnowEffectOn));
        out.push_back(Zone(name + "_Off", Place(route, weather[i], ctx, length), 4,
                           rain ? eTRIGGER_STATE::RainEffectOff : eTRIGGER_STATE::SnowEffectOff));
    }

    // Obstacles: solid blocks a train crashes into.
    const Json& obstacles = ListOf(doc, "obstacles", ctx);
    for (std::size_t i = 0; i < obstacles.size(); ++i) {
        Item o{ctx, obstacles[i], fmt::format("obstacles[{}]", i)};
        o.AllowOnly({"name", "at", "piece", "model"});
        // The block is a cube of 3 m raised by half its height, so it stands on the rails and does
        // not sink into them. It has the same tag as the vehicles of a computer train.
        Json block = ObjectAt(o.String("name", fmt::format("Obstacle{}", i + 1)),
                              Place(route, obstacles[i], ctx), 0, 1.5);
        block["tag"] = "Obstacle";
        block["components"].push_back(
            {{"type", "BoxCollider"}, {"isTrigger", false}, {"size", {3.0, 3.0, 3.0}}});
        block["components"].push_back(
            {{"type", "ObstacleView"}, {"model", o.String("model", "buffer")}});
        out.push_back(std::move(block));
    }

    // Finish lines of a race: a gantry over the line and, under it, the volume tagged "RaceWin"
    // that a train touches.
    const Json& finishes = ListOf(doc, "finishes", ctx);
    for (std::size_t i = 0; i < finishes.size(); ++i) {
        Item f{ctx, finishes[i], fmt::format("finishes[{}]", i)};
        f.AllowOnly({"name", "at", "piece"});
        // The volume is 3.5 m high and centred 2 m up, so it spans 0.25 to 3.75 m above the rails.
        // It is 1 m deep along the line.
        Json line = ObjectAt(f.String("name", fmt::format("Finish{}", i + 1)),
                             Place(route, finishes[i], ctx), 0, 2.0);
        line["tag"] = "RaceWin";
        line["components"].push_back(
            {{"type", "BoxCollider"}, {"isTrigger", false}, {"size", {3.0, 3.5, 1.0}}});
        line["components"].push_back({{"type", "FinishView"}});
        out.push_back(std::move(line));
    }

    // The traffic step reads stations and crossings again from the document, so it has to come
    // after the loops above that check them.
    ExpandSignals(route, doc, ctx, out);
    ExpandTraffic(route, doc, ctx, out);
    ExpandHiders(route, doc, ctx, out);
    ExpandPrompts(route, doc, ctx, out);

    // Where the train is placed: the first station's stop unless "spawn" says otherwise.
    if (doc.contains("spawn")) {
        // "spawn" is read like any other item, with "at" and an optional "piece", and wins over
        // the stations. The level's own objects are added after this, when the train's place is
        // already in the list.
        out.push_back(ObjectAt("TrainPos", Place(route, doc["spawn"], ctx)));
    } else if (!stations.empty()) {
        out.push_back(ObjectAt("TrainPos", Place(route, stations[0], ctx)));
    } else {
        ctx.Fail("a route needs \"spawn\" or at least one station");
    }

    // Raw objects come last and are copied unchanged, without any check here.
    ExpandLevel(route, ctx, out);

    // Anything else the level needs, in the scene format.
    for (const Json& raw : ListOf(doc, "objects", ctx)) out.push_back(raw);
    return out;
}

// Gives null without a physics system, and also before Awake has laid the track, so callers have
// to test the result.
const engine::Track* RouteTrack::track() const {
    auto* physics = world().Get<engine::PhysicsSystem>();
    return physics ? physics->FindTrack(kTrackName) : nullptr;
}

// The pieces must have been set before this runs, as the track is laid from them here. An old
// track of the same name is removed first, since the name is shared by all routes.
void RouteTrack::Awake() {
    auto* physics = world().Get<engine::PhysicsSystem>();
    if (!physics) return;
    // The scene before this one has gone by now; its track with it.
    if (physics->FindTrack(kTrackName)) physics->RemoveTrack(kTrackName);
    physics->AddTrack(kTrackName, pieces);
    added_ = true;
}

// The flag keeps an object that never laid a track, because it did not awake or had no physics
// system, from removing one that belongs to another.
void RouteTrack::OnDestroy() {
    auto* physics = world().Get<engine::PhysicsSystem>();
    if (added_ && physics) physics->RemoveTrack(kTrackName);
}

namespace {

// A string "$name" becomes the parameter's value, anywhere in the tree.
void Substitute(Json& node, const Json& params) {
    // A string is replaced when all of it is a parameter's name after the "$", and the value keeps
    // its type: "$speed" with 12 becomes the number 12. "$speed/x", a lone "$" and an unknown name
    // stay as they are. Inserted values are not searched again, and the keys of objects are left
    // alone.
    if (node.is_string()) {
        const std::string& s = node.get_ref<const std::string&>();
        if (s.size() > 1 && s[0] == '$' && params.contains(s.substr(1))) node = params[s.substr(1)];
    } else if (node.is_array() || node.is_object()) {
        for (auto& child : node) Substitute(child, params);
    }
}

}  // namespace

void RegisterRouteBuilder(engine::SceneManager& scenes) {
    scenes.RegisterBuilder("route", [&scenes](engine::World& world, const Json& args,
                                              ReadContext& ctx) {
        Item a{ctx, args, "route builder"};
        a.AllowOnly({"builder", "file"});
        const std::string file = scenes.ContentPath(a.String("file"));
        const Route r = LoadRoute(file, world);
        // Two contexts are in use: ctx reports errors in the scene that called the builder,
        // routeCtx those in the route document. The items are expanded with the latter, so a
        // mistake points to the document that holds it.
        ReadContext routeCtx(file, world);
        engine::GameObject& trackObject =
            scenes.BuildObject(Json{{"name", RouteTrack::kTrackName}}, nullptr, ctx);
        // The pieces are handed over right after the component is added, because Awake lays the
        // track from them.
        trackObject.AddComponent<RouteTrack>().pieces = r.pieces;
        // The rails, the ground and the scenery of the whole line, by the route's "scenery".
        TrackView& view = trackObject.AddComponent<TrackView>();
        view.trackName = RouteTrack::kTrackName;
        if (r.doc.contains("scenery")) {
            const Json& scenery = r.doc["scenery"];
            // The context is labelled "scenery" while that section is read and cleared afterwards,
            // so errors from the items are not put down to it. Fields missing from the section
            // keep the view's defaults.
            routeCtx.SetComponent("scenery");
            engine::Fields<TrackView>::Of().ReadObject(view, scenery, routeCtx);
            // A theme the themes file does not define is a mistake, not the default look.
            if (scenery.is_object() && scenery.contains("theme")) {
                const std::string themesFile = scenes.ContentPath("themes.json");
                const std::map<std::string, Palette> themes = LoadThemes(themesFile, world);
                auto theme = themes.find(view.theme);
                if (theme == themes.end()) {
                    // The known names are joined with commas for the message, in alphabetical
                    // order since they come from a std::map.
                    std::string known;
                    for (const auto& entry : themes)
                        known += (known.empty() ? "" : ", ") + entry.first;
                    routeCtx.PushField("theme");
                    routeCtx.Fail("no theme named '" + view.theme + "' (" + themesFile + " has " +
                                  known + ")");
                }
                view.SetPalette(theme->second);
            }
            routeCtx.SetComponent("");
        }
        std::vector<Json> objects = ExpandRoute(r, routeCtx);
        // The sun and the sky of a level, and of any route that names its atmosphere.
        const bool namesAtmosphere = r.doc.contains("scenery") && r.doc["scenery"].is_object() &&
                                     r.doc["scenery"].contains("atmosphere");
        if (namesAtmosphere || r.doc.contains("level")) {
            const std::string themesFile = scenes.ContentPath("themes.json");
            const auto atmospheres = LoadAtmospheres(themesFile, world);
            // When a level does not name an atmosphere, the name looked up is the view's default,
            // and that one must be in the themes file too. The section has been read by now, so a
            // name given there has already replaced the default.
            auto it = atmospheres.find(view.atmosphere);
            if (it == atmospheres.end()) {
                std::string known;
                for (const auto& entry : atmospheres)
                    known += (known.empty() ? "" : ", ") + entry.first;
                routeCtx.SetComponent("scenery");
                routeCtx.PushField("atmosphere");
                routeCtx.Fail("no atmosphere named '" + view.atmosphere + "' (" + themesFile +
                              " has " + known + ")");
            }
            const Json& a = it->second.json;
            objects.push_back({{"name", "Sun"},
                               {"rotation", a["sunRotation"]},
                               {"components",
                                {{{"type", "Light"},
                                  {"color", a["sunColor"]},
                                  {"intensity", a["sunIntensity"]}}}}});
            // The sky entry is copied and given a type, which turns its fields into those of a
            // RenderSettings component. The atmosphere itself stays unchanged.
            Json sky = a["sky"];
            sky["type"] = "RenderSettings";
            Json skyObject = {{"name", "Sky"}, {"components", {sky}}};
            const Atmosphere& air = it->second.atmosphere;
            // The component for lights is added when at least one of the two kinds is wanted, with
            // both flags passed on. Lit windows also concern the houses beside the line, so the
            // view is told separately below.
            if (air.litWindows || air.headLights)
                skyObject["components"].push_back({{"type", "NightLights"},
                                                   {"trainWindows", air.litWindows},
                                                   {"headLamps", air.headLights}});
            objects.push_back(std::move(skyObject));
            if (air.litWindows) view.LightWindows();
        }
        // The objects are built once the whole list is complete, so an error in any item stops the
        // route before the first of them exists. The track object was built earlier.
        for (const Json& desc : objects) scenes.BuildObject(desc, nullptr, ctx);
    });

    // The objects of a file many scenes share (every career level's controller, sound, train
    // manager, camera rig and weather): {"params": {name: default}, "objects": [...]}, with
    // "$name" strings taking the builder's "params" or the file's defaults.
    scenes.RegisterBuilder(
        "objects", [&scenes](engine::World& world, const Json& args, ReadContext& ctx) {
            Item a{ctx, args, "objects builder"};
            a.AllowOnly({"builder", "file", "params"});
            const std::string file = scenes.ContentPath(a.String("file"));
            const Json doc = engine::LoadJsonFile(file);
            ReadContext fileCtx(file, world);
            Item top{fileCtx, doc, "objects file"};
            top.AllowOnly({"params", "objects"});
            // The defaults are copied, as the caller's values are written over them. With a
            // default speed of 10 and a caller's 12, "$speed" becomes 12; a parameter the caller
            // leaves out keeps its default.
            Json params = doc.value("params", Json::object());
            if (!params.is_object()) fileCtx.Fail("\"params\" must map names to default values");
            if (args.contains("params")) {
                if (!args["params"].is_object()) a.Fail("\"params\" must map names to values");
                for (auto it = args["params"].begin(); it != args["params"].end(); ++it) {
                    // A parameter must be declared in the file before a scene can set it, so a
                    // misspelt name is reported instead of having no effect.
                    if (!params.contains(it.key()))
                        a.Fail("no parameter '" + it.key() + "' in " + file);
                    params[it.key()] = it.value();
                }
            }
            const Json& objects = ListOf(doc, "objects", fileCtx);
            // The loop takes each object by value because Substitute rewrites it in place, while
            // the document is constant.
            for (Json desc : objects) {
                Substitute(desc, params);
                scenes.BuildObject(desc, nullptr, ctx);
            }
        });
}

}  // namespace route

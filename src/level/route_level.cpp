// A route's "level" block: what makes the line a career level. From the level's numbers, the
// stations' passengers and the junctions met along the driven line it makes the records the
// level controller reads (LevelData with its LevelManager), the passengers themselves and the
// opening viewpoints, so a level is its route file and a short scene.
#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "level/route_builder.h"
#include "level/route_items.h"

namespace route {

namespace {

using namespace items;

// A station as the level block reads it. `item` points into the route's own JSON, so the route
// must outlive the list; Passengers places that item again with an offset for each figure.
struct StationPlace {
    std::string name;
    Placement at;
    bool left = true;
    int passengers = 0;
    const Json* item = nullptr;
};

// The draws of one figure: a number from 0 to 1 for each salt.
struct Draw {
    std::uint32_t h;
    // The hash and the salt are mixed by wrapping 32-bit multiplication, and the shift keeps the
    // top 24 bits; dividing by 2^24 gives 0 up to, but not including, 1. One salt gives the same
    // number each time, so Look (salts 4 to 8) and Passengers (2, 3 and 9) can draw in whatever
    // order as long as their salts differ.
    double operator()(std::uint32_t salt) const {
        return static_cast<double>(((h ^ (salt * 2246822519u)) * 3266489917u) >> 8) / 16777216.0;
    }
};

// FNV-1a over the bytes of the name, so a station's crowd looks the same on each load. The cast to
// unsigned char keeps a byte above 127 from being sign-extended where char is signed, which would
// change the hash.
std::uint32_t NameHash(const std::string& s) {
    std::uint32_t h = 2166136261u;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// The waiting passengers of a platform, spread along where the coaches stand (behind the
// engine, which stops at the station's place): some pacing, some standing, some on the phone.
Json Passengers(const Route& route, const StationPlace& s, ReadContext& ctx) {
    Json group = {{"name", s.name + "_Passengers"}, {"children", Json::array()}};
    const double side = s.left ? -1 : 1;
    const std::uint32_t seed = NameHash(s.name);
    for (int k = 0; k < s.passengers; ++k) {
        const Draw draw{(seed * 2654435761u) ^ (static_cast<std::uint32_t>(k) * 40503u)};
        // The figures share out 34 m evenly: three of them stand at -13, -30 and -47 m. A single
        // passenger is handled apart because the spread divides by one less than the count.
        const double along = s.passengers > 1 ? -13 - 34.0 * k / (s.passengers - 1) : -20;
        const double across = side * (3.3 + 1.1 * draw(2));
        auto point = [&](double d) {
            // Stepping along the rails first and then out to the side keeps the figures on a
            // curved platform, where a straight offset from the station's own pose would drift off
            // it. The 0.78 m is the height of the platform's top above the rails.
            const Placement p = Place(route, *s.item, ctx, d);
            return p.pose.position + p.pose.right * static_cast<float>(across) + p.pose.up * 0.78f;
        };
        const engine::Vec3 at = point(along);
        const double yaw = 360 * draw(3);
        Json figure = {{"name", fmt::format("Passenger{}", k + 1)},
                       {"position", Vec(at)},
                       {"rotation", {0.0, yaw, 0.0}},
                       {"components", Json::array()}};
        figure["components"].push_back(Look(draw));
        Json pose = {{"type", "CharacterAnimSelector"}, {"_changeState", true}};
        // The place in the row picks the pose: Passenger1, 5 and 9 walk, Passenger3 and 7 are on
        // the phone or talking, and the others stand idle.
        switch (k % 4) {
            case 0:
                pose["walk"] = true;
                pose["NormalWalk"] = true;
                break;
            case 2:
                pose[draw(9) < 0.5 ? "talkingOnPhone" : "girlTalking"] = true;
                break;
            default:
                pose["idle"] = true;
                break;
        }
        figure["components"].push_back(pose);
        // The walkers pace up and down a few metres.
        if (k % 4 == 0)
            figure["components"].push_back(
                {{"type", "PathMover"},
                 {"points", {Vec(point(along + 1.5)), Vec(point(along - 3))}},
                 {"speed", 0.9},
                 {"loop", true}});
        group["children"].push_back(std::move(figure));
    }
    return group;
}

}  // namespace

void ExpandLevel(const Route& route, ReadContext& ctx, std::vector<Json>& out) {
    const Json& doc = route.doc;
    if (!doc.contains("level")) return;
    Item l{ctx, doc["level"], "level"};
    l.AllowOnly({"_LevelNo", "_LevelSec", "_LevelStop", "_LevelMinRewards", "_LevelMaxRewards",
                 "leaving", "views"});
    // Number already refuses a missing, non-numeric or non-finite value, so after the range check
    // the cast to int can't overflow.
    auto whole = [&](const char* key, double low, double high) {
        const double v = l.Number(key);
        if (v != std::floor(v) || v < low || v > high)
            l.Fail(fmt::format("\"{}\" must be a whole number from {} to {}, got {}", key, low,
                               high, v));
        return static_cast<int>(v);
    };
    const int number = whole("_LevelNo", 1, 30);
    const int seconds = whole("_LevelSec", 1, 3600);
    const int minRewards = whole("_LevelMinRewards", 1, 1e6);
    const int maxRewards = whole("_LevelMaxRewards", 0, 1e6);
    const double leavingCount = l.Number("leaving", 4);
    if (leavingCount != std::floor(leavingCount) || leavingCount < 0 || leavingCount > 6)
        l.Fail("\"leaving\" must be a whole number from 0 to 6");

    // The stations in the order the train meets them.
    const Json& stations = ListOf(doc, "stations", ctx);
    std::vector<StationPlace> places;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        Item s{ctx, stations[i], fmt::format("stations[{}]", i)};
        StationPlace p;
        p.name = s.String("name", fmt::format("Station{}", i + 1));
        s.where = "station '" + p.name + "'";
        p.at = Place(route, stations[i], ctx);
        p.item = &stations[i];
        p.left = s.Choice("side", {"left", "right"}, 0) == 0;
        const double n = s.Number("passengers", 0);
        if (n != std::floor(n) || n < 0 || n > 20)
            s.Fail("\"passengers\" must be a whole number from 0 to 20");
        p.passengers = static_cast<int>(n);
        if (!route.line.DistanceOf(p.at.location))
            s.Fail("is not on the line the train drives (a level's stations must be)");
        // The comparison is strict, so two stations at the same distance are refused too. Later
        // steps rely on this order: they take the first place as the start and the last as the end
        // of the level.
        if (!places.empty() && p.at.distance <= places.back().at.distance)
            s.Fail("comes before station '" + places.back().name +
                   "' on the line: list a level's stations in the order the train meets them");
        places.push_back(std::move(p));
    }
    // Without a "spawn" the train starts at the first station, which then doesn't count as a stop:
    // three stations give two stops, or three when a spawn is given.
    const bool startsAtStation = !doc.contains("spawn") && !places.empty();
    const std::size_t firstStop = startsAtStation ? 1 : 0;
    const int stops = static_cast<int>(places.size() - std::min(places.size(), firstStop));
    if (stops < 1) l.Fail("a level needs a station to stop at after the start");
    // The count comes from the stations; a written "_LevelStop" is optional and serves as a check
    // against it.
    if (l.has("_LevelStop") && whole("_LevelStop", 0, 100) != stops)
        l.Fail(fmt::format("\"_LevelStop\" is {} but the train stops at {} stations",
                           doc["level"]["_LevelStop"].dump(), stops));

    Json manager = {{"type", "LevelManager"},
                    {"_scrTrackChange", Json::array()},
                    {"_characterInStation", Json::array()},
                    {"_stationCharacterInfo", Json::array()},
                    {"_Characters", Json::array()}};
    for (std::size_t i = 0; i < places.size(); ++i) {
        const StationPlace& s = places[i];
        if (s.passengers == 0) continue;
        out.push_back(Passengers(route, s, ctx));
    }
    if (startsAtStation)
        for (int k = 0; k < places[0].passengers; ++k)
            manager["_characterInStation"].push_back(
                {{"_Character", fmt::format("{}_Passengers/Passenger{}", places[0].name, k + 1)},
                 {"isStationObjectOnLeftSide", places[0].left}});
    // Every stop but the last, where the level ends.
    for (std::size_t i = firstStop; i + 1 < places.size(); ++i) {
        Json waiting = Json::array();
        for (int k = 0; k < places[i].passengers; ++k)
            waiting.push_back(
                {{"_Character", fmt::format("{}_Passengers/Passenger{}", places[i].name, k + 1)}});
        // A stop without passengers still gets its record, with an empty list, so there is one
        // record for each stop before the last.
        manager["_stationCharacterInfo"].push_back(
            {{"_characterInStation", waiting}, {"_StationTrigger", places[i].name + "_Stop"}});
    }

    // Those who leave at the stops: a copy of each steps out of a coach's door on the platform's
    // side and walks to a point beside that coach.
    const int leaving = static_cast<int>(leavingCount);
    if (leaving > 0) {
        Json templates = {
            {"name", "LeavingPassengers"}, {"active", false}, {"children", Json::array()}};
        Json ends = {{"name", "LeavingEndPoints"}, {"children", Json::array()}};
        for (int k = 0; k < leaving; ++k) {
            const bool left = k % 2 == 0;
            // The seed is a fixed word and the figure's number, so the same leaving figures appear
            // in each level.
            const Draw draw{NameHash("Leaving") ^ (static_cast<std::uint32_t>(k) * 40503u)};
            templates["children"].push_back(
                {{"name", fmt::format("Leaving{}", k + 1)},
                 {"components",
                  {Look(draw),
                   {{"type", "CharacterAnimSelector"}, {"_changeState", true}, {"idle", true}}}}});
            // The end point hangs on coach k + 1 and so moves with the train. At 4.9 m to the side
            // it lies over the platform, whose deck spans 1.62 to 5.82 m from the track's centre.
            ends["children"].push_back({{"name", fmt::format("End{}", k + 1)},
                                        {"position", {left ? -4.9 : 4.9, 0.9, 3.5}},
                                        {"components",
                                         {{{"type", "AttachToObject"},
                                           {"playerTrain", true},
                                           {"part", fmt::format("Compartment{}", k + 1)}}}}});
            manager["_Characters"].push_back(
                {{"_Character", fmt::format("LeavingPassengers/Leaving{}", k + 1)},
                 {"isLeftSide", left},
                 {"_EndPoint", fmt::format("LeavingEndPoints/End{}", k + 1)}});
        }
        out.push_back(std::move(templates));
        out.push_back(std::move(ends));
    }

    // The junctions in the order the train meets their approach zones.
    struct Met {
        double distance;
        std::string name;
    };
    std::vector<Met> met;
    const Json& junctions = ListOf(doc, "junctions", ctx);
    for (std::size_t i = 0; i < junctions.size(); ++i) {
        Item j{ctx, junctions[i], fmt::format("junctions[{}]", i)};
        const std::string name = j.String("name", fmt::format("Junction{}", i + 1));
        j.where = "junction '" + name + "'";
        // The zone lies before the junction, so the place is taken that many metres back along the
        // rails. Sorting by this point rather than by the junction gives the order in which the
        // train reaches the zones, even when approach lengths differ.
        const Placement approach = Place(route, junctions[i], ctx, -j.Positive("approach", 120));
        const auto along = route.line.DistanceOf(approach.location);
        if (!along) j.Fail("its approach is not on the line the train drives");
        if (j.Choice("direction", {"None", "Left", "Right", "Straight"}, 2) == 0 && !j.has("fake"))
            continue;  // offers nothing to switch
        met.push_back({*along, name});
    }
    std::stable_sort(met.begin(), met.end(),
                     [](const Met& a, const Met& b) { return a.distance < b.distance; });
    // The manager finds both objects by name: a junction J1 gives the track changer "J1" and the
    // start collider "J1_Approach".
    for (const Met& m : met)
        manager["_scrTrackChange"].push_back(
            {{"trackChanger", m.name}, {"startCollider", m.name + "_Approach"}});

    out.push_back({{"name", "LevelData"},
                   {"components",
                    {{{"type", "LevelData"},
                      {"_levelInfo",
                       {{{"_LevelNo", number},
                         {"_LevelSec", seconds},
                         {"_LevelStop", stops},
                         {"_LevelMinRewards", minRewards},
                         {"_LevelMaxRewards", maxRewards}}}}},
                     manager}}});

    // The opening flight's viewpoints ("Pos1" ...), placed from where the train stands: metres
    // along the line, across it (away from the first platform) and up, turned toward the
    // platform by `yaw` and down by `pitch` degrees.
    const Json& views = ListOf(doc["level"], "views", ctx);
    if (views.size() != 3)
        l.Fail(
            "needs \"views\": the opening flight's three viewpoints, [{\"along\": m, "
            "\"across\": m, \"up\": m, \"yaw\": deg, \"pitch\": deg}, ...]");
    // places.front() exists here: without a spawn, an empty list has already failed for want of a
    // stop.
    const Placement spawn =
        doc.contains("spawn") ? Place(route, doc["spawn"], ctx) : places.front().at;
    const bool platformLeft = startsAtStation ? places[0].left : false;
    const double away = platformLeft ? 1 : -1;  // across, in the track's right
    const double heading = spawn.pose.heading;
    // The slope of the track is left out, so "along" and "across" move level over the ground. With
    // heading 0, forward is +z and right is +x.
    const engine::Vec3 forward(static_cast<float>(std::sin(heading)), 0,
                               static_cast<float>(std::cos(heading)));
    const engine::Vec3 right(forward.z, 0, -forward.x);
    for (std::size_t i = 0; i < views.size(); ++i) {
        Item v{ctx, views[i], fmt::format("level.views[{}]", i)};
        v.AllowOnly({"along", "across", "up", "yaw", "pitch"});
        const engine::Vec3 at = spawn.pose.position +
                                forward * static_cast<float>(v.Number("along", 0)) +
                                right * static_cast<float>(away * v.Number("across", 0)) +
                                engine::Vec3(0, static_cast<float>(v.Number("up", 5)), 0);
        // A positive yaw turns toward the platform on either side. With heading 0, a platform on
        // the left (away = 1) and yaw 30, the view turns to -30 degrees, which is to the left.
        const double yaw = heading * 180 / M_PI - away * v.Number("yaw", 0);
        out.push_back({{"name", fmt::format("Pos{}", i + 1)},
                       {"position", Vec(at)},
                       {"rotation", {v.Number("pitch", 0), yaw, 0.0}}});
    }
}

}  // namespace route

// What the route builder's parts share: reading an item of a route file with its place in
// every message, and the scene-format objects and zones items become.
#pragma once

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/game_enums.h"
#include "level/route_builder.h"
#include "level/trigger_zones.h"
#include "platform/registry.h"

namespace route::items {

using engine::Json;
using engine::ReadContext;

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
    bool Flag(const char* key, bool fallback) const {
        if (!json.contains(key)) return fallback;
        const Json& v = json[key];
        if (!v.is_boolean())
            Fail(std::string("\"") + key + "\" must be true or false, got " + engine::JsonKind(v));
        return v.get<bool>();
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

inline const Json& ListOf(const Json& doc, const char* key, ReadContext& ctx,
                          std::size_t max = kMaxItems) {
    static const Json empty = Json::array();
    if (!doc.contains(key)) return empty;
    const Json& v = doc[key];
    if (!v.is_array()) ctx.Fail(std::string("\"") + key + "\" must be an array");
    if (v.size() > max)
        ctx.Fail(fmt::format("\"{}\" has {} items, more than the limit of {}", key, v.size(), max));
    return v;
}

inline Json Vec(const engine::Vec3& v) {
    return Json::array({v.x, v.y, v.z});
}

// Scene-file object at a pose of the track, `side` metres to the right and `up` metres high.
inline Json ObjectAt(const std::string& name, const Placement& at, double side = 0, double up = 0) {
    const engine::Vec3 p = at.pose.position + at.pose.right * static_cast<float>(side) +
                           at.pose.up * static_cast<float>(up);
    return Json{{"name", name},
                {"position", Vec(p)},
                {"rotation", Vec(engine::ToEulerDegrees(at.pose.rotation()))},
                {"components", Json::array()},
                {"children", Json::array()}};
}

// A trigger volume over the track: `length` metres along it, wide and high enough for a coach.
inline Json Zone(const std::string& name, const Placement& at, double length, eTRIGGER_STATE kind,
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
inline std::optional<eTRIGGER_STATE> TriggerStateFromName(const std::string& name) {
    for (int i = 0; i <= static_cast<int>(eTRIGGER_STATE::TrainSignalAlertExitMP); ++i)
        if (name == TriggerStateName(static_cast<eTRIGGER_STATE>(i)))
            return static_cast<eTRIGGER_STATE>(i);
    return std::nullopt;
}

// A bare trigger volume over the track, for the zones that other objects watch.
inline Json Volume(const std::string& name, const Placement& at, double length) {
    Json volume = ObjectAt(name, at, 0, 2.5);
    volume["components"].push_back(
        {{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {8.0, 6.0, length}}});
    return volume;
}

// The item of `list` called `name` (items without a name are called `fallback` + number).
inline const Json* Named(const Json& list, const std::string& name, const char* fallback) {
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
inline Placement PlaceOf(const Route& route, const Item& item, const char* key) {
    if (!item.has(key) || !item.json[key].is_object())
        item.Fail(std::string("needs \"") + key + "\": {\"at\": metres} (a place on the line)");
    return Place(route, item.json[key], item.ctx);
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

}  // namespace route::items

namespace route {
// The records, passengers and viewpoints of a route's "level" block (route_level.cpp).
void ExpandLevel(const Route& route, engine::ReadContext& ctx, std::vector<engine::Json>& out);
}  // namespace route

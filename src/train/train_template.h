// The player's trains, authored in content/trains.json and built from the mesh kit: an engine
// and its coaches ("Compartment1" ...), each a rail body with its wheel bodies, doors, door walk
// points, head lamps, camera anchors and the sensor that meets zones and obstacles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/registry.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

enum class TrainNose : std::uint8_t { Flat, Rounded, Pointed };
enum class LocomotiveKind : std::uint8_t { Steam, Diesel, Electric, HighSpeed };
// Where the livery's second colour goes: a thin line at the waist, a band through the windows,
// or the lower third of the body.
enum class LiveryPattern : std::uint8_t { Stripe, Band, Skirt };

// How a train looks: its engine's kind and nose, its coaches, livery and size.
struct TrainLook {
    LocomotiveKind locomotive = LocomotiveKind::Electric;
    TrainNose nose = TrainNose::Flat;
    int coaches = 0;  // 1 to 6, behind the engine
    engine::Color body, stripe, roof;
    LiveryPattern pattern = LiveryPattern::Stripe;
    float engineLength = 0;  // m
    float coachLength = 0;   // m
    float width = 0;         // m
    float height = 0;        // m, of the body
    float floor = 0;         // m, body bottom above the rail head

    static void Describe(engine::Fields<TrainLook>& f);
};

// One train of the store: its template name, what the train page shows, how it drives and how
// it looks.
struct TrainTemplate {
    std::string name;                   // template name, "Train_" + number from 1
    std::string displayName;            // shown on the train page
    int TrainCost = 0;                  // coins; train 0 is owned from the start and the cheapest
    float _fMaxSpeedOfTrain = 0;        // speed units
    int _iConstantForMoveVelocity = 0;  // N·m per wheel at full throttle
    float maxAngularVelocity = 0;       // rad/s per wheel
    float _fDoorOpenXVal = 0;           // m, out of the body side
    float _fDoorOpenZVal = 0;           // m, along the body
    float engineMass = 0;               // kg
    float coachMass = 0;                // kg
    float wheelMass = 0;                // kg, each wheel body (one per axle)
    float wheelRadius = 0;              // m
    int axlesPerBogie = 0;              // wheel bodies of each of a vehicle's two bogies
    std::string picture;                // the train page's picture, a PNG of the content folder
    float gap = 0;                      // m between vehicles
    TrainLook look;

    // Engine front to the last coach's end, m.
    float Length() const;

    static void Describe(engine::Fields<TrainTemplate>& f);
};

// Reads the trains of a trains file in store order. A file that cannot be used is refused with
// a ContentError naming the file, the train and the field.
std::vector<TrainTemplate> LoadTrainTemplates(const std::string& path, engine::World& world);

// Builds one train under construction (the caller activates it).
engine::GameObject* BuildTrain(engine::World& world, const TrainTemplate& train,
                               engine::GameObject* parent = nullptr);

// Registers every train of the content folder's trains.json as a template by its name, and the
// crash effect they share; returns the trains in store order. Each train's picture is a named
// texture (by its `picture` path) for the pages. Throws a ContentError for a file that cannot be
// used.
std::vector<TrainTemplate> RegisterTrainTemplates(engine::World& world);

// Lights the windows of a built train from inside (drawn bright, whatever the sun does), or
// puts them back to dark glass.
void LightTrainWindows(engine::GameObject& train, bool lit);

namespace engine {
ENGINE_NAMED_ENUM_FIELD(TrainNose, "Flat", "Rounded", "Pointed");
ENGINE_NAMED_ENUM_FIELD(LocomotiveKind, "Steam", "Diesel", "Electric", "HighSpeed");
ENGINE_NAMED_ENUM_FIELD(LiveryPattern, "Stripe", "Band", "Skirt");
}  // namespace engine

// The player's trains, built in code from the mesh kit: an engine and its coaches
// ("Compartment1" ...), each a rail body with its wheel bodies, doors, door walk points, head
// lamps, camera anchors and the sensor that meets zones and obstacles.
#pragma once

#include <string>
#include <vector>

#include "platform/math.h"

namespace engine {
class SceneManager;
class GameObject;
class World;
}  // namespace engine

enum class TrainNose { Flat, Rounded, Pointed };

// What makes one train differ from another.
struct TrainLook {
    std::string name;  // template name, "Train_" + number from 1
    int coaches = 4;   // 1 to 4
    TrainNose nose = TrainNose::Flat;
    engine::Color body{0.80f, 0.16f, 0.14f, 1};
    engine::Color stripe{0.95f, 0.92f, 0.85f, 1};
    engine::Color roof{0.30f, 0.31f, 0.34f, 1};
    float topSpeed = 100;           // speed units
    int torqueScale = 8000;         // N·m per wheel at full throttle
    float maxAngularVelocity = 60;  // rad/s per wheel
};

// The 25 trains in the order of the train store (index 0 is "Train_1").
const std::vector<TrainLook>& TrainLooks();

// Builds one train under construction (the caller activates it).
engine::GameObject* BuildTrain(engine::World& world, const TrainLook& look,
                               engine::GameObject* parent = nullptr);

// Registers every train as a template by its name.
void RegisterTrainTemplates(engine::SceneManager& scenes);

// Layout figures shared by the template and whatever needs to know the train's shape.
namespace train_shape {
inline constexpr float kEngineLength = 14.0f;  // m
inline constexpr float kCoachLength = 16.0f;   // m
inline constexpr float kGap = 1.0f;            // m between vehicles
inline constexpr float kWidth = 2.9f;          // m
inline constexpr float kHeight = 3.7f;         // m, body above the rail head
inline constexpr float kFloor = 1.1f;          // m, body bottom above the rail head
inline constexpr float kWheelRadius = 0.5f;    // m
inline constexpr float kEngineMass = 30000;    // kg
inline constexpr float kCoachMass = 20000;     // kg
inline constexpr float kWheelMass = 1500;      // kg, each wheel body (one per bogie)
inline constexpr float kDoorTravelX = 0.12f;   // m, out of the body side
inline constexpr float kDoorTravelZ = 0.75f;   // m, along the body
}  // namespace train_shape

// What the level does when the engine's sensor enters or leaves a track zone: the speed limit,
// horn windows and crossing barriers, junction offers, station stops and sides, signals,
// traffic starters, fixed and tunnel cameras, weather, and the tutorial's prompt zones. The
// reactions listen to every train sensor of the running world from program start.
#pragma once

namespace engine {
class Collider;
}
class TrainCollisionHandler;

namespace level_zones {

void OnZoneEntered(TrainCollisionHandler& sensor, engine::Collider& zoneVolume);
void OnZoneLeft(TrainCollisionHandler& sensor, engine::Collider& zoneVolume);

}  // namespace level_zones

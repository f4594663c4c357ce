// What a traffic or signal zone starts when the train meets it: the zone's computer train, its
// cars or walking figures, or the red of its signal. A zone names what it starts with a
// starter component on its own object, or through the references it carries.
#pragma once

#include <vector>

namespace engine {
class GameObject;
}
class TrainSignalHandler;

namespace traffic {

// The signal an alert zone turns red: above the zone's object, or the one it names.
TrainSignalHandler* SignalOf(engine::GameObject& zone, engine::GameObject* namedSignal);

void StartComputerTrain(engine::GameObject& zone, engine::GameObject* train);
void StartCars(engine::GameObject& zone, const std::vector<engine::GameObject*>& cars);
void StartFigures(engine::GameObject& zone, const std::vector<engine::GameObject*>& figures);
void AlertSignal(engine::GameObject& zone, engine::GameObject* namedSignal);

}  // namespace traffic

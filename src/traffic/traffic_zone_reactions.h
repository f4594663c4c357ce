// What the train's sensor does for the traffic and signal zones: start the zone's computer
// train, cars or walking figures, or turn the zone's signal red. Installed when the program
// starts; Install puts them back after a test replaced them.
#pragma once

class TriggerPropertiesForTrain;
class TrainSignalHandler;

namespace traffic {

void InstallZoneReactions();

// The signal an alert zone turns red: on the zone, above it, or the one it names.
TrainSignalHandler* SignalOf(TriggerPropertiesForTrain& zone);

void StartComputerTrain(TriggerPropertiesForTrain& zone);
void StartCars(TriggerPropertiesForTrain& zone);
void StartFigures(TriggerPropertiesForTrain& zone);
void AlertSignal(TriggerPropertiesForTrain& zone);

}  // namespace traffic

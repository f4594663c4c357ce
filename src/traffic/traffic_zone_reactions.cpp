/*
 * Turns a train's meeting with a zone into calls on whatever the zone controls. The three Start
 * functions first look for a starter component on the zone and use the references passed in only
 * when there is none. AlertSignal looks for its signal through SignalOf, and a zone with nothing
 * to start does nothing.
 */
#include "traffic/traffic_zone_reactions.h"

#include "platform/path_mover.h"
#include "traffic/computer_traffic.h"
#include "traffic/train_signal_handler.h"

namespace traffic {

void StartComputerTrain(engine::GameObject& zone, engine::GameObject* train) {
    if (auto* starter = zone.GetComponent<TrainAIEnableOnTrigger>()) {
        starter->OnTriggerToEnableAIMovement();
    } else if (train) {
        // Only the start flag is raised here; moving the train is left to its AIWayPointMovement.
        if (auto* mover = train->GetComponent<AIWayPointMovement>()) mover->mb_IsStart = true;
    }
}

void StartCars(engine::GameObject& zone, const std::vector<engine::GameObject*>& cars) {
    if (auto* starter = zone.GetComponent<CarAIEnableOnTrigger>()) {
        starter->OnTriggerToEnableAIMovement();
        return;
    }
    // Empty entries and cars without a PathMover are skipped, and the rest still start.
    for (engine::GameObject* car : cars)
        if (auto* mover = car ? car->GetComponent<engine::PathMover>() : nullptr)
            mover->StartMoving(0);
}

void StartFigures(engine::GameObject& zone, const std::vector<engine::GameObject*>& figures) {
    if (auto* starter = zone.GetComponent<CharAIEnableOnTrigger>()) {
        starter->OnTriggerToEnableAICharsMovement();
        return;
    }
    // A starter made just for this call, attached to no object, so that both routes share one way
    // of starting figures. The method called may rely on nothing but CharsAIScript.
    CharAIEnableOnTrigger walkers;
    walkers.CharsAIScript = figures;
    walkers.OnTriggerToEnableAICharsMovement();
}

// A signal found through the zone's parents wins over the named one, which is looked at only when
// that search fails.
TrainSignalHandler* SignalOf(engine::GameObject& zone, engine::GameObject* namedSignal) {
    if (auto* signal = zone.GetComponentInParent<TrainSignalHandler>()) return signal;
    return namedSignal ? namedSignal->GetComponent<TrainSignalHandler>() : nullptr;
}

void AlertSignal(engine::GameObject& zone, engine::GameObject* namedSignal) {
    if (TrainSignalHandler* signal = SignalOf(zone, namedSignal)) signal->SetSignalToRed();
}

}  // namespace traffic

#include "traffic/traffic_zone_reactions.h"

#include "level/trigger_zones.h"
#include "platform/path_mover.h"
#include "traffic/computer_traffic.h"
#include "traffic/train_signal_handler.h"
#include "train/train_collision_handler.h"

namespace traffic {

// A zone names what it starts with a starter component, or through its own references.
void StartComputerTrain(TriggerPropertiesForTrain& zone) {
    if (auto* starter = zone.GetComponent<TrainAIEnableOnTrigger>()) {
        starter->OnTriggerToEnableAIMovement();
    } else if (zone._AITrain) {
        if (auto* train = zone._AITrain->GetComponent<AIWayPointMovement>())
            train->mb_IsStart = true;
    }
}

void StartCars(TriggerPropertiesForTrain& zone) {
    if (auto* starter = zone.GetComponent<CarAIEnableOnTrigger>()) {
        starter->OnTriggerToEnableAIMovement();
        return;
    }
    for (engine::GameObject* car : zone._Cars)
        if (auto* mover = car ? car->GetComponent<engine::PathMover>() : nullptr)
            mover->StartMoving(0);
}

void StartFigures(TriggerPropertiesForTrain& zone) {
    if (auto* starter = zone.GetComponent<CharAIEnableOnTrigger>()) {
        starter->OnTriggerToEnableAICharsMovement();
        return;
    }
    CharAIEnableOnTrigger figures;
    figures.CharsAIScript = zone._Characters;
    figures.OnTriggerToEnableAICharsMovement();
}

TrainSignalHandler* SignalOf(TriggerPropertiesForTrain& zone) {
    if (auto* signal = zone.gameObject().GetComponentInParent<TrainSignalHandler>()) return signal;
    return zone._Signal ? zone._Signal->GetComponent<TrainSignalHandler>() : nullptr;
}

void AlertSignal(TriggerPropertiesForTrain& zone) {
    if (TrainSignalHandler* signal = SignalOf(zone)) signal->SetSignalToRed();
}

void InstallZoneReactions() {
    TrainCollisionHandler::SetZoneReaction(eTRIGGER_STATE::AITrainStart, StartComputerTrain);
    TrainCollisionHandler::SetZoneReaction(eTRIGGER_STATE::AICarStart, StartCars);
    TrainCollisionHandler::SetZoneReaction(eTRIGGER_STATE::AICharacterStart, StartFigures);
    TrainCollisionHandler::SetZoneReaction(eTRIGGER_STATE::TrainSignalAlert, AlertSignal);
}

namespace {
// The reaction table lives in a function-local static, so filling it this early is safe.
const bool kInstalled = (InstallZoneReactions(), true);
}  // namespace

}  // namespace traffic

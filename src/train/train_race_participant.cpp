#include "train/train_race_participant.h"

#include "train/train_movement_script.h"

bool IsOpponentTrain(engine::GameObject& partOfTrain) {
    if (const auto* race = partOfTrain.GetComponentInParent<TrainRaceParticipant>())
        return race->isAI;
    // The race handler may sit on any part of the train (its engine, say).
    if (auto* train = partOfTrain.GetComponentInParent<TrainMovementScript>())
        if (const auto* race =
                train->gameObject().GetComponentInChildren<TrainRaceParticipant>(true))
            return race->isAI;
    return false;
}

#include "train/train_race_participant.h"

bool IsOpponentTrain(const engine::GameObject& train) {
    const auto* race = train.GetComponent<TrainRaceParticipant>();
    return race && race->isAI;
}

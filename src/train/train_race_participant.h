// Marks a train that takes part in a race. The race handler derives from it, so the train
// model and its wheels can tell the opponent's train (which reads the opponent's throttle and
// brake) from the player's without knowing the race code.
#pragma once

#include "platform/object.h"

class TrainRaceParticipant : public engine::Component {
  public:
    bool isAI = false;  // this is the computer opponent's train
};

// True when `partOfTrain` (the train's object or any object under it) belongs to the race
// opponent's train: it reads the opponent's throttle and brake, the player's otherwise.
bool IsOpponentTrain(engine::GameObject& partOfTrain);
// True when the train `partOfTrain` belongs to carries a race handler (it takes part in a race).
bool IsRacingTrain(engine::GameObject& partOfTrain);

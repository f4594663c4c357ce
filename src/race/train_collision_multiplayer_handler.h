// The race handler, on the engine of both trains in a race beside the ordinary sensor: it
// decides the race. The opponent's finish, crash or run signal is the player's win; the
// player's own is the player's loss. Zones a race shares with a career level (limits, horns,
// junctions, stations, career signals) are the ordinary sensor's and the level's.
#pragma once

#include "platform/instance.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "train/train_race_participant.h"

namespace engine {
class Collider;
}
class TrainMovementScript;

class TrainCollisionMultiPlayerHandler
    : public TrainRaceParticipant,
      public engine::SceneInstance<TrainCollisionMultiPlayerHandler> {
  public:
    bool IsEngine = true;  // only the engine's handler reacts to zones
    bool mb_IsStationTriggered = false;
    engine::Component* _TriggerScript = nullptr;  // last zone entered
    engine::Collider* _cCollider = nullptr;       // station-stop zone we are in
    TrainMovementScript* _trainMovementScript = nullptr;
    engine::PrefabRef _Particle;  // crash effect
    int chancesToFail = 0;

    // The race signal of an alert zone: red now, green after its race time.
    void ieRequestToSignal(engine::Collider& zone, float delay);
    // Release the opponent's brake and give it its intelligence speed back.
    void ApplySpeetoAI();
    void DisableCollider();

    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnCollisionEnter(const engine::Collision& collision) override;

    static void Describe(engine::Fields<TrainCollisionMultiPlayerHandler>& f);

  private:
    bool Live() const;  // the opponent exists and the race is on
    // `why` is what this handler's train did: "reached the finish", "crashed", ...
    void PlayerWins(const char* why);
    void PlayerLoses(const char* why);
};

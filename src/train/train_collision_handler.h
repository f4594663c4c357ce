// The train's sensor: each coach's trigger volume. The engine's reacts to the track zones and
// forwards each to its owner; every one turns contact with an obstacle into a crash.
#pragma once

#include <functional>
#include <string>

#include "core/game_enums.h"
#include "platform/object.h"
#include "platform/registry.h"

class TriggerPropertiesForTrain;
class InstructionTriggerScript;

class TrainCollisionHandler : public engine::Component {
  public:
    static TrainCollisionHandler* mee;                    // the handler that started last
    bool IsEngine = false;                                // only the engine reacts to zones
    bool mb_IsStationTriggered = false;                   // inside a station-stop zone
    TriggerPropertiesForTrain* _TriggerScript = nullptr;  // last zone entered or left
    engine::Collider* _cCollider = nullptr;               // station-stop zone we are in
    static engine::Collider* finalStopCol;                // last station zone left without stopping
    std::string _sObstacleTag = "Obstacle";
    static engine::Collider* disabledCollider;       // obstacle switched off by the last crash
    static engine::Collider* AiMovingTrainCollider;  // ... when it was a moving AI train
    engine::PrefabRef _Particle;                     // crash effect
    int chancesToFail = 0;

    void lFailCall();
    void DisableCollider();
    void EnableCollider();
    void AiCheck(TriggerPropertiesForTrain& zone);
    void ApplySpeetoAI();

    // What entering a zone starts in parts of the game that own it (computer trains, cars,
    // walking figures, signals), by zone kind; the sensor does its own part either way.
    using ZoneReaction = std::function<void(TriggerPropertiesForTrain& zone)>;
    static void SetZoneReaction(eTRIGGER_STATE kind, ZoneReaction reaction);

    // Race hooks, set by the race set-up: the throttle the opponent returns to after a signal
    // stop, and the player's win when reaching the station first.
    static std::function<float()> opponentIntelligenceSpeed;
    static std::function<void()> raceWon;
    // Whether an obstacle's parent is a moving computer train (it goes back after a continue).
    static std::function<bool(engine::GameObject& obstacleParent)> isMovingAITrain;

    void Start() override;
    void OnDestroy() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void OnCollisionEnter(const engine::Collision& collision) override;

    static void Describe(engine::Fields<TrainCollisionHandler>& f);

  private:
    bool onOpponentTrain();
    void OnTutorialZone(engine::Collider& zoneVolume, InstructionTriggerScript& prompt);
};

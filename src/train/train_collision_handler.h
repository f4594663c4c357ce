// The train's sensor: each coach's trigger volume. The engine's reacts to the track zones and
// forwards each to its owner; every one turns contact with an obstacle into a crash.
#pragma once

#include <functional>
#include <string>

#include "platform/object.h"
#include "platform/registry.h"

class TriggerPropertiesForTrain;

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

    // Throttle the race opponent returns to after a signal stop; set by the race set-up.
    static std::function<float()> opponentIntelligenceSpeed;

    void Start() override;
    void OnDestroy() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void OnCollisionEnter(const engine::Collision& collision) override;

    static void Describe(engine::Fields<TrainCollisionHandler>& f);
};

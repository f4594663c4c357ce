// The train's sensor: each coach's trigger volume. The engine's tells what track zones it
// enters and leaves (the level reacts, see ZonesMet); every one turns contact with an obstacle
// into a crash.
#pragma once

#include <functional>
#include <string>

#include "core/game_enums.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/signal.h"

class TrainCollisionHandler : public engine::Component {
  public:
    static TrainCollisionHandler* mee;            // the handler that started last
    bool IsEngine = false;                        // only the engine reacts to zones
    bool mb_IsStationTriggered = false;           // inside a station-stop zone
    engine::Component* _TriggerScript = nullptr;  // last zone entered or left
    engine::Collider* _cCollider = nullptr;       // station-stop zone we are in
    static engine::Collider* finalStopCol;        // last station zone left without stopping
    std::string _sObstacleTag = "Obstacle";
    static engine::Collider* disabledCollider;       // obstacle switched off by the last crash
    static engine::Collider* AiMovingTrainCollider;  // ... when it was a moving AI train
    engine::PrefabRef _Particle;                     // crash effect
    int chancesToFail = 0;

    void lFailCall();
    void DisableCollider();
    void EnableCollider();
    // The race opponent's answer to a zone: a signal alert makes it brake and drive on 10 s
    // later.
    void AiCheck(eTRIGGER_STATE zoneKind);
    void ApplySpeetoAI();

    // An engine sensor entered (true) or left (false) a zone volume. A zone switched off under
    // the train is not reported as left.
    static engine::Signal<TrainCollisionHandler&, engine::Collider&, bool>& ZonesMet();

    // Race hook, set by the race set-up: the throttle the opponent returns to after a signal
    // stop.
    static std::function<float()> opponentIntelligenceSpeed;
    // Whether an obstacle's parent is a moving computer train (it goes back after a continue).
    static std::function<bool(engine::GameObject& obstacleParent)> isMovingAITrain;

    void Start() override;
    void OnDestroy() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void OnCollisionEnter(const engine::Collision& collision) override;

    static void Describe(engine::Fields<TrainCollisionHandler>& f);

    bool onOpponentTrain();
};

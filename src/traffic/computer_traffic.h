// The staged traffic around the line: computer trains that follow waypoints once started, a
// shuttle that runs to and fro on its own, the starters that zones call for trains, cars and
// walking figures, and a path follower for scenery that moves from the first frame.
#pragma once

#include <functional>
#include <vector>

#include "core/game_enums.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class PathMover;
}

// A computer train: waits until started, then runs from waypoint to waypoint at mf_Speed and
// rests at the last one. Its vehicles carry the "Obstacle" tag, so touching it is a crash.
class AIWayPointMovement : public engine::Component {
  public:
    bool mb_IsStart = false;
    bool mb_IsOrientToPath = false;  // face the waypoint it runs to
    std::vector<engine::Transform*> _WayPoints;
    float mf_Speed = 2;          // m/s
    float _fWayPointRadius = 1;  // m; within it the next waypoint is taken
    int waypointID = 0;
    engine::Transform* _transform = nullptr;

    // Back on the first waypoint, stopped.
    void OnRequestToSetInitialPosition();
    // At the last waypoint: it will not move again until reset.
    bool atRest() const;

    void Awake() override;
    void FixedUpdate() override;

    static void Describe(engine::Fields<AIWayPointMovement>& f);
};

// A vehicle that runs through its waypoints at its own height, every physics step, and starts
// over when it loops.
class TrainMoveForthAndBack : public engine::Component {
  public:
    std::vector<engine::Transform*> waypoint;
    float speed = 0;  // m/s
    int currentWaypoint = 0;
    bool loop = true;
    engine::Transform* _myTransform = nullptr;
    float playerDistance = 0;  // authored; nothing updates it

    static constexpr float kSnapDistance = 1;   // m
    static constexpr float kFacingRegion = 15;  // it turns to its target only this near

    bool IsPlayerInRegion(float rArea) const { return playerDistance < rArea; }

    void Awake() override;
    void FixedUpdate() override;

    static void Describe(engine::Fields<TrainMoveForthAndBack>& f);
};

// Starters, on the zones that start them (the train's sensor calls them).
class TrainAIEnableOnTrigger : public engine::Component {
  public:
    AIWayPointMovement* TrainAIScript = nullptr;

    void OnTriggerToEnableAIMovement();

    static void Describe(engine::Fields<TrainAIEnableOnTrigger>& f);
};

class CarAIEnableOnTrigger : public engine::Component {
  public:
    std::vector<engine::PathMover*> CarsAIScript;

    void OnTriggerToEnableAIMovement();

    static void Describe(engine::Fields<CarAIEnableOnTrigger>& f);
};

// Walking figures: each is an object with a path mover and an animation selector. They walk to
// the end of their path and stand there.
class CharAIEnableOnTrigger : public engine::Component {
  public:
    std::vector<engine::GameObject*> CharsAIScript;

    void OnTriggerToEnableAICharsMovement();

    static void Describe(engine::Fields<CharAIEnableOnTrigger>& f);
};

// Moves transformObject along path in mSpeed seconds from the first frame: for ever with LOOP,
// once with ON_COMPLETE; any other event leaves it on the first point.
class PathHandler : public engine::Component {
  public:
    engine::Transform* transformObject = nullptr;
    float mSpeed = 10;  // seconds for one pass
    std::vector<engine::Transform*> path;
    ITWEEN_EVENT _itweenEvent = ITWEEN_EVENT::ON_COMPLETE;

    void SetToiTweenEffect(int itweenEvent);
    void OnPathComplete();

    void Start() override;

    static void Describe(engine::Fields<PathHandler>& f);
};

// The crash's computer train: sent back to its start when the player reverses after a
// continue, and off again (its vehicle solid again) when the manoeuvre ends.
void ResetCrashedComputerTrain();
void RestartCrashedComputerTrain();

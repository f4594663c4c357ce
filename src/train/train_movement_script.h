// The player's train: speed model (throttle, brake, torque on every wheel body, speed read-back),
// the station-stop check, the engine body's vertical lock per game phase, doors and head lights;
// and TrainManager, which places the selected train into the level.
//
// Other train components callable by the level controller live beside it and are included here
// for convenience: TrainBreakScript (brake and reverse buttons), TrainWheelsScript/TrainWheels,
// TrackChangeHandler (junction switch), TrainCollisionHandler (the train's sensor).
#pragma once

#include <functional>
#include <vector>

#include "platform/instance.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/tween.h"

namespace engine {
class Rigidbody;
}  // namespace engine

class TrainCollisionHandler;

// The door leaves of one coach.
struct Doors {
    engine::GameObject* _DoorLF = nullptr;
    engine::GameObject* _DoorLB = nullptr;
    engine::GameObject* _DoorRF = nullptr;
    engine::GameObject* _DoorRB = nullptr;

    static void Describe(engine::Fields<Doors>& f);
};

class TrainMovementScript : public engine::Component,
                            public engine::SceneInstance<TrainMovementScript> {
  public:
    TrainMovementScript();
    TrainMovementScript(const TrainMovementScript& other);
    ~TrainMovementScript() override;

    // Instance(): the player's train. The spawner makes the train it placed the one, so a race
    // opponent in the same scene never is; without a spawner the first train found.
    void MakePlayerTrain() { MakeInstance(); }

    // ----- authored per train template (and state), in declaration order
    TrainCollisionHandler* _scrEngineColliderScript = nullptr;  // engine sensor; arms the stop
    engine::Rigidbody* _EngineRigidBody = nullptr;     // vertical lock and station drag act here
    int m_iSpeedLimiterValue = 25;                     // speed units; 60 once the level starts
    int _iConstantForMoveVelocity = 0;                 // torque asked for by full throttle
    float _fMaxSpeedOfTrain = 0;                       // top speed, speed units
    float maxAngularVelocity = 0;                      // spin limit of every wheel body
    float _fDoorOpenXVal = 0;                          // sideways door travel, local units
    float _fDoorOpenZVal = 0;                          // lengthwise door travel, local units
    float doorOpenTimer = 0.5f;                        // seconds per door movement
    float m_fTrainSpeed = 0;                           // measured speed units, whole number
    float _fTrainMoveVelocity = 0;                     // smoothed torque per wheel
    std::vector<engine::Rigidbody*> _WheelRigidBodys;  // element 0 is the speed probe
    std::vector<engine::GameObject*> _TrainLights;     // head lamps, shown while the lights are on
    std::vector<engine::GameObject*> _LeftSideDoorPoints;
    std::vector<engine::GameObject*> _RightSideDoorPoints;
    std::vector<Doors> _CompartmentDoors;
    std::vector<engine::Rigidbody*> _rigidBodiesToRemoveConsrtrain;  // freed after a race crash
    std::vector<engine::Transform*> cameraPositions;                 // camera anchors
    bool ISKinematic = false;  // engine body free (not vertically locked)
    float fTrainMaximumTorque = 0;
    bool ISBreak = false;
    float dragSpeed = 0.001f;
    float currentMaxSpeed = 0;
    bool isWaringIssued = false;
    int selectedTrainID = 0;
    bool isLeft = true;

    // Throttle and brake this train reads: the opponent's for a race opponent, else the
    // player's (see TrainRaceParticipant).
    float getSpeed() const;
    bool getBreak() const;

    void ResetSpeedLimiterValues(int SpeedLimit);
    void SetDataInStart();  // ResetSpeedLimiterValues(60)
    // Linear drag of the engine body: 100 while standing at a station, 0 when leaving.
    void RequestToRigiDrag(float _dragAmount);
    void OpenDoor();
    void CloseDoor();
    void SetLights(bool isVisible);
    // Frees every body of _rigidBodiesToRemoveConsrtrain so the coaches tumble after a crash.
    void RemoveConstraintsFromCoaches();

    // Steps of the per-step update, callable on their own.
    void UpdateEngineBodyLock();
    void MeasureSpeed();
    void UpdateMotionBlur();             // camera motion blur on within 10 units of top speed
    void RedefineMaximumLimitOfTrain();  // speed ceiling of this frame
    void UpdateWheelRigidBodies();       // the torque law
    void CheckForStationStop();

    void Start() override;
    void FixedUpdate() override;  // the speed model, once per physics step
    void LateUpdate() override;   // the motion blur near top speed

    static void Describe(engine::Fields<TrainMovementScript>& f);

  private:
    void MoveDoors(bool open);
    // Door moves in flight; a copied train starts with none.
    struct DoorMoves {
        DoorMoves() = default;
        DoorMoves(const DoorMoves&) {}
        DoorMoves& operator=(const DoorMoves&) { return *this; }
        std::vector<std::pair<engine::GameObject*, engine::Tween>> moves;
    } doorTweens_;
};

// Places the selected train into the level when the scene loads.
class TrainManager : public engine::Component {
  public:
    engine::GameObject* _CurrentTrainObject = nullptr;
    engine::GameObject* _smoothFollow = nullptr;  // in-level camera rig, activated on spawn
    std::vector<engine::PrefabRef> _DiffTrains;   // train templates, indexed by train number
    engine::Transform* _trainPos = nullptr;       // spawn pose

    // Called with the new train after it is placed: the route pointer and the race set-up
    // subscribe here.
    static std::vector<std::function<void(engine::GameObject& train)>>& SpawnListeners();

    void RequestToInstantiateTrain();

    void Awake() override;

    static void Describe(engine::Fields<TrainManager>& f);
};

#include "train/track_change_handler.h"
#include "train/train_break_script.h"
#include "train/train_collision_handler.h"
#include "train/train_wheels.h"

// The track's trigger zones as the level scene authors them: the zone record the train's
// sensor reads, tutorial zones, the level-crossing barrier, fixed-camera and camera-changer
// zones, the horn button and the track-pattern boundary. The train's sensor
// (TrainCollisionHandler) decides what entering a zone does; these hold the zone's data and
// the operations that belong to the zone itself.
#pragma once

#include <vector>

#include "core/game_enums.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "traffic/crossing_barrier.h"

namespace engine {
class Collider;
class Button;
}  // namespace engine

// The zone kind's name as scenes and route files write it; "?" for a value out of range.
const char* TriggerStateName(eTRIGGER_STATE state);

// On a track zone.
class TriggerPropertiesForTrain : public engine::Component {
  public:
    eTRIGGER_STATE mTriggerState = eTRIGGER_STATE::None;
    int SpeedLimit = 0;  // SpeedLimiter zones
    // The way the junction behind the zone can be switched, and the way offered instead when
    // the fake flag is set.
    eDIRECTION_TO_CHANGE mDirection = eDIRECTION_TO_CHANGE::None;
    bool mb_IsFakeDirectionAvalaiable = false;
    eDIRECTION_TO_CHANGE mFakeDirection = eDIRECTION_TO_CHANGE::None;

    // What the zone starts or alerts, by kind:
    engine::GameObject* _AITrain = nullptr;        // AITrainStart: the computer train
    std::vector<engine::GameObject*> _Cars;        // AICarStart: the cars to start
    engine::GameObject* _Signal = nullptr;         // TrainSignalAlert: the signal
    std::vector<engine::GameObject*> _Characters;  // AICharacterStart: walking figures

    // The direction a DirectionChangeEnable zone offers.
    eDIRECTION_TO_CHANGE OfferedDirection() const {
        return mb_IsFakeDirectionAvalaiable ? mFakeDirection : mDirection;
    }

    // A junction approach zone swaps its box for a sphere of this radius, so the offer opens
    // close to the junction whatever size the box was authored.
    static constexpr float kDirectionZoneRadius = 1.5f;

    void Start() override;

    static void Describe(engine::Fields<TriggerPropertiesForTrain>& f);
};

// On a tutorial zone.
class InstructionTriggerScript : public engine::Component {
  public:
    e_INSTRUCTION_TRIGGER mTriggerState = e_INSTRUCTION_TRIGGER::NoTrigger;

    static void Describe(engine::Fields<InstructionTriggerScript>& f);
};

// The instruction a tutorial zone's kind shows: `state`, and for the direction-change zones
// the side in `subState`. `shows` is false for NoTrigger (the zone then stays enabled).
struct ZoneInstruction {
    bool shows = false;
    e_INSTRUCTION_STATE state = e_INSTRUCTION_STATE::NoInstruction;
    bool hasSubState = false;
    e_INSTRUCTION_STATE subState = e_INSTRUCTION_STATE::NoInstruction;
};
ZoneInstruction InstructionForTrigger(e_INSTRUCTION_TRIGGER trigger);

// A fixed-camera zone: the view and where the camera stands.
class TrainStaticCamera : public engine::Component {
  public:
    e_CAMERA_MODE cameraMode = e_CAMERA_MODE::FreeHandView;
    engine::Transform* _currentTransform = nullptr;

    static void Describe(engine::Fields<TrainStaticCamera>& f);
};

// A camera-changer zone: the camera it switches to.
class CameraChangerHandler : public engine::Component {
  public:
    int cameraIndex = 0;

    static void Describe(engine::Fields<CameraChangerHandler>& f);
};

// On the horn button: held, the horn sounds and every frame tells the level it was sounded.
class HornCheckScript : public engine::Component {
  public:
    bool isHornClick = false;

    void OnPointerDown();
    void OnPointerUp();

    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

    static void Describe(engine::Fields<HornCheckScript>& f);

  private:
    void Unhook();
    engine::Button* button_ = nullptr;
    int downListener_ = 0;
    int upListener_ = 0;
};

// On the boundary zone between two track patterns: the train's driver crossing it readies
// the next pattern.
class ValueHandler : public engine::Component {
  public:
    void OnTriggerEnter(engine::Collider& other) override;

    static void Describe(engine::Fields<ValueHandler>&) {}
};

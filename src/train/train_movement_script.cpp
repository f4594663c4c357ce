/*
 * Drives a train from the level's throttle and brake, and spawns the player's train. Each physics
 * step sets the engine body's constraints from the game state, measures the speed at the first
 * wheel body, applies wheel torque and then looks for a station stop; the speed has to come before
 * the last two, which both use it. Doors, lights and the freeing of coaches are worked by separate
 * calls. TrainManager places the selected prefab at the spawn point, marks it as the player's,
 * activates it and then tells the spawn listeners.
 */
#include "train/train_movement_script.h"

#include <cmath>

#include "core/global_variables.h"
#include "platform/log.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/environment.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "train/train_laws.h"
#include "train/train_level.h"
#include "train/train_race_participant.h"

TrainMovementScript::TrainMovementScript() = default;
TrainMovementScript::TrainMovementScript(const TrainMovementScript& other) = default;
TrainMovementScript::~TrainMovementScript() = default;

float TrainMovementScript::getSpeed() const {
    // This is the throttle and not a velocity: the level holds one value for the player and one
    // for the opponent, and without a level the result is 0.
    TrainLevel* level = TrainLevel::Current();
    return level ? level->ThrottleOf(IsOpponentTrain(gameObject())) : 0;
}

bool TrainMovementScript::getBreak() const {
    TrainLevel* level = TrainLevel::Current();
    return level && level->BrakeOf(IsOpponentTrain(gameObject()));
}

void TrainMovementScript::ResetSpeedLimiterValues(int SpeedLimit) {
    m_iSpeedLimiterValue = SpeedLimit;
    if (TrainLevel* level = TrainLevel::Current()) level->SetSpeedLimit(SpeedLimit);
}

void Doors::Describe(engine::Fields<Doors>& f) {
    f("_DoorLF", &Doors::_DoorLF)("_DoorLB", &Doors::_DoorLB)("_DoorRF", &Doors::_DoorRF)(
        "_DoorRB", &Doors::_DoorRB);
}

void TrainMovementScript::SetDataInStart() {
    ResetSpeedLimiterValues(60);
}

void TrainMovementScript::RequestToRigiDrag(float _dragAmount) {
    if (_EngineRigidBody) _EngineRigidBody->SetDrag(_dragAmount);
}

void TrainMovementScript::MoveDoors(bool open) {
    const float x = _fDoorOpenXVal;
    const float z = _fDoorOpenZVal;
    // Opening offsets; closing moves each leaf back the same way.
    const float sign = open ? 1.0f : -1.0f;
    auto& tweens = engine::TweenSystem::Of(world());
    auto move = [&](engine::GameObject* door, engine::Vec3 offset) {
        if (!door) return;
        // A move still running lands first, so every open is undone exactly by a close.
        for (auto it = doorTweens_.moves.begin(); it != doorTweens_.moves.end();) {
            if (it->first == door) {
                // Completing comes before localPosition is read below. If a leaf opening by 1 were
                // caught at 0.5, a close would take it to -0.5 and not back to 0.
                it->second.Complete();
                it = doorTweens_.moves.erase(it);
            } else {
                ++it;
            }
        }
        engine::Transform& t = door->transform();
        // The target is relative to the leaf's present place, so two opens in a row move it twice
        // as far; calls have to alternate between open and close.
        engine::Tween tween = tweens.MoveTo(t, t.localPosition() + offset * sign, doorOpenTimer,
                                            engine::TweenSpace::Local);
        tween.SetEase(engine::Ease::Linear);
        // A finished tween stays listed until the same door moves again, which keeps the list to
        // one entry per door.
        doorTweens_.moves.emplace_back(door, tween);
    };
    for (const Doors& coach : _CompartmentDoors) {
        move(coach._DoorLF, {-x, 0, +z});
        move(coach._DoorLB, {-x, 0, -z});
        move(coach._DoorRF, {+x, 0, +z});
        move(coach._DoorRB, {+x, 0, -z});
    }
}

void TrainMovementScript::OpenDoor() {
    MoveDoors(true);
}
void TrainMovementScript::CloseDoor() {
    MoveDoors(false);
}

void TrainMovementScript::SetLights(bool isVisible) {
    for (engine::GameObject* light : _TrainLights)
        if (light) light->SetActive(isVisible);
}

void TrainMovementScript::RemoveConstraintsFromCoaches() {
    for (engine::Rigidbody* body : _rigidBodiesToRemoveConsrtrain) {
        if (!body) continue;
        body->SetConstraints(engine::RigidbodyConstraints::None);
        // Off the rails, so the coach can tumble.
        if (body->railBound()) body->Detach();
    }
}

void TrainMovementScript::Start() {
    selectedTrainID = GlobalVariables::i_CurrentTrainSelected;
    SetLights(false);
    ResetSpeedLimiterValues(60);
}

namespace {

bool LocksEngineBody(eGAME_STATE s) {
    return s == eGAME_STATE::GamePlay || s == eGAME_STATE::Pause || s == eGAME_STATE::Instruction;
}

bool FreesEngineBody(eGAME_STATE s) {
    switch (s) {
        case eGAME_STATE::InitialDelay:
        case eGAME_STATE::Station:
        case eGAME_STATE::LevelComplete:
        case eGAME_STATE::LevelFailed:
        case eGAME_STATE::ExitPopUp:
        case eGAME_STATE::Rate:
            return true;
        default:
            // States named in neither function leave the engine body as it was.
            return false;
    }
}

}  // namespace

void TrainMovementScript::UpdateEngineBodyLock() {
    // ISKinematic remembers which side was applied last, true meaning freed, so constraints are
    // written only when the state crosses from one group to the other.
    const eGAME_STATE state = GlobalVariables::mGameState;
    if (ISKinematic && LocksEngineBody(state)) {
        ISKinematic = false;
        if (_EngineRigidBody)
            _EngineRigidBody->SetConstraints(engine::RigidbodyConstraints::FreezePositionY);
    } else if (!ISKinematic && FreesEngineBody(state)) {
        ISKinematic = true;
        if (_EngineRigidBody) _EngineRigidBody->SetConstraints(engine::RigidbodyConstraints::None);
    }
}

void TrainMovementScript::MeasureSpeed() {
    if (_WheelRigidBodys.empty() || !_WheelRigidBodys[0]) return;
    // The first wheel body stands for the whole train. The reading comes from a square and has no
    // sign, so backing gives a positive speed too.
    m_fTrainSpeed = train_law::SpeedUnits(_WheelRigidBodys[0]->velocity());
}

void TrainMovementScript::UpdateMotionBlur() {
    // With a top speed of 100 the blur starts at 91, since readings are whole numbers.
    const bool on = m_fTrainSpeed > _fMaxSpeedOfTrain - 10;
    // Scene lighting re-applies its own fields every frame, so the switch goes there first.
    if (auto* settings = world().FindObjectOfType<engine::RenderSettings>()) {
        settings->motionBlur = on;
        return;
    }
    engine::RenderScene::Of(world()).environment.motionBlur = on;
}

void TrainMovementScript::RedefineMaximumLimitOfTrain() {
    // A top speed of 120 at throttle 0.5 gives a ceiling of 60; a throttle of -1 gives 0.
    currentMaxSpeed = train_law::SpeedCeiling(_fMaxSpeedOfTrain, getSpeed());
}

void TrainMovementScript::UpdateWheelRigidBodies() {
    // Outside GamePlay no torque is added here and _fTrainMoveVelocity keeps its value, so after a
    // pause the build-up goes on from where it was.
    if (_WheelRigidBodys.empty() || GlobalVariables::mGameState != eGAME_STATE::GamePlay) return;
    RedefineMaximumLimitOfTrain();
    ISBreak = getBreak();
    const float throttle = getSpeed();
    const int direction = TrainLevel::TrainDirection;
    const bool reverseDone = TrainLevel::ReverseDone;
    const float dt = world().time().deltaTime;
    // The smoothed torque is one field for the whole train and advances once per wheel body: with
    // four bodies it takes four smoothing steps in each physics step.
    for (engine::Rigidbody* wheel : _WheelRigidBodys) {
        if (!wheel) continue;
        if (ISBreak) {
            // Overwrites the built-up torque, so after the brake is released the drive builds up
            // again from -1 and not from its old strength.
            _fTrainMoveVelocity = -1;
            wheel->AddRelativeTorque({-1, 0, 0});
            continue;
        }
        if (direction == 1) {
            fTrainMaximumTorque = throttle * static_cast<float>(_iConstantForMoveVelocity);
            dragSpeed = train_law::ForwardRate(m_fTrainSpeed, _fMaxSpeedOfTrain);
            // From 0 toward a target of 1000, with rate 0.005 and a step of 0.02 s, the blend
            // factor is 0.0001 and the torque becomes 0.1.
            _fTrainMoveVelocity =
                train_law::SmoothTorque(_fTrainMoveVelocity, fTrainMaximumTorque, dragSpeed, dt);
            if (train_law::ForwardTorqueAllowed(m_fTrainSpeed, currentMaxSpeed))
                wheel->AddRelativeTorque({_fTrainMoveVelocity * direction, 0, 0});
        } else if (direction == -1) {
            // Reverse aims at half the forward torque: a constant of 1000 at throttle 1 gives 500.
            fTrainMaximumTorque = throttle * (static_cast<float>(_iConstantForMoveVelocity) * 0.5f);
            // The old rate is passed in because ReverseRate returns it unchanged at speeds up to 1
            // before the reverse stop; a rate left from forward driving can carry over this way.
            dragSpeed = train_law::ReverseRate(m_fTrainSpeed, reverseDone, dragSpeed);
            _fTrainMoveVelocity =
                train_law::SmoothTorque(_fTrainMoveVelocity, fTrainMaximumTorque, dragSpeed, dt);
            if (train_law::ReverseTorqueAllowed(m_fTrainSpeed, currentMaxSpeed, reverseDone))
                wheel->AddRelativeTorque({_fTrainMoveVelocity * direction, 0, 0});
        }
    }
    // The margin keeps the warning from flickering around the limit: at a limit of 60 it clears
    // only below 48.
    if (isWaringIssued && m_fTrainSpeed < 0.8f * static_cast<float>(m_iSpeedLimiterValue))
        isWaringIssued = false;
}

void TrainMovementScript::CheckForStationStop() {
    if (GlobalVariables::mGameState != eGAME_STATE::GamePlay) return;
    if (_WheelRigidBodys.empty() || !_WheelRigidBodys[0]) return;
    if (m_fTrainSpeed > 0) return;
    TrainCollisionHandler* sensor = _scrEngineColliderScript;
    if (!sensor || !sensor->mb_IsStationTriggered) return;
    // A reading of 0 does not prove a standstill: at 2 m/s it is 4 / 5 = 0.8, cut to 0. The raw
    // velocity therefore has to be 1 m/s or less as well.
    if (glm::length(_WheelRigidBodys[0]->velocity()) > 1.0f) return;
    // Cleared before anything else happens, so one stop is handled once, and also on the early
    // return during the reverse manoeuvre.
    sensor->mb_IsStationTriggered = false;
    TrainLevel* level = TrainLevel::Current();
    if (level && level->isReverse) return;
    if (level) level->OnStationStopLevelBase();
    // With the zone switched off the station is not served twice, and OnTriggerExit does not
    // report it as left.
    sensor->DisableCollider();
}

// The speed model runs once per physics step, with the step's time: the torque a step adds
// is exactly what that step integrates, so the drive is the same at any frame rate.
void TrainMovementScript::FixedUpdate() {
    // Runs ahead of the early returns, so the constraints follow the game state even during the
    // initial delay or without wheels.
    UpdateEngineBodyLock();
    if (GlobalVariables::mGameState == eGAME_STATE::InitialDelay) {
        for (engine::Rigidbody* wheel : _WheelRigidBodys) {
            // Zeroed throughout the initial delay, so no torque from earlier driving acts when
            // play begins.
            _fTrainMoveVelocity = 0;
            if (wheel) wheel->AddRelativeTorque({0, 0, 0});
        }
        return;
    }
    if (_WheelRigidBodys.empty()) return;
    MeasureSpeed();
    UpdateWheelRigidBodies();
    CheckForStationStop();
}

void TrainMovementScript::LateUpdate() {
    if (GlobalVariables::mGameState != eGAME_STATE::InitialDelay && !_WheelRigidBodys.empty())
        UpdateMotionBlur();
}

void TrainMovementScript::Describe(engine::Fields<TrainMovementScript>& f) {
    using T = TrainMovementScript;
    f("_scrEngineColliderScript", &T::_scrEngineColliderScript)(
        "_EngineRigidBody", &T::_EngineRigidBody)("m_iSpeedLimiterValue", &T::m_iSpeedLimiterValue)(
        "_iConstantForMoveVelocity", &T::_iConstantForMoveVelocity)(
        "_fMaxSpeedOfTrain", &T::_fMaxSpeedOfTrain)("maxAngularVelocity", &T::maxAngularVelocity)(
        "_fDoorOpenXVal", &T::_fDoorOpenXVal)("_fDoorOpenZVal", &T::_fDoorOpenZVal)(
        "doorOpenTimer", &T::doorOpenTimer)("_WheelRigidBodys", &T::_WheelRigidBodys)(
        "_TrainLights", &T::_TrainLights)("_LeftSideDoorPoints", &T::_LeftSideDoorPoints)(
        "_RightSideDoorPoints", &T::_RightSideDoorPoints)(
        "_CompartmentDoors", &T::_CompartmentDoors)("_rigidBodiesToRemoveConsrtrain",
                                                    &T::_rigidBodiesToRemoveConsrtrain)(
        "cameraPositions", &T::cameraPositions)("isLeft", &T::isLeft);
}

ENGINE_REGISTER_COMPONENT(TrainMovementScript, "TrainMovementScript");

// ----- TrainManager

std::vector<std::function<void(engine::GameObject&)>>& TrainManager::SpawnListeners() {
    // The list is process-wide and outlives scenes. A listener has to be added before TrainManager
    // wakes to hear of that spawn.
    static std::vector<std::function<void(engine::GameObject&)>> listeners;
    return listeners;
}

void TrainManager::Awake() {
    RequestToInstantiateTrain();
}

void TrainManager::RequestToInstantiateTrain() {
    const int index = GlobalVariables::i_CurrentTrainSelected;
    // A selection out of range or an empty slot leaves the scene without a train: it is logged,
    // and no listener is called.
    if (index < 0 || index >= static_cast<int>(_DiffTrains.size()) || !_DiffTrains[index]) {
        engine::Log().error("no train template for train {} ({} templates)", index,
                            _DiffTrains.size());
        return;
    }
    engine::World& w = world();
    // Placed before it wakes, so its bodies start on the rail at the spawn point.
    w.BeginBuild(gameObject().sceneId());
    engine::GameObject* train = w.Instantiate(*_DiffTrains[index].prefab);
    if (train && _trainPos) {
        train->transform().SetPosition(_trainPos->position());
        train->transform().SetRotation(_trainPos->rotation());
    }
    // Comes before the null check below, so the build is closed even when instantiation yields
    // nothing.
    w.EndBuild();
    if (!train) return;
    // Marked before activation, so components woken below already belong to the player's train.
    if (auto* player = train->GetComponentInChildren<TrainMovementScript>(true))
        player->MakePlayerTrain();
    // Inside a build that is still open, activation is not done here.
    if (!w.building()) w.ActivateBuiltTree(*train);
    _CurrentTrainObject = train;
    if (_smoothFollow) _smoothFollow->SetActive(true);
    // Listeners come last, when the train is placed and _CurrentTrainObject is set.
    for (auto& listener : SpawnListeners())
        if (listener) listener(*train);
}

void TrainManager::Describe(engine::Fields<TrainManager>& f) {
    f("_smoothFollow", &TrainManager::_smoothFollow)("_DiffTrains", &TrainManager::_DiffTrains)(
        "_trainPos", &TrainManager::_trainPos);
}

ENGINE_REGISTER_COMPONENT(TrainManager, "TrainManager");

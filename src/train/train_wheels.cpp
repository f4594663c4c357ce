/*
 * Sets each wheel body's drag every physics step and turns the visible wheels with the physics
 * ones. TrainWheelsScript takes the first case that applies: no level, a phase that holds the
 * train, then the brake of its own side. TrainWheels works independently of it and only copies
 * rotations.
 */
#include "train/train_wheels.h"

#include "core/global_variables.h"
#include "platform/physics/rigidbody.h"
#include "train/train_laws.h"
#include "train/train_level.h"
#include "train/train_movement_script.h"
#include "train/train_race_participant.h"

namespace {

bool HoldsTrainStill(eGAME_STATE s) {
    return s == eGAME_STATE::InitialDelay || s == eGAME_STATE::LevelComplete ||
           s == eGAME_STATE::LevelFailed || s == eGAME_STATE::Station;
}

}  // namespace

// The train the wheel belongs to (kept: it goes when its train goes), else the player's.
TrainMovementScript* TrainWheelsScript::Train() {
    // A failed search is not kept, so it runs again on the next call; the fallback below is not
    // stored either.
    if (!own_.train) own_.train = gameObject().GetComponentInParent<TrainMovementScript>();
    return own_.train ? own_.train : TrainMovementScript::Instance();
}

void TrainWheelsScript::Start() {
    auto* body = GetComponent<engine::Rigidbody>();
    if (!body) return;
    TrainMovementScript* train = Train();
    body->SetMaxAngularVelocity(train ? train->maxAngularVelocity : 50.0f);
}

void TrainWheelsScript::FixedUpdate() {
    auto* body = GetComponent<engine::Rigidbody>();
    if (!body) return;
    TrainLevel* level = TrainLevel::Current();
    if (!level) {
        body->SetDrag(train_law::kNoControllerDrag);
        return;
    }
    if (HoldsTrainStill(GlobalVariables::mGameState)) {
        body->SetDrag(train_law::kHoldDrag);
        return;
    }
    TrainMovementScript* train = Train();
    // Without a train, the wheel's own object decides whose brake counts.
    const bool opponent = IsOpponentTrain(train ? train->gameObject() : gameObject());
    const bool braking = level->BrakeOf(opponent);
    // The current drag is fed back in, so braking builds up over successive steps; a step without
    // the brake sets it to 0, and the next braking starts from there.
    body->SetDrag(braking
                      ? train_law::BrakingDrag(body->drag(), world().time().deltaTime, f_DragSpeed)
                      : 0.0f);
}

void TrainWheelsScript::Describe(engine::Fields<TrainWheelsScript>& f) {
    f("IsLeftWheel", &TrainWheelsScript::IsLeftWheel)("f_DragSpeed",
                                                      &TrainWheelsScript::f_DragSpeed);
}

ENGINE_REGISTER_COMPONENT(TrainWheelsScript, "TrainWheelsScript");

void TrainWheels::FixedUpdate() {
    // Extra entries in the longer list are ignored, and a null on either side skips just that
    // pair.
    const std::size_t n = std::min(_WheelColliders.size(), _Wheels.size());
    for (std::size_t i = 0; i < n; ++i)
        if (_WheelColliders[i] && _Wheels[i])
            _Wheels[i]->SetLocalRotation(_WheelColliders[i]->localRotation());
}

void TrainWheels::Describe(engine::Fields<TrainWheels>& f) {
    f("_WheelColliders", &TrainWheels::_WheelColliders)("_Wheels", &TrainWheels::_Wheels);
}

ENGINE_REGISTER_COMPONENT(TrainWheels, "TrainWheels");

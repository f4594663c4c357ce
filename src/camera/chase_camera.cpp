/*
 * Eases the camera toward a point behind, beside and above the player's engine, and runs the
 * level's opening as two chained timers. Start puts the game into its initial delay; the first
 * timer begins the door sequence, and the second begins play if the state still allows it.
 * LateUpdate needs only a train and depends on neither timer.
 */
#include "camera/chase_camera.h"

#include <cmath>

#include "core/global_variables.h"
#include "level/game_play_manager.h"
#include "platform/physics/rigidbody.h"
#include "platform/world.h"
#include "train/train_movement_script.h"

ENGINE_REGISTER_COMPONENT(ChaseCamera, "ChaseCamera");

void ChaseCamera::Describe(engine::Fields<ChaseCamera>& f) {
    f("distance", &ChaseCamera::distance)("side", &ChaseCamera::side)(
        "height", &ChaseCamera::height)("lookAhead", &ChaseCamera::lookAhead)(
        "smoothing", &ChaseCamera::smoothing)("openingSeconds", &ChaseCamera::openingSeconds)(
        "boardingSeconds", &ChaseCamera::boardingSeconds);
}

void ChaseCamera::Start() {
    GlobalVariables::mGameState = eGAME_STATE::InitialDelay;
    // With the default times the doors come at 2 s and driving at 4 s. Without a level manager the
    // chain ends here, and the second timer is not set.
    Invoke("OpeningDone", openingSeconds, [this] {
        GamePlayManager* level = GamePlayManager::Instance();
        if (!level) return;
        level->DoorAfterInitialCameraPos();
        Invoke("BoardingDone", boardingSeconds, [] {
            GamePlayManager* l = GamePlayManager::Instance();
            if (!l || GlobalVariables::mGameState != eGAME_STATE::StartStation) return;
            l->SetToInVisibleLayer(l->_CatchTrainUI);
            l->StartGamePlayAfterInitialCameraPos();
        });
    });
}

void ChaseCamera::LateUpdate() {
    TrainMovementScript* train = TrainMovementScript::Instance();
    if (!train) return;
    engine::Transform& target = train->_EngineRigidBody
                                    ? train->_EngineRigidBody->gameObject().transform()
                                    : train->transform();
    // The train's front is its forward while driving on; backwards the camera stays behind
    // the direction of travel's tail, which is still the engine's back.
    const engine::Vec3 forward = target.forward();
    const engine::Vec3 goal =
        target.position() - forward * distance + target.right() * side + engine::Vec3(0, height, 0);
    const engine::Vec3 look = target.position() + forward * lookAhead + engine::Vec3(0, 1.5f, 0);
    // Unscaled time keeps the camera easing while game time is slowed or stopped.
    const float dt = world().time().unscaledDeltaTime;
    // The exponential makes the easing independent of frame rate: smoothing 4 and dt 0.05 give
    // about 0.18 of the remaining way. The first placement uses 1 and jumps to the goal.
    const float k = placed_ ? 1.0f - std::exp(-smoothing * dt) : 1.0f;
    placed_ = true;
    transform().SetPosition(glm::mix(transform().position(), goal, k));
    transform().LookAt(look);
}

/*
 * Turns the physics contacts of a coach into game events. Trigger contacts of an engine sensor are
 * passed on through the ZonesMet signal, while a collision with an object carrying the obstacle
 * tag plays the crash, fails the level and switches the obstacle off. Static pointers keep the
 * colliders involved for use beyond this instance, and the two function hooks are called only when
 * set.
 */
#include "train/train_collision_handler.h"

#include "core/global_variables.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "sound/sound_controller.h"
#include "train/train_break_script.h"
#include "train/train_level.h"
#include "train/train_race_participant.h"

TrainCollisionHandler* TrainCollisionHandler::mee = nullptr;
engine::Collider* TrainCollisionHandler::finalStopCol = nullptr;
engine::Collider* TrainCollisionHandler::disabledCollider = nullptr;
engine::Collider* TrainCollisionHandler::AiMovingTrainCollider = nullptr;
std::function<float()> TrainCollisionHandler::opponentIntelligenceSpeed;
std::function<bool(engine::GameObject&)> TrainCollisionHandler::isMovingAITrain;

engine::Signal<TrainCollisionHandler&, engine::Collider&, bool>& TrainCollisionHandler::ZonesMet() {
    // A function-local static is built on first use, so listeners can subscribe whatever the order
    // in which other statics are initialised.
    static engine::Signal<TrainCollisionHandler&, engine::Collider&, bool> zones;
    return zones;
}

void TrainCollisionHandler::Start() {
    mee = this;
}

void TrainCollisionHandler::OnDestroy() {
    // A handler started later may already have replaced this one, and its pointer must not be
    // cleared.
    if (mee == this) mee = nullptr;
}

bool TrainCollisionHandler::onOpponentTrain() {
    return IsOpponentTrain(gameObject());
}

void TrainCollisionHandler::lFailCall() {
    // The state changes before the level is told, so OnLevelFailed starts out under LevelFailed.
    GlobalVariables::mGameState = eGAME_STATE::LevelFailed;
    if (TrainLevel* level = TrainLevel::Current()) level->OnLevelFailed();
}

void TrainCollisionHandler::DisableCollider() {
    if (_cCollider) _cCollider->SetEnabled(false);
}

void TrainCollisionHandler::EnableCollider() {
    if (_cCollider) _cCollider->SetEnabled(true);
    // This collider is shared by all handlers, so any instance's call brings the last missed
    // station zone back.
    if (finalStopCol) finalStopCol->SetEnabled(true);
}

void TrainCollisionHandler::AiCheck(eTRIGGER_STATE zoneKind) {
    if (!onOpponentTrain()) return;
    if (zoneKind != eTRIGGER_STATE::TrainSignalAlert) return;
    if (TrainBreakScript* brake = TrainBreakScript::Instance()) brake->UseAIBreak();
    // Ten seconds later the brake is lifted and the throttle that UseAIBreak set to 0 is replaced.
    Invoke("ApplySpeetoAI", 10.0f, [this] { ApplySpeetoAI(); });
}

void TrainCollisionHandler::ApplySpeetoAI() {
    if (TrainBreakScript* brake = TrainBreakScript::Instance()) brake->PostAIBreak();
    TrainLevel* level = TrainLevel::Current();
    // Without the hook the throttle is left alone, so a braked opponent stays at 0.
    if (level && opponentIntelligenceSpeed) level->f_DiffInSpeed_AI = opponentIntelligenceSpeed();
}

void TrainCollisionHandler::OnTriggerEnter(engine::Collider& other) {
    if (IsEngine) ZonesMet().Invoke(*this, other, true);
}

void TrainCollisionHandler::OnTriggerExit(engine::Collider& other) {
    // A zone switched off under the train (a served station, a one-use zone) was not left.
    if (IsEngine && other.isActiveAndEnabled()) ZonesMet().Invoke(*this, other, false);
}

void TrainCollisionHandler::OnCollisionEnter(const engine::Collision& collision) {
    // lFailCall leaves GamePlay, so when several coaches hit something in one crash, the later
    // contacts stop here while that state lasts.
    if (GlobalVariables::mGameState != eGAME_STATE::GamePlay) return;
    if (!collision.gameObject || collision.tag() != _sObstacleTag) return;
    // In a race the race handler decides a crash: the opponent's is the player's win, which
    // this sensor would turn into the player's loss.
    if (GlobalVariables::isMultiPlayerMode && IsRacingTrain(gameObject())) return;
    if (SoundController* sound = SoundController::Instance()) sound->TrainCrash();
    if (_Particle) {
        if (engine::GameObject* effect = world().Instantiate(*_Particle.prefab, &gameObject())) {
            // The effect goes to the first contact point, or to the sensor's own position when the
            // collision lists none.
            const engine::Vec3 at = collision.contacts.empty() ? transform().position()
                                                               : collision.contacts.front().point;
            effect->transform().SetPosition(at);
        }
    }
    lFailCall();
    if (collision.collider) {
        // Switched off so the train does not hit the same obstacle again, and remembered so that
        // it can be switched back on.
        collision.collider->SetEnabled(false);
        disabledCollider = collision.collider;
        engine::Transform* parent = collision.gameObject->transform().parent();
        if (parent && isMovingAITrain && isMovingAITrain(parent->gameObject()))
            AiMovingTrainCollider = collision.collider;
    }
}

void TrainCollisionHandler::Describe(engine::Fields<TrainCollisionHandler>& f) {
    f("IsEngine", &TrainCollisionHandler::IsEngine)("_sObstacleTag",
                                                    &TrainCollisionHandler::_sObstacleTag)(
        "_Particle", &TrainCollisionHandler::_Particle)("chancesToFail",
                                                        &TrainCollisionHandler::chancesToFail);
}

ENGINE_REGISTER_COMPONENT(TrainCollisionHandler, "TrainCollisionHandler");

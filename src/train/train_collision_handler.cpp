#include "train/train_collision_handler.h"

#include <map>

#include "core/global_variables.h"
#include "level/game_play_manager.h"
#include "level/game_timer_handler.h"
#include "level/level_data.h"
#include "level/trigger_zones.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "sound/sound_controller.h"
#include "train/train_break_script.h"
#include "train/train_movement_script.h"
#include "train/train_race_participant.h"

TrainCollisionHandler* TrainCollisionHandler::mee = nullptr;
engine::Collider* TrainCollisionHandler::finalStopCol = nullptr;
engine::Collider* TrainCollisionHandler::disabledCollider = nullptr;
engine::Collider* TrainCollisionHandler::AiMovingTrainCollider = nullptr;
std::function<float()> TrainCollisionHandler::opponentIntelligenceSpeed;
std::function<void()> TrainCollisionHandler::raceWon;
std::function<bool(engine::GameObject&)> TrainCollisionHandler::isMovingAITrain;

namespace {

std::map<eTRIGGER_STATE, TrainCollisionHandler::ZoneReaction>& Reactions() {
    static std::map<eTRIGGER_STATE, TrainCollisionHandler::ZoneReaction> reactions;
    return reactions;
}

void React(eTRIGGER_STATE kind, TriggerPropertiesForTrain& zone) {
    auto it = Reactions().find(kind);
    if (it != Reactions().end() && it->second) it->second(zone);
}

void ShowIfThere(engine::GameObject* object, bool show) {
    if (object) object->SetActive(show);
}

}  // namespace

void TrainCollisionHandler::SetZoneReaction(eTRIGGER_STATE kind, ZoneReaction reaction) {
    Reactions()[kind] = std::move(reaction);
}

void TrainCollisionHandler::Start() {
    mee = this;
}

void TrainCollisionHandler::OnDestroy() {
    if (mee == this) mee = nullptr;
}

bool TrainCollisionHandler::onOpponentTrain() {
    return IsOpponentTrain(gameObject());
}

void TrainCollisionHandler::lFailCall() {
    GlobalVariables::mGameState = eGAME_STATE::LevelFailed;
    if (GamePlayManager* gm = GamePlayManager::Instance()) gm->OnLevelFailed();
}

void TrainCollisionHandler::DisableCollider() {
    if (_cCollider) _cCollider->SetEnabled(false);
}

void TrainCollisionHandler::EnableCollider() {
    if (_cCollider) _cCollider->SetEnabled(true);
    if (finalStopCol) finalStopCol->SetEnabled(true);
}

void TrainCollisionHandler::AiCheck(TriggerPropertiesForTrain& zone) {
    if (!onOpponentTrain()) return;
    if (zone.mTriggerState != eTRIGGER_STATE::TrainSignalAlert) return;
    if (TrainBreakScript* brake = TrainBreakScript::Instance()) brake->UseAIBreak();
    Invoke("ApplySpeetoAI", 10.0f, [this] { ApplySpeetoAI(); });
}

void TrainCollisionHandler::ApplySpeetoAI() {
    if (TrainBreakScript* brake = TrainBreakScript::Instance()) brake->PostAIBreak();
    GamePlayManager* gm = GamePlayManager::Instance();
    if (gm && opponentIntelligenceSpeed) gm->f_DiffInSpeed_AI = opponentIntelligenceSpeed();
}

void TrainCollisionHandler::OnTutorialZone(engine::Collider& zoneVolume,
                                           InstructionTriggerScript& prompt) {
    const ZoneInstruction shown = InstructionForTrigger(prompt.mTriggerState);
    if (!shown.shows) return;  // NoTrigger: nothing, and it stays on
    zoneVolume.SetEnabled(false);
    if (prompt.mTriggerState == e_INSTRUCTION_TRIGGER::SpeedTrigger)
        GlobalVariables::mInsTrigger = e_INSTRUCTION_TRIGGER::SpeedTrigger;
    // The level shows the direction-change instruction for either side and keeps the side.
    if (GamePlayManager* gm = GamePlayManager::Instance())
        gm->SetInstructionVisibleOnTrigger(shown.hasSubState ? shown.subState : shown.state);
}

void TrainCollisionHandler::OnTriggerEnter(engine::Collider& other) {
    if (!IsEngine) return;
    engine::GameObject& zoneObject = other.gameObject();
    auto* zone = zoneObject.GetComponent<TriggerPropertiesForTrain>();
    if (!zone) {
        if (auto* prompt = zoneObject.GetComponent<InstructionTriggerScript>())
            OnTutorialZone(other, *prompt);
        return;
    }
    _TriggerScript = zone;
    GamePlayManager* gm = GamePlayManager::Instance();
    const eTRIGGER_STATE kind = zone->mTriggerState;
    switch (kind) {
        case eTRIGGER_STATE::None:
            break;
        case eTRIGGER_STATE::SpeedLimiter:
            if (TrainMovementScript* train = TrainMovementScript::Instance())
                train->ResetSpeedLimiterValues(zone->SpeedLimit);
            break;
        case eTRIGGER_STATE::Horn:
            if (gm) gm->OnResetHornBool(true);
            break;
        case eTRIGGER_STATE::HornGateClose: {
            auto* barrier = zoneObject.GetComponent<OnTriggerFunctionalities>();
            if (!barrier) barrier = zoneObject.GetComponentInParent<OnTriggerFunctionalities>();
            if (barrier) barrier->OnHornGateClose();
            break;
        }
        case eTRIGGER_STATE::DirectionChangeEnable:
            if (gm) gm->mDirectionToChange = zone->OfferedDirection();
            break;
        case eTRIGGER_STATE::StationStop:
            _cCollider = &other;
            mb_IsStationTriggered = true;
            if (GlobalVariables::isMultiPlayerMode) {
                if (onOpponentTrain()) {
                    lFailCall();  // the opponent reached the station first
                } else {
                    if (raceWon) raceWon();
                    if (GameTimerHandler* timer = GameTimerHandler::Instance())
                        timer->isTimmerUpdate = false;
                }
            }
            break;
        case eTRIGGER_STATE::DirectionChangeDisable:
            if (gm)
                gm->mDirectionToChange = LevelEnabler::TrainDirection == -1
                                             ? zone->mDirection
                                             : eDIRECTION_TO_CHANGE::None;
            break;
        case eTRIGGER_STATE::AITrainStart:
            React(kind, *zone);
            break;
        case eTRIGGER_STATE::AICarStart:
        case eTRIGGER_STATE::AICharacterStart:
            React(kind, *zone);
            other.SetEnabled(false);
            break;
        case eTRIGGER_STATE::TrainSignalAlert:
            React(kind, *zone);
            other.SetEnabled(false);
            engine::Log().info("-- TrainSignalAlert--");
            AiCheck(*zone);
            break;
        case eTRIGGER_STATE::TrainSignalAlertExit:
            if (gm) gm->OnSignalBroke();
            break;
        case eTRIGGER_STATE::LeftTrainStationTrigger:
        case eTRIGGER_STATE::RightTrainStationTrigger:
            if (gm) {
                if (auto* station = zoneObject.GetComponent<TrainStationTransform>())
                    gm->_currentTraget = station->_stationTransform;
                gm->mb_IsStationLeftSide = kind == eTRIGGER_STATE::LeftTrainStationTrigger;
            }
            break;
        case eTRIGGER_STATE::StaticCameraEntry:
            if (auto* fixed = zoneObject.GetComponent<TrainStaticCamera>(); fixed && gm)
                gm->OnStaticCameraEntry(fixed->cameraMode, fixed->_currentTransform);
            break;
        case eTRIGGER_STATE::StaticCameraExit:
            if (gm) gm->OnStaticCameraExit();
            break;
        case eTRIGGER_STATE::TunnelStaticCameraEntry:
            if (gm) gm->OnTunnelEnterTrain(true);
            break;
        case eTRIGGER_STATE::TunnelStaticCameraExit:
            if (gm) gm->OnTunnelEnterTrain(false);
            break;
        case eTRIGGER_STATE::MenuCameraChanger:
            if (auto* changer = zoneObject.GetComponent<CameraChangerHandler>())
                engine::Log().info("RequestToSwitchCamera {}", changer->cameraIndex);
            engine::Log().info("MenuCameraChanger");
            React(kind, *zone);
            break;
        case eTRIGGER_STATE::SnowEffectOn:
        case eTRIGGER_STATE::SnowEffectOff:
            if (gm) ShowIfThere(gm->SnowEffect, kind == eTRIGGER_STATE::SnowEffectOn);
            break;
        case eTRIGGER_STATE::RainEffectOn:
        case eTRIGGER_STATE::RainEffectOff:
            if (gm) ShowIfThere(gm->RainEffect, kind == eTRIGGER_STATE::RainEffectOn);
            break;
        case eTRIGGER_STATE::TrainSignalAlertMP:
        case eTRIGGER_STATE::TrainSignalAlertExitMP:
            break;  // the race handler's
    }
}

void TrainCollisionHandler::OnTriggerExit(engine::Collider& other) {
    if (!IsEngine) return;
    // A zone switched off under the train (a served station, a one-use zone) was not left.
    if (!other.isActiveAndEnabled()) return;
    engine::GameObject& zoneObject = other.gameObject();
    auto* zone = zoneObject.GetComponent<TriggerPropertiesForTrain>();
    if (!zone) return;
    _TriggerScript = zone;
    switch (zone->mTriggerState) {
        case eTRIGGER_STATE::StationStop:
            if (_cCollider == &other) {
                // Passed through without stopping: it comes back only through EnableCollider.
                other.SetEnabled(false);
                finalStopCol = &other;
                _cCollider = nullptr;
            }
            mb_IsStationTriggered = false;
            break;
        case eTRIGGER_STATE::Horn:
            if (GamePlayManager* gm = GamePlayManager::Instance()) gm->OnResetHornBool(false);
            zoneObject.SetActive(false);
            break;
        default:
            break;
    }
}

void TrainCollisionHandler::OnCollisionEnter(const engine::Collision& collision) {
    if (GlobalVariables::mGameState != eGAME_STATE::GamePlay) return;
    if (!collision.gameObject || collision.tag() != _sObstacleTag) return;
    if (SoundController* sound = SoundController::Instance()) sound->TrainCrash();
    if (_Particle) {
        if (engine::GameObject* effect = world().Instantiate(*_Particle.prefab, &gameObject())) {
            const engine::Vec3 at = collision.contacts.empty() ? transform().position()
                                                               : collision.contacts.front().point;
            effect->transform().SetPosition(at);
        }
    }
    lFailCall();
    if (collision.collider) {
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

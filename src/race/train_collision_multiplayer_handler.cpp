/*
 * Turns the trigger zones and collisions of one train's engine into the result of the race. Both
 * trains carry the same code, and isAI decides whether an event counts as the player's win or
 * loss. Events pass the Live check first, then go to PlayerWins or PlayerLoses, which record the
 * reason in the race manager and tell the level. Signal zones work in two steps: the alert zone
 * sets the signal going, and the exit zone punishes a train that meets it while still on.
 */
#include "race/train_collision_multiplayer_handler.h"

#include "core/global_variables.h"
#include "level/game_play_manager.h"
#include "level/trigger_zones.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "race/train_multiplayer_manager.h"
#include "sound/sound_controller.h"
#include "traffic/traffic_zone_reactions.h"
#include "traffic/train_signal_handler.h"
#include "train/train_break_script.h"
#include "train/train_movement_script.h"

ENGINE_REGISTER_COMPONENT(TrainCollisionMultiPlayerHandler, "TrainCollisionMultiPlayerHandler");

void TrainCollisionMultiPlayerHandler::Describe(
    engine::Fields<TrainCollisionMultiPlayerHandler>& f) {
    using H = TrainCollisionMultiPlayerHandler;
    // isAI is inherited, so its member pointer has the base class's type; the cast turns it into
    // one of this class, like the other fields.
    f("IsEngine", &H::IsEngine)("isAI", static_cast<bool H::*>(&H::isAI))(
        "_Particle", &H::_Particle)("chancesToFail", &H::chancesToFail);
}

void TrainCollisionMultiPlayerHandler::Start() {
    // A movement script that is already set is kept, as when the race manager has filled it in
    // while adding this handler.
    if (!_trainMovementScript)
        _trainMovementScript = gameObject().GetComponentInParent<TrainMovementScript>();
}

// False until the manager's InitAI has placed an opponent, and again once the game state leaves
// GamePlay, so zones and collisions outside a running race decide nothing.
bool TrainCollisionMultiPlayerHandler::Live() const {
    const TrainMultiPlayerManager* race = TrainMultiPlayerManager::Instance();
    return race && race->isAIEnabled && GlobalVariables::mGameState == eGAME_STATE::GamePlay;
}

// The reason names the train that acted, not the winner: when the opponent crashes, decidedBy
// reads "the opponent crashed" and the player wins.
void TrainCollisionMultiPlayerHandler::PlayerWins(const char* why) {
    if (TrainMultiPlayerManager* race = TrainMultiPlayerManager::Instance())
        race->decidedBy = std::string(isAI ? "the opponent " : "the player ") + why;
    if (GamePlayManager* level = GamePlayManager::Instance()) level->OnLevelCompleted();
}

void TrainCollisionMultiPlayerHandler::PlayerLoses(const char* why) {
    if (TrainMultiPlayerManager* race = TrainMultiPlayerManager::Instance())
        race->decidedBy = std::string(isAI ? "the opponent " : "the player ") + why;
    // Leaving GamePlay before the level is told makes Live false, so a later crash or finish by
    // either train can't decide the race a second time.
    GlobalVariables::mGameState = eGAME_STATE::LevelFailed;
    if (GamePlayManager* level = GamePlayManager::Instance()) level->OnLevelFailed();
}

void TrainCollisionMultiPlayerHandler::ieRequestToSignal(engine::Collider& zone, float delay) {
    auto* props = zone.gameObject().GetComponent<TriggerPropertiesForTrain>();
    // The zone's own _Signal is handed to SignalOf as a candidate; a zone without trigger
    // properties passes null.
    TrainSignalHandler* signal =
        traffic::SignalOf(zone.gameObject(), props ? props->_Signal : nullptr);
    if (!signal) {
        engine::Log().warn("race signal zone '{}' has no signal", zone.gameObject().name());
        return;
    }
    // The time has to be on the signal before the alert, which is given only the zone.
    signal->multiplayerSignalTime = delay;
    signal->OnRaceSignalAlert(&zone);
}

void TrainCollisionMultiPlayerHandler::ApplySpeetoAI() {
    // The brake is released before the speed is restored; either half is skipped when its object
    // is absent from the scene.
    if (TrainBreakScript* brake = TrainBreakScript::Instance()) brake->PostAIBreak();
    const TrainMultiPlayerManager* race = TrainMultiPlayerManager::Instance();
    if (GamePlayManager* level = GamePlayManager::Instance(); level && race)
        level->f_DiffInSpeed_AI = race->IntelligenceSpeed();
}

void TrainCollisionMultiPlayerHandler::DisableCollider() {
    if (_cCollider) _cCollider->SetEnabled(false);
}

void TrainCollisionMultiPlayerHandler::OnTriggerEnter(engine::Collider& other) {
    if (!IsEngine || !Live()) return;
    auto* zone = other.gameObject().GetComponent<TriggerPropertiesForTrain>();
    if (!zone) return;
    _TriggerScript = zone;
    switch (zone->mTriggerState) {
        case eTRIGGER_STATE::TrainSignalAlertMP: {
            auto* signal = traffic::SignalOf(other.gameObject(), zone->_Signal);
            // The signal's own race time is read here and written back unchanged by
            // ieRequestToSignal. Without a signal the 0 is never used, since that call warns and
            // returns.
            ieRequestToSignal(other, signal ? signal->multiplayerSignalTime : 0);
            break;
        }
        case eTRIGGER_STATE::TrainSignalAlertExitMP: {
            // Met while still on: the signal was run at red.
            GamePlayManager* level = GamePlayManager::Instance();
            if (level) level->OnSignalBrokeMP();
            engine::Log().info("race signal run by the {}", isAI ? "opponent" : "player");
            if (isAI)
                PlayerWins("ran a red signal");
            else
                PlayerLoses("ran a red signal");
            break;
        }
        case eTRIGGER_STATE::StationStop:
            // Kept so that DisableCollider can later switch this stop off.
            _cCollider = &other;
            mb_IsStationTriggered = true;
            break;
        default:
            break;  // the ordinary sensor's
    }
}

void TrainCollisionMultiPlayerHandler::OnCollisionEnter(const engine::Collision& collision) {
    if (!Live() || !collision.gameObject) return;
    const std::string& tag = collision.tag();
    if (tag == "Obstacle") {
        if (_trainMovementScript) _trainMovementScript->RemoveConstraintsFromCoaches();
        // A collision reported without contact points places the effect and the camera view at
        // this object's own position.
        const engine::Vec3 at =
            collision.contacts.empty() ? transform().position() : collision.contacts.front().point;
        if (_Particle && _Particle.prefab)
            if (engine::GameObject* effect = world().Instantiate(*_Particle.prefab, &gameObject()))
                effect->transform().SetPosition(at);
        // The view is a child of this object and exists before the result is declared below.
        engine::GameObject& view = world().CreateGameObject("LevelFailedCameraView", &gameObject());
        view.transform().SetPosition(at);
        if (SoundController* sound = SoundController::Instance()) sound->TrainCrash();
        engine::Log().info("the {} crashed", isAI ? "opponent" : "player");
        if (isAI)
            PlayerWins("crashed");
        else
            PlayerLoses("crashed");
    } else if (tag == "RaceWin") {
        // Set before the win or loss is reported, whichever train arrived first.
        if (GamePlayManager* level = GamePlayManager::Instance()) level->IsGameResult = true;
        engine::Log().info("the {} reached the finish", isAI ? "opponent" : "player");
        if (isAI)
            PlayerLoses("reached the finish");
        else
            PlayerWins("reached the finish");
    }
}

/*
 * Turns a train sensor's zone reports into changes to the level, the train and the traffic. A
 * listener added during static initialisation sends each report to OnZoneEntered or OnZoneLeft,
 * which read the zone's record and switch on its kind. An object without that record is tried as a
 * tutorial prompt, on entry only. Station stops span both calls: entry stores the collider and a
 * flag in the sensor, and leaving uses them to decide what to undo. Steps that need the level
 * manager are skipped when there is none.
 */
#include "level/zone_reactions.h"

#include "core/global_variables.h"
#include "level/game_play_manager.h"
#include "level/game_timer_handler.h"
#include "level/level_data.h"
#include "level/trigger_zones.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "traffic/crossing_barrier.h"
#include "traffic/traffic_zone_reactions.h"
#include "train/train_collision_handler.h"
#include "train/train_movement_script.h"

namespace level_zones {

namespace {

// Scene objects that were not assigned are null and are skipped.
void ShowIfThere(engine::GameObject* object, bool show) {
    if (object) object->SetActive(show);
}

// The volume is switched off before the level is told, so a prompt fires once and is used up even
// when there is no level manager. Only the speed prompt is also recorded in GlobalVariables.
void OnTutorialZone(engine::Collider& zoneVolume, InstructionTriggerScript& prompt) {
    const ZoneInstruction shown = InstructionForTrigger(prompt.mTriggerState);
    if (!shown.shows) return;  // NoTrigger: nothing, and it stays on
    zoneVolume.SetEnabled(false);
    if (prompt.mTriggerState == e_INSTRUCTION_TRIGGER::SpeedTrigger)
        GlobalVariables::mInsTrigger = e_INSTRUCTION_TRIGGER::SpeedTrigger;
    // The level shows the direction-change instruction for either side and keeps the side.
    if (GamePlayManager* gm = GamePlayManager::Instance())
        gm->SetInstructionVisibleOnTrigger(shown.hasSubState ? shown.subState : shown.state);
}

// Every engine sensor of the running world reports here.
const int kListening = TrainCollisionHandler::ZonesMet().Add(
    [](TrainCollisionHandler& sensor, engine::Collider& zone, bool entered) {
        if (entered)
            OnZoneEntered(sensor, zone);
        else
            OnZoneLeft(sensor, zone);
    });

}  // namespace

// The track-zone record wins: an object carrying both it and a tutorial prompt is handled as a
// track zone and its prompt is not shown.
void OnZoneEntered(TrainCollisionHandler& sensor, engine::Collider& other) {
    engine::GameObject& zoneObject = other.gameObject();
    auto* zone = zoneObject.GetComponent<TriggerPropertiesForTrain>();
    if (!zone) {
        if (auto* prompt = zoneObject.GetComponent<InstructionTriggerScript>())
            OnTutorialZone(other, *prompt);
        return;
    }
    // Set before the switch, so the sensor already points at this zone when a case calls back into
    // it, as TrainSignalAlert does with AiCheck.
    sensor._TriggerScript = zone;
    GamePlayManager* gm = GamePlayManager::Instance();
    const eTRIGGER_STATE kind = zone->mTriggerState;
    switch (kind) {
        case eTRIGGER_STATE::None:
            break;
        case eTRIGGER_STATE::SpeedLimiter:
            // The limit of the train that met the zone: in a race, each train has its own.
            if (auto* train = sensor.gameObject().GetComponentInParent<TrainMovementScript>())
                train->ResetSpeedLimiterValues(zone->SpeedLimit);
            break;
        case eTRIGGER_STATE::Horn:
            if (gm) gm->OnResetHornBool(true);
            break;
        case eTRIGGER_STATE::HornGateClose: {
            // A barrier on the zone object itself is preferred; the parents are searched only when
            // it has none.
            auto* barrier = zoneObject.GetComponent<OnTriggerFunctionalities>();
            if (!barrier) barrier = zoneObject.GetComponentInParent<OnTriggerFunctionalities>();
            if (barrier) barrier->OnHornGateClose();
            break;
        }
        case eTRIGGER_STATE::DirectionChangeEnable:
            // The offer is not withdrawn on leaving the zone, since OnZoneLeft has no case for
            // this kind. It stands until something else writes mDirectionToChange, such as a
            // DirectionChangeDisable zone.
            if (gm) gm->mDirectionToChange = zone->OfferedDirection();
            break;
        case eTRIGGER_STATE::StationStop:
            // Remembers which volume was entered, so that OnZoneLeft can tell whether this stop is
            // still the pending one.
            sensor._cCollider = &other;
            sensor.mb_IsStationTriggered = true;
            // In a race the first arrival decides. The opponent's sensor makes this player fail;
            // the player's own sensor stops the clock first, so it is no longer running when the
            // completion code is called.
            if (GlobalVariables::isMultiPlayerMode) {
                if (sensor.onOpponentTrain()) {
                    sensor.lFailCall();  // the opponent reached the station first
                } else {
                    if (GameTimerHandler* timer = GameTimerHandler::Instance())
                        timer->isTimmerUpdate = false;
                    if (gm) gm->LevelCompleteMultiplayer();
                }
            }
            break;
        case eTRIGGER_STATE::DirectionChangeDisable:
            // With TrainDirection at -1 the junction's own mDirection is set; any other value
            // clears the offer to None. The fake direction plays no part here, unlike in
            // OfferedDirection.
            if (gm)
                gm->mDirectionToChange = LevelEnabler::TrainDirection == -1
                                             ? zone->mDirection
                                             : eDIRECTION_TO_CHANGE::None;
            break;
        case eTRIGGER_STATE::AITrainStart:
            // This zone keeps its collider on, so entering it again calls the starter again. The
            // car, figure and signal zones switch theirs off and fire once.
            traffic::StartComputerTrain(zoneObject, zone->_AITrain);
            break;
        case eTRIGGER_STATE::AICarStart:
            traffic::StartCars(zoneObject, zone->_Cars);
            other.SetEnabled(false);
            break;
        case eTRIGGER_STATE::AICharacterStart:
            traffic::StartFigures(zoneObject, zone->_Characters);
            other.SetEnabled(false);
            break;
        case eTRIGGER_STATE::TrainSignalAlert:
            traffic::AlertSignal(zoneObject, zone->_Signal);
            other.SetEnabled(false);
            engine::Log().info("-- TrainSignalAlert--");
            sensor.AiCheck(kind);
            break;
        case eTRIGGER_STATE::TrainSignalAlertExit:
            if (gm) gm->OnSignalBroke();
            break;
        case eTRIGGER_STATE::LeftTrainStationTrigger:
        case eTRIGGER_STATE::RightTrainStationTrigger:
            if (gm) {
                // The target changes only if the zone carries a station transform, but the side is
                // updated either way.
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
            break;
        case eTRIGGER_STATE::SnowEffectOn:
        case eTRIGGER_STATE::SnowEffectOff:
            // The on and off kinds share this line: for SnowEffectOff the comparison is false,
            // which hides the effect.
            if (gm) ShowIfThere(gm->SnowEffect, kind == eTRIGGER_STATE::SnowEffectOn);
            break;
        case eTRIGGER_STATE::RainEffectOn:
        case eTRIGGER_STATE::RainEffectOff:
            if (gm) ShowIfThere(gm->RainEffect, kind == eTRIGGER_STATE::RainEffectOn);
            break;
        // Listed by name instead of through a default, so a compiler that checks enum switches can
        // point out a new kind without a case.
        case eTRIGGER_STATE::TrainSignalAlertMP:
        case eTRIGGER_STATE::TrainSignalAlertExitMP:
            break;  // the race handler's
    }
}

// Only station stops and horn windows react to leaving; other kinds just become the sensor's
// current zone.
void OnZoneLeft(TrainCollisionHandler& sensor, engine::Collider& other) {
    engine::GameObject& zoneObject = other.gameObject();
    auto* zone = zoneObject.GetComponent<TriggerPropertiesForTrain>();
    if (!zone) return;
    sensor._TriggerScript = zone;
    switch (zone->mTriggerState) {
        case eTRIGGER_STATE::StationStop:
            // If the stored collider was cleared or replaced since entry, this volume stays
            // enabled.
            if (sensor._cCollider == &other) {
                // Passed through without stopping: it comes back only through EnableCollider.
                other.SetEnabled(false);
                // Keeps hold of the disabled volume so that it can be found and switched on again
                // later.
                TrainCollisionHandler::finalStopCol = &other;
                sensor._cCollider = nullptr;
            }
            // Cleared even when the stored collider did not match, because the train is no longer
            // in the zone.
            sensor.mb_IsStationTriggered = false;
            break;
        case eTRIGGER_STATE::Horn:
            // The level is told that the horn window has closed before the zone goes. The whole
            // object is then deactivated, not just its collider, so the window is used once.
            if (GamePlayManager* gm = GamePlayManager::Instance()) gm->OnResetHornBool(false);
            zoneObject.SetActive(false);
            break;
        default:
            break;
    }
}

}  // namespace level_zones

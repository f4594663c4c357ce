/*
 * Registers the zone and horn-button components and holds the little behaviour they have of their
 * own. Several are plain records: Describe ties their members to field names, and code that meets
 * the zone reads the values. InstructionForTrigger turns a tutorial zone's kind into the
 * instruction to show. HornCheckScript does more: its pointer listeners set and clear one flag,
 * and Update reports to the level for as long as that flag is set.
 */
#include "level/trigger_zones.h"

#include <iterator>

#include "level/game_play_manager.h"
#include "platform/physics/collider.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "sound/sound_controller.h"

// The string is the name the type is registered under. It is separate from the class name, so
// renaming a class does not rename its registration.
ENGINE_REGISTER_COMPONENT(TriggerPropertiesForTrain, "TriggerPropertiesForTrain");
ENGINE_REGISTER_COMPONENT(InstructionTriggerScript, "InstructionTriggerScript");
ENGINE_REGISTER_COMPONENT(TrainStaticCamera, "TrainStaticCamera");
ENGINE_REGISTER_COMPONENT(CameraChangerHandler, "CameraChangerHandler");
ENGINE_REGISTER_COMPONENT(HornCheckScript, "HornCheckScript");
ENGINE_REGISTER_COMPONENT(ValueHandler, "ValueHandler");

// The enum's integer value indexes the table, so the names must stay in the enum's order, and a
// new kind needs its name at the same position. Value 2 gives "Horn"; with 25 names, both 25 and
// -1 give "?".
const char* TriggerStateName(eTRIGGER_STATE state) {
    static const char* const kNames[] = {"None",
                                         "SpeedLimiter",
                                         "Horn",
                                         "HornGateClose",
                                         "DirectionChangeEnable",
                                         "StationStop",
                                         "DirectionChangeDisable",
                                         "AITrainStart",
                                         "AICarStart",
                                         "TrainSignalAlert",
                                         "TrainSignalAlertExit",
                                         "LeftTrainStationTrigger",
                                         "RightTrainStationTrigger",
                                         "StaticCameraEntry",
                                         "StaticCameraExit",
                                         "TunnelStaticCameraEntry",
                                         "TunnelStaticCameraExit",
                                         "AICharacterStart",
                                         "MenuCameraChanger",
                                         "SnowEffectOn",
                                         "SnowEffectOff",
                                         "RainEffectOn",
                                         "RainEffectOff",
                                         "TrainSignalAlertMP",
                                         "TrainSignalAlertExitMP"};
    const int i = static_cast<int>(state);
    return i >= 0 && i < static_cast<int>(std::size(kNames)) ? kNames[i] : "?";
}

// ---------------------------------------------------------------- track zone

void TriggerPropertiesForTrain::Describe(engine::Fields<TriggerPropertiesForTrain>& f) {
    // Each string names a field independently of the C++ member, spelling included, so renaming a
    // member must leave its string alone for the name to stay the same.
    f("mTriggerState", &TriggerPropertiesForTrain::mTriggerState);
    f("SpeedLimit", &TriggerPropertiesForTrain::SpeedLimit);
    f("mDirection", &TriggerPropertiesForTrain::mDirection);
    f("mb_IsFakeDirectionAvalaiable", &TriggerPropertiesForTrain::mb_IsFakeDirectionAvalaiable);
    f("mFakeDirection", &TriggerPropertiesForTrain::mFakeDirection);
    f("_AITrain", &TriggerPropertiesForTrain::_AITrain);
    f("_Cars", &TriggerPropertiesForTrain::_Cars);
    f("_Signal", &TriggerPropertiesForTrain::_Signal);
    f("_Characters", &TriggerPropertiesForTrain::_Characters);
}

// Runs the box-for-sphere swap for DirectionChangeEnable zones; other kinds keep the volume they
// were authored with. A zone of this kind without a box is left as it is and gets no sphere.
void TriggerPropertiesForTrain::Start() {
    if (mTriggerState != eTRIGGER_STATE::DirectionChangeEnable) return;
    auto* box = GetComponent<engine::BoxCollider>();
    if (!box) return;
    // The box is switched off, not removed, so its centre can still be read below. Left on, it
    // would remain a second volume of the same zone at its authored size.
    box->SetEnabled(false);
    auto& sphere = gameObject().AddComponent<engine::SphereCollider>();
    sphere.SetCenter(box->center());
    sphere.SetRadius(kDirectionZoneRadius);
    sphere.SetTrigger(true);
}

// ---------------------------------------------------------------- tutorial zone

void InstructionTriggerScript::Describe(engine::Fields<InstructionTriggerScript>& f) {
    f("mTriggerState", &InstructionTriggerScript::mTriggerState);
}

// Both direction-change kinds share the state ChangeDirection and differ only in subState, which
// hasSubState tells the caller to use. ChangeDirectionLeft_Trigger, for example, yields
// ChangeDirection with ChangeDirection_Left.
ZoneInstruction InstructionForTrigger(e_INSTRUCTION_TRIGGER trigger) {
    using S = e_INSTRUCTION_STATE;
    switch (trigger) {
        case e_INSTRUCTION_TRIGGER::SpeedTrigger:
            return {true, S::SpeedLimit, false, S::NoInstruction};
        case e_INSTRUCTION_TRIGGER::ChangeDirectionLeft_Trigger:
            return {true, S::ChangeDirection, true, S::ChangeDirection_Left};
        case e_INSTRUCTION_TRIGGER::ChangeDirectionRight_Trigger:
            return {true, S::ChangeDirection, true, S::ChangeDirection_Right};
        case e_INSTRUCTION_TRIGGER::HornTrigger:
            return {true, S::Horn, false, S::NoInstruction};
        case e_INSTRUCTION_TRIGGER::StationStopTrigger:
            return {true, S::Break, false, S::NoInstruction};
        case e_INSTRUCTION_TRIGGER::AITrainSignalTrigger:
            return {true, S::Signals, false, S::NoInstruction};
        case e_INSTRUCTION_TRIGGER::NoTrigger:
            break;
    }
    // Reached for NoTrigger and for a value outside the enum; the struct's defaults make `shows`
    // false.
    return {};
}

// ---------------------------------------------------------------- camera zones

void TrainStaticCamera::Describe(engine::Fields<TrainStaticCamera>& f) {
    f("cameraMode", &TrainStaticCamera::cameraMode);
    f("_currentTransform", &TrainStaticCamera::_currentTransform);
}

void CameraChangerHandler::Describe(engine::Fields<CameraChangerHandler>& f) {
    f("cameraIndex", &CameraChangerHandler::cameraIndex);
}

// ---------------------------------------------------------------- horn button

void HornCheckScript::Describe(engine::Fields<HornCheckScript>& f) {
    f("isHornClick", &HornCheckScript::isHornClick);
}

// The listeners capture this component, so their ids are kept for Unhook to remove them before it
// goes away. Without a button nothing is hooked and button_ stays null.
void HornCheckScript::Start() {
    button_ = GetComponent<engine::Button>();
    if (!button_) return;
    downListener_ = button_->onPointerDown.Add([this] { OnPointerDown(); });
    upListener_ = button_->onPointerUp.Add([this] { OnPointerUp(); });
}

// The flag is set whether or not a sound controller exists, so the level still hears of the horn
// in a silent world.
void HornCheckScript::OnPointerDown() {
    isHornClick = true;
    if (SoundController* sound = SoundController::Instance()) sound->StartHorn();
}

void HornCheckScript::OnPointerUp() {
    isHornClick = false;
    if (SoundController* sound = SoundController::Instance()) sound->StopHorn();
}

// Held across 30 updates, the button makes 30 OnHornClick calls: the level gets a repeated state,
// not a single event.
void HornCheckScript::Update() {
    if (!isHornClick) return;
    if (GamePlayManager* level = GamePlayManager::Instance()) level->OnHornClick();
}

void HornCheckScript::OnDisable() {
    // A hidden button gets no release; the horn must not keep sounding.
    if (isHornClick) OnPointerUp();
}

void HornCheckScript::OnDestroy() {
    Unhook();
}

// The button may be destroyed before this component, so it is asked first. Clearing button_ makes
// a second call do nothing.
void HornCheckScript::Unhook() {
    if (button_ && !button_->destroyed()) {
        button_->onPointerDown.Remove(downListener_);
        button_->onPointerUp.Remove(upListener_);
    }
    button_ = nullptr;
}

// ---------------------------------------------------------------- pattern boundary

void ValueHandler::OnTriggerEnter(engine::Collider& other) {
    // Colliders without the driver's tag enter the zone with no effect.
    if (!other.CompareTag("TrainDriver")) return;
    if (GamePlayManager* level = GamePlayManager::Instance())
        level->RequestToResetDirectionChangeValue();
}

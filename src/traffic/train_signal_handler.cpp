/*
 * Runs two kinds of signal on helpers that skip whatever object or zone is not set. The lamp
 * signal changes lamps and glows together and leaves later steps, the end of a glow or a race's
 * green, to coroutines. The semaphore counts its red time in FixedUpdate and turns its arm with a
 * tween. In both, green switches the exit zone off; the lamp signal gets it back in
 * AITrainSignalReset.
 */
#include "traffic/train_signal_handler.h"

#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/tween.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(TrainSignalHandler, "TrainSignalHandler");
ENGINE_REGISTER_COMPONENT(AITrainSignalHandler, "AITrainSignalHandler");
ENGINE_REGISTER_COMPONENT(TrainSignalController, "TrainSignalController");

namespace {

void Show(engine::GameObject* object, bool show) {
    if (object) object->SetActive(show);
}

void SwitchOn(engine::Collider* zone, bool on) {
    if (zone) zone->SetEnabled(on);
}

// Null past the end of the list, which Show then ignores, so a signal may have one glow or none.
engine::GameObject* Effect(const std::vector<engine::GameObject*>& effects, std::size_t i) {
    return i < effects.size() ? effects[i] : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- TrainSignalHandler

void TrainSignalHandler::Describe(engine::Fields<TrainSignalHandler>& f) {
    f("mCurrentSignal", &TrainSignalHandler::mCurrentSignal)("SignalEffect",
                                                             &TrainSignalHandler::SignalEffect)(
        "mg_signalRed", &TrainSignalHandler::mg_signalRed)("mg_signalGreen",
                                                           &TrainSignalHandler::mg_signalGreen)(
        "_trainAlertEntryCollider", &TrainSignalHandler::_trainAlertEntryCollider)(
        "_trainAlertExitCollider", &TrainSignalHandler::_trainAlertExitCollider)(
        "AISignalCollider", &TrainSignalHandler::AISignalCollider)(
        "multiplayerSignalTime", &TrainSignalHandler::multiplayerSignalTime);
}

void TrainSignalHandler::Start() {
    // Glows mark a change of aspect, so they start off even on a signal that begins red.
    ShowEffects(false, false);
    // A signal authored green keeps its lamps as authored until it is first set red.
    if (mCurrentSignal == e_TRAIN_SIGNAL::Red) {
        Show(mg_signalRed, true);
        Show(mg_signalGreen, false);
    }
}

void TrainSignalHandler::ShowEffects(bool red, bool green) {
    Show(Effect(SignalEffect, 0), red);
    Show(Effect(SignalEffect, 1), green);
}

// Leaves every zone as it is. Once a green has switched the exit zone off, a new red alone does
// not make passing cost points again.
void TrainSignalHandler::SetSignalToRed() {
    mCurrentSignal = e_TRAIN_SIGNAL::Red;
    ShowEffects(true, false);
    Show(mg_signalRed, true);
    Show(mg_signalGreen, false);
}

void TrainSignalHandler::SetSignalToGreen() {
    SwitchOn(_trainAlertExitCollider, false);
    mCurrentSignal = e_TRAIN_SIGNAL::Green;
    ShowEffects(false, true);
    Show(mg_signalRed, false);
    Show(mg_signalGreen, true);
    // Each call waits on its own: a second green within the glow ends it 5 s after the first.
    StartCoroutine(EffectsOffLater());
}

engine::Routine TrainSignalHandler::EffectsOffLater() {
    co_await engine::Wait(kGreenGlowSeconds);
    // Red again since (a train at the alert zone): its glow stays.
    if (mCurrentSignal == e_TRAIN_SIGNAL::Green) ShowEffects(false, false);
}

// The state goes back to Red while both lamps stay off, so mCurrentSignal alone cannot tell a
// waiting signal from one showing red; dark() can.
void TrainSignalHandler::AITrainSignalReset() {
    mCurrentSignal = e_TRAIN_SIGNAL::Red;
    ShowEffects(false, false);
    Show(mg_signalRed, false);
    Show(mg_signalGreen, false);
    SwitchOn(_trainAlertExitCollider, true);
    SwitchOn(_trainAlertEntryCollider, true);
    SwitchOn(AISignalCollider, true);
    // The signal's own box, which may be missing, is switched on along with the zones held in
    // fields.
    SwitchOn(GetComponent<engine::BoxCollider>(), true);
}

// The alert zone goes off so that entering it again cannot start a second wait. The time is read
// now: with 20, green comes 20 s from this call even if the field changes meanwhile.
void TrainSignalHandler::OnRaceSignalAlert(engine::Collider* zone) {
    SetSignalToRed();
    SwitchOn(zone, false);
    StartCoroutine(GreenLater(multiplayerSignalTime));
}

engine::Routine TrainSignalHandler::GreenLater(float seconds) {
    // A wait of 0 still ends on the next frame.
    co_await engine::Wait(seconds);
    SetSignalToGreen();
}

// False when no exit zone is set, so such a signal can be passed at any time.
bool TrainSignalHandler::exitZoneLive() const {
    return _trainAlertExitCollider && _trainAlertExitCollider->isActiveAndEnabled();
}

// A lamp that is not set counts as off. The glows are not looked at.
bool TrainSignalHandler::dark() const {
    const bool red = mg_signalRed && mg_signalRed->activeSelf();
    const bool green = mg_signalGreen && mg_signalGreen->activeSelf();
    return !red && !green;
}

// ---------------------------------------------------------------- AITrainSignalHandler

void AITrainSignalHandler::Describe(engine::Fields<AITrainSignalHandler>& f) {
    f("_trainSignalHandler", &AITrainSignalHandler::_trainSignalHandler);
}

void AITrainSignalHandler::OnTriggerEnter(engine::Collider& other) {
    // Other colliders are ignored and leave the zone on, still waiting for the computer train.
    if (!other.CompareTag("Obstacle")) return;
    if (_trainSignalHandler) _trainSignalHandler->SetSignalToGreen();
    // Off after the first vehicle, so the ones behind it do not turn the signal green again and
    // start another glow.
    SwitchOn(GetComponent<engine::BoxCollider>(), false);
}

// ---------------------------------------------------------------- TrainSignalController

void TrainSignalController::Describe(engine::Fields<TrainSignalController>& f) {
    f("mg_signalIndicator", &TrainSignalController::mg_signalIndicator)(
        "mCurrentSignal", &TrainSignalController::mCurrentSignal)(
        "mf_TargetTime", &TrainSignalController::mf_TargetTime)(
        "SignalEffect", &TrainSignalController::SignalEffect)("_Materials",
                                                              &TrainSignalController::_Materials)(
        "f_AngelRed", &TrainSignalController::f_AngelRed)("f_AngleGreen",
                                                          &TrainSignalController::f_AngleGreen)(
        "f_AngleYellow", &TrainSignalController::f_AngleYellow)(
        "_trainAlertExitCollider", &TrainSignalController::_trainAlertExitCollider);
}

// Sets the arm at once, with no tween, to the angle of the authored signal; anything but Yellow or
// Green takes the red angle. Only x is changed, so the arm keeps its authored y and z here.
void TrainSignalController::Start() {
    Show(Effect(SignalEffect, 0), false);
    Show(Effect(SignalEffect, 1), false);
    if (!mg_signalIndicator) return;
    const float angle = mCurrentSignal == e_TRAIN_SIGNAL::Yellow  ? f_AngleYellow
                        : mCurrentSignal == e_TRAIN_SIGNAL::Green ? f_AngleGreen
                                                                  : f_AngelRed;
    engine::Transform& arm = mg_signalIndicator->transform();
    engine::Vec3 euler = arm.localEulerAngles();
    euler.x = angle;
    arm.SetLocalEulerAngles(euler);
}

void TrainSignalController::TurnArm(float angle) {
    if (!mg_signalIndicator) return;
    auto& tweens = engine::TweenSystem::Of(world());
    // A turn still under way is dropped first, or two tweens would pull the arm to different
    // angles. The new one starts from wherever the arm has got to.
    tweens.CancelAll(*mg_signalIndicator);
    tweens
        .RotateTo(mg_signalIndicator->transform(), {angle, 0, 0}, kArmSeconds,
                  engine::TweenSpace::Local)
        .SetEase(engine::Ease::Linear);
}

// Starts the count towards green. Calling it again during the count does not start the time over,
// since mf_Timer is left alone.
void TrainSignalController::SetSignaltoRed() {
    TurnArm(0);
    Show(Effect(SignalEffect, 0), true);
    Show(Effect(SignalEffect, 1), false);
    mb_IsEnableUpdate = true;
}

void TrainSignalController::FixedUpdate() {
    if (!mb_IsEnableUpdate) return;
    mf_Timer += world().time().deltaTime;
    // Green comes on the first step past the target, not on it: with 100 and steps of 0.02 s, just
    // after 100 s. The timer then goes back to 0, so the next red gets its full time.
    if (mf_Timer <= mf_TargetTime) return;
    mCurrentSignal = e_TRAIN_SIGNAL::Green;
    mb_IsEnableUpdate = false;
    mf_Timer = 0;
    SetSignaltoGreen();
}

// Red's glow goes off at once, while the green one stays for kGlowSeconds and is then ended by
// disableEffect.
void TrainSignalController::SetSignaltoGreen() {
    SwitchOn(_trainAlertExitCollider, false);
    TurnArm(90);
    Show(Effect(SignalEffect, 0), false);
    Show(Effect(SignalEffect, 1), true);
    Invoke("disableEffect", kGlowSeconds, [this] { disableEffect(); });
}

// Touches only the green glow, so if the signal has turned red within those 5 s, the red glow
// stays lit.
void TrainSignalController::disableEffect() {
    Show(Effect(SignalEffect, 1), false);
}

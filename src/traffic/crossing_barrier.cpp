/*
 * Turns the arms of a road crossing about their x axis and keeps one state, armed or not. A train
 * at the horn gate closes the arms only while the crossing is armed, and disarms it, so later
 * calls leave the arms alone until a reset arms it again. TurnArms does the turning both ways.
 */
#include "traffic/crossing_barrier.h"

#include "platform/tween.h"

ENGINE_REGISTER_COMPONENT(OnTriggerFunctionalities, "OnTriggerFunctionalities");

void OnTriggerFunctionalities::Describe(engine::Fields<OnTriggerFunctionalities>& f) {
    f("mTriggerState", &OnTriggerFunctionalities::mTriggerState);
    f("_Barriers", &OnTriggerFunctionalities::_Barriers);
}

void OnTriggerFunctionalities::TurnArms(float angle, float seconds) {
    auto& tweens = engine::TweenSystem::Of(world());
    for (engine::GameObject* arm : _Barriers) {
        if (!arm) continue;
        engine::Transform& t = arm->transform();
        // Only the x angle moves; the arm keeps its heading at the crossing.
        engine::Vec3 target = t.localEulerAngles();
        target.x = angle;
        // A closing turn still under way would pull the arms down again after a reset, so it is
        // cancelled before the arms are set.
        tweens.CancelAll(*arm);
        if (seconds <= 0) {
            t.SetLocalEulerAngles(target);
        } else {
            tweens.RotateTo(t, target, seconds, engine::TweenSpace::Local)
                .SetEase(engine::Ease::Linear);
        }
    }
}

void OnTriggerFunctionalities::OnHornTriggerEnter() {
    TurnArms(kClosedAngle, kCloseSeconds);
}

bool OnTriggerFunctionalities::OnHornGateClose() {
    const bool closes = armed();
    if (closes) OnHornTriggerEnter();
    mTriggerState = eTRIGGER_STATE::None;
    return closes;
}

void OnTriggerFunctionalities::OnHornReset() {
    mTriggerState = eTRIGGER_STATE::HornGateClose;
    TurnArms(kRaisedAngle, 0);
}

void OnTriggerFunctionalities::OnHornResetTrigger() {
    mTriggerState = eTRIGGER_STATE::HornGateClose;
}

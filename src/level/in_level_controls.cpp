#include "level/in_level_controls.h"

#include <algorithm>

#include "core/global_variables.h"
#include "level/game_play_manager.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "sound/sound_controller.h"
#include "train/train_movement_script.h"

ENGINE_REGISTER_COMPONENT(InLevelControls, "InLevelControls");

void InLevelControls::Describe(engine::Fields<InLevelControls>& f) {
    f("acceleratorRate", &InLevelControls::acceleratorRate)("directionRate",
                                                            &InLevelControls::directionRate);
}

void InLevelControls::Start() {
    auto* input = world().Get<engine::InputSystem>();
    if (!input) return;
    using engine::Key;
    // In a level the down keys ease off the accelerator; the brake is its own key.
    input->ClearAction("brake");
    input->BindKey("brake", Key::Space);
    input->BindAxis("brake", engine::GamepadAxis::LeftTrigger);
    input->BindButton("brake", engine::GamepadButton::A);
    input->ClearAction("ease_off");
    input->BindKey("ease_off", Key::Down);
    input->BindKey("ease_off", Key::S);
    input->BindButton("ease_off", engine::GamepadButton::DpadDown);
}

// The brake, not the reverse gear: both buttons carry the same component.
TrainBreakScript* InLevelControls::BrakeButton() const {
    for (TrainBreakScript* b : world().FindObjectsOfType<TrainBreakScript>())
        if (!b->isReverse) return b;
    return nullptr;
}

void InLevelControls::Update() {
    auto* input = world().Get<engine::InputSystem>();
    GamePlayManager* level = GamePlayManager::Instance();
    if (!input || !level) return;
    const float dt = world().time().unscaledDeltaTime;
    const eGAME_STATE phase = GlobalVariables::mGameState;

    if (input->ActionDown("pause") || input->ActionDown("back")) {
        if (phase == eGAME_STATE::Pause)
            level->ClosePausePopUp();
        else if (phase == eGAME_STATE::GamePlay)
            level->EnablePausePopUp();
    }
    if (phase != eGAME_STATE::GamePlay) return;

    if (engine::Slider* accel = level->_gAccelSlider) {
        const float trigger = input->GetAxis(engine::GamepadAxis::RightTrigger);
        float v = accel->value();
        if (trigger > 0.05f) v = std::max(v, trigger * accel->maxValue);
        if (input->ActionHeld("accelerate") && trigger <= 0.05f) v += acceleratorRate * dt;
        if (input->ActionHeld("ease_off")) v -= acceleratorRate * dt;
        if (v != accel->value()) accel->SetValue(std::clamp(v, accel->minValue, accel->maxValue));
    }
    if (engine::Slider* dir = level->_gDirectionChangeSlider) {
        float v = 0;
        if (input->ActionHeld("direction_left")) v -= 1;
        if (input->ActionHeld("direction_right")) v += 1;
        if (v != 0) dir->SetValue(std::clamp(dir->value() + v * directionRate * dt, -1.0f, 1.0f));
        if (input->ActionUp("direction_left") || input->ActionUp("direction_right"))
            dir->SetValue(0);
    }
    if (input->ActionDown("brake") && !braking_) {
        braking_ = true;
        if (TrainBreakScript* brake = BrakeButton()) brake->UseBreak();
    }
    if (input->ActionUp("brake") && braking_) {
        braking_ = false;
        if (TrainBreakScript* brake = BrakeButton()) brake->PostBreak();
    }
    if (input->ActionDown("horn")) {
        horning_ = true;
        if (SoundController* sound = SoundController::Instance()) sound->StartHorn();
    }
    if (horning_) level->OnHornClick();
    if (input->ActionUp("horn") && horning_) {
        horning_ = false;
        if (SoundController* sound = SoundController::Instance()) sound->StopHorn();
    }
    if (input->ActionDown("lights")) level->OnLightClick();
    if (input->ActionDown("next_camera")) level->OnChangeCameraButtonClick();
}

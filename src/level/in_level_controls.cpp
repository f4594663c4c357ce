#include "level/in_level_controls.h"

#include <algorithm>

#include "core/global_variables.h"
#include "level/game_play_manager.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "platform/world.h"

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
    controls_.emplace(world());
}

void InLevelControls::Update() {
    auto* input = world().Get<engine::InputSystem>();
    GamePlayManager* level = GamePlayManager::Instance();
    if (!input || !level) return;
    const float dt = world().time().unscaledDeltaTime;
    const eGAME_STATE phase = GlobalVariables::mGameState;

    // A key that pressed a page's button this frame is not read again here.
    const auto* ui = world().Get<engine::UISystem>();
    const bool pagesTook = ui && ui->TookAny();
    if (!pagesTook && (input->ActionDown("pause") || input->ActionDown("back"))) {
        if (phase == eGAME_STATE::Pause)
            level->ClosePausePopUp();
        else if (phase == eGAME_STATE::GamePlay)
            level->EnablePausePopUp();
    }
    if (!controls_) return;
    PlayerControls& controls = *controls_;
    // Let go whatever the phase, so nothing stays held past a stop or a page.
    if (input->ActionUp("brake")) controls.HoldBrake(false);
    if (input->ActionUp("horn")) controls.HoldHorn(false);
    // A hint waits with the game frozen: the brake ends it, as the HUD's brake button does.
    if (phase == eGAME_STATE::Instruction && !pagesTook && input->ActionDown("brake"))
        level->OnButtonClick("Halt");
    if (phase != eGAME_STATE::GamePlay || pagesTook) return;

    const float trigger = input->GetAxis(engine::GamepadAxis::RightTrigger);
    if (trigger > 0.05f) {
        controls.SetAccelerator(std::max(controls.Accelerator(), trigger));
    } else if (input->ActionHeld("accelerate")) {
        controls.MoveAccelerator(acceleratorRate * dt);
    }
    if (input->ActionHeld("ease_off")) controls.MoveAccelerator(-acceleratorRate * dt);

    float turn = 0;
    if (input->ActionHeld("direction_left")) turn -= 1;
    if (input->ActionHeld("direction_right")) turn += 1;
    if (turn != 0) controls.MoveDirection(turn * directionRate * dt);
    if (input->ActionUp("direction_left") || input->ActionUp("direction_right"))
        controls.SetDirection(0);

    if (input->ActionDown("brake")) controls.HoldBrake(true);
    if (input->ActionDown("horn")) controls.HoldHorn(true);
    if (input->ActionDown("lights")) level->OnLightClick();
    if (input->ActionDown("next_camera")) level->OnChangeCameraButtonClick();
}

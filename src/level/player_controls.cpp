/*
 * Turns driving requests into slider values and button presses. The sliders come from the level's
 * manager and the buttons from a search of the world, looked up again on each call, and a request
 * whose control is absent moves nothing. The move methods read the present position and go through
 * the set methods, which clamp it; the hold methods pass on a change of state and drop repeats.
 */
#include "level/player_controls.h"

#include <algorithm>

#include "level/game_play_manager.h"
#include "level/trigger_zones.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "train/train_break_script.h"

engine::Slider* PlayerControls::AcceleratorSlider() const {
    GamePlayManager* level = GamePlayManager::Instance();
    return level ? level->_gAccelSlider : nullptr;
}

engine::Slider* PlayerControls::DirectionSlider() const {
    GamePlayManager* level = GamePlayManager::Instance();
    return level ? level->_gDirectionChangeSlider : nullptr;
}

// The brake, not the reverse gear: both buttons carry the same component.
TrainBreakScript* PlayerControls::BrakeButton() const {
    for (TrainBreakScript* b : world_.FindObjectsOfType<TrainBreakScript>())
        if (!b->isReverse) return b;
    return nullptr;
}

HornCheckScript* PlayerControls::HornButton() const {
    return world_.FindObjectOfType<HornCheckScript>();
}

// On a slider from -2 to 6, a value of 0 gives 2 / 8 = 0.25. A slider without travel reads as 0,
// which also avoids dividing by zero.
float PlayerControls::Accelerator() const {
    const engine::Slider* s = AcceleratorSlider();
    if (!s || s->maxValue <= s->minValue) return 0;
    return (s->value() - s->minValue) / (s->maxValue - s->minValue);
}

void PlayerControls::SetAccelerator(float share) {
    engine::Slider* s = AcceleratorSlider();
    if (!s) return;
    const float v = s->minValue + std::clamp(share, 0.0f, 1.0f) * (s->maxValue - s->minValue);
    if (v != s->value()) s->SetValue(v);
}

void PlayerControls::MoveAccelerator(float byShare) {
    SetAccelerator(Accelerator() + byShare);
}

void PlayerControls::SetDirection(float value) {
    engine::Slider* s = DirectionSlider();
    if (!s) return;
    const float v = std::clamp(value, s->minValue, s->maxValue);
    if (v != s->value()) s->SetValue(v);
}

void PlayerControls::MoveDirection(float by) {
    if (engine::Slider* s = DirectionSlider()) SetDirection(s->value() + by);
}

// The new state is kept even when no button is found, so braking() tells what the driver asks for.
void PlayerControls::HoldBrake(bool held) {
    if (held == braking_) return;
    braking_ = held;
    TrainBreakScript* brake = BrakeButton();
    if (!brake) return;
    if (held)
        brake->UseBreak();
    else
        brake->PostBreak();
}

// During a hold the first call is dropped and the second ends the hold.
void PlayerControls::TapBrake() {
    HoldBrake(true);
    HoldBrake(false);
}

void PlayerControls::HoldHorn(bool held) {
    if (held == horning_) return;
    horning_ = held;
    HornCheckScript* horn = HornButton();
    if (!horn) return;
    if (held)
        horn->OnPointerDown();
    else
        horn->OnPointerUp();
}

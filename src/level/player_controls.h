// The player's driving controls as every driver reaches them: the touch HUD, the keyboard and
// gamepad, and the autopilot. Each operation acts on the HUD control itself (the accelerator and
// direction sliders, the brake and horn buttons), so a key, a stick, a finger and the computer
// all go through the same code. One PlayerControls per driver: it remembers what that driver
// holds, so a hold is pressed once and released once.
#pragma once

namespace engine {
class Slider;
class World;
}  // namespace engine
class GamePlayManager;
class HornCheckScript;
class TrainBreakScript;

class PlayerControls {
  public:
    explicit PlayerControls(engine::World& world) : world_(world) {}

    // The accelerator as a share of the slider's travel, 0 to 1.
    float Accelerator() const;
    void SetAccelerator(float share);
    void MoveAccelerator(float byShare);
    // The junction control: -1 full left, 1 full right; 0 lets it spring back.
    void SetDirection(float value);
    void MoveDirection(float by);

    // Holding and letting go of the brake and horn buttons.
    void HoldBrake(bool held);
    void HoldHorn(bool held);
    bool braking() const { return braking_; }
    bool horning() const { return horning_; }

    // A tap of the brake: pressed and let go at once (the tutorial's brake lesson).
    void TapBrake();

  private:
    engine::Slider* AcceleratorSlider() const;
    engine::Slider* DirectionSlider() const;
    TrainBreakScript* BrakeButton() const;
    HornCheckScript* HornButton() const;

    engine::World& world_;
    bool braking_ = false;
    bool horning_ = false;
};

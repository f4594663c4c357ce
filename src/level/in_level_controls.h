// Keyboard and gamepad drive the same controls as the touch HUD: the accelerator and
// direction sliders, the brake, horn, light, camera and pause buttons.
#pragma once

#include "platform/object.h"
#include "platform/registry.h"

class TrainBreakScript;

class InLevelControls : public engine::Component {
  public:
    float acceleratorRate = 0.6f;  // slider units per second while the key is held
    float directionRate = 3.0f;

    static void Describe(engine::Fields<InLevelControls>& f);
    void Start() override;
    void Update() override;

  private:
    TrainBreakScript* BrakeButton() const;
    bool braking_ = false;
    bool horning_ = false;
};

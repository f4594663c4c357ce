// Keyboard and gamepad drive the same controls as the touch HUD: the accelerator and
// direction sliders, the brake, horn, light, camera and pause buttons.
#pragma once

#include <optional>

#include "level/player_controls.h"
#include "platform/object.h"
#include "platform/registry.h"

class InLevelControls : public engine::Component {
  public:
    float acceleratorRate = 0.6f;  // share of the slider's travel per second while a key is held
    float directionRate = 3.0f;    // of the direction slider's -1..1 per second

    static void Describe(engine::Fields<InLevelControls>& f);
    void Start() override;
    void Update() override;

  private:
    std::optional<PlayerControls> controls_;
};

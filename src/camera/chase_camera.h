// A simple follow camera for the in-level rig: it rides behind and above the player's train,
// looking ahead along it, and hands the level over to the door sequence after a short opening.
#pragma once

#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"

class ChaseCamera : public engine::Component {
  public:
    float distance = 16;        // metres behind the engine's front
    float side = 9;             // metres to the right, so the train shows its side
    float height = 6;           // metres above the rail
    float lookAhead = 18;       // metres ahead of the engine the camera looks at
    float smoothing = 4;        // 1/s; higher follows more tightly
    float openingSeconds = 2;   // hold on the opening view before the doors
    float boardingSeconds = 2;  // doors open, then driving starts

    static void Describe(engine::Fields<ChaseCamera>& f);
    void Start() override;
    void LateUpdate() override;

  private:
    bool placed_ = false;
};

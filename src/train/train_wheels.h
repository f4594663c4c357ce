// Wheel drag per game phase and brake flag, and the visible wheels that follow the physics wheels.
#pragma once

#include <vector>

#include "platform/object.h"
#include "platform/registry.h"

class TrainMovementScript;

// On every wheel body.
class TrainWheelsScript : public engine::Component {
  public:
    bool IsLeftWheel = false;
    float f_DragSpeed = 0.5f;  // rate of the braking drag build-up, per second

    void Start() override;
    void FixedUpdate() override;  // drag per physics step

    static void Describe(engine::Fields<TrainWheelsScript>& f);

  private:
    TrainMovementScript* Train();
    // Found once; a copy of the wheel looks for its own.
    struct Owner {
        TrainMovementScript* train = nullptr;
        Owner() = default;
        Owner(const Owner&) {}
        Owner& operator=(const Owner&) { return *this; }
    } own_;
};

// On the train: copies each physics wheel's local rotation to its visible model every step.
class TrainWheels : public engine::Component {
  public:
    std::vector<engine::Transform*> _WheelColliders;
    std::vector<engine::Transform*> _Wheels;  // index-matched to _WheelColliders

    void FixedUpdate() override;

    static void Describe(engine::Fields<TrainWheels>& f);
};

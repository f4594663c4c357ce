/*
 * Stateless formulas turn velocity and throttle into a speed reading, a speed ceiling, smoothed
 * torque and braking drag; callers keep the previous values and pass them back in.
 */
#include "train/train_laws.h"

#include <cmath>

namespace train_law {

float SpeedUnits(const engine::Vec3& velocity) {
    const float squared = glm::dot(velocity, velocity);
    // At 12 m/s this is 144 / 5 = 28.8, cut to 28; below about 2.2 m/s it reads 0.
    return std::trunc(squared / 5.0f);
}

float SpeedCeiling(float topSpeed, float throttle) {
    const float ceiling = topSpeed * throttle;
    if (ceiling < 0) return 0;
    return ceiling > topSpeed ? topSpeed : ceiling;
}

float ForwardRate(float speed, float topSpeed) {
    // With a top speed of 120, a speed of 69 gives 0.005 and 70 gives 0.007.
    return speed < std::trunc(topSpeed) - 50.0f ? 0.005f : 0.007f;
}

float ReverseRate(float speed, bool reverseDone, float previousRate) {
    if (speed > 1 && !reverseDone) return 5;
    if (reverseDone) return 10;
    return previousRate;
}

float SmoothTorque(float current, float target, float rate, float dt) {
    return engine::Lerp(current, target, engine::Clamp01(rate * dt));
}

bool ForwardTorqueAllowed(float speed, float ceiling) {
    return speed < ceiling;
}

bool ReverseTorqueAllowed(float speed, float ceiling, bool reverseDone) {
    // After the reverse stop the fixed limit of 5 replaces the ceiling.
    return (speed < ceiling && !reverseDone) || (speed < 5 && reverseDone);
}

float BrakingDrag(float current, float dt, float buildUpRate) {
    return engine::Lerp(current, kBrakeDrag, engine::Clamp01(dt * buildUpRate));
}

}  // namespace train_law
